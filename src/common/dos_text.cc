// Reading a file as DOS text through a buffer of our own.
#include "common/dos_text.h"

#include <algorithm>
#include <cstring>

static constexpr unsigned char CTRL_Z = 0x1A;

void dos_text_open(dos_text& in, FILE* file) {
    in.file = file;
    if (!in.buffer)
        in.buffer = std::make_unique<unsigned char[]>(DOS_TEXT_BUFFER + 1);
    in.pos = 0;
    in.len = 0;
    in.buffer[0] = 0;
    in.drained = file == nullptr;
    in.at_end = file == nullptr;
    in.failed = false;
}

// Makes at least one unread byte available; false at end of file or on a read error.
static bool fill(dos_text& in) {
    if (in.pos < in.len)
        return true;
    if (in.drained) {
        in.at_end = true;
        return false;
    }
    in.pos = 0;
    const std::size_t size = std::clamp<std::size_t>(in.fill_size, 1, DOS_TEXT_BUFFER);
    in.len = std::fread(in.buffer.get(), 1, size, in.file);
    // fread comes back short only at the end of the file or on an error; after an error
    // nothing more is read, whatever a later read would return.
    if (in.len < size) {
        in.drained = true;
        in.failed = std::ferror(in.file) != 0;
    }
    // Nothing after a Ctrl-Z is read, however much the file still holds.
    if (const void* ctrl_z = std::memchr(in.buffer.get(), CTRL_Z, in.len)) {
        in.len =
            static_cast<std::size_t>(static_cast<const unsigned char*>(ctrl_z) - in.buffer.get());
        in.drained = true;
    }
    in.buffer[in.len] = 0;
    if (in.len > 0)
        return true;
    in.at_end = true;
    return false;
}

int dos_text_get_slow(dos_text& in) {
    if (!fill(in))
        return EOF;
    const unsigned char c = in.buffer[in.pos++];
    if (c == '\r' && fill(in) && in.buffer[in.pos] == '\n') {
        ++in.pos;
        return '\n';
    }
    return c;
}
