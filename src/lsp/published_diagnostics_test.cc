#include "lsp/lsp_session.h"
#include "lsp/methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

// A script with a problem, one with what names nothing and a dead procedure, both spelled
// otherwise than the report spells them, and a file nothing reaches.
struct diagnosed_application : ::testing::Test, lsp_session {
    diagnosed_application() {
        dir.write("main.sc", "AUTOLIB = \"lib\"\nHelper()\nPLAY x\n");
        dir.write("lib.sc", "PROC Helper()\n  NextId()\n  PLAY \"Gone\"\nENDPROC\n"
                            "PROC UnUsed()\nENDPROC\n");
        dir.write("Stray.sc", "x = 1\n");
    }
    // The URIs of the diagnostics pushed, in the order they came.
    std::vector<std::string> pushed() const {
        std::vector<std::string> got;
        for (const json& n : notifications) {
            if (n["method"] == "textDocument/publishDiagnostics")
                got.push_back(n["params"]["uri"].get<std::string>().substr(uri("").size()) + " " +
                              std::to_string(n["params"]["diagnostics"].size()));
        }
        return got;
    }
    void change(const std::string& file, int version, const std::string& text) {
        notify("textDocument/didChange",
               {{"textDocument", {{"uri", uri(file)}, {"version", version}}},
                {"contentChanges", {{{"text", text}}}}});
    }
};

// By default only what the editor has open is pushed, with the document's version when the
// client takes it, after each change; a document closed is cleared.
TEST_F(diagnosed_application, PushesTheOpenDocumentsAloneWithTheirVersions) {
    initialize({{"textDocument", {{"publishDiagnostics", {{"versionSupport", true}}}}}});
    request("workspace/symbol", {{"query", ""}});
    EXPECT_TRUE(pushed().empty());
    notifications.clear();
    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri("lib.sc")},
                                      {"languageId", "kobril"},
                                      {"version", 3},
                                      {"text", "PROC Helper()\n  NextId()\n  PLAY \"Gone\"\n"
                                               "ENDPROC\nPROC UnUsed()\nENDPROC\n"}}}});
    request("workspace/symbol", {{"query", ""}});
    ASSERT_EQ((std::vector<std::string>{"lib.sc 3"}), pushed());
    EXPECT_EQ(3, notifications.back()["params"]["version"]);
    // Names as the script writes them, not as the report does (Nextid(), gone, Unused()).
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure NextId() is defined nowhere",
                                        "2:2:no script file for Gone",
                                        "4:4:UnUsed() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
    // An edit that changes nothing the model reads is pushed again, for the new version.
    change("lib.sc", 4,
           "PROC Helper()\n  NextId()\n  PLAY \"Gone\"\nENDPROC\nPROC UnUsed()\nENDPROC\n");
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ(4, notifications.back()["params"]["version"]);
    change("lib.sc", 5, "PROC Helper()\nENDPROC\n");
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ(5, notifications.back()["params"]["version"]);
    EXPECT_TRUE(diagnostics_of("lib.sc").empty());
    // An open document with nothing to say is told so; closed, it is cleared.
    notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri("Stray.sc")}, {"languageId", "kobril"}, {"version", 1}, {"text", "x"}}}});
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"0:4:no script of the application reaches this file"}),
              diagnostics_of("Stray.sc"));
    notifications.clear();
    notify("textDocument/didClose", {{"textDocument", {{"uri", uri("lib.sc")}}}});
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"lib.sc 0"}), pushed());
    EXPECT_FALSE(notifications.back()["params"].contains("version"));
}

// With "all", every file after the open ones, the files of errors first, then warnings, then
// hints; a change of the setting pushes again.
TEST_F(diagnosed_application, EveryFileWhenAskedTheWorstFirst) {
    initialize();
    open("Stray.sc", "x = 1\n");
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"Stray.sc 1"}), pushed());
    notifications.clear();
    notify("workspace/didChangeConfiguration",
           {{"settings", {{"kobril", {{"diagnostics", "all"}}}}}});
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"main.sc 1", "lib.sc 3"}), pushed());
    notifications.clear();
    notify("workspace/didChangeConfiguration",
           {{"settings", {{"kobril", {{"diagnostics", "open"}}}}}});
    request("workspace/symbol", {{"query", ""}});
    std::vector<std::string> cleared = pushed();
    std::sort(cleared.begin(), cleared.end());
    EXPECT_EQ((std::vector<std::string>{"lib.sc 0", "main.sc 0"}), cleared);
}

