// What the editor lays over the text and finds by name: code lens and their command, document
// links, signature help, inlay hints, fuzzy workspace symbols, semantic token deltas and the
// outgoing calls of what exists nowhere.
#include "lsp/lsp_session.h"
#include "lsp/methods.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Line by line, as the cases count.
const char* const MAIN_SC = "AUTOLIB = \"lib\"\n"         // 0
                            "PROC Start()\n"              // 1
                            "  Total(1, \"a, b\")\n"      // 2
                            "  Total(Count(x), amount)\n" // 3
                            "  PLAY \"menu\"\n"           // 4
                            "  PLAY \"gone\"\n"           // 5
                            "  Nowhere(3)\n"              // 6
                            "ENDPROC\n"                   // 7
                            "PROC Lonely(a)\n"            // 8
                            "ENDPROC\n"                   // 9
                            "Start()\n"                   // 10
                            "READLIB \"lib\" Total\n";    // 11
const char* const LIB_SC = "PROC Total(count, amount)\n"  // 0
                           "  RETURN count\n"             // 1
                           "ENDPROC\n"                    // 2
                           "PROC Count(x)\n"              // 3
                           "ENDPROC\n";                   // 4
const char* const MENU_SC = "PROC CustomerMenu()\n"
                            "ENDPROC\n"
                            "PROC CustomStamp()\n"
                            "ENDPROC\n"
                            "PROC Cstm()\n"
                            "ENDPROC\n"
                            "CustomerMenu()\n"
                            "CustomStamp()\n"
                            "Cstm()\n"
                            "Total(2, 3)\n";

struct laid_over : ::testing::Test, lsp_session {
    laid_over() {
        dir.write("main.sc", MAIN_SC);
        dir.write("lib.sc", LIB_SC);
        dir.write("menu.sc", MENU_SC);
    }
    json document(const std::string& file) const {
        return {{"textDocument", {{"uri", uri(file)}}}};
    }
    // The result of a request, a value of its own to loop over.
    json result(const std::string& method, const json& params) {
        return request(method, params)["result"];
    }
    json range_of(const std::string& file, int from, int to) const {
        json params = document(file);
        params["range"] = {{"start", {{"line", from}, {"character", 0}}},
                           {"end", {{"line", to}, {"character", 0}}}};
        return params;
    }
};

TEST_F(laid_over, CodeLensCountsCallSitesAndRunsToTheCallers) {
    initialize({{"window", {{"showDocument", {{"support", true}}}}}});
    std::vector<std::string> got;
    json lenses = request("textDocument/codeLens", document("lib.sc"))["result"];
    for (const json& lens : lenses)
        got.push_back(std::to_string(lens["range"]["start"]["line"].get<int>()) + ":" +
                      std::to_string(lens["range"]["start"]["character"].get<int>()) + " " +
                      lens["command"]["title"].get<std::string>());
    // Total is called three times, from two scripts; the library is read twice.
    EXPECT_EQ((std::vector<std::string>{"0:0 called by 2", "0:5 called by 3", "3:5 called by 1"}),
              got);
    got.clear();
    for (const json& lens : result("textDocument/codeLens", document("main.sc")))
        got.push_back(lens["command"]["title"]);
    EXPECT_EQ((std::vector<std::string>{"called by 0", "called by 1", "dead"}), got);

    // The command lists the callers and takes the editor to the first.
    const json& command = lenses[1]["command"];
    EXPECT_EQ(SHOW_CALLERS, command["command"]);
    const json callers =
        request("workspace/executeCommand",
                {{"command", command["command"]}, {"arguments", command["arguments"]}})["result"];
    EXPECT_EQ((std::vector<std::string>{"main.sc:2:2", "main.sc:3:2", "menu.sc:9:0"}),
              places(callers));
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ("window/showDocument", notifications.back()["method"]);
    EXPECT_EQ(callers[0]["uri"], notifications.back()["params"]["uri"]);
    // The script's lens: the READLIB and the AUTOLIB.
    EXPECT_EQ(2u, request("workspace/executeCommand",
                          {{"command", SHOW_CALLERS},
                           {"arguments", lenses[0]["command"]["arguments"]}})["result"]
                      .size());
    EXPECT_EQ(INVALID_PARAMS,
              request("workspace/executeCommand", {{"command", SHOW_CALLERS}})["error"]["code"]);
}

