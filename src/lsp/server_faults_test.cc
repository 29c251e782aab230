// The protocol faults once found in the server, one row each: what a client saw, and what it
// must see now.
#include "lsp/lsp_session.h"
#include "lsp/server.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// The line numbers in the checks count from zero in this text: 1 is the call Helper(), 2 is PLAY
// "gone" and 5 is Missing(). Adding or moving a line here shifts the position given to
// code_actions and at() in several rows.
const char* const MAIN_SC = "PROC Start()\n"
                            "  Helper()\n"
                            "  PLAY \"gone\"\n"
                            "ENDPROC\n"
                            "Start()\n"
                            "Missing()\n";
const char* const LIB_SC = "PROC Helper()\n"
                           "ENDPROC\n";

// A session whose folder already holds both scripts when a row starts. Each row picks its own way
// to initialize, since the client capabilities are usually what is under test.
struct faulty_session : lsp_session {
    faulty_session() {
        dir.write("main.sc", main_text);
        dir.write("lib.sc", LIB_SC);
    }
    const std::string main_text = std::string(MAIN_SC) + "READLIB \"lib\" Helper\n";
    // The messages the server wrote since the last call, without answering or building.
    std::vector<json> written() {
        std::vector<json> got;
        message_reader reader;
        add_bytes(reader, server.output);
        // Clearing the buffer once its bytes are in the reader makes each call return only the
        // messages framed since the previous one.
        server.output.clear();
        std::string body;
        std::string error;
        while (next_message(reader, body, error) == read_outcome::message)
            got.push_back(json::parse(body));
        return got;
    }
    // initialize read, and nothing built yet.
    void initialize_only(const json& capabilities) {
        // Calls serve_message alone, so the analysis has not run when this returns. The progress
        // rows rely on that to choose whether the client's answer comes before or after the first
        // index.
        serve_message(
            server,
            json{{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "initialize"},
                 {"params", {{"rootUri", "file://" + dir.path}, {"capabilities", capabilities}}}}
                .dump());
    }
    void answer_progress_request(bool accept) {
        // The id has to equal that of the server's window/workDoneProgress/create request, since a
        // JSON-RPC response is matched to its request by id alone.
        json answer = {{"jsonrpc", "2.0"}, {"id", "kobril-progress"}};
        if (accept)
            answer["result"] = nullptr;
        else
            answer["error"] = {{"code", -32603}, {"message", "no"}};
        // A response carries either result or error: a null result accepts the token, an error
        // refuses it.
        serve_message(server, answer.dump());
    }
    // Asks for the actions at an empty range at the start of the line and returns the bare result.
    // A null only leaves the key out of the context, which is how a client asks for every kind.
    json code_actions(int line, const json& only = nullptr,
                      const json& diagnostics = json::array()) {
        json context = {{"diagnostics", diagnostics}};
        if (!only.is_null())
            context["only"] = only;
        return request("textDocument/codeAction", {{"textDocument", {{"uri", uri("main.sc")}}},
                                                   {"range",
                                                    {{"start", {{"line", line}, {"character", 0}}},
                                                     {"end", {{"line", line}, {"character", 0}}}}},
                                                   {"context", context}})["result"];
    }
};

const json PROGRESS = {{"window", {{"workDoneProgress", true}}}};
// The inner braces round "create" make a one-element JSON array, while braces holding pairs that
// start with a string make an object.
const json EDITS_AND_FILES = {
    {"workspace",
     {{"workspaceEdit", {{"documentChanges", true}, {"resourceOperations", {"create"}}}}}}};

// The $/progress notifications among messages, as "kind percentage".
std::vector<std::string> progress_of(const std::vector<json>& messages) {
    // Keeps the order of the messages, so a row can compare the whole sequence. A begin at
    // percentage 0 becomes "begin 0", and an end without a percentage becomes "end".
    std::vector<std::string> got;
    for (const json& m : messages) {
        // The default "" matters because responses, such as the answer to initialize, have no
        // method.
        if (m.value("method", "") == "window/workDoneProgress/create")
            got.push_back("create");
        if (m.value("method", "") != "$/progress")
            continue;
        const json& value = m["params"]["value"];
        got.push_back(value["kind"].get<std::string>() +
                      (value.contains("percentage")
                           ? " " + std::to_string(value["percentage"].get<int>())
                           : ""));
    }
    return got;
}

// The text labels failures of the row, and check receives a session no other row has touched.
struct fault_case {
    const char* fault;
    std::function<void(faulty_session&)> check;
};

