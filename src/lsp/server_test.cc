#include "lsp/lsp_session.h"
#include "lsp/server.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using nlohmann::json;

// A small application on disk: a library, a procedure called from two scripts, a script and
// a procedure that exist nowhere, and a statement that names no file.
struct served_application : ::testing::Test, lsp_session {
    served_application() {
        dir.write("main.sc",
                  "AUTOLIB = \"lib\"\r\nPROC Start()\r\n  Helper()\r\n  PLAY \"menu\"\r\n"
                  "ENDPROC\r\nStart()\r\nPLAY \"gone\"\r\nPLAY x\r\n");
        dir.write("lib.sc", "PROC Helper()\n  Nowhere()\nENDPROC\nPROC Unused()\nENDPROC\n");
        dir.write("menu.sc", "x = 1\nHelper()\n");
    }
};

TEST_F(served_application, RefusesRequestsBeforeInitialize) {
    const json answer = request("textDocument/hover", at("main.sc", 0, 0));
    EXPECT_EQ(SERVER_NOT_INITIALIZED, answer["error"]["code"]);
}

TEST_F(served_application, DefinitionOfACallIsItsProcLineAndOfALiteralItsFile) {
    initialize();
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("main.sc", 2, 4))["result"]));
    EXPECT_EQ((std::vector<std::string>{"menu.sc:0:0"}),
              places(request("textDocument/definition", at("main.sc", 3, 9))["result"]));
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:0"}),
              places(request("textDocument/definition", at("main.sc", 0, 11))["result"]));
    EXPECT_TRUE(request("textDocument/definition", at("main.sc", 6, 7))["result"].empty());
    EXPECT_TRUE(request("textDocument/definition", at("main.sc", 1, 0))["result"].empty());
}

TEST_F(served_application, ReferencesFollowTheUnsavedText) {
    initialize();
    const json params = at("lib.sc", 0, 6);
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:1:0"}),
              places(request("textDocument/references", params)["result"]));
    json with_declaration = params;
    with_declaration["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5", "main.sc:2:2", "menu.sc:1:0"}),
              places(request("textDocument/references", with_declaration)["result"]));

    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri("menu.sc")},
                                      {"languageId", "kobril"},
                                      {"version", 1},
                                      {"text", "x = 1\nHelper()\n"}}}});
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri("menu.sc")}, {"version", 2}}},
            {"contentChanges", {{{"text", "x = 1\nHelper()\n  y = Helper()\n"}}}}});
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:1:0", "menu.sc:2:6"}),
              places(request("textDocument/references", params)["result"]));
    // Closed, the file on disk counts again.
    notify("textDocument/didClose", {{"textDocument", {{"uri", uri("menu.sc")}}}});
    EXPECT_EQ(2u, request("textDocument/references", params)["result"].size());
}

TEST_F(served_application, CallHierarchyGivesCallersAndCalleesWithTheirRanges) {
    initialize();
    const json items = request("textDocument/prepareCallHierarchy", at("lib.sc", 0, 7))["result"];
    ASSERT_EQ(1u, items.size());
    // Named as the PROC writes it.
    EXPECT_EQ("Helper", items[0]["name"]);
    EXPECT_EQ(0, items[0]["range"]["start"]["line"]);
    EXPECT_EQ(2, items[0]["range"]["end"]["line"]);
    const json incoming = request("callHierarchy/incomingCalls", {{"item", items[0]}})["result"];
    std::vector<std::string> callers;
    for (const json& call : incoming)
        callers.push_back(call["from"]["name"].get<std::string>() + "@" +
                          std::to_string(call["fromRanges"][0]["start"]["line"].get<int>()) + ":" +
                          std::to_string(call["fromRanges"][0]["start"]["character"].get<int>()));
    std::sort(callers.begin(), callers.end());
    EXPECT_EQ((std::vector<std::string>{"Start@2:2", "menu@1:0"}), callers);

    const json start = request("textDocument/prepareCallHierarchy", at("main.sc", 1, 6))["result"];
    const json outgoing = request("callHierarchy/outgoingCalls", {{"item", start[0]}})["result"];
    std::vector<std::string> callees;
    for (const json& call : outgoing)
        callees.push_back(call["to"]["name"].get<std::string>());
    EXPECT_EQ((std::vector<std::string>{"Helper", "menu"}), callees);
}

