// The token reader: words, single-character tokens and string literal bodies.
#include "scan/token_reader.h"

#include "common/name_field.h"
#include "common/scan_state.h"

#include <array>
#include <string_view>

static bool has_class(int c, unsigned char cls) {
    return c != EOF && (char_classes[static_cast<unsigned char>(c)] & cls) != 0;
}

// The fast paths below read bytes straight from the buffer. They stop at any byte whose DOS
// meaning may differ from its value (CR) and leave it to read_char.

int skip_blanks() {
    int c = read_char();
    while (has_class(c, BLANK)) {
        if (c == '\n')
            ++scan.line;
        // A CR before a line feed is a blank either way, so raw bytes can be counted.
        dos_text& in = scan.input;
        const unsigned char* bytes = in.buffer.get();
        std::size_t i = in.pos;
        for (; i < in.len && (char_classes[bytes[i]] & BLANK) != 0; ++i) {
            if (bytes[i] == '\n')
                ++scan.line;
        }
        in.pos = i;
        c = read_char();
    }
    scan.last_char = c;
    return c;
}

// Appends the rest of a word to the token buffer and pushes back the character after it.
static void read_word_rest() {
    for (;;) {
        dos_text& in = scan.input;
        const unsigned char* bytes = in.buffer.get();
        const std::size_t start = in.pos;
        std::size_t i = start;
        while (i < in.len && (char_classes[bytes[i]] & WORD) != 0)
            ++i;
        scan.token.append(reinterpret_cast<const char*>(bytes) + start, i - start);
        in.pos = i;
        const int next = read_char();
        if (!has_class(next, WORD)) {
            push_back(next);
            return;
        }
        scan.token += static_cast<char>(next);
    }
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
    if (!has_class(c, LETTER))
        return TOK_OTHER;
    scan.token.clear();
    scan.token += static_cast<char>(c);
    // A line feed that ends a word is counted later, by the next skip_blanks.
    read_word_rest();
    return classify_word(scan.token);
}

void read_literal() {
    scan.token.clear();
    for (;;) {
        dos_text& in = scan.input;
        if (scan.pushed_back == EOF) {
            const unsigned char* bytes = in.buffer.get();
            const std::size_t start = in.pos;
            std::size_t i = start;
            while (i < in.len && bytes[i] != '"' && bytes[i] != '\r')
                ++i;
            scan.token.append(reinterpret_cast<const char*>(bytes) + start, i - start);
            in.pos = i;
        }
        const int c = read_char();
        if (c == '"' || c == EOF)
            return;
        scan.token += static_cast<char>(c);
    }
}

void skip_past_quote() {
    for (;;) {
        if (scan.pushed_back == EOF) {
            dos_text& in = scan.input;
            const unsigned char* bytes = in.buffer.get();
            std::size_t i = in.pos;
            // CR is passed over either way, and the LF of a CR LF is counted as itself.
            for (; i < in.len && bytes[i] != '"'; ++i) {
                if (bytes[i] == '\n')
                    ++scan.line;
            }
            in.pos = i;
        }
        const int c = read_char();
        if (c == '"' || c == EOF)
            return;
        if (c == '\n')
            ++scan.line;
    }
}
