// A language server over a scratch folder, for the server's tests: messages in, messages out.
#pragma once

#include "lsp/server.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A language server over a scratch folder, driven message by message as a client would.
struct lsp_session {
    using json = nlohmann::json;

    // The log goes to a temporary file that log_text() reads back; the destructor closes it.
    lsp_session() { server.log = std::tmpfile(); }
    ~lsp_session() { std::fclose(server.log); }
    // A copy would hold the same log handle, and both destructors would close it.
    lsp_session(const lsp_session&) = delete;
    lsp_session& operator=(const lsp_session&) = delete;

    // uri("") is the folder's own prefix, which places() measures to cut it off again.
    std::string uri(const std::string& file) const { return "file://" + dir.path + "/" + file; }

    // Sends a message and returns every message the server wrote since.
    std::vector<json> exchange(const json& message) { return exchange_raw(message.dump()); }
    // The text is sent as it stands, so a test can send what is not valid JSON. The queue is then
    // served before the output is read, so answers to queued requests are in the result too.
    std::vector<json> exchange_raw(const std::string& text) {
        serve_message(server, text);
        serve_waiting(server);
        std::vector<json> got;
        message_reader reader;
        add_bytes(reader, server.output);
        // Without this the next exchange would return these messages again.
        server.output.clear();
        std::string body;
        std::string error;
        while (next_message(reader, body, error) == read_outcome::message)
            got.push_back(json::parse(body));
        return got;
    }
    // The response to a request.
    json request(const std::string& method, json params) {
        const int id = ++last_id;
        // Stays null when the server wrote no response with this id, so a test can tell silence
        // from an error answer.
        json answer = nullptr;
        for (json& m :
             exchange({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}})) {
            // Whatever else the server wrote on the way is kept in order, where diagnostics_of()
            // finds it.
            if (m.contains("id") && m["id"] == id)
                answer = std::move(m);
            else
                notifications.push_back(std::move(m));
        }
        return answer;
    }
    void notify(const std::string& method, json params) {
        for (json& m : exchange({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}}))
            notifications.push_back(std::move(m));
    }
    void initialize(const json& capabilities = json::object(),
                    const json& options = json::object()) {
        const json answer = request("initialize", {{"rootUri", "file://" + dir.path},
                                                   {"capabilities", capabilities},
                                                   {"initializationOptions", options}});
        // A failed ASSERT returns from this function only: "initialized" is not sent, but the
        // calling test goes on.
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        notify("initialized", json::object());
    }
    json at(const std::string& file, int line, int character) const {
        return {{"textDocument", {{"uri", uri(file)}}},
                {"position", {{"line", line}, {"character", character}}}};
    }
    // "file:line:character" of each location.
    std::vector<std::string> places(const json& locations) const {
        std::vector<std::string> got;
        for (const json& l : locations) {
            // Only the prefix's length is cut, without comparing it, so every location must lie
            // inside the scratch folder.
            std::string file = l["uri"].get<std::string>().substr(uri("").size());
            got.push_back(file + ":" + std::to_string(l["range"]["start"]["line"].get<int>()) +
                          ":" + std::to_string(l["range"]["start"]["character"].get<int>()));
        }
        // Sorted as text, not by number: "a:10:0" comes before "a:2:0".
        std::sort(got.begin(), got.end());
        return got;
    }
    // The diagnostics last published for a file, as "line:severity:message".
    std::vector<std::string> diagnostics_of(const std::string& file) const {
        std::vector<std::string> got;
        for (const json& n : notifications) {
            if (n["method"] != "textDocument/publishDiagnostics" || n["params"]["uri"] != uri(file))
                continue;
            // Each publication replaces the file's whole list, so only the last one counts. The
            // result is empty both for a file whose last list was empty and for one never
            // published.
            got.clear();
            for (const json& d : n["params"]["diagnostics"])
                got.push_back(std::to_string(d["range"]["start"]["line"].get<int>()) + ":" +
                              std::to_string(d["severity"].get<int>()) + ":" +
                              d["message"].get<std::string>());
        }
        return got;
    }

    // What the server said on its log.
    std::string log_text() const {
        // Flushed first so that what the server wrote last is in the file. Reading on to the end
        // leaves the position there, and the server's next lines are appended.
        std::fflush(server.log);
        std::rewind(server.log);
        std::string text;
        char chunk[4096];
        for (std::size_t n = 0; (n = std::fread(chunk, 1, sizeof chunk, server.log)) > 0;)
            text.append(chunk, n);
        return text;
    }
    void open(const std::string& file, const std::string& text) {
        notify("textDocument/didOpen",
               {{"textDocument",
                 {{"uri", uri(file)}, {"languageId", "kobril"}, {"version", 1}, {"text", text}}}});
    }

    // Declared before the server, so the folder is destroyed after it.
    scratch_dir dir;
    language_server server;
    std::vector<json> notifications;
    int last_id = 0;
};
