// The token reader: words, single-character tokens and string literal bodies.
#include "scan/token_reader.h"

#include "common/name_field.h"
#include "common/scan_state.h"

#include <string_view>

int read_char() {
    if (scan.pushed_back != EOF) {
        const int c = scan.pushed_back;
        scan.pushed_back = EOF;
        return c;
    }
    const int c = dos_text_get(scan.input);
    if (c == EOF)
        scan.at_end = true;
    return c;
}

void push_back(int c) {
    if (c != EOF)
        scan.pushed_back = c;
}

static bool is_letter(int c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

static bool is_word_char(int c) {
    return is_letter(c) || (c >= '0' && c <= '9') || c == '$' || c == '.' || c == '!' || c == '_';
}

int skip_blanks() {
    int c = read_char();
    while (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        if (c == '\n')
            ++scan.line;
        c = read_char();
    }
    scan.last_char = c;
    return c;
}

struct keyword {
    std::string_view text;
    token_code code;
};

static constexpr keyword keywords[] = {
    {"PLAY", TOK_PLAY},           {"AUTOLIB", TOK_AUTOLIB}, {"READLIB", TOK_READLIB},
    {"PROC", TOK_PROC},           {"ENDPROC", TOK_ENDPROC}, {"QUERY", TOK_QUERY},
    {"ENDQUERY", TOK_ENDQUERY},   {"TEXT", TOK_TEXT},       {"ENDTEXT", TOK_ENDTEXT},
    {"IMMEDIATE", TOK_IMMEDIATE},
};

static token_code classify_word(std::string_view word) {
    // No keyword is longer than nine characters; most words end the test here.
    if (word.size() > 9)
        return TOK_WORD;
    for (const keyword& k : keywords) {
        if (name_compare(word, k.text) == 0)
            return k.code;
    }
    return TOK_WORD;
}

token_code next_token() {
    const int c = skip_blanks();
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
    if (!is_letter(c))
        return TOK_OTHER;
    scan.token.clear();
    scan.token += static_cast<char>(c);
    int next = read_char();
    while (is_word_char(next)) {
        scan.token += static_cast<char>(next);
        next = read_char();
    }
    // A line feed that ends a word is counted later, by the next skip_blanks.
    push_back(next);
    return classify_word(scan.token);
}

void read_literal() {
    scan.token.clear();
    for (int c = read_char(); c != '"' && c != EOF; c = read_char())
        scan.token += static_cast<char>(c);
}
