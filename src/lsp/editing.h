// The editing requests: rename, completion, highlights, folding, semantic tokens and quick
// fixes, each answered from one model.
#pragma once

#include "lsp/workspace.h"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// What the client said it can apply, at initialize.
struct client_support {
    bool document_changes = false; // a workspace edit's documentChanges
    bool create_file = false;      // ... holding CreateFile
    bool rename_file = false;      // ... holding RenameFile
    bool snippets = false;         // completion items as snippets
};

client_support read_client_support(const nlohmann::json& capabilities);

struct editing_request {
    const workspace_model& model;
    const std::string& root; // the workspace folder, ending in "/"
    const client_support& client;
};

// An answer, or the reason the request is refused (code and message), and what the server
// says beside it.
struct editing_answer {
    nlohmann::json result = nullptr;
    int error_code = 0; // 0: result stands
    std::string error;
    std::vector<nlohmann::json> notifications;
};

// The protocol's code for a request understood but refused.
inline constexpr int REQUEST_FAILED = -32803;

editing_answer prepare_rename(const editing_request& request, const nlohmann::json& params);
editing_answer rename(const editing_request& request, const nlohmann::json& params);
// A script file renamed by the client: the literals that name it follow.
editing_answer will_rename_files(const editing_request& request, const nlohmann::json& params);
nlohmann::json completion(const editing_request& request, const nlohmann::json& params);
nlohmann::json document_highlight(const editing_request& request, const nlohmann::json& params);
nlohmann::json folding_ranges(const editing_request& request, const nlohmann::json& params);
// full when range is null, else the tokens that lie in it.
nlohmann::json semantic_tokens(const editing_request& request, const nlohmann::json& params,
                               bool ranged);
nlohmann::json code_actions(const editing_request& request, const nlohmann::json& params);

// The legend the tokens are numbered by, for the server's capabilities.
nlohmann::json semantic_tokens_legend();
