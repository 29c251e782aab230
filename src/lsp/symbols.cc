// Symbols and hover: what an entry is, the procedures of a document, names of the workspace.
#include "lsp/methods.h"

#include <algorithm>
#include <map>

using nlohmann::json;

// workspace/symbol answers at most this many: a few letters match thousands of names.
constexpr std::size_t MOST_SYMBOLS = 1000;

static std::size_t listed_names(const cross_reference& xref, const name_set& set) {
    std::size_t count = 0;
    for (const name_node& node : set.nodes)
        count += is_blank(xref.names, node) ? 0 : 1;
    return count;
}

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
    std::string text = "**" + std::string(entry_type_name(e->type)) + "** `" +
                       shown(entry_name(model.xref, *e)) + "`\n\n";
    std::size_t callers = 0;
    std::size_t callees = 0;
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
        callers = listed_names(model.xref, proc->called_by);
        callees = listed_names(model.xref, proc->calls);
    } else if (e->type == entry_type::script) {
        const script_entry* script = model.xref.scripts.lookup_fold(e->fold);
        text +=
            "file `" + shown(script->file) + "`, " + std::to_string(script->lines) + " lines\n\n";
        callers = listed_names(model.xref, script->called_by);
        callees = listed_names(model.xref, script->calls);
    } else {
        const bool script = e->type == entry_type::unresolved_script;
        const unresolved_entry* u = script ? model.xref.unresolved_scripts.lookup_fold(e->fold)
                                           : model.xref.unresolved_procs.lookup_fold(e->fold);
        text += script ? "no script file of that name\n\n" : "defined nowhere\n\n";
        if (u != nullptr)
            callers = listed_names(model.xref, u->called_by);
    }
    text += "called by " + std::to_string(callers) + ", calls " + std::to_string(callees);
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
    // The name the model gives each procedure defined here, by where its name stands.
    std::map<std::uint32_t, std::string_view> defined;
    for (const auto& [name, proc] : model.xref.procs) {
        for (const definition_site& site : proc.definitions) {
            if (model.xref.names.fold(site.script) == file->script)
                defined.emplace(site.offset, proc.name);
        }
    }
    for (const procedure_span& span : procedures_of(*file, model.xref.naming)) {
        const auto known = defined.find(span.name_start);
        symbols.push_back(
            {{"name", known != defined.end() ? shown(known->second) : shown(span.word) + "()"},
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
        if (file != nullptr && contains_folded(proc.name, query))
            symbols.push_back({{"name", shown(proc.name)},
                               {"kind", SYMBOL_FUNCTION},
                               {"containerName", shown(proc.found_in)},
                               {"location", location_json(context, *file, site.offset,
                                                          token_end(*file->bytes, site.offset))}});
    }
    return symbols;
}
