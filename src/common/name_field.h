// Name comparison and case helpers shared by every name the program keeps.
#pragma once

#include <array>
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

// Hashing and equality that ignore case, as name_compare does.
struct name_hash {
    std::size_t operator()(std::string_view name) const {
        std::size_t hash = 14695981039346656037ull;
        for (char c : name)
            hash = (hash ^ static_cast<unsigned char>(lower_ascii(c))) * 1099511628211ull;
        return hash;
    }
};
struct name_equal {
    bool operator()(std::string_view a, std::string_view b) const {
        return name_compare(a, b) == 0;
    }
};
