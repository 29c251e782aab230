// Navigation: where an entry is defined and referenced, and who calls whom.
#include "lsp/methods.h"

#include <vector>

using nlohmann::json;

// The definitions of a procedure, as locations.
static json definitions_json(const request_context& context, const entity& e) {
    const workspace_model& model = context.model;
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
        locations.push_back(location_json(context, *file, site.at.offset, end));
    }
    return locations;
}

json definition_request(const request_context& context, const json& params) {
    return definitions_json(context, entity_at_cursor(context, params));
}

json references_request(const request_context& context, const json& params) {
    const entity e = entity_at_cursor(context, params);
    json locations = json::array();
    const workspace_model& model = context.model;
    const auto asked = params.find("context");
    if (asked != params.end() && asked->value("includeDeclaration", false) &&
        is_entry(e, entry_type::procedure))
        locations = definitions_json(context, e);
    if (!e)
        return locations;
    for (const query_place& named : references_to(model.xref, *e)) {
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, named.at, file, start, end))
            locations.push_back(location_json(context, *file, start, end));
    }
    return locations;
}

// A call hierarchy item: a procedure at its definition in file (the first one when file
// holds none), a script as its whole file; none for what has no file.
static json hierarchy_item(const request_context& context, const entity& e,
                           const script_file* in = nullptr) {
    const workspace_model& model = context.model;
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
                {"uri", uri_of_file(context, *file)},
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
    // Named as the definition writes it; the data keeps the model's name to find it by.
    return {{"name", shown(site->written.empty() ? std::string_view(proc->name) : site->written)},
            {"kind", SYMBOL_FUNCTION},
            {"detail", shown(file->path)},
            {"uri", uri_of_file(context, *file)},
            {"range", range_json(*file->lines, start, end)},
            {"selectionRange",
             range_json(*file->lines, site->offset, token_end(*file->bytes, site->offset))},
            {"data", {{"kind", "procedure"}, {"name", name}}}};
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
    json item = hierarchy_item(context, e, file);
    if (item.is_null())
        return nullptr;
    return json::array({item});
}

// The entry a call hierarchy item stands for.
static entity entity_of_item(const request_context& context, const json& params) {
    const json& item = params.at("item");
    const auto data = item.find("data");
    if (data != item.end() && data->is_object() && data->contains("name")) {
        const std::string name = utf8_to_cp437(data->at("name").get<std::string>());
        const entity e = find_entity(context.model, name);
        if (is_entry(e, entry_type::script) || is_entry(e, entry_type::procedure))
            return e;
    }
    json at = {{"textDocument", {{"uri", item.at("uri")}}},
               {"position", item.at("selectionRange").at("start")}};
    return entity_at_cursor(context, at);
}

// The references in a file, grouped by the entry at the other end, in reading order.
struct call_group {
    entity other;
    const script_file* file;
    std::vector<std::uint32_t> offsets; // of the references' tokens
};

static json call_groups_json(const request_context& context, const std::vector<call_group>& groups,
                             std::string_view other_key, bool item_in_file) {
    json calls = json::array();
    for (const call_group& group : groups) {
        json item = hierarchy_item(context, group.other, item_in_file ? group.file : nullptr);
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

json incoming_calls(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    const entity e = entity_of_item(context, params);
    std::vector<call_group> groups;
    if (!e)
        return json::array();
    for (const query_place& call : callers_of(model.xref, *e)) {
        if (const script_file* file = file_of_script(model, call.at.script))
            add_to_group(groups, caller_of(model, call.at), file, call.at.offset);
    }
    return call_groups_json(context, groups, "from", true);
}

json outgoing_calls(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    const entity e = entity_of_item(context, params);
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
    return call_groups_json(context, groups, "to", false);
}
