// Symbols and hover: what an entry is, the procedures of a document, names of the workspace.
#include "lsp/methods.h"
#include "lsp/occurrences.h"

#include "common/name_field.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

using nlohmann::json;

// workspace/symbol answers at most this many: a few letters match thousands of names.
constexpr std::size_t MOST_SYMBOLS = 1000;

// "file.sc line 3", the line as the editor counts it.
static std::string where(const script_file& file, std::uint32_t offset) {
    // Appended piece by piece: GCC 12 at -O2 takes a chain of + here for an overlapping copy.
    std::string text = "`";
    text += shown(file.path);
    text += "` line ";
    text += std::to_string(position_at(*file.lines, offset).line + 1);
    return text;
}

json hover_request(const request_context& context, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(context, params, offset);
    if (file == nullptr)
        return nullptr;
    const std::optional<script_token> token = token_at(context.model, *file, offset);
    if (!token || token->role == token_role::problem)
        return nullptr;
    entity e = entity_of_token(context.model, *token);
    if (!e)
        return nullptr;
    // From a script the application does not reach: what the application knows of the name.
    const workspace_model* of = &context.model;
    if (context.application != nullptr) {
        if (const entity there = in_application(*context.application, context.model, e)) {
            e = there;
            of = context.application;
        }
    }
    const workspace_model& model = *of;
    // The name as the definition writes it, and the report's where that differs.
    const std::string written = written_name(model, *e);
    const std::string_view reported = entry_name(model.xref, *e);
    std::string text =
        "**" + std::string(entry_type_name(e->type)) + "** `" + shown(written) + "`\n\n";
    if (e->type == entry_type::procedure && written + "()" != reported)
        text += "in the report: " + shown(reported) + "\n\n";
    // Places, not names: a procedure called twice from one script is called by 2.
    const std::size_t callers = callers_of(model.xref, *e).size();
    const std::size_t callees = callees_of(model.xref, *e).size();
    const std::size_t mentions = references_to(model.xref, *e).size() - callers;
    if (e->type == entry_type::procedure) {
        const proc_entry* proc = model.xref.procs.lookup_fold(e->fold);
        for (std::size_t k = 0; k < proc->definitions.size(); ++k) {
            const definition_site& site = proc->definitions[k];
            const script_file* in = file_of_script(model, site.script);
            text += k == 0 ? "defined in " : "redefined in ";
            if (in != nullptr) {
                text += where(*in, site.offset);
            } else {
                text += '`';
                text += shown(model.xref.names.text(site.script));
                text += '`';
            }
            text += "\n\n";
        }
    } else if (e->type == entry_type::script) {
        const script_entry* script = model.xref.scripts.lookup_fold(e->fold);
        text +=
            "file `" + shown(script->file) + "`, " + std::to_string(script->lines) + " lines\n\n";
    } else {
        const bool script = e->type == entry_type::unresolved_script;
        text += script ? "no script file of that name\n\n" : "defined nowhere\n\n";
    }
    text += "called by " + std::to_string(callers) + ", calls " + std::to_string(callees);
    if (mentions > 0)
        text += ", listed by READLIB or WRITELIB " + std::to_string(mentions) +
                (mentions == 1 ? " time" : " times");
    if (is_dead(model, e))
        text += "\n\n**dead**: reached, but nothing live leads to it";
    if (context.application != nullptr)
        text += "\n\nthis script is not reached by the application";
    return {{"contents", {{"kind", "markdown"}, {"value", text}}},
            {"range", range_json(*file->lines, token->start, token->end)}};
}

json document_symbols(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    json symbols = json::array();
    const auto path = path_of_uri(context.root, uri);
    const script_file* file = path ? file_of_path(model, *path) : nullptr;
    if (file == nullptr)
        return symbols;
    // Each named as its PROC writes it.
    for (const procedure_span& span : procedures_of(*file, model.xref.naming)) {
        symbols.push_back(
            {{"name", shown(span.word)},
             {"kind", SYMBOL_FUNCTION},
             {"range", range_json(*file->lines, span.start, span.end)},
             {"selectionRange", range_json(*file->lines, span.name_start, span.name_end)}});
    }
    return symbols;
}

// How a name matches a query: the lower, the better; NO_MATCH when it does not. A
// subsequence holds the query's characters in order, with others between ("CSTM" in
// CustomerMenu).
enum match_rank : int { EXACT = 0, PREFIX = 1, SUBSTRING = 2, SUBSEQUENCE = 3, NO_MATCH = 4 };

static char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A procedure's "()" need not be typed to find it whole.
static std::string_view bare(std::string_view name) {
    return name.ends_with("()") ? name.substr(0, name.size() - 2) : name;
}

static match_rank rank_of(std::string_view name, std::string_view query) {
    const auto same = [](char a, char b) { return lower(a) == lower(b); };
    const std::string_view word = bare(name);
    if (word.size() == query.size() && std::equal(word.begin(), word.end(), query.begin(), same))
        return EXACT;
    if (name.size() >= query.size() && std::equal(query.begin(), query.end(), name.begin(), same))
        return PREFIX;
    if (std::search(name.begin(), name.end(), query.begin(), query.end(), same) != name.end())
        return SUBSTRING;
    return NO_MATCH;
}