TEST_F(served_application, HoverSaysWhatAndWhere) {
    initialize();
    const std::string text =
        request("textDocument/hover", at("main.sc", 2, 3))["result"]["contents"]["value"];
    EXPECT_NE(std::string::npos, text.find("**procedure** `Helper`")) << text;
    EXPECT_NE(std::string::npos, text.find("defined in `lib.sc` line 1")) << text;
    // Call sites: one in main (inside Start), one in menu; it calls Nowhere() once.
    EXPECT_NE(std::string::npos, text.find("called by 2, calls 1")) << text;
    // The report's name is the written one with "()": not said again.
    EXPECT_EQ(std::string::npos, text.find("in the report")) << text;
    EXPECT_TRUE(request("textDocument/hover", at("main.sc", 4, 2))["result"].is_null());
    EXPECT_EQ(std::string::npos, text.find("dead"));
    const std::string dead =
        request("textDocument/hover", at("lib.sc", 3, 6))["result"]["contents"]["value"];
    EXPECT_NE(std::string::npos, dead.find("**dead**")) << dead;
}

TEST_F(served_application, SymbolsOfADocumentAndOfTheWorkspace) {
    initialize();
    const json symbols = request("textDocument/documentSymbol",
                                 {{"textDocument", {{"uri", uri("lib.sc")}}}})["result"];
    ASSERT_EQ(2u, symbols.size());
    EXPECT_EQ("Helper", symbols[0]["name"]);
    EXPECT_EQ(0, symbols[0]["range"]["start"]["line"]);
    EXPECT_EQ(2, symbols[0]["range"]["end"]["line"]);
    EXPECT_EQ(7, symbols[0]["range"]["end"]["character"]);
    EXPECT_EQ("Unused", symbols[1]["name"]);
    const json found = request("workspace/symbol", {{"query", "HEL"}})["result"];
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("Helper", found[0]["name"]);
    // menu, Helper() and Unused(), whatever the case of the query.
    EXPECT_EQ(3u, request("workspace/symbol", {{"query", "E"}})["result"].size());
}

TEST_F(served_application, PublishesProblemsAndWhatNamesNothing) {
    initialize();
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"7:1:problems with play expression",
                                        "6:2:no script file for gone"}),
              diagnostics_of("main.sc"));
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure Nowhere() is defined nowhere",
                                        "3:4:Unused() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
    // The hint covers PROC to ENDPROC, and is marked so that editors grey it out.
    for (const json& n : notifications) {
        if (n["params"]["uri"] != uri("lib.sc"))
            continue;
        const json& dead = n["params"]["diagnostics"][1];
        EXPECT_EQ(3, dead["range"]["start"]["line"]);
        EXPECT_EQ(0, dead["range"]["start"]["character"]);
        EXPECT_EQ(4, dead["range"]["end"]["line"]);
        EXPECT_EQ(json::array({1}), dead["tags"]);
    }
}

TEST_F(served_application, RefusesUnknownMethodsAndBadParamsAndGoesOn) {
    initialize();
    EXPECT_EQ(METHOD_NOT_FOUND,
              request("textDocument/formatting", json::object())["error"]["code"]);
    EXPECT_EQ(INVALID_PARAMS,
              request("textDocument/definition", {{"textDocument", 3}})["error"]["code"]);
    EXPECT_EQ(INVALID_PARAMS,
              request("textDocument/hover", {{"textDocument", {{"uri", uri("main.sc")}}},
                                             {"position", {{"line", "x"}}}})["error"]["code"]);
    const std::vector<json> bad = exchange_raw("not json");
    ASSERT_EQ(1u, bad.size());
    EXPECT_EQ(PARSE_ERROR, bad[0]["error"]["code"]);
    notify("textDocument/didChange", {{"textDocument", 1}});
    EXPECT_TRUE(notifications.empty() ||
                notifications.back()["method"] == "textDocument/publishDiagnostics");
    EXPECT_EQ(1u, request("workspace/symbol", {{"query", "helper"}})["result"].size());
}

