// The language server's transport and loop. One thread reads messages and takes each at once:
// lifecycle, cancellations and edits change the state, requests are queued; another builds
// models and answers the queue from them, so that reading never waits for an analysis. What
// each method does is in the table of methods.cc.
#include "lsp/server.h"

#include "common/diagnostics.h"
#include "common/version.h"
#include "common/worker_pool.h"
#include "lsp/language_server.h"
#include "lsp/methods.h"
#include "report/text_encoding.h"
#include "run/options.h"

#include <dirent.h>
#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <map>
#include <new>
#include <utility>

using nlohmann::json;

// The analysis thread's stack: what the main thread is usually given.
constexpr std::size_t ANALYSIS_STACK = 8u << 20;

// The protocol's answer to a request the client cancelled.
constexpr int REQUEST_CANCELLED = -32800;

language_server::language_server() : sync(std::make_unique<server_sync>()) {}

static void say_to_log(language_server& server, const std::string& text) {
    std::fprintf(server.log, "kobril lsp: %s\n", text.c_str());
    std::fflush(server.log);
}

static void say_message_dropped(language_server& server, std::string_view why) {
    say_to_log(server, "message dropped: " + std::string(why));
}

// A text of the client's in one line of the log: control bytes shown as "?", cut when long.
static std::string one_line(std::string_view text) {
    constexpr std::size_t most = 200;
    std::string out(text.substr(0, most));
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    if (text.size() > most)
        out += "...";
    return out;
}

// Writes what waits in output to the client; under output_lock.
static void flush_output(language_server& server) {
    if (server.output_fd < 0)
        return;
    std::size_t written = 0;
    while (written < server.output.size() && !server.broken) {
        const ssize_t n =
            write(server.output_fd, server.output.data() + written, server.output.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            server.broken = true;
        else
            written += static_cast<std::size_t>(n);
    }
    server.output.clear();
}

// Sends one message, from either side.
static void send_framed(language_server& server, const std::string& framed_message) {
    const std::lock_guard<std::mutex> held(server.sync->output_lock);
    server.output += framed_message;
    flush_output(server);
}

static void send(language_server& server, const json& message) {
    send_framed(server, framed(message));
}

// Under lock.
static void schedule_rebuild(language_server& server, server_clock::duration delay) {
    const server_clock::time_point at = server_clock::now() + delay;
    if (!server.rebuild_pending || at > server.rebuild_at)
        server.rebuild_at = at;
    server.rebuild_pending = true;
    server.sync->work.notify_all();
}

// Under lock: what the model is made from changed.
static void changed(language_server& server, server_clock::duration delay = REBUILD_DELAY) {
    ++server.generation;
    schedule_rebuild(server, delay);
}

static request_context context_of(const language_server& server, const application& app) {
    request_context context{*app.model, app.documents.root, server.client_capabilities};
    context.outside = &app.outside;
    context.returns_dropped = &app.returns_dropped;
    context.versions = &app.versions;
    context.tokens = &app.tokens;
    context.inlay_hints = server.hints_served;
    return context;
}

// The context of a request: of the script's own model when its document is one the
// application does not reach.
static request_context context_of(const language_server& server, const application& app,
                                  const json& params) {
    request_context context = context_of(server, app);
    const json* document = nullptr;
    if (const auto text = params.find("textDocument"); text != params.end())
        document = &*text;
    else if (const auto item = params.find("item"); item != params.end())
        document = &*item;
    if (document == nullptr || !document->is_object())
        return context;
    const auto uri = document->find("uri");
    if (uri == document->end() || !uri->is_string())
        return context;
    const auto path = path_of_uri(app.documents.root, uri->get<std::string>());
    if (!path || file_of_path(*app.model, *path) != nullptr)
        return context;
    if (const workspace_model* alone = outside_model(app.outside, *path)) {
        request_context outside{*alone, app.documents.root, server.client_capabilities};
        outside.application = app.model.get();
        outside.outside = &app.outside;
        outside.returns_dropped = &app.returns_dropped;
        outside.versions = &app.versions;
        outside.inlay_hints = server.hints_served;
        return outside;
    }
    return context;
}

application* application_of(const language_server& server, std::string_view uri) {
    application* found = nullptr;
    for (const auto& app : server.applications) {
        const auto path = path_of_uri(app->documents.root, uri);
        if (path && !path->starts_with('/') &&
            (found == nullptr || app->documents.root.size() > found->documents.root.size()))
            found = app.get();
    }
    // A file outside every folder is the first application's, by its whole path.
    if (found == nullptr && !server.applications.empty() && path_of_uri("/", uri))
        found = server.applications.front().get();
    return found;
}

// ---- The analysis's side --------------------------------------------------------------------

static file_stamp stamp_of(const std::string& path) {
    struct stat info;
    file_stamp stamp;
    if (stat(path.c_str(), &info) != 0)
        return stamp;
    stamp.modified =
        static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    return stamp;
}

// The files of the model and the folders that hold them (a file made or removed changes its
// folder), as they are now; for a client that does not watch files.
static void take_stamps(application& app, const std::string& scripts_file) {
    const std::string& root = app.documents.root;
    app.stamps.clear();
    app.stamps.emplace("", stamp_of(root));
    for (const script_file& file : app.model->files) {
        app.stamps.emplace(file.path, stamp_of(root + file.path));
        for (std::size_t slash = file.path.find('/'); slash != std::string::npos;
             slash = file.path.find('/', slash + 1)) {
            const std::string folder = file.path.substr(0, slash);
            app.stamps.try_emplace(folder, stamp_of(root + folder));
        }
    }
    if (!scripts_file.empty())
        app.stamps.emplace(scripts_file, stamp_of(root + scripts_file));
}

// The paths whose stamps changed since they were taken. They are read before every answer,
// a call a file: on the application's pool, so that a large folder does not delay the answer.
static std::vector<std::string> changed_stamps(const application& app) {
    std::vector<const std::pair<const std::string, file_stamp>*> kept;
    kept.reserve(app.stamps.size());
    for (const auto& entry : app.stamps)
        kept.push_back(&entry);
    std::vector<char> moved(kept.size(), 0);
    parallel_for(app.pool.get(), kept.size(), 256, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            moved[k] = stamp_of(app.documents.root + kept[k]->first) != kept[k]->second;
    });
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (moved[k])
            paths.push_back(kept[k]->first);
    }
    return paths;
}

