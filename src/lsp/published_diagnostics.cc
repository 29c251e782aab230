// Diagnostics: the model's problems, unresolved names and dead procedures, as the editor shows
// them.
#include "lsp/methods.h"

#include "common/name_field.h"

#include <map>
#include <vector>

using nlohmann::json;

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

// Each reference to the script of fold, as an error saying why it was not read.
static void add_unread(std::map<const script_file*, std::vector<published_diagnostic>>& by_file,
                       const workspace_model& model, std::uint32_t fold,
                       const std::string& message) {
    const cross_reference& xref = model.xref;
    for (const reference& ref : xref.references) {
        if (ref.kind == reference_kind::proc_call || xref.names.fold(ref.target) != fold)
            continue;
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, ref.from, file, start, end))
            add_diagnostic(by_file, *file, start, end, SEVERITY_ERROR, message);
    }
}

// Scripts reached but not read: one that could not be opened (the analysis stopped there) and
// those over the size bound.
static void
add_unread_scripts(std::map<const script_file*, std::vector<published_diagnostic>>& by_file,
                   const workspace_model& model) {
    const cross_reference& xref = model.xref;
    if (!model.unopened.empty()) {
        std::string name = model.unopened;
        if (name.size() > 3 &&
            name_compare(std::string_view(name).substr(name.size() - 3), ".sc") == 0)
            name.resize(name.size() - 3);
        add_unread(by_file, model, find_fold(xref.names, name),
                   "cannot open " + shown(model.unopened) +
                       ": the scripts after it in the run were not read");
    }
    for (const std::string& path : model.too_large) {
        for (const auto& [key, script] : xref.scripts) {
            if (script.file == path)
                add_unread(by_file, model, find_fold(xref.names, script.name),
                           shown(path) + " is not read: it is larger than 64 MB");
        }
    }
}

// Problem statements, what names nothing, dead procedures, scripts not read and script files
// nothing reaches. After an edit, the file edited is mostly the only one sent.
void publish_diagnostics(const request_context& context, published_lists& sent,
                         std::string& output) {
    const workspace_model& model = context.model;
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
    add_unread_scripts(by_file, model);
    std::map<std::string, std::vector<published_diagnostic>> by_uri;
    for (auto& [file, list] : by_file)
        by_uri.emplace(uri_of_file(context, *file), std::move(list));
    // The model read no unused file: the hint stands at its start.
    for (const std::string& path : model.unused_files)
        by_uri[uri_of_path(context.root, path)].push_back(
            {{}, {}, SEVERITY_HINT, "no script of the application reaches this file", true});
    published_lists published;
    for (auto& [uri, list] : by_uri) {
        const auto before = sent.find(uri);
        if (before == sent.end() || before->second != list) {
            json items = json::array();
            for (const published_diagnostic& d : list)
                items.push_back(diagnostic_json(d));
            output +=
                framed(notification_message("textDocument/publishDiagnostics",
                                            {{"uri", uri}, {"diagnostics", std::move(items)}}));
        }
        published.emplace(std::move(uri), std::move(list));
    }
    for (const auto& [uri, list] : sent) {
        if (published.count(uri) == 0)
            output += framed(notification_message("textDocument/publishDiagnostics",
                                                  {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    sent = std::move(published);
}
