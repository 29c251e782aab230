// The token reader: the characters of the current script as token codes.
#pragma once

#include "common/scan_state.h"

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

// The next character of the script, honouring the push-back; EOF sets scan.at_end.
inline int read_char() {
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

// Hands c back to be read again; EOF is never pushed back.
inline void push_back(int c) {
    if (c != EOF)
        scan.pushed_back = c;
}

// Reads up to the first character that is not a blank, counting line feeds; returns it.
int skip_blanks();
token_code next_token();
// Reads the body of a string literal whose opening quote was just read, into scan.token.
void read_literal();
// Reads up to and including the next double quote, counting line feeds: the same as taking
// tokens until a quote, whose words nothing reads, without the tokens.
void skip_past_quote();
