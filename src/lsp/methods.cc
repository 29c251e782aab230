// The one table of the server's methods, and what their handlers share.
#include "lsp/methods.h"

#include "lsp/editing.h"

#include "report/text_encoding.h"

#include <initializer_list>

using nlohmann::json;

// Requests first, then notifications; initialize, shutdown and exit are the loop's own.
// A plain array: the compiler keeps it read-only, where a std::array of the same lands in writable
// data.
static constexpr server_method METHODS[] = {
    {.name = "textDocument/definition",
     .answer = definition_request,
     .capability = "definitionProvider"},
    {.name = "textDocument/references",
     .answer = references_request,
     .capability = "referencesProvider"},
    {.name = "textDocument/prepareCallHierarchy",
     .answer = prepare_call_hierarchy,
     .capability = "callHierarchyProvider"},
    {.name = "callHierarchy/incomingCalls", .write = incoming_calls},
    {.name = "callHierarchy/outgoingCalls", .write = outgoing_calls},
    {.name = "textDocument/hover", .answer = hover_request, .capability = "hoverProvider"},
    {.name = "textDocument/documentSymbol",
     .answer = document_symbols,
     .capability = "documentSymbolProvider"},
    {.name = "workspace/symbol",
     .write = workspace_symbols,
     .capability = "workspaceSymbolProvider"},
    {.name = "textDocument/prepareRename", .answer = prepare_rename},
    {.name = "textDocument/rename",
     .answer = rename_request,
     .capability = "renameProvider",
     .capability_value = RENAME_CAPABILITY},
    {.name = "workspace/willRenameFiles",
     .answer = will_rename_files,
     .capability = "workspace",
     .capability_value = FILE_OPERATIONS_CAPABILITY},
    {.name = "textDocument/completion",
     .answer = completion,
     .capability = "completionProvider",
     .capability_value = COMPLETION_CAPABILITY},
    {.name = "textDocument/documentHighlight",
     .answer = document_highlight,
     .capability = "documentHighlightProvider"},
    {.name = "textDocument/foldingRange",
     .answer = folding_ranges,
     .capability = "foldingRangeProvider"},
    {.name = "textDocument/semanticTokens/full",
     .answer = semantic_tokens_full,
     .capability = "semanticTokensProvider",
     .capability_value = SEMANTIC_TOKENS_CAPABILITY},
    {.name = "textDocument/semanticTokens/full/delta", .answer = semantic_tokens_delta},
    {.name = "textDocument/semanticTokens/range", .answer = semantic_tokens_range},
    {.name = "textDocument/codeAction",
     .answer = code_actions,
     .capability = "codeActionProvider",
     .capability_value = CODE_ACTION_CAPABILITY},
    {.name = "textDocument/diagnostic",
     .answer = document_diagnostic,
     .capability = "diagnosticProvider",
     .capability_value = R"({"identifier":"kobril","interFileDependencies":true,)"
                         R"("workspaceDiagnostics":true})"},
    {.name = "workspace/diagnostic", .answer = workspace_diagnostic},
    {.name = "textDocument/codeLens",
     .answer = code_lenses,
     .capability = "codeLensProvider",
     .capability_value = R"({"resolveProvider": false})"},
    {.name = "textDocument/documentLink",
     .answer = document_links,
     .capability = "documentLinkProvider",
     .capability_value = R"({"resolveProvider": false})"},
    {.name = "textDocument/signatureHelp",
     .answer = signature_help,
     .capability = "signatureHelpProvider",
     .capability_value = R"({"triggerCharacters": ["(", ","]})"},
    {.name = "textDocument/inlayHint", .answer = inlay_hints, .capability = "inlayHintProvider"},
    {.name = "workspace/executeCommand",
     .answer = execute_command,
     .capability = "executeCommandProvider",
     .capability_value = R"({"commands": ["kobril.showCallers"]})"},
    {.name = "textDocument/didOpen", .notice = text_document_opened},
    {.name = "textDocument/didChange", .notice = text_document_changed},
    {.name = "textDocument/didClose", .notice = text_document_closed},
    {.name = "textDocument/didSave", .notice = text_document_saved},
    {.name = "workspace/didChangeWatchedFiles", .notice = watched_files_changed},
    {.name = "workspace/didChangeConfiguration", .notice = configuration_changed},
    {.name = "workspace/didChangeWorkspaceFolders", .notice = workspace_folders_changed},
    {.name = "$/cancelRequest", .notice = request_cancelled},
};

// The span views a static table, so it and pointers to its entries stay good for the whole run.
std::span<const server_method> server_methods() { return METHODS; }

// Names are compared exactly, case included. The loop's own methods have no entry, so "initialize"
// gives null here as an unknown name does.
const server_method* find_method(std::string_view name) {
    for (const server_method& method : METHODS) {
        if (method.name == name)
            return &method;
    }
    return nullptr;
}

// UTF-8 for the editor: every name and path is DOS bytes.
std::string shown(std::string_view text) { return cp437_to_utf8(text); }

std::string uri_of_file(const request_context& context, const script_file& file) {
    return uri_of_path(context.root, file.path);
}

// The offsets are turned into lines and characters with the file's own line table, so they must be
// offsets into that same file's text.
json location_json(const request_context& context, const script_file& file, std::uint32_t start,
                   std::uint32_t end) {
    return {{"uri", uri_of_file(context, file)}, {"range", range_json(*file.lines, start, end)}};
}

// offset is written only when a file is returned; on null it keeps what the caller put there. The
// position is read before the file is looked up, so a malformed one throws even for a file the
// model does not hold.
const script_file* cursor_of(const request_context& context, const json& params,
                             std::uint32_t& offset) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    text_position position;
    // read_position reports failure by its result, so it is turned into the library's own
    // exception and takes the same way out as a missing field. params_fault_text() makes of it
    // "the parameters cannot be read: position is not a position".
    if (!read_position(params.at("position"), position))
        throw json::type_error::create(302, "position is not a position", nullptr);
    const auto path = path_of_uri(context.root, uri);
    // A URI that gives no path ends like a file the model did not read: null, not an error.
    if (!path)
        return nullptr;
    const script_file* file = file_of_path(context.model, *path);
    if (file != nullptr)
        offset = offset_at(*file->lines, position);
    return file;
}

