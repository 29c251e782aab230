// Completion: procedures where a call can stand, script files inside the literals that name
// scripts.
#include "common/name_field.h"
#include "lsp/documents.h"
#include "lsp/editing.h"
#include "lsp/occurrences.h"
#include "report/text_encoding.h"

#include <algorithm>
#include <filesystem>
#include <set>

using nlohmann::json;

namespace {

// Turns a cursor position into a list of completion items. The script is split into lexemes and
// the one at the cursor decides the path: inside a literal that names a script, the folders under
// the root are walked for script files; in a comment or a text or query body, nothing is offered;
// elsewhere, the word before the cursor is matched against the known procedures. Both paths match
// prefixes without regard to case, replace just the text from the start of the word or literal
// body up to the cursor, and set isIncomplete when the item limit cuts the list.
enum : int { ITEM_FUNCTION = 3, ITEM_FILE = 17, FORMAT_SNIPPET = 2 };

// At most this many items: a letter typed matches thousands of procedures, and the client
// asks again as more is typed.
constexpr std::size_t MOST_ITEMS = 200;
// How deep subfolders are looked into for scripts.
constexpr int FOLDER_DEPTH = 4;

// Compares byte by byte with letter case folded and "/" taken as "\", so "forms/cu" is a prefix of
// "FORMS\custform". An empty prefix matches every text, which is how a cursor with nothing typed
// gets the whole list.
bool starts_folded(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char a = lower_ascii(text[i]);
        char b = lower_ascii(prefix[i]);
        a = a == '/' ? '\\' : a;
        b = b == '/' ? '\\' : b;
        if (a != b)
            return false;
    }
    return true;
}

// The bytes that the scans in both directions from the cursor take as one word; a space, a
// parenthesis, a quote or a line end stops them.
bool is_word_byte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '$' ||
           c == '.' || c == '!' || c == '_';
}

// Whether the literal that begins at start names a script: it follows PLAY, READLIB, PLAY
// IMMEDIATE, AUTOLIB = or a "+" of such an expression.
bool names_a_script(std::string_view text, const std::vector<lexeme>& lexemes,
                    const lexeme* literal) {
    // Begins at the opening quote and steps back over blanks and line ends, so the keyword may
    // stand on an earlier line than its literal.
    std::size_t at = literal->start;
    while (at > 0 && (text[at - 1] == ' ' || text[at - 1] == '\t' || text[at - 1] == '\r' ||
                      text[at - 1] == '\n'))
        --at;
    if (at > 0 && text[at - 1] == '+')
        return true;
    // Walks back from the literal to the nearest lexeme that ends at or before offset, and gives
    // its text only if it is a keyword ending exactly there. Anything else in between gives an
    // empty word, which matches no keyword. The literal must point into lexemes itself, since the
    // walk stops at the vector's first element.
    const auto keyword_before = [&](std::size_t offset) -> std::string_view {
        for (const lexeme* l = literal; l != lexemes.data();) {
            --l;
            if (l->end <= offset)
                return l->kind == lexeme_kind::keyword && l->end == offset
                           ? text.substr(l->start, l->end - l->start)
                           : std::string_view();
        }
        return {};
    };
    const auto is = [](std::string_view word, std::string_view keyword) {
        return !word.empty() && name_compare(word, keyword) == 0;
    };
    // Here at - 1 is the "=" itself; the blanks before it are skipped too, so "AUTOLIB=" and
    // "AUTOLIB =" are both recognised.
    if (at > 0 && text[at - 1] == '=') {
        std::size_t before = at - 1;
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' ||
                              text[before - 1] == '\r' || text[before - 1] == '\n'))
            --before;
        return is(keyword_before(before), "autolib");
    }
    std::string_view word = keyword_before(at);
    // IMMEDIATE alone proves nothing: the keyword before it is fetched and must pass the same test
    // below.
    if (is(word, "immediate")) {
        std::size_t before = at - word.size();
        while (before > 0 && (text[before - 1] == ' ' || text[before - 1] == '\t' ||
                              text[before - 1] == '\r' || text[before - 1] == '\n'))
            --before;
        word = keyword_before(before);
    }
    return is(word, "play") || is(word, "readlib");
}