// At most MOST_PUSHED diagnostics beside the open documents': the errors of every file are
// kept before the warnings and hints of any.
TEST_F(diagnosed_application, EveryFileCappedMostSevereFirst) {
    std::string many;
    for (std::size_t k = 0; k < MOST_PUSHED / 2; ++k)
        many += "PLAY x\n";
    dir.write("menu.sc", many);
    dir.write("form.sc", many);
    dir.write("main.sc", "AUTOLIB = \"lib\"\nHelper()\nPLAY \"menu\"\nPLAY \"form\"\nPLAY x\n");
    initialize({}, {{"diagnostics", "all"}});
    request("workspace/symbol", {{"query", ""}});
    std::size_t errors = 0;
    std::size_t others = 0;
    for (const json& n : notifications) {
        for (const json& d : n["params"]["diagnostics"])
            ++(d["severity"] == SEVERITY_ERROR ? errors : others);
    }
    // 20,001 errors: the budget goes to errors alone, the warnings and hints of lib are left.
    EXPECT_EQ(MOST_PUSHED, errors);
    EXPECT_EQ(0u, others);
    const std::vector<std::string> files = pushed();
    EXPECT_EQ(files.end(), std::find(files.begin(), files.end(), "lib.sc 3"));
}

// A client that asks for diagnostics is given them on demand, with result ids, and nothing is
// pushed to it.
TEST_F(diagnosed_application, PulledByDocumentAndWorkspace) {
    const json answer = request(
        "initialize", {{"rootUri", "file://" + dir.path},
                       {"capabilities", {{"textDocument", {{"diagnostic", json::object()}}}}}});
    ASSERT_TRUE(answer["result"]["capabilities"]["diagnosticProvider"]["workspaceDiagnostics"]);
    notify("initialized", json::object());
    open("lib.sc", "PROC Helper()\n  NextId()\nENDPROC\n");
    const json one =
        request("textDocument/diagnostic", {{"textDocument", {{"uri", uri("lib.sc")}}}})["result"];
    EXPECT_TRUE(pushed().empty());
    ASSERT_EQ("full", one["kind"]);
    ASSERT_EQ(1u, one["items"].size());
    EXPECT_EQ("procedure NextId() is defined nowhere", one["items"][0]["message"]);
    const json again =
        request("textDocument/diagnostic", {{"textDocument", {{"uri", uri("lib.sc")}}},
                                            {"previousResultId", one["resultId"]}})["result"];
    EXPECT_EQ((json{{"kind", "unchanged"}, {"resultId", one["resultId"]}}), again);

    const json all =
        request("workspace/diagnostic", {{"previousResultIds", json::array()}})["result"];
    std::vector<std::string> files;
    json ids = json::array();
    for (const json& report : all["items"]) {
        files.push_back(report["uri"].get<std::string>().substr(uri("").size()) + " " +
                        report["kind"].get<std::string>() + " " +
                        std::to_string(report["items"].size()));
        ids.push_back({{"uri", report["uri"]}, {"value", report["resultId"]}});
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ((std::vector<std::string>{"Stray.sc full 1", "lib.sc full 1", "main.sc full 1"}),
              files);
    // What the client holds and has not changed is said unchanged; a file it holds that has
    // nothing left is cleared.
    open("main.sc", "AUTOLIB = \"lib\"\nHelper()\n");
    ids.push_back({{"uri", uri("menu.sc")}, {"value", "0"}});
    std::vector<std::string> kinds;
    const json after = request("workspace/diagnostic", {{"previousResultIds", ids}})["result"];
    for (const json& report : after["items"])
        kinds.push_back(report["uri"].get<std::string>().substr(uri("").size()) + " " +
                        report["kind"].get<std::string>() + " " +
                        std::to_string(report.value("items", json::array()).size()));
    std::sort(kinds.begin(), kinds.end());
    EXPECT_EQ((std::vector<std::string>{"Stray.sc unchanged 0", "lib.sc unchanged 0",
                                        "main.sc full 0", "menu.sc full 0"}),
              kinds);
    // Partial results: the reports come as progress, the answer itself is empty.
    notifications.clear();
    const json last = request("workspace/diagnostic",
                              {{"previousResultIds", json::array()}, {"partialResultToken", "p1"}});
    EXPECT_TRUE(last["result"]["items"].empty()) << last.dump();
    std::size_t reports = 0;
    for (const json& n : notifications) {
        if (n["method"] == "$/progress" && n["params"]["token"] == "p1")
            reports += n["params"]["value"]["items"].size();
    }
    EXPECT_EQ(2u, reports);
    EXPECT_TRUE(pushed().empty());
}

// A client that cannot ask is not offered it.
TEST_F(diagnosed_application, NoPullForAClientThatCannotAsk) {
    const json answer = request(
        "initialize", {{"rootUri", "file://" + dir.path}, {"capabilities", json::object()}});
    EXPECT_FALSE(answer["result"]["capabilities"].contains("diagnosticProvider"));
}
