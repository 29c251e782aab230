#include "lsp/lsp_session.h"
#include "lsp/methods.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

// An application of two scripts, a script of the folder it does not reach, and a buffer that
// is on no disk.
struct outside_application : ::testing::Test, lsp_session {
    outside_application() {
        dir.write("main.sc", "AUTOLIB = \"lib\"\nHelper()\n");
        dir.write("lib.sc", "PROC Helper()\nENDPROC\n");
        dir.write("Stray.sc", "PROC Own()\n  Helper()\nENDPROC\nOwn()\nPLAY x\nMissing()\n");
    }
    std::vector<std::string> names(const json& symbols) const {
        std::vector<std::string> got;
        for (const json& s : symbols)
            got.push_back(s.contains("label") ? s["label"] : s["name"]);
        std::sort(got.begin(), got.end());
        return got;
    }
    json document(const std::string& file) const {
        return {{"textDocument", {{"uri", uri(file)}}}};
    }
};

// What depends on the text alone works in a script nothing reaches, on disk or not.
TEST_F(outside_application, TextFeaturesInAnyScript) {
    initialize();
    open("forms/New.sc", "PROC Fresh()\n  x = 1\nENDPROC\n; a note\nFre\n");
    EXPECT_EQ((std::vector<std::string>{"Own"}),
              names(request("textDocument/documentSymbol", document("Stray.sc"))["result"]));
    EXPECT_EQ((std::vector<std::string>{"Fresh"}),
              names(request("textDocument/documentSymbol", document("forms/New.sc"))["result"]));
    EXPECT_FALSE(request("textDocument/foldingRange", document("forms/New.sc"))["result"].empty());
    EXPECT_FALSE(
        request("textDocument/semanticTokens/full", document("forms/New.sc"))["result"]["data"]
            .empty());
    // Own() where it is defined and called.
    EXPECT_EQ(2u, request("textDocument/documentHighlight", at("Stray.sc", 3, 1))["result"].size());
    // The script's own procedures and the application's.
    json items = request("textDocument/completion", at("forms/New.sc", 4, 3))["result"]["items"];
    EXPECT_EQ((std::vector<std::string>{"Fresh"}), names(items));
    open("forms/New.sc", "PROC Fresh()\nENDPROC\n\n");
    items = request("textDocument/completion", at("forms/New.sc", 2, 0))["result"]["items"];
    EXPECT_EQ((std::vector<std::string>{"Fresh", "Helper"}), names(items));
}

// Navigation from it resolves against the application; its calls count in the references,
// after the application's, and the editor is told which files they are in.
TEST_F(outside_application, NavigationResolvesAgainstTheApplication) {
    initialize();
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("Stray.sc", 1, 3))["result"]));
    EXPECT_EQ((std::vector<std::string>{"Stray.sc:0:5"}),
              places(request("textDocument/definition", at("Stray.sc", 3, 1))["result"]));
    const std::string hover =
        request("textDocument/hover", at("Stray.sc", 1, 3))["result"]["contents"]["value"];
    EXPECT_NE(std::string::npos, hover.find("defined in `lib.sc` line 1")) << hover;
    EXPECT_NE(std::string::npos, hover.find("not reached by the application")) << hover;

    for (const json& from : {at("lib.sc", 0, 6), at("Stray.sc", 1, 3)}) {
        notifications.clear();
        const json found = request("textDocument/references", from)["result"];
        EXPECT_EQ((std::vector<std::string>{"Stray.sc:1:2", "main.sc:1:0"}), places(found));
        ASSERT_EQ(2u, found.size());
        EXPECT_EQ(uri("Stray.sc"), found[1]["uri"]);
        ASSERT_EQ(1u, notifications.size());
        EXPECT_EQ("kobril: 1 of 2 references are in scripts the application does not reach, "
                  "listed last: Stray.sc",
                  notifications[0]["params"]["message"]);
    }
    // A name the application has not: the script's own places.
    EXPECT_EQ((std::vector<std::string>{"Stray.sc:3:0"}),
              places(request("textDocument/references", at("Stray.sc", 3, 1))["result"]));
}

// Its diagnostics, open: the hint, its own problems, and what neither it nor the application
// defines.
TEST_F(outside_application, DiagnosticsOfAScriptNothingReaches) {
    initialize();
    open("Stray.sc", "PROC Own()\n  Helper()\nENDPROC\nOwn()\nPLAY x\nMissing()\n");
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"4:1:problems with play expression",
                                        "5:2:procedure Missing() is defined nowhere",
                                        "0:4:no script of the application reaches this file"}),
              diagnostics_of("Stray.sc"));
}
