// Semantic tokens: what each stretch of a script is, for editors to colour.
#include "lsp/editing.h"
#include "lsp/occurrences.h"

#include <algorithm>

using nlohmann::json;

namespace {

// In the order of the legend that SEMANTIC_TOKENS_CAPABILITY gives.
enum token_type : int { TYPE_KEYWORD, TYPE_COMMENT, TYPE_STRING, TYPE_FUNCTION, TYPE_NAMESPACE };
// Bits, or-ed together, where token_type holds plain indices: the definition of a dead procedure
// carries 1 + 2 = 3.
enum token_modifier : int {
    MODIFIER_DECLARATION = 1,
    MODIFIER_DEPRECATED = 2,      // a dead procedure
    MODIFIER_DEFAULT_LIBRARY = 4, // a reserved word: the language's own
};

// A stretch [start, end) of the file's bytes in one colour; it may span lines, which token_numbers
// cuts.
struct coloured {
    std::uint32_t start;
    std::uint32_t end;
    int type;
    int modifiers;
};

// Gives -1 for a plain word, which gets no token unless one of the model's names lies in it.
int type_of(lexeme_kind kind, int& modifiers) {
    modifiers = 0;
    switch (kind) {
    case lexeme_kind::keyword:
        return TYPE_KEYWORD;
    case lexeme_kind::reserved_word:
        modifiers = MODIFIER_DEFAULT_LIBRARY;
        return TYPE_KEYWORD;
    case lexeme_kind::comment:
        return TYPE_COMMENT;
    case lexeme_kind::literal:
    case lexeme_kind::text_body:
    case lexeme_kind::query_body:
        return TYPE_STRING;
    case lexeme_kind::word:
        break;
    }
    return -1;
}

// The file's tokens in order, the model's names laid over the lexemes they lie in.
std::vector<coloured> tokens_of(const workspace_model& model, const script_file& file) {
    const std::vector<lexeme> lexemes =
        lexemes_of(*file.bytes, model.xref.naming == proc_naming::full);
    const std::vector<occurrence> names = occurrences_in(model, file);
    std::vector<coloured> out;
    out.reserve(lexemes.size() + names.size());
    std::size_t next = 0; // the first name not yet placed
    // One merging walk: next carries over from lexeme to lexeme, so both lists must rise by start.
    // A string lexeme at 10..30 that holds a literal name at 14..20 becomes a string 10..14, a
    // namespace 14..20 and a string 20..30.
    for (const lexeme& l : lexemes) {
        std::uint32_t at = l.start;
        for (; next < names.size() && names[next].start < l.end; ++next) {
            const occurrence& o = names[next];
            // A name that begins before this lexeme, or inside the name just placed, is dropped,
            // so that tokens do not overlap.
            if (o.start < at)
                continue;
            int modifiers = 0;
            int type = TYPE_NAMESPACE;
            if (o.kind != occurrence_kind::literal) {
                type = TYPE_FUNCTION;
                modifiers |= o.kind == occurrence_kind::definition ? MODIFIER_DECLARATION : 0;
                modifiers |= is_dead(model, o.entry) ? MODIFIER_DEPRECATED : 0;
            }
            int lexeme_modifiers = 0;
            const int lexeme_type = type_of(l.kind, lexeme_modifiers);
            if (o.start > at && lexeme_type >= 0)
                out.push_back({at, o.start, lexeme_type, lexeme_modifiers});
            // A name that runs past its lexeme is cut there; its rest takes the colour of what
            // follows.
            const std::uint32_t end = std::min(o.end, l.end);
            out.push_back({o.start, end, type, modifiers});
            at = end;
        }
        int modifiers = 0;
        const int type = type_of(l.kind, modifiers);
        if (type >= 0 && at < l.end)
            out.push_back({at, l.end, type, modifiers});
    }
    return out;
}

} // namespace

