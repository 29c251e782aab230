/*
 * Exercises a language server in process: JSON-RPC messages go in, and the answers, the published
 * diagnostics, the log and a few counters are checked. Each test starts from three small scripts
 * that the fixture writes to a folder on disk. A test may change them before it sends initialize,
 * which must come before other requests are served. Edits then arrive as didOpen, didChange and
 * didClose, and the next request is answered from a model that holds them. Places are written
 * file:line:character and diagnostics line:severity:message, with lines and characters counted
 * from zero. Some tests swap a new server into the fixture, so that one test can initialize
 * several times.
 */
#include "lsp/lsp_session.h"
#include "lsp/server.h"

#include "report/json_writer.h"
#include "report/output.h"
#include "testing.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

using nlohmann::json;

// The setting that pushes every file's diagnostics, not the open documents' alone.
static const json EVERY_FILE = {{"diagnostics", "all"}};

// A small application on disk: a library, a procedure called from two scripts, a script and
// a procedure that exist nowhere, and a statement that names no file.
struct served_application : ::testing::Test, lsp_session {
    served_application() {
        dir.write("main.sc",
                  "AUTOLIB = \"lib\"\r\nPROC Start()\r\n  Helper()\r\n  PLAY \"menu\"\r\n"
                  "ENDPROC\r\nStart()\r\nPLAY \"gone\"\r\nPLAY x\r\n");
        dir.write("lib.sc", "PROC Helper()\n  Nowhere()\nENDPROC\nPROC Unused()\nENDPROC\n");
        // The call at 1:0 stands outside any PROC, so its caller is the script itself, shown as
        // "menu".
        dir.write("menu.sc", "x = 1\nHelper()\n");
    }
};

TEST_F(served_application, RefusesRequestsBeforeInitialize) {
    // The position is a valid one in an existing script, so the missing initialize is the only
    // reason left for the error.
    const json answer = request("textDocument/hover", at("main.sc", 0, 0));
    EXPECT_EQ(SERVER_NOT_INITIALIZED, answer["error"]["code"]);
}

TEST_F(served_application, DefinitionOfACallIsItsProcLineAndOfALiteralItsFile) {
    initialize();
    // Character 4 lies inside Helper, which runs from 2 to 7. The place given back is the name
    // after "PROC ", hence character 5 and not 0.
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("main.sc", 2, 4))["result"]));
    // Character 9 is inside the literal, whose opening quote is at 7. A script has no line of its
    // own to point at, so the answer is the start of its file.
    EXPECT_EQ((std::vector<std::string>{"menu.sc:0:0"}),
              places(request("textDocument/definition", at("main.sc", 3, 9))["result"]));
    // The library named by AUTOLIB is a script literal too: its text starts at 11, just after the
    // quote.
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:0"}),
              places(request("textDocument/definition", at("main.sc", 0, 11))["result"]));
    // A PLAY of a script with no file, and then the PROC keyword, give an empty result and not an
    // error.
    EXPECT_TRUE(request("textDocument/definition", at("main.sc", 6, 7))["result"].empty());
    EXPECT_TRUE(request("textDocument/definition", at("main.sc", 1, 0))["result"].empty());
}

TEST_F(served_application, ReferencesFollowTheUnsavedText) {
    initialize();
    // Character 6 is inside the name on the PROC line, so the references are asked from the
    // definition and not from a call.
    const json params = at("lib.sc", 0, 6);
    // Without a context the declaration is left out: just the two calls are listed.
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:1:0"}),
              places(request("textDocument/references", params)["result"]));
    json with_declaration = params;
    with_declaration["context"] = {{"includeDeclaration", true}};
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5", "main.sc:2:2", "menu.sc:1:0"}),
              places(request("textDocument/references", with_declaration)["result"]));

    // Opened with the text that is on disk, so that the change after it is what makes the
    // difference.
    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri("menu.sc")},
                                      {"languageId", "kobril"},
                                      {"version", 1},
                                      {"text", "x = 1\nHelper()\n"}}}});
    // A change without a range replaces the whole text. The added call stands after "  y = ",
    // which puts it at 2:6.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri("menu.sc")}, {"version", 2}}},
            {"contentChanges", {{{"text", "x = 1\nHelper()\n  y = Helper()\n"}}}}});
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:1:0", "menu.sc:2:6"}),
              places(request("textDocument/references", params)["result"]));
    // Closed, the file on disk counts again.
    notify("textDocument/didClose", {{"textDocument", {{"uri", uri("menu.sc")}}}});
    // Back to main.sc's call and menu.sc's one call on disk; the unsaved third is gone.
    EXPECT_EQ(2u, request("textDocument/references", params)["result"].size());
}

TEST_F(served_application, CallHierarchyGivesCallersAndCalleesWithTheirRanges) {
    initialize();
    const json items = request("textDocument/prepareCallHierarchy", at("lib.sc", 0, 7))["result"];
    ASSERT_EQ(1u, items.size());
    // Named as the PROC writes it.
    EXPECT_EQ("Helper", items[0]["name"]);
    // The item's range is the whole procedure, PROC to ENDPROC, and not its name alone.
    EXPECT_EQ(0, items[0]["range"]["start"]["line"]);
    EXPECT_EQ(2, items[0]["range"]["end"]["line"]);
    // The item goes back just as the server gave it: the protocol has the client return it to name
    // what is asked about.
    const json incoming = request("callHierarchy/incomingCalls", {{"item", items[0]}})["result"];
    std::vector<std::string> callers;
    for (const json& call : incoming)
        callers.push_back(call["from"]["name"].get<std::string>() + "@" +
                          std::to_string(call["fromRanges"][0]["start"]["line"].get<int>()) + ":" +
                          std::to_string(call["fromRanges"][0]["start"]["character"].get<int>()));
    // Sorted so that the order of the callers is not part of the test. Capitals sort before small
    // letters, which puts Start before menu.
    std::sort(callers.begin(), callers.end());
    // The call inside Start() is credited to the procedure, the one at the top level of menu.sc to
    // the script.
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
    // The end is exclusive: ENDPROC fills characters 0 to 6, so the range ends at 7.
    EXPECT_EQ(7, symbols[0]["range"]["end"]["character"]);
    EXPECT_EQ("Unused", symbols[1]["name"]);
    // The query matches part of a name and ignores case: "HEL" finds Helper alone among the
    // scripts and procedures.
    const json found = request("workspace/symbol", {{"query", "HEL"}})["result"];
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("Helper", found[0]["name"]);
    // menu, Helper() and Unused(), whatever the case of the query.
    EXPECT_EQ(3u, request("workspace/symbol", {{"query", "E"}})["result"].size());
}

