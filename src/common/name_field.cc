// Name comparison and case helpers.
#include "common/name_field.h"

// Builds the case table at compile time and changes names in place, folding eight bytes at a time
// and the remaining tail through the table.
constexpr std::array<unsigned char, 256> lowercase_bytes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return table;
}();

void lowercase_name(std::string& text) {
    char* const bytes = text.data();
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t word = 0;
        // memcpy allows any alignment; a 19-byte name takes two words, then three single bytes.
        std::memcpy(&word, bytes + i, 8);
        word = fold_bytes(word);
        std::memcpy(bytes + i, &word, 8);
    }
    for (; i < text.size(); ++i)
        bytes[i] = lower_ascii(bytes[i]);
}

void capitalize_name(std::string& text) {
    lowercase_name(text);
    if (!text.empty() && text[0] >= 'a' && text[0] <= 'z')
        text[0] = static_cast<char>(text[0] - 'a' + 'A');
}
