// The editing requests: rename, completion, highlights, folding, semantic tokens and quick
// fixes, each answered from one model. Their lines in the table are in methods.cc.
#pragma once

#include "lsp/methods.h"

#include <nlohmann/json.hpp>

#include <string_view>

// What the client said it can apply, at initialize.
struct client_support {
    bool document_changes = false; // a workspace edit's documentChanges
    bool create_file = false;      // ... holding CreateFile
    bool rename_file = false;      // ... holding RenameFile
    bool snippets = false;         // completion items as snippets
};

client_support read_client_support(const nlohmann::json& capabilities);

// Rename (rename.cc): a refusal throws request_refused.
nlohmann::json prepare_rename(const request_context& context, const nlohmann::json& params);
nlohmann::json rename_request(const request_context& context, const nlohmann::json& params);
// A script file renamed by the client: the literals that name it follow.
nlohmann::json will_rename_files(const request_context& context, const nlohmann::json& params);

nlohmann::json completion(const request_context& context, const nlohmann::json& params);
nlohmann::json document_highlight(const request_context& context, const nlohmann::json& params);
nlohmann::json folding_ranges(const request_context& context, const nlohmann::json& params);
nlohmann::json semantic_tokens_full(const request_context& context, const nlohmann::json& params);
nlohmann::json semantic_tokens_range(const request_context& context, const nlohmann::json& params);
// Against previousResultId: the edits that make the tokens sent then the tokens now; the
// whole tokens when that result is not the last one sent for the document.
nlohmann::json semantic_tokens_delta(const request_context& context, const nlohmann::json& params);
nlohmann::json code_actions(const request_context& context, const nlohmann::json& params);

// What initialize advertises. The tokens' types and modifiers are numbered by this legend.
inline constexpr std::string_view SEMANTIC_TOKENS_CAPABILITY =
    R"({"legend": {"tokenTypes": ["keyword", "comment", "string", "function", "namespace"],)"
    R"( "tokenModifiers": ["declaration", "deprecated", "defaultLibrary"]},)"
    R"( "full": {"delta": true}, "range": true})";
inline constexpr std::string_view RENAME_CAPABILITY = R"({"prepareProvider": true})";
// Inside a literal a quote or backslash asks for script names.
inline constexpr std::string_view COMPLETION_CAPABILITY = R"({"triggerCharacters": ["\"", "\\"]})";
inline constexpr std::string_view CODE_ACTION_CAPABILITY = R"({"codeActionKinds": ["quickfix"]})";
// A script file renamed in the editor: its literals follow.
inline constexpr std::string_view FILE_OPERATIONS_CAPABILITY =
    R"({"fileOperations": {"willRename": {"filters": [{"pattern":)"
    R"( {"glob": "**/*.sc", "options": {"ignoreCase": true}}}]}}})";