TEST_F(served_application, PublishesProblemsAndWhatNamesNothing) {
    // The first argument holds the client's capabilities, the second the server's own options. No
    // document is opened in this test, so the setting is what brings out the diagnostics of both
    // scripts.
    initialize({}, EVERY_FILE);
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ((std::vector<std::string>{"7:1:problems with play expression",
                                        "6:2:no script file for gone"}),
              diagnostics_of("main.sc"));
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure Nowhere() is defined nowhere",
                                        "3:4:Unused() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
    // The hint covers PROC to ENDPROC, and is marked so that editors grey it out.
    for (const json& n : notifications) {
        // Publications for other scripts are passed over; each one for lib.sc has to carry the
        // hint in the form checked below.
        if (n["params"]["uri"] != uri("lib.sc"))
            continue;
        // Index 1, since the warning about Nowhere() is more severe and comes first.
        const json& dead = n["params"]["diagnostics"][1];
        EXPECT_EQ(3, dead["range"]["start"]["line"]);
        EXPECT_EQ(0, dead["range"]["start"]["character"]);
        EXPECT_EQ(4, dead["range"]["end"]["line"]);
        // Tag 1 is the protocol's Unnecessary.
        EXPECT_EQ(json::array({1}), dead["tags"]);
    }
}

TEST_F(served_application, SaysAtAProcNamedByAReservedWordThatNoCallReachesIt) {
    dir.write("lib.sc", "PROC Helper()\n  Nowhere()\nENDPROC\nPROC PickForm()\nENDPROC\n"
                        "WRITELIB \"lib\" Helper, PickForm\n");
    // The last line looks like a call of the PROC but is read as the reserved word. Neither it nor
    // the WRITELIB list makes PickForm() live, so the dead hint is still expected.
    dir.write("menu.sc", "x = 1\nHelper()\nPickForm(1)\n");
    initialize({}, EVERY_FILE);
    request("workspace/symbol", {{"query", ""}});
    // PickForm( is the language's own word: dead, and said why.
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure Nowhere() is defined nowhere",
                                        "3:2:PickForm() is named by a reserved word: no call can "
                                        "reach it",
                                        "3:4:PickForm() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
    // A WRITELIB list names the procedures it writes: their references include it.
    EXPECT_EQ((std::vector<std::string>{"lib.sc:5:15", "main.sc:2:2", "menu.sc:1:0"}),
              places(request("textDocument/references",
                             {{"textDocument", {{"uri", uri("lib.sc")}}},
                              {"position", {{"line", 0}, {"character", 6}}},
                              {"context", {{"includeDeclaration", false}}}})["result"]));
}

TEST_F(served_application, RefusesUnknownMethodsAndBadParamsAndGoesOn) {
    initialize();
    // The method is one of the protocol's own that this server does not serve; the refusal is an
    // error answer and the session stays open.
    EXPECT_EQ(METHOD_NOT_FOUND,
              request("textDocument/formatting", json::object())["error"]["code"]);
    // Two ways for params to be wrong: a number where the document's object belongs, then a
    // position whose line is a string and whose character is absent. Both must be refused as
    // invalid params, not fail on reading the value.
    EXPECT_EQ(INVALID_PARAMS,
              request("textDocument/definition", {{"textDocument", 3}})["error"]["code"]);
    EXPECT_EQ(INVALID_PARAMS,
              request("textDocument/hover", {{"textDocument", {{"uri", uri("main.sc")}}},
                                             {"position", {{"line", "x"}}}})["error"]["code"]);
    // Text that is not JSON has no method or id to go by, yet it gets exactly one answer.
    const std::vector<json> bad = exchange_raw("not json");
    ASSERT_EQ(1u, bad.size());
    EXPECT_EQ(PARSE_ERROR, bad[0]["error"]["code"]);
    // A notification has no id, so the protocol gives no way to answer it with an error: a
    // malformed one must be dropped without a message to the client.
    notify("textDocument/didChange", {{"textDocument", 1}});
    // Diagnostics may have been published before, so the test accepts either no message or one of
    // those as the last.
    EXPECT_TRUE(notifications.empty() ||
                notifications.back()["method"] == "textDocument/publishDiagnostics");
    // After all the refusals an ordinary request still gets its answer.
    EXPECT_EQ(1u, request("workspace/symbol", {{"query", "helper"}})["result"].size());
}

