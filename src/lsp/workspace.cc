// Building the workspace's model over the overlay, and reading it for the server.
#include "lsp/workspace.h"

#include "common/diagnostics.h"
#include "common/dos_files.h"
#include "common/dos_text.h"
#include "common/name_field.h"
#include "run/run_loop.h"
#include "run/unused_scripts.h"
#include "scan/recognizer.h"

#include <algorithm>
#include <cstdio>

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

// The model's files, from what the build read.
static void index_files(workspace_model& model, overlay_file_system& fs) {
    cross_reference& xref = model.xref;
    const std::vector<script_entry*>& by_fold = xref.scripts.by_fold;
    model.files.reserve(xref.scripts.size());
    model.file_by_path.reserve(xref.scripts.size());
    model.file_by_script.assign(by_fold.size(), NO_NAME);
    // By fold, as the registry indexes its entries: no name is looked up again.
    for (std::uint32_t fold = 0; fold < by_fold.size(); ++fold) {
        const script_entry* entry = by_fold[fold];
        if (entry == nullptr || entry->file.empty())
            continue;
        const auto read = fs.read.find(entry->file);
        if (read == fs.read.end())
            continue;
        script_file file;
        // As found, a path is relative and plain but for "." and ".." written in a script.
        const bool plain =
            !entry->file.starts_with('/') && entry->file.find("./") == std::string::npos;
        file.path = plain ? entry->file : normal_path(fs.root, entry->file);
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
        if (last_file != nullptr)
            last_file->end_reference = i + 1;
    }
}

std::unique_ptr<workspace_model> build_workspace_model(const document_store& documents,
                                                       const workspace_settings& settings,
                                                       const workspace_model* earlier) {
    overlay_file_system fs(documents, earlier != nullptr ? &earlier->texts : nullptr);
    run_options options;
    choose_first_script(fs, settings, options);
    options.jobs = settings.jobs;
    options.naming = settings.report_names ? proc_naming::report : proc_naming::full;
    options.quiet = true;
    options.dead_code = true; // the hints and the hover show it
    // Standard output is the protocol's: a script that cannot be opened is said on standard
    // error, and the problems the model records anyway are said nowhere.
    diagnostics d;
    d.out = stderr;
    FILE* nowhere = std::fopen("/dev/null", "w");
    d.err = nowhere != nullptr ? nowhere : stderr;
    auto model = std::make_unique<workspace_model>();
    model->complete = analyze_application(model->xref, fs, d, options);
    if (nowhere != nullptr)
        std::fclose(nowhere);
    index_files(*model, fs);
    model->texts = std::move(fs.read);
    return model;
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
    // Nothing but the range of its references is kept by file: the model is built for every
    // edit, and asked of one place now and then, so the places are looked through here.
    const cross_reference& xref = model.xref;
    const name_table& names = xref.names;
    std::optional<script_token> best;
    const auto consider = [&](std::uint32_t script, std::uint32_t start, token_role role,
                              std::uint32_t index, std::uint32_t which) {
        if (start > offset || (best && best->start >= start) || names.fold(script) != file.script)
            return false;
        best = script_token{start, 0, role, index, which};
        return true;
    };
    for (std::size_t i = file.first_reference; i < file.end_reference; ++i) {
        const reference& ref = xref.references[i];
        if (ref.kind != reference_kind::additional_file)
            consider(ref.from.script, ref.from.offset, token_role::reference,
                     static_cast<std::uint32_t>(i), 0);
    }
    // A definition's procedure is known by its entry until one is chosen: its fold is looked
    // up once, not for each of thousands of procedures.
    const proc_entry* defined = nullptr;
    for (const auto& [name, proc] : xref.procs) {
        for (std::size_t k = 0; k < proc.definitions.size(); ++k) {
            if (consider(proc.definitions[k].script, proc.definitions[k].offset,
                         token_role::definition, 0, static_cast<std::uint32_t>(k)))
                defined = &proc;
        }
    }
    if (best && best->role == token_role::definition)
        best->index = find_fold(names, defined->name);
    for (std::size_t i = 0; i < xref.mentions.size(); ++i)
        consider(xref.mentions[i].from.script, xref.mentions[i].from.offset, token_role::mention,
                 static_cast<std::uint32_t>(i), 0);
    for (std::size_t i = 0; i < xref.problems.size(); ++i)
        consider(xref.problems[i].at.script, xref.problems[i].at.offset, token_role::problem,
                 static_cast<std::uint32_t>(i), 0);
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
    const cross_reference& xref = model.xref;
    const std::uint32_t fold = xref.names.fold(ref.target);
    if (ref.kind == reference_kind::proc_call) {
        if (xref.procs.lookup_fold(fold) != nullptr)
            return {entry_type::procedure, fold};
        return {entry_type::unresolved_procedure, fold};
    }
    if (ref.resolved && xref.scripts.lookup_fold(fold) != nullptr)
        return {entry_type::script, fold};
    return {entry_type::unresolved_script, fold};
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
    if (at.proc != NO_NAME)
        return entry_id{entry_type::procedure, model.xref.names.fold(at.proc)};
    return script_entity(model, at.script);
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
