// The language server's state and its handling of one message; the loop that reads standard
// input and writes standard output is run_language_server.
#pragma once

#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"

#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

using server_clock = std::chrono::steady_clock;

// How long edits must pause before the model is rebuilt on its own; a request that needs the
// model rebuilds it at once.
inline constexpr std::chrono::milliseconds REBUILD_DELAY{200};

// A diagnostic as sent, kept to tell whether a file's list changed.
struct published_diagnostic {
    text_position start;
    text_position end;
    int severity;
    std::string message;
    bool unnecessary; // dead code, which editors grey out
    bool operator==(const published_diagnostic&) const = default;
};

// What the editor was last told of each file that has diagnostics, by URI.
using published_lists = std::map<std::string, std::vector<published_diagnostic>>;

struct language_server {
    document_store documents;
    workspace_settings settings;
    std::string default_root; // the -C folder or the current one, when initialize names none
    std::unique_ptr<const workspace_model> model;   // replaced whole by each build
    std::unique_ptr<const workspace_model> retired; // the one replaced, freed after the answer
    bool publish_pending = false;                   // the model's diagnostics not yet sent
    bool initialized = false;
    bool shutting_down = false;
    bool exited = false;
    int exit_status = 1; // 0 once shutdown came before exit
    bool rebuild_pending = false;
    server_clock::time_point rebuild_at{};
    published_lists published;
    nlohmann::json client_capabilities = nlohmann::json::object(); // as initialize gave them
    std::string output; // framed messages not yet written
    FILE* log = stderr; // what the server says of dropped messages
};

// Reads one message body and answers it, into output.
void serve_message(language_server& server, std::string_view body);
// Builds the model now if a change waits for it.
void rebuild_if_pending(language_server& server);
// After the answer that caused a build: the old model freed, the new one's diagnostics sent.
void finish_rebuild(language_server& server);