TEST_F(served_application, ShutdownThenExitEndsWithStatusZero) {
    initialize();
    EXPECT_TRUE(request("shutdown", nullptr)["result"].is_null());
    // Between shutdown and exit the server still answers, but refuses each request as invalid.
    EXPECT_EQ(INVALID_REQUEST, request("textDocument/hover", at("main.sc", 0, 0))["error"]["code"]);
    notify("exit", nullptr);
    EXPECT_TRUE(server.exited);
    // The status is zero because shutdown came before exit; the next test leaves it out and
    // expects one.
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
    // Removed before initialize, so the server finds no main.sc to start from when it first looks
    // at the folder.
    std::remove((dir.path + "/main.sc").c_str());
    initialize({}, EVERY_FILE);
    // An empty query matches every symbol, so the result also shows which scripts were read.
    const json found = request("workspace/symbol", {{"query", ""}})["result"];
    std::vector<std::string> symbols;
    for (const json& s : found)
        symbols.push_back(s["name"]);
    // Every name matches the empty query alike: by name, scripts and procedures together.
    EXPECT_EQ(
        (std::vector<std::string>{"Helper", "Idle", "lib", "menu", "Other", "other", "Unused"}),
        symbols);
    // Each script is an entry point: what its top level calls is live.
    EXPECT_EQ((std::vector<std::string>{"3:4:Idle() is dead: nothing live calls it"}),
              diagnostics_of("other.sc"));
    // Helper() is not reported dead: with main.sc gone, the call in menu.sc is the one that keeps
    // it live.
    EXPECT_EQ((std::vector<std::string>{"1:2:procedure Nowhere() is defined nowhere",
                                        "3:4:Unused() is dead: nothing live calls it"}),
              diagnostics_of("lib.sc"));
}

TEST_F(served_application, FirstScriptFromTheInitializationOptions) {
    // Sent directly, since the options under test belong in the message itself. The script is
    // named without its extension.
    const json answer =
        request("initialize", {{"rootUri", "file://" + dir.path},
                               {"initializationOptions", {{"firstScript", "menu"}}}});
    ASSERT_TRUE(answer.contains("result"));
    const json found = request("workspace/symbol", {{"query", ""}})["result"];
    // One symbol shows that only menu.sc was read. Nothing in it names lib, so its call of
    // Helper() does not bring lib.sc in.
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("menu", found[0]["name"]);
}

// Procedures are the whole word unless the client asks for the report's names; either way
// they are shown as the PROC writes them, and the hover says the report's name.
TEST_F(served_application, NamesProceduresWholeUnlessAskedForTheReportsNames) {
    // The PROC line has a word before the name: CLOSED fills characters 5 to 10 and the long name
    // starts at 12. Which of the two counts as the procedure's name is what the "names" option
    // decides.
    dir.write("long.sc", "PROC CLOSED ValidateCustomerAddressLine1()\nENDPROC\n");
    struct naming_case {
        json options;
        std::string name;
        std::string found_by;
        std::string in_report;
        int hover_at;
    };
    // By default the name is the word after CLOSED; with "names" set to "report" it is CLOSED
    // itself. The hover is asked inside the expected name each time: 14 falls in the long name, 7
    // in CLOSED. The report's form keeps one capital, the first letter, and adds "()".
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
        // Each case needs a server that has not been initialized yet. The log is copied over
        // first, so that the new server writes where the old one did, and the swap then puts it
        // where request() sends its messages.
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

// 200,000 nested arrays: refused with an answer, before initialize and after, as a request or a
// notification; nothing is copied deep enough to exhaust the stack.
TEST_F(served_application, RefusesMessagesNestedTooDeeply) {
    // The brackets balance, so this is valid JSON and the depth alone is the reason to refuse it.
    const std::string deep = std::string(200000, '[') + std::string(200000, ']');
    // Put together as text, so that the test itself never builds or writes out a json value of
    // that depth.
    const std::string request_text =
        R"({"jsonrpc":"2.0","id":9,"method":"textDocument/hover","params":)" + deep + "}";
    const std::string notification_text =
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)" + deep +
        "}}";
    // The first round runs before initialize and ends by sending it, so the second meets the same
    // messages in an initialized server.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "before initialize" : "after initialize");
        const std::vector<json> answers = exchange_raw(request_text);
        ASSERT_EQ(1u, answers.size());
        // The answer carries the request's own id, so the client can match the refusal to what it
        // sent.
        EXPECT_EQ(9, answers[0]["id"]);
        // In the first round too: the depth is judged before the missing initialize, which would
        // give another code.
        EXPECT_EQ(INVALID_REQUEST, answers[0]["error"]["code"]);
        const std::vector<json> dropped = exchange_raw(notification_text);
        ASSERT_EQ(1u, dropped.size());
        // A notification is normally not answered. This one gets an error with a null id, as it
        // brought none of its own.
        EXPECT_TRUE(dropped[0]["id"].is_null());
        if (round == 0)
            initialize();
    }
    EXPECT_EQ(1u, request("workspace/symbol", {{"query", "helper"}})["result"].size());
}

// The editor counts UTF-16 units of its own text: "😀" is two of them, one byte here.
TEST_F(served_application, PositionsCountTheUtf16UnitsOfTheEditorsText) {
    initialize();
    // In UTF-16 units the quote is at 4, the emoji at 5 and 6, the closing quote at 7 and Helper
    // at 11. Counting its four UTF-8 bytes would give 13, counting it as one character 10, so the
    // expected 11 tells the three apart.
    open("menu.sc", "x = \"\xf0\x9f\x98\x80\" + Helper()\n");
    const json helper = at("lib.sc", 0, 6);
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:0:11"}),
              places(request("textDocument/references", helper)["result"]));
    // The way in is converted as well: character 12 must fall inside the name that starts at 11.
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("menu.sc", 0, 12))["result"]));
    // A range after the character, in the same units.
    notify("textDocument/didChange", {{"textDocument", {{"uri", uri("menu.sc")}, {"version", 2}}},
                                      {"contentChanges",
                                       {{{"range",
                                          {{"start", {{"line", 0}, {"character", 8}}},
                                           {"end", {{"line", 0}, {"character", 8}}}}},
                                         {"text", " + Helper()"}}}}});
    // The range is empty, so the change inserts at 8, just after the closing quote. The new text
    // is 11 units long: its Helper lands at 11 and the one that was there moves from 11 to 22.
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:0:11", "menu.sc:0:22"}),
              places(request("textDocument/references", helper)["result"]));
    const json hover = request("textDocument/hover", at("menu.sc", 0, 23))["result"];
    // Ranges in answers use the same units: the name's six letters run from 22 up to, not
    // including, 28.
    EXPECT_EQ(22, hover["range"]["start"]["character"]);
    EXPECT_EQ(28, hover["range"]["end"]["character"]);
}

