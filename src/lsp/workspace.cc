// Building the workspace's model over the overlay, and reading it for the server.
#include "lsp/workspace.h"

#include "common/diagnostics.h"
#include "common/dos_files.h"
#include "common/dos_text.h"
#include "common/name_field.h"
#include "run/moved_places.h"
#include "run/run_loop.h"
#include "run/unused_scripts.h"
#include "scan/recognizer.h"
#include "xref/link_pass.h"
#include "xref/liveness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>

// The first script: the one the client names, else main.sc, else the first of the folder,
// with every other script of it an entry point, as --all makes them.
static void choose_first_script(file_system& fs, const workspace_settings& settings,
                                run_options& options) {
    if (!settings.first_script.empty()) {
        options.first_script = settings.first_script;
        return;
    }
    options.first_script = "main";
    // The usual case, without listing a folder of thousands of scripts.
    for (const char* main : {"main.sc", "MAIN.SC", "Main.sc"}) {
        if (fs.kind_of(main) == entry_kind::file)
            return;
    }
    dos_files files(fs);
    const std::vector<std::string> names = folder_scripts(files);
    if (names.empty() || std::find(names.begin(), names.end(), "main") != names.end())
        return;
    options.first_script = names.front();
    options.all = true;
}

std::uint32_t token_end(std::string_view text, std::uint32_t offset) {
    if (offset >= text.size())
        return static_cast<std::uint32_t>(std::min<std::size_t>(text.size(), UINT32_MAX));
    std::size_t end = offset;
    if (offset > 0 && text[offset - 1] == '"') {
        const std::size_t quote = text.find('"', offset);
        end = quote == std::string_view::npos ? text.size() : quote;
    } else {
        while (end < text.size() && has_class(text[end], WORD))
            ++end;
    }
    return static_cast<std::uint32_t>(std::min<std::size_t>(end, UINT32_MAX));
}

static script_file* own_file(workspace_model& model, std::uint32_t script) {
    const script_file* file = file_of_script(model, script);
    return file == nullptr ? nullptr
                           : &model.files[static_cast<std::size_t>(file - model.files.data())];
}

