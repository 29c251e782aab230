// What each stretch of a script is to a reader of it: comments, literals, TEXT and QUERY
// bodies, statement keywords, reserved words and other words, as the scanner reads them.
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
    word,          // any other word
};

struct lexeme {
    std::uint32_t start;
    std::uint32_t end;
    lexeme_kind kind;
};

// Every lexeme of text (a script's bytes up to any Ctrl-Z), in order.
std::vector<lexeme> lexemes_of(std::string_view text);

// The lexeme that holds offset, or that ends at it; null when offset stands in blanks.
const lexeme* lexeme_at(const std::vector<lexeme>& lexemes, std::uint32_t offset);

// The statement keywords and reserved words, which no procedure may be named.
bool is_language_word(std::string_view word);