// Empty when the model has no such file or no token stands at the offset; malformed parameters
// still throw, from cursor_of().
entity entity_at_cursor(const request_context& context, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(context, params, offset);
    if (file == nullptr)
        return {};
    const std::optional<script_token> token = token_at(context.model, *file, offset);
    return token ? entity_of_token(context.model, *token) : std::nullopt;
}

// Walks down one key at a time by pointer, copying nothing. With {"a": {"b": true}}, the path a, b
// gives true; the path a gives false, because an object is not a boolean, and so does a, c,
// because the key is absent.
bool client_says(const json& capabilities, std::initializer_list<const char*> path) {
    const json* at = &capabilities;
    for (const char* key : path) {
        // A client may send a plain value where the path expects an object, as in {"a": true} for
        // the path a, b: that counts as not supported.
        if (!at->is_object())
            return false;
        const auto found = at->find(key);
        if (found == at->end())
            return false;
        at = &*found;
    }
    return at->is_boolean() && at->get<bool>();
}

// Null covers two cases: the context carries no versions at all, or it does and this path is not
// among them.
json version_of(const request_context& context, const std::string& path) {
    if (context.versions != nullptr) {
        if (const auto it = context.versions->find(path); it != context.versions->end())
            return it->second;
    }
    return nullptr;
}