// An edit elsewhere changes what a lens counts: the client is told to ask again.
TEST_F(laid_over, CodeLensRefreshedAfterANewModel) {
    initialize({{"workspace", {{"codeLens", {{"refreshSupport", true}}}}}});
    const auto refreshes = [&] {
        return std::count_if(notifications.begin(), notifications.end(), [](const json& n) {
            return n.value("method", "") == "workspace/codeLens/refresh";
        });
    };
    EXPECT_EQ(0, refreshes()); // the first model: nothing was shown before it
    open("menu.sc", std::string(MENU_SC) + "Count(1)\n");
    EXPECT_EQ("called by 2",
              result("textDocument/codeLens", document("lib.sc"))[2]["command"]["title"]);
    EXPECT_EQ(1, refreshes());
}

TEST_F(laid_over, DocumentLinksLeadToTheScriptFilesNamed) {
    initialize();
    std::vector<std::string> got;
    for (const json& link : result("textDocument/documentLink", document("main.sc")))
        got.push_back(std::to_string(link["range"]["start"]["line"].get<int>()) + ":" +
                      std::to_string(link["range"]["start"]["character"].get<int>()) + " " +
                      link["target"].get<std::string>().substr(uri("").size()));
    // AUTOLIB, PLAY, READLIB; none for "gone", which has no file.
    EXPECT_EQ((std::vector<std::string>{"0:11 lib.sc", "4:8 menu.sc", "11:9 lib.sc"}), got);
}

TEST_F(laid_over, SignatureHelpGivesTheParametersOfTheCallTheCursorIsIn) {
    initialize();
    struct cursor {
        int line;
        int character;
        const char* label; // "" for none
        int active;
    };
    const cursor cases[] = {
        {2, 8, "Total(count, amount)", 0},  // after "("
        {2, 11, "Total(count, amount)", 1}, // after the first comma
        {2, 14, "Total(count, amount)", 1}, // the comma inside the literal counts not
        {3, 14, "Count(x)", 0},             // inside the inner call
        {3, 17, "Total(count, amount)", 1}, // back in the outer one
        {6, 10, "", 0},                     // a procedure defined nowhere
        {10, 0, "", 0},                     // no call open
    };
    for (const cursor& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
        const json help =
            request("textDocument/signatureHelp", at("main.sc", c.line, c.character))["result"];
        if (*c.label == '\0') {
            EXPECT_TRUE(help.is_null()) << help.dump();
            continue;
        }
        ASSERT_TRUE(help.is_object()) << help.dump();
        const json& signature = help["signatures"][0];
        EXPECT_EQ(c.label, signature["label"]);
        EXPECT_EQ(c.active, help["activeParameter"]);
        // The parameters as offsets in the label.
        const std::string label = signature["label"];
        const json& span = signature["parameters"][c.active]["label"];
        EXPECT_NE(std::string::npos, std::string(c.label).find(label.substr(
                                         span[0], span[1].get<int>() - span[0].get<int>())));
    }
}

TEST_F(laid_over, InlayHintsNameTheParametersOnceTurnedOn) {
    initialize({{"workspace", {{"inlayHint", {{"refreshSupport", true}}}}}});
    EXPECT_TRUE(request("textDocument/inlayHint", range_of("main.sc", 0, 12))["result"].empty());
    notify("workspace/didChangeConfiguration",
           {{"settings", {{"kobril", {{"inlayHints", true}}}}}});
    // The client is told to ask again.
    ASSERT_FALSE(notifications.empty());
    EXPECT_EQ("workspace/inlayHint/refresh", notifications.back()["method"]);
    std::vector<std::string> got;
    for (const json& hint : result("textDocument/inlayHint", range_of("main.sc", 0, 12)))
        got.push_back(std::to_string(hint["position"]["line"].get<int>()) + ":" +
                      std::to_string(hint["position"]["character"].get<int>()) + " " +
                      hint["label"].get<std::string>());
    // "amount" passed as amount says it already; Count(x) passes x as x.
    EXPECT_EQ((std::vector<std::string>{"2:8 count:", "2:11 amount:", "3:8 count:"}), got);
    // Only the range asked.
    EXPECT_EQ(1u, request("textDocument/inlayHint", range_of("main.sc", 3, 4))["result"].size());
}

