// Reading a file as DOS text through a buffer of our own.
#include "common/dos_text.h"

static constexpr std::size_t BUFFER_SIZE = 64 * 1024;
static constexpr unsigned char CTRL_Z = 0x1A;

void dos_text_open(dos_text& in, FILE* file) {
    in.file = file;
    if (!in.buffer)
        in.buffer = std::make_unique<unsigned char[]>(BUFFER_SIZE);
    in.pos = 0;
    in.len = 0;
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
    in.len = std::fread(in.buffer.get(), 1, BUFFER_SIZE, in.file);
    // fread comes back short only at the end of the file or on an error; after an error
    // nothing more is read, whatever a later read would return.
    if (in.len < BUFFER_SIZE) {
        in.drained = true;
        in.failed = std::ferror(in.file) != 0;
    }
    if (in.len > 0)
        return true;
    in.at_end = true;
    return false;
}

int dos_text_get_slow(dos_text& in) {
    if (!fill(in))
        return EOF;
    const unsigned char c = in.buffer[in.pos++];
    if (c == CTRL_Z) {
        // Nothing after it is read, however much the file still holds.
        in.at_end = true;
        in.pos = in.len;
        return EOF;
    }
    if (c == '\r' && fill(in) && in.buffer[in.pos] == '\n') {
        ++in.pos;
        return '\n';
    }
    return c;
}
