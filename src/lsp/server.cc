// The language server's transport and loop: messages read and answered in order, edits laid
// over the files, the model rebuilt once edits pause. What each method does is in the table of
// methods.cc.
#include "lsp/server.h"

#include "common/diagnostics.h"
#include "common/version.h"
#include "lsp/language_server.h"
#include "lsp/methods.h"
#include "report/text_encoding.h"
#include "run/options.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <map>
#include <new>

using nlohmann::json;

static void say_message_dropped(language_server& server, std::string_view why) {
    std::fprintf(server.log, "kobril lsp: message dropped: %.*s\n", static_cast<int>(why.size()),
                 why.data());
    std::fflush(server.log);
}

static void say_build_incomplete(language_server& server) {
    std::fputs("kobril lsp: a script could not be read; its model is incomplete\n", server.log);
    std::fflush(server.log);
}

static void send(language_server& server, const json& message) { server.output += framed(message); }

static void schedule_rebuild(language_server& server, server_clock::duration delay) {
    const server_clock::time_point at = server_clock::now() + delay;
    if (!server.rebuild_pending || at > server.rebuild_at)
        server.rebuild_at = at;
    server.rebuild_pending = true;
}

static request_context context_of(const language_server& server) {
    return {*server.model, server.documents.root, server.client_capabilities};
}

void rebuild_if_pending(language_server& server) {
    if (!server.rebuild_pending || !server.initialized)
        return;
    server.rebuild_pending = false;
    // Built beside the one in use, then put in its place whole.
    std::unique_ptr<workspace_model> built =
        build_workspace_model(server.documents, server.settings, server.model.get());
    if (!built->complete) {
        // A script the queue reached could not be read: the run stops there. The last whole
        // model keeps answering.
        say_build_incomplete(server);
        if (server.model != nullptr)
            return;
    }
    server.retired = std::move(server.model);
    server.model = std::move(built);
    server.publish_pending = true;
}

void finish_rebuild(language_server& server) {
    server.retired.reset();
    if (server.publish_pending && server.model != nullptr)
        publish_diagnostics(context_of(server), server.published, server.output);
    server.publish_pending = false;
}

static std::string root_of(const language_server& server, const json& params) {
    std::string root;
    const auto folders = params.find("workspaceFolders");
    if (folders != params.end() && folders->is_array() && !folders->empty())
        root = folders->at(0).at("uri").get<std::string>();
    else if (const auto uri = params.find("rootUri"); uri != params.end() && uri->is_string())
        root = uri->get<std::string>();
    std::string path;
    if (!root.empty()) {
        if (const auto p = path_of_uri("/", root))
            path = "/" + *p;
    } else if (const auto p = params.find("rootPath"); p != params.end() && p->is_string()) {
        path = p->get<std::string>();
    }
    if (path.empty())
        path = server.default_root;
    if (path.empty() || path.back() != '/')
        path += '/';
    return path;
}

static json initialize(language_server& server, const json& params) {
    server.documents.root = root_of(server, params);
    const auto options = params.find("initializationOptions");
    if (options != params.end() && options->is_object()) {
        if (const auto first = options->find("firstScript");
            first != options->end() && first->is_string())
            server.settings.first_script = utf8_to_cp437(first->get<std::string>());
        if (const auto names = options->find("names");
            names != options->end() && names->is_string())
            server.settings.report_names = *names == "report";
    }
    if (const auto client = params.find("capabilities");
        client != params.end() && client->is_object())
        server.client_capabilities = *client;
    server.initialized = true;
    schedule_rebuild(server, server_clock::duration::zero());
    json capabilities = {
        {"textDocumentSync",
         {{"openClose", true}, {"change", SYNC_FULL}, {"save", {{"includeText", false}}}}},
        {"positionEncoding", "utf-16"}};
    for (const server_method& method : server_methods()) {
        if (!method.capability.empty())
            capabilities[std::string(method.capability)] = json::parse(method.capability_value);
    }
    return {{"capabilities", std::move(capabilities)},
            {"serverInfo", {{"name", "kobril"}, {"version", kobril_version}}}};
}

