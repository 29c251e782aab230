// The language server's state and its handling of messages. Two sides share it: the thread
// that reads messages (serve_message) changes the documents and queues requests at once; the
// analysis (serve_waiting, on a thread of its own in run_language_server) builds models and
// answers the queued requests from them. The tests call both on one thread.
#pragma once

#include "lsp/documents.h"
#include "lsp/outside.h"
#include "lsp/protocol.h"
#include "lsp/workspace.h"
#include "run/analysis_cache.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

using server_clock = std::chrono::steady_clock;

// How long edits must pause before the model is rebuilt on its own; a request that needs the
// model rebuilds it at once.
inline constexpr std::chrono::milliseconds REBUILD_DELAY{50};

// A diagnostic as sent, kept to tell whether a file's list changed.
struct published_diagnostic {
    text_position start;
    text_position end;
    int severity;
    std::string message;
    bool unnecessary; // dead code, which editors grey out
    bool operator==(const published_diagnostic&) const = default;
};

// What the editor was last told of a file: its diagnostics, for the version of its document
// the editor has open (none for a file not open, or a client that does not take versions).
struct published_file {
    std::vector<published_diagnostic> list;
    std::optional<int> version;
    bool operator==(const published_file&) const = default;
};

// What the editor was last told of each file that has diagnostics, by URI.
using published_lists = std::map<std::string, published_file>;

// The open documents a model was made with: path -> the editor's version of each.
using open_versions = std::map<std::string, int>;

// The version of each document open when a model was built, by its path.
using document_versions = std::map<std::string, int>;

// The semantic tokens last sent for each document, for a delta against them.
struct sent_tokens {
    std::string result_id;
    std::vector<int> data;
};
struct token_results {
    std::map<std::string, sent_tokens> by_uri;
    std::uint64_t next_id = 0;
};

struct server_method;
struct application;

// A request read and not answered yet.
struct waiting_request {
    nlohmann::json id;
    const server_method* method; // null for shutdown
    nlohmann::json params;
    std::uint64_t generation; // of what the model is made from, when it came
    application* in;          // the application it asks of; null: every one
};

// A file's identity on disk, to notice a change without a watcher.
struct file_stamp {
    std::int64_t modified = 0; // nanoseconds
    std::int64_t size = -1;    // -1: absent
    std::uint64_t inode = 0;
    bool operator==(const file_stamp&) const = default;
};

// The lock and conditions of the two sides, apart so that the state can be swapped whole.
struct server_sync {
    std::mutex lock;              // everything marked "shared" below
    std::condition_variable work; // a request queued, a rebuild scheduled, or stop
    std::mutex output_lock;       // output, and standard output
};

// One application: a workspace folder, the documents under it, and the analysis's model of it.
struct application {
    // Shared: changed by the reading side, read by the analysis. documents.root is fixed.
    document_store documents;
    std::set<std::string> disk_changes; // paths the client said changed on disk

    // The analysis's own.
    // Replaced whole by each build, or edited by the analysis between two answers.
    std::unique_ptr<workspace_model> model;
    std::unique_ptr<const workspace_model> retired; // the one replaced, until the answers are out
    std::uint64_t model_generation = 0;             // what it holds
    analysis_cache cache;                           // scans of the last analysis, replayed
    open_versions laid_over;                        // the documents it was made with
    std::set<std::string> returns_dropped;          // of those, what the editor holds without the
                                                    // carriage returns of the text the model read
    open_versions published_with;                   // the documents diagnostics were sent for
    std::map<std::string, file_stamp> stamps;       // of its files and folders, when unwatched
    outside_scripts outside;                        // the scripts it does not reach
    published_lists published;
    span_cache spans;             // of the files with dead procedures, for the hints
    document_versions versions;   // of the open documents the model was made with
    mutable token_results tokens; // semantic tokens sent, for deltas
    // The files an edit of the model changed, whose diagnostics alone are made again; empty
    // after a build, which makes every file's.
    std::vector<std::string> edited;
    std::unique_ptr<worker_pool> pool; // links an edit of the model; made by the first
};

// Whether the client shows the first index as $/progress: the token is asked for with
// window/workDoneProgress/create, and used only once the client has accepted it.
enum class progress_token : unsigned char { unused, asked, accepted, refused };

struct language_server {
    language_server();

    // Set before either side runs.
    std::string default_root;    // the -C folder or the current one, when initialize names none
    workspace_settings defaults; // from the command line; initialize's options override them
    int output_fd = -1;          // where output goes at once; -1: kept in output
    FILE* log = stderr;          // what the server says of dropped messages

    std::unique_ptr<server_sync> sync;

    // Made by initialize, one per workspace folder; changed by the analysis alone, under lock,
    // as the client adds and removes folders.
    std::vector<std::unique_ptr<application>> applications;

    // Shared: changed by the reading side, read by the analysis.
    workspace_settings settings;
    nlohmann::json client_capabilities = nlohmann::json::object(); // as initialize gave them
    bool watching = false; // the client sends workspace/didChangeWatchedFiles
    bool progress = false; // the client shows $/progress
    progress_token progress_state = progress_token::unused;
    bool indexing = false;       // the first index is being made
    bool progress_begun = false; // its $/progress begin was sent
    bool inlay_hints = false;    // the user turned them on
    // Workspace folders added and removed by the client, applied by the analysis before it
    // builds (it alone uses the applications outside the lock).
    std::vector<std::string> folders_added;
    std::vector<std::string> folders_removed;
    bool push_all = false;         // diagnostics pushed for every file, not the open ones alone
    bool pull = false;             // the client asks for diagnostics (textDocument/diagnostic)
    bool republish = false;        // what is pushed changed with the settings
    std::uint64_t generation = 0;  // counts the changes to what the models are made from
    bool settings_changed = false; // nothing of the last analyses can be reused
    std::deque<waiting_request> requests;
    bool rebuild_pending = false;
    server_clock::time_point rebuild_at{};
    bool initialized = false;
    bool shutting_down = false;
    bool exited = false;
    bool stopping = false; // the analysis ends once the queue is answered
    int exit_status = 1;   // 0 once shutdown came before exit
    int next_request = 0;  // ids of the server's own requests

    // Under output_lock.
    std::string output;  // framed messages not yet written
    bool broken = false; // standard output cannot be written

    // The analysis's own.
    bool indexed = false;      // the first index was made
    bool hints_served = false; // inlay_hints, as the answers being made take it
    std::size_t builds = 0;    // models made
};

// The application whose folder holds the file of uri (the deepest), else the first; null for
// a URI that names no local file.
application* application_of(const language_server& server, std::string_view uri);

// Reads one message body: lifecycle and notifications at once, requests queued.
void serve_message(language_server& server, std::string_view body);
// Builds the model if a queued request or a due rebuild needs it, answers every queued request
// the model holds the edits of, and pushes the diagnostics of a new model and of the documents
// opened, edited or closed.
void serve_waiting(language_server& server);
