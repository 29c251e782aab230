// Diagnostics: the model's problems, unresolved names and dead procedures, as the editor shows
// them.
#include "lsp/methods.h"

#include "common/name_field.h"
#include "common/reserved_words.h"

#include <algorithm>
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

// At most this many diagnostics are published for one file, as the views list at most as
// many names: a script of a million problem statements would otherwise make one message of
// a hundred megabytes at every build.
constexpr std::size_t MOST_DIAGNOSTICS = 10000;

// A diagnostic found, its text not yet made: only those published get one.
struct found_diagnostic {
    std::uint32_t start;
    std::uint32_t end;
    int severity;
    const problem* statement = nullptr;       // a problem statement
    const reference* names_nothing = nullptr; // a reference to what exists nowhere
    const proc_entry* dead = nullptr;         // a dead procedure
    const std::string* text = nullptr;        // else: its text
    const proc_entry* reserved = nullptr;     // a procedure named by a reserved word
};

static std::string message_of(const workspace_model& model, const found_diagnostic& d) {
    if (d.text != nullptr)
        return *d.text;
    if (d.reserved != nullptr)
        return shown(d.reserved->name) + " is named by a reserved word: no call can reach it";
    if (d.statement != nullptr) {
        const std::string statement(statement_name(d.statement->statement));
        return "problems with " + statement +
               (d.statement->statement == statement_kind::autolib ? " statement" : " expression");
    }
    if (d.dead != nullptr)
        return shown(d.dead->name) + " is dead: nothing live calls it";
    const entry_id e = entry_of_reference(model, *d.names_nothing);
    const std::string name = shown(entry_name(model.xref, e));
    return e.type == entry_type::unresolved_procedure ? "procedure " + name + " is defined nowhere"
                                                      : "no script file for " + name;
}

