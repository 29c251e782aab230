// Name comparison and case helpers.
#include "common/name_field.h"

constexpr std::array<unsigned char, 256> lowercase_bytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}();

void lowercase_name(std::string& text) {
    for (char& c : text)
        c = lower_ascii(c);
}

void capitalize_name(std::string& text) {
    lowercase_name(text);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
}