// The numbers of the tokens, five to a token, as the protocol encodes them; false when the
// model read no such file.
static bool token_numbers(const request_context& request, const json& params, bool ranged,
                          std::vector<int>& numbers) {
    const script_file* file = file_named(request.model, request.root, params);
    if (file == nullptr)
        return false;
    const text_lines& lines = *file->lines;
    const std::string_view text = *file->bytes;
    std::uint32_t from = 0;
    std::uint32_t to = lines.size;
    if (ranged) {
        text_position start;
        text_position end;
        const json& range = params.at("range");
        // Thrown as a json exception, which serve_waiting answers with INVALID_PARAMS, as it does
        // for a missing field.
        if (!read_position(range.at("start"), start) || !read_position(range.at("end"), end))
            throw json::type_error::create(302, "range is not a range", nullptr);
        from = offset_at(lines, start);
        to = offset_at(lines, end);
    }
    int last_line = 0;
    int last_character = 0;
    // Positions are relative to the token before, the character only on the same line: tokens at
    // 2:4, 2:10 and 3:1 give (2, 4), (0, 6) and (1, 1). They must therefore be put in rising
    // order.
    const auto put = [&](std::uint32_t start, std::uint32_t end, int type, int modifiers) {
        const text_position at = position_at(lines, start);
        numbers.push_back(at.line - last_line);
        numbers.push_back(at.line == last_line ? at.character - last_character : at.character);
        numbers.push_back(static_cast<int>(end - start));
        numbers.push_back(type);
        numbers.push_back(modifiers);
        last_line = at.line;
        last_character = at.character;
    };
    for (const coloured& t : tokens_of(request.model, *file)) {
        if (t.end <= from || t.start >= to)
            continue;
        // One token a line: a comment, literal or block that spans lines is cut at each.
        std::uint32_t start = std::max(t.start, from);
        const std::uint32_t end = std::min(t.end, to);
        // In a token over "a\r\nbc" at 0..5, the first turn puts 0..1, without the carriage
        // return, and steps over the line feed to 3; the second puts 3..5. A blank line puts
        // nothing.
        while (start < end) {
            const std::size_t line_feed = text.find('\n', start);
            std::uint32_t stop = line_feed == std::string_view::npos || line_feed >= end
                                     ? end
                                     : static_cast<std::uint32_t>(line_feed);
            std::uint32_t visible = stop;
            if (visible > start && text[visible - 1] == '\r')
                --visible;
            if (visible > start)
                put(start, visible, t.type, t.modifiers);
            start = stop < end ? stop + 1 : end;
        }
    }
    return true;
}

static json data_json(const std::vector<int>& numbers, std::size_t from = 0,
                      std::size_t to = std::string::npos) {
    json data = json::array();
    to = std::min(to, numbers.size());
    data.get_ref<json::array_t&>().reserve(to > from ? to - from : 0);
    for (std::size_t k = from; k < to; ++k)
        data.push_back(numbers[k]);
    return data;
}

// The whole tokens, kept under a new result id for a later delta.
static json whole_tokens(const request_context& request, const json& params,
                         std::vector<int>&& numbers) {
    json result = {{"data", data_json(numbers)}};
    // context_of sets no tokens for a script answered from its own model: the answer then has no
    // result id to base a delta on.
    if (request.tokens == nullptr)
        return result;
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // One entry a document, overwritten each time: just the last result sent can be the base of a
    // delta.
    sent_tokens& sent = request.tokens->by_uri[uri];
    sent.result_id = std::to_string(++request.tokens->next_id);
    sent.data = std::move(numbers);
    result["resultId"] = sent.result_id;
    return result;
}

json semantic_tokens_full(const request_context& request, const json& params) {
    std::vector<int> numbers;
    if (!token_numbers(request, params, false, numbers))
        return {{"data", json::array()}};
    return whole_tokens(request, params, std::move(numbers));
}

// Answers with an edit of the numbers last sent, or with the whole tokens when the client names no
// previous result or one that is not the last kept.
json semantic_tokens_delta(const request_context& request, const json& params) {
    std::vector<int> numbers;
    if (!token_numbers(request, params, false, numbers))
        return {{"data", json::array()}};
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto previous = params.find("previousResultId");
    const auto sent = request.tokens != nullptr ? request.tokens->by_uri.find(uri)
                                                : std::map<std::string, sent_tokens>::iterator{};
    // The null test comes first: without tokens, sent belongs to no map and may not be compared or
    // read.
    if (request.tokens == nullptr || sent == request.tokens->by_uri.end() ||
        previous == params.end() || *previous != sent->second.result_id)
        return whole_tokens(request, params, std::move(numbers));
    // One edit: what lies between the numbers both share at the start and at the end.
    const std::vector<int>& old = sent->second.data;
    // The edit counts numbers, not tokens, and may begin inside one: of ten numbers with just the
    // seventh changed from 5 to 7, same_start is 6 and same_end 3, so the edit deletes 1 at 6 and
    // inserts 7.
    std::size_t same_start = 0;
    while (same_start < old.size() && same_start < numbers.size() &&
           old[same_start] == numbers[same_start])
        ++same_start;
    std::size_t same_end = 0;
    // The end may not reach into the shared start: from {1, 1} to {1, 1, 1} same_start is 2 and
    // same_end must stay 0, or deleteCount would wrap below zero.
    while (same_end < old.size() - same_start && same_end < numbers.size() - same_start &&
           old[old.size() - 1 - same_end] == numbers[numbers.size() - 1 - same_end])
        ++same_end;
    json edits = json::array();
    if (same_start != old.size() || same_start != numbers.size())
        edits.push_back({{"start", same_start},
                         {"deleteCount", old.size() - same_start - same_end},
                         {"data", data_json(numbers, same_start, numbers.size() - same_end)}});
    sent->second.result_id = std::to_string(++request.tokens->next_id);
    // Moved last: old refers to this same vector, and the edit is made from both.
    sent->second.data = std::move(numbers);
    return {{"resultId", sent->second.result_id}, {"edits", edits}};
}

json semantic_tokens_range(const request_context& request, const json& params) {
    std::vector<int> numbers;
    // The outcome can be ignored: with no such file numbers stays empty. No result id is given,
    // since part of a file is no base for a delta of the whole.
    token_numbers(request, params, true, numbers);
    return {{"data", data_json(numbers)}};
}
