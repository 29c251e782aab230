// The token reader: the characters of a script as token codes.
#pragma once

#include "common/name_field.h"
#include "common/script_words.h"
#include "scan/scanner.h"

#include <array>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <string_view>

// The next character as an unsigned byte, or EOF at the end of the text.
inline int read_char(scanner& s) {
    if (s.at == s.end)
        return EOF;
    return static_cast<unsigned char>(*s.at++);
}

// Hands back the character just read, to be read again; EOF is never pushed back.
inline void push_back(scanner& s, int c) {
    if (c != EOF)
        --s.at;
}

inline bool at_end(const scanner& s) { return s.at == s.end; }

// Reads up to the first character that is not a blank, counting line feeds; returns it.
inline int skip_blanks(scanner& s) {
    const char* p = s.at;
    int line = s.line;
    // The zero byte after the text is no blank, so the loop stops there too.
    while (has_class(*p, BLANK)) {
        line += *p == '\n';
        ++p;
    }
    s.line = line;
    s.at = p;
    return read_char(s);
}

// Inline: the recognizer takes every token of every script through it.
inline token_code next_token(scanner& s) {
    const int c = skip_blanks(s);
    switch (c) {
    case '(':
        return TOK_LPAREN;
    case ')':
        return TOK_RPAREN;
    case ';':
        return TOK_SEMICOLON;
    case '"':
        return TOK_QUOTE;
    case '+':
        return TOK_PLUS;
    case '=':
        return TOK_EQUALS;
    default:
        break;
    }
    if (c == EOF || !has_class(static_cast<char>(c), LETTER))
        return TOK_OTHER;
    // A line feed that ends a word is counted later, by the next skip_blanks.
    const char* start = s.at - 1;
    const char* p = s.at;
    while (has_class(*p, WORD))
        ++p;
    s.at = p;
    s.token = std::string_view(start, static_cast<std::size_t>(p - start));
    return classify_word(s.token);
}
// Reads the body of a string literal whose opening quote was just read, into the token.
void read_literal(scanner& s);
// Reads up to and including the next double quote, counting line feeds: the same as taking
// tokens until a quote, whose words nothing reads, without the tokens.
void skip_past_quote(scanner& s);