// What a build of one application starts from, copied under lock so that the reading side
// goes on meanwhile.
struct build_snapshot {
    application* app = nullptr;
    document_store documents;
    workspace_settings settings;
    std::uint64_t generation = 0;
    std::set<std::string> disk_changes;
    bool everything = false;
    bool watching = false;
};

// Whether an editor's text is the text the model read, but perhaps for the carriage returns
// before line feeds, which editors drop when they open a DOS file: the scan reads both alike
// and no line or character moves, so the model answers for the editor's text as it is.
static bool same_but_line_ends(std::string_view read, std::string_view editor) {
    if (read.size() < editor.size())
        return false;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < read.size() && j < editor.size()) {
        if (read[i] == editor[j]) {
            ++i;
            ++j;
        } else if (read[i] == '\r' && i + 1 < read.size() && read[i + 1] == '\n' &&
                   editor[j] == '\n') {
            ++i;
        } else {
            return false;
        }
    }
    return i == read.size() && j == editor.size();
}

// The files whose text differs from what the model in use read.
static analysis_changes changes_of(const application& app, const build_snapshot& snap) {
    analysis_changes changes;
    changes.everything = app.model == nullptr || snap.everything;
    std::set<std::string> paths = snap.disk_changes;
    std::set<std::string> laid_over;
    for (const auto& [uri, document] : snap.documents.by_uri) {
        laid_over.insert(document.path);
        const std::string_view text =
            std::string_view(*document.text).substr(0, document.text->find('\x1a'));
        const auto before =
            app.model != nullptr ? app.model->texts.find(document.path) : file_texts::iterator{};
        // A character outside the plane reads as "?": the same bytes, other positions.
        const std::vector<std::uint32_t> wide(
            document.wide.begin(),
            std::lower_bound(document.wide.begin(), document.wide.end(), text.size()));
        if (app.model == nullptr || before == app.model->texts.end() ||
            before->second.lines->wide != wide ||
            !(wide.empty() ? same_but_line_ends(*before->second.bytes, text)
                           : *before->second.bytes == text))
            paths.insert(document.path);
    }
    // A document closed: its file on disk counts again.
    for (const auto& [path, version] : app.laid_over) {
        if (laid_over.count(path) == 0)
            paths.insert(path);
    }
    changes.paths.assign(paths.begin(), paths.end());
    return changes;
}

static application* application_asked(const language_server& server, const json& params);

// Under lock, on the analysis's side: the workspace folders the client added and removed.
// Each open document goes to the folder that now holds it, and each queued request to the
// application of its document; the applications removed are handed back.
static std::vector<std::unique_ptr<application>> apply_folder_changes(language_server& server) {
    std::vector<std::unique_ptr<application>> gone;
    if (server.folders_added.empty() && server.folders_removed.empty())
        return gone;
    auto& apps = server.applications;
    const auto of_root = [&](const std::string& root) {
        return std::find_if(apps.begin(), apps.end(),
                            [&](const auto& app) { return app->documents.root == root; });
    };
    for (const std::string& root : server.folders_added) {
        if (of_root(root) == apps.end())
            apps.emplace_back(std::make_unique<application>())->documents.root = root;
    }
    for (const std::string& root : server.folders_removed) {
        // The last folder stays: the server serves one at least.
        if (const auto it = of_root(root); it != apps.end() && apps.size() > 1) {
            gone.push_back(std::move(*it));
            apps.erase(it);
        }
    }
    server.folders_added.clear();
    server.folders_removed.clear();
    std::vector<std::pair<std::string, open_document>> moving;
    const auto take_strays = [&](application& app, bool all) {
        for (auto it = app.documents.by_uri.begin(); it != app.documents.by_uri.end();) {
            if (all || application_of(server, it->first) != &app) {
                moving.emplace_back(it->first, std::move(it->second));
                it = app.documents.by_uri.erase(it);
            } else {
                ++it;
            }
        }
    };
    for (const auto& app : apps)
        take_strays(*app, false);
    for (const auto& app : gone)
        take_strays(*app, true);
    for (auto& [uri, document] : moving) {
        application* to = application_of(server, uri);
        document.path = *path_of_uri(to->documents.root, uri);
        to->documents.by_uri[uri] = std::move(document);
    }
    for (waiting_request& request : server.requests) {
        if (request.in != nullptr)
            request.in = application_asked(server, request.params);
    }
    // What was said of the files of a folder no longer served is taken back.
    for (const auto& app : gone) {
        for (const auto& [uri, list] : app->published)
            send(server, notification_message("textDocument/publishDiagnostics",
                                              {{"uri", uri}, {"diagnostics", json::array()}}));
    }
    return gone;
}

static void say_progress(language_server& server, const json& value) {
    send(server, notification_message("$/progress", {{"token", "kobril-index"}, {"value", value}}));
}

// The open documents whose text is the model's but for the carriage returns the editor dropped.
static void note_returns_dropped(application& app, const document_store& documents) {
    app.returns_dropped.clear();
    if (app.model == nullptr)
        return;
    for (const auto& [uri, document] : documents.by_uri) {
        const auto read = app.model->texts.find(document.path);
        const std::string_view text =
            std::string_view(*document.text).substr(0, document.text->find('\x1a'));
        if (read != app.model->texts.end() && read->second.bytes->size() != text.size() &&
            same_but_line_ends(*read->second.bytes, text))
            app.returns_dropped.insert(document.path);
    }
}

