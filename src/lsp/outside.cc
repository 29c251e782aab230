// Scripts outside the application, each read alone.
#include "lsp/outside.h"

#include "common/name_field.h"

#include <cstdio>
#include <set>

// A script read in a folder of its own: its references lead nowhere, its procedures are its
// own; the path is the one of the application's folder.
static std::unique_ptr<workspace_model> model_alone(const std::string& root,
                                                    const std::string& path,
                                                    const open_document& document,
                                                    const workspace_settings& settings) {
    document_store alone;
    alone.root = root;
    alone.alone = true;
    alone.by_uri.emplace(path, document).first->second.path = path;
    workspace_settings one;
    one.first_script = path.substr(0, path.size() - 3);
    one.report_names = settings.report_names;
    one.jobs = 1;
    analysis_cache cache;
    analysis_changes changes;
    changes.everything = true;
    std::unique_ptr<workspace_model> model =
        build_workspace_model(alone, one, nullptr, cache, changes);
    model->unused_files.clear();
    return model;
}

static bool is_script_path(const std::string& path) {
    return path.size() > 3 &&
           name_compare(std::string_view(path).substr(path.size() - 3), ".sc") == 0 &&
           path.find('/') != 0;
}

// A file's bytes, or nothing when it cannot be read or is too large.
static bool read_bytes(const std::string& name, std::string& bytes) {
    FILE* f = std::fopen(name.c_str(), "rb");
    if (f == nullptr)
        return false;
    char chunk[65536];
    bool fits = true;
    for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, f)) > 0;) {
        bytes.append(chunk, n);
        if (bytes.size() > MAX_SCRIPT_BYTES) {
            fits = false;
            break;
        }
    }
    std::fclose(f);
    return fits;
}

void update_outside_scripts(const document_store& documents, const workspace_model& application,
                            const workspace_settings& settings, outside_scripts& outside,
                            bool files_too) {
    std::map<std::string, open_document> wanted;
    for (const auto& [uri, document] : documents.by_uri) {
        if (is_script_path(document.path) && file_of_path(application, document.path) == nullptr)
            wanted.emplace(document.path, document);
    }
    std::set<std::string_view> unused_files;
    std::size_t unused = 0;
    for (const std::string& path : application.unused_files) {
        // A first script named through ".." or a link is listed unused under its own name.
        if (wanted.count(path) != 0 || !is_script_path(path) ||
            file_of_path(application, path) != nullptr)
            continue;
        if (unused++ == MOST_OUTSIDE_FILES)
            break;
        unused_files.insert(path);
        open_document document;
        document.path = path;
        std::string bytes;
        if (files_too && read_bytes(documents.root + path, bytes)) {
            document.text = std::make_shared<const std::string>(std::move(bytes));
            wanted.emplace(path, std::move(document));
        }
    }
    // Without the files, those kept of them stay as they are.
    std::erase_if(outside, [&](const auto& kept) {
        return wanted.count(kept.first) == 0 && (files_too || unused_files.count(kept.first) == 0);
    });
    for (auto& [path, document] : wanted) {
        outside_script& script = outside[path];
        if (script.model != nullptr && script.text != nullptr && *script.text == *document.text)
            continue;
        script.model = model_alone(documents.root, path, document, settings);
        script.text = std::move(document.text);
    }
}

const workspace_model* outside_model(const outside_scripts& outside, const std::string& path) {
    const auto found = outside.find(path);
    return found == outside.end() ? nullptr : found->second.model.get();
}

static bool names_a_procedure(entry_type type) {
    return type == entry_type::procedure || type == entry_type::unresolved_procedure;
}

// The entry of to named as e names one in from, of the same family.
static entity same_name(const workspace_model& to, const workspace_model& from, const entity& e) {
    if (!e)
        return std::nullopt;
    const bool procedure = names_a_procedure(e->type);
    entity best;
    for (const entry_id& found : find_entries(to.xref, entry_name(from.xref, *e))) {
        if (names_a_procedure(found.type) != procedure)
            continue;
        // Defined, or a script with its file, before what exists nowhere.
        if (!best || found.type == entry_type::procedure || found.type == entry_type::script)
            best = found;
    }
    return best;
}

entity in_application(const workspace_model& application, const workspace_model& alone,
                      const entity& e) {
    return same_name(application, alone, e);
}

entity in_outside(const workspace_model& alone, const workspace_model& application,
                  const entity& e) {
    return same_name(alone, application, e);
}
