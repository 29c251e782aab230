// DOS text: cut at the first Ctrl-Z, CR LF to LF, in one pass of block moves.
#include "common/dos_text.h"

#include <cstring>

static constexpr char CTRL_Z = 0x1A;

void make_dos_text(std::string& bytes) {
    // Nothing after a Ctrl-Z is read, however much the file still holds.
    if (const void* ctrl_z = std::memchr(bytes.data(), CTRL_Z, bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - bytes.data()));
    char* const text = bytes.data();
    const std::size_t size = bytes.size();
    const void* first = std::memchr(text, '\r', size);
    if (first == nullptr)
        return;
    std::size_t from = static_cast<std::size_t>(static_cast<const char*>(first) - text);
    std::size_t to = from;
    while (from < size) {
        // text[from] is a CR: dropped when a LF follows, kept otherwise.
        if (from + 1 < size && text[from + 1] == '\n')
            ++from;
        const void* next = std::memchr(text + from + 1, '\r', size - from - 1);
        const std::size_t end =
            next == nullptr ? size
                            : static_cast<std::size_t>(static_cast<const char*>(next) - text);
        std::memmove(text + to, text + from, end - from);
        to += end - from;
        from = end;
    }
    bytes.resize(to);
}