// One file's diagnostics, from what the model keeps of it: problem statements, what names
// nothing, dead procedures, and the scripts it names that were not read. The most severe
// first, each kind in reading order: the first MOST_DIAGNOSTICS, then one that says how many
// more there are, where the first of them stands.
static std::vector<published_diagnostic>
file_diagnostics(const workspace_model& model, const script_file& file, span_cache& spans,
                 const std::map<std::uint32_t, std::string>& unread) {
    const cross_reference& xref = model.xref;
    std::vector<found_diagnostic> found;
    for (const script_token& mark : file.marks) {
        if (mark.role != token_role::problem)
            continue;
        found.push_back({mark.start, token_end(*file.bytes, mark.start), SEVERITY_ERROR,
                         &xref.problems[mark.index]});
    }
    for (std::size_t i = file.first_reference; i < file.end_reference; ++i) {
        const reference& ref = xref.references[i];
        if (ref.kind == reference_kind::additional_file ||
            xref.names.fold(ref.from.script) != file.script)
            continue;
        const std::uint32_t end = token_end(*file.bytes, ref.from.offset);
        if (!unread.empty() && ref.kind != reference_kind::proc_call) {
            if (const auto why = unread.find(xref.names.fold(ref.target)); why != unread.end())
                found.push_back({ref.from.offset, end, SEVERITY_ERROR, nullptr, nullptr, nullptr,
                                 &why->second});
        }
        if (ref.resolved)
            continue;
        const entry_id e = entry_of_reference(model, ref);
        if (e.type != entry_type::unresolved_script && e.type != entry_type::unresolved_procedure)
            continue;
        found.push_back({ref.from.offset, end, SEVERITY_WARNING, nullptr, &ref});
    }
    // Where a dead procedure ends is read again from the file only when its text changed.
    for (const script_token& mark : file.marks) {
        if (mark.role != token_role::definition)
            continue;
        const proc_entry* proc = xref.procs.lookup_fold(mark.index);
        // Name( is the language's own word there, never a call.
        if (proc != nullptr && is_reserved_proc_name(proc->name))
            found.push_back({mark.start, token_end(*file.bytes, mark.start), SEVERITY_WARNING,
                             nullptr, nullptr, nullptr, nullptr, proc});
        if (proc == nullptr || !proc->dead)
            continue;
        std::uint32_t start = mark.start;
        std::uint32_t end = token_end(*file.bytes, mark.start);
        // In order of their names' offsets: the span of this one is found by a search.
        const std::vector<procedure_span>& in_file = spans_of(spans, file, xref.naming);
        const auto span = std::lower_bound(
            in_file.begin(), in_file.end(), mark.start,
            [](const procedure_span& s, std::uint32_t o) { return s.name_start < o; });
        if (span != in_file.end() && span->name_start == mark.start) {
            start = span->start;
            end = span->end;
        }
        found.push_back({start, end, SEVERITY_HINT, nullptr, nullptr, proc});
    }
    std::stable_sort(
        found.begin(), found.end(), [](const found_diagnostic& a, const found_diagnostic& b) {
            return a.severity != b.severity ? a.severity < b.severity : a.start < b.start;
        });
    std::vector<published_diagnostic> list;
    const std::size_t shown_count = std::min(found.size(), MOST_DIAGNOSTICS);
    list.reserve(shown_count + 1);
    for (std::size_t k = 0; k < shown_count; ++k) {
        const found_diagnostic& d = found[k];
        list.push_back({position_at(*file.lines, d.start), position_at(*file.lines, d.end),
                        d.severity, message_of(model, d), d.dead != nullptr});
    }
    if (found.size() > shown_count) {
        const text_position at = position_at(*file.lines, found[shown_count].start);
        list.push_back({at, at, SEVERITY_INFORMATION,
                        "and " + std::to_string(found.size() - shown_count) +
                            " more diagnostics, not shown: at most " +
                            std::to_string(MOST_DIAGNOSTICS) + " are published for a script",
                        false});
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
    const bool versions =
        client_says(context.client, {"textDocument", "publishDiagnostics", "versionSupport"});
    // path: of an open document, whose version the list carries.
    const auto publish = [&](const std::string& uri, std::vector<published_diagnostic> list,
                             const std::string* path = nullptr) {
        const auto before = sent.find(uri);
        if (before == sent.end() ? !list.empty() : before->second != list) {
            json items = json::array();
            for (const published_diagnostic& d : list)
                items.push_back(diagnostic_json(d));
            json params = {{"uri", uri}, {"diagnostics", std::move(items)}};
            // The version of the text they were found in, when the document is open.
            if (versions && path != nullptr) {
                if (json version = version_of(context, *path); !version.is_null())
                    params["version"] = std::move(version);
            }
            output += framed(notification_message("textDocument/publishDiagnostics", params));
        }
        if (!list.empty())
            published.emplace(uri, std::move(list));
    };
    // The documents open in the editor first: what was just edited is what is looked at.
    for (const std::string& path : first) {
        if (const script_file* file = file_of_path(model, path))
            publish(uri_of_file(context, *file), file_diagnostics(model, *file, spans, unread),
                    &path);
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

void republish_diagnostics(const request_context& context, published_lists& sent, span_cache& spans,
                           const std::vector<std::string>& paths,
                           const std::function<void(std::string&&)>& send) {
    const workspace_model& model = context.model;
    const std::map<std::uint32_t, std::string> unread = unread_scripts(model);
    std::string output;
    const bool versions =
        client_says(context.client, {"textDocument", "publishDiagnostics", "versionSupport"});
    for (const std::string& path : paths) {
        const script_file* file = file_of_path(model, path);
        if (file == nullptr)
            continue;
        const std::string uri = uri_of_file(context, *file);
        std::vector<published_diagnostic> list = file_diagnostics(model, *file, spans, unread);
        const auto before = sent.find(uri);
        if (before == sent.end() ? list.empty() : before->second == list)
            continue;
        json items = json::array();
        for (const published_diagnostic& d : list)
            items.push_back(diagnostic_json(d));
        json params = {{"uri", uri}, {"diagnostics", std::move(items)}};
        // The version of the text they were found in, when the document is open.
        if (versions) {
            if (json version = version_of(context, path); !version.is_null())
                params["version"] = std::move(version);
        }
        output += framed(notification_message("textDocument/publishDiagnostics", params));
        if (list.empty())
            sent.erase(uri);
        else
            sent[uri] = std::move(list);
    }
    send(std::move(output));
}