// The model's files, from what the build read.
static void index_files(workspace_model& model, overlay_file_system& fs) {
    cross_reference& xref = model.xref;
    const std::vector<script_entry*>& by_fold = xref.scripts.by_fold;
    model.files.reserve(xref.scripts.size());
    model.file_by_path.reserve(xref.scripts.size());
    model.file_by_script.assign(by_fold.size(), NO_NAME);
    const std::uint32_t first = find_fold(xref.names, xref.first_script);
    // By fold, as the registry indexes its entries: no name is looked up again.
    for (std::uint32_t fold = 0; fold < by_fold.size(); ++fold) {
        const script_entry* entry = by_fold[fold];
        if (entry == nullptr || entry->file.empty())
            continue;
        const auto read = fs.read.find(entry->file);
        if (read == fs.read.end())
            continue;
        script_file file;
        // As found, a path is relative and plain but for "." and ".." written in a script;
        // the first script may be given through a link too, and is its file all the same.
        const bool plain =
            !entry->file.starts_with('/') && entry->file.find("./") == std::string::npos;
        file.path = plain ? entry->file : normal_path(fs.root, entry->file);
        if (fold == first && file.path.find('/') != std::string::npos)
            file.path = fs.real_folder_path(file.path);
        file.script = fold;
        file.bytes = read->second.bytes;
        file.lines = read->second.lines;
        model.file_by_path.emplace(file.path, model.files.size());
        model.file_by_script[fold] = static_cast<std::uint32_t>(model.files.size());
        model.files.push_back(std::move(file));
    }
    // References come script by script: the file of the last one is asked for first.
    std::uint32_t last_script = NO_NAME;
    script_file* last_file = nullptr;
    for (std::size_t i = 0; i < xref.references.size(); ++i) {
        const std::uint32_t script = xref.references[i].from.script;
        if (script != last_script) {
            last_script = script;
            const std::uint32_t fold = xref.names.fold(script);
            const std::uint32_t at =
                fold < model.file_by_script.size() ? model.file_by_script[fold] : NO_NAME;
            last_file = at == NO_NAME ? nullptr : &model.files[at];
            if (last_file != nullptr && last_file->end_reference == 0)
                last_file->first_reference = i;
        }
        if (last_file != nullptr) {
            if (last_file->end_reference > last_file->first_reference &&
                xref.references[last_file->end_reference - 1].from.offset >
                    xref.references[i].from.offset)
                last_file->references_in_order = false;
            last_file->end_reference = i + 1;
        }
    }
    // Definitions before problems, each in the registry's order: the first made wins a tie.
    for (const auto& [name, proc] : xref.procs) {
        std::uint32_t fold = NO_NAME;
        for (std::size_t k = 0; k < proc.definitions.size(); ++k) {
            const definition_site& site = proc.definitions[k];
            if (script_file* file = own_file(model, site.script)) {
                if (fold == NO_NAME)
                    fold = find_fold(xref.names, proc.name);
                file->marks.push_back(
                    {site.offset, 0, token_role::definition, fold, static_cast<std::uint32_t>(k)});
            }
        }
    }
    for (std::size_t i = 0; i < xref.problems.size(); ++i) {
        const problem& p = xref.problems[i];
        if (script_file* file = own_file(model, p.at.script))
            file->marks.push_back(
                {p.at.offset, 0, token_role::problem, static_cast<std::uint32_t>(i), 0});
    }
    for (std::size_t i = 0; i < xref.mentions.size(); ++i) {
        const reference& m = xref.mentions[i];
        if (script_file* file = own_file(model, m.from.script))
            file->marks.push_back(
                {m.from.offset, 0, token_role::mention, static_cast<std::uint32_t>(i), 0});
    }
    for (script_file& file : model.files)
        std::stable_sort(
            file.marks.begin(), file.marks.end(),
            [](const script_token& a, const script_token& b) { return a.start < b.start; });
}

// The files of the root folder that nothing reaches, as the listing names them.
static void find_unused_files(workspace_model& model, overlay_file_system& fs) {
    if (model.xref.unused_scripts.empty())
        return;
    std::vector<directory_entry> entries;
    fs.list_folder("", entries);
    std::unordered_map<std::string, std::string> by_name;
    for (const directory_entry& entry : entries) {
        const std::string& name = entry.name;
        if (entry.kind != entry_kind::file || name.size() < 4 ||
            name_compare(std::string_view(name).substr(name.size() - 3), ".sc") != 0)
            continue;
        std::string key = name.substr(0, name.size() - 3);
        for (char& c : key)
            c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        by_name.emplace(std::move(key), name);
    }
    for (const std::string& unused : model.xref.unused_scripts) {
        if (const auto found = by_name.find(unused); found != by_name.end())
            model.unused_files.push_back(found->second);
    }
}

// Every script with a file and every procedure defined in one, sorted once by name, so that a
// search of the workspace's names takes them in order without sorting its matches.
static void index_symbols(workspace_model& model) {
    std::vector<named_symbol>& symbols = model.symbols;
    symbols.reserve(model.files.size() + model.xref.procs.size());
    for (const script_file& file : model.files) {
        if (const script_entry* script = model.xref.scripts.lookup_fold(file.script))
            symbols.push_back({script->name, &file, nullptr});
    }
    for (const auto& [key, proc] : model.xref.procs) {
        // Named as the first definition writes it.
        const std::string_view written = proc.definitions.front().written;
        if (const script_file* file = file_of_script(model, proc.definitions.front().script))
            symbols.push_back(
                {written.empty() ? std::string_view(proc.name) : written, file, &proc});
    }
    std::sort(symbols.begin(), symbols.end(), [](const named_symbol& a, const named_symbol& b) {
        const int order = name_compare(a.name, b.name);
        return order != 0 ? order < 0 : a.name < b.name;
    });
}

