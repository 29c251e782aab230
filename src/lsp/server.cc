// The language server: requests answered from the one model built last, edits laid over the
// files, the model rebuilt once edits pause.
#include "lsp/server.h"

#include "common/diagnostics.h"
#include "common/version.h"
#include "lsp/language_server.h"
#include "report/text_encoding.h"
#include "run/options.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <new>

using nlohmann::json;

// LSP's numbers for what it shows.
enum : int {
    SYMBOL_FILE = 1,
    SYMBOL_FUNCTION = 12,
    SEVERITY_ERROR = 1,
    SEVERITY_WARNING = 2,
    SEVERITY_HINT = 4,
    TAG_UNNECESSARY = 1,
    SYNC_FULL = 1,
};

// workspace/symbol answers at most this many: a few letters match thousands of names.
constexpr std::size_t MOST_SYMBOLS = 1000;

static void say_message_dropped(language_server& server, std::string_view why) {
    std::fprintf(server.log, "kobril lsp: message dropped: %.*s\n", static_cast<int>(why.size()),
                 why.data());
    std::fflush(server.log);
}

static void say_build_incomplete(language_server& server) {
    std::fputs("kobril lsp: a script could not be read; its model is incomplete\n", server.log);
    std::fflush(server.log);
}

static void send(language_server& server, const json& message) { server.output += framed(message); }

static void schedule_rebuild(language_server& server, server_clock::duration delay) {
    const server_clock::time_point at = server_clock::now() + delay;
    if (!server.rebuild_pending || at > server.rebuild_at)
        server.rebuild_at = at;
    server.rebuild_pending = true;
}

// UTF-8 for the editor: every name and path is DOS bytes.
static std::string shown(std::string_view text) { return cp437_to_utf8(text); }

static std::string uri_of_file(const language_server& server, const script_file& file) {
    return uri_of_path(server.documents.root, file.path);
}

static json location_json(const language_server& server, const script_file& file,
                          std::uint32_t start, std::uint32_t end) {
    return {{"uri", uri_of_file(server, file)}, {"range", range_json(*file.lines, start, end)}};
}

// Where the cursor of a textDocument/position request stands: its file and offset.
static const script_file* cursor_of(const language_server& server, const json& params,
                                    std::uint32_t& offset) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    text_position position;
    if (!read_position(params.at("position"), position))
        throw json::type_error::create(302, "position is not a position", nullptr);
    const auto path = path_of_uri(server.documents.root, uri);
    if (!path)
        return nullptr;
    const script_file* file = file_of_path(*server.model, *path);
    if (file != nullptr)
        offset = offset_at(*file->lines, position);
    return file;
}

static entity entity_at_cursor(const language_server& server, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(server, params, offset);
    if (file == nullptr)
        return {};
    const std::optional<script_token> token = token_at(*server.model, *file, offset);
    return token ? entity_of_token(*server.model, *token) : std::nullopt;
}

// The definitions of a procedure, as locations.
static json definitions_json(const language_server& server, const entity& e) {
    const workspace_model& model = *server.model;
    json locations = json::array();
    if (!e)
        return locations;
    for (const query_place& site : definitions_of(model.xref, *e)) {
        const script_file* file = file_of_script(model, site.at.script);
        if (file == nullptr)
            continue;
        // A script's place is its file; a procedure's, the name after PROC.
        const std::uint32_t end =
            site.kind == reference_kind::script_file ? 0 : token_end(*file->bytes, site.at.offset);
        locations.push_back(location_json(server, *file, site.at.offset, end));
    }
    return locations;
}

static json definition_request(const language_server& server, const json& params) {
    return definitions_json(server, entity_at_cursor(server, params));
}

static json references_request(const language_server& server, const json& params) {
    const entity e = entity_at_cursor(server, params);
    json locations = json::array();
    const workspace_model& model = *server.model;
    const auto context = params.find("context");
    if (context != params.end() && context->value("includeDeclaration", false) &&
        is_entry(e, entry_type::procedure))
        locations = definitions_json(server, e);
    if (!e)
        return locations;
    for (const query_place& named : references_to(model.xref, *e)) {
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, named.at, file, start, end))
            locations.push_back(location_json(server, *file, start, end));
    }
    return locations;
}

