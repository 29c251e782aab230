// The one table of the server's methods, and what their handlers share.
#include "lsp/methods.h"

#include "lsp/editing.h"

#include "report/text_encoding.h"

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
     .answer = workspace_symbols,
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
    {.name = "textDocument/didOpen", .notice = text_document_opened},
    {.name = "textDocument/didChange", .notice = text_document_changed},
    {.name = "textDocument/didClose", .notice = text_document_closed},
    {.name = "textDocument/didSave", .notice = text_document_saved},
    {.name = "workspace/didChangeWatchedFiles", .notice = watched_files_changed},
    {.name = "workspace/didChangeConfiguration", .notice = configuration_changed},
    {.name = "$/cancelRequest", .notice = request_cancelled},
};

std::span<const server_method> server_methods() { return METHODS; }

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

json location_json(const request_context& context, const script_file& file, std::uint32_t start,
                   std::uint32_t end) {
    return {{"uri", uri_of_file(context, file)}, {"range", range_json(*file.lines, start, end)}};
}

const script_file* cursor_of(const request_context& context, const json& params,
                             std::uint32_t& offset) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    text_position position;
    if (!read_position(params.at("position"), position))
        throw json::type_error::create(302, "position is not a position", nullptr);
    const auto path = path_of_uri(context.root, uri);
    if (!path)
        return nullptr;
    const script_file* file = file_of_path(context.model, *path);
    if (file != nullptr)
        offset = offset_at(*file->lines, position);
    return file;
}

entity entity_at_cursor(const request_context& context, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = cursor_of(context, params, offset);
    if (file == nullptr)
        return {};
    const std::optional<script_token> token = token_at(context.model, *file, offset);
    return token ? entity_of_token(context.model, *token) : std::nullopt;
}
