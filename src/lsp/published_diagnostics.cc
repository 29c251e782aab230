// Diagnostics: the model's problems, unresolved names and dead procedures, as the editor shows
// them.
#include "lsp/methods.h"

#include "common/name_field.h"
#include "common/reserved_words.h"

#include <algorithm>
#include <cstdio>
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
    std::string_view written = {};            // a dead procedure's name, as its PROC writes it
};

// The word or literal at offset, as the script writes it.
static std::string written_at(const script_file& file, std::uint32_t offset) {
    const std::string_view text = *file.bytes;
    const std::uint32_t end = token_end(text, offset);
    return shown(text.substr(offset, end > offset ? end - offset : 0));
}

static std::string message_of(const workspace_model& model, const script_file& file,
                              const found_diagnostic& d) {
    if (d.text != nullptr)
        return *d.text;
    if (d.reserved != nullptr)
        return written_at(file, d.start) + "() is named by a reserved word: no call can reach it";
    if (d.statement != nullptr) {
        const std::string statement(statement_name(d.statement->statement));
        return "problems with " + statement +
               (d.statement->statement == statement_kind::autolib ? " statement" : " expression");
    }
    // Names as the script writes them, as the quick fixes and the hover do.
    if (d.dead != nullptr) {
        const std::string written = d.written.empty() ? shown(d.dead->name) : shown(d.written);
        return written + "() is dead: nothing live calls it";
    }
    const entry_id e = entry_of_reference(model, *d.names_nothing);
    std::string name = written_at(file, d.names_nothing->from.offset);
    if (name.empty())
        name = shown(entry_name(model.xref, e));
    return e.type == entry_type::unresolved_procedure
               ? "procedure " + name + "() is defined nowhere"
               : "no script file for " + name;
}

// One file's diagnostics, from what the model keeps of it: problem statements, what names
// nothing, dead procedures, and the scripts it names that were not read. The most severe
// first, each kind in reading order: the first MOST_DIAGNOSTICS, then one that says how many
// more there are, where the first of them stands.
// application: the application's model, when file is a script it does not reach, read alone:
// what it names is looked for there, and nothing of it is dead.
static std::vector<published_diagnostic>
file_diagnostics(const workspace_model& model, const script_file& file, span_cache& spans,
                 const std::map<std::uint32_t, std::string>& unread,
                 const workspace_model* application = nullptr) {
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
        if (application != nullptr) {
            const entity there = in_application(*application, model, e);
            if (is_entry(there, entry_type::procedure) || is_entry(there, entry_type::script))
                continue;
        }
        found.push_back({ref.from.offset, end, SEVERITY_WARNING, nullptr, &ref});
    }
    // Where a dead procedure ends is read again from the file only when its text changed.
    for (const script_token& mark : file.marks) {
        if (mark.role != token_role::definition || application != nullptr)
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
        std::string_view written;
        if (span != in_file.end() && span->name_start == mark.start) {
            start = span->start;
            end = span->end;
            written = span->word;
        }
        found.push_back(
            {start, end, SEVERITY_HINT, nullptr, nullptr, proc, nullptr, nullptr, written});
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
                        d.severity, message_of(model, file, d), d.dead != nullptr});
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

constexpr std::string_view UNREACHED = "no script of the application reaches this file";

// The diagnostics of a file of the folder, by its path: of a script the model read, or the
// hint of one nothing reaches; null when there is nothing to say.
struct diagnostics_source {
    const workspace_model& model;
    const outside_scripts* outside;
    span_cache& spans;
    std::map<std::uint32_t, std::string> unread;
    std::set<std::string_view> unused;

