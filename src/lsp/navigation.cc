// Navigation: where an entry is defined and referenced, and who calls whom.
#include "lsp/methods.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unordered_map>
#include <vector>

using nlohmann::json;

// The definitions of a procedure, as locations.
static json definitions_json(const request_context& context, const entity& e) {
    const workspace_model& model = context.model;
    json locations = json::array();
    if (!e)
        return locations;
    // A file read under two names defines its procedures twice, in one place.
    std::set<std::pair<std::string_view, std::uint32_t>> listed;
    for (const query_place& site : definitions_of(model.xref, *e)) {
        const script_file* file = file_of_script(model, site.at.script);
        if (file == nullptr || !listed.emplace(file->path, site.at.offset).second)
            continue;
        // A script's place is its file; a procedure's, the name after PROC.
        const std::uint32_t end =
            site.kind == reference_kind::script_file ? 0 : token_end(*file->bytes, site.at.offset);
        locations.push_back(location_json(context, *file, site.at.offset, end));
    }
    return locations;
}

json definition_request(const request_context& context, const json& params) {
    const entity e = entity_at_cursor(context, params);
    // From a script the application does not reach: its definition in the application, else
    // in the script itself.
    if (context.application != nullptr) {
        const request_context application = application_context(context);
        if (const entity there = in_application(application.model, context.model, e)) {
            json found = definitions_json(application, there);
            if (!found.empty())
                return found;
        }
    }
    return definitions_json(context, e);
}

// The places where e is named in model, as locations; its definitions too when asked.
static void add_references(json& locations, const request_context& context, const entity& e,
                           bool declarations) {
    const workspace_model& model = context.model;
    // A file reached under two names ("orders", ".\\orders") is read twice: each place once.
    std::set<std::pair<std::string_view, std::uint32_t>> listed;
    if (declarations && is_entry(e, entry_type::procedure)) {
        for (json& place : definitions_json(context, e))
            locations.push_back(std::move(place));
        for (const query_place& site : definitions_of(model.xref, *e)) {
            if (const script_file* file = file_of_script(model, site.at.script))
                listed.emplace(file->path, site.at.offset);
        }
    }
    for (const query_place& named : references_to(model.xref, *e)) {
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, named.at, file, start, end) &&
            listed.emplace(file->path, start).second)
            locations.push_back(location_json(context, *file, start, end));
    }
}

// The application's places first, then those of the scripts it does not reach, of the same
// name; the editor is told which files these are.
json references_request(const request_context& context, const json& params) {
    const entity at = entity_at_cursor(context, params);
    const auto asked = params.find("context");
    const bool declarations =
        asked != params.end() && asked->is_object() && asked->value("includeDeclaration", false);
    json locations = json::array();
    if (!at)
        return locations;
    const request_context application = application_context(context);
    const entity e =
        context.application != nullptr ? in_application(application.model, context.model, at) : at;
    if (e)
        add_references(locations, application, e, declarations);
    if (context.outside == nullptr)
        return locations;
    // What the others are matched by: the application's entry, else the script's own.
    const workspace_model& named_in = e ? application.model : context.model;
    const entity name = e ? e : at;
    const std::size_t inside = locations.size();
    std::string files;
    for (const auto& [path, script] : *context.outside) {
        const request_context there{*script.model, context.root, context.client};
        const entity same = in_outside(*script.model, named_in, name);
        if (!same)
            continue;
        const std::size_t before = locations.size();
        add_references(locations, there, same, declarations);
        if (locations.size() > before)
            files += (files.empty() ? "" : ", ") + shown(path);
    }
    if (locations.size() > inside && context.notifications != nullptr)
        context.notifications->push_back(notification_message(
            "window/showMessage",
            {{"type", 3}, // information
             {"message", "kobril: " + std::to_string(locations.size() - inside) + " of " +
                             std::to_string(locations.size()) +
                             " references are in scripts the application does not reach, listed "
                             "last: " +
                             files}}));
    return locations;
}

// What the items of one answer say of each file they are in, made once per file: one answer
// may hold thousands of items in one file.
struct item_files {
    struct facts {
        std::string uri;
        std::string detail;
        bool read = false;
        std::vector<procedure_span> spans; // once read
    };
    const request_context& context;
    std::unordered_map<const script_file*, facts> by_file;

    facts& of(const script_file& file) {
        auto [found, fresh] = by_file.try_emplace(&file);
        if (fresh) {
            found->second.uri = uri_of_file(context, file);
            found->second.detail = shown(file.path);
        }
        return found->second;
    }
    // The procedure whose name starts at offset, or null.
    const procedure_span* named_at(const script_file& file, std::uint32_t offset) {
        facts& f = of(file);
        if (!f.read) {
            f.spans = procedures_of(file, context.model.xref.naming);
            f.read = true;
        }
        const auto at = std::lower_bound(
            f.spans.begin(), f.spans.end(), offset,
            [](const procedure_span& span, std::uint32_t o) { return span.name_start < o; });
        return at != f.spans.end() && at->name_start == offset ? &*at : nullptr;
    }
};

