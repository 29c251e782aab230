// Name comparison and case helpers shared by every name the program keeps.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

// Each byte with A-Z mapped to a-z.
extern const std::array<unsigned char, 256> lowercase_bytes;

// Byte-wise comparison after mapping A-Z to a-z; bytes are unsigned, a prefix sorts first.
// Returns -1, 0 or 1. Every lookup and ordering of names runs through it, so it is inline.
inline int name_compare(std::string_view a, std::string_view b) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = lowercase_bytes[static_cast<unsigned char>(a[i])];
        const unsigned char y = lowercase_bytes[static_cast<unsigned char>(b[i])];
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// A-Z to a-z in place; every other byte unchanged.
void lowercase_name(std::string& text);

// Lowercase, then the first character, if a-z, to uppercase: the form of procedure names.
void capitalize_name(std::string& text);

// Ordering for the standard containers; transparent so lookups take any string_view.
struct name_less {
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const { return name_compare(a, b) < 0; }
};

inline char lower_ascii(char c) {
    return static_cast<char>(lowercase_bytes[static_cast<unsigned char>(c)]);
}

// Eight bytes with A-Z mapped to a-z, all at once; bytes 0x80 to 0xFF stay as they are.
inline std::uint64_t fold_bytes(std::uint64_t word) {
    constexpr std::uint64_t ones = 0x0101010101010101;
    const std::uint64_t low = word & (0x7F * ones); // no sum below carries into the next byte
    const std::uint64_t at_least_a = low + (0x80 - 'A') * ones;
    const std::uint64_t above_z = low + (0x7F - 'Z') * ones;
    const std::uint64_t upper = (at_least_a ^ above_z) & ~word & (0x80 * ones);
    return word | upper >> 2; // 0x80 >> 2 is the case bit
}

// Up to eight bytes of text from at, zero-filled.
inline std::uint64_t load_bytes(const char* at, std::size_t count) {
    std::uint64_t word = 0;
    std::memcpy(&word, at, count < 8 ? count : 8);
    return word;
}

// Hashing and equality that ignore case, as name_compare does.
struct name_hash {
    std::size_t operator()(std::string_view name) const {
        std::uint64_t hash = name.size() * 0x9E3779B97F4A7C15ull;
        for (std::size_t i = 0; i < name.size(); i += 8) {
            hash ^= fold_bytes(load_bytes(name.data() + i, name.size() - i));
            hash *= 0xFF51AFD7ED558CCDull;
            hash ^= hash >> 32;
        }
        hash *= 0xC4CEB9FE1A85EC53ull;
        return static_cast<std::size_t>(hash ^ hash >> 29);
    }
};
struct name_equal {
    bool operator()(std::string_view a, std::string_view b) const {
        // Most names looked up are written as they were kept.
        return a.size() == b.size() && (a == b || name_compare(a, b) == 0);
    }
};

// The first eight bytes of name as name_compare orders them, in one number: names whose keys
// differ are ordered as their keys; equal keys say nothing.
inline std::uint64_t name_order_key(std::string_view name) {
    return __builtin_bswap64(fold_bytes(load_bytes(name.data(), name.size())));
}