// An edit's text: whole with full sync, or a range replaced, the range in the document's own
// characters (a byte each).
static void apply_change(open_document& document, const json& change) {
    std::string text = utf8_to_cp437(change.at("text").get<std::string>());
    const auto range = change.find("range");
    if (range == change.end()) {
        document.text = std::move(text);
        return;
    }
    text_position from;
    text_position to;
    if (!read_position(range->at("start"), from) || !read_position(range->at("end"), to))
        throw json::type_error::create(302, "range is not a range", nullptr);
    const text_lines lines = index_lines(document.text);
    const std::uint32_t start = offset_at(lines, from);
    const std::uint32_t end = std::max(start, offset_at(lines, to));
    document.text.replace(start, end - start, text);
}

// Whether the model was built from this text of the document's file.
static bool model_read(const language_server& server, const open_document& document) {
    if (server.model == nullptr)
        return false;
    const script_file* file = file_of_path(*server.model, document.path);
    return file != nullptr && *file->bytes == document.text;
}

void text_document_opened(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto path = path_of_uri(server.documents.root, uri);
    if (!path)
        return;
    open_document document;
    document.path = *path;
    document.text = utf8_to_cp437(params.at("textDocument").at("text").get<std::string>());
    const bool known = model_read(server, document);
    server.documents.by_uri[uri] = std::move(document);
    // Opening a file as it is on disk changes nothing the model read.
    if (!known)
        schedule_rebuild(server, REBUILD_DELAY);
}

void text_document_changed(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    const auto it = server.documents.by_uri.find(uri);
    if (it == server.documents.by_uri.end())
        return;
    for (const json& change : params.at("contentChanges"))
        apply_change(it->second, change);
    schedule_rebuild(server, REBUILD_DELAY);
}

void text_document_closed(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // The file on disk counts again, which may differ from the text the editor dropped.
    if (server.documents.by_uri.erase(uri) != 0)
        schedule_rebuild(server, REBUILD_DELAY);
}

void text_document_saved(language_server& server, const json& params) {
    params.at("textDocument").at("uri").get<std::string>();
    schedule_rebuild(server, REBUILD_DELAY);
}

void watched_files_changed(language_server& server, const json&) {
    schedule_rebuild(server, REBUILD_DELAY);
}

static void serve_request(language_server& server, const incoming_message& message) {
    const json params = message.params.is_null() ? json::object() : message.params;
    if (message.method == "initialize") {
        if (server.initialized)
            send(server, error_message(message.id, INVALID_REQUEST, "initialize was sent twice"));
        else
            send(server, response_message(message.id, initialize(server, params)));
        return;
    }
    if (!server.initialized) {
        send(server, error_message(message.id, SERVER_NOT_INITIALIZED, "initialize comes first"));
        return;
    }
    if (server.shutting_down) {
        send(server,
             error_message(message.id, INVALID_AFTER_SHUTDOWN, "the server is shutting down"));
        return;
    }
    if (message.method == "shutdown") {
        server.shutting_down = true;
        send(server, response_message(message.id, nullptr));
        return;
    }
    const server_method* method = find_method(message.method);
    if (method == nullptr || method->answer == nullptr) {
        send(server, error_message(message.id, METHOD_NOT_FOUND, "no method " + message.method));
        return;
    }
    // Built first if an edit waits for it.
    rebuild_if_pending(server);
    if (server.model == nullptr) {
        send(server, response_message(message.id, nullptr));
        return;
    }
    std::vector<json> notifications;
    request_context context = context_of(server);
    context.notifications = &notifications;
    json result;
    try {
        result = method->answer(context, params);
    } catch (const request_refused& refusal) {
        send(server, error_message(message.id, REQUEST_FAILED, refusal.message));
        return;
    }
    send(server, response_message(message.id, std::move(result)));
    for (const json& notification : notifications)
        send(server, notification);
}

static void serve_notification(language_server& server, const incoming_message& message) {
    if (message.method == "exit") {
        server.exited = true;
        server.exit_status = server.shutting_down ? 0 : 1;
        return;
    }
    if (!server.initialized || server.shutting_down)
        return;
    const json params = message.params.is_null() ? json::object() : message.params;
    // Any other notification ($/cancelRequest, $/setTrace, initialized, ...) needs nothing.
    if (const server_method* method = find_method(message.method);
        method != nullptr && method->notice != nullptr)
        method->notice(server, params);
}

