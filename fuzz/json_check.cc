// A strict JSON reader that only says whether the text is a document.
#include "json_check.h"

#include <cstddef>

namespace {

// The document itself is depth 0, so a value at depth 64 is still read and one at 65 is refused.
// This also bounds the recursion between value() and container() on input made of nothing but
// brackets.
constexpr int MAX_DEPTH = 64; // the views nest a few levels; deeper is a fault of their own

struct json_reader {
    std::string_view text;
    std::size_t at = 0;

    bool more() const { return at < text.size(); }
    // Gives NUL at the end of the text, so callers can compare without a bounds check. No token
    // starts with NUL, so outside a string the end and a raw NUL are refused alike.
    char peek() const { return more() ? text[at] : '\0'; }

    void skip_space() {
        while (more() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++at;
    }

    bool literal(std::string_view word) {
        // substr() shortens itself near the end, so a cut-off word such as "tru" compares unequal
        // instead of reading too far.
        if (text.substr(at, word.size()) != word)
            return false;
        at += word.size();
        return true;
    }

    bool digits() {
        const std::size_t start = at;
        while (more() && peek() >= '0' && peek() <= '9')
            ++at;
        return at > start;
    }

    bool number() {
        if (peek() == '-')
            ++at;
        // A leading zero stands alone: of "01" only the 0 is taken, and the 1 is left for the
        // caller to refuse. value() also sends unknown bytes and the end of the text here, where
        // digits() fails on them.
        if (peek() == '0')
            ++at;
        else if (!digits())
            return false;
        if (peek() == '.') {
            ++at;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++at;
            if (peek() == '+' || peek() == '-')
                ++at;
            if (!digits())
                return false;
        }
        return true;
    }

    static bool is_hex(char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    // One UTF-8 sequence of two to four bytes, shortest form, no surrogate.
    bool utf8_sequence() {
        const auto lead = static_cast<unsigned char>(text[at]);
        int length = 0;
        unsigned code = 0;
        // 0xC0 and 0xC1 could only begin overlong forms, and leads above 0xF4 only codes past
        // 0x10FFFF, so they fall through to the refusal.
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
            code = lead & 0x1F;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            code = lead & 0x0F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            code = lead & 0x07;
        } else {
            return false;
        }
        if (at + static_cast<std::size_t>(length) > text.size())
            return false;
        for (int i = 1; i < length; ++i) {
            const auto c = static_cast<unsigned char>(text[at + static_cast<std::size_t>(i)]);
            if ((c & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits: E2 82 AC starts with 2, becomes 0x82 and ends as
            // 0x20AC.
            code = code << 6 | (c & 0x3F);
        }
        // The smallest code that needs each length, indexed by it. E0 80 80 decodes to 0, below
        // 0x800, and is refused as overlong; ED A0 80 gives 0xD800, a surrogate.
        const unsigned least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        at += static_cast<std::size_t>(length);
        return true;
    }

    bool string() {
        ++at; // the opening quote
        while (more()) {
            const auto c = static_cast<unsigned char>(peek());
            if (c == '"') {
                ++at;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                ++at;
                const char e = peek();
                if (e == 'u') {
                    for (int i = 1; i <= 4; ++i) {
                        // The cursor is on the u, so the four digits are at offsets 1 to 4 and the
                        // step past the whole escape is 5.
                        if (at + static_cast<std::size_t>(i) >= text.size() ||
                            !is_hex(text[at + static_cast<std::size_t>(i)]))
                            return false;
                    }
                    at += 5;
                } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' ||
                           e == 'r' || e == 't') {
                    ++at;
                } else {
                    return false;
                }
            } else if (c >= 0x80) {
                if (!utf8_sequence())
                    return false;
            } else {
                ++at;
            }
        }
        return false;
    }

    // Picks the reader by the first byte after the spaces, which is enough to tell JSON values
    // apart. On failure the cursor stays wherever reading stopped, as nothing is tried again.
    bool value(int depth) {
        if (depth > MAX_DEPTH)
            return false;
        skip_space();
        switch (peek()) {
        case '{':
            return container(depth, '}', true);
        case '[':
            return container(depth, ']', false);
        case '"':
            return string();
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // An object (keyed) or an array, its opening bracket at the cursor.
    bool container(int depth, char close, bool keyed) {
        ++at;
        skip_space();
        // An empty container is accepted only here, before the loop. After a comma the loop
        // demands another key or value, so [1,] and {"a":1,} are refused.
        if (peek() == close) {
            ++at;
            return true;
        }
        for (;;) {
            if (keyed) {
                skip_space();
                if (peek() != '"' || !string())
                    return false;
                skip_space();
                if (peek() != ':')
                    return false;
                ++at;
            }
            if (!value(depth + 1))
                return false;
            skip_space();
            if (peek() == close) {
                ++at;
                return true;
            }
            if (peek() != ',')
                return false;
            ++at;
        }
    }
};

} // namespace

bool is_json_document(std::string_view text) {
    json_reader reader{text};
    if (!reader.value(0))
        return false;
    // Spaces may follow the value, but "1 2" still has the 2 left over and is no document.
    reader.skip_space();
    return !reader.more();
}
