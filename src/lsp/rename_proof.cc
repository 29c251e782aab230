// Proving a rename: the folder as the edits would leave it, held in memory over the real one,
// analysed again and compared with the model.
#include "lsp/rename_proof.h"

#include "common/diagnostics.h"
#include "xref/link_pass.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <unordered_map>
#include <unordered_set>

namespace {

// The folder of a normal path, as list_folder names it: "." for the root.
std::string_view folder_of(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view(".") : path.substr(0, slash);
}

// The texts the model read, the edits and moves laid over them, and the real folder beneath.
struct renamed_file_system final : file_system {
    renamed_file_system(const workspace_model& model, const std::string& root_dir,
                        const renamed_texts& renamed)
        : root(root_dir), disk(root_dir) {
        disk.most_bytes = MAX_SCRIPT_BYTES;
        for (const auto& [path, kept] : model.texts)
            texts.emplace(normal_path(root, path), kept.bytes.get());
        // A document the model did not read is a file all the same, as the overlay lists it.
        for (const std::string& path : model.documents)
            texts.emplace(path, &empty);
        for (const auto& [path, bytes] : renamed.edited)
            texts[path] = &bytes;
        std::vector<std::pair<std::string, const std::string*>> moved;
        for (const auto& [from, to] : renamed.moves) {
            const auto it = texts.find(from);
            if (it != texts.end()) {
                moved.emplace_back(to, it->second);
            } else {
                // A file the model did not read moves with the bytes it has on disk.
                std::string& bytes = owned.emplace_back();
                disk.read_file(from, bytes);
                moved.emplace_back(to, &bytes);
            }
            gone.insert(from);
        }
        for (const auto& [to, bytes] : moved) {
            gone.erase(to);
            texts[to] = bytes;
        }
    }

    // The file a path names, as the layers say: a text, none, or the disk's.
    enum class layer : unsigned char { text, gone, disk };
    layer layer_of(const std::string& normal, const std::string*& bytes) const {
        if (gone.count(normal) != 0)
            return layer::gone;
        if (const auto it = texts.find(normal); it != texts.end()) {
            bytes = it->second;
            return layer::text;
        }
        return layer::disk;
    }

    bool list_folder(const std::string& path, std::vector<directory_entry>& entries) override {
        const bool listed = disk.list_folder(path, entries);
        const std::string folder = normal_path(root, path);
        const std::string prefix = folder == "." || folder.empty() ? "" : folder + "/";
        std::erase_if(entries,
                      [&](const directory_entry& e) { return gone.count(prefix + e.name) != 0; });
        // Looked up by name: a folder of thousands of files holds thousands of texts.
        std::unordered_set<std::string> listed_names;
        listed_names.reserve(entries.size());
        for (const directory_entry& e : entries)
            listed_names.insert(e.name);
        const std::string_view own = prefix.empty() ? std::string_view(".") : folder;
        bool added = false;
        for (const auto& [file, bytes] : texts) {
            if (folder_of(file) != own || gone.count(file) != 0)
                continue;
            std::string name = file.substr(prefix.size());
            if (listed_names.insert(name).second) {
                entries.push_back({std::move(name), entry_kind::file});
                added = true;
            }
        }
        return listed || added;
    }
    entry_kind kind_of(const std::string& path) override {
        const std::string* bytes = nullptr;
        switch (layer_of(normal_path(root, path), bytes)) {
        case layer::text:
            return entry_kind::file;
        case layer::gone:
            return entry_kind::none;
        case layer::disk:
            break;
        }
        return disk.kind_of(path);
    }
    read_status read_file(const std::string& path, std::string& bytes) override {
        const std::string* text = nullptr;
        switch (layer_of(normal_path(root, path), text)) {
        case layer::text:
            bytes = *text;
            return read_status::read;
        case layer::gone:
            bytes.clear();
            return read_status::unopened;
        case layer::disk:
            break;
        }
        return disk.read_file(path, bytes);
    }
    bool current_directory_known() override { return disk.current_directory_known(); }