TEST_F(laid_over, WorkspaceSymbolsMatchSubsequencesRankedAfterTheRest) {
    initialize();
    const auto names = [&](const std::string& query) {
        std::vector<std::string> got;
        for (const json& s : result("workspace/symbol", {{"query", query}}))
            got.push_back(s["name"]);
        return got;
    };
    // Exact, then subsequences by cost: each character skipped costs 1, each that starts no
    // word 2 (Customer|Menu 9, Custom|Stamp 10).
    EXPECT_EQ((std::vector<std::string>{"Cstm", "CustomerMenu", "CustomStamp"}), names("CSTM"));
    EXPECT_EQ((std::vector<std::string>{"CustomerMenu"}), names("cusmenu"));
    // Equal costs in name order (Cstm 3, CustomerMenu 4, CustomStamp 4, Count 5).
    EXPECT_EQ((std::vector<std::string>{"Cstm", "CustomerMenu", "CustomStamp", "Count"}),
              names("ct"));
    // A prefix before substrings.
    EXPECT_EQ((std::vector<std::string>{"Total", "CustomerMenu", "CustomStamp"}), names("to"));
    EXPECT_TRUE(names("zq").empty());
}

// The data of a delta applied to the data sent before give the data of the whole tokens.
TEST_F(laid_over, SemanticTokensDeltaAppliesToTheLastResult) {
    initialize();
    const json first = request("textDocument/semanticTokens/full", document("main.sc"))["result"];
    ASSERT_TRUE(first.contains("resultId"));
    notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri("main.sc")},
              {"languageId", "kobril"},
              {"version", 2},
              {"text", std::string(MAIN_SC) + "; a comment\nLonely(1)\n"}}}});
    json delta_params = document("main.sc");
    delta_params["previousResultId"] = first["resultId"];
    const json delta = request("textDocument/semanticTokens/full/delta", delta_params)["result"];
    ASSERT_TRUE(delta.contains("edits")) << delta.dump();
    std::vector<int> data = first["data"].get<std::vector<int>>();
    for (const json& edit : delta["edits"]) {
        const auto start = data.begin() + edit["start"].get<int>();
        data.erase(start, start + edit["deleteCount"].get<int>());
        const std::vector<int> inserted = edit["data"].get<std::vector<int>>();
        data.insert(data.begin() + edit["start"].get<int>(), inserted.begin(), inserted.end());
    }
    const json whole = request("textDocument/semanticTokens/full", document("main.sc"))["result"];
    EXPECT_EQ(whole["data"].get<std::vector<int>>(), data);
    EXPECT_NE(first["resultId"], delta["resultId"]);
    // A result that is not the last: the whole tokens again.
    delta_params["previousResultId"] = "no such";
    EXPECT_TRUE(
        request("textDocument/semanticTokens/full/delta", delta_params)["result"].contains("data"));
}

TEST_F(laid_over, OutgoingCallsHoldWhatExistsNowhereAtItsCallSite) {
    initialize();
    const json items = request("textDocument/prepareCallHierarchy", at("main.sc", 1, 6))["result"];
    ASSERT_EQ(1u, items.size());
    std::vector<std::string> got;
    json outgoing = request("callHierarchy/outgoingCalls", {{"item", items[0]}})["result"];
    for (const json& call : outgoing)
        got.push_back(call["to"]["name"].get<std::string>() + " " +
                      call["to"]["detail"].get<std::string>() + " " +
                      std::to_string(call["to"]["range"]["start"]["line"].get<int>()));
    EXPECT_EQ((std::vector<std::string>{"Total lib.sc 0", "Count lib.sc 3", "menu menu.sc 0",
                                        "gone missing: no script file of that name 5",
                                        "Nowhere missing: defined nowhere 6"}),
              got);
    // Its callers can be asked of it.
    const json incoming =
        request("callHierarchy/incomingCalls", {{"item", outgoing[4]["to"]}})["result"];
    ASSERT_EQ(1u, incoming.size());
    EXPECT_EQ("Start", incoming[0]["from"]["name"]);
    EXPECT_TRUE(
        request("callHierarchy/outgoingCalls", {{"item", outgoing[4]["to"]}})["result"].empty());
}

} // namespace
