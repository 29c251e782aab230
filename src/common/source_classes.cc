// The source classes: the scanner's token rules read once more, over bounds rather than a
// zero byte after the text, keeping what each token is instead of acting on it.
#include "common/source_classes.h"

#include "common/reserved_words.h"
#include "common/script_words.h"

#include <cstring>
#include <utility>

std::string_view source_class_name(source_class cls) {
    switch (cls) {
    case source_class::comment:
        return "comment";
    case source_class::literal:
        return "literal";
    case source_class::keyword:
        return "keyword";
    case source_class::reserved:
        return "reserved";
    case source_class::proc_name:
        return "proc-name";
    case source_class::text_body:
        return "text-body";
    case source_class::query_body:
        return "query-body";
    }
    // The switch returns for each enumerator, so only a value outside them gets here.
    return "code";
}

namespace {

// One forward pass over begin to end. run finds where tokens start and hands over to
// take_proc_name or take_body, which return the place to go on from. No position passes end or
// moves back, which keeps the spans in order and free of overlap.
struct classifier {
    const char* begin;
    const char* end;
    bool full_names;
    std::vector<source_span> spans;

    // An empty range is dropped here, so callers need no check: TEXT as the last word of the text
    // has an empty body.
    void add(const char* from, const char* to, source_class cls) {
        if (to > from)
            spans.push_back({static_cast<std::uint32_t>(from - begin),
                             static_cast<std::uint32_t>(to - from), cls});
    }

    const char* skip_blanks(const char* p) const {
        // The bound is tested before the byte is read, since nothing need follow the text.
        while (p != end && has_class(*p, BLANK))
            ++p;
        return p;
    }

    // p is at a letter: one past the word it begins.
    const char* word_end(const char* p) const {
        ++p;
        while (p != end && has_class(*p, WORD))
            ++p;
        return p;
    }

    // The token after PROC is its name whatever it is: a keyword is no keyword there, and a
    // quote or a semicolon opens no literal or comment.
    const char* take_proc_name(const char* p) {
        const char* at = skip_blanks(p);
        if (at == end)
            return end;
        // Stepping over one byte keeps run from seeing it: in PROC "x" the first quote is passed,
        // x is read as a word, and the second quote opens a literal.
        if (!has_class(*at, LETTER))
            return at + 1;
        const char* stop = word_end(at);
        if (full_names && is_closed(std::string_view(at, static_cast<std::size_t>(stop - at)))) {
            const char* name = skip_blanks(stop);
            // CLOSED is a keyword only with a name after it. PROC CLOSED Foo() marks CLOSED and
            // then Foo; in PROC CLOSED() the parenthesis is no letter, so CLOSED itself is the
            // name.
            if (name != end && has_class(*name, LETTER)) {
                add(at, stop, source_class::keyword);
                const char* name_stop = word_end(name);
                add(name, name_stop, source_class::proc_name);
                return name_stop;
            }
        }
        add(at, stop, source_class::proc_name);
        return stop;
    }

    // Passes over a block's body as the scanner does: only a word can end it.
    const char* take_body(const char* p, token_code closing, source_class cls) {
        const char* start = p;
        while (p != end) {
            // Quotes and semicolons mean nothing in a body, so a closing word inside them still
            // ends it. Digits are stepped over singly: 9ENDTEXT closes a TEXT block, xENDTEXT does
            // not.
            if (!has_class(*p, LETTER)) {
                ++p;
                continue;
            }
            const char* word = p;
            p = word_end(p);
            if (classify_word(std::string_view(word, static_cast<std::size_t>(p - word))) ==
                closing) {
                add(start, word, cls);
                add(word, p, source_class::keyword);
                return p;
            }
        }
        add(start, end, cls);
        return end;
    }

    void run() {
        const char* p = begin;
        for (;;) {
            p = skip_blanks(p);
            if (p == end)
                return;
            if (*p == ';') {
                const void* line_feed = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
                const char* stop = line_feed == nullptr ? end : static_cast<const char*>(line_feed);
                add(p, stop, source_class::comment);
                // The line feed is passed but left out of the span; a carriage return before it
                // stays in.
                p = line_feed == nullptr ? end : stop + 1;
                continue;
            }
            if (*p == '"') {
                // There is no escape character, and a literal may run over several lines. With the
                // quote as the last byte the search length is 0, and the span is that one quote.
                const void* quote = std::memchr(p + 1, '"', static_cast<std::size_t>(end - p - 1));
                const char* stop = quote == nullptr ? end : static_cast<const char*>(quote) + 1;
                add(p, stop, source_class::literal);
                p = stop;
                continue;
            }
            if (!has_class(*p, LETTER)) {
                ++p;
                continue;
            }
            const char* word = p;
            p = word_end(p);
            const std::string_view text(word, static_cast<std::size_t>(p - word));
            switch (classify_word(text)) {
            case TOK_WORD:
                // Asked only after classify_word, so QUERY and TEXT, which are also in the
                // reserved table, come out as keywords.
                if (is_reserved_word(text))
                    add(word, p, source_class::reserved);
                break;
            case TOK_PROC:
                add(word, p, source_class::keyword);
                p = take_proc_name(p);
                break;
            case TOK_TEXT:
                add(word, p, source_class::keyword);
                p = take_body(p, TOK_ENDTEXT, source_class::text_body);
                break;
            case TOK_QUERY:
                add(word, p, source_class::keyword);
                p = take_body(p, TOK_ENDQUERY, source_class::query_body);
                break;
            default:
                add(word, p, source_class::keyword);
                break;
            }
        }
    }
};

} // namespace

std::vector<source_span> classify_source(std::string_view text, bool full_names) {
    // Offsets and lengths are 32-bit; this cap makes the casts in add lossless.
    const std::size_t size = text.size() > UINT32_MAX ? UINT32_MAX : text.size();
    classifier c{text.data(), text.data() + size, full_names, {}};
    c.run();
    // A member of a local is not moved implicitly; without std::move the vector would be copied.
    return std::move(c.spans);
}