// The script named in "Unable to open NAME" among what the run said.
static std::string unopened_script(std::string_view said) {
    constexpr std::string_view unable = "Unable to open ";
    std::size_t at = said.find(unable);
    if (at == std::string_view::npos)
        return {};
    at += unable.size();
    const std::size_t end = said.find('\n', at);
    return std::string(said.substr(at, end == std::string_view::npos ? end : end - at));
}

// The changes as the cache keys its files: a file read by another path than its own (a first
// script given as "../app/orders") is kept by the path it was read by.
static analysis_changes cache_changes(const workspace_model* earlier,
                                      const analysis_changes& changes) {
    analysis_changes keyed = changes;
    if (earlier == nullptr)
        return keyed;
    for (const std::string& path : changes.paths) {
        const script_file* file = file_of_path(*earlier, path);
        const script_entry* entry =
            file != nullptr ? earlier->xref.scripts.lookup_fold(file->script) : nullptr;
        if (entry != nullptr && entry->file != path)
            keyed.paths.push_back(entry->file);
    }
    return keyed;
}

run_options workspace_options(file_system& fs, const workspace_settings& settings) {
    run_options options;
    choose_first_script(fs, settings, options);
    options.jobs = settings.jobs;
    options.naming = settings.report_names ? proc_naming::report : proc_naming::full;
    options.quiet = true;
    options.dead_code = true; // the hints and the hover show it
    options.all = options.all || settings.all;
    if (!settings.scripts_file.empty()) {
        options.scripts_file = settings.scripts_file;
        options.scripts_file_named = true;
    }
    return options;
}

std::unique_ptr<workspace_model> build_workspace_model(const document_store& documents,
                                                       const workspace_settings& settings,
                                                       const workspace_model* earlier,
                                                       analysis_cache& cache,
                                                       const analysis_changes& changes) {
    overlay_file_system fs(documents, earlier != nullptr ? &earlier->texts : nullptr);
    const run_options options = workspace_options(fs, settings);
    // Standard output is the protocol's: what the run says of scripts it cannot open is kept
    // to tell the editor, a file of the folder left out is said on standard error, and the
    // problems the model records anyway are said nowhere.
    char* said = nullptr;
    std::size_t said_size = 0;
    FILE* kept = open_memstream(&said, &said_size);
    diagnostics d;
    d.out = kept != nullptr ? kept : stderr;
    d.err = stderr;
    d.quiet = true; // no progress: the editor's log is no terminal
    d.problems = false;
    auto model = std::make_unique<workspace_model>();
    // An analysis that stops half way leaves the cache as it stood: it is not trusted again.
    analysis_cache spoiled;
    try {
        model->complete = analyze_application(model->xref, fs, d, options, cache,
                                              cache_changes(earlier, changes));
    } catch (...) {
        std::swap(cache, spoiled);
        if (kept != nullptr)
            std::fclose(kept);
        std::free(said);
        throw;
    }
    if (kept != nullptr) {
        std::fclose(kept);
        if (!model->complete)
            model->unopened = unopened_script(std::string_view(said, said_size));
    }
    std::free(said);
    if (!model->complete) {
        // The run stopped at a script it could not open (or at the scripts file): what was
        // read is linked all the same, so that every answer but that script's holds.
        model->scripts_file_unopened = model->unopened.empty() && !options.scripts_file.empty();
        cache.files.clear();
        link_calls(model->xref);
        mark_dead_code(model->xref, {});
    }
    // The files replayed were not read: their texts are the last model's.
    if (earlier != nullptr) {
        const std::set<std::string> too_large(fs.too_large.begin(), fs.too_large.end());
        for (const auto& [name, entry] : model->xref.scripts) {
            // One too large now is not read, nor served as it was.
            if (entry.file.empty() || fs.read.count(entry.file) != 0 ||
                too_large.count(entry.file) != 0)
                continue;
            if (const auto before = earlier->texts.find(entry.file); before != earlier->texts.end())
                fs.read.emplace(entry.file, before->second);
        }
    }
    model->too_large = std::move(fs.too_large);
    index_files(*model, fs);
    find_unused_files(*model, fs);
    index_symbols(*model);
    model->texts = std::move(fs.read);
    model->settings = settings;
    for (const auto& [uri, document] : documents.by_uri)
        model->documents.push_back(document.path);
    return model;
}