// A change message is applied whole or not at all: after a malformed later change, the text
// is the one before the message, which a ranged change then edits.
TEST_F(served_application, AppliesAChangeMessageWholeOrNotAtAll) {
    initialize();
    open("menu.sc", "x = 1\nHelper()\n");
    const json helper = at("lib.sc", 0, 6);
    // Each case holds a valid replacement of the whole text, and something wrong: a second change
    // that is a number, a range whose start is a number and that has no end, a text that is a
    // number, or a single object where the array belongs. Applying only the good part would put a
    // call at 0:0.
    const json bad_changes[] = {
        json::array({{{"text", "Helper()\nHelper()\n"}}, 7}),
        json::array({{{"text", "Helper()\n"}}, {{"range", {{"start", 1}}}, {"text", ""}}}),
        json::array({{{"text", "Helper()\n"}}, {{"text", 3}}}),
        json({{"text", "Helper()\n"}}),
    };
    for (const json& changes : bad_changes) {
        SCOPED_TRACE(changes.dump());
        notify("textDocument/didChange",
               {{"textDocument", {{"uri", uri("menu.sc")}}}, {"contentChanges", changes}});
    }
    notify("textDocument/didChange", {{"textDocument", {{"uri", uri("menu.sc")}}},
                                      {"contentChanges",
                                       {{{"range",
                                          {{"start", {{"line", 2}, {"character", 0}}},
                                           {"end", {{"line", 2}, {"character", 0}}}}},
                                         {"text", "Helper()\n"}}}}});
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "menu.sc:1:0", "menu.sc:2:0"}),
              places(request("textDocument/references", helper)["result"]));
    const std::string log = log_text();
    // One line for each of the four refused messages, and none for the good change after them.
    EXPECT_EQ(4, std::count(log.begin(), log.end(), '\n')) << log;
}

// A notification that changes nothing is said in one line: before initialize, for a document
// not open, for a URI that is no file's.
TEST_F(served_application, SaysWhyANotificationChangesNothing) {
    // Sent before initialize on purpose: the document is not taken, and the log says so.
    open("menu.sc", "Helper()\n");
    initialize();
    // lib.sc was not opened in this session, so there is no text to change, and below none to
    // close.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri("lib.sc")}}}, {"contentChanges", json::array()}});
    notify("textDocument/didClose", {{"textDocument", {{"uri", uri("lib.sc")}}}});
    // The URI holds a newline. The log shows it as "?", so that one message cannot spread over two
    // lines and upset the count below.
    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", "untitled:Untitled-1\nx"},
                                      {"languageId", "kobril"},
                                      {"version", 1},
                                      {"text", "Helper()\n"}}}});
    // The calls in main.sc and menu.sc; the one in the untitled text is not counted.
    EXPECT_EQ(2u, request("textDocument/references", at("lib.sc", 0, 6))["result"].size());
    const std::string log = log_text();
    for (const char* said :
         {"textDocument/didOpen before initialize", "textDocument/didChange of file://",
          "textDocument/didClose of file://", "untitled:Untitled-1?x, which is no file: URI"}) {
        SCOPED_TRACE(said);
        EXPECT_NE(std::string::npos, log.find(said)) << log;
    }
    EXPECT_EQ(4, std::count(log.begin(), log.end(), '\n')) << log;
}

// Callers grouped by procedure and file, each group's item spanning its own PROC to ENDPROC
// in a file that holds many, its calls in reading order; names that need escaping in JSON.
TEST_F(served_application, CallHierarchyGroupsCallsByCaller) {
    dir.write("menu.sc", "PROC A()\n  Helper()\n  Helper()\nENDPROC\nPROC C()\n"
                         "  x = Helper()\nENDPROC\nA()\nC()\nHelper()\n");
    initialize();
    const json items = request("textDocument/prepareCallHierarchy", at("lib.sc", 0, 7))["result"];
    ASSERT_EQ(1u, items.size());
    std::vector<std::string> got;
    const json incoming = request("callHierarchy/incomingCalls", {{"item", items[0]}});
    for (const json& call : incoming["result"]) {
        // Each caller becomes one line of text: its name, its first and last line, then the place
        // of each call in the order received. That order is left as it is, so reading order is
        // tested as well.
        std::string line = call["from"]["name"].get<std::string>() + " " +
                           std::to_string(call["from"]["range"]["start"]["line"].get<int>()) + "-" +
                           std::to_string(call["from"]["range"]["end"]["line"].get<int>());
        for (const json& range : call["fromRanges"])
            line += " " + std::to_string(range["start"]["line"].get<int>()) + ":" +
                    std::to_string(range["start"]["character"].get<int>());
        got.push_back(line);
    }
    // Only the callers are sorted; their own order is not under test.
    std::sort(got.begin(), got.end());
    // Named as their PROC lines write them.
    EXPECT_EQ(
        (std::vector<std::string>{"A 0-3 1:2 2:2", "C 4-6 5:6", "Start 1-4 2:2", "menu 0-10 9:0"}),
        got);
    const json menu = request("textDocument/prepareCallHierarchy", at("menu.sc", 10, 0))["result"];
    ASSERT_EQ(1u, menu.size());
    std::vector<std::string> callees;
    const json outgoing = request("callHierarchy/outgoingCalls", {{"item", menu[0]}});
    for (const json& call : outgoing["result"])
        callees.push_back(call["to"]["name"].get<std::string>() + " " +
                          std::to_string(call["fromRanges"].size()));
    std::sort(callees.begin(), callees.end());
    // Outgoing calls of a script take in those inside its procedures: Helper 4 counts 1:2, 2:2,
    // 5:6 and 9:0. Incoming calls go the other way and credit each call to the procedure around
    // it, which is why menu had just 9:0 above.
    EXPECT_EQ((std::vector<std::string>{"A 1", "C 1", "Helper 4"}), callees);
}