namespace {

// What a request's parameters must hold.
enum class wanted : unsigned char { document, position, range, item, query, new_name, command };

// The parameters each method needs, checked before it is queued.
struct needs {
    std::string_view method;
    // The list only refers to its elements. Those of NEEDS live as long as the table because they
    // are written in place at namespace scope.
    std::initializer_list<wanted> params;
};

constexpr wanted DOCUMENT = wanted::document;
constexpr wanted POSITION = wanted::position;
constexpr wanted RANGE = wanted::range;

// Within a row the order is the order of checking, so it decides which fault is reported when
// there are several. A method without a row, such as workspace/willRenameFiles, passes with any
// object, and bad fields are then left for its handler to find.
const needs NEEDS[] = {
    {"textDocument/definition", {DOCUMENT, POSITION}},
    {"textDocument/references", {DOCUMENT, POSITION}},
    {"textDocument/prepareCallHierarchy", {DOCUMENT, POSITION}},
    {"textDocument/hover", {DOCUMENT, POSITION}},
    {"textDocument/prepareRename", {DOCUMENT, POSITION}},
    {"textDocument/rename", {DOCUMENT, POSITION, wanted::new_name}},
    {"textDocument/completion", {DOCUMENT, POSITION}},
    {"textDocument/documentHighlight", {DOCUMENT, POSITION}},
    {"textDocument/signatureHelp", {DOCUMENT, POSITION}},
    {"textDocument/documentSymbol", {DOCUMENT}},
    {"textDocument/foldingRange", {DOCUMENT}},
    {"textDocument/semanticTokens/full", {DOCUMENT}},
    {"textDocument/semanticTokens/full/delta", {DOCUMENT}},
    {"textDocument/codeLens", {DOCUMENT}},
    {"textDocument/documentLink", {DOCUMENT}},
    {"textDocument/semanticTokens/range", {DOCUMENT, RANGE}},
    {"textDocument/codeAction", {DOCUMENT, RANGE}},
    {"textDocument/inlayHint", {DOCUMENT, RANGE}},
    {"callHierarchy/incomingCalls", {wanted::item}},
    {"callHierarchy/outgoingCalls", {wanted::item}},
    {"workspace/symbol", {wanted::query}},
    {"workspace/executeCommand", {wanted::command}},
};

// name may be a dotted path, such as "item.uri", to show where in the parameters the gap is.
std::string missing(std::string_view name) {
    return "missing parameter '" + std::string(name) + "'";
}

std::string not_a(std::string_view name, std::string_view what) {
    return "parameter '" + std::string(name) + "' is not " + std::string(what);
}

constexpr std::string_view A_POSITION = "a position (line and character, integers from 0)";

// Why value, the parameter name, is not a position; empty when it is one.
std::string position_fault(const json& value, std::string_view name) {
    // Only the verdict is used; the handler reads the position again for itself.
    text_position p;
    return read_position(value, p) ? std::string() : not_a(name, A_POSITION);
}

// Checks the shape only: a start that lies after the end passes. Parts are named by their path, so
// a "range" without its end gives "missing parameter 'range.end'".
std::string range_fault(const json& value, std::string_view name) {
    if (!value.is_object())
        return not_a(name, "a range");
    for (const char* end : {"start", "end"}) {
        const std::string part = std::string(name) + "." + end;
        const auto at = value.find(end);
        if (at == value.end())
            return missing(part);
        if (std::string why = position_fault(*at, part); !why.empty())
            return why;
    }
    return {};
}

// key is what is looked up and name what the message calls it; they differ for nested fields, as
// "uri" and "textDocument.uri". An empty string is still a string and passes.
std::string string_fault(const json& params, std::string_view name, std::string_view key) {
    const auto at = params.find(key);
    if (at == params.end())
        return missing(name);
    return at->is_string() ? std::string() : not_a(name, "a string");
}

// params must already be known to be an object, which params_fault() checks first. Gives the text
// of the first fault, or an empty string.
std::string fault_of(const json& params, wanted w) {
    switch (w) {
    case wanted::document: {
        const auto document = params.find("textDocument");
        if (document == params.end())
            return missing("textDocument");
        // Looking up a key in a value that is no object finds nothing, so without this test a
        // textDocument of 5 would be reported as lacking its uri.
        if (!document->is_object())
            return not_a("textDocument", "an object");
        return string_fault(*document, "textDocument.uri", "uri");
    }
    case wanted::position: {
        const auto at = params.find("position");
        return at == params.end() ? missing("position") : position_fault(*at, "position");
    }
    case wanted::range: {
        const auto at = params.find("range");
        return at == params.end() ? missing("range") : range_fault(*at, "range");
    }
    // Of a call hierarchy item only the uri and selectionRange are checked; its other fields are
    // not looked at here.
    case wanted::item: {
        const auto item = params.find("item");
        if (item == params.end())
            return missing("item");
        if (!item->is_object())
            return not_a("item", "an object");
        if (std::string why = string_fault(*item, "item.uri", "uri"); !why.empty())
            return why;
        const auto range = item->find("selectionRange");
        return range == item->end() ? missing("item.selectionRange")
                                    : range_fault(*range, "item.selectionRange");
    }
    case wanted::query:
        return string_fault(params, "query", "query");
    case wanted::new_name:
        return string_fault(params, "newName", "newName");
    case wanted::command:
        return string_fault(params, "command", "command");
    }
    return {};
}

} // namespace