// The id of the server's request for the progress token, whose answer says whether it may be
// used.
constexpr std::string_view PROGRESS_REQUEST = "kobril-progress";

// Under lock: the first index's progress begins, if the client has accepted the token.
static void begin_progress(language_server& server) {
    if (!server.indexing || server.progress_begun ||
        server.progress_state != progress_token::accepted)
        return;
    server.progress_begun = true;
    say_progress(
        server,
        {{"kind", "begin"}, {"title", "kobril: indexing the application"}, {"percentage", 0}});
}

// Builds a new model of the snapshot's application, or says why the one in use stays.
static bool build(language_server& server, const build_snapshot& snap) {
    application& app = *snap.app;
    const analysis_changes changes = changes_of(app, snap);
    open_versions laid_over;
    document_versions versions;
    for (const auto& [uri, document] : snap.documents.by_uri) {
        laid_over[document.path] = document.version;
        versions[document.path] = document.version;
    }
    // The versions of the texts the model holds: a new model, or the one in use when only
    // versions changed.
    const auto take_versions = [&] { app.versions = std::move(versions); };
    // Nothing the model read changed, and no file on disk: it holds the edits already.
    if (!changes.everything && changes.paths.empty() && snap.disk_changes.empty()) {
        app.laid_over = std::move(laid_over);
        note_returns_dropped(app, snap.documents);
        take_versions();
        return false;
    }
    // An edit that changes nothing of what a document says but its calls edits the model.
    app.edited.clear();
    if (app.pool == nullptr)
        app.pool = std::make_unique<worker_pool>(snap.settings.jobs > 0 ? snap.settings.jobs
                                                                        : available_processors());
    if (app.model != nullptr && snap.disk_changes.empty() &&
        edit_workspace_model(*app.model, app.cache, snap.documents, changes, app.edited,
                             app.pool.get())) {
        app.laid_over = std::move(laid_over);
        note_returns_dropped(app, snap.documents);
        take_versions();
        ++server.builds;
        return true;
    }
    std::unique_ptr<workspace_model> built;
    try {
        built = build_workspace_model(snap.documents, snap.settings, app.model.get(), app.cache,
                                      changes);
    } catch (const std::bad_alloc&) {
        built.reset();
        const std::string why = "out of memory while the model was rebuilt; the last one "
                                "keeps answering";
        say_to_log(server, why);
        send(server, notification_message("window/showMessage",
                                          {{"type", 1}, {"message", "kobril: " + why}}));
    }
    if (built == nullptr)
        return false;
    if (!built->complete)
        say_to_log(server,
                   built->unopened.empty()
                       ? "the scripts file " + snap.settings.scripts_file + " could not be read"
                       : "a script could not be read: " + built->unopened);
    app.laid_over = std::move(laid_over);
    note_returns_dropped(app, snap.documents);
    take_versions();
    // Freed once the answers and diagnostics are out: freeing a model takes a while.
    app.retired = std::move(app.model);
    app.model = std::move(built);
    ++server.builds;
    return true;
}

// Whether a request waits for a newer model of app.
static bool waits_for(const waiting_request& request, const application& app) {
    return request.method != nullptr && (request.in == nullptr || request.in == &app) &&
           (app.model == nullptr || request.generation > app.model_generation);
}

// notifications: what the handlers say beside the answer.
static json answer_of(language_server& server, const waiting_request& request,
                      std::vector<json>& notifications) {
    const std::function<void(const json&)> send_now = [&](const json& message) {
        send(server, message);
    };
    const auto answer = [&](application& app) {
        request_context context = context_of(server, app, request.params);
        context.notifications = &notifications;
        context.send = &send_now;
        context.cache = &app.cache; // answered on the analysis's thread, between builds
        return request.method->answer(context, request.params);
    };
    if (request.in != nullptr)
        return request.in->model == nullptr ? json(nullptr) : answer(*request.in);
    // Asked of the whole workspace: every application's answer, one after the other.
    // A report of items (workspace/diagnostic): the items of every one in one report.
    json all = json::array();
    json report = nullptr;
    for (const auto& app : server.applications) {
        if (app->model == nullptr)
            continue;
        json one = answer(*app);
        if (one.is_object() && one.contains("items")) {
            if (report.is_null())
                report = std::move(one);
            else
                for (json& item : one["items"])
                    report["items"].push_back(std::move(item));
            continue;
        }
        if (!one.is_array())
            return one;
        for (json& item : one)
            all.push_back(std::move(item));
    }
    return report.is_null() ? all : report;
}

// The result of a request that writes its own, as JSON text: of every application, one array
// after the other, when it names none.
static std::string written_answer(const language_server& server, const waiting_request& request) {
    std::string out;
    if (request.in != nullptr) {
        if (request.in->model == nullptr)
            out = "null";
        else
            request.method->write(context_of(server, *request.in, request.params), request.params,
                                  out);
        return out;
    }
    out = "[";
    for (const auto& app : server.applications) {
        if (app->model == nullptr)
            continue;
        std::string one;
        request.method->write(context_of(server, *app, request.params), request.params, one);
        // Each is an array: its items go in this one.
        if (one.size() > 2) {
            if (out.size() > 1)
                out += ',';
            out.append(one, 1, one.size() - 2);
        }
    }
    out += ']';
    return out;
}

