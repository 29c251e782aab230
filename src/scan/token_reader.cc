// The token reader: words, single-character tokens and string literal bodies, read by pointer
// from a script held whole.
#include "scan/token_reader.h"

#include "common/dos_text.h"

#include <algorithm>
#include <cstring>

void open_scanner(scanner& s, std::string_view text, scan_events& sink) {
    s.begin = text.data();
    s.at = text.data();
    s.end = text.data() + text.size();
    s.line = 1;
    s.token = {};
    s.pending.clear();
    s.defined_line = nullptr;
    s.sink = &sink;
}

void read_literal(scanner& s) {
    const char* start = s.at;
    s.literal_at = start;
    const void* quote = std::memchr(start, '"', static_cast<std::size_t>(s.end - start));
    const char* close = quote == nullptr ? s.end : static_cast<const char*>(quote);
    const auto size = static_cast<std::size_t>(close - start);
    s.token = std::string_view(start, size);
    // A CR LF in a literal is a line feed of its text.
    if (std::memchr(start, '\r', size) != nullptr) {
        s.literal.assign(start, size);
        make_dos_text(s.literal);
        s.token = s.literal;
    }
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
