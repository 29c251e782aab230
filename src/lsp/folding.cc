// Folding ranges: procedures, TEXT and QUERY blocks, runs of comment lines.
#include "lsp/editing.h"
#include "lsp/occurrences.h"

using nlohmann::json;

// Turns one script into the line ranges an editor can collapse. folding_ranges first folds the
// procedure spans, then makes a single pass over the lexemes for TEXT and QUERY bodies and for
// comment runs. Spans and bodies go through add_fold, which converts offsets to lines; comment
// runs are tracked as line numbers and pushed directly. An unknown file gives an empty array.
static void add_fold(json& ranges, const text_lines& lines, std::uint32_t start, std::uint32_t end,
                     const char* kind = nullptr) {
    const int first = position_at(lines, start).line;
    const int last = position_at(lines, end).line;
    // A range within one line has nothing to collapse.
    if (last <= first)
        return;
    json range = {{"startLine", first}, {"endLine", last}};
    if (kind != nullptr)
        range["kind"] = kind;
    ranges.push_back(std::move(range));
}

// Whether only blanks stand between the start of offset's line and offset.
static bool begins_line(std::string_view text, std::uint32_t offset) {
    while (offset > 0 && (text[offset - 1] == ' ' || text[offset - 1] == '\t'))
        --offset;
    return offset == 0 || text[offset - 1] == '\n';
}

json folding_ranges(const request_context& request, const json& params) {
    json ranges = json::array();
    const script_file* file = file_named(request.model, request.root, params);
    if (file == nullptr)
        return ranges;
    const std::string_view text = *file->bytes;
    const text_lines& lines = *file->lines;
    // The span's end is exclusive: end - 1 keeps the fold off the following line. An empty span
    // uses its start, so the unsigned subtraction cannot wrap at 0.
    for (const procedure_span& span : procedures_of(*file, request.model.xref.naming))
        add_fold(ranges, lines, span.start, span.end > span.start ? span.end - 1 : span.start);
    const std::vector<lexeme> lexemes =
        lexemes_of(text, request.model.xref.naming == proc_naming::full);
    // A run of comments, each the first thing on its line, on lines one after the other.
    int run_first = -1;
    int run_last = -1;
    const auto end_run = [&] {
        // A lone comment has first equal to last, and no run has both at -1: neither makes a fold.
        if (run_last > run_first)
            ranges.push_back(
                {{"startLine", run_first}, {"endLine", run_last}, {"kind", "comment"}});
        run_first = run_last = -1;
    };
    for (std::size_t i = 0; i < lexemes.size(); ++i) {
        const lexeme& l = lexemes[i];
        if (l.kind == lexeme_kind::text_body || l.kind == lexeme_kind::query_body) {
            // The fold reaches from the preceding lexeme to the following one, or to the body's
            // own edge where there is no neighbour.
            const std::uint32_t start = i > 0 ? lexemes[i - 1].start : l.start;
            const std::uint32_t end = i + 1 < lexemes.size() ? lexemes[i + 1].start : l.end;
            add_fold(ranges, lines, start, end);
        }
        if (l.kind != lexeme_kind::comment)
            continue;
        const int line = position_at(lines, l.start).line;
        if (!begins_line(text, l.start)) {
            continue;
        }
        if (run_last >= 0 && line == run_last + 1) {
            run_last = line;
        } else {
            end_run();
            run_first = run_last = line;
        }
    }
    // No later comment closes the last run, so it is pushed here.
    end_run();
    return ranges;
}
