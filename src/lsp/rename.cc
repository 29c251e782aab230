// Renaming a procedure or a script everywhere the application writes it.
#include "common/dos_files.h"
#include "common/name_field.h"
#include "lsp/documents.h"
#include "lsp/editing.h"
#include "lsp/occurrences.h"
#include "lsp/protocol.h"
#include "report/text_encoding.h"
#include "xref/liveness.h"

#include <algorithm>
#include <filesystem>
#include <map>

using nlohmann::json;

namespace {

enum : int { MESSAGE_WARNING = 2 };

[[noreturn]] void refuse(std::string why) { throw request_refused{std::move(why)}; }

// What the cursor stands on, for a rename: an entry and the span to replace, or why not.
struct rename_target {
    entry_id entry{};
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string refusal; // empty: entry and span stand
};

std::string_view lexeme_name(lexeme_kind kind) {
    switch (kind) {
    case lexeme_kind::comment:
        return "a comment";
    case lexeme_kind::literal:
        return "a string literal";
    case lexeme_kind::text_body:
        return "a TEXT block";
    case lexeme_kind::query_body:
        return "a QUERY block";
    case lexeme_kind::keyword:
    case lexeme_kind::reserved_word:
    case lexeme_kind::word:
        break;
    }
    return "";
}

rename_target target_at(const workspace_model& model, const script_file& file,
                        std::uint32_t offset) {
    rename_target target;
    const std::optional<script_token> token = token_at(model, file, offset);
    const entity e = token ? entity_of_token(model, *token) : std::nullopt;
    if (!e || token->role == token_role::problem) {
        const std::vector<lexeme> lexemes =
            lexemes_of(*file.bytes, model.xref.naming == proc_naming::full);
        const lexeme* at = lexeme_at(lexemes, offset);
        const std::string text =
            at != nullptr
                ? shown(std::string_view(*file.bytes).substr(at->start, at->end - at->start))
                : std::string();
        if (at == nullptr)
            target.refusal = "There is no name here to rename";
        else if (at->kind == lexeme_kind::keyword)
            target.refusal = text + " is a keyword of the language: it cannot be renamed";
        else if (at->kind == lexeme_kind::reserved_word)
            target.refusal = text + " is a reserved word of the language: it cannot be renamed";
        else if (at->kind == lexeme_kind::word)
            target.refusal = text + " names no procedure or script here";
        else
            target.refusal = "A name inside " + std::string(lexeme_name(at->kind)) +
                             " is only text: it cannot be renamed";
        return target;
    }
    const std::string name = shown(entry_name(model.xref, *e));
    if (name.starts_with('*')) {
        target.refusal = name + " stands for who starts the application: it cannot be renamed";
        return target;
    }
    if (e->type == entry_type::unresolved_procedure) {
        target.refusal = name + " is defined nowhere: there is nothing to rename";
        return target;
    }
    if (e->type == entry_type::unresolved_script) {
        target.refusal = "No script file is named " + name + ": there is nothing to rename";
        return target;
    }
    target.entry = *e;
    target.start = token->start;
    target.end = token->end;
    if (e->type == entry_type::script)
        name_part(*file.bytes, target.start, target.end);
    return target;
}

// Without "()" typed after it, and as the script's bytes.
std::string procedure_word(std::string typed) {
    if (typed.ends_with("()"))
        typed.resize(typed.size() - 2);
    return utf8_to_cp437(typed);
}

// Why a procedure cannot be named word, or nothing.
std::string procedure_name_refusal(const workspace_model& model, const entry_id& entry,
                                   std::string_view word) {
    const std::string shown_word = shown(word);
    if (word.empty())
        return "A procedure needs a name";
    bool plain = (word.front() >= 'A' && word.front() <= 'Z') ||
                 (word.front() >= 'a' && word.front() <= 'z');
    for (const char c : word) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        const bool digit = c >= '0' && c <= '9';
        plain = plain && (letter || digit || c == '$' || c == '.' || c == '!' || c == '_');
    }
    if (!plain)
        return shown_word +
               " cannot name a procedure: a name is a letter, then letters, digits and $ . ! _";
    if (is_language_word(word))
        return shown_word + " is a word of the language: a call of it would not be a call";
    std::string key(word.substr(0, proc_name_length(model.xref.naming)));
    capitalize_name(key);
    key += "()";
    const std::uint32_t fold = find_fold(model.xref.names, key);
    if (fold != NO_NAME && fold != entry.fold) {
        if (const proc_entry* other = model.xref.procs.lookup_fold(fold))
            return shown_word + " would be read as " + shown(other->name) +
                   ", another procedure, defined in " + shown(other->found_in);
        if (model.xref.unresolved_procs.lookup_fold(fold) != nullptr)
            return shown_word + " would be read as " + shown(key) +
                   ", which is called but defined nowhere: those calls would call it";
    }
    return {};
}

