// DOS text: cut at the first Ctrl-Z, CR LF to LF, a block of bytes at a time.
#include "common/dos_text.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

static constexpr char CTRL_Z = 0x1A;
static constexpr std::uint64_t ONES = 0x0101010101010101;
static constexpr std::uint64_t HIGHS = 0x8080808080808080;

// The lowest byte of word equal to CR has its high bit set in the result; bytes above it may
// be marked falsely, so only the lowest mark counts.
static std::uint64_t carriage_returns(std::uint64_t word) {
    const std::uint64_t x = word ^ ('\r' * ONES);
    return (x - ONES) & ~x & HIGHS;
}

void cut_at_ctrl_z(std::string& bytes) {
    if (const void* ctrl_z = std::memchr(bytes.data(), CTRL_Z, bytes.size()))
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(ctrl_z) - bytes.data()));
}

void make_dos_text(std::string& bytes) {
    cut_at_ctrl_z(bytes);
    char* const text = bytes.data();
    const std::size_t size = bytes.size();
    const void* first = std::memchr(text, '\r', size);
    if (first == nullptr)
        return;
    std::size_t from = static_cast<std::size_t>(static_cast<const char*>(first) - text);
    std::size_t to = from;
    // A block moves whole where that writes nothing past what was consumed, and only up to its
    // CR while too few CRs have been dropped; text not yet read is never overwritten. Each CR
    // ends a step, and the next block starts after it.
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r');
    while (from + 16 <= size) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + from));
        const unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        if (marks == 0 || from - to >= 15) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(text + to), block);
        } else {
            std::memmove(text + to, text + from, static_cast<std::size_t>(__builtin_ctz(marks)));
        }
        if (marks == 0) {
            from += 16;
            to += 16;
            continue;
        }
        const auto at = static_cast<std::size_t>(__builtin_ctz(marks));
        to += at;
        from += at;
        // text[from] is a CR: dropped when a LF follows, kept otherwise.
        if (text[from + 1] != '\n')
            text[to++] = '\r';
        ++from;
    }
#endif
    while (from + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, text + from, 8);
        const std::uint64_t marks = carriage_returns(word);
        if (marks == 0) {
            std::memcpy(text + to, &word, 8);
            from += 8;
            to += 8;
            continue;
        }
        const auto at = static_cast<std::size_t>(__builtin_ctzll(marks) / 8);
        if (from - to >= 7)
            std::memcpy(text + to, &word, 8);
        else
            std::memmove(text + to, text + from, at);
        to += at;
        from += at;
        if (text[from + 1] != '\n')
            text[to++] = '\r';
        ++from;
    }
    for (; from < size; ++from) {
        const char c = text[from];
        if (c != '\r' || from + 1 >= size || text[from + 1] != '\n')
            text[to++] = c;
    }
    bytes.resize(to);
}