TEST_F(served_application, ShutdownThenExitEndsWithStatusZero) {
    initialize();
    EXPECT_TRUE(request("shutdown", nullptr)["result"].is_null());
    EXPECT_EQ(INVALID_REQUEST, request("textDocument/hover", at("main.sc", 0, 0))["error"]["code"]);
    notify("exit", nullptr);
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(0, server.exit_status);
}

TEST_F(served_application, ExitWithoutShutdownEndsWithStatusOne) {
    initialize();
    notify("exit", nullptr);
    EXPECT_TRUE(server.exited);
    EXPECT_EQ(1, server.exit_status);
}

TEST_F(served_application, WithoutMainEveryScriptOfTheFolderIsRead) {
    dir.write("other.sc", "Other()\nPROC Other()\nENDPROC\nPROC Idle()\nENDPROC\n");
    std::remove((dir.path + "/main.sc").c_str());
    initialize();
    const json found = request("workspace/symbol", {{"query", ""}})["result"];
    std::vector<std::string> symbols;
    for (const json& s : found)
        symbols.push_back(s["name"]);
    EXPECT_EQ(
        (std::vector<std::string>{"lib", "menu", "other", "Helper", "Idle", "Other", "Unused"}),
        symbols);
    // Each script is an entry point: what its top level calls is live.
    EXPECT_EQ((std::vector<std::string>{"3:4:Idle() is dead: nothing live calls it"}),
              diagnostics_of("other.sc"));
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure Nowhere() is defined nowhere",
                                        "3:4:Unused() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
}

TEST_F(served_application, FirstScriptFromTheInitializationOptions) {
    const json answer =
        request("initialize", {{"rootUri", "file://" + dir.path},
                               {"initializationOptions", {{"firstScript", "menu"}}}});
    ASSERT_TRUE(answer.contains("result"));
    const json found = request("workspace/symbol", {{"query", ""}})["result"];
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("menu", found[0]["name"]);
}

// Procedures are the whole word unless the client asks for the report's names; either way
// they are shown as the PROC writes them, and the hover says the report's name.
TEST_F(served_application, NamesProceduresWholeUnlessAskedForTheReportsNames) {
    dir.write("long.sc", "PROC CLOSED ValidateCustomerAddressLine1()\nENDPROC\n");
    struct naming_case {
        json options;
        std::string name;
        std::string found_by;
        std::string in_report;
        int hover_at;
    };
    const naming_case cases[] = {
        {{{"firstScript", "long"}},
         "ValidateCustomerAddressLine1",
         "validatecustomeraddressline1",
         "in the report: Validatecustomeraddressline1()",
         14},
        {{{"firstScript", "long"}, {"names", "report"}},
         "CLOSED",
         "closed",
         "in the report: Closed()",
         7},
    };
    for (const naming_case& c : cases) {
        SCOPED_TRACE(c.options.dump());
        language_server fresh;
        fresh.log = server.log;
        std::swap(server, fresh);
        request("initialize",
                {{"rootUri", "file://" + dir.path}, {"initializationOptions", c.options}});
        const json symbols = request("textDocument/documentSymbol",
                                     {{"textDocument", {{"uri", uri("long.sc")}}}})["result"];
        ASSERT_EQ(1u, symbols.size());
        EXPECT_EQ(c.name, symbols[0]["name"]);
        // From PROC, past CLOSED, to ENDPROC.
        EXPECT_EQ(0, symbols[0]["range"]["start"]["character"]);
        EXPECT_EQ(1, symbols[0]["range"]["end"]["line"]);
        const json found = request("workspace/symbol", {{"query", c.found_by}})["result"];
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(c.name, found[0]["name"]);
        const std::string hover = request(
            "textDocument/hover", at("long.sc", 0, c.hover_at))["result"]["contents"]["value"];
        EXPECT_NE(std::string::npos, hover.find("`" + c.name + "`")) << hover;
        EXPECT_NE(std::string::npos, hover.find(c.in_report)) << hover;
    }
}
