// The lexical classes of a script's text, for the views that show the source: which bytes are
// comments, literals, keywords, reserved words and the bodies of TEXT and QUERY blocks, by the
// scanner's own rules, so that what is shown as code is what the scanner reads as code.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class source_class : unsigned char {
    comment,    // ; to the end of the line, the line feed left out
    literal,    // a string literal, both quotes (or to the end of an unterminated one)
    keyword,    // a statement keyword the scanner acts on or passes over, and CLOSED as PROC's
    reserved,   // a word of the reserved-word table, wherever it stands in code
    proc_name,  // the token PROC defines, when it is a word
    text_body,  // what lies between TEXT and ENDTEXT (or the end of the text)
    query_body, // what lies between QUERY and ENDQUERY (or the end of the text)
};

// The name of a class as the views write it: "comment", "literal", ...
std::string_view source_class_name(source_class cls);

struct source_span {
    std::uint32_t offset = 0; // from the text's first byte
    std::uint32_t length = 0;
    source_class cls = source_class::comment;
    bool operator==(const source_span&) const = default;
};

// The spans of text, in order, none empty and none overlapping; bytes in no span are plain
// code (words, punctuation, blanks). text is a script's bytes up to its first Ctrl-Z, as the
// scanner reads them and the model's offsets count them; no zero byte need follow it.
// full_names: PROC CLOSED name defines name, as the model's full naming has it. A text past
// 4 GiB is classified up to its first 4 GiB.
std::vector<source_span> classify_source(std::string_view text, bool full_names);