// At most 10,000 diagnostics for one script, errors first; the last says how many more and
// stands where the first of them would.
TEST_F(served_application, CapsTheDiagnosticsOfAScript) {
    std::string many;
    for (int k = 0; k < 10050; ++k)
        many += "PLAY x\n";
    dir.write("menu.sc", many + "Nowhere()\n");
    initialize({}, EVERY_FILE);
    request("workspace/symbol", {{"query", ""}});
    const std::vector<std::string> got = diagnostics_of("menu.sc");
    // The 10000 that are kept and the one that says how many are missing.
    ASSERT_EQ(10001u, got.size());
    EXPECT_EQ("9999:1:problems with play expression", got[9999]);
    EXPECT_EQ("10000:3:and 51 more diagnostics, not shown: at most 10000 are published for a "
              "script",
              got[10000]);
    // The bound is counted for each script: main.sc keeps both of its own.
    EXPECT_EQ(2u, diagnostics_of("main.sc").size());
}

// The whole model as text: its JSON view and every file's path and text.
static std::string picture(const workspace_model& model) {
    // open_memstream sets both variables; they can be relied on only after the stream is flushed
    // or closed, so they are read below fclose.
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* stream = open_memstream(&bytes, &size);
    {
        // The inner scope ends the writer before the stream under it is closed.
        output out(stream);
        write_json(model.xref, {}, out);
    }
    std::fclose(stream);
    // Copied by length, then released: the buffer belongs to the caller and has to go through
    // free.
    std::string text(bytes, size);
    std::free(bytes);
    for (const script_file& file : model.files)
        text += "\n" + file.path + "\n" + *file.bytes;
    for (const std::string& unused : model.unused_files)
        text += "\nunused " + unused;
    return text;
}

// After edits, files made and removed on disk and a scripts file changed, the model the server
// built from the last one (replaying what did not change) equals a fresh analysis of the same
// texts; with a watcher and without one (where the files' times tell).
TEST_F(served_application, EveryModelEqualsAFreshAnalysisOfTheSameTexts) {
    dir.write("extra.lst", "menu\n");
    // One change to the application. The steps run in order on one server, and each starts from
    // what the ones before it left behind.
    struct step {
        const char* what;
        std::function<void(served_application&)> make;
        std::vector<std::string> changed_on_disk; // said to a watching client's server
    };
    // lib.sc as an unsaved document without Unused(); the file on disk is not touched in any step.
    const json edit_open = {{"textDocument",
                             {{"uri", uri("lib.sc")},
                              {"languageId", "kobril"},
                              {"version", 1},
                              {"text", "PROC Helper()\n  Nowhere()\nENDPROC\n"}}}};
    // The edit plays "made" before that script exists, so the next step has to turn an unresolved
    // name into a resolved one. Removing menu.sc then does the reverse for main.sc. The scripts
    // file ends up naming a script, longer, that has no file, and closing the document brings back
    // lib.sc as it is on disk.
    const std::vector<step> steps = {
        {"an edit",
         [&](served_application& t) {
             t.notify("textDocument/didOpen", edit_open);
             t.notify("textDocument/didChange",
                      {{"textDocument", {{"uri", t.uri("lib.sc")}, {"version", 2}}},
                       {"contentChanges",
                        {{{"text", "PROC Helper()\n  Gone2()\n  PLAY \"made\"\nENDPROC\n"}}}}});
         },
         {}},
        {"a file made on disk",
         [](served_application& t) { t.dir.write("made.sc", "PROC Made()\nENDPROC\nMade()\n"); },
         {"made.sc"}},
        {"a file removed from disk",
         [](served_application& t) { std::remove((t.dir.path + "/menu.sc").c_str()); },
         {"menu.sc"}},
        {"the scripts file changed",
         [](served_application& t) { t.dir.write("extra.lst", "made\nmain\nlonger\n"); },
         {"extra.lst"}},
        {"the edited document closed",
         [&](served_application& t) {
             t.notify("textDocument/didClose", {{"textDocument", {{"uri", t.uri("lib.sc")}}}});
         },
         {}},
    };
    for (const bool watched : {true, false}) {
        SCOPED_TRACE(watched ? "watched" : "by the files' times");
        // Undoes what an earlier round did on disk, so both rounds start from the same files.
        dir.write("menu.sc", "x = 1\nHelper()\n");
        dir.write("extra.lst", "menu\n");
        std::remove((dir.path + "/made.sc").c_str());
        // A new server for each round, since watching is settled by the capabilities sent with
        // initialize.
        language_server fresh_server;
        fresh_server.log = server.log;
        std::swap(server, fresh_server);
        json capabilities = json::object();
        if (watched)
            capabilities["workspace"] = {
                {"didChangeWatchedFiles", {{"dynamicRegistration", true}}}};
        request("initialize", {{"rootUri", "file://" + dir.path},
                               {"capabilities", capabilities},
                               {"initializationOptions", {{"scriptsFile", "extra.lst"}}}});
        // The server takes up watching only if the client offered to register for it; otherwise it
        // has to find changes itself.
        notify("initialized", json::object());
        EXPECT_EQ(watched, server.watching);
        for (const step& s : steps) {
            SCOPED_TRACE(s.what);
            // Taken before the step, so that the check below counts its builds alone.
            const std::size_t builds = server.builds;
            s.make(*this);
            // Only a watching client reports changes on disk. In the other round nothing is sent,
            // and the server must notice them from the files.
            if (watched && !s.changed_on_disk.empty()) {
                json changes = json::array();
                // Type 2 means changed, and it is sent even for files that were made or removed:
                // the server has to reach the right model from what is on disk, not from the type.
                for (const std::string& path : s.changed_on_disk)
                    changes.push_back({{"uri", uri(path)}, {"type", 2}});
                notify("workspace/didChangeWatchedFiles", {{"changes", changes}});
            }
            // The answer is not looked at; the request is there because it has to wait for a model
            // that holds the step.
            request("workspace/symbol", {{"query", "x"}});
            ASSERT_NE(nullptr, server.applications.front()->model);
            // One build for each step, also for the first, which sends two notifications.
            EXPECT_EQ(builds + 1, server.builds);
            // What did not change was replayed, not read again.
            EXPECT_GT(server.applications.front()->cache.replayed, 0u);
            // An empty cache leaves nothing to replay, so this model is worked out anew from the
            // same documents and settings.
            analysis_cache cache;
            const auto fresh =
                build_workspace_model(server.applications.front()->documents, server.settings,
                                      nullptr, cache, {.everything = true, .paths = {}});
            EXPECT_EQ(picture(*fresh), picture(*server.applications.front()->model));
        }
    }
}

