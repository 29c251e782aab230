// Symbols and hover: what an entry is, the procedures of a document, names of the workspace.
#include "lsp/methods.h"
#include "lsp/occurrences.h"

#include <algorithm>
#include <map>

using nlohmann::json;

// workspace/symbol answers at most this many: a few letters match thousands of names.
constexpr std::size_t MOST_SYMBOLS = 1000;

// "file.sc line 3", the line as the editor counts it.
static std::string where(const script_file& file, std::uint32_t offset) {
    return "`" + shown(file.path) + "` line " +
           std::to_string(position_at(*file.lines, offset).line + 1);
}

json hover_request(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(context, params, offset);
    if (file == nullptr)
        return nullptr;
    const std::optional<script_token> token = token_at(context.model, *file, offset);
    if (!token || token->role == token_role::problem)
        return nullptr;
    const entity e = entity_of_token(model, *token);
    if (!e)
        return nullptr;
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
            text += in != nullptr ? where(*in, site.offset)
                                  : "`" + shown(model.xref.names.text(site.script)) + "`";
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

static bool contains_folded(std::string_view text, std::string_view query) {
    if (query.empty())
        return true;
    const auto lower = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    };
    return std::search(text.begin(), text.end(), query.begin(), query.end(),
                       [&](char a, char b) { return lower(a) == lower(b); }) != text.end();
}

json workspace_symbols(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    const std::string query = utf8_to_cp437(params.at("query").get<std::string>());
    json symbols = json::array();
    for (const auto& [name, script] : model.xref.scripts) {
        if (symbols.size() >= MOST_SYMBOLS)
            return symbols;
        const script_file* file = file_of_script(model, find_fold(model.xref.names, script.name));
        if (file != nullptr && contains_folded(script.name, query))
            symbols.push_back({{"name", shown(script.name)},
                               {"kind", SYMBOL_FILE},
                               {"location", location_json(context, *file, 0, 0)}});
    }
    for (const auto& [name, proc] : model.xref.procs) {
        if (symbols.size() >= MOST_SYMBOLS)
            return symbols;
        const definition_site& site = proc.definitions.front();
        const script_file* file = file_of_script(model, site.script);
        const std::string_view written = site.written.empty() ? proc.name : site.written;
        if (file != nullptr &&
            (contains_folded(written, query) || contains_folded(proc.name, query)))
            symbols.push_back({{"name", shown(written)},
                               {"kind", SYMBOL_FUNCTION},
                               {"containerName", shown(proc.found_in)},
                               {"location", location_json(context, *file, site.offset,
                                                          token_end(*file->bytes, site.offset))}});
    }
    return symbols;
}
