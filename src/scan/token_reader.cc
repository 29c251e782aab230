// The token reader: words, single-character tokens and string literal bodies, read by pointer
// from a script held whole.
#include "scan/token_reader.h"

#include <algorithm>
#include <cstring>

void open_scanner(scanner& s, std::string_view text, scan_events& sink) {
    s.at = text.data();
    s.end = text.data() + text.size();
    s.line = 1;
    s.token = {};
    s.pending.clear();
    s.sink = &sink;
}

int skip_blanks(scanner& s) {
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

token_code next_token(scanner& s) {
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

void read_literal(scanner& s) {
    const char* start = s.at;
    const void* quote = std::memchr(start, '"', static_cast<std::size_t>(s.end - start));
    const char* close = quote == nullptr ? s.end : static_cast<const char*>(quote);
    s.token = std::string_view(start, static_cast<std::size_t>(close - start));
    // Line feeds inside a literal are not counted.
    s.at = quote == nullptr ? s.end : close + 1;
}

void skip_past_quote(scanner& s) {
    const char* start = s.at;
    const void* quote = std::memchr(start, '"', static_cast<std::size_t>(s.end - start));
    const char* close = quote == nullptr ? s.end : static_cast<const char*>(quote);
    s.line += static_cast<int>(std::count(start, close, '\n'));
    s.at = quote == nullptr ? s.end : close + 1;
}
