// Reading a file as DOS text: CR LF arrives as LF, a lone CR as itself, 0x1A ends the file.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>

inline constexpr std::size_t DOS_TEXT_BUFFER = 64 * 1024;

// The buffer holds the file's bytes as they are, up to any Ctrl-Z, followed by a zero byte, so
// that a scan of the bytes needs no test of the length until it meets a zero.
struct dos_text {
    FILE* file = nullptr;
    std::unique_ptr<unsigned char[]> buffer;
    std::size_t pos = 0; // next unread byte of buffer
    std::size_t len = 0; // bytes held in buffer; buffer[len] is zero
    bool drained = true; // nothing after the buffer: no file, or a short read came back
    bool at_end = true;  // end of file, Ctrl-Z or a read error seen; every later read is EOF
    bool failed = false; // the end was a read error
    // Bytes taken per read; tests and fuzzing make it small, to put the end of the buffer
    // everywhere.
    std::size_t fill_size = DOS_TEXT_BUFFER;
};

// Starts reading file from its current position; the stream stays the caller's to close.
void dos_text_open(dos_text& in, FILE* file);

// The slow path of dos_text_get: refills and CR LF.
int dos_text_get_slow(dos_text& in);

// The next character as an unsigned byte, or EOF.
inline int dos_text_get(dos_text& in) {
    if (in.pos < in.len) {
        const unsigned char c = in.buffer[in.pos];
        if (c != '\r') {
            ++in.pos;
            return c;
        }
    }
    return dos_text_get_slow(in);
}