// The folder of a file, relative to the root ("" or ending in "/"), and its extension.
void split_path(std::string_view path, std::string& folder, std::string& extension) {
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    extension = dot == std::string_view::npos ? "" : std::string(name.substr(dot));
}

// Why a script cannot be named word, or nothing.
std::string script_name_refusal(const workspace_model& model, const std::string& root,
                                const script_file& file, std::string_view word) {
    const std::string shown_word = shown(word);
    if (word.empty())
        return "A script needs a name";
    for (const char c : word) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos)
            return shown_word + " cannot name a script: a file name holds no blank and none of " +
                   "\\ / : * ? \" < > |";
    }
    if (word.find('.') != std::string_view::npos)
        return shown_word + " cannot name a script: the language would read its dot as the " +
               "start of the extension";
    std::string folder;
    std::string extension;
    split_path(file.path, folder, extension);
    std::error_code error;
    for (const auto& item : std::filesystem::directory_iterator(root + folder, error)) {
        const std::string name = item.path().filename().string();
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos ||
            name_compare(std::string_view(name).substr(dot), ".sc") != 0)
            continue;
        if (name_compare(std::string_view(name).substr(0, dot), word) == 0 &&
            name_compare(name, std::string_view(file.path).substr(folder.size())) != 0)
            return shown_word + " would be read as " + shown(name) + ", another script";
    }
    std::string key(word);
    lowercase_name(key);
    const std::string script_name =
        shown(entry_name(model.xref, {entry_type::script, file.script}));
    const std::size_t cut = dos_name_start(script_name);
    const std::string sibling = script_name.substr(0, cut) + key;
    if (model.xref.unresolved_scripts.lookup(model.xref.names, sibling) != nullptr)
        return shown_word + " would be read as " + sibling +
               ", which is played but has no file: those statements would reach it";
    return {};
}

struct edit_list {
    std::map<const script_file*, json> by_file; // TextEdit arrays
};

void add_edit(edit_list& edits, const script_file& file, std::uint32_t start, std::uint32_t end,
              const std::string& text) {
    json& list = edits.by_file[&file];
    if (list.is_null())
        list = json::array();
    list.push_back({{"range", range_json(*file.lines, start, end)}, {"newText", text}});
}

// An open document's edits carry its version, which the client checks them against.
json workspace_edit(const request_context& request, const client_support& client,
                    const edit_list& edits, const json& file_operation) {
    std::vector<std::pair<std::string, const script_file*>> files;
    for (const auto& [file, list] : edits.by_file)
        files.emplace_back(uri_of_path(request.root, file->path), file);
    std::sort(files.begin(), files.end());
    if (client.document_changes) {
        json changes = json::array();
        for (const auto& [uri, file] : files)
            changes.push_back(
                {{"textDocument", {{"uri", uri}, {"version", version_of(request, file->path)}}},
                 {"edits", edits.by_file.at(file)}});
        if (!file_operation.is_null())
            changes.push_back(file_operation);
        return {{"documentChanges", changes}};
    }
    json changes = json::object();
    for (const auto& [uri, file] : files)
        changes[uri] = edits.by_file.at(file);
    return {{"changes", changes}};
}

// The problem statements in live code: any of them might name the script renamed.
int live_problem_statements(const workspace_model& model) {
    int count = 0;
    for (const problem& p : model.xref.problems)
        count += is_live_place(model.xref, p.at) ? 1 : 0;
    return count;
}

void warn_of_problems(const request_context& request, const std::string& old_name) {
    const workspace_model& model = request.model;
    const int count = live_problem_statements(model);
    if (count == 0)
        return;
    const std::string text =
        std::to_string(count) +
        (count == 1 ? " problem statement in live code names its script by an expression: it"
                    : " problem statements in live code name their scripts by expressions: they") +
        " could still name " + old_name + ", which has been renamed";
    if (request.notifications != nullptr)
        request.notifications->push_back(notification_message(
            "window/showMessage", {{"type", MESSAGE_WARNING}, {"message", text}}));
}