// Null and arrays are refused for every method, even one that has no row in NEEDS. An empty result
// says only that the listed parameters are present and well formed, not that the file exists or
// the position lies within it.
std::string params_fault(std::string_view method, const json& params) {
    if (!params.is_object())
        return "the parameters are not an object";
    for (const needs& n : NEEDS) {
        if (n.method != method)
            continue;
        for (const wanted w : n.params) {
            // Stops at the first fault: a rename with neither position nor newName is told of the
            // position alone.
            if (std::string why = fault_of(params, w); !why.empty())
                return why;
        }
    }
    return {};
}

// Works on the wording of the library's messages, from the most exact match to the least: a named
// key, a type mismatch, the exception's id, then the text as it is. A change in that wording only
// makes the answer vaguer, since the later cases still catch it.
std::string params_fault_text(const json::exception& e) {
    // The library's text is "[json.exception.KIND.ID] what": only "what" is of use, in our
    // words where we know them.
    std::string_view what = e.what();
    // "[json.exception.out_of_range.403] key 'uri' not found" becomes "key 'uri' not found". Text
    // without such a prefix is left whole.
    if (const std::size_t end = what.find("] "); what.starts_with("[json.") && end != what.npos)
        what.remove_prefix(end + 2);
    constexpr std::string_view KEY = "key '";
    // 11 is the length of "' not found". For "key 'uri' not found", 19 characters, 19 - 5 - 11
    // leaves the 3 of "uri".
    if (what.starts_with(KEY) && what.ends_with("' not found"))
        return "missing parameter '" +
               std::string(what.substr(KEY.size(), what.size() - KEY.size() - 11)) + "'";
    constexpr std::string_view TYPE = "type must be ";
    // "type must be string, but is number" becomes "a parameter is number where string is
    // expected": the 9 skipped are the length of ", but is ", and the expected type is what lies
    // between the two markers. The library does not say which parameter it was, so neither does
    // the message.
    if (what.starts_with(TYPE)) {
        const std::size_t but = what.find(", but is ");
        if (but != what.npos)
            return "a parameter is " + std::string(what.substr(but + 9)) + " where " +
                   std::string(what.substr(TYPE.size(), but - TYPE.size())) + " is expected";
    }
    // 403 is the library's id for a key not found and 401 for an array index out of range. This
    // catches those whose text did not match above.
    if (e.id == 403 || e.id == 401)
        return "a parameter is missing";
    return "the parameters cannot be read: " + std::string(what);
}