// Where a definition, problem or mention mark was made among a file's marks: definitions in
// the registry's order, then problems, then mentions, each in the model's order.
static std::uint64_t mark_rank(const cross_reference& xref, const script_token& mark) {
    const std::uint64_t role = mark.role == token_role::definition ? 0
                               : mark.role == token_role::problem  ? 1
                                                                   : 2;
    const std::uint64_t first = mark.role == token_role::definition
                                    ? xref.procs.number_of(mark.index)
                                    : static_cast<std::uint64_t>(mark.index);
    return role << 62 | first << 24 | mark.which;
}

// The scripts started as the first script is: the live ones a liveness walk starts from.
static std::vector<std::string> started_scripts(const cross_reference& xref) {
    std::vector<std::string> points;
    const std::uint32_t user = find_fold(xref.names, USER);
    if (user == NO_FOLD)
        return points;
    for (const auto& [name, script] : xref.scripts) {
        if (name_set_holds(xref.names, script.called_by, user))
            points.emplace_back(name);
    }
    return points;
}

bool edit_workspace_model(workspace_model& model, analysis_cache& cache,
                          const document_store& documents, const analysis_changes& changes,
                          std::vector<std::string>& touched, worker_pool* pool) {
    if (!model.complete || changes.everything || changes.paths.size() != 1 || cache.files.empty() ||
        cache.atoms == nullptr)
        return false;
    const std::string& path = changes.paths.front();
    const open_document* document = nullptr;
    for (const auto& [uri, open] : documents.by_uri) {
        if (open.path == path)
            document = &open;
    }
    const auto at = model.file_by_path.find(path);
    const auto kept = cache.files.find(path);
    if (document == nullptr || document->too_large || at == model.file_by_path.end() ||
        kept == cache.files.end() || kept->second.scan == nullptr || !kept->second.scan->facts_made)
        return false;
    script_file& file = model.files[at->second];
    cross_reference& xref = model.xref;
    // The file holds one script, read by the path it is kept by.
    std::size_t readers = 0;
    for (const script_entry& entry : xref.scripts.made)
        readers += entry.file == path ? 1 : 0;
    if (readers != 1 || xref.scripts.lookup_fold(file.script)->file != path)
        return false;
    // Read as the analysis reads it: up to its first Ctrl-Z.
    std::string text = *document->text;
    cut_at_ctrl_z(text);
    auto scan = std::make_unique<script_scan>();
    scan->status = read_status::read;
    scan->found = path;
    scan->facts_made = true;
    scanner s;
    s.naming = xref.naming;
    open_scanner(s, text, scan->events);
    recognize_script(s);
    const scan_events& events = scan->events;
    const script_scan& before = *kept->second.scan;
    std::vector<std::string> paths{path};
    if (same_statements(before.events, events)) {
        if (!move_script_places(xref, file.script, before.facts, events))
            return false;
        scan->facts = before.facts;
    } else if (same_statements_but_calls(before.events, events)) {
        std::vector<std::pair<const proc_entry*, bool>> was_dead;
        was_dead.reserve(xref.procs.size());
        for (const auto& [name, proc] : xref.procs)
            was_dead.emplace_back(&proc, proc.dead);
        const std::size_t first = file.first_reference;
        const std::size_t old_end = file.end_reference;
        std::size_t end = old_end;
        if (!relink_script(xref, file.script, before.facts, before.events, events, first, end,
                           pool))
            return false;
        mark_dead_code(xref, started_scripts(xref));
        // The references of the scripts read after it moved along.
        for (script_file& other : model.files) {
            if (&other != &file && other.end_reference > 0 && other.first_reference >= old_end) {
                other.first_reference = other.first_reference - old_end + end;
                other.end_reference = other.end_reference - old_end + end;
            }
        }
        file.end_reference = end;
        if (end == first)
            file.first_reference = file.end_reference = 0;
        // A procedure now dead or live again changes the hints where it is defined.
        for (const auto& [proc, dead] : was_dead) {
            if (proc->dead == dead)
                continue;
            for (const definition_site& site : proc->definitions) {
                const script_file* where = file_of_script(model, site.script);
                if (where != nullptr &&
                    std::find(paths.begin(), paths.end(), where->path) == paths.end())
                    paths.push_back(where->path);
            }
        }
        // Its facts made as a scan makes them, each script it names found as before.
        auto buffers = std::make_unique<fact_buffers>();
        for (std::size_t i = 0; i < before.events.events.size(); ++i) {
            if (before.events.events[i].kind != scan_event_kind::reference)
                continue;
            const event_fact& fact = before.facts.events[i];
            buffers->found.set(before.facts.names[fact.script].id, fact.resolved ? 1 : 0);
        }
        real_file_system disk(documents.root);
        dos_files files(disk);
        make_facts(*cache.atoms, files, events, xref.naming, *buffers, scan->facts);
    } else {
        return false;
    }

    const std::vector<std::uint32_t> wide(
        document->wide.begin(),
        std::lower_bound(document->wide.begin(), document->wide.end(), text.size()));
    auto lines = std::make_shared<const text_lines>(index_lines(text, wide));
    auto bytes = std::make_shared<const std::string>(std::move(text));
    file.bytes = bytes;
    file.lines = lines;
    model.texts[path] = {bytes, lines};
    file.references_in_order = true;
    for (std::size_t i = file.first_reference + 1; i < file.end_reference; ++i) {
        if (xref.references[i - 1].from.offset > xref.references[i].from.offset)
            file.references_in_order = false;
    }
    // The marks in the order they were made, moved, then by offset as a build sorts them.
    std::sort(file.marks.begin(), file.marks.end(),
              [&](const script_token& a, const script_token& b) {
                  return mark_rank(xref, a) < mark_rank(xref, b);
              });
    for (script_token& mark : file.marks) {
        switch (mark.role) {
        case token_role::definition:
            mark.start = xref.procs.lookup_fold(mark.index)->definitions[mark.which].offset;
            break;
        case token_role::problem:
            mark.start = xref.problems[mark.index].at.offset;
            break;
        case token_role::mention:
            mark.start = xref.mentions[mark.index].from.offset;
            break;
        case token_role::reference:
            break;
        }
    }
    std::stable_sort(
        file.marks.begin(), file.marks.end(),
        [](const script_token& a, const script_token& b) { return a.start < b.start; });
    // A procedure first defined here is named as its PROC now writes it: the same word.
    for (named_symbol& symbol : model.symbols) {
        if (symbol.proc != nullptr && symbol.file == &file) {
            const std::string_view written = symbol.proc->definitions.front().written;
            symbol.name = written.empty() ? std::string_view(symbol.proc->name) : written;
        }
    }
    kept->second.scan = std::move(scan);
    touched = std::move(paths);
    return true;
}