const fault_case FAULTS[] = {
    {"$/progress sent on a token the client refused",
     [](faulty_session& s) {
         s.initialize_only(PROGRESS);
         // The refusal is read before the analysis runs, so the index is made with the answer
         // already known and only the create request may appear.
         s.answer_progress_request(false);
         serve_waiting(s.server);
         EXPECT_EQ((std::vector<std::string>{"create"}), progress_of(s.written()));
     }},
    {"$/progress sent before the answer to window/workDoneProgress/create",
     [](faulty_session& s) {
         s.initialize_only(PROGRESS);
         serve_waiting(s.server); // the whole index, unanswered
         // The index is finished by now, so an acceptance this late must not bring out a begin or
         // an end for it.
         s.answer_progress_request(true);
         EXPECT_EQ((std::vector<std::string>{"create"}), progress_of(s.written()));
     }},
    {"$/progress without a percentage",
     [](faulty_session& s) {
         s.initialize_only(PROGRESS);
         s.answer_progress_request(true);
         serve_waiting(s.server);
         // The create request shows up here too, because written() was not called earlier in this
         // row.
         EXPECT_EQ((std::vector<std::string>{"create", "begin 0", "end"}),
                   progress_of(s.written()));
     }},
    {"the create-file quick fix offered to a client without resource operations",
     [](faulty_session& s) {
         s.initialize({{"workspace", {{"workspaceEdit", {{"documentChanges", true}}}}}});
         EXPECT_TRUE(s.code_actions(2).empty()) << s.code_actions(2).dump();
         // Swaps the capabilities in place, so the second request differs from the first only in
         // what the client can do, with the same scripts and session.
         s.server.client_capabilities = EDITS_AND_FILES;
         const json offered = s.code_actions(2);
         // ASSERT returns from the lambda on a mismatch, which keeps the next line from indexing
         // an empty list.
         ASSERT_EQ(1u, offered.size());
         EXPECT_EQ("create", offered[0]["edit"]["documentChanges"][0]["kind"]);
     }},
    {"edits carry \"version\": null for documents the client has open",
     [](faulty_session& s) {
         s.initialize(EDITS_AND_FILES);
         // Only main.sc is opened, at version 7; lib.sc stays closed, so one rename covers both an
         // open and a closed document.
         s.notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", s.uri("main.sc")},
                                             {"languageId", "kobril"},
                                             {"version", 7},
                                             {"text", s.main_text}}}});
         json params = s.at("lib.sc", 0, 6);
         params["newName"] = "Aid";
         // Keyed by URI, so the check does not depend on the order in which the rename lists the
         // files.
         std::map<std::string, json> versions;
         json renamed = s.request("textDocument/rename", params);
         ASSERT_TRUE(renamed.contains("result")) << renamed.dump();
         for (const json& change : renamed["result"]["documentChanges"])
             versions[change["textDocument"]["uri"]] = change["textDocument"]["version"];
         EXPECT_EQ(7, versions[s.uri("main.sc")]);
         EXPECT_TRUE(versions[s.uri("lib.sc")].is_null()); // not open: as on disk
         const json define = s.code_actions(5);
         ASSERT_EQ(1u, define.size());
         EXPECT_EQ(7, define[0]["edit"]["documentChanges"][0]["textDocument"]["version"]);
     }},
    {"invalid parameters answered with the JSON library's own text",
     [](faulty_session& s) {
         s.initialize();
         // Checks the error code and hands back the message, so each call below needs to compare
         // only the wording.
         const auto refusal = [&](const std::string& method, const json& params) {
             const json answer = s.request(method, params);
             EXPECT_EQ(INVALID_PARAMS, answer["error"]["code"]) << answer.dump();
             return answer["error"]["message"].get<std::string>();
         };
         EXPECT_EQ("missing parameter 'position'",
                   refusal("textDocument/hover", {{"textDocument", {{"uri", s.uri("main.sc")}}}}));
         // The position is valid, leaving the numeric uri as the only thing to refuse. Nested
         // parameters are named by their dotted path.
         EXPECT_EQ(
             "parameter 'textDocument.uri' is not a string",
             refusal("textDocument/definition", {{"textDocument", {{"uri", 3}}},
                                                 {"position", s.at("main.sc", 0, 0)["position"]}}));
         EXPECT_EQ("missing parameter 'query'", refusal("workspace/symbol", json::object()));
         EXPECT_EQ("missing parameter 'item.selectionRange'",
                   refusal("callHierarchy/outgoingCalls", {{"item", {{"uri", s.uri("main.sc")}}}}));
     }},
    {"a position with character -1 answered []",
     [](faulty_session& s) {
         s.initialize();
         for (const char* method : {"textDocument/definition", "textDocument/references"}) {
             const json answer = s.request(method, s.at("main.sc", 1, -1));
             EXPECT_EQ(INVALID_PARAMS, answer["error"]["code"]) << method << answer.dump();
             EXPECT_FALSE(answer.contains("result"));
         }
     }},
    {"publishDiagnostics without version although the client supports it",
     [](faulty_session& s) {
         s.initialize({{"textDocument", {{"publishDiagnostics", {{"versionSupport", true}}}}}});
         // The text has one more call than the file on disk, so a third diagnostic shows that the
         // list was made from the editor's text.
         s.notify("textDocument/didOpen", {{"textDocument",
                                            {{"uri", s.uri("main.sc")},
                                             {"languageId", "kobril"},
                                             {"version", 4},
                                             {"text", s.main_text + "Again()\n"}}}});
         // The answer is not used; the request makes the analysis build a model holding the opened
         // text, and its diagnostics are pushed along with it.
         s.request("textDocument/documentSymbol", {{"textDocument", {{"uri", s.uri("main.sc")}}}});
         json last;
         // Keeps the last list for main.sc, since an earlier one may have been pushed before the
         // document was opened and would have no version.
         for (const json& n : s.notifications) {
             if (n["method"] == "textDocument/publishDiagnostics" &&
                 n["params"]["uri"] == s.uri("main.sc"))
                 last = n["params"];
         }
         ASSERT_FALSE(last.is_null());
         EXPECT_EQ(4, last["version"]);
         EXPECT_EQ(3u, last["diagnostics"].size()); // gone, Missing, Again
     }},
    {"codeAction ignores context.only and sets neither diagnostics nor isPreferred",
     [](faulty_session& s) {
         s.initialize(EDITS_AND_FILES);
         // The fix for Missing() is a quick fix, so asking for refactorings alone must leave
         // nothing.
         EXPECT_TRUE(s.code_actions(5, {"refactor"}).empty());
         // Covers characters 0 to 7, the seven letters of Missing with the end exclusive. The fix
         // must return this same object in its own diagnostics.
         const json diagnostic = {{"range",
                                   {{"start", {{"line", 5}, {"character", 0}}},
                                    {"end", {{"line", 5}, {"character", 7}}}}},
                                  {"message", "procedure Missing() is defined nowhere"}};
         // json::array is spelled out because bare braces round a json value may copy it instead
         // of wrapping it in an array.
         const json fixes = s.code_actions(5, {"quickfix"}, json::array({diagnostic}));
         ASSERT_EQ(1u, fixes.size());
         EXPECT_EQ(true, fixes[0]["isPreferred"]);
         EXPECT_EQ(json::array({diagnostic}), fixes[0]["diagnostics"]);
         EXPECT_EQ(1u, s.code_actions(5, {""}).size()); // every kind is under ""
     }},
    {"several workspace folders served but workspace.workspaceFolders not declared",
     [](faulty_session& s) {
         // Lies below the root folder, yet nothing in main.sc reads it, so its procedure can be
         // found only once its own folder is added.
         s.dir.write("other/main.sc", "PROC OtherProc()\nENDPROC\nOtherProc()\nNope()\n");
         // Every file's diagnostics pushed: those of the folder added are seen.
         json answer = s.request("initialize", {{"rootUri", "file://" + s.dir.path},
                                                {"initializationOptions", {{"diagnostics", "all"}}},
                                                {"capabilities", json::object()}});
         s.notify("initialized", json::object());
         // Indexing a non-const json inserts null for a missing key, so an undeclared capability
         // fails the comparisons below without throwing.
         json& workspace = answer["result"]["capabilities"]["workspace"];
         EXPECT_EQ(true, workspace["workspaceFolders"]["supported"]);
         EXPECT_EQ(true, workspace["workspaceFolders"]["changeNotifications"]);
         EXPECT_TRUE(workspace.contains("fileOperations")); // both, merged
         // Asks afresh on each call. The request also brings the analysis round to apply folder
         // changes queued since the last one, so it comes before the diagnostics are looked at.
         const auto found = [&] {
             return s.request("workspace/symbol", {{"query", "OtherProc"}})["result"].size();
         };
         EXPECT_EQ(0u, found());
         const json folder = {{"uri", s.uri("other")}, {"name", "other"}};
         s.notify("workspace/didChangeWorkspaceFolders",
                  {{"event", {{"added", {folder}}, {"removed", json::array()}}}});
         EXPECT_EQ(1u, found());
         // The leading 3 is the line of Nope(), counted from zero in the text written above.
         EXPECT_EQ((std::vector<std::string>{"3:2:procedure Nope() is defined nowhere"}),
                   s.diagnostics_of("other/main.sc"));
         s.notify("workspace/didChangeWorkspaceFolders",
                  {{"event", {{"added", json::array()}, {"removed", {folder}}}}});
         EXPECT_EQ(0u, found());
         EXPECT_TRUE(s.diagnostics_of("other/main.sc").empty()); // taken back
     }},
};

// Runs every row on a new session and folder. A failed ASSERT leaves only its own lambda, so later
// rows still run, but an exception thrown in a row ends the whole test.
TEST(ProtocolFaults, EachIsMended) {
    for (const fault_case& c : FAULTS) {
        SCOPED_TRACE(c.fault);
        faulty_session session;
        c.check(session);
    }
}

} // namespace