void serve_waiting(language_server& server) {
    std::unique_lock<std::mutex> held(server.sync->lock);
    if (!server.initialized)
        return;
    // Freed once the lock is let go: freeing a model takes a while.
    std::vector<std::unique_ptr<application>> gone = apply_folder_changes(server);
    const auto needs_build = [&](const application& app) {
        if (server.rebuild_pending && server.rebuild_at <= server_clock::now())
            return true;
        return std::any_of(server.requests.begin(), server.requests.end(),
                           [&](const waiting_request& r) { return waits_for(r, app); });
    };
    // Without a watcher, a file changed on disk is noticed by its times before an answer.
    if (!server.watching && !server.requests.empty()) {
        for (const auto& app : server.applications) {
            if (app->model == nullptr || needs_build(*app))
                continue;
            held.unlock();
            const std::vector<std::string> paths = changed_stamps(*app);
            held.lock();
            if (!paths.empty()) {
                app->disk_changes.insert(paths.begin(), paths.end());
                changed(server, server_clock::duration::zero());
            }
        }
    }
    std::vector<build_snapshot> snaps;
    for (const auto& app : server.applications) {
        if (!needs_build(*app))
            continue;
        build_snapshot& snap = snaps.emplace_back();
        snap.app = app.get();
        snap.documents = app->documents;
        snap.settings = server.settings;
        snap.generation = server.generation;
        snap.disk_changes.swap(app->disk_changes);
        snap.everything = server.settings_changed;
        snap.watching = server.watching;
    }
    if (!snaps.empty()) {
        server.settings_changed = false;
        server.rebuild_pending = false;
    }
    const bool first = !server.indexed && !snaps.empty();
    if (first) {
        server.indexing = true;
        begin_progress(server);
    }
    held.unlock();
    std::vector<application*> rebuilt;
    // Diagnostics go out for a new model, and for the documents opened, edited or closed.
    std::vector<application*> republished;
    held.lock();
    const bool republish = std::exchange(server.republish, false);
    held.unlock();
    for (std::size_t k = 0; k < snaps.size(); ++k) {
        const build_snapshot& snap = snaps[k];
        const bool built = build(server, snap);
        if (built || republish || snap.app->laid_over != snap.app->published_with)
            republished.push_back(snap.app);
        if (snap.app->model != nullptr)
            update_outside_scripts(snap.documents, *snap.app->model, snap.settings,
                                   snap.app->outside, false);
        if (built) {
            rebuilt.push_back(snap.app);
            // An edit of the model changed no file on disk.
            if (!snap.watching && snap.app->edited.empty())
                take_stamps(*snap.app, snap.settings.scripts_file);
        }
        if (first && k + 1 < snaps.size()) {
            const std::lock_guard<std::mutex> progress(server.sync->lock);
            if (server.progress_begun)
                say_progress(server,
                             {{"kind", "report"},
                              {"percentage", static_cast<int>(100 * (k + 1) / snaps.size())}});
        }
    }
    gone.clear();
    held.lock();
    if (first) {
        if (server.progress_begun)
            say_progress(server, {{"kind", "end"}});
        server.indexing = false;
        server.indexed = true;
    }
    for (const build_snapshot& snap : snaps)
        snap.app->model_generation = snap.generation;
    // Every request the models hold the edits of, answered in order; a later one waits for
    // the next model, built once for all that wait for it.
    std::vector<waiting_request> ready;
    while (
        !server.requests.empty() &&
        std::none_of(server.applications.begin(), server.applications.end(),
                     [&](const auto& app) { return waits_for(server.requests.front(), *app); })) {
        ready.push_back(std::move(server.requests.front()));
        server.requests.pop_front();
    }
    // A client that asks for diagnostics is told to ask again; one that does not is sent them.
    const bool push = !server.pull || server.push_all;
    const bool every_file = server.push_all;
    const bool versions = client_says(server.client_capabilities,
                                      {"textDocument", "publishDiagnostics", "versionSupport"});
    std::string refresh;
    if (server.pull && !rebuilt.empty() &&
        client_says(server.client_capabilities, {"workspace", "diagnostics", "refreshSupport"}))
        refresh = "kobril-" + std::to_string(++server.next_request);
    server.hints_served = server.inlay_hints;
    // A new model may change what the lenses count: a client that can be told asks again.
    std::string lens_refresh;
    if (!first && !rebuilt.empty() &&
        client_says(server.client_capabilities, {"workspace", "codeLens", "refreshSupport"}))
        lens_refresh = "kobril-" + std::to_string(++server.next_request);
    held.unlock();
    const auto publish = [&] {
        for (application* app : republished) {
            app->published_with = app->laid_over;
            if (!push || app->model == nullptr)
                continue;
            publish_diagnostics(context_of(server, *app), app->published, app->spans,
                                {app->laid_over, every_file, versions},
                                [&](std::string&& messages) {
                                    const std::lock_guard<std::mutex> out(server.sync->output_lock);
                                    server.output += messages;
                                    flush_output(server);
                                });
        }
    };
    // The open documents' diagnostics are few and are what is looked at: they go before the
    // answers (a client that reads a notification written just after the answer it waits for
    // may leave it unread until the next message). Every file's go after the answers.
    if (!every_file)
        publish();
    for (const waiting_request& request : ready) {
        json answer;
        if (request.method == nullptr) {
            send(server, response_message(request.id, nullptr)); // shutdown
            continue;
        }
        // What the handler says beside its answer goes after it.
        std::vector<json> notifications;
        try {
            if (request.method->write != nullptr) {
                send_framed(server, framed_response(request.id, written_answer(server, request)));
                continue;
            }
            answer = response_message(request.id, answer_of(server, request, notifications));
        } catch (const request_refused& refusal) {
            answer = error_message(request.id, REQUEST_FAILED, refusal.message);
        } catch (const invalid_params& fault) {
            answer = error_message(request.id, INVALID_PARAMS, fault.message);
        } catch (const json::exception& e) {
            answer = error_message(request.id, INVALID_PARAMS, params_fault_text(e));
        } catch (const std::bad_alloc&) {
            answer = error_message(request.id, INTERNAL_ERROR, "out of memory");
        }
        send(server, answer);
        for (const json& notification : notifications)
            send(server, notification);
    }
    if (every_file)
        publish();
    if (!refresh.empty())
        send(server,
             json{{"jsonrpc", "2.0"}, {"id", refresh}, {"method", "workspace/diagnostic/refresh"}});
    // The unused files of the folder, read alone once what the editor waits for is out.
    for (const build_snapshot& snap : snaps) {
        if (snap.app->model != nullptr)
            update_outside_scripts(snap.documents, *snap.app->model, snap.settings,
                                   snap.app->outside, true);
    }
    // An edit of the model in place replaced none.
    bool replaced = false;
    for (application* app : rebuilt) {
        replaced = replaced || app->retired != nullptr;
        app->retired.reset();
    }
    if (!lens_refresh.empty())
        send(server, json{{"jsonrpc", "2.0"},
                          {"id", lens_refresh},
                          {"method", "workspace/codeLens/refresh"},
                          {"params", nullptr}});
    if (replaced)
        malloc_trim(0); // the models replaced go back to the system
}