    diagnostics_source(const request_context& context, span_cache& s)
        : model(context.model), outside(context.outside), spans(s),
          unread(unread_scripts(context.model)) {
        for (const std::string& path : model.unused_files)
            unused.insert(path);
    }
    std::vector<published_diagnostic> of(const std::string& path) {
        if (const script_file* file = file_of_path(model, path))
            return file_diagnostics(model, *file, spans, unread);
        // A script nothing reaches, read alone: its own problems, and what it names that the
        // application has not either.
        const workspace_model* alone = outside != nullptr ? outside_model(*outside, path) : nullptr;
        const script_file* file = alone != nullptr ? file_of_path(*alone, path) : nullptr;
        if (file != nullptr) {
            std::vector<published_diagnostic> list =
                file_diagnostics(*alone, *file, spans, {}, &model);
            list.insert(list.begin(), {{}, {}, SEVERITY_HINT, std::string(UNREACHED), true});
            std::stable_sort(list.begin(), list.end(),
                             [](const published_diagnostic& a, const published_diagnostic& b) {
                                 return a.severity < b.severity;
                             });
            return list;
        }
        // The model read no unused file: the hint stands at its start.
        if (unused.count(path) != 0)
            return {{{}, {}, SEVERITY_HINT, std::string(UNREACHED), true}};
        return {};
    }
};

static json diagnostics_json(const std::vector<published_diagnostic>& list) {
    json items = json::array();
    for (const published_diagnostic& d : list)
        items.push_back(diagnostic_json(d));
    return items;
}

// The most severe diagnostics of the files, at most budget of them in all: every file's errors
// first, then its warnings, and so on; what each file keeps stays in its order.
static void keep_most_severe(std::vector<std::pair<std::string, published_file>>& files,
                             std::size_t budget) {
    std::vector<std::vector<published_diagnostic>> kept(files.size());
    for (int severity = SEVERITY_ERROR; severity <= SEVERITY_HINT; ++severity) {
        for (std::size_t k = 0; k < files.size(); ++k) {
            for (const published_diagnostic& d : files[k].second.list) {
                if (d.severity != severity)
                    continue;
                if (budget == 0)
                    break;
                kept[k].push_back(d);
                --budget;
            }
        }
    }
    for (std::size_t k = 0; k < files.size(); ++k) {
        std::stable_sort(kept[k].begin(), kept[k].end(),
                         [](const published_diagnostic& a, const published_diagnostic& b) {
                             return a.severity < b.severity;
                         });
        files[k].second.list = std::move(kept[k]);
    }
    // The files of the worst first.
    const auto worst = [](const published_file& f) {
        return f.list.empty() ? SEVERITY_HINT + 1 : f.list.front().severity;
    };
    std::stable_sort(files.begin(), files.end(), [&](const auto& a, const auto& b) {
        return worst(a.second) < worst(b.second);
    });
}

