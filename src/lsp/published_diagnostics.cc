// Diagnostics: the model's problems, unresolved names and dead procedures, as the editor shows
// them.
#include "lsp/methods.h"

#include "common/name_field.h"

#include <functional>
#include <map>
#include <set>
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

// The scripts reached but not read, by fold, with what to say where they are named: one that
// could not be opened (the analysis stopped there) and those over the size bound.
static std::map<std::uint32_t, std::string> unread_scripts(const workspace_model& model) {
    const cross_reference& xref = model.xref;
    std::map<std::uint32_t, std::string> unread;
    if (!model.unopened.empty()) {
        std::string name = model.unopened;
        if (name.size() > 3 &&
            name_compare(std::string_view(name).substr(name.size() - 3), ".sc") == 0)
            name.resize(name.size() - 3);
        unread.emplace(find_fold(xref.names, name),
                       "cannot open " + shown(model.unopened) +
                           ": the scripts after it in the run were not read");
    }
    for (const std::string& path : model.too_large) {
        for (const auto& [key, script] : xref.scripts) {
            if (script.file == path)
                unread.emplace(find_fold(xref.names, script.name),
                               shown(path) + " is not read: it is larger than 64 MB");
        }
    }
    return unread;
}

// One file's diagnostics, from what the model keeps of it: problem statements, what names
// nothing, dead procedures, and the scripts it names that were not read.
static std::vector<published_diagnostic>
file_diagnostics(const workspace_model& model, const script_file& file, span_cache& spans,
                 const std::map<std::uint32_t, std::string>& unread) {
    const cross_reference& xref = model.xref;
    std::vector<published_diagnostic> list;
    const auto add = [&](std::uint32_t start, std::uint32_t end, int severity, std::string message,
                         bool unnecessary = false) {
        list.push_back({position_at(*file.lines, start), position_at(*file.lines, end), severity,
                        std::move(message), unnecessary});
    };
    for (const script_token& mark : file.marks) {
        if (mark.role != token_role::problem)
            continue;
        const problem& p = xref.problems[mark.index];
        const std::string statement(statement_name(p.statement));
        const std::string what =
            p.statement == statement_kind::autolib ? " statement" : " expression";
        add(mark.start, token_end(*file.bytes, mark.start), SEVERITY_ERROR,
            "problems with " + statement + what);
    }
    std::vector<std::size_t> unread_named;
    for (std::size_t i = file.first_reference; i < file.end_reference; ++i) {
        const reference& ref = xref.references[i];
        if (ref.kind == reference_kind::additional_file ||
            xref.names.fold(ref.from.script) != file.script)
            continue;
        if (!unread.empty() && ref.kind != reference_kind::proc_call &&
            unread.count(xref.names.fold(ref.target)) != 0)
            unread_named.push_back(i);
        if (ref.resolved)
            continue;
        const entry_id e = entry_of_reference(model, ref);
        if (e.type != entry_type::unresolved_script && e.type != entry_type::unresolved_procedure)
            continue;
        const std::string name = shown(entry_name(xref, e));
        add(ref.from.offset, token_end(*file.bytes, ref.from.offset), SEVERITY_WARNING,
            e.type == entry_type::unresolved_procedure ? "procedure " + name + " is defined nowhere"
                                                       : "no script file for " + name);
    }
    // Where a dead procedure ends is read again from the file only when its text changed.
    for (const script_token& mark : file.marks) {
        if (mark.role != token_role::definition)
            continue;
        const proc_entry* proc = xref.procs.lookup_fold(mark.index);
        if (proc == nullptr || !proc->dead)
            continue;
        std::uint32_t start = mark.start;
        std::uint32_t end = token_end(*file.bytes, mark.start);
        for (const procedure_span& span : spans_of(spans, file, xref.naming)) {
            if (span.name_start == mark.start) {
                start = span.start;
                end = span.end;
            }
        }
        add(start, end, SEVERITY_HINT, shown(proc->name) + " is dead: nothing live calls it", true);
    }
    for (const std::size_t i : unread_named) {
        const reference& ref = xref.references[i];
        add(ref.from.offset, token_end(*file.bytes, ref.from.offset), SEVERITY_ERROR,
            unread.at(xref.names.fold(ref.target)));
    }
    return list;
}

void publish_diagnostics(const request_context& context, published_lists& sent, span_cache& spans,
                         const std::set<std::string>& first,
                         const std::function<void(std::string&&)>& send) {
    const workspace_model& model = context.model;
    const std::map<std::uint32_t, std::string> unread = unread_scripts(model);
    published_lists published;
    std::string output;
    const auto publish = [&](const std::string& uri, std::vector<published_diagnostic> list) {
        const auto before = sent.find(uri);
        if (before == sent.end() ? !list.empty() : before->second != list) {
            json items = json::array();
            for (const published_diagnostic& d : list)
                items.push_back(diagnostic_json(d));
            output +=
                framed(notification_message("textDocument/publishDiagnostics",
                                            {{"uri", uri}, {"diagnostics", std::move(items)}}));
        }
        if (!list.empty())
            published.emplace(uri, std::move(list));
    };
    // The documents open in the editor first: what was just edited is what is looked at.
    for (const std::string& path : first) {
        if (const script_file* file = file_of_path(model, path))
            publish(uri_of_file(context, *file), file_diagnostics(model, *file, spans, unread));
    }
    send(std::move(output));
    output.clear();
    for (const script_file& file : model.files) {
        if (first.count(file.path) == 0)
            publish(uri_of_file(context, file), file_diagnostics(model, file, spans, unread));
    }
    // The model read no unused file: the hint stands at its start.
    for (const std::string& path : model.unused_files)
        publish(uri_of_path(context.root, path),
                {{{}, {}, SEVERITY_HINT, "no script of the application reaches this file", true}});
    for (const auto& [uri, list] : sent) {
        if (published.count(uri) == 0)
            output += framed(notification_message("textDocument/publishDiagnostics",
                                                  {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    sent = std::move(published);
    drop_unused(spans);
    send(std::move(output));
}
