// Name comparison and case helpers shared by every name the program keeps.
#pragma once

#include <string>
#include <string_view>

// Byte-wise comparison after mapping A-Z to a-z; bytes are unsigned, a prefix sorts first.
// Returns -1, 0 or 1.
int name_compare(std::string_view a, std::string_view b);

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
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
