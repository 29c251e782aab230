// Renaming a procedure or a script everywhere the application writes it.
#include "common/dos_files.h"
#include "common/name_field.h"
#include "lsp/documents.h"
#include "lsp/editing.h"
#include "lsp/occurrences.h"
#include "lsp/protocol.h"
#include "lsp/rename_proof.h"
#include "report/text_encoding.h"
#include "xref/liveness.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

using nlohmann::json;

namespace {

// 2 is the Warning value of the language server protocol's MessageType, sent as the "type" of
// window/showMessage.
enum : int { MESSAGE_WARNING = 2 };

// Ends the request by exception, so a plan half built is dropped with the stack. The [[noreturn]]
// lets callers use a pointer right after the null check that refuses. will_rename_files catches
// the exception around the planning of one file and turns it into a message.
[[noreturn]] void refuse(std::string why) { throw request_refused{std::move(why)}; }

// What the cursor stands on, for a rename: an entry and the span to replace, or why not.
struct rename_target {
    // Stays at its default, as do start and end, when target_at refuses: read refusal before using
    // any of the three.
    entry_id entry{};
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    std::string refusal; // empty: entry and span stand
};

// The last three kinds give an empty string because target_at words their refusals itself before
// it comes here. A new kind of lexeme needs a case in one of the two places.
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

// Works in two stages. With no entity under the cursor the text is split into lexemes, purely to
// say what does stand there; with one, the entries that have nothing behind them to rename are
// turned away. What passes has a definition or a file, and its span is the text to replace.
rename_target target_at(const workspace_model& model, const script_file& file,
                        std::uint32_t offset) {
    rename_target target;
    const std::optional<script_token> token = token_at(model, file, offset);
    const entity e = token ? entity_of_token(model, *token) : std::nullopt;
    // A problem token is refused even when an entity was found for it. The role can be read here
    // because e is set only when token is.
    if (!e || token->role == token_role::problem) {
        const std::vector<lexeme> lexemes =
            lexemes_of(*file.bytes, model.xref.naming == proc_naming::full);
        const lexeme* at = lexeme_at(lexemes, offset);
        const std::string text =
            at != nullptr
                ? shown(std::string_view(*file.bytes).substr(at->start, at->end - at->start))
                : std::string();
        // The missing lexeme must be tested first: the branches after it read at->kind.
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
    // The name as the model holds it, which can differ in case or length from what is typed at the
    // cursor; the refusals below quote this one.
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
    // A script may be written with a folder or an extension around its name. name_part narrows
    // start and end in place, so the editor offers and replaces the file-name part alone.
    if (e->type == entry_type::script)
        name_part(*file.bytes, target.start, target.end);
    return target;
}

// Without "()" typed after it, and as the script's bytes.
std::string procedure_word(std::string typed) {
    // "Total()" becomes "Total". The parentheses go before the conversion to code page 437, and
    // from there on lengths and comparisons count the bytes a script would hold.
    if (typed.ends_with("()"))
        typed.resize(typed.size() - 2);
    return utf8_to_cp437(typed);
}

// Why a procedure cannot be named word, or nothing.
std::string procedure_name_refusal(const workspace_model& model, const entry_id& entry,
                                   std::string_view word) {
    // Tests run from the spelling of the word to its meaning in the model, and the first that
    // fails gives the reason. The caller must pass the word already stripped of "()" and
    // converted, as procedure_word leaves it.
    const std::string shown_word = shown(word);
    if (word.empty())
        return "A procedure needs a name";
    // The first character must be a letter; the loop then holds all of them to the wider set. The
    // ranges are spelled out in ASCII, so accented letters of code page 437 are refused whatever
    // the locale.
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
    // Builds the key the model files procedures under: cut to the length the naming keeps,
    // capitalized, "()" added. Were that length 8, "CustomerList" and "CustomerLine" would both
    // give "Customer()" and so be one procedure.
    std::string key(word.substr(0, proc_name_length(model.xref.naming)));
    capitalize_name(key);
    key += "()";
    const std::uint32_t fold = find_fold(model.xref.names, key);
    // The same fold as the entry's own is no clash: it is a change of case, or of letters past the
    // length kept. NO_NAME means that nothing in the model bears the key.
    if (fold != NO_NAME && fold != entry.fold) {
        if (const proc_entry* other = model.xref.procs.lookup_fold(fold))
            return shown_word + " would be read as " + shown(other->name) +
                   ", another procedure, defined in " + shown(other->found_in);
        // A name that is called but has no definition is taken too: giving it one would turn calls
        // that now lead nowhere into calls of this procedure.
        if (model.xref.unresolved_procs.lookup_fold(fold) != nullptr)
            return shown_word + " would be read as " + shown(key) +
                   ", which is called but defined nowhere: those calls would call it";
    }
    return {};
}

// The folder of a file, relative to the root ("" or ending in "/"), and its extension.
void split_path(std::string_view path, std::string& folder, std::string& extension) {
    // "sub/orders.sc" gives "sub/" and ".sc"; "orders" gives two empty strings. The dot is sought
    // after the last slash, so a dot in a folder's name is not taken for the start of an
    // extension.
    const std::size_t slash = path.rfind('/');
    folder = slash == std::string_view::npos ? "" : std::string(path.substr(0, slash + 1));
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    extension = dot == std::string_view::npos ? "" : std::string(name.substr(dot));
}

// The names DOS keeps for its devices: a file of that name is the device.
bool is_device_name(std::string_view word) {
    for (const std::string_view device : {"con", "prn", "aux", "nul", "clock$"}) {
        if (name_compare(word, device) == 0)
            return true;
    }
    // COM1 to COM9 and LPT1 to LPT9, in either case. The size is tested first, so word[3] exists
    // when it is read.
    return word.size() == 4 &&
           (name_compare(word.substr(0, 3), "com") == 0 ||
            name_compare(word.substr(0, 3), "lpt") == 0) &&
           word[3] >= '1' && word[3] <= '9';
}

// The longest file name DOS holds before its extension.
constexpr std::size_t DOS_NAME_LENGTH = 8;

// Why a script cannot be named word in folder (relative to the root, "" or ending in "/"),
// its file being file; or nothing.
std::string script_name_refusal(const workspace_model& model, const std::string& root,
                                const script_file& file, const std::string& folder,
                                std::string_view word) {
    // Three groups of tests: the characters and length DOS allows, the files now in the target
    // folder, and the names the model knows but found no file for. The word comes without its
    // extension; with one, it would be refused for its dot.
    const std::string shown_word = shown(word);
    if (word.empty())
        return "A script needs a name";
    for (const char c : word) {
        // Without the cast, letters above 127 would be negative where char is signed, pass for
        // less than a blank and be refused.
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || std::string_view("\\/:*?\"<>|+,;=[]").find(c) != std::string_view::npos)
            return shown_word + " cannot name a script: a DOS file name holds no blank and none " +
                   "of \\ / : * ? \" < > | + , ; = [ ]";
    }
    if (word.find('.') != std::string_view::npos)
        return shown_word + " cannot name a script: the language would read its dot as the " +
               "start of the extension";
    if (word.find('(') != std::string_view::npos)
        return shown_word + " cannot name a script: a name with \"(\" is taken for a " +
               "procedure call";
    if (word.size() > DOS_NAME_LENGTH)
        return shown_word + " cannot name a script: DOS holds at most " +
               std::to_string(DOS_NAME_LENGTH) + " characters before the extension";
    if (is_device_name(word))
        return shown_word + " cannot name a script: DOS keeps that name for a device";
    // Passed to the iterator so that a folder that cannot be opened gives an empty range instead
    // of an exception; the loop then finds no clash.
    std::error_code error;
    std::string own_folder;
    std::string extension;
    split_path(file.path, own_folder, extension);
    // The disk is read, not the model, so that a script file the application does not reach yet
    // still counts as taken.
    for (const auto& item : std::filesystem::directory_iterator(root + folder, error)) {
        const std::string name = item.path().filename().string();
        const std::size_t dot = name.rfind('.');
        if (dot == std::string::npos ||
            name_compare(std::string_view(name).substr(dot), ".sc") != 0)
            continue;
        // A match in the script's own folder is passed over when it is the script's own file: that
        // is how "orders" may become "Orders". In another folder a match is another file, whatever
        // its name.
        if (name_compare(std::string_view(name).substr(0, dot), word) == 0 &&
            (folder != own_folder ||
             name_compare(name, std::string_view(file.path).substr(own_folder.size())) != 0))
            return shown_word + " would be read as " + shown(folder + name) + ", another script";
    }
    std::string key(word);
    lowercase_name(key);
    const std::string script_name =
        std::string(entry_name(model.xref, {entry_type::script, file.script}));
    // The script's name up to its file-name part is kept and the new word put after it:
    // "sub\orders" renamed to "Bill" is looked up as "sub\bill".
    const std::size_t cut = dos_name_start(script_name);
    const std::string sibling = script_name.substr(0, cut) + key;
    if (model.xref.unresolved_scripts.lookup(model.xref.names, sibling) != nullptr)
        return shown_word + " would be read as " + shown(sibling) +
               ", which is played but has no file: those statements would reach it";
    return {};
}

// The edits of one file, by the offset each starts at: one edit per place, however many
// names reach the file.
struct file_edits {
    // The text the offsets below count in. It is shared with the model's copy, and null until
    // add_edit puts the first edit in.
    std::shared_ptr<const std::string> bytes;
    std::shared_ptr<const text_lines> lines;
    // Ordered by start, which lets texts_of build the new text in one pass. The replacement is
    // kept as UTF-8, as the client gets it.
    std::map<std::uint32_t, std::pair<std::uint32_t, std::string>> by_start; // start: end, text
};

// A rename's edits and the move of a file, with what the model's names become.
struct rename_plan {
    std::map<std::string, file_edits> files;    // by normal path
    std::map<std::string, std::string> real_of; // a file's path as the system resolves it: files
    std::vector<std::pair<std::string, std::string>> moves; // of files renamed: old, new path
    // Old name to new name for scripts and procedures, in the model's own spelling; prove_rename
    // compares the application left by the edits against it.
    renamed_names names;
};

// The file a path names, links and "." and ".." resolved.
std::string real_path(const std::string& root, const std::string& path) {
    // weakly_canonical accepts a path whose last parts do not exist. When it fails, the path is
    // used unresolved, so the edit is still filed under some key.
    std::error_code error;
    const std::filesystem::path real =
        std::filesystem::weakly_canonical(path.starts_with('/') ? path : root + path, error);
    return error ? root + path : real.generic_string();
}

// The one way edits enter a plan. Offsets are in bytes of text, from start up to but not including
// end, and replacement is UTF-8.
void add_edit(rename_plan& plan, const std::string& root, const std::string& path,
              const kept_text& text, std::uint32_t start, std::uint32_t end,
              const std::string& replacement) {
    // The same file under two paths (a link, "sub/../x.sc") takes its edits once, by the
    // first path.
    const std::string real = real_path(root, path);
    const auto [known, fresh] = plan.real_of.try_emplace(real, path);
    file_edits& edits = plan.files[known->second];
    if (edits.bytes == nullptr) {
        edits.bytes = text.bytes;
        edits.lines = text.lines;
    }
    // try_emplace keeps the first edit at an offset, so a place reached through two references is
    // not replaced twice.
    edits.by_start.try_emplace(start, end, replacement);
}

kept_text text_of(const script_file& file) { return {file.bytes, file.lines}; }

// The texts the plan leaves, for its proof.
renamed_texts texts_of(const rename_plan& plan) {
    // Copies what lies between the edits and puts the replacements in. For PLAY "orders" with an
    // edit from 6 to 12, bytes 0 to 5 are copied, the new name is added, and copying goes on at
    // 12.
    renamed_texts texts;
    for (const auto& [path, edits] : plan.files) {
        std::string text;
        std::uint32_t at = 0;
        for (const auto& [start, edit] : edits.by_start) {
            // at is the end of the edit before. An edit may begin exactly there, but one beginning
            // earlier would replace bytes already replaced.
            if (start < at)
                refuse("Two edits of " + shown(path) + " overlap: the rename is not made");
            text.append(*edits.bytes, at, start - at);
            // Back to code page 437, the encoding of the bytes around it; the proof reads this
            // text as a script.
            text += utf8_to_cp437(edit.second);
            at = edit.first;
        }
        text.append(*edits.bytes, at);
        texts.edited.emplace(path, std::move(text));
    }
    texts.moves = plan.moves;
    return texts;
}

// The ranges all refer to the text before any edit, as the protocol wants for a list of edits, so
// none is shifted by the length of those before it.
json text_edits(const file_edits& edits) {
    json list = json::array();
    for (const auto& [start, edit] : edits.by_start)
        list.push_back(
            {{"range", range_json(*edits.lines, start, edit.first)}, {"newText", edit.second}});
    return list;
}

// An open document's edits carry its version, which the client checks them against.
json workspace_edit(const request_context& request, const client_support& client,
                    const rename_plan& plan, bool with_move) {
    // Gives one of the protocol's two forms. documentChanges can hold versions and file renames;
    // the plain changes map has room for neither, which is why rename_request refuses a rename
    // that needs a move before it gets here without that support.
    const std::string& root = request.root;
    if (client.document_changes) {
        json changes = json::array();
        for (const auto& [path, edits] : plan.files)
            changes.push_back(
                {{"textDocument",
                  {{"uri", uri_of_path(root, path)}, {"version", version_of(request, path)}}},
                 {"edits", text_edits(edits)}});
        // Moves follow the text edits because the client carries the list out in order, and the
        // edits address files by their old URIs.
        for (const auto& [from, to] : with_move ? plan.moves : decltype(plan.moves){})
            changes.push_back({{"kind", "rename"},
                               {"oldUri", uri_of_path(root, from)},
                               {"newUri", uri_of_path(root, to)}});
        return {{"documentChanges", changes}};
    }
    json changes = json::object();
    for (const auto& [path, edits] : plan.files)
        changes[uri_of_path(root, path)] = text_edits(edits);
    return {{"changes", changes}};
}

// The problem statements in live code: any of them might name the script renamed.
int live_problem_statements(const workspace_model& model) {
    // Statements in dead code are left out: they do not run, so they cannot play the old name.
    int count = 0;
    for (const problem& p : model.xref.problems)
        count += is_live_place(model.xref, p.at) ? 1 : 0;
    return count;
}

// To be called once the rename is sure to go ahead: the text says that the script has been
// renamed. It informs and does not stop anything, since the expressions cannot be followed to a
// name.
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

// Lets will_rename_files say why one file is left out and go on with the rest, where refuse would
// end the whole request.
void tell(const request_context& request, const std::string& text) {
    if (request.notifications != nullptr)
        request.notifications->push_back(notification_message(
            "window/showMessage", {{"type", MESSAGE_WARNING}, {"message", text}}));
}

// The additional scripts file as the model read it, and its path; null when it read none.
const kept_text* scripts_file_text(const workspace_model& model, const std::string& root,
                                   std::string& path) {
    // path is written on success alone. will_rename_files counts on that: an empty path there
    // means that there is no such file to look for.
    if (model.settings.scripts_file.empty())
        return nullptr;
    real_file_system disk(root);
    dos_files files(disk);
    // The setting is looked up on disk as a DOS path, and taken as it is written when nothing is
    // found. Both sides are then brought to normal form, as the model may hold the text under
    // another spelling of the path.
    const std::optional<std::string>& found = find_dos_path(files, model.settings.scripts_file);
    const std::string wanted = normal_path(root, found ? *found : model.settings.scripts_file);
    for (const auto& [read, text] : model.texts) {
        if (normal_path(root, read) == wanted) {
            path = wanted;
            return &text;
        }
    }
    return nullptr;
}

// The offset in the file's bytes of an offset in its text read as DOS text (CR LF as LF).
std::uint32_t raw_offset(std::string_view bytes, std::uint32_t dos_offset) {
    // A CR before LF is stepped over without being counted. In "a\r\nb" the b is at DOS offset 2,
    // and the loop stops at byte 3. An offset past the end gives the size of the text.
    std::uint32_t dos = 0;
    std::size_t i = 0;
    for (; i < bytes.size() && dos < dos_offset; ++i) {
        if (!(bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n'))
            ++dos;
    }
    return static_cast<std::uint32_t>(i);
}

// Written out instead of calling isspace, which depends on the locale and is undefined for the
// negative values a plain char can have.
bool is_white(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// A script name written in a literal or a line of the scripts file: each backslash doubled, as
// both read a doubled one as one.
std::string written_folder(std::string_view folder) {
    std::string text;
    for (const char c : folder) {
        if (c == '/' || c == '\\')
            text += "\\\\";
        else
            text += c;
    }
    return text;
}

// A script's name with its file-name part replaced: word, and the folder too when moved.
std::string renamed_script(std::string_view name, const std::optional<std::string>& folder,
                           std::string_view word) {
    // Gives the name in the model's form, lower case with backslashes. "sub\orders" with the word
    // "Bills" becomes "sub\bills", and with the folder "new/" it becomes "new\bills".
    std::uint32_t start = 0;
    auto end = static_cast<std::uint32_t>(name.size());
    name_part(name, start, end);
    std::string key(word);
    lowercase_name(key);
    std::string prefix(name.substr(0, start));
    // No folder and an empty folder differ: the first keeps the prefix the name has, the second
    // means a move to the root and drops it.
    if (folder) {
        prefix.clear();
        for (const char c : *folder)
            prefix += c == '/' ? '\\' : c;
        lowercase_name(prefix);
    }
    return prefix + key + std::string(name.substr(end));
}

// The edits that make file's script word, in folder when it moves (relative to the root,
// "" or ending in "/"): every literal and every line of the scripts file that names the file,
// in whatever spelling; and what the names become.
void plan_script(const workspace_model& model, const std::string& root, const script_file& file,
                 const std::optional<std::string>& folder, const std::string& word,
                 rename_plan& plan) {
    // First collects the scripts that stand for this file, then walks the references to them and
    // adds an edit for each one written as a literal or as a line of the scripts file. The caller
    // adds the move itself and must prove the plan afterwards.
    const cross_reference& xref = model.xref;
    const name_table& names = xref.names;
    const std::string target = real_path(root, file.path);
    // With no slash in the path rfind gives npos, and npos + 1 is 0, so the whole path is taken.
    const std::string_view file_name = std::string_view(file.path).substr(file.path.rfind('/') + 1);
    // Every script whose file this is, under any name ("orders", ".\\orders", "sub\\..\\x").
    std::set<std::uint32_t> scripts;
    for (const auto& [key, entry] : xref.scripts) {
        if (entry.file.empty())
            continue;
        const std::string_view name =
            std::string_view(entry.file).substr(entry.file.rfind('/') + 1);
        // The file names are compared first because that is cheap; real_path asks the disk and is
        // left for those that match.
        if (name_compare(name, file_name) != 0 || real_path(root, entry.file) != target)
            continue;
        const std::uint32_t fold = find_fold(names, entry.name);
        scripts.insert(fold);
        // Recorded for each name of the file, whether or not a reference uses it, since the model
        // built from the new texts is compared by names.
        plan.names.scripts.emplace(std::string(entry.name),
                                   renamed_script(entry.name, folder, word));
    }
    // Tested before any edit is planned. The start of the application is named outside the
    // scripts, where no edit made here would reach it.
    if (scripts.count(find_fold(names, xref.first_script)) != 0)
        refuse(shown(xref.first_script) +
               " is the first script, where the application starts: the settings (or main.sc, "
               "when they name none) would still name the old file");
    // Without a move the literal keeps its own folder and this is the bare word; with one it
    // replaces the folder and the name together. It has no extension, as the edits below stop
    // before it.
    const std::string new_text = shown((folder ? written_folder(*folder) : std::string()) + word);
    std::string list_path;
    const kept_text* list = nullptr;
    // Tells "not looked for yet" from "looked for and not found", so the scripts file is sought at
    // most once, and not at all when no reference comes from it.
    bool list_sought = false;
    for (const reference& ref : xref.references) {
        if (!ref.resolved || scripts.count(names.fold(ref.target)) == 0)
            continue;
        if (ref.kind == reference_kind::additional_file) {
            if (!list_sought) {
                list = scripts_file_text(model, root, list_path);
                list_sought = true;
            }
            // Leaving this line unedited would make the scripts file name a file that is gone, so
            // the whole rename stops.
            if (list == nullptr)
                refuse("The additional scripts file names " + shown(names.text(ref.target)) +
                       " but could not be read again: the rename is not made");
            const std::string_view bytes = *list->bytes;
            // The reference's offset counts CR LF as one character, while edits count bytes of the
            // file.
            const std::uint32_t line = raw_offset(bytes, ref.from.offset);
            std::uint32_t end = line;
            while (end < bytes.size() && !is_white(bytes[end]))
                ++end;
            const std::string_view piece = bytes.substr(line, end - line);
            const std::size_t name = dos_name_start(piece);
            // Sought from the start of the name, so the dot of a leading ".\" is not taken for the
            // extension. In .\orders.sc the name starts at 2 and the dot is at 8: bytes 2 to 7 are
            // replaced and ".sc" stays.
            const std::size_t dot = piece.find('.', name);
            const auto stop =
                static_cast<std::uint32_t>(dot == std::string_view::npos ? piece.size() : dot);
            add_edit(plan, root, list_path, *list,
                     folder ? line : line + static_cast<std::uint32_t>(name), line + stop,
                     new_text);
            continue;
        }
        if (ref.kind != reference_kind::play && ref.kind != reference_kind::readlib &&
            ref.kind != reference_kind::autolib)
            continue;
        const script_file* in = file_of_script(model, ref.from.script);
        if (in == nullptr)
            continue;
        std::uint32_t start = ref.from.offset;
        std::uint32_t end = token_end(*in->bytes, start);
        // The start of the literal's text, kept before name_part moves start on to the file name.
        // A move to another folder replaces from here, so that the old folder goes too.
        const std::uint32_t body = start;
        name_part(*in->bytes, start, end);
        add_edit(plan, root, in->path, text_of(*in), folder ? body : start, end, new_text);
    }
}

// The edits that rename a procedure: every place written with the word at the cursor, the
// whole word (in the report's naming, longer words that share its key are other words).
void plan_procedure(const workspace_model& model, const std::string& root, const entry_id& entry,
                    std::string_view at_cursor, const std::string& word, rename_plan& plan) {
    // Spellings that share the procedure's key but are other words. They are gathered over all
    // occurrences, and one is enough to refuse below.
    std::set<std::string> others;
    for (const occurrence& o : occurrences_of(model, entry)) {
        const std::string_view written =
            std::string_view(*o.file->bytes).substr(o.start, o.end - o.start);
        // name_compare ignores case, so NextId and NEXTID are both renamed; what differs by more
        // than case is not touched.
        if (name_compare(written, at_cursor) != 0) {
            others.insert(shown(written));
            continue;
        }
        add_edit(plan, root, o.file->path, text_of(*o.file), o.start, o.end, shown(word));
    }
    const std::string name(entry_name(model.xref, entry));
    // Editing the word at the cursor alone would leave the other spelling under the old key, a
    // procedure of its own or a call to nothing.
    if (!others.empty())
        refuse(shown(at_cursor) + " and " + *others.begin() + " are one procedure, " + shown(name) +
               ", in the report's naming: renaming " + shown(at_cursor) + " alone would part them");
    // The same steps as in procedure_name_refusal: the two must agree, or the proof would look for
    // a name that was not the one checked.
    std::string key = word.substr(0, std::min(word.size(), proc_name_length(model.xref.naming)));
    capitalize_name(key);
    plan.names.procs.emplace(name, key + "()");
}

// The plan proven: refused, with the reason, unless the application it leaves is the model's
// with the names changed.
void prove(const request_context& request, const rename_plan& plan) {
    // The last gate before edits are handed out. It covers what the name tests cannot foresee, by
    // comparing the application as it would be with the model.
    const std::string why =
        prove_rename(request.model, request.root, texts_of(plan), plan.names, request.cache);
    if (!why.empty())
        refuse("The rename is not made: " + why);
}

} // namespace

// Uses the same target_at as rename_request, so what cannot be renamed is refused before the user
// types anything. The new name itself is tested later.
json prepare_rename(const request_context& request, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = file_at(request.model, request.root, params, offset);
    if (file == nullptr)
        refuse("This file is not a script of the application");
    const rename_target target = target_at(request.model, *file, offset);
    if (!target.refusal.empty())
        refuse(target.refusal);
    // The placeholder is the text as written at the cursor, so a change of case starts from the
    // script's spelling and not from the report's.
    return {
        {"range", range_json(*file->lines, target.start, target.end)},
        {"placeholder",
         shown(std::string_view(*file->bytes).substr(target.start, target.end - target.start))}};
}

// Finds the target again from the position, as nothing is kept from prepare_rename. Then in order:
// test the new name, plan the edits, prove them, and only then warn and answer. A refusal at any
// step leaves nothing changed, since the edits exist only in the answer.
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
    rename_plan plan;
    if (target.entry.type == entry_type::procedure) {
        const std::string word = procedure_word(typed);
        std::string why = procedure_name_refusal(model, target.entry, word);
        if (!why.empty())
            refuse(std::move(why));
        const std::string_view at_cursor =
            std::string_view(*file->bytes).substr(target.start, target.end - target.start);
        plan_procedure(model, request.root, target.entry, at_cursor, word, plan);
        prove(request, plan);
        return workspace_edit(request, client, plan, false);
    }
    std::string word = utf8_to_cp437(typed);
    // "bills.sc" is taken as "bills". A bare ".sc" is left as it is and then refused for its dot.
    if (word.size() > 3 && name_compare(std::string_view(word).substr(word.size() - 3), ".sc") == 0)
        word.resize(word.size() - 3);
    // The file of the script named at the cursor, which is often not the file the cursor is in.
    const script_file* renamed = file_of_script(model, target.entry.fold);
    if (renamed == nullptr)
        refuse("The script's file is not known");
    std::string folder;
    std::string extension;
    split_path(renamed->path, folder, extension);
    std::string why = script_name_refusal(model, request.root, *renamed, folder, word);
    if (!why.empty())
        refuse(std::move(why));
    // The path without folder and extension: "sub/orders.sc" has 13 characters, and less 4 and 3
    // that leaves the 6 of "orders".
    const std::string old_word(
        std::string_view(renamed->path)
            .substr(folder.size(), renamed->path.size() - folder.size() - extension.size()));
    // Both are needed: the rename of a file is an entry of its own kind in the documentChanges
    // list.
    const bool can_move = client.document_changes && client.rename_file;
    // A new case needs no new file: the names are matched without regard to case.
    if (name_compare(old_word, word) != 0 || (can_move && old_word != word)) {
        if (!can_move)
            refuse("This editor cannot rename files in a rename (it offers no RenameFile "
                   "operation): rename " +
                   shown(renamed->path) +
                   " in the editor's files instead, and its literals "
                   "follow it");
        // The folder and the extension are kept as the disk has them, so a file ending in ".SC"
        // still does.
        plan.moves.emplace_back(renamed->path, folder + word + extension);
    }
    plan_script(model, request.root, *renamed, std::nullopt, word, plan);
    prove(request, plan);
    warn_of_problems(request, shown(entry_name(model.xref, target.entry)));
    return workspace_edit(request, client, plan, true);
}

// Answers a rename made in the editor's file list, which the client carries out itself. Nothing is
// refused here: a file whose literals cannot follow is reported and left out, the others go on,
// and null means that there are no edits to make.
json will_rename_files(const request_context& request, const json& params) {
    const workspace_model& model = request.model;
    rename_plan all;
    std::string renamed_names;
    std::string list_path;
    scripts_file_text(model, request.root, list_path);
    for (const json& change : params.at("files")) {
        const auto old_path = path_of_uri(request.root, change.at("oldUri").get<std::string>());
        const auto new_path = path_of_uri(request.root, change.at("newUri").get<std::string>());
        if (!old_path || !new_path || *old_path == *new_path)
            continue;
        const std::string moving = shown(*old_path) + " to " + shown(*new_path);
        // This file is named in the settings, not in a script, so no edit can follow it; the user
        // is told to change the setting.
        if (!list_path.empty() && *old_path == list_path) {
            tell(request, "kobril: " + shown(*old_path) +
                              " is the additional scripts file the settings name: name " +
                              shown(*new_path) + " there too");
            continue;
        }
        const script_file* file = file_of_path(model, *old_path);
        if (file == nullptr)
            continue;
        std::string old_folder;
        std::string new_folder;
        std::string extension;
        split_path(*new_path, new_folder, extension);
        // Besides its message, this makes sure that the new name holds a dot, which the cut of
        // word further down relies on.
        if (name_compare(extension, ".sc") != 0) {
            tell(request, "kobril: moving " + moving +
                              ": it would no longer be a script file; "
                              "its literals are left as they are");
            continue;
        }
        split_path(file->path, old_folder, extension);
        // Paths are relative to the root, so a leading "../" or "/" marks a place outside it.
        if (new_path->starts_with("../") || new_path->starts_with('/')) {
            tell(request, "kobril: moving " + moving +
                              ": it would leave the application's folder; its literals are left "
                              "as they are");
            continue;
        }
        std::string word = new_path->substr(new_folder.size());
        word.resize(word.rfind('.'));
        std::string why = script_name_refusal(model, request.root, *file, new_folder, word);
        // A plan of its own for each file: if it fails, nothing of it has reached the joint plan.
        rename_plan plan;
        // The move goes in before the proof, which needs the file at its new path to judge the
        // edited names.
        plan.moves.emplace_back(file->path, *new_path);
        if (why.empty()) {
            try {
                plan_script(model, request.root, *file,
                            new_folder == old_folder ? std::nullopt
                                                     : std::optional<std::string>(new_folder),
                            word, plan);
                why = prove_rename(model, request.root, texts_of(plan), plan.names, request.cache);
            } catch (const request_refused& refusal) {
                // Keeps the reason of a refusal thrown while planning, so that it is told in the
                // same way as a failed name test or proof.
                why = refusal.message;
            }
        }
        if (!why.empty()) {
            tell(request,
                 "kobril: moving " + moving + ": " + why + "; its literals are left as they are");
            continue;
        }
        for (auto& [path, edits] : plan.files) {
            file_edits& into = all.files[path];
            if (into.bytes == nullptr) {
                into.bytes = edits.bytes;
                into.lines = edits.lines;
            }
            // Two moved scripts may be named in one file: their edits are joined by offset, and an
            // offset already present keeps its first edit.
            into.by_start.merge(edits.by_start);
        }
        all.names.scripts.merge(plan.names.scripts);
        all.moves.push_back(plan.moves.front());
        renamed_names = shown(entry_name(model.xref, {entry_type::script, file->script}));
    }
    // Each move stands alone; together they must stand too.
    if (all.moves.size() > 1) {
        // The plans were proven one at a time against the present application; a clash between two
        // moves, such as two files given the same new name, can show only with all of them
        // applied.
        if (const std::string why =
                prove_rename(model, request.root, texts_of(all), all.names, request.cache);
            !why.empty()) {
            tell(request, "kobril: these files moved together: " + why +
                              "; their literals are left as they are");
            // The joined edits are not taken apart again, so all of them are given up, including
            // those of moves that stood alone.
            return nullptr;
        }
    }
    // A moved script may be named nowhere; the answer is then null and no warning is sent.
    if (all.files.empty())
        return nullptr;
    warn_of_problems(request, renamed_names);
    // Changes alone: the client moves the file itself.
    return workspace_edit(request, client_support{}, all, false);
}