// The analysis thread: waits for a request or a rebuild that is due.
static void analysis_loop(language_server& server) {
    for (;;) {
        {
            std::unique_lock<std::mutex> held(server.sync->lock);
            for (;;) {
                // What was asked before the end is answered first.
                if (server.initialized && !server.requests.empty())
                    break;
                if (server.stopping)
                    return;
                if (server.initialized && server.rebuild_pending) {
                    if (server.rebuild_at <= server_clock::now())
                        break;
                    server.sync->work.wait_until(held, server.rebuild_at);
                } else {
                    server.sync->work.wait(held);
                }
            }
        }
        try {
            serve_waiting(server);
        } catch (const std::bad_alloc&) {
            say_to_log(server, "out of memory; the last model keeps answering");
        }
    }
}

// ---- The reading side -----------------------------------------------------------------------

// Settings as the client gives them, in initializationOptions or section `kobril` of the
// configuration; what is absent stays.
static void read_settings(workspace_settings& settings, bool& push_all, const json& options) {
    if (!options.is_object())
        return;
    if (const auto pushed = options.find("diagnostics");
        pushed != options.end() && pushed->is_string())
        push_all = *pushed == "all";
    if (const auto first = options.find("firstScript");
        first != options.end() && first->is_string())
        settings.first_script = utf8_to_cp437(first->get<std::string>());
    if (const auto file = options.find("scriptsFile"); file != options.end() && file->is_string())
        settings.scripts_file = utf8_to_cp437(file->get<std::string>());
    if (const auto all = options.find("all"); all != options.end() && all->is_boolean())
        settings.all = all->get<bool>();
    if (const auto names = options.find("names"); names != options.end() && names->is_string())
        settings.report_names = *names == "report";
}

// The settings of the editor alone, which change no model.
static void read_editor_settings(language_server& server, const json& options) {
    if (!options.is_object())
        return;
    if (const auto hints = options.find("inlayHints");
        hints != options.end() && hints->is_boolean())
        server.inlay_hints = hints->get<bool>();
}

// Whether folder holds the script file first (first.sc, in any case).
static bool holds_script(const std::string& folder, const std::string& first) {
    std::string wanted = first;
    if (const std::size_t dot = wanted.find('.'); dot != std::string::npos)
        wanted.resize(dot);
    wanted += ".sc";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return false;
    bool found = false;
    while (const dirent* entry = readdir(dir)) {
        const std::string_view name = entry->d_name;
        found = name.size() == wanted.size() &&
                std::equal(name.begin(), name.end(), wanted.begin(), [](char a, char b) {
                    const auto lower = [](char c) {
                        return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
                    };
                    return lower(a) == lower(b);
                });
        if (found)
            break;
    }
    closedir(dir);
    return found;
}

// A workspace folder as a root, ending in "/"; none for a URI that names no local folder.
static std::optional<std::string> root_of_folder(const json& folder) {
    const auto p = path_of_uri("/", folder.at("uri").get<std::string>());
    if (!p)
        return std::nullopt;
    std::string root = "/" + *p;
    if (root.back() != '/')
        root += '/';
    return root;
}

// The workspace folders, each an application; without one, the nearest folder upward from
// the client's root (or the server's folder) that holds the first script, else that folder.
static std::vector<std::string> roots_of(const language_server& server, const json& params) {
    const auto ending = [](std::string path) {
        if (path.empty() || path.back() != '/')
            path += '/';
        return path;
    };
    std::vector<std::string> roots;
    const auto folders = params.find("workspaceFolders");
    if (folders != params.end() && folders->is_array()) {
        for (const json& folder : *folders) {
            const auto root = root_of_folder(folder);
            if (root && std::find(roots.begin(), roots.end(), *root) == roots.end())
                roots.push_back(*root);
        }
    }
    if (!roots.empty())
        return roots;
    std::string start;
    if (const auto uri = params.find("rootUri"); uri != params.end() && uri->is_string()) {
        if (const auto p = path_of_uri("/", uri->get<std::string>()))
            start = "/" + *p;
    } else if (const auto p = params.find("rootPath"); p != params.end() && p->is_string()) {
        start = p->get<std::string>();
        // Relative, it is taken from the server's folder, as a run takes its scripts.
        if (!start.empty() && !start.starts_with('/'))
            start = ending(server.default_root) + start;
    }
    if (start.empty())
        start = server.default_root;
    start = ending(start);
    const std::string first =
        server.settings.first_script.empty() ? "main" : server.settings.first_script;
    for (std::string folder = start; folder.size() > 1;) {
        if (holds_script(folder, first))
            return {folder};
        const std::size_t slash = folder.find_last_of('/', folder.size() - 2);
        if (slash == std::string::npos)
            break;
        folder.resize(slash + 1);
    }
    return {start};
}

