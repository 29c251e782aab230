// The methods the language server answers, in one table (methods.cc), and what their handlers
// share. A method is added by one line in the table and its handler in the file of its family:
// navigation.cc, symbols.cc, lenses.cc, published_diagnostics.cc, the editing requests' files
// (editing.h), or server.cc for what changes the server's own state.
#pragma once

#include "lsp/outside.h"
#include "lsp/server.h"
#include "lsp/workspace.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// What a request is answered from: one model, which holds every edit received before the
// request, and never changes while the answer is made.
struct request_context {
    const workspace_model& model;
    const std::string& root;      // the workspace folder, ending in "/"
    const nlohmann::json& client; // the client's capabilities, as initialize gave them
    // What the server says beside the answer (window/showMessage), sent after it; none when
    // null.
    std::vector<nlohmann::json>* notifications = nullptr;
    // Sends a message at once, before the answer (partial results); none when null.
    const std::function<void(const nlohmann::json&)>* send = nullptr;
    // When the request's document is a script the application does not reach, model is that
    // script's own and this the application's; else null.
    const workspace_model* application = nullptr;
    // The scripts outside the application, each read alone; none when null.
    const outside_scripts* outside = nullptr;
    // The documents the editor holds without the carriage returns of the text the model read,
    // by path; none when null.
    const std::set<std::string>* returns_dropped = nullptr;
    const document_versions* versions = nullptr; // of the documents the model was built with
    token_results* tokens = nullptr;             // the analysis's own; none: no deltas
    bool inlay_hints = false;                    // the user turned them on
    // The scans the model was built from, for a request that analyses again (a rename's
    // proof): left holding only what still stands for the model; none when null.
    analysis_cache* cache = nullptr;
};

// The same request asked of the application's model (the context itself when it is that).
inline request_context application_context(const request_context& context) {
    if (context.application == nullptr)
        return context;
    request_context in{*context.application, context.root, context.client};
    in.notifications = context.notifications;
    in.send = context.send;
    in.outside = context.outside;
    in.returns_dropped = context.returns_dropped;
    in.versions = context.versions;
    in.tokens = context.tokens;
    in.inlay_hints = context.inlay_hints;
    return in;
}

// Whether the client's capabilities hold true at the path of keys.
bool client_says(const nlohmann::json& capabilities, std::initializer_list<const char*> path);

// The version of the document of path as the model read it, or null when it was not open.
nlohmann::json version_of(const request_context& context, const std::string& path);

// Thrown for parameters a request cannot be answered with: answered INVALID_PARAMS.
struct invalid_params {
    std::string message;
};
// Why params cannot be the method's: the first parameter missing or malformed, in our words;
// empty when they can.
std::string params_fault(std::string_view method, const nlohmann::json& params);
// A fault the JSON library found in the parameters, said in our words.
std::string params_fault_text(const nlohmann::json::exception& e);

// Thrown by a handler for a request understood and refused: the message is for the user, and
// the answer an error of REQUEST_FAILED.
struct request_refused {
    std::string message;
};

// The protocol's code for a request understood but refused.
inline constexpr int REQUEST_FAILED = -32803;

// A request that reads the model: its result, or null. A field missing or of the wrong type
// throws nlohmann::json::exception, which refuses the request with INVALID_PARAMS.
using request_handler = nlohmann::json (*)(const request_context& context,
                                           const nlohmann::json& params);
// A request whose result is written as JSON text into out: for answers that may be too large
// to build as values first. Throws as a request_handler does, before it writes.
using request_writer = void (*)(const request_context& context, const nlohmann::json& params,
                                std::string& out);
// A notification that changes what the server holds (documents, settings).
using notification_handler = void (*)(language_server& server, const nlohmann::json& params);

struct server_method {
    std::string_view name;
    request_handler answer = nullptr;      // a request
    request_writer write = nullptr;        // a request, its result written as text
    notification_handler notice = nullptr; // a notification
    // The key initialize advertises it under, and its value as JSON text; none when empty
    // (another method of the same capability advertises it).
    std::string_view capability = {};
    std::string_view capability_value = "true";
};