// Where a word of a name starts: its first character, a capital after a small letter, a
// letter or digit after any other character.
static bool word_starts(std::string_view name, std::size_t at) {
    if (at == 0)
        return true;
    const auto kind = [](char c) {
        return c >= 'a' && c <= 'z' ? 1 : c >= 'A' && c <= 'Z' ? 2 : c >= '0' && c <= '9' ? 3 : 0;
    };
    const int before = kind(name[at - 1]);
    const int here = kind(name[at]);
    return here != 0 && (before == 0 || (before == 1 && here == 2) || (before != 3) != (here != 3));
}

// How far a subsequence match is from the query typed whole: the characters skipped, and two
// for each character of the query that starts no word; -1 when the name holds no
// subsequence. A character is taken at the next word start that has it, when one comes before
// the next character of the query could be missed.
static int subsequence_cost(std::string_view name, std::string_view query) {
    if (query.empty())
        return -1;
    int cost = 0;
    std::size_t at = 0;
    for (std::size_t q = 0; q < query.size(); ++q) {
        const char wanted = lower(query[q]);
        std::size_t plain = std::string_view::npos;
        std::size_t start = std::string_view::npos;
        for (std::size_t i = at; i < name.size(); ++i) {
            if (lower(name[i]) != wanted)
                continue;
            if (plain == std::string_view::npos)
                plain = i;
            if (word_starts(name, i)) {
                start = i;
                break;
            }
        }
        if (plain == std::string_view::npos)
            return -1;
        // A word start further on is taken only if the rest of the query still fits after it.
        std::size_t taken = plain;
        if (start != std::string_view::npos && start != plain) {
            std::size_t rest = start + 1;
            std::size_t k = q + 1;
            for (; k < query.size() && rest < name.size(); ++rest) {
                if (lower(name[rest]) == lower(query[k]))
                    ++k;
            }
            if (k == query.size())
                taken = start;
        }
        cost += static_cast<int>(taken - at) + (word_starts(name, taken) ? 0 : 2);
        at = taken + 1;
    }
    return cost;
}

void workspace_symbols(const request_context& context, const json& params, std::string& out) {
    const workspace_model& model = context.model;
    const std::string typed = utf8_to_cp437(params.at("query").get<std::string>());
    const std::string_view query = bare(typed);
    // Exact, then prefix, then substring matches; within each, by name, scripts and
    // procedures together, as the model keeps them: each rank is taken in order, and none
    // past the places the better ones leave.
    std::vector<const named_symbol*> ranked[SUBSEQUENCE];
    // Subsequences are ranked by their cost, then by name: all are kept until the end.
    std::vector<std::pair<int, std::size_t>> fuzzy;
    std::size_t matched = 0; // by the ranks above SUBSEQUENCE
    for (std::size_t k = 0; k < model.symbols.size(); ++k) {
        const named_symbol& symbol = model.symbols[k];
        // A procedure is found by the name its PROC writes or by the model's.
        const match_rank rank =
            std::min(rank_of(symbol.name, query),
                     symbol.proc != nullptr ? rank_of(symbol.proc->name, query) : NO_MATCH);
        if (rank == NO_MATCH) {
            // Sought only while the better ranks leave room.
            if (matched >= MOST_SYMBOLS)
                continue;
            const int cost = subsequence_cost(bare(symbol.name), query);
            if (cost >= 0)
                fuzzy.emplace_back(cost, k);
            continue;
        }
        std::size_t better = 0;
        for (int r = 0; r <= rank; ++r)
            better += ranked[r].size();
        if (better < MOST_SYMBOLS) {
            ranked[rank].push_back(&symbol);
            ++matched;
        }
    }
    std::vector<const named_symbol*> found;
    for (const auto& rank : ranked)
        found.insert(found.end(), rank.begin(), rank.end());
    if (found.size() < MOST_SYMBOLS && !fuzzy.empty()) {
        const std::size_t room = std::min(MOST_SYMBOLS - found.size(), fuzzy.size());
        std::partial_sort(fuzzy.begin(), fuzzy.begin() + static_cast<std::ptrdiff_t>(room),
                          fuzzy.end());
        for (std::size_t k = 0; k < room; ++k)
            found.push_back(&model.symbols[fuzzy[k].second]);
    }
    const std::size_t kept = std::min(found.size(), MOST_SYMBOLS);
    // Written as text: a large answer is most of this request's time. A file's URI is made
    // once.
    std::unordered_map<const script_file*, std::string> uris;
    out += '[';
    for (std::size_t i = 0; i < kept; ++i) {
        const named_symbol& m = *found[i];
        const std::uint32_t start = m.proc == nullptr ? 0 : m.proc->definitions.front().offset;
        const std::uint32_t end = m.proc == nullptr ? 0 : token_end(*m.file->bytes, start);
        auto [uri, fresh] = uris.try_emplace(m.file);
        if (fresh)
            uri->second = uri_of_file(context, *m.file);
        out += i == 0 ? R"({"name":)" : R"(,{"name":)";
        append_json_string(out, shown(m.name));
        out += R"(,"kind":)";
        out += std::to_string(m.proc == nullptr ? SYMBOL_FILE : SYMBOL_FUNCTION);
        if (m.proc != nullptr) {
            out += R"(,"containerName":)";
            append_json_string(out, shown(m.proc->found_in));
        }
        out += R"(,"location":{"uri":)";
        append_json_string(out, uri->second);
        out += R"(,"range":)";
        append_range_json(out, *m.file->lines, start, end);
        out += "}}";
    }
    out += ']';
}
