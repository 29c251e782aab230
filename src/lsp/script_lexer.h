// What each stretch of a script is to a reader of it: the source classes (comments, literals,
// TEXT and QUERY bodies, statement keywords, reserved words) and the plain words between.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

enum class lexeme_kind : unsigned char {
    comment,       // ; to the end of its line
    literal,       // "..." with its quotes; one left open runs to the end
    text_body,     // between TEXT and its ENDTEXT
    query_body,    // between QUERY and its ENDQUERY
    keyword,       // PLAY, READLIB, AUTOLIB, PROC, ENDPROC, TEXT, ENDTEXT, QUERY, ...
    reserved_word, // a word of the language that "(" does not make a call
    word,          // any other word, the name after PROC too
};

struct lexeme {
    std::uint32_t start;
    std::uint32_t end;
    lexeme_kind kind;
};

// Every lexeme of text (a script's bytes up to any Ctrl-Z), in order; full_names as the
// model's naming reads PROC CLOSED name.
std::vector<lexeme> lexemes_of(std::string_view text, bool full_names);

// The lexeme that holds offset, or that ends at it; null when offset stands in blanks.
const lexeme* lexeme_at(const std::vector<lexeme>& lexemes, std::uint32_t offset);

// The statement keywords, CLOSED and the reserved words, which no procedure may be named.
bool is_language_word(std::string_view word);