// The script files under root, as the language names them: "forms\custform". Regular files
// alone (a FIFO of that name is no script); a folder is entered once, however many links lead
// to it, so that a link to a folder above ends no loop.
void list_scripts(const std::string& folder, const std::string& prefix, int depth,
                  std::vector<std::string>& names, std::set<std::string>& entered) {
    std::error_code error;
    // The path with its links resolved is the key in entered, recorded before the folder is read,
    // so a link back to this folder finds it already there and returns.
    const std::string real = std::filesystem::weakly_canonical(folder, error).generic_string();
    if (error || !entered.insert(real).second)
        return;
    std::filesystem::directory_iterator it(folder, error);
    // The error_code forms throw nothing: a folder that cannot be opened adds no names, and a
    // failure midway ends the loop with the names found so far kept.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with('.'))
            continue;
        std::error_code kind_error;
        if (it->is_directory(kind_error)) {
            // The root is listed with depth 4 and each level down takes one off: "a\b\c\d\x" is
            // still found, while a script in a folder below d is not.
            if (depth > 0)
                list_scripts(folder + name + "/", prefix + name + "\\", depth - 1, names, entered);
            continue;
        }
        // The extension is matched in any case and cut off: "Orders.SC" is listed as "Orders".
        if (name.size() > 3 &&
            name_compare(std::string_view(name).substr(name.size() - 3), ".sc") == 0 &&
            it->is_regular_file(kind_error))
            names.push_back(prefix + name.substr(0, name.size() - 3));
    }
}

// A literal's text as the script name it stands for: a doubled backslash is one.
std::string literal_name(std::string_view literal) {
    // A backslash not followed by another is kept as it is, so a literal cut off by the cursor
    // between the two of a pair still reads as one separator.
    std::string name;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        name += literal[i];
        if (literal[i] == '\\' && i + 1 < literal.size() && literal[i + 1] == '\\')
            ++i;
    }
    return name;
}

// A script name as a literal writes it: each backslash doubled.
std::string literal_text(std::string_view name) {
    std::string text;
    for (const char c : name) {
        text += c;
        if (c == '\\')
            text += c;
    }
    return text;
}

// The literal's text up to the cursor is undoubled before matching, because the names from the
// disk hold single backslashes. The edit starts after the opening quote and ends at the cursor,
// leaving what follows it in place.
json script_items(const request_context& request, const script_file& file, std::uint32_t body_start,
                  std::uint32_t offset) {
    const std::string typed =
        literal_name(std::string_view(*file.bytes).substr(body_start, offset - body_start));
    std::vector<std::string> names;
    std::set<std::string> entered;
    list_scripts(request.root, "", FOLDER_DEPTH, names, entered);
    // Sorting and removing duplicates must use the same comparison, as unique drops only
    // neighbours. Names that differ in case alone, such as "Menu.sc" and "menu.sc", become one
    // item.
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return name_compare(a, b) < 0; });
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::string& a, const std::string& b) {
                                return name_compare(a, b) == 0;
                            }),
                names.end());
    json items = json::array();
    bool cut = false;
    for (const std::string& name : names) {
        if (!starts_folded(name, typed))
            continue;
        // Tested only once a further name has matched, so exactly 200 matches are a complete list
        // and the 201st marks it as cut.
        if (items.size() == MOST_ITEMS) {
            cut = true;
            break;
        }
        const std::string label = cp437_to_utf8(name);
        // The label shows "forms\custform", but the inserted text and the filter text carry the
        // doubled form, as the client filters against what stands in the document.
        const std::string written = cp437_to_utf8(literal_text(name));
        items.push_back(
            {{"label", label},
             {"kind", ITEM_FILE},
             {"detail", "script"},
             {"filterText", written},
             {"textEdit",
              {{"range", range_json(*file.lines, body_start, offset)}, {"newText", written}}}});
    }
    return {{"isIncomplete", cut}, {"items", items}};
}