// A call hierarchy item, as JSON text: a procedure at its definition in file (the first one
// when file holds none), a script as its whole file; false, with nothing written, for what has
// no file. Written straight: one answer may hold tens of thousands.
static bool write_hierarchy_item(std::string& out, const request_context& context,
                                 item_files& files, const entity& e,
                                 const script_file* in = nullptr) {
    const workspace_model& model = context.model;
    if (!e || (e->type != entry_type::script && e->type != entry_type::procedure))
        return false;
    const script_file* file = nullptr;
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::uint32_t name_start = 0;
    std::uint32_t name_end = 0;
    std::string_view written; // a procedure's name as its PROC writes it
    if (e->type == entry_type::script) {
        file = file_of_script(model, e->fold);
        if (file == nullptr)
            return false;
        end = file->lines->size;
    } else {
        const proc_entry* proc = model.xref.procs.lookup_fold(e->fold);
        const definition_site* site = &proc->definitions.front();
        for (const definition_site& other : proc->definitions) {
            if (in != nullptr && file_of_script(model, other.script) == in) {
                site = &other;
                break;
            }
        }
        file = file_of_script(model, site->script);
        if (file == nullptr)
            return false;
        written = site->written;
        name_start = site->offset;
        name_end = token_end(*file->bytes, site->offset);
        start = name_start;
        end = name_end;
        if (const procedure_span* span = files.named_at(*file, site->offset)) {
            start = span->start;
            end = span->end;
        }
    }
    // Named as the definition writes it; the data keeps the model's name to find it by.
    const std::string name = shown(entry_name(model.xref, *e));
    const item_files::facts& facts = files.of(*file);
    const bool script = e->type == entry_type::script;
    out += R"({"name":)";
    append_json_string(out, written.empty() ? name : shown(written));
    out += R"(,"kind":)";
    out += std::to_string(script ? SYMBOL_FILE : SYMBOL_FUNCTION);
    out += R"(,"detail":)";
    append_json_string(out, facts.detail);
    out += R"(,"uri":)";
    append_json_string(out, facts.uri);
    out += R"(,"range":)";
    append_range_json(out, *file->lines, start, end);
    out += R"(,"selectionRange":)";
    append_range_json(out, *file->lines, name_start, name_end);
    out +=
        script ? R"(,"data":{"kind":"script","name":)" : R"(,"data":{"kind":"procedure","name":)";
    append_json_string(out, name);
    out += "}}";
    return true;
}

// What is called but exists nowhere, as an item at a place that names it: its name as written
// there, marked in its detail. Only its callers can be asked of it.
static void write_unresolved_item(std::string& out, const request_context& context,
                                  item_files& files, const entry_id& e, const script_file& file,
                                  std::uint32_t offset) {
    const bool script = e.type == entry_type::unresolved_script;
    const std::uint32_t end = token_end(*file.bytes, offset);
    const item_files::facts& facts = files.of(file);
    out += R"({"name":)";
    append_json_string(out, shown(std::string_view(*file.bytes).substr(offset, end - offset)));
    out += R"(,"kind":)";
    out += std::to_string(script ? SYMBOL_FILE : SYMBOL_FUNCTION);
    out += R"(,"detail":)";
    append_json_string(out, script ? "missing: no script file of that name"
                                   : "missing: defined nowhere");
    out += R"(,"uri":)";
    append_json_string(out, facts.uri);
    out += R"(,"range":)";
    append_range_json(out, *file.lines, offset, end);
    out += R"(,"selectionRange":)";
    append_range_json(out, *file.lines, offset, end);
    out += script ? R"(,"data":{"kind":"unresolved script","name":)"
                  : R"(,"data":{"kind":"unresolved procedure","name":)";
    append_json_string(out, shown(entry_name(context.model.xref, e)));
    out += "}}";
}

static bool is_unresolved(const entity& e) {
    return is_entry(e, entry_type::unresolved_script) ||
           is_entry(e, entry_type::unresolved_procedure);
}

json prepare_call_hierarchy(const request_context& context, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(context, params, offset);
    if (file == nullptr)
        return nullptr;
    const std::optional<script_token> token = token_at(context.model, *file, offset);
    // Away from every name, the cursor stands in its script.
    const entity e =
        token ? entity_of_token(context.model, *token) : script_entity(context.model, file->script);
    item_files files{context, {}};
    std::string item;
    if (is_unresolved(e) && token)
        write_unresolved_item(item, context, files, *e, *file, token->start);
    else if (!write_hierarchy_item(item, context, files, e, file))
        return nullptr;
    return json::array({json::parse(item)});
}

