// Diagnostics: the model's problems, unresolved names and dead procedures, as the editor shows
// them.
#include "lsp/methods.h"

#include "common/name_field.h"

#include <algorithm>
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
    std::string text = {};                    // else: its text
};

using found_lists = std::map<const script_file*, std::vector<found_diagnostic>>;

static std::string message_of(const workspace_model& model, const found_diagnostic& d) {
    if (!d.text.empty())
        return d.text;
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

// Each file's diagnostics, the most severe first, each kind in reading order: the first
// MOST_DIAGNOSTICS, then one that says how many more there are, where the first of them stands.
static std::vector<published_diagnostic> published_of(const workspace_model& model,
                                                      const script_file& file,
                                                      std::vector<found_diagnostic>& found) {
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

// Each reference to the script of fold, as an error saying why it was not read.
static void add_unread(found_lists& found, const workspace_model& model, std::uint32_t fold,
                       const std::string& message) {
    const cross_reference& xref = model.xref;
    for (const reference& ref : xref.references) {
        if (ref.kind == reference_kind::proc_call || xref.names.fold(ref.target) != fold)
            continue;
        const script_file* file = nullptr;
        std::uint32_t start = 0;
        std::uint32_t end = 0;
        if (place_span(model, ref.from, file, start, end))
            found[file].push_back({start, end, SEVERITY_ERROR, nullptr, nullptr, nullptr, message});
    }
}

// Scripts reached but not read: one that could not be opened (the analysis stopped there) and
// those over the size bound.
static void add_unread_scripts(found_lists& found, const workspace_model& model) {
    const cross_reference& xref = model.xref;
    if (!model.unopened.empty()) {
        std::string name = model.unopened;
        if (name.size() > 3 &&
            name_compare(std::string_view(name).substr(name.size() - 3), ".sc") == 0)
            name.resize(name.size() - 3);
        add_unread(found, model, find_fold(xref.names, name),
                   "cannot open " + shown(model.unopened) +
                       ": the scripts after it in the run were not read");
    }
    for (const std::string& path : model.too_large) {
        for (const auto& [key, script] : xref.scripts) {
            if (script.file == path)
                add_unread(found, model, find_fold(xref.names, script.name),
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
    found_lists found;
    for (const problem& p : xref.problems) {
        const script_file* file = file_of_script(model, p.at.script);
        if (file == nullptr)
            continue;
        found[file].push_back(
            {p.at.offset, token_end(*file->bytes, p.at.offset), SEVERITY_ERROR, &p});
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
        if (place_span(model, ref.from, file, start, end))
            found[file].push_back({start, end, SEVERITY_WARNING, nullptr, &ref});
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
            auto [at, fresh] = spans.try_emplace(file);
            if (fresh)
                at->second = procedures_of(*file, model.xref.naming);
            // In order of their names' offsets: the span of this one is found by a search.
            const std::vector<procedure_span>& in_file = at->second;
            const auto span = std::lower_bound(
                in_file.begin(), in_file.end(), site.offset,
                [](const procedure_span& s, std::uint32_t o) { return s.name_start < o; });
            if (span != in_file.end() && span->name_start == site.offset) {
                start = span->start;
                end = span->end;
            }
            found[file].push_back({start, end, SEVERITY_HINT, nullptr, nullptr, &proc});
        }
    }
    add_unread_scripts(found, model);
    std::map<std::string, std::vector<published_diagnostic>> by_uri;
    for (auto& [file, candidates] : found)
        by_uri.emplace(uri_of_file(context, *file), published_of(model, *file, candidates));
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
