// Script texts are DOS bytes: the views that must be UTF-8 decode bytes 0x80 to 0xFF as code
// page 437, the DOS default, and escape what their format reserves.
#pragma once

#include "report/output.h"

#include <string>
#include <string_view>

// The UTF-8 form of one byte read as code page 437; bytes below 0x80 are themselves.
std::string_view cp437_utf8(unsigned char byte);

// text as UTF-8: every byte decoded as code page 437 (bytes below 0x80 are ASCII).
std::string cp437_to_utf8(std::string_view text);

// A JSON string, quotes included: control characters escaped, the rest as UTF-8.
void put_json_string(output& out, std::string_view text);

// Text for HTML element content or a quoted attribute: & < > " ' as references, control
// characters as the Unicode pictures of controls (U+2400 on), the rest as UTF-8.
void put_html_text(output& out, std::string_view text);

// A DOT quoted string, quotes included: " and \ escaped, & as &amp; (Graphviz reads entities in
// every string), control characters as their pictures, the rest as UTF-8.
void put_dot_string(output& out, std::string_view text);

// The same text, quotes left out, appended to to while it fits in limit bytes of UTF-8; returns
// how many bytes of text went in. Never cuts a character or an escape in two.
std::size_t append_dot_text(std::string& to, std::string_view text, std::size_t limit);

// Text for a terminal or an editor's list of places: tabs kept, other control characters as
// their pictures, the rest as UTF-8.
void put_visible_text(output& out, std::string_view text);

// The same text for a message, in a string: cut, with "…" after it, before it would pass
// limit bytes.
std::string visible_text(std::string_view text, std::size_t limit);