const script_file* file_of_path(const workspace_model& model, const std::string& path) {
    const auto it = model.file_by_path.find(path);
    return it == model.file_by_path.end() ? nullptr : &model.files[it->second];
}

const script_file* file_of_script(const workspace_model& model, std::uint32_t script) {
    if (script == NO_NAME)
        return nullptr;
    const std::uint32_t fold = model.xref.names.fold(script);
    if (fold >= model.file_by_script.size() || model.file_by_script[fold] == NO_NAME)
        return nullptr;
    return &model.files[model.file_by_script[fold]];
}

std::optional<script_token> token_at(const workspace_model& model, const script_file& file,
                                     std::uint32_t offset) {
    const cross_reference& xref = model.xref;
    const name_table& names = xref.names;
    std::optional<script_token> best;
    const auto is_own = [&](const reference& ref) {
        return ref.kind != reference_kind::additional_file &&
               names.fold(ref.from.script) == file.script;
    };
    // The last reference that starts at or before offset: found by halves in a file's
    // references, which a scan makes in reading order.
    const auto first = xref.references.begin() + static_cast<std::ptrdiff_t>(file.first_reference);
    const auto last = xref.references.begin() + static_cast<std::ptrdiff_t>(file.end_reference);
    if (file.references_in_order) {
        auto after =
            std::upper_bound(first, last, offset, [](std::uint32_t at, const reference& ref) {
                return at < ref.from.offset;
            });
        while (after != first && !is_own(*(after - 1)))
            --after;
        if (after != first) {
            const reference& ref = *(after - 1);
            best = script_token{ref.from.offset, 0, token_role::reference,
                                static_cast<std::uint32_t>(after - 1 - xref.references.begin()), 0};
        }
    } else {
        for (auto it = first; it != last; ++it) {
            if (is_own(*it) && it->from.offset <= offset &&
                (!best || best->start < it->from.offset))
                best = script_token{it->from.offset, 0, token_role::reference,
                                    static_cast<std::uint32_t>(it - xref.references.begin()), 0};
        }
    }
    // A reference wins over a definition or problem at the same place.
    const auto mark =
        std::upper_bound(file.marks.begin(), file.marks.end(), offset,
                         [](std::uint32_t at, const script_token& t) { return at < t.start; });
    if (mark != file.marks.begin()) {
        // The first of the marks at the greatest start, as they were made.
        auto chosen = mark - 1;
        while (chosen != file.marks.begin() && (chosen - 1)->start == chosen->start)
            --chosen;
        if (!best || chosen->start > best->start)
            best = *chosen;
    }
    if (!best)
        return best;
    best->end = token_end(*file.bytes, best->start);
    if (offset > best->end)
        return std::nullopt;
    return best;
}