    std::string root;
    real_file_system disk;
    const std::string empty;
    std::unordered_map<std::string, const std::string*> texts; // by normal path
    std::set<std::string> gone;
    std::deque<std::string> owned; // texts read for a move
};

// The application over fs, as the server analyses it: the one step a fact database could take
// over. False when the run stops at a file it cannot open.
bool analyze_folder(file_system& fs, const workspace_settings& settings, cross_reference& xref,
                    analysis_cache& cache, const analysis_changes& changes) {
    const run_options options = workspace_options(fs, settings);
    char* said = nullptr;
    std::size_t said_size = 0;
    FILE* kept = open_memstream(&said, &said_size);
    if (kept == nullptr)
        throw std::bad_alloc();
    diagnostics d;
    d.out = kept;
    d.err = kept;
    d.quiet = true;
    d.problems = false;
    bool complete = false;
    try {
        complete = analyze_application(xref, fs, d, options, cache, changes);
    } catch (...) {
        // Half filled, the cache is not trusted again.
        cache.files.clear();
        std::fclose(kept);
        std::free(said);
        throw;
    }
    std::fclose(kept);
    std::free(said);
    return complete;
}

// The name as renamed, or the name itself: a view, since most names are not renamed.
std::string_view mapped(const name_map& map, std::string_view name) {
    const auto it = map.find(name);
    return it == map.end() ? name : std::string_view(it->second);
}

} // namespace

// Hands each fact of the model, as a line, to emit. The line is built in one buffer, reused
// from fact to fact: emit copies what it keeps.
template <typename Emit>
void each_fact(const cross_reference& xref, const renamed_names& names, Emit emit) {
    const name_table& table = xref.names;
    const auto script = [&](std::string_view name) { return mapped(names.scripts, name); };
    const auto proc = [&](std::string_view name) { return mapped(names.procs, name); };
    std::string line;
    std::string head;
    const auto cat = [](std::string& to, std::initializer_list<std::string_view> parts) {
        to.clear();
        for (const std::string_view part : parts)
            to += part;
    };
    // A name of a list as what it stands for.
    const auto list = [&](const name_set& set) {
        for (const name_node& node : set.nodes) {
            if (is_blank(table, node))
                continue;
            const std::string_view name = table.text(node.id);
            std::string_view shown = name;
            switch (node.target) {
            case name_target::script:
                shown = script(name);
                break;
            case name_target::procedure:
                shown = proc(name);
                break;
            default:
                break;
            }
            cat(line, {head, " ", shown});
            emit(line);
        }
    };
    // A number after what to holds, without a string of its own.
    const auto add_number = [](std::string& to, long long n) {
        char digits[24];
        const auto done = std::to_chars(digits, digits + sizeof digits, n);
        to.append(digits, done.ptr);
    };
    // Where a place is, after what line already holds.
    const auto holder = [&](const place& at) {
        if (at.proc != NO_NAME) {
            line += proc(table.text(at.proc));
            line += " in ";
        }
        line += script(table.text(at.script));
        line += ", line ";
        add_number(line, at.line);
    };
    for (const auto& [key, s] : xref.scripts) {
        const std::string_view name = script(s.name);
        cat(line, {"script ", name, " of "});
        add_number(line, s.lines);
        line += " lines";
        line += s.dead ? ", dead" : "";
        line += s.read_failed ? ", not read whole" : "";
        emit(line);
        cat(head, {"script ", name, " calls"});
        list(s.calls);
        cat(head, {"script ", name, " is called by"});
        list(s.called_by);
    }
    for (const auto& [key, p] : xref.procs) {
        const std::string_view name = proc(p.name);
        cat(line, {"procedure ", name, " found in ", script(p.found_in), p.dead ? ", dead" : ""});
        for (const definition_site& site : p.definitions) {
            line += ", defined in ";
            line += script(table.text(site.script));
            line += " line ";
            add_number(line, site.line);
        }
        emit(line);
        cat(head, {"procedure ", name, " calls"});
        list(p.calls);
        cat(head, {"procedure ", name, " is called by"});
        list(p.called_by);
    }
    for (const auto& [key, u] : xref.unresolved_scripts) {
        cat(head, {"missing script ", u.name, " is called by"});
        list(u.called_by);
    }
    for (const auto& [key, u] : xref.unresolved_procs) {
        cat(head, {"undefined procedure ", u.name, " is called by"});
        list(u.called_by);
    }
    for (const reference& r : xref.references) {
        const std::string_view target = table.text(r.target);
        std::string_view named = target;
        if (r.resolved)
            named = r.kind == reference_kind::proc_call ? proc(target) : script(target);
        cat(line, {reference_kind_name(r.kind), " of ", named, " in "});
        holder(r.from);
        if (!r.resolved)
            line += ", unresolved";
        emit(line);
    }
    for (const reference& m : xref.mentions) {
        const std::string_view target = table.text(m.target);
        cat(line, {"mention of ", m.resolved ? proc(target) : target, " in "});
        holder(m.from);
        emit(line);
    }
    for (const problem& p : xref.problems) {
        cat(line, {"problem ", statement_name(p.statement), " statement in "});
        holder(p.at);
        emit(line);
    }
    for (const std::string& unused : xref.unused_scripts) {
        cat(line, {"unused script ", mapped(names.unused, unused)});
        emit(line);
    }
    cat(line, {"first script ", xref.first_script});
    emit(line);
}

