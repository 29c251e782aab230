// The language server's state and its handling of one message; the loop that reads standard
// input and writes standard output is run_language_server.
#pragma once

#include "lsp/documents.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"

#include <chrono>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

using server_clock = std::chrono::steady_clock;

// How long edits must pause before the model is rebuilt on its own; a request that needs the
// model rebuilds it at once.
inline constexpr std::chrono::milliseconds REBUILD_DELAY{200};

struct language_server {
    document_store documents;
    workspace_settings settings;
    std::string default_root; // the -C folder or the current one, when initialize names none
    std::unique_ptr<const workspace_model> model; // replaced whole by each build
    bool initialized = false;
    bool shutting_down = false;
    bool exited = false;
    int exit_status = 1; // 0 once shutdown came before exit
    bool rebuild_pending = false;
    server_clock::time_point rebuild_at{};
    std::set<std::string> published; // the URIs given diagnostics by the last publish
    std::string output;              // framed messages not yet written
    FILE* log = stderr;              // what the server says of dropped messages
};

// Reads one message body and answers it, into output.
void serve_message(language_server& server, std::string_view body);
// Builds the model now if a change waits for it, and publishes its diagnostics.
void rebuild_if_pending(language_server& server);
