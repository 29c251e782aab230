// Document highlights: every place of the name under the cursor in its document.
#include "lsp/editing.h"
#include "lsp/occurrences.h"

using nlohmann::json;

// Answers two unrelated needs of the server: marking a name's places in one document, and reading
// what a client supports. document_highlight goes from cursor to token to entity to occurrences,
// and gives an empty array when a step finds nothing. read_client_support starts from a default
// client_support and sets fields from the JSON capabilities.
enum : int { HIGHLIGHT_READ = 2, HIGHLIGHT_WRITE = 3 };

json document_highlight(const request_context& request, const json& params) {
    std::uint32_t offset = 0;
    const script_file* file = file_at(request.model, request.root, params, offset);
    json highlights = json::array();
    if (file == nullptr)
        return highlights;
    const std::optional<script_token> token = token_at(request.model, *file, offset);
    const entity e = token ? entity_of_token(request.model, *token) : std::nullopt;
    if (!e)
        return highlights;
    for (const occurrence& o : occurrences_of(request.model, *e)) {
        // Occurrences come from the whole model; comparing file pointers keeps those of this
        // document.
        if (o.file == file)
            highlights.push_back(
                {{"range", range_json(*file->lines, o.start, o.end)},
                 {"kind",
                  o.kind == occurrence_kind::definition ? HIGHLIGHT_WRITE : HIGHLIGHT_READ}});
    }
    return highlights;
}

client_support read_client_support(const json& capabilities) {
    client_support client;
    if (!capabilities.is_object())
        return client;
    // A missing level falls back to an empty object, so the chain goes on and the defaults below
    // apply.
    const json edit =
        capabilities.value("workspace", json::object()).value("workspaceEdit", json::object());
    // value() throws on anything but an object, so a null workspaceEdit is passed over here.
    if (edit.is_object()) {
        client.document_changes = edit.value("documentChanges", false);
        const json operations = edit.value("resourceOperations", json::array());
        if (operations.is_array()) {
            for (const json& op : operations) {
                // The earlier value is kept: with "create" then "rename", the second turn leaves
                // create_file true.
                client.create_file = client.create_file || op == "create";
                client.rename_file = client.rename_file || op == "rename";
            }
            // Operations come only in documentChanges: a client that lists some takes them
            // (Neovim 0.7 says no more).
            client.document_changes = client.document_changes || !operations.empty();
        }
    }
    const json item = capabilities.value("textDocument", json::object())
                          .value("completion", json::object())
                          .value("completionItem", json::object());
    if (item.is_object())
        client.snippets = item.value("snippetSupport", false);
    return client;
}
