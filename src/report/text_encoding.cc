// Code page 437 to UTF-8, and the escaping of the JSON, HTML and DOT views.
#include "report/text_encoding.h"

#include <array>
#include <cstdint>

// The code points of bytes 0x80 to 0xFF in code page 437.
static constexpr std::uint16_t cp437_high[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// Not ended by a null: size says how many of the bytes count, so a form is read as a view of both.
// No code point used here needs more than three bytes.
struct utf8_form {
    char bytes[4];
    unsigned char size;
};

// Holds for code points up to 0xFFFF, as there is no four-byte branch; the tables below pass
// nothing higher. Being constexpr, it lets them be built at compile time.
static constexpr utf8_form utf8_of(std::uint32_t cp) {
    utf8_form form{};
    if (cp < 0x80) {
        form.bytes[0] = static_cast<char>(cp);
        form.size = 1;
    } else if (cp < 0x800) {
        // Five high bits, then six low ones: 0x00E9 gives C3 A9.
        form.bytes[0] = static_cast<char>(0xC0 | cp >> 6);
        form.bytes[1] = static_cast<char>(0x80 | (cp & 0x3F));
        form.size = 2;
    } else {
        // Four bits, then six, then six: 0x2502 gives E2 94 82.
        form.bytes[0] = static_cast<char>(0xE0 | cp >> 12);
        form.bytes[1] = static_cast<char>(0x80 | (cp >> 6 & 0x3F));
        form.bytes[2] = static_cast<char>(0x80 | (cp & 0x3F));
        form.size = 3;
    }
    return form;
}

// Indexed by the byte itself. Its static storage is what lets cp437_utf8 hand out views that stay
// valid after the call.
static constexpr auto utf8_table = [] {
    std::array<utf8_form, 256> table{};
    for (std::uint32_t b = 0; b < 256; ++b)
        table[b] = utf8_of(b < 0x80 ? b : cp437_high[b - 0x80]);
    return table;
}();

// Control characters shown as the pictures Unicode has for them: text stays valid, and the
// byte can still be told.
static constexpr auto picture_table = [] {
    // One slot for each byte below 0x20, and slot 32 for 0x7F, which control_picture maps there.
    std::array<utf8_form, 33> table{};
    for (std::uint32_t b = 0; b < 32; ++b)
        table[b] = utf8_of(0x2400 + b);
    table[32] = utf8_of(0x2421); // DEL
    return table;
}();

std::string_view cp437_utf8(unsigned char byte) {
    const utf8_form& form = utf8_table[byte];
    return std::string_view(form.bytes, form.size);
}

std::string cp437_to_utf8(std::string_view text) {
    std::string utf8;
    // A lower bound: each byte gives at least one, and those from 0x80 up give two or three, so
    // the string may still grow.
    utf8.reserve(text.size());
    // The cast matters where char is signed: byte 0x82 would otherwise be negative and make a
    // wrong index.
    for (const char c : text)
        utf8 += cp437_utf8(static_cast<unsigned char>(c));
    return utf8;
}

static bool is_control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Call it only where is_control holds: another byte, such as 0x41, would index past the table's 33
// entries.
static std::string_view control_picture(unsigned char c) {
    const utf8_form& form = picture_table[c == 0x7F ? 32 : c];
    return std::string_view(form.bytes, form.size);
}

// A byte that is no control character: ASCII as itself, the rest decoded as code page 437.
static void put_decoded(output& out, unsigned char c) {
    if (c < 0x80)
        out.put(static_cast<char>(c));
    else
        out.put(cp437_utf8(c));
}

// A byte as it can be seen: a control character as its picture.
static void put_visible(output& out, unsigned char c) {
    if (is_control(c))
        out.put(control_picture(c));
    else
        put_decoded(out, c);
}

// The printable ASCII bytes that a format writes as themselves: nearly every byte of a name.
struct plain_bytes {
    // False unless plain_except sets it, so control characters, 0x7F and bytes from 0x80 up go to
    // put_special in each format.
    bool plain[256] = {};
};
static constexpr plain_bytes plain_except(std::string_view specials) {
    plain_bytes bytes;
    for (int c = 0x20; c < 0x7F; ++c)
        bytes.plain[c] = specials.find(static_cast<char>(c)) == std::string_view::npos;
    return bytes;
}
static constexpr plain_bytes JSON_PLAIN = plain_except("\"\\");
static constexpr plain_bytes HTML_PLAIN = plain_except("&<>\"'");
static constexpr plain_bytes DOT_PLAIN = plain_except("\"\\&");

// The runs of plain bytes of text go out whole, each other byte through put_special.
template <typename PutSpecial>
static void put_runs(output& out, std::string_view text, const plain_bytes& bytes,
                     PutSpecial put_special) {
    // Start of the run not yet written. For a"b the quote at 1 sends out "a", then its escape, and
    // the run restarts at 2; the last put writes "b".
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (bytes.plain[c])
            continue;
        // Empty when two special bytes are adjacent or one comes first.
        out.put(text.substr(plain, i - plain));
        put_special(c);
        plain = i + 1;
    }
    out.put(text.substr(plain));
}