bool same_entry(const entity& a, const entity& b) {
    if (!a || !b)
        return !a && !b;
    return a->type == b->type && a->fold == b->fold;
}

entry_id entry_of_reference(const workspace_model& model, const reference& ref) {
    const entry_id e = target_of(model.xref, ref);
    // A call of what has no entry still names a procedure, a literal an unresolved script.
    if (e.type == entry_type::none)
        return {ref.kind == reference_kind::proc_call ? entry_type::unresolved_procedure
                                                      : entry_type::unresolved_script,
                e.fold};
    return e;
}

entity entity_of_token(const workspace_model& model, const script_token& token) {
    switch (token.role) {
    case token_role::reference:
        return entry_of_reference(model, model.xref.references[token.index]);
    case token_role::definition:
        return entry_id{entry_type::procedure, token.index};
    case token_role::mention: {
        // A mention of what is neither defined nor called names no entry.
        const std::uint32_t fold = model.xref.names.fold(model.xref.mentions[token.index].target);
        if (model.xref.procs.lookup_fold(fold) != nullptr)
            return entry_id{entry_type::procedure, fold};
        if (model.xref.unresolved_procs.lookup_fold(fold) != nullptr)
            return entry_id{entry_type::unresolved_procedure, fold};
        break;
    }
    case token_role::problem:
        break;
    }
    return std::nullopt;
}

entity script_entity(const workspace_model& model, std::uint32_t script) {
    if (script == NO_NAME)
        return std::nullopt;
    const std::uint32_t fold = model.xref.names.fold(script);
    if (model.xref.scripts.lookup_fold(fold) == nullptr)
        return std::nullopt;
    return entry_id{entry_type::script, fold};
}