std::vector<std::string> model_facts(const cross_reference& xref, const renamed_names& names) {
    std::vector<std::string> lines;
    each_fact(xref, names, [&](const std::string& line) { lines.push_back(line); });
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The facts as one fingerprint, whatever their order: two models whose fingerprints agree hold
// the same facts, and the lines themselves are sorted only to say what differs.
struct fact_print {
    std::size_t count = 0;
    std::uint64_t sum = 0;
    std::uint64_t mixed = 0;
    bool operator==(const fact_print&) const = default;
};

static fact_print fingerprint(const cross_reference& xref, const renamed_names& names) {
    fact_print print;
    each_fact(xref, names, [&](const std::string& line) {
        std::uint64_t h = std::hash<std::string>{}(line);
        ++print.count;
        print.sum += h;
        // splitmix64's finalizer: a second sum that no reordering of the first can match.
        h = (h ^ (h >> 30)) * 0xbf58476d1ce4e5b9u;
        h = (h ^ (h >> 27)) * 0x94d049bb133111ebu;
        print.mixed += h ^ (h >> 31);
    });
    return print;
}

std::string prove_rename(const workspace_model& model, const std::string& root,
                         const renamed_texts& texts, const renamed_names& names,
                         analysis_cache* cache) {
    if (!model.complete)
        return "the application stops at a script that cannot be opened: a rename could not "
               "be checked";
    renamed_file_system fs(model, root, texts);
    cross_reference after;
    analysis_cache fresh;
    analysis_changes changes{cache == nullptr, {}};
    // The files the rename changes, as the cache keys them (the paths they were read by).
    std::set<std::string> touched;
    for (const auto& [path, bytes] : texts.edited)
        touched.insert(path);
    for (const auto& [from, to] : texts.moves) {
        touched.insert(from);
        touched.insert(to);
    }
    if (cache != nullptr) {
        for (const auto& [read, kept] : cache->files) {
            if (touched.count(normal_path(root, read)) != 0)
                changes.paths.push_back(read);
        }
    }
    const bool complete =
        analyze_folder(fs, model.settings, after, cache != nullptr ? *cache : fresh, changes);
    // What the proof read of the changed files stands for no model: the next build reads them.
    if (cache != nullptr)
        std::erase_if(cache->files, [&](const auto& kept) {
            return touched.count(normal_path(root, kept.first)) != 0;
        });
    if (!complete)
        return "the application would stop at a script it could not open";
    if (fingerprint(model.xref, names) == fingerprint(after, {}))
        return {};
    const std::vector<std::string> want = model_facts(model.xref, names);
    const std::vector<std::string> got = model_facts(after);
    std::vector<std::string> lost;
    std::vector<std::string> gained;
    std::set_difference(want.begin(), want.end(), got.begin(), got.end(), std::back_inserter(lost));
    std::set_difference(got.begin(), got.end(), want.begin(), want.end(),
                        std::back_inserter(gained));
    std::string why = "the application would change beyond the name";
    if (!lost.empty())
        why += ": it would lose \"" + lost.front() + "\"";
    if (!gained.empty())
        why +=
            std::string(lost.empty() ? ":" : ", and") + " it would gain \"" + gained.front() + "\"";
    const std::size_t more =
        lost.size() + gained.size() - (lost.empty() ? 0 : 1) - (gained.empty() ? 0 : 1);
    if (more > 0)
        why += " (and " + std::to_string(more) + " more difference" + (more == 1 ? "" : "s") + ")";
    return why;
}