void put_json_string(output& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out.put('"');
    put_runs(out, text, JSON_PLAIN, [&](unsigned char c) {
        if (c == '"' || c == '\\') {
            out.put('\\');
            out.put(static_cast<char>(c));
        } else if (c == '\n') {
            out.put("\\n");
        } else if (c == '\t') {
            out.put("\\t");
        } else if (is_control(c)) {
            const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.put(std::string_view(escape, sizeof escape));
        } else {
            // Only bytes from 0x80 up get here; the other printable ASCII is plain.
            put_decoded(out, c);
        }
    });
    out.put('"');
}

void put_html_text(output& out, std::string_view text) {
    put_runs(out, text, HTML_PLAIN, [&](unsigned char c) {
        switch (c) {
        case '&':
            out.put("&amp;");
            break;
        case '<':
            out.put("&lt;");
            break;
        case '>':
            out.put("&gt;");
            break;
        case '"':
            out.put("&quot;");
            break;
        case '\'':
            out.put("&#39;");
            break;
        default:
            // Tabs and line feeds come here too and are shown as pictures, not kept as white
            // space.
            put_visible(out, c);
        }
    });
}

// The DOT form of one byte, as put_dot_string writes it between the quotes.
static std::string_view dot_form(unsigned char c) {
    // Each view is of a literal or a static table, so it outlives the call. Ordinary ASCII is
    // answered too, since append_dot_text asks for every byte, not only the special ones.
    switch (c) {
    case '"':
        return "\\\"";
    case '\\':
        return "\\\\";
    case '&':
        return "&amp;";
    default:
        return is_control(c) ? control_picture(c) : cp437_utf8(c);
    }
}

// The limit counts what this call appends, not what the string already held. A result below
// text.size() tells the caller that the text was cut.
std::size_t append_dot_text(std::string& to, std::string_view text, std::size_t limit) {
    std::size_t used = 0;
    std::size_t taken = 0;
    for (const char ch : text) {
        const std::string_view form = dot_form(static_cast<unsigned char>(ch));
        // Tested on the whole form before appending: with limit 6, "a&b" takes "a" and the five
        // bytes of "&amp;", then stops and returns 2.
        if (used + form.size() > limit)
            break;
        to += form;
        used += form.size();
        ++taken;
    }
    return taken;
}

void put_dot_string(output& out, std::string_view text) {
    out.put('"');
    // DOT_PLAIN must leave out every byte that dot_form changes, or this output would differ from
    // that of append_dot_text.
    put_runs(out, text, DOT_PLAIN, [&](unsigned char c) { out.put(dot_form(c)); });
    out.put('"');
}

void put_visible_text(output& out, std::string_view text) {
    // Runs of printable ASCII, nearly all of a script, go out whole.
    std::size_t plain = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // A line feed is not kept, so the text put stays on one line. visible_text makes the same
        // choice; change both together.
        if ((c >= 0x20 && c < 0x7F) || c == '\t')
            continue;
        out.put(text.substr(plain, i - plain));
        put_visible(out, c);
        plain = i + 1;
    }
    out.put(text.substr(plain));
}

std::string visible_text(std::string_view text, std::size_t limit) {
    std::string shown;
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        // The one-byte view points at the loop's own ch, so it must be used before this pass ends.
        const std::string_view form = (c >= 0x20 && c < 0x7F) || c == '\t'
                                          ? std::string_view(&ch, 1)
                                      : is_control(c) ? control_picture(c)
                                                      : cp437_utf8(c);
        // The ellipsis is not counted: with limit 4, "abcde" gives "abcd" and three bytes more, so
        // the result can reach limit + 3. Text that fits exactly gets no ellipsis.
        if (shown.size() + form.size() > limit) {
            shown += "\u2026";
            break;
        }
        shown += form;
    }
    return shown;
}