// Requests wait for the model that holds the edits before them; a later edit makes them wait
// for the newer one, built once for all; a cancelled one is answered so at once.
TEST_F(served_application, RequestsAnsweredFromOneNewerModelOrCancelled) {
    initialize();
    // Everything below up to serve_waiting must leave this count as it is.
    const std::size_t builds = server.builds;
    // Passes the message to the server without running what waits, so that several can pile up
    // before one build. The params carry the text twice, once in the shape of didOpen and once in
    // that of didChange; version 1 picks the first method, later versions the second.
    const auto open_text = [&](int version, const std::string& text) {
        serve_message(server, json{{"jsonrpc", "2.0"},
                                   {"method", version == 1 ? "textDocument/didOpen"
                                                           : "textDocument/didChange"},
                                   {"params",
                                    {{"textDocument",
                                      {{"uri", uri("menu.sc")},
                                       {"languageId", "kobril"},
                                       {"version", version},
                                       {"text", text}}},
                                     {"contentChanges", {{{"text", text}}}}}}}
                                  .dump());
    };
    // Asks for the references of Helper() under an id chosen by the caller, by which its answer is
    // found later.
    const auto ask = [&](int id) {
        serve_message(server, json{{"jsonrpc", "2.0"},
                                   {"id", id},
                                   {"method", "textDocument/references"},
                                   {"params", at("lib.sc", 0, 6)}}
                                  .dump());
    };
    // Request 101 is asked after the first text and overtaken by the second before it is answered;
    // 102 and 103 come after both.
    open_text(1, "Helper()\n");
    ask(101);
    open_text(2, "Helper()\nHelper()\n");
    ask(102);
    ask(103);
    serve_message(
        server,
        json{{"jsonrpc", "2.0"}, {"method", "$/cancelRequest"}, {"params", {{"id", 103}}}}.dump());
    // Cancelled while it waits: said at once, before any model is built.
    EXPECT_EQ(builds, server.builds);
    // Now the model is built, once, and the requests still waiting are answered from it.
    serve_waiting(server);
    EXPECT_EQ(builds + 1, server.builds);
    std::map<int, json> answers;
    message_reader reader;
    // The answers are taken from the server's raw output, so its framing is undone here; the
    // output is then cleared, so that it is not read twice.
    add_bytes(reader, server.output);
    server.output.clear();
    std::string body;
    std::string error;
    while (next_message(reader, body, error) == read_outcome::message) {
        json m = json::parse(body);
        // Messages without an id, such as published diagnostics, are passed over.
        if (m.contains("id"))
            answers[m["id"].get<int>()] = m;
    }
    // The cancelled request is answered too: each id that was asked has its answer.
    ASSERT_EQ(3u, answers.size());
    // The protocol's code for a cancelled request.
    EXPECT_EQ(-32800, answers[103]["error"]["code"]);
    // Both from the model of the second text: main.sc's call and menu.sc's two.
    EXPECT_EQ(3u, answers[101]["result"].size());
    EXPECT_EQ(3u, answers[102]["result"].size());
}

TEST_F(served_application, RootIsTheWorkspaceFolderElseUpwardToTheFirstScript) {
    dir.write("forms/custform.sc", "Helper()\n");
    // main.sc reaches the script in the subfolder by playing it, so both belong to one application
    // when the root is the outer folder.
    dir.write("main.sc", "AUTOLIB = \"lib\"\nPLAY \"forms/custform\"\n");
    struct root_case {
        const char* what;
        json params;
        std::string root;
    };
    // A workspace folder is taken as it is, although forms holds no main.sc. A rootUri or rootPath
    // is only a place to start: from forms the search goes up to the folder with main.sc. The
    // expected roots end in a slash.
    const std::vector<root_case> cases = {
        {"a workspace folder",
         {{"workspaceFolders", {{{"uri", uri("forms")}, {"name", "f"}}}}},
         dir.path + "/forms/"},
        {"a root below the first script's folder", {{"rootUri", uri("forms")}}, dir.path + "/"},
        {"a relative rootPath, from the server's folder", {{"rootPath", "forms"}}, dir.path + "/"},
        {"nothing: the server's folder", json::object(), dir.path + "/"},
    };
    for (const root_case& c : cases) {
        SCOPED_TRACE(c.what);
        language_server fresh;
        fresh.log = server.log;
        // Stands in for the folder the server runs in: a relative rootPath is resolved against it,
        // and it is the root when the client names none. Set before the swap, so that initialize
        // already sees it.
        fresh.default_root = dir.path;
        std::swap(server, fresh);
        json params = c.params;
        params["capabilities"] = json::object();
        ASSERT_TRUE(request("initialize", params).contains("result"));
        EXPECT_EQ(c.root, server.applications.front()->documents.root);
    }
    // Rooted above the subfolder, its script's calls resolve.
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("forms/custform.sc", 0, 1))["result"]));
}

