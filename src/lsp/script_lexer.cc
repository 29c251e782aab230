// The script's lexemes, read as the scanner reads tokens.
#include "lsp/script_lexer.h"

#include "common/name_field.h"
#include "scan/reserved_words.h"
#include "scan/token_reader.h"

#include <algorithm>

static std::uint32_t at32(std::size_t offset) {
    return static_cast<std::uint32_t>(std::min<std::size_t>(offset, UINT32_MAX));
}

// Where the word that ends a block begins, as the scanner looks for it, or the end.
static std::size_t block_end(std::string_view text, std::size_t p, token_code end_code,
                             std::size_t& word_end) {
    while (p < text.size()) {
        if (!has_class(text[p], LETTER)) {
            ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < text.size() && has_class(text[p], WORD))
            ++p;
        if (classify_word(text.substr(start, p - start)) == end_code) {
            word_end = p;
            return start;
        }
    }
    word_end = text.size();
    return text.size();
}

std::vector<lexeme> lexemes_of(std::string_view text) {
    std::vector<lexeme> out;
    std::size_t p = 0;
    while (p < text.size()) {
        const char c = text[p];
        if (c == ';') {
            const std::size_t line_feed = text.find('\n', p);
            const std::size_t end = line_feed == std::string_view::npos ? text.size() : line_feed;
            out.push_back({at32(p), at32(end), lexeme_kind::comment});
            p = end;
            continue;
        }
        if (c == '"') {
            const std::size_t quote = text.find('"', p + 1);
            const std::size_t end = quote == std::string_view::npos ? text.size() : quote + 1;
            out.push_back({at32(p), at32(end), lexeme_kind::literal});
            p = end;
            continue;
        }
        if (!has_class(c, LETTER)) {
            ++p;
            continue;
        }
        const std::size_t start = p;
        while (p < text.size() && has_class(text[p], WORD))
            ++p;
        const std::string_view word = text.substr(start, p - start);
        const token_code code = classify_word(word);
        if (code == TOK_WORD) {
            out.push_back(
                {at32(start), at32(p),
                 is_reserved_word(word) ? lexeme_kind::reserved_word : lexeme_kind::word});
            continue;
        }
        out.push_back({at32(start), at32(p), lexeme_kind::keyword});
        if (code == TOK_TEXT || code == TOK_QUERY) {
            std::size_t word_end = 0;
            const std::size_t body_end =
                block_end(text, p, code == TOK_TEXT ? TOK_ENDTEXT : TOK_ENDQUERY, word_end);
            if (body_end > p)
                out.push_back(
                    {at32(p), at32(body_end),
                     code == TOK_TEXT ? lexeme_kind::text_body : lexeme_kind::query_body});
            if (word_end > body_end)
                out.push_back({at32(body_end), at32(word_end), lexeme_kind::keyword});
            p = word_end;
        }
    }
    return out;
}

const lexeme* lexeme_at(const std::vector<lexeme>& lexemes, std::uint32_t offset) {
    // The first that ends at or after offset.
    const auto it = std::lower_bound(lexemes.begin(), lexemes.end(), offset,
                                     [](const lexeme& l, std::uint32_t at) { return l.end < at; });
    if (it == lexemes.end() || it->start > offset)
        return nullptr;
    // A cursor just after a word, at the start of the next: the next one.
    if (it->end == offset && it + 1 != lexemes.end() && it[1].start == offset)
        return &it[1];
    return &*it;
}

bool is_language_word(std::string_view word) {
    return classify_word(word) != TOK_WORD || is_reserved_word(word);
}
