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
        text += ", listed by READLIB " + std::to_string(mentions) +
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

// How a name matches a query: the lower, the better; NO_MATCH when it does not.
enum match_rank : int { EXACT = 0, PREFIX = 1, SUBSTRING = 2, NO_MATCH = 3 };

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

json workspace_symbols(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    const std::string typed = utf8_to_cp437(params.at("query").get<std::string>());
    const std::string_view query = bare(typed);
    // Exact, then prefix, then substring matches; within each, by name, scripts and
    // procedures together, as the model keeps them: each rank is taken in order, and none
    // past the places the better ones leave.
    std::vector<const named_symbol*> ranked[NO_MATCH];
    for (const named_symbol& symbol : model.symbols) {
        // A procedure is found by the name its PROC writes or by the model's.
        const match_rank rank =
            std::min(rank_of(symbol.name, query),
                     symbol.proc != nullptr ? rank_of(symbol.proc->name, query) : NO_MATCH);
        if (rank == NO_MATCH)
            continue;
        std::size_t better = 0;
        for (int r = 0; r <= rank; ++r)
            better += ranked[r].size();
        if (better < MOST_SYMBOLS)
            ranked[rank].push_back(&symbol);
    }
    std::vector<const named_symbol*> found;
    for (const auto& rank : ranked)
        found.insert(found.end(), rank.begin(), rank.end());
    const std::size_t kept = std::min(found.size(), MOST_SYMBOLS);
    // Built in place, not from nested initializer lists, which copy each level again: a large
    // answer is most of this request's time. A file's URI is made once.
    json symbols = json::array();
    symbols.get_ref<json::array_t&>().reserve(kept);
    std::unordered_map<const script_file*, std::string> uris;
    const auto position = [](text_position at) {
        json p = json::object();
        p["line"] = at.line;
        p["character"] = at.character;
        return p;
    };
    for (std::size_t i = 0; i < kept; ++i) {
        const named_symbol& m = *found[i];
        const std::uint32_t start = m.proc == nullptr ? 0 : m.proc->definitions.front().offset;
        const std::uint32_t end = m.proc == nullptr ? 0 : token_end(*m.file->bytes, start);
        auto [uri, fresh] = uris.try_emplace(m.file);
        if (fresh)
            uri->second = uri_of_file(context, *m.file);
        json range = json::object();
        range["start"] = position(position_at(*m.file->lines, start));
        range["end"] = position(position_at(*m.file->lines, end));
        json location = json::object();
        location["uri"] = uri->second;
        location["range"] = std::move(range);
        json& symbol = symbols.emplace_back(json::object());
        symbol["name"] = shown(m.name);
        symbol["kind"] = m.proc == nullptr ? SYMBOL_FILE : SYMBOL_FUNCTION;
        if (m.proc != nullptr)
            symbol["containerName"] = shown(m.proc->found_in);
        symbol["location"] = std::move(location);
    }
    return symbols;
}