// The entry a call hierarchy item stands for.
static entity entity_of_item(const request_context& context, const json& params) {
    const json& item = params.at("item");
    const auto data = item.find("data");
    if (data != item.end() && data->is_object() && data->contains("name")) {
        const std::string name = utf8_to_cp437(data->at("name").get<std::string>());
        const entity e = find_entity(context.model, name);
        const std::string kind = data->value("kind", "");
        if (is_entry(e, entry_type::script) || is_entry(e, entry_type::procedure))
            return e;
        // find_entity finds what exists first: what is missing is sought as missing.
        if (kind == "unresolved procedure" || kind == "unresolved script") {
            const entry_type type = kind == "unresolved script" ? entry_type::unresolved_script
                                                                : entry_type::unresolved_procedure;
            for (const entry_id& found : find_entries(context.model.xref, name)) {
                if (found.type == type)
                    return found;
            }
        }
    }
    json at = {{"textDocument", {{"uri", item.at("uri")}}},
               {"position", item.at("selectionRange").at("start")}};
    return entity_at_cursor(context, at);
}

// The references in a file, grouped by the entry at the other end, in reading order.
struct call_group {
    entry_id other;
    const script_file* file;
    std::vector<std::uint32_t> offsets; // of the references' tokens
};

struct call_groups {
    std::vector<call_group> groups; // in the order each was first met
    struct key {
        entry_type type;
        std::uint32_t fold;
        const script_file* file;
        bool operator==(const key&) const = default;
    };
    struct key_hash {
        std::size_t operator()(const key& k) const {
            return std::hash<const void*>()(k.file) ^
                   (std::hash<std::uint64_t>()(static_cast<std::uint64_t>(k.fold) << 8 |
                                               static_cast<std::uint64_t>(k.type)) *
                    0x9E3779B97F4A7C15u);
        }
    };
    std::unordered_map<key, std::size_t, key_hash> index;

    void add(const entity& other, const script_file* file, std::uint32_t offset) {
        // What is no entry (the additional scripts file) makes no item.
        if (!other)
            return;
        const auto [at, fresh] =
            index.try_emplace(key{other->type, other->fold, file}, groups.size());
        if (fresh)
            groups.push_back({*other, file, {}});
        groups[at->second].offsets.push_back(offset);
    }
};

// The calls as JSON text: [{"from" or "to": item, "fromRanges": [...]}, ...].
static void write_call_groups(std::string& out, const request_context& context,
                              const call_groups& calls, std::string_view other_key,
                              bool item_in_file) {
    item_files files{context, {}};
    out += '[';
    bool first = true;
    for (const call_group& group : calls.groups) {
        const std::size_t before = out.size();
        out += first ? "{" : ",{";
        append_json_string(out, other_key);
        out += ':';
        if (is_unresolved(group.other)) {
            // At the first call that names it: it has no place of its own.
            write_unresolved_item(out, context, files, group.other, *group.file,
                                  group.offsets.front());
        } else if (!write_hierarchy_item(out, context, files, group.other,
                                         item_in_file ? group.file : nullptr)) {
            out.resize(before);
            continue;
        }
        first = false;
        out += R"(,"fromRanges":[)";
        for (std::size_t k = 0; k < group.offsets.size(); ++k) {
            if (k != 0)
                out += ',';
            const std::uint32_t offset = group.offsets[k];
            append_range_json(out, *group.file->lines, offset,
                              token_end(*group.file->bytes, offset));
        }
        out += "]}";
    }
    out += ']';
}

void incoming_calls(const request_context& context, const json& params, std::string& out) {
    const workspace_model& model = context.model;
    const entity e = entity_of_item(context, params);
    call_groups groups;
    if (!e) {
        out += "[]";
        return;
    }
    for (const query_place& call : callers_of(model.xref, *e)) {
        if (const script_file* file = file_of_script(model, call.at.script))
            groups.add(caller_of(model, call.at), file, call.at.offset);
    }
    write_call_groups(out, context, groups, "from", true);
}

void outgoing_calls(const request_context& context, const json& params, std::string& out) {
    const workspace_model& model = context.model;
    const entity e = entity_of_item(context, params);
    call_groups groups;
    if (!e) {
        out += "[]";
        return;
    }
    const name_table& names = model.xref.names;
    for (const query_place& call : callees_of(model.xref, *e)) {
        // What the call names: a procedure (perhaps undefined) or a script (perhaps missing).
        const std::uint32_t fold = names.fold(call.named);
        entity other;
        const bool proc = call.kind == reference_kind::proc_call;
        if (proc && model.xref.procs.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::procedure, fold};
        else if (!proc && model.xref.scripts.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::script, fold};
        // The calls a maintainer hunts: of what exists nowhere.
        else if (proc && model.xref.unresolved_procs.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::unresolved_procedure, fold};
        else if (!proc && model.xref.unresolved_scripts.lookup_fold(fold) != nullptr)
            other = entry_id{entry_type::unresolved_script, fold};
        const script_file* file = file_of_script(model, call.at.script);
        if (file != nullptr)
            groups.add(other, file, call.at.offset);
    }
    write_call_groups(out, context, groups, "to", false);
}
