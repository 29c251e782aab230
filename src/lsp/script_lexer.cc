// The script's lexemes: the source classes, and the plain words between them.
#include "lsp/script_lexer.h"

#include "common/reserved_words.h"
#include "common/script_words.h"
#include "common/source_classes.h"

#include <algorithm>

static lexeme_kind kind_of(source_class cls) {
    switch (cls) {
    case source_class::comment:
        return lexeme_kind::comment;
    case source_class::literal:
        return lexeme_kind::literal;
    case source_class::keyword:
        return lexeme_kind::keyword;
    case source_class::reserved:
        return lexeme_kind::reserved_word;
    case source_class::text_body:
        return lexeme_kind::text_body;
    case source_class::query_body:
        return lexeme_kind::query_body;
    case source_class::proc_name:
        break;
    }
    return lexeme_kind::word;
}

// The words of plain code in [from, to): a word begins with a letter, as the scanner's do.
static void add_words(std::string_view text, std::uint32_t from, std::uint32_t to,
                      std::vector<lexeme>& out) {
    std::uint32_t p = from;
    while (p < to) {
        if (!has_class(text[p], LETTER)) {
            ++p;
            continue;
        }
        const std::uint32_t start = p;
        while (p < to && has_class(text[p], WORD))
            ++p;
        out.push_back({start, p, lexeme_kind::word});
    }
}

std::vector<lexeme> lexemes_of(std::string_view text, bool full_names) {
    const std::vector<source_span> spans = classify_source(text, full_names);
    std::vector<lexeme> out;
    out.reserve(spans.size() * 2);
    std::uint32_t at = 0;
    const auto size = static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    for (const source_span& span : spans) {
        add_words(text, at, span.offset, out);
        out.push_back({span.offset, span.offset + span.length, kind_of(span.cls)});
        at = span.offset + span.length;
    }
    add_words(text, at, size, out);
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
    return classify_word(word) != TOK_WORD || is_closed(word) || is_reserved_word(word);
}