json procedure_items(const request_context& request, const script_file& file,
                     std::uint32_t word_start, std::uint32_t offset) {
    const workspace_model& model = request.model;
    const std::string_view text = *file.bytes;
    const std::string_view typed = text.substr(word_start, offset - word_start);
    // Looks past the rest of the word, so that with the cursor in the middle of "total(" the
    // parenthesis is still seen and no second pair is inserted.
    std::size_t after = offset;
    while (after < text.size() && is_word_byte(text[after]))
        ++after;
    const bool paren_follows = after < text.size() && text[after] == '(';
    json items = json::array();
    bool cut = false;
    // The application's procedures, and in a script it does not reach, that script's own too.
    std::vector<const proc_entry*> procs;
    for (const auto& [key, proc] : model.xref.procs)
        procs.push_back(&proc);
    // The application's procedures go first, then those of this model whose names it lacks, so a
    // name known to both is offered once, from the application.
    if (request.application != nullptr) {
        procs.clear();
        for (const auto& [key, proc] : request.application->xref.procs)
            procs.push_back(&proc);
        for (const auto& [key, proc] : model.xref.procs) {
            const cross_reference& application = request.application->xref;
            if (application.procs.lookup(application.names, proc.name) == nullptr)
                procs.push_back(&proc);
        }
    }
    for (const proc_entry* entry : procs) {
        const proc_entry& proc = *entry;
        // Prefers the spelling of the first definition; the entry's own name serves when there is
        // no definition or its spelling is empty.
        const std::string_view written =
            proc.definitions.empty() || proc.definitions[0].written.empty()
                ? std::string_view(proc.name)
                : proc.definitions[0].written;
        if (!starts_folded(written, typed))
            continue;
        if (items.size() == MOST_ITEMS) {
            cut = true;
            break;
        }
        const std::string label = cp437_to_utf8(written);
        json item = {{"label", label},
                     {"kind", ITEM_FUNCTION},
                     {"detail", cp437_to_utf8(proc.found_in)},
                     {"filterText", label}};
        std::string insert = label;
        if (!paren_follows) {
            // With snippet support, "$0" leaves the cursor between the parentheses; the format
            // must be set with it, or the client would insert "$0" as plain text.
            insert += read_client_support(request.client).snippets ? "($0)" : "()";
            if (read_client_support(request.client).snippets)
                item["insertTextFormat"] = FORMAT_SNIPPET;
        }
        item["textEdit"] = {{"range", range_json(*file.lines, word_start, offset)},
                            {"newText", insert}};
        items.push_back(std::move(item));
    }
    return {{"isIncomplete", cut}, {"items", items}};
}

} // namespace

json completion(const request_context& request, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = file_at(request.model, request.root, params, offset);
    const json none = {{"isIncomplete", false}, {"items", json::array()}};
    if (file == nullptr)
        return none;
    const std::string_view text = *file->bytes;
    const std::vector<lexeme> lexemes =
        lexemes_of(text, request.model.xref.naming == proc_naming::full);
    const lexeme* at = lexeme_at(lexemes, offset);
    if (at != nullptr && at->kind == lexeme_kind::literal && offset > at->start) {
        // The length test keeps a lone quote from counting as its own closing one. For "ab" at
        // offsets 10 to 14, a cursor at 14 is behind the literal and gets nothing, one at 13 is
        // still inside; an unclosed literal completes up to its end.
        const bool closed = at->end - at->start >= 2 && text[at->end - 1] == '"';
        if (closed && offset == at->end)
            return none;
        if (!names_a_script(text, lexemes, at))
            return none;
        return script_items(request, *file, at->start + 1, offset);
    }
    if (at != nullptr && offset > at->start &&
        (at->kind == lexeme_kind::comment || at->kind == lexeme_kind::text_body ||
         at->kind == lexeme_kind::query_body))
        return none;
    std::uint32_t word_start = offset;
    while (word_start > 0 && is_word_byte(text[word_start - 1]))
        --word_start;
    // A word must begin with a letter; after PROC stands a new name, not a call.
    if (word_start < offset && !((text[word_start] >= 'A' && text[word_start] <= 'Z') ||
                                 (text[word_start] >= 'a' && text[word_start] <= 'z')))
        return none;
    // Moves at to the last lexeme that ends at or before the word. If there is none, at keeps its
    // earlier value, which is why its end and null are tested again below.
    for (const lexeme& l : lexemes) {
        if (l.end > word_start)
            break;
        at = &l;
    }
    // Only a PROC on the same line counts: after a line break the word is offered procedures as
    // usual.
    if (at != nullptr && at->end <= word_start && at->kind == lexeme_kind::keyword &&
        name_compare(text.substr(at->start, at->end - at->start), "proc") == 0 &&
        text.substr(at->end, word_start - at->end).find('\n') == std::string_view::npos)
        return none;
    return procedure_items(request, *file, word_start, offset);
}