// A script that cannot be opened stops the run there, but what was read is linked, the editor
// is told which, and later builds are taken; a script over the bound is not read.
TEST_F(served_application, ScriptsNotReadAreSaidAndTheRestServes) {
    std::remove((dir.path + "/menu.sc").c_str());
    // A folder under the script's name: the path exists, but no script can be read from it.
    ASSERT_EQ(0, mkdir((dir.path + "/menu.sc").c_str(), 0755));
    initialize({}, EVERY_FILE);
    request("workspace/symbol", {{"query", ""}});
    const std::vector<std::string> main_diagnostics = diagnostics_of("main.sc");
    EXPECT_NE(main_diagnostics.end(),
              std::find(main_diagnostics.begin(), main_diagnostics.end(),
                        "3:1:cannot open menu.sc: the scripts after it in the run were not read"));
    const std::string hover =
        request("textDocument/hover", at("lib.sc", 0, 6))["result"]["contents"]["value"];
    // One caller is left, Start(): the call in menu.sc was never read, while lib.sc is linked all
    // the same.
    EXPECT_NE(std::string::npos, hover.find("called by 1,")) << hover;
    // An edit is taken: the model follows it.
    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri("main.sc")},
                                      {"languageId", "kobril"},
                                      {"version", 1},
                                      {"text", "AUTOLIB = \"lib\"\nHelper()\nHelper()\n"}}}});
    EXPECT_EQ(2u, request("textDocument/references", at("lib.sc", 0, 6))["result"].size());

    // A sparse file over the bound: not read, said where it is played.
    const std::string big = dir.path + "/big.sc";
    // Lengthening an empty file with ftruncate sets its size without writing data, so the test can
    // go one byte over the bound without filling the disk.
    FILE* f = std::fopen(big.c_str(), "w");
    ASSERT_NE(nullptr, f);
    ASSERT_EQ(0, ftruncate(fileno(f), static_cast<off_t>(MAX_SCRIPT_BYTES) + 1));
    std::fclose(f);
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri("main.sc")}, {"version", 2}}},
            {"contentChanges", {{{"text", "PLAY \"big\"\nPROC Big()\nENDPROC\n"}}}}});
    request("workspace/symbol", {{"query", ""}});
    // The most severe first.
    EXPECT_EQ((std::vector<std::string>{"0:1:big.sc is not read: it is larger than 64 MB",
                                        "1:4:Big() is dead: nothing live calls it"}),
              diagnostics_of("main.sc"));
}

TEST_F(served_application, UnusedScriptFilesGetAHint) {
    // The extension is in capitals, and the file must count as a script nonetheless.
    dir.write("Stray.SC", "x = 1\n");
    initialize({}, EVERY_FILE);
    // Nothing in the script is wrong, so the hint about the whole file is placed on its first
    // line.
    EXPECT_EQ((std::vector<std::string>{"0:4:no script of the application reaches this file"}),
              diagnostics_of("Stray.SC"));
}

// The progress token is asked for; unanswered while the index is made, it shows nothing.
TEST_F(served_application, ProgressTokenAskedAndWatchersWhenTheClientOffersThem) {
    // The client offers both features; the test checks that the server asks for each, and in which
    // order.
    request("initialize",
            {{"rootUri", "file://" + dir.path},
             {"capabilities",
              {{"window", {{"workDoneProgress", true}}},
               {"workspace", {{"didChangeWatchedFiles", {{"dynamicRegistration", true}}}}}}}});
    notify("initialized", json::object());
    std::vector<std::string> said;
    // The list also holds requests that the server sends to the client, such as the two expected
    // below. Diagnostics are left out, since they are not under test here.
    for (const json& n : notifications) {
        if (n["method"] == "$/progress")
            said.push_back("progress " + n["params"]["value"]["kind"].get<std::string>());
        else if (n["method"] != "textDocument/publishDiagnostics")
            said.push_back(n["method"]);
    }
    EXPECT_EQ(
        (std::vector<std::string>{"window/workDoneProgress/create", "client/registerCapability"}),
        said);
    const json& registration = notifications.back()["params"]["registrations"][0];
    EXPECT_EQ("workspace/didChangeWatchedFiles", registration["method"]);
    // Both cases of each letter are spelled out, so that a client that matches case exactly also
    // reports a file such as STRAY.SC.
    EXPECT_EQ("**/*.[sS][cC]", registration["registerOptions"]["watchers"][0]["globPattern"]);
}

TEST_F(served_application, ConfigurationChangesTheApplication) {
    initialize();
    // The scripts main, menu and lib, and the procedures Start, Helper and Unused.
    EXPECT_EQ(6u, request("workspace/symbol", {{"query", ""}})["result"].size());
    // The settings come under the server's own section name. With menu as the first script,
    // main.sc and lib.sc drop out of the application and a single symbol remains.
    notify("workspace/didChangeConfiguration",
           {{"settings", {{"kobril", {{"firstScript", "menu"}}}}}});
    const json found = request("workspace/symbol", {{"query", ""}})["result"];
    ASSERT_EQ(1u, found.size());
    EXPECT_EQ("menu", found[0]["name"]);
    // The scripts the additional file names are part of it.
    dir.write("extra.lst", "lib\n");
    notify("workspace/didChangeConfiguration",
           {{"settings", {{"kobril", {{"scriptsFile", "extra.lst"}}}}}});
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("menu.sc", 1, 1))["result"]));
}