// A call hierarchy item: a procedure at its definition in file (the first one when file
// holds none), a script as its whole file; none for what has no file.
static json hierarchy_item(const language_server& server, const entity& e,
                           const script_file* in = nullptr) {
    const workspace_model& model = *server.model;
    if (!e)
        return nullptr;
    const std::string name = shown(entry_name(model.xref, *e));
    if (e->type == entry_type::script) {
        const script_file* file = file_of_script(model, e->fold);
        if (file == nullptr)
            return nullptr;
        return {{"name", name},
                {"kind", SYMBOL_FILE},
                {"detail", shown(file->path)},
                {"uri", uri_of_file(server, *file)},
                {"range", range_json(*file->lines, 0, file->lines->size)},
                {"selectionRange", range_json(*file->lines, 0, 0)},
                {"data", {{"kind", "script"}, {"name", name}}}};
    }
    if (e->type != entry_type::procedure)
        return nullptr;
    const proc_entry* proc = model.xref.procs.lookup_fold(e->fold);
    const definition_site* site = &proc->definitions.front();
    for (const definition_site& other : proc->definitions) {
        if (in != nullptr && file_of_script(model, other.script) == in) {
            site = &other;
            break;
        }
    }
    const script_file* file = file_of_script(model, site->script);
    if (file == nullptr)
        return nullptr;
    std::uint32_t start = site->offset;
    std::uint32_t end = token_end(*file->bytes, site->offset);
    for (const procedure_span& span : procedures_of(*file, model.xref.naming)) {
        if (span.name_start == site->offset) {
            start = span.start;
            end = span.end;
        }
    }
    return {{"name", name},
            {"kind", SYMBOL_FUNCTION},
            {"detail", shown(file->path)},
            {"uri", uri_of_file(server, *file)},
            {"range", range_json(*file->lines, start, end)},
            {"selectionRange",
             range_json(*file->lines, site->offset, token_end(*file->bytes, site->offset))},
            {"data", {{"kind", "procedure"}, {"name", name}}}};
}

static json prepare_call_hierarchy(const language_server& server, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(server, params, offset);
    if (file == nullptr)
        return nullptr;
    const std::optional<script_token> token = token_at(*server.model, *file, offset);
    // Away from every name, the cursor stands in its script.
    const entity e =
        token ? entity_of_token(*server.model, *token) : script_entity(*server.model, file->script);
    json item = hierarchy_item(server, e, file);
    if (item.is_null())
        return nullptr;
    return json::array({item});
}

// The entry a call hierarchy item stands for.
static entity entity_of_item(const language_server& server, const json& params) {
    const json& item = params.at("item");
    const auto data = item.find("data");
    if (data != item.end() && data->is_object() && data->contains("name")) {
        const std::string name = utf8_to_cp437(data->at("name").get<std::string>());
        const entity e = find_entity(*server.model, name);
        if (is_entry(e, entry_type::script) || is_entry(e, entry_type::procedure))
            return e;
    }
    json at = {{"textDocument", {{"uri", item.at("uri")}}},
               {"position", item.at("selectionRange").at("start")}};
    return entity_at_cursor(server, at);
}

// The references in a file, grouped by the entry at the other end, in reading order.
struct call_group {
    entity other;
    const script_file* file;
    std::vector<std::uint32_t> offsets; // of the references' tokens
};

static json call_groups_json(const language_server& server, const std::vector<call_group>& groups,
                             std::string_view other_key, bool item_in_file) {
    json calls = json::array();
    for (const call_group& group : groups) {
        json item = hierarchy_item(server, group.other, item_in_file ? group.file : nullptr);
        if (item.is_null())
            continue;
        json ranges = json::array();
        for (const std::uint32_t offset : group.offsets)
            ranges.push_back(
                range_json(*group.file->lines, offset, token_end(*group.file->bytes, offset)));
        calls.push_back({{other_key, item}, {"fromRanges", ranges}});
    }
    return calls;
}

static void add_to_group(std::vector<call_group>& groups, const entity& other,
                         const script_file* file, std::uint32_t offset) {
    for (call_group& group : groups) {
        if (same_entry(group.other, other) && group.file == file) {
            group.offsets.push_back(offset);
            return;
        }
    }
    groups.push_back({other, file, {offset}});
}

static json incoming_calls(const language_server& server, const json& params) {
    const workspace_model& model = *server.model;
    const entity e = entity_of_item(server, params);
    std::vector<call_group> groups;
    if (!e)
        return json::array();
    for (const query_place& call : callers_of(model.xref, *e)) {
        if (const script_file* file = file_of_script(model, call.at.script))
            add_to_group(groups, caller_of(model, call.at), file, call.at.offset);
    }
    return call_groups_json(server, groups, "from", true);
}