std::span<const server_method> server_methods();
// The method of that name, or null.
const server_method* find_method(std::string_view name);

// Navigation (navigation.cc).
nlohmann::json definition_request(const request_context& context, const nlohmann::json& params);
nlohmann::json references_request(const request_context& context, const nlohmann::json& params);
nlohmann::json prepare_call_hierarchy(const request_context& context, const nlohmann::json& params);
void incoming_calls(const request_context& context, const nlohmann::json& params, std::string& out);
void outgoing_calls(const request_context& context, const nlohmann::json& params, std::string& out);

// Code lens, document links, signature help and inlay hints (lenses.cc).
nlohmann::json code_lenses(const request_context& context, const nlohmann::json& params);
nlohmann::json document_links(const request_context& context, const nlohmann::json& params);
nlohmann::json signature_help(const request_context& context, const nlohmann::json& params);
nlohmann::json inlay_hints(const request_context& context, const nlohmann::json& params);
// workspace/executeCommand of SHOW_CALLERS: the callers' locations.
nlohmann::json execute_command(const request_context& context, const nlohmann::json& params);
// The command a code lens runs: arguments [uri, position of the name].
inline constexpr std::string_view SHOW_CALLERS = "kobril.showCallers";

// Symbols and hover (symbols.cc).
nlohmann::json hover_request(const request_context& context, const nlohmann::json& params);
nlohmann::json document_symbols(const request_context& context, const nlohmann::json& params);
void workspace_symbols(const request_context& context, const nlohmann::json& params,
                       std::string& out);

// Documents, files, settings and the queue (server.cc); called under the server's lock.
void text_document_opened(language_server& server, const nlohmann::json& params);
void text_document_changed(language_server& server, const nlohmann::json& params);
void text_document_closed(language_server& server, const nlohmann::json& params);
void text_document_saved(language_server& server, const nlohmann::json& params);
void watched_files_changed(language_server& server, const nlohmann::json& params);
void configuration_changed(language_server& server, const nlohmann::json& params);
void workspace_folders_changed(language_server& server, const nlohmann::json& params);
void request_cancelled(language_server& server, const nlohmann::json& params);

// Diagnostics (published_diagnostics.cc). What is pushed: the diagnostics of the documents open
// in the editor, and with every_file those of the other files after them, the most severe
// first and at most MOST_PUSHED of them. Only a file whose list (or version) differs from
// published is sent (an empty list for one that has none left), and published becomes what was
// sent. The open documents' lists are handed to send before the rest. spans: the procedures
// of files read for the last diagnostics, kept for the next.
struct push_request {
    const open_versions& open;
    bool every_file = false;
    bool versions = false; // the client takes the version of a document's diagnostics
};
inline constexpr std::size_t MOST_PUSHED = 20000;
void publish_diagnostics(const request_context& context, published_lists& published,
                         span_cache& spans, const push_request& push,
                         const std::function<void(std::string&&)>& send);
// The diagnostics the client asks for: of one document, or of every file (with the result ids
// of what it holds, each file the same is reported unchanged).
nlohmann::json document_diagnostic(const request_context& context, const nlohmann::json& params);
nlohmann::json workspace_diagnostic(const request_context& context, const nlohmann::json& params);

// LSP's numbers for what it shows.
enum : int {
    SYMBOL_FILE = 1,
    SYMBOL_FUNCTION = 12,
    SEVERITY_ERROR = 1,
    SEVERITY_WARNING = 2,
    SEVERITY_INFORMATION = 3,
    SEVERITY_HINT = 4,
    TAG_UNNECESSARY = 1,
    SYNC_FULL = 1,
};

// UTF-8 for the editor: every name and path is DOS bytes.
std::string shown(std::string_view text);
std::string uri_of_file(const request_context& context, const script_file& file);
nlohmann::json location_json(const request_context& context, const script_file& file,
                             std::uint32_t start, std::uint32_t end);
// Where the cursor of a textDocument/position request stands: its file and offset; null when
// the model read no such file.
const script_file* cursor_of(const request_context& context, const nlohmann::json& params,
                             std::uint32_t& offset);
entity entity_at_cursor(const request_context& context, const nlohmann::json& params);