static json initialize(language_server& server, const json& params) {
    server.settings = server.defaults;
    if (const auto options = params.find("initializationOptions"); options != params.end()) {
        read_settings(server.settings, server.push_all, *options);
        read_editor_settings(server, *options);
    }
    for (std::string& root : roots_of(server, params)) {
        auto& app = server.applications.emplace_back(std::make_unique<application>());
        app->documents.root = std::move(root);
    }
    if (const auto client = params.find("capabilities");
        client != params.end() && client->is_object())
        server.client_capabilities = *client;
    server.progress = client_says(server.client_capabilities, {"window", "workDoneProgress"});
    const auto text_document = server.client_capabilities.find("textDocument");
    server.pull = text_document != server.client_capabilities.end() && text_document->is_object() &&
                  text_document->contains("diagnostic");
    server.initialized = true;
    changed(server, server_clock::duration::zero());
    json capabilities = {
        {"textDocumentSync",
         {{"openClose", true}, {"change", SYNC_FULL}, {"save", {{"includeText", false}}}}},
        {"positionEncoding", "utf-16"},
        // Each folder is an application of its own, added and removed as the client says.
        {"workspace",
         {{"workspaceFolders", {{"supported", true}, {"changeNotifications", true}}}}}};
    for (const server_method& method : server_methods()) {
        if (method.capability.empty())
            continue;
        // Two methods may share a key (workspace): their values are merged.
        json& value = capabilities[std::string(method.capability)];
        json given = json::parse(method.capability_value);
        if (value.is_object() && given.is_object())
            value.update(given);
        else
            value = std::move(given);
    }
    // Diagnostics asked for only of a client that can ask; the others are sent them.
    if (!server.pull)
        capabilities.erase("diagnosticProvider");
    return {{"capabilities", std::move(capabilities)},
            {"serverInfo", {{"name", "kobril"}, {"version", kobril_version}}}};
}

// Once the client is ready: files on disk watched through it when it offers to.
static void initialized(language_server& server) {
    if (server.watching ||
        !client_says(server.client_capabilities,
                     {"workspace", "didChangeWatchedFiles", "dynamicRegistration"}))
        return;
    json watchers = json::array({{{"globPattern", "**/*.[sS][cC]"}}});
    if (!server.settings.scripts_file.empty())
        watchers.push_back({{"globPattern", "**/" + cp437_to_utf8(server.settings.scripts_file)}});
    send(server, json{{"jsonrpc", "2.0"},
                      {"id", "kobril-" + std::to_string(++server.next_request)},
                      {"method", "client/registerCapability"},
                      {"params",
                       {{"registrations",
                         json::array({{{"id", "kobril-watched-files"},
                                       {"method", "workspace/didChangeWatchedFiles"},
                                       {"registerOptions", {{"watchers", watchers}}}}})}}}});
    server.watching = true;
}

// An edit of the editor's text: whole with full sync, or a range replaced, the range in the
// UTF-16 units the protocol counts.
static void apply_change(std::string& text, const json& change) {
    const std::string& replacement = change.at("text").get_ref<const std::string&>();
    const auto range = change.find("range");
    if (range == change.end()) {
        text = replacement;
        return;
    }
    text_position from;
    text_position to;
    if (!read_position(range->at("start"), from) || !read_position(range->at("end"), to))
        throw json::type_error::create(302, "range is not a range", nullptr);
    const std::size_t start = utf8_offset_at(text, from);
    const std::size_t end = std::max(start, utf8_offset_at(text, to));
    text.replace(start, end - start, replacement);
}

// A document larger than a script file may be is served as text alone: the editor is told.
static void say_if_too_large(language_server& server, const std::string& uri,
                             const open_document& document) {
    if (!document.too_large)
        return;
    const std::string why = one_line(uri) + " is larger than " +
                            std::to_string(MAX_SCRIPT_BYTES >> 20) +
                            " MB, as no script file may be: it is not analysed";
    say_to_log(server, why);
    send(server,
         notification_message("window/showMessage", {{"type", 2}, {"message", "kobril: " + why}}));
}

// The version a notification gives a document, or otherwise.
static int version_in(const json& document, int otherwise) {
    const auto version = document.is_object() ? document.find("version") : document.end();
    return version != document.end() && version->is_number_integer() ? version->get<int>()
                                                                     : otherwise;
}

void text_document_opened(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    application* app = application_of(server, uri);
    const auto path = app != nullptr ? path_of_uri(app->documents.root, uri) : std::nullopt;
    if (!path) {
        say_message_dropped(server, "textDocument/didOpen of " + one_line(uri) +
                                        ", which is no file: URI of this host");
        return;
    }
    open_document document;
    document.path = *path;
    document.version = version_in(params.at("textDocument"), 0);
    set_document_text(document, params.at("textDocument").at("text").get<std::string>());
    say_if_too_large(server, uri, document);
    app->documents.by_uri[uri] = std::move(document);
    // Opening a file as it is on disk changes nothing the model read: the analysis sees so
    // and keeps its model.
    changed(server);
}

void text_document_changed(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    application* app = application_of(server, uri);
    open_document* document = nullptr;
    if (app != nullptr) {
        if (const auto it = app->documents.by_uri.find(uri); it != app->documents.by_uri.end())
            document = &it->second;
    }
    if (document == nullptr) {
        say_message_dropped(server,
                            "textDocument/didChange of " + one_line(uri) + ", which is not open");
        return;
    }
    const json& changes = params.at("contentChanges");
    if (!changes.is_array())
        throw json::type_error::create(302, "contentChanges is not an array", nullptr);
    // Made on a copy: a change that cannot be read leaves the document as it was, whole.
    std::string text = editor_text(*document);
    for (const json& change : changes)
        apply_change(text, change);
    const bool was_too_large = document->too_large;
    set_document_text(*document, std::move(text));
    if (!was_too_large)
        say_if_too_large(server, uri, *document);
    document->version = version_in(params.at("textDocument"), document->version);
    changed(server);
}