// Each workspace folder is an application of its own: its calls resolve within it, and the
// workspace's symbols are those of both.
TEST_F(served_application, SeveralWorkspaceFoldersAreSeveralApplications) {
    // This main.sc has no AUTOLIB, so the lib.sc beside it is not reached at first. The folder
    // also lies inside the other workspace folder, which must not mix the two.
    dir.write("other/main.sc", "Helper()\nPROC Elsewhere()\nENDPROC\nElsewhere()\n");
    dir.write("other/lib.sc", "PROC Helper()\nENDPROC\n");
    ASSERT_TRUE(request("initialize", {{"workspaceFolders",
                                        {{{"uri", "file://" + dir.path}, {"name", "a"}},
                                         {{"uri", uri("other")}, {"name", "b"}}}},
                                       {"initializationOptions", EVERY_FILE},
                                       {"capabilities", json::object()}})
                    .contains("result"));
    // One application for each workspace folder, even with one folder inside the other.
    ASSERT_EQ(2u, server.applications.size());
    // Helper() of the other folder is defined nowhere there: it does not see this one's lib.
    EXPECT_TRUE(request("textDocument/definition", at("other/main.sc", 0, 1))["result"].empty());
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("main.sc", 2, 4))["result"]));
    EXPECT_EQ((std::vector<std::string>{"0:2:procedure Helper() is defined nowhere"}),
              diagnostics_of("other/main.sc"));
    std::vector<std::string> found;
    const json symbols = request("workspace/symbol", {{"query", "Elsewhere"}})["result"];
    for (const json& s : symbols)
        found.push_back(s["name"]);
    EXPECT_EQ((std::vector<std::string>{"Elsewhere"}), found);
    // An edit in one folder rebuilds it alone.
    const std::size_t builds = server.builds;
    notify("textDocument/didOpen", {{"textDocument",
                                     {{"uri", uri("other/main.sc")},
                                      {"languageId", "kobril"},
                                      {"version", 1},
                                      {"text", "AUTOLIB = \"lib\"\nHelper()\n"}}}});
    // With AUTOLIB the call resolves, and to the lib.sc of its own folder, not to the one of the
    // same name outside.
    EXPECT_EQ((std::vector<std::string>{"other/lib.sc:0:5"}),
              places(request("textDocument/definition", at("other/main.sc", 1, 1))["result"]));
    // One more build, not two: the other application keeps its model.
    EXPECT_EQ(builds + 1, server.builds);
}

// Editors drop the carriage returns of a DOS file they open: the text is the one the model
// read, no line or character moves, and opening the script builds nothing; an edit does.
TEST_F(served_application, OpeningADosScriptWithoutItsCarriageReturnsBuildsNothing) {
    // With version support the client gets the document's version along with its diagnostics,
    // which is checked below.
    initialize({{"textDocument", {{"publishDiagnostics", {{"versionSupport", true}}}}}});
    request("workspace/symbol", {{"query", ""}});
    const std::size_t builds = server.builds;
    // The fixture's main.sc line for line, with each CRLF turned into LF.
    const std::string lf = "AUTOLIB = \"lib\"\nPROC Start()\n  Helper()\n  PLAY \"menu\"\n"
                           "ENDPROC\nStart()\nPLAY \"gone\"\nPLAY x\n";
    open("main.sc", lf);
    EXPECT_EQ((std::vector<std::string>{"lib.sc:0:5"}),
              places(request("textDocument/definition", at("main.sc", 2, 4))["result"]));
    // Neither opening the script nor the request after it led to a build.
    EXPECT_EQ(builds, server.builds);
    EXPECT_EQ((std::vector<std::string>{"7:1:problems with play expression",
                                        "6:2:no script file for gone"}),
              diagnostics_of("main.sc"));
    // Opening still publishes: the same diagnostics, now with the version the editor gave the
    // document.
    EXPECT_EQ(1, notifications.back()["params"]["version"]);
    // A carriage return the editor keeps alone, or one it drops elsewhere, is an edit.
    notify("textDocument/didChange", {{"textDocument", {{"uri", uri("main.sc")}, {"version", 2}}},
                                      {"contentChanges", {{{"text", lf + "Helper()\n"}}}}});
    // The text has eight lines, 0 to 7, so the added call is at 8:0.
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "main.sc:8:0", "menu.sc:1:0"}),
              places(request("textDocument/references", at("lib.sc", 0, 6))["result"]));
    EXPECT_EQ(builds + 1, server.builds);
    // Two carriage returns with no newline after them are not the file's line ends with something
    // dropped, so this counts as an edit and costs a build.
    notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri("main.sc")}, {"version", 3}}},
            {"contentChanges", {{{"text", "AUTOLIB = \"lib\"\r\rPROC Start()\n"}}}}});
    request("workspace/symbol", {{"query", ""}});
    EXPECT_EQ(builds + 2, server.builds);
}

// What the quick fix inserts ends its lines as the editor's text does, not as the file's.
TEST_F(served_application, AQuickFixEndsItsLinesAsTheEditorHoldsThem) {
    dir.write("lib.sc", "PROC Helper()\r\n  Nowhere()\r\nENDPROC\r\n");
    initialize();
    // Asks for the actions at the call of Nowhere() and gives back the text that the one defining
    // it would insert. If it is not offered the result is "none", so the comparison fails with a
    // readable value.
    const auto inserted = [&] {
        const json answer =
            request("textDocument/codeAction", {{"textDocument", {{"uri", uri("lib.sc")}}},
                                                {"range",
                                                 {{"start", {{"line", 1}, {"character", 2}}},
                                                  {"end", {{"line", 1}, {"character", 2}}}}},
                                                {"context", {{"diagnostics", json::array()}}}});
        for (const json& action : answer["result"]) {
            if (action["title"].get<std::string>().starts_with("Define PROC Nowhere()"))
                return action["edit"]["changes"][uri("lib.sc")][0]["newText"].get<std::string>();
        }
        return std::string("none");
    };
    // No document is open yet, so the line ends are those of the file, CRLF.
    EXPECT_EQ("PROC Nowhere()\r\nENDPROC\r\n", inserted());
    open("lib.sc", "PROC Helper()\n  Nowhere()\nENDPROC\n");
    // The file on disk still has CRLF; the open document has LF, and that is what decides.
    EXPECT_EQ("PROC Nowhere()\nENDPROC\n", inserted());
}