entity caller_of(const workspace_model& model, const place& at) {
    const entry_id holder = holder_of(model.xref, at);
    if (holder.type == entry_type::procedure)
        return holder;
    return holder.type == entry_type::script ? script_entity(model, at.script) : std::nullopt;
}

entity find_entity(const workspace_model& model, std::string_view name) {
    const std::vector<entry_id> found = find_entries(model.xref, name);
    for (const entry_id& e : found) {
        if (e.type == entry_type::procedure || e.type == entry_type::script)
            return e;
    }
    if (found.empty())
        return std::nullopt;
    return found.front();
}

bool place_span(const workspace_model& model, const place& at, const script_file*& file,
                std::uint32_t& start, std::uint32_t& end) {
    file = file_of_script(model, at.script);
    if (file == nullptr)
        return false;
    start = at.offset;
    end = token_end(*file->bytes, start);
    return true;
}

bool is_dead(const workspace_model& model, const entity& e) {
    if (is_entry(e, entry_type::script)) {
        const script_entry* s = model.xref.scripts.lookup_fold(e->fold);
        return s != nullptr && s->dead;
    }
    if (is_entry(e, entry_type::procedure)) {
        const proc_entry* p = model.xref.procs.lookup_fold(e->fold);
        return p != nullptr && p->dead;
    }
    return false;
}

// The word that ends where at does, after blanks: its start, or at when there is none.
static std::size_t word_before(std::string_view text, std::size_t at, std::size_t& end) {
    while (at > 0 && has_class(text[at - 1], BLANK))
        --at;
    end = at;
    while (at > 0 && has_class(text[at - 1], WORD))
        --at;
    return at;
}

// Where the PROC before a name stands (PROC CLOSED Foo too), if it is one; else the name.
static std::uint32_t proc_keyword_start(std::string_view text, std::uint32_t name) {
    std::size_t end = 0;
    std::size_t word = word_before(text, name, end);
    if (end - word == 6 && name_compare(text.substr(word, 6), "closed") == 0)
        word = word_before(text, word, end);
    if (end - word == 4 && name_compare(text.substr(word, 4), "proc") == 0)
        return static_cast<std::uint32_t>(word);
    return name;
}

std::vector<procedure_span> procedures_of(const script_file& file, proc_naming naming) {
    // The scanner wants a zero byte after the text, as a std::string has.
    const std::string& text = *file.bytes;
    scan_events events;
    scanner s;
    s.naming = naming;
    open_scanner(s, text, events);
    recognize_script(s);
    std::vector<procedure_span> spans;
    bool open = false;
    for (const scan_event& event : events.events) {
        if (event.kind == scan_event_kind::definition) {
            if (open)
                spans.back().end = proc_keyword_start(text, event.offset);
            const std::uint32_t name_end = token_end(text, event.offset);
            spans.push_back({proc_keyword_start(text, event.offset), event.offset, name_end,
                             static_cast<std::uint32_t>(text.size()),
                             std::string(event_text(events, event))});
            open = true;
        } else if (event.kind == scan_event_kind::end_of_procedure && open) {
            spans.back().end = token_end(text, event.offset);
            open = false;
        }
    }
    return spans;
}

const std::vector<procedure_span>& spans_of(span_cache& cache, const script_file& file,
                                            proc_naming naming) {
    kept_spans& kept = cache[file.path];
    if (kept.bytes != file.bytes || kept.naming != naming) {
        kept.spans = procedures_of(file, naming);
        kept.bytes = file.bytes;
        kept.naming = naming;
    }
    kept.used = true;
    return kept.spans;
}

void drop_unused(span_cache& cache) {
    std::erase_if(cache, [](const auto& kept) { return !kept.second.used; });
    for (auto& [path, kept] : cache)
        kept.used = false;
}