void text_document_closed(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    // The file on disk counts again, which may differ from the text the editor dropped.
    application* app = application_of(server, uri);
    if (app != nullptr && app->documents.by_uri.erase(uri) != 0)
        changed(server);
    else
        say_message_dropped(server,
                            "textDocument/didClose of " + one_line(uri) + ", which is not open");
}

void text_document_saved(language_server& server, const json& params) {
    const std::string uri = params.at("textDocument").at("uri").get<std::string>();
    if (application* app = application_of(server, uri))
        app->disk_changes.insert(*path_of_uri(app->documents.root, uri));
    changed(server);
}

void watched_files_changed(language_server& server, const json& params) {
    for (const json& change : params.at("changes")) {
        const std::string uri = change.at("uri").get<std::string>();
        if (application* app = application_of(server, uri))
            app->disk_changes.insert(*path_of_uri(app->documents.root, uri));
    }
    changed(server);
}

void configuration_changed(language_server& server, const json& params) {
    const json& settings = params.at("settings");
    const auto section = settings.is_object() ? settings.find("kobril") : settings.end();
    workspace_settings now = server.settings;
    bool push_all = server.push_all;
    read_settings(now, push_all, section != settings.end() ? *section : settings);
    if (push_all != server.push_all) {
        server.push_all = push_all;
        server.republish = true;
        schedule_rebuild(server, server_clock::duration::zero());
    }
    const bool hints = server.inlay_hints;
    read_editor_settings(server, section != settings.end() ? *section : settings);
    // Hints turned on or off: a client that can be told asks for them again.
    if (hints != server.inlay_hints &&
        client_says(server.client_capabilities, {"workspace", "inlayHint", "refreshSupport"}))
        send(server, json{{"jsonrpc", "2.0"},
                          {"id", "kobril-" + std::to_string(++server.next_request)},
                          {"method", "workspace/inlayHint/refresh"},
                          {"params", nullptr}});
    if (now == server.settings)
        return;
    server.settings = std::move(now);
    server.settings_changed = true;
    changed(server, server_clock::duration::zero());
}

void workspace_folders_changed(language_server& server, const json& params) {
    const json& event = params.at("event");
    // What a later event says of a folder holds over what an earlier one said.
    const auto say = [](std::vector<std::string>& to, std::vector<std::string>& undone,
                        const std::string& root) {
        undone.erase(std::remove(undone.begin(), undone.end(), root), undone.end());
        to.push_back(root);
    };
    for (const json& folder : event.at("removed")) {
        if (const auto root = root_of_folder(folder))
            say(server.folders_removed, server.folders_added, *root);
    }
    for (const json& folder : event.at("added")) {
        if (const auto root = root_of_folder(folder))
            say(server.folders_added, server.folders_removed, *root);
    }
    changed(server, server_clock::duration::zero());
}

void request_cancelled(language_server& server, const json& params) {
    const json& id = params.at("id");
    const auto waiting = std::find_if(server.requests.begin(), server.requests.end(),
                                      [&](const waiting_request& r) { return r.id == id; });
    // One being answered, or answered already, goes its way.
    if (waiting == server.requests.end())
        return;
    server.requests.erase(waiting);
    send(server, error_message(id, REQUEST_CANCELLED, "the request was cancelled"));
}

// Under lock: the application a request asks of, that of its document; every one (null) when
// it names none.
static application* application_asked(const language_server& server, const json& params) {
    const json* document = nullptr;
    if (const auto text = params.find("textDocument"); text != params.end())
        document = &*text;
    else if (const auto item = params.find("item"); item != params.end())
        document = &*item;
    if (document == nullptr || !document->is_object())
        return nullptr;
    application* in = nullptr;
    const auto uri = document->find("uri");
    if (uri != document->end() && uri->is_string())
        in = application_of(server, uri->get<std::string>());
    return in != nullptr ? in : server.applications.front().get();
}

// Under lock: the client's answer to a request of the server's. Only the progress token's
// matters.
static void serve_response(language_server& server, const incoming_message& message,
                           std::string_view body) {
    if (message.id != PROGRESS_REQUEST || server.progress_state != progress_token::asked)
        return;
    // The reader bounded how deep a response may be: it is read again for its error.
    const json value = json::parse(body, nullptr, false);
    if (value.is_object() && value.contains("error")) {
        server.progress_state = progress_token::refused;
        say_to_log(server, "the client refused the progress token: no $/progress is sent");
        return;
    }
    server.progress_state = progress_token::accepted;
    begin_progress(server);
}

// Under lock.
static void serve_request(language_server& server, const incoming_message& message,
                          const json& params) {
    if (message.method == "initialize") {
        if (server.initialized) {
            send(server, error_message(message.id, INVALID_REQUEST, "initialize was sent twice"));
            return;
        }
        send(server, response_message(message.id, initialize(server, params)));
        // The token of the first index's progress, asked for at once: the index starts now.
        if (server.progress) {
            server.progress_state = progress_token::asked;
            send(server, json{{"jsonrpc", "2.0"},
                              {"id", PROGRESS_REQUEST},
                              {"method", "window/workDoneProgress/create"},
                              {"params", {{"token", "kobril-index"}}}});
        }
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
        // Refused from now on, what comes next; answered after what came before.
        server.shutting_down = true;
        server.requests.push_back({message.id, nullptr, nullptr, server.generation, nullptr});
        server.sync->work.notify_all();
        return;
    }
    const server_method* method = find_method(message.method);
    if (method == nullptr || (method->answer == nullptr && method->write == nullptr)) {
        send(server, error_message(message.id, METHOD_NOT_FOUND, "no method " + message.method));
        return;
    }
    if (const std::string fault = params_fault(message.method, params); !fault.empty()) {
        send(server, error_message(message.id, INVALID_PARAMS, fault));
        return;
    }
    server.requests.push_back(
        {message.id, method, params, server.generation, application_asked(server, params)});
    server.sync->work.notify_all();
}