static json outgoing_calls(const language_server& server, const json& params) {
    const workspace_model& model = *server.model;
    const entity e = entity_of_item(server, params);
    std::vector<call_group> groups;
    if (!e)
        return json::array();
    const name_table& names = model.xref.names;
    for (const query_place& call : callees_of(model.xref, *e)) {
        // What the call names: a procedure (perhaps undefined) or a script (perhaps missing).
        const std::uint32_t fold = names.fold(call.named);
        entity other;
        if (call.kind == reference_kind::proc_call && model.xref.procs.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::procedure, fold};
        else if (call.kind != reference_kind::proc_call &&
                 model.xref.scripts.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::script, fold};
        const script_file* file = file_of_script(model, call.at.script);
        if (other && file != nullptr)
            add_to_group(groups, other, file, call.at.offset);
    }
    return call_groups_json(server, groups, "to", false);
}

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

static json hover_request(const language_server& server, const json& params) {
    const workspace_model& model = *server.model;
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(server, params, offset);
    if (file == nullptr)
        return nullptr;
    const std::optional<script_token> token = token_at(*server.model, *file, offset);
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

static json document_symbols(const language_server& server, const json& params) {
    const workspace_model& model = *server.model;
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    json symbols = json::array();
    const auto path = path_of_uri(server.documents.root, uri);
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

static json workspace_symbols(const language_server& server, const json& params) {
    const workspace_model& model = *server.model;
    const std::string query = utf8_to_cp437(params.at("query").get<std::string>());
    json symbols = json::array();
    for (const auto& [name, script] : model.xref.scripts) {
        if (symbols.size() >= MOST_SYMBOLS)
            return symbols;
        const script_file* file = file_of_script(model, find_fold(model.xref.names, script.name));
        if (file != nullptr && contains_folded(script.name, query))
            symbols.push_back({{"name", shown(script.name)},
                               {"kind", SYMBOL_FILE},
                               {"location", location_json(server, *file, 0, 0)}});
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
                               {"location", location_json(server, *file, site.offset,
                                                          token_end(*file->bytes, site.offset))}});
    }
    return symbols;
}

static json diagnostic_json(const published_diagnostic& d) {
    json item = {{"range", {{"start", position_json(d.start)}, {"end", position_json(d.end)}}},
                 {"severity", d.severity},
                 {"source", "kobril"},
                 {"message", d.message}};
    if (d.unnecessary)
        item["tags"] = json::array({TAG_UNNECESSARY});
    return item;
}

static void add_diagnostic(std::map<const script_file*, std::vector<published_diagnostic>>& by_file,
                           const script_file& file, std::uint32_t start, std::uint32_t end,
                           int severity, std::string message, bool unnecessary = false) {
    by_file[&file].push_back({position_at(*file.lines, start), position_at(*file.lines, end),
                              severity, std::move(message), unnecessary});
}

