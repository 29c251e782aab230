// The words and characters of the script language, as the scanner tells them apart: what the
// scanner and every reader that follows its rules (the source classes) share.
#pragma once

#include "common/name_field.h"

#include <array>
#include <bit>
#include <cstdint>
#include <string_view>

enum token_code {
    TOK_LPAREN = 0,
    TOK_RPAREN = 1,
    TOK_SEMICOLON = 2,
    TOK_QUOTE = 3,
    TOK_PLAY = 4,
    TOK_AUTOLIB = 5,
    TOK_PROC = 6,
    TOK_READLIB = 7,
    TOK_ENDPROC = 8,
    TOK_QUERY = 9,
    TOK_ENDQUERY = 10,
    TOK_TEXT = 11,
    TOK_ENDTEXT = 12,
    TOK_IMMEDIATE = 13,
    TOK_WORD = 14,
    TOK_PLUS = 15,
    TOK_EQUALS = 16,
    TOK_OTHER = 17,
};

// Character classes by byte; bytes 0x80 to 0xFF belong to none, and so does the zero byte that
// ends the text.
enum : unsigned char { BLANK = 1, LETTER = 2, WORD = 4 };

inline constexpr auto char_classes = [] {
    std::array<unsigned char, 256> table{};
    for (int c = 'A'; c <= 'Z'; ++c)
        table[c] = table[c + 'a' - 'A'] = LETTER | WORD;
    for (int c = '0'; c <= '9'; ++c)
        table[c] = WORD;
    for (unsigned char c : {'$', '.', '!', '_'})
        table[c] = WORD;
    for (unsigned char c : {' ', '\t', '\n', '\r'})
        table[c] = BLANK;
    return table;
}();

inline bool has_class(char c, unsigned char cls) {
    return (char_classes[static_cast<unsigned char>(c)] & cls) != 0;
}

// A keyword's bytes, lowercase, as load_bytes lays out a word's first eight.
constexpr std::uint64_t keyword_key(std::string_view keyword) {
    std::uint64_t key = 0;
    for (std::size_t i = 0; i < keyword.size() && i < 8; ++i) {
        const auto c = static_cast<unsigned char>(keyword[i]);
        const std::uint64_t lower = c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c;
        const std::size_t shift = std::endian::native == std::endian::little ? 8 * i : 56 - 8 * i;
        key |= lower << shift;
    }
    return key;
}

// The keywords' keys, made while compiling.
inline constexpr std::uint64_t KEY_PLAY = keyword_key("play");
inline constexpr std::uint64_t KEY_PROC = keyword_key("proc");
inline constexpr std::uint64_t KEY_TEXT = keyword_key("text");
inline constexpr std::uint64_t KEY_QUERY = keyword_key("query");
inline constexpr std::uint64_t KEY_AUTOLIB = keyword_key("autolib");
inline constexpr std::uint64_t KEY_READLIB = keyword_key("readlib");
inline constexpr std::uint64_t KEY_ENDPROC = keyword_key("endproc");
inline constexpr std::uint64_t KEY_ENDTEXT = keyword_key("endtext");
inline constexpr std::uint64_t KEY_ENDQUERY = keyword_key("endquery");
inline constexpr std::uint64_t KEY_IMMEDIAT = keyword_key("immediat");

// The ten statement keywords, in any case, by their codes; every other word is TOK_WORD.
// The length decides first, since most words have none of the keywords' lengths; then the
// word's first eight bytes, folded as name_compare folds them, are one number to compare.
inline token_code classify_word(std::string_view word) {
    const std::size_t size = word.size();
    if (size < 4 || size > 9)
        return TOK_WORD;
    const std::uint64_t head = fold_bytes(load_bytes(word.data(), size));
    switch (size) {
    case 4:
        return head == KEY_PLAY   ? TOK_PLAY
               : head == KEY_PROC ? TOK_PROC
               : head == KEY_TEXT ? TOK_TEXT
                                  : TOK_WORD;
    case 5:
        return head == KEY_QUERY ? TOK_QUERY : TOK_WORD;
    case 7:
        return head == KEY_AUTOLIB   ? TOK_AUTOLIB
               : head == KEY_READLIB ? TOK_READLIB
               : head == KEY_ENDPROC ? TOK_ENDPROC
               : head == KEY_ENDTEXT ? TOK_ENDTEXT
                                     : TOK_WORD;
    case 8:
        return head == KEY_ENDQUERY ? TOK_ENDQUERY : TOK_WORD;
    case 9:
        return head == KEY_IMMEDIAT && lower_ascii(word[8]) == 'e' ? TOK_IMMEDIATE : TOK_WORD;
    default:
        return TOK_WORD;
    }
}

inline constexpr std::uint64_t KEY_CLOSED = keyword_key("closed");

// CLOSED in any case: with full names, PROC CLOSED name defines name.
inline bool is_closed(std::string_view word) {
    return word.size() == 6 && fold_bytes(load_bytes(word.data(), 6)) == KEY_CLOSED;
}
