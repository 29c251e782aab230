// Reading a file as DOS text: CR LF arrives as LF, a lone CR as itself, 0x1A ends the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

struct dos_text {
    FILE* file = nullptr;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t pos = 0; // next unread byte of buffer
    std::size_t len = 0; // bytes held in buffer
    bool drained = true; // nothing after the buffer: no file, or a short read came back
    bool at_end = true;  // end of file, Ctrl-Z or a read error seen; every later read is EOF
    bool failed = false; // the end was a read error
};

// Starts reading file from its current position; the stream stays the caller's to close.
void dos_text_open(dos_text& in, FILE* file);

// The slow path of dos_text_get: refills, CR LF and Ctrl-Z.
int dos_text_get_slow(dos_text& in);

// The next character as an unsigned byte, or EOF.
inline int dos_text_get(dos_text& in) {
    if (in.pos < in.len) {
        const unsigned char c = in.buffer[in.pos];
        if (c != '\r' && c != 0x1A) {
            ++in.pos;
            return c;
        }
    }
    return dos_text_get_slow(in);
}