// The literals that name the script's file, under any of its names ("menu", ".\\menu"), their
// file-name parts replaced by word as typed.
void add_script_edits(const workspace_model& model, const script_file& file,
                      const std::string& typed, edit_list& edits) {
    const auto index = static_cast<std::uint32_t>(&file - model.files.data());
    for (std::uint32_t fold = 0; fold < model.file_by_script.size(); ++fold) {
        if (model.file_by_script[fold] != index)
            continue;
        for (const occurrence& o : occurrences_of(model, {entry_type::script, fold})) {
            std::uint32_t start = o.start;
            std::uint32_t end = o.end;
            name_part(*o.file->bytes, start, end);
            add_edit(edits, *o.file, start, end, typed);
        }
    }
}

} // namespace

json prepare_rename(const request_context& request, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = file_at(request.model, request.root, params, offset);
    if (file == nullptr)
        refuse("This file is not a script of the application");
    const rename_target target = target_at(request.model, *file, offset);
    if (!target.refusal.empty())
        refuse(target.refusal);
    return {
        {"range", range_json(*file->lines, target.start, target.end)},
        {"placeholder",
         shown(std::string_view(*file->bytes).substr(target.start, target.end - target.start))}};
}

json rename_request(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    std::uint32_t offset = 0;
    const script_file* file = file_at(model, request.root, params, offset);
    if (file == nullptr)
        refuse("This file is not a script of the application");
    const rename_target target = target_at(model, *file, offset);
    if (!target.refusal.empty())
        refuse(target.refusal);
    const std::string typed = params.at("newName").get<std::string>();
    const client_support client = read_client_support(request.client);
    edit_list edits;
    if (target.entry.type == entry_type::procedure) {
        const std::string word = procedure_word(typed);
        std::string why = procedure_name_refusal(model, target.entry, word);
        if (!why.empty())
            refuse(std::move(why));
        for (const occurrence& o : occurrences_of(model, target.entry))
            add_edit(edits, *o.file, o.start, o.end, shown(word));
        return workspace_edit(request, client, edits, nullptr);
    }
    std::string word = utf8_to_cp437(typed);
    if (word.size() > 3 && name_compare(std::string_view(word).substr(word.size() - 3), ".sc") == 0)
        word.resize(word.size() - 3);
    const script_file* renamed = file_of_script(model, target.entry.fold);
    if (renamed == nullptr)
        refuse("The script's file is not known");
    std::string why = script_name_refusal(model, request.root, *renamed, word);
    if (!why.empty())
        refuse(std::move(why));
    add_script_edits(model, *renamed, shown(word), edits);
    json operation = nullptr;
    if (client.document_changes && client.rename_file) {
        std::string folder;
        std::string extension;
        split_path(renamed->path, folder, extension);
        operation = {{"kind", "rename"},
                     {"oldUri", uri_of_path(request.root, renamed->path)},
                     {"newUri", uri_of_path(request.root, folder + word + extension)}};
    }
    warn_of_problems(request, shown(entry_name(model.xref, target.entry)));
    return workspace_edit(request, client, edits, operation);
}

json will_rename_files(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    edit_list edits;
    std::string renamed_names;
    for (const json& change : params.at("files")) {
        const auto old_path = path_of_uri(request.root, change.at("oldUri").get<std::string>());
        const auto new_path = path_of_uri(request.root, change.at("newUri").get<std::string>());
        if (!old_path || !new_path)
            continue;
        const script_file* file = file_of_path(model, *old_path);
        std::string old_folder;
        std::string new_folder;
        std::string extension;
        split_path(*new_path, new_folder, extension);
        if (file == nullptr)
            continue;
        split_path(file->path, old_folder, extension);
        // A file moved to another folder would need every literal's folder part rewritten.
        if (new_folder != old_folder)
            continue;
        std::string word = new_path->substr(new_folder.size());
        if (const std::size_t dot = word.rfind('.'); dot != std::string::npos)
            word.resize(dot);
        if (!script_name_refusal(model, request.root, *file, word).empty())
            continue;
        add_script_edits(model, *file, shown(word), edits);
        renamed_names = shown(entry_name(model.xref, {entry_type::script, file->script}));
    }
    if (edits.by_file.empty())
        return nullptr;
    warn_of_problems(request, renamed_names);
    // Changes alone: the client moves the file itself.
    return workspace_edit(request, client_support{}, edits, nullptr);
}