// Every file's diagnostics from the model: problem statements, what names nothing, and dead
// procedures. Only a file whose list changed is sent, an empty list for one that has none
// left: after an edit, that is mostly the file edited.
static void publish_diagnostics(language_server& server) {
    const workspace_model& model = *server.model;
    const cross_reference& xref = model.xref;
    std::map<const script_file*, std::vector<published_diagnostic>> by_file;
    for (const problem& p : xref.problems) {
        const script_file* file = file_of_script(model, p.at.script);
        if (file == nullptr)
            continue;
        const std::string statement(statement_name(p.statement));
        const std::string what =
            p.statement == statement_kind::autolib ? " statement" : " expression";
        add_diagnostic(by_file, *file, p.at.offset, token_end(*file->bytes, p.at.offset),
                       SEVERITY_ERROR, "problems with " + statement + what);
    }
    for (const reference& ref : xref.references) {
        if (ref.resolved)
            continue;
        const entry_id e = entry_of_reference(model, ref);
        if (e.type != entry_type::unresolved_script && e.type != entry_type::unresolved_procedure)
            continue;
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (!place_span(model, ref.from, file, start, end))
            continue;
        const std::string name = shown(entry_name(model.xref, e));
        add_diagnostic(by_file, *file, start, end, SEVERITY_WARNING,
                       e.type == entry_type::unresolved_procedure
                           ? "procedure " + name + " is defined nowhere"
                           : "no script file for " + name);
    }
    // Each file with a dead procedure is read again once, for where its procedures end.
    std::map<const script_file*, std::vector<procedure_span>> spans;
    for (const auto& [name, proc] : xref.procs) {
        if (!proc.dead)
            continue;
        for (const definition_site& site : proc.definitions) {
            const script_file* file = file_of_script(model, site.script);
            if (file == nullptr)
                continue;
            std::uint32_t start = site.offset;
            std::uint32_t end = token_end(*file->bytes, site.offset);
            auto [found, fresh] = spans.try_emplace(file);
            if (fresh)
                found->second = procedures_of(*file, model.xref.naming);
            for (const procedure_span& span : found->second) {
                if (span.name_start == site.offset) {
                    start = span.start;
                    end = span.end;
                }
            }
            add_diagnostic(by_file, *file, start, end, SEVERITY_HINT,
                           shown(proc.name) + " is dead: nothing live calls it", true);
        }
    }
    std::map<std::string, std::vector<published_diagnostic>> published;
    for (auto& [file, list] : by_file) {
        std::string uri = uri_of_file(server, *file);
        const auto before = server.published.find(uri);
        if (before == server.published.end() || before->second != list) {
            json items = json::array();
            for (const published_diagnostic& d : list)
                items.push_back(diagnostic_json(d));
            send(server, notification_message("textDocument/publishDiagnostics",
                                              {{"uri", uri}, {"diagnostics", std::move(items)}}));
        }
        published.emplace(std::move(uri), std::move(list));
    }
    for (const auto& [uri, list] : server.published) {
        if (published.count(uri) == 0)
            send(server, notification_message("textDocument/publishDiagnostics",
                                              {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    server.published = std::move(published);
}

void rebuild_if_pending(language_server& server) {
    if (!server.rebuild_pending || !server.initialized)
        return;
    server.rebuild_pending = false;
    // Built beside the one in use, then put in its place whole.
    std::unique_ptr<workspace_model> built =
        build_workspace_model(server.documents, server.settings, server.model.get());
    if (!built->complete) {
        // A script the queue reached could not be read: the run stops there. The last whole
        // model keeps answering.
        say_build_incomplete(server);
        if (server.model != nullptr)
            return;
    }
    server.retired = std::move(server.model);
    server.model = std::move(built);
    server.publish_pending = true;
}

void finish_rebuild(language_server& server) {
    server.retired.reset();
    if (server.publish_pending && server.model != nullptr)
        publish_diagnostics(server);
    server.publish_pending = false;
}

static std::string root_of(const language_server& server, const json& params) {
    std::string root;
    const auto folders = params.find("workspaceFolders");
    if (folders != params.end() && folders->is_array() && !folders->empty())
        root = folders->at(0).at("uri").get<std::string>();
    else if (const auto uri = params.find("rootUri"); uri != params.end() && uri->is_string())
        root = uri->get<std::string>();
    std::string path;
    if (!root.empty()) {
        if (const auto p = path_of_uri("/", root))
            path = "/" + *p;
    } else if (const auto p = params.find("rootPath"); p != params.end() && p->is_string()) {
        path = p->get<std::string>();
    }
    if (path.empty())
        path = server.default_root;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

static json initialize(language_server& server, const json& params) {
    server.documents.root = root_of(server, params);
    const auto options = params.find("initializationOptions");
    if (options != params.end() && options->is_object()) {
        if (const auto first = options->find("firstScript");
            first != options->end() && first->is_string())
            server.settings.first_script = utf8_to_cp437(first->get<std::string>());
        if (const auto names = options->find("names");
            names != options->end() && names->is_string())
            server.settings.report_names = *names == "report";
    }
    server.initialized = true;
    schedule_rebuild(server, server_clock::duration::zero());
    return {{"capabilities",
             {{"textDocumentSync",
               {{"openClose", true}, {"change", SYNC_FULL}, {"save", {{"includeText", false}}}}},
              {"definitionProvider", true},
              {"referencesProvider", true},
              {"callHierarchyProvider", true},
              {"hoverProvider", true},
              {"documentSymbolProvider", true},
              {"workspaceSymbolProvider", true},
              {"positionEncoding", "utf-16"}}},
            {"serverInfo", {{"name", "kobril"}, {"version", kobril_version}}}};
}

// An edit's text: whole with full sync, or a range replaced, the range in the document's own
// characters (a byte each).
static void apply_change(open_document& document, const json& change) {
    std::string text = utf8_to_cp437(change.at("text").get<std::string>());
    const auto range = change.find("range");
    if (range == change.end()) {
        document.text = std::move(text);
        return;
    }
    text_position from;
    text_position to;
    if (!read_position(range->at("start"), from) || !read_position(range->at("end"), to))
        throw json::type_error::create(302, "range is not a range", nullptr);
    const text_lines lines = index_lines(document.text);
    const std::uint32_t start = offset_at(lines, from);
    const std::uint32_t end = std::max(start, offset_at(lines, to));
    document.text.replace(start, end - start, text);
}

// Whether the model was built from this text of the document's file.
static bool model_read(const language_server& server, const open_document& document) {
    if (server.model == nullptr)
        return false;
    const script_file* file = file_of_path(*server.model, document.path);
    return file != nullptr && *file->bytes == document.text;
}

static void text_document_notification(language_server& server, const std::string& method,
                                       const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto path = path_of_uri(server.documents.root, uri);
    if (method == "textDocument/didOpen") {
        if (!path)
            return;
        open_document document;
        document.path = *path;
        document.text = utf8_to_cp437(params.at("textDocument").at("text").get<std::string>());
        const bool known = model_read(server, document);
        server.documents.by_uri[uri] = std::move(document);
        // Opening a file as it is on disk changes nothing the model read.
        if (!known)
            schedule_rebuild(server, REBUILD_DELAY);
    } else if (method == "textDocument/didChange") {
        const auto it = server.documents.by_uri.find(uri);
        if (it == server.documents.by_uri.end())
            return;
        for (const json& change : params.at("contentChanges"))
            apply_change(it->second, change);
        schedule_rebuild(server, REBUILD_DELAY);
    } else if (method == "textDocument/didClose") {
        // The file on disk counts again, which may differ from the text the editor dropped.
        if (server.documents.by_uri.erase(uri) != 0)
            schedule_rebuild(server, REBUILD_DELAY);
    } else if (method == "textDocument/didSave") {
        schedule_rebuild(server, REBUILD_DELAY);
    }
}

// The answer to a request that reads the model, built first if an edit waits for it.
static json model_request(language_server& server, const std::string& method, const json& params,
                          bool& known) {
    known = true;
    rebuild_if_pending(server);
    if (server.model == nullptr)
        return nullptr;
    if (method == "textDocument/definition")
        return definition_request(server, params);
    if (method == "textDocument/references")
        return references_request(server, params);
    if (method == "textDocument/prepareCallHierarchy")
        return prepare_call_hierarchy(server, params);
    if (method == "callHierarchy/incomingCalls")
        return incoming_calls(server, params);
    if (method == "callHierarchy/outgoingCalls")
        return outgoing_calls(server, params);
    if (method == "textDocument/hover")
        return hover_request(server, params);
    if (method == "textDocument/documentSymbol")
        return document_symbols(server, params);
    if (method == "workspace/symbol")
        return workspace_symbols(server, params);
    known = false;
    return nullptr;
}

static bool is_model_request(const std::string& method) {
    return method == "textDocument/definition" || method == "textDocument/references" ||
           method == "textDocument/prepareCallHierarchy" ||
           method == "callHierarchy/incomingCalls" || method == "callHierarchy/outgoingCalls" ||
           method == "textDocument/hover" || method == "textDocument/documentSymbol" ||
           method == "workspace/symbol";
}

static void serve_request(language_server& server, const incoming_message& message) {
    const json params = message.params.is_null() ? json::object() : message.params;
    if (message.method == "initialize") {
        if (server.initialized)
            send(server, error_message(message.id, INVALID_REQUEST, "initialize was sent twice"));
        else
            send(server, response_message(message.id, initialize(server, params)));
        return;
    }
    if (!server.initialized) {
        send(server, error_message(message.id, SERVER_NOT_INITIALIZED, "initialize comes first"));
        return;
    }
    if (server.shutting_down) {
        send(server,
             error_message(message.id, INVALID_AFTER_SHUTDOWN, "the server is shutting down"));
        return;
    }
    if (message.method == "shutdown") {
        server.shutting_down = true;
        send(server, response_message(message.id, nullptr));
        return;
    }
    if (!is_model_request(message.method)) {
        send(server, error_message(message.id, METHOD_NOT_FOUND, "no method " + message.method));
        return;
    }
    bool known = false;
    json result = model_request(server, message.method, params, known);
    send(server, response_message(message.id, std::move(result)));
}

static void serve_notification(language_server& server, const incoming_message& message) {
    if (message.method == "exit") {
        server.exited = true;
        server.exit_status = server.shutting_down ? 0 : 1;
        return;
    }
    if (!server.initialized || server.shutting_down)
        return;
    const json params = message.params.is_null() ? json::object() : message.params;
    if (message.method.starts_with("textDocument/did"))
        text_document_notification(server, message.method, params);
    else if (message.method == "workspace/didChangeWatchedFiles")
        schedule_rebuild(server, REBUILD_DELAY);
    // Any other notification ($/cancelRequest, $/setTrace, initialized, ...) needs nothing.
}

void serve_message(language_server& server, std::string_view body) {
    const incoming_message message = parse_message(body);
    try {
        switch (message.kind) {
        case message_kind::request:
            serve_request(server, message);
            return;
        case message_kind::notification:
            serve_notification(server, message);
            return;
        case message_kind::response:
            return;
        case message_kind::invalid:
            break;
        }
    } catch (const json::exception& e) {
        // A field missing or of the wrong type: the request is refused, the server goes on.
        if (message.kind == message_kind::request)
            send(server, error_message(message.id, INVALID_PARAMS, e.what()));
        else
            say_message_dropped(server, e.what());
        return;
    }
    say_message_dropped(server, message.error);
    send(server, error_message(message.id, message.error_code, message.error));
}

// Writes what the server has to say to standard output; false when it cannot be written.
static bool write_output(language_server& server) {
    std::size_t written = 0;
    while (written < server.output.size()) {
        const ssize_t n =
            write(STDOUT_FILENO, server.output.data() + written, server.output.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    server.output.clear();
    return true;
}

// Milliseconds until the pending rebuild is due; -1 when none waits.
static int poll_timeout(const language_server& server) {
    if (!server.rebuild_pending || !server.initialized)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(server.rebuild_at -
                                                                            server_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

static int serve_standard_streams(language_server& server) {
    message_reader reader;
    std::string body;
    std::string error;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        for (;;) {
            const read_outcome outcome = next_message(reader, body, error);
            if (outcome == read_outcome::incomplete)
                break;
            if (outcome == read_outcome::bad_header)
                say_message_dropped(server, error);
            else
                serve_message(server, body);
            // The answer goes out before the diagnostics of a model it caused to be built.
            if (!write_output(server))
                return 1;
            finish_rebuild(server);
            if (!write_output(server))
                return 1;
            if (server.exited)
                return server.exit_status;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, poll_timeout(server));
        if (ready < 0 && errno != EINTR)
            return 1;
        if (ready == 0) {
            rebuild_if_pending(server);
            finish_rebuild(server);
            if (!write_output(server))
                return 1;
            continue;
        }
        if (ready < 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The end of input ends the server: the client is gone.
        if (n <= 0)
            return server.shutting_down ? 0 : 1;
        add_bytes(reader, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
}

int run_language_server(int argc, char** argv) {
    diagnostics d;
    // "lsp" stands where the first script would: the options around it read as in any run.
    const parse_result parsed = parse_command_line(argc, argv);
    switch (parsed.outcome) {
    case parse_outcome::usage:
    case parse_outcome::help:
        say_help(d);
        return 0;
    case parse_outcome::version:
        say_version(d, kobril_version);
        return 0;
    case parse_outcome::error:
        say_command_line_refused(d, parsed.message);
        return 2;
    case parse_outcome::run:
        break;
    }
    // A client that goes away must end the server through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    language_server server;
    server.settings.jobs = parsed.options.jobs;
    // Without a workspace folder from the client, the -C folder or the current one.
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) != nullptr)
        server.default_root = cwd.c_str();
    const std::string& directory = parsed.options.directory;
    if (directory.starts_with('/'))
        server.default_root = directory;
    else if (!directory.empty())
        server.default_root += "/" + directory;
    try {
        return serve_standard_streams(server);
    } catch (const std::bad_alloc&) {
        // Said on standard error: standard output carries the protocol alone.
        diagnostics failure;
        failure.out = stderr;
        say_out_of_memory(failure);
        return 1;
    }
}