// Under lock.
static void serve_notification(language_server& server, const incoming_message& message,
                               const json& params) {
    if (message.method == "exit") {
        server.exited = true;
        server.exit_status = server.shutting_down ? 0 : 1;
        return;
    }
    if (!server.initialized || server.shutting_down) {
        say_message_dropped(server,
                            one_line(message.method) +
                                (server.initialized ? " after shutdown" : " before initialize"));
        return;
    }
    if (message.method == "initialized") {
        initialized(server);
        return;
    }
    // Any other notification ($/setTrace, ...) needs nothing.
    if (const server_method* method = find_method(message.method);
        method != nullptr && method->notice != nullptr)
        method->notice(server, params);
}

void serve_message(language_server& server, std::string_view body) {
    incoming_message message = parse_message(body);
    // Used in place: a copy of a value recurses into it (the reader bounds how deep).
    if (message.params.is_null())
        message.params = json::object();
    const json& params = message.params;
    const std::lock_guard<std::mutex> held(server.sync->lock);
    try {
        switch (message.kind) {
        case message_kind::request:
            serve_request(server, message, params);
            return;
        case message_kind::notification:
            serve_notification(server, message, params);
            return;
        case message_kind::response:
            serve_response(server, message, body);
            return;
        case message_kind::invalid:
            break;
        }
    } catch (const json::exception& e) {
        // A field missing or of the wrong type: the request is refused, the server goes on.
        if (message.kind == message_kind::request)
            send(server, error_message(message.id, INVALID_PARAMS, params_fault_text(e)));
        else
            say_message_dropped(server, one_line(message.method) + ": " + params_fault_text(e));
        return;
    }
    say_message_dropped(server, message.error);
    send(server, error_message(message.id, message.error_code, message.error));
}

// Reads standard input until exit or its end; the analysis runs beside it.
static int serve_standard_streams(language_server& server) {
    server.output_fd = STDOUT_FILENO;
    // The analysis links, marks and answers on its own stack, as deep as the main thread's:
    // not the small one the readers of a run are given by default.
    pthread_attr_t attributes;
    pthread_t analysis;
    const auto start = [](void* arg) -> void* {
        analysis_loop(*static_cast<language_server*>(arg));
        return nullptr;
    };
    if (pthread_attr_init(&attributes) != 0 ||
        pthread_attr_setstacksize(&attributes, ANALYSIS_STACK) != 0 ||
        pthread_create(&analysis, &attributes, start, &server) != 0) {
        say_to_log(server, "cannot start the thread that analyses");
        return 1;
    }
    pthread_attr_destroy(&attributes);
    message_reader reader;
    std::string body;
    std::string error;
    std::string chunk(1 << 16, '\0');
    int status = -1;
    while (status < 0) {
        const ssize_t n = read(STDIN_FILENO, chunk.data(), chunk.size());
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0) {
            // The end of input ends the server: the client is gone.
            const std::lock_guard<std::mutex> held(server.sync->lock);
            status = server.shutting_down ? 0 : 1;
            break;
        }
        add_bytes(reader, std::string_view(chunk.data(), static_cast<std::size_t>(n)));
        for (;;) {
            const read_outcome outcome = next_message(reader, body, error);
            if (outcome == read_outcome::incomplete)
                break;
            if (outcome == read_outcome::bad_header)
                say_message_dropped(server, error);
            else
                serve_message(server, body);
            if (body.capacity() > (1u << 20))
                std::string().swap(body); // a large message's room goes back
            const std::lock_guard<std::mutex> held(server.sync->lock);
            if (server.exited) {
                status = server.exit_status;
                break;
            }
        }
        const std::lock_guard<std::mutex> out(server.sync->output_lock);
        if (server.broken && status < 0)
            status = 1;
    }
    {
        const std::lock_guard<std::mutex> held(server.sync->lock);
        server.stopping = true;
        server.sync->work.notify_all();
    }
    pthread_join(analysis, nullptr);
    return status;
}

// What a run takes that the server honours; any other option is refused.
static bool served_option(std::string_view option) {
    for (const std::string_view known : {"--jobs", "-j", "--directory", "-C", "--scripts-file",
                                         "--all", "--full-names", "--quiet", "-q"}) {
        if (option == known)
            return true;
    }
    return false;
}

int run_language_server(int argc, char** argv) {
    diagnostics d;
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
    for (const std::string& option : parsed.given) {
        if (!served_option(option)) {
            say_command_line_refused(d, "kobril: lsp does not take " + option);
            return 2;
        }
    }
    // After "lsp": the first script and the additional scripts file, as in a run.
    const std::vector<std::string>& args = parsed.positional;
    language_server server;
    if (args.size() > 3 ||
        (args.size() > 1 && !std::isalpha(static_cast<unsigned char>(args[1][0]))) ||
        (args.size() > 2 && !std::isalpha(static_cast<unsigned char>(args[2][0])))) {
        say_command_line_refused(d, "kobril: lsp takes a first script and a scripts file, "
                                    "not " +
                                        args.back());
        return 2;
    }
    if (args.size() > 1)
        server.defaults.first_script = args[1];
    if (args.size() > 2)
        server.defaults.scripts_file = args[2];
    if (!parsed.options.scripts_file.empty())
        server.defaults.scripts_file = parsed.options.scripts_file;
    server.defaults.all = parsed.options.all;
    server.defaults.jobs = parsed.options.jobs;
    // The server names procedures whole unless asked otherwise; --full-names says so too.
    server.defaults.report_names = false;
    // A client that goes away must end the server through a failed write, not a signal.
    std::signal(SIGPIPE, SIG_IGN);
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