void serve_message(language_server& server, std::string_view body) {
    const incoming_message message = parse_message(body);
    try {
        switch (message.kind) {
        case message_kind::request:
            serve_request(server, message);
            return;
        case message_kind::notification:
            serve_notification(server, message);
            return;
        case message_kind::response:
            return;
        case message_kind::invalid:
            break;
        }
    } catch (const json::exception& e) {
        // A field missing or of the wrong type: the request is refused, the server goes on.
        if (message.kind == message_kind::request)
            send(server, error_message(message.id, INVALID_PARAMS, e.what()));
        else
            say_message_dropped(server, e.what());
        return;
    }
    say_message_dropped(server, message.error);
    send(server, error_message(message.id, message.error_code, message.error));
}

// Writes what the server has to say to standard output; false when it cannot be written.
static bool write_output(language_server& server) {
    std::size_t written = 0;
    while (written < server.output.size()) {
        const ssize_t n =
            write(STDOUT_FILENO, server.output.data() + written, server.output.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += static_cast<std::size_t>(n);
    }
    server.output.clear();
    return true;
}

// Milliseconds until the pending rebuild is due; -1 when none waits.
static int poll_timeout(const language_server& server) {
    if (!server.rebuild_pending || !server.initialized)
        return -1;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(server.rebuild_at -
                                                                            server_clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
}

static int serve_standard_streams(language_server& server) {
    message_reader reader;
    std::string body;
    std::string error;
    std::string chunk(1 << 16, '\0');
    for (;;) {
        for (;;) {
            const read_outcome outcome = next_message(reader, body, error);
            if (outcome == read_outcome::incomplete)
                break;
            if (outcome == read_outcome::bad_header)
                say_message_dropped(server, error);
            else
                serve_message(server, body);
            // The answer goes out before the diagnostics of a model it caused to be built.
            if (!write_output(server))
                return 1;
            finish_rebuild(server);
            if (!write_output(server))
                return 1;
            if (server.exited)
                return server.exit_status;
        }
        pollfd input{STDIN_FILENO, POLLIN, 0};
        const int ready = poll(&input, 1, poll_timeout(server));
        if (ready < 0 && errno != EINTR)
            return 1;
        if (ready == 0) {
            rebuild_if_pending(server);
            finish_rebuild(server);
            if (!write_output(server))
                return 1;
            continue;
        }
        if (ready < 0)
            continue;
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        // The end of input ends the server: the client is gone.
        if (n <= 0)
            return server.shutting_down ? 0 : 1;
        add_bytes(reader, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
    }
}

int run_language_server(int argc, char** argv) {
    diagnostics d;
    // "lsp" stands where the first script would: the options around it read as in any run.
    const parse_result parsed = parse_command_line(argc, argv);
    switch (parsed.outcome) {
    case parse_outcome::usage:
    case parse_outcome::help:
        say_help(d);
        return 0;
    case parse_outcome::version:
        say_version(d, kobril_version);
        return 0;
    case parse_outcome::error:
        say_command_line_refused(d, parsed.message);
        return 2;
    case parse_outcome::run:
        break;
    }
    // A client that goes away must end the server through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
    language_server server;
    server.settings.jobs = parsed.options.jobs;
    // Without a workspace folder from the client, the -C folder or the current one.
    std::string cwd(4096, '\0');
    if (getcwd(cwd.data(), cwd.size()) != nullptr)
        server.default_root = cwd.c_str();
    const std::string& directory = parsed.options.directory;
    if (directory.starts_with('/'))
        server.default_root = directory;
    else if (!directory.empty())
        server.default_root += "/" + directory;
    try {
        return serve_standard_streams(server);
    } catch (const std::bad_alloc&) {
        // Said on standard error: standard output carries the protocol alone.
        diagnostics failure;
        failure.out = stderr;
        say_out_of_memory(failure);
        return 1;
    }
}