void publish_diagnostics(const request_context& context, published_lists& sent, span_cache& spans,
                         const push_request& push, const std::function<void(std::string&&)>& send) {
    const workspace_model& model = context.model;
    diagnostics_source source(context, spans);
    published_lists published;
    std::string output;
    // An open document is told once it has none, so that the editor knows it was looked at.
    const auto publish = [&](const std::string& uri, published_file file, bool open) {
        const auto before = sent.find(uri);
        if (before == sent.end() ? !file.list.empty() || open : before->second != file) {
            json params = {{"uri", uri}, {"diagnostics", diagnostics_json(file.list)}};
            if (file.version)
                params["version"] = *file.version;
            output += framed(notification_message("textDocument/publishDiagnostics", params));
        }
        if (!file.list.empty() || open)
            published.emplace(uri, std::move(file));
    };
    // The documents open in the editor first: what was just edited is what is looked at.
    for (const auto& [path, version] : push.open) {
        published_file file{source.of(path), std::nullopt};
        if (push.versions)
            file.version = version;
        publish(uri_of_path(context.root, path), std::move(file), true);
    }
    send(std::move(output));
    output.clear();
    if (push.every_file) {
        std::vector<std::pair<std::string, published_file>> rest;
        for (const script_file& file : model.files) {
            if (push.open.count(file.path) == 0) {
                std::vector<published_diagnostic> list = source.of(file.path);
                if (!list.empty())
                    rest.emplace_back(uri_of_file(context, file),
                                      published_file{std::move(list), std::nullopt});
            }
        }
        for (const std::string& path : model.unused_files) {
            if (push.open.count(path) == 0)
                rest.emplace_back(uri_of_path(context.root, path),
                                  published_file{source.of(path), std::nullopt});
        }
        keep_most_severe(rest, MOST_PUSHED);
        for (auto& [uri, file] : rest)
            publish(uri, std::move(file), false);
    }
    for (const auto& [uri, file] : sent) {
        if (published.count(uri) == 0)
            output += framed(notification_message("textDocument/publishDiagnostics",
                                                  {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    sent = std::move(published);
    drop_unused(spans);
    send(std::move(output));
}

// A result id: the text of the items, hashed. The same diagnostics give the same id, build
// after build, so that a client that asks again is told they are unchanged.
static std::string result_id(const json& items) {
    const std::string text = items.dump();
    std::uint64_t hash = 14695981039346656037ull; // FNV-1a
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char id[17];
    std::snprintf(id, sizeof id, "%016llx", static_cast<unsigned long long>(hash));
    return id;
}

json document_diagnostic(const request_context& asked, const json& params) {
    // Of a script the application does not reach too, the application's view of it.
    const request_context context = application_context(asked);
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto previous = params.find("previousResultId");
    span_cache spans;
    diagnostics_source source(context, spans);
    const auto path = path_of_uri(context.root, uri);
    const json items =
        diagnostics_json(path ? source.of(*path) : std::vector<published_diagnostic>{});
    const std::string id = result_id(items);
    if (previous != params.end() && previous->is_string() && *previous == id)
        return {{"kind", "unchanged"}, {"resultId", id}};
    return {{"kind", "full"}, {"resultId", id}, {"items", items}};
}

// Files of a workspace report sent apart as partial results, so many at a time.
constexpr std::size_t PARTIAL_FILES = 500;

json workspace_diagnostic(const request_context& context, const json& params) {
    const workspace_model& model = context.model;
    std::map<std::string, std::string> previous; // uri -> result id
    if (const auto ids = params.find("previousResultIds"); ids != params.end()) {
        for (const json& id : ids->get_ref<const json::array_t&>())
            previous.emplace(id.at("uri").get<std::string>(), id.at("value").get<std::string>());
    }
    const auto token = params.find("partialResultToken");
    const bool partial = token != params.end() && context.send != nullptr &&
                         (token->is_string() || token->is_number_integer());
    span_cache spans;
    diagnostics_source source(context, spans);
    json items = json::array();
    const auto flush = [&] {
        if (partial && !items.empty()) {
            (*context.send)(notification_message(
                "$/progress", {{"token", *token}, {"value", {{"items", std::move(items)}}}}));
            items = json::array();
        }
    };
    const auto report = [&](const std::string& path) {
        const std::string uri = uri_of_path(context.root, path);
        json list = diagnostics_json(source.of(path));
        const auto before = previous.find(uri);
        // A file with nothing to say is left out, unless the client holds something of it.
        if (list.empty() && before == previous.end())
            return;
        const std::string id = result_id(list);
        if (before != previous.end() && before->second == id)
            items.push_back(
                {{"kind", "unchanged"}, {"uri", uri}, {"resultId", id}, {"version", nullptr}});
        else
            items.push_back({{"kind", "full"},
                             {"uri", uri},
                             {"resultId", id},
                             {"version", nullptr},
                             {"items", std::move(list)}});
        if (items.size() >= PARTIAL_FILES)
            flush();
    };
    std::set<std::string> reported;
    for (const script_file& file : model.files) {
        report(file.path);
        reported.insert(uri_of_file(context, file));
    }
    for (const std::string& path : model.unused_files) {
        report(path);
        reported.insert(uri_of_path(context.root, path));
    }
    // A file the client holds diagnostics of that the model no longer reads: cleared.
    for (const auto& [uri, id] : previous) {
        const auto path = path_of_uri(context.root, uri);
        if (reported.count(uri) == 0 && path && !path->starts_with('/'))
            items.push_back({{"kind", "full"},
                             {"uri", uri},
                             {"resultId", result_id(json::array())},
                             {"version", nullptr},
                             {"items", json::array()}});
    }
    flush();
    return {{"items", std::move(items)}};
}
