// Renames a hostile user tried, one row each, and the rename property over random
// applications: every answer applied as a client applies it gives the old application with
// the one name changed, or the rename is refused with its reason.
#include "lsp/lsp_session.h"
#include "lsp/methods.h"
#include "rename_property.h"

#include "testing.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Capabilities of a client that takes documentChanges and can rename files. Rows that pass an
// empty object play a client that declares neither. It is defined above the table because objects
// at namespace scope are initialised in order within a file, and the rows copy it while they are
// being built.
const json FILE_RENAMES = {
    {"workspace",
     {{"workspaceEdit",
       {{"documentChanges", true}, {"resourceOperations", {"create", "rename"}}}}}}};

// A session that can also play the client's part: rename_at asks, apply writes the answer into the
// scratch folder, and file reads the result back. A case writes its files first, then calls start,
// and only then asks for anything.
struct rename_session : lsp_session {
    // A rename at a place, answered.
    json rename_at(const std::string& file, int line, int character, const std::string& name) {
        json params = at(file, line, character);
        params["newName"] = name;
        return request("textDocument/rename", params);
    }
    // Follows the protocol's order: initialize must be answered before initialized is sent. The
    // answer to the symbol query is dropped; it is asked only for what the server does to serve
    // it.
    void start(const json& options, const json& capabilities) {
        const json answer = request("initialize", {{"rootUri", "file://" + dir.path},
                                                   {"capabilities", capabilities},
                                                   {"initializationOptions", options}});
        // gtest's ASSERT macros return from the function they stand in, so start has to return
        // void, and a failure here ends start but not its caller.
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        notify("initialized", json::object());
        request("workspace/symbol", {{"query", ""}});
    }
    std::string file(const std::string& name) const { return read_file(dir.path + "/" + name); }
    // The text of each message shown so far, one to a line. Nothing is cleared between requests,
    // so a case searches for a phrase and does not compare the whole.
    std::string shown_messages() const {
        std::string text;
        for (const json& n : notifications) {
            if (n["method"] == "window/showMessage")
                text += n["params"]["message"].get<std::string>() + "\n";
        }
        return text;
    }
    // The edit applied as a client applies it: documentChanges in order, renames moving files.
    void apply(const json& edit) {
        // Cuts off as many characters as the root's own URI has, which leaves the path relative to
        // dir. Nothing is percent-decoded, so file names in the cases have to be ones that need no
        // escaping.
        const auto path = [&](const json& u) {
            return u.get<std::string>().substr(uri("").size());
        };
        // Applies the edits of one file to the text it has on disk now and writes it back. Their
        // positions all refer to the text before the first of them, as the protocol has it.
        const auto edit_file = [&](const std::string& name, const json& list) {
            std::string text = file(name);
            const text_lines lines = index_lines(text);
            std::vector<json> sorted = list.get<std::vector<json>>();
            // Last edit first, so that a replacement shifts only text already dealt with and the
            // offsets taken from lines still hold. In case 6 Another is two bytes longer than
            // Other: replaced first, the name on the PROC line would push the call below it two
            // bytes past its indexed offset.
            std::sort(sorted.begin(), sorted.end(), [&](const json& a, const json& b) {
                text_position x;
                text_position y;
                read_position(a["range"]["start"], x);
                read_position(b["range"]["start"], y);
                return offset_at(lines, x) > offset_at(lines, y);
            });
            for (const json& e : sorted) {
                text_position from;
                text_position to;
                read_position(e["range"]["start"], from);
                read_position(e["range"]["end"], to);
                const std::uint32_t start = offset_at(lines, from);
                text.replace(start, offset_at(lines, to) - start, e["newText"].get<std::string>());
            }
            dir.write(name, text);
        };
        if (edit.contains("documentChanges")) {
            // One TextDocumentEdit at a time, on the text the last one left: as clients do.
            for (const json& change : edit["documentChanges"]) {
                // A text edit carries a textDocument, a file operation a kind. Of the operations
                // only rename is acted on; a create would be passed over. An edit that comes after
                // a rename has to use the new URI, since edit_file reads the file by that name.
                if (change.contains("textDocument"))
                    edit_file(path(change["textDocument"]["uri"]), change["edits"]);
                else if (change["kind"] == "rename")
                    std::filesystem::rename(dir.path + "/" + path(change["oldUri"]),
                                            dir.path + "/" + path(change["newUri"]));
            }
            // When an edit holds both forms, documentChanges is the one applied; running the other
            // as well would make the same changes twice.
            return;
        }
        // The plain form maps each URI to its edits and has no way to move a file.
        for (const auto& [u, list] : edit["changes"].items())
            edit_file(path(u), list);
    }
};

// One case a hostile user tried: the folder, how the server is started, and what it must do.
struct hostile_case {
    // Printed by PrintTo when the case fails. The number in it is only text: the test's own name
    // comes from the row's position.
    const char* name;
    std::vector<std::pair<const char*, std::string>> files;
    json options;
    json capabilities;
    // Called once the files are written and the server has started; it makes the requests and
    // holds the expectations of the case.
    std::function<void(rename_session&)> check;
};

// Longer than the 255 bytes common file systems allow in a name, yet case 4 expects the same
// reason for it as for a name of 12 letters.
const std::string LONG_NAME(260, 'n');

// Each row becomes a test of its own with a fresh session and folder. A row put in the middle
// renumbers the tests after it.
const hostile_case hostile_cases[] = {
    {"1. one edit per place, however many names reach the file",
     {{"main.sc", "PLAY \"orders\"\nPLAY \".\\\\orders\"\nPROC Foo()\nENDPROC\n"},
      {"orders.sc", "Foo()\n"}},
     json::object(),
     FILE_RENAMES,
     [](rename_session& s) {
         // Two spellings of PLAY lead to orders.sc, but its one call must be edited once. Applied
         // twice over the same three characters, the edit would turn Foo() into Bazooka() and then
         // into Bazookaooka().
         const json answer = s.rename_at("main.sc", 2, 6, "Bazooka");
         ASSERT_TRUE(answer.contains("result")) << answer.dump();
         s.apply(answer["result"]);
         EXPECT_EQ("Bazooka()\n", s.file("orders.sc"));
         EXPECT_EQ("PLAY \"orders\"\nPLAY \".\\\\orders\"\nPROC Bazooka()\nENDPROC\n",
                   s.file("main.sc"));
         // With the declaration included the list holds two places, the PROC and the call, and not
         // one call for each spelling that reaches the file.
         json params = s.at("orders.sc", 0, 1);
         params["context"] = {{"includeDeclaration", true}};
         EXPECT_EQ((std::vector<std::string>{"main.sc:2:5", "orders.sc:0:0"}),
                   s.places(s.request("textDocument/references", params)["result"]));
     }},
    {"2. every spelling of a script's file, and the file",
     {{"main.sc", "PLAY \"sub\\\\x\"\nPLAY \"sub/x\"\nPLAY \".\\\\sub\\\\x\"\nPLAY "
                  "\"sub\\\\.\\\\x\"\nPLAY \"sub\\\\..\\\\sub\\\\x\"\nPLAY \"SUB\\\\X\"\n"
                  // A single backslash drops the x: this names sub\, which has no file.
                  "PLAY \"sub\\x\"\n"},
      {"sub/x.sc", "\n"}},
     json::object(),
     FILE_RENAMES,
     [](rename_session& s) {
         // Character 11 is the x, after the two backslashes at 9 and 10. Only the last part of
         // each path changes, so the folder keeps its spelling: SUB stays in capitals before the
         // new y.
         const json answer = s.rename_at("main.sc", 0, 11, "y");
         ASSERT_TRUE(answer.contains("result")) << answer.dump();
         s.apply(answer["result"]);
         EXPECT_EQ("PLAY \"sub\\\\y\"\nPLAY \"sub/y\"\nPLAY \".\\\\sub\\\\y\"\nPLAY "
                   "\"sub\\\\.\\\\y\"\nPLAY \"sub\\\\..\\\\sub\\\\y\"\nPLAY \"SUB\\\\y\"\n"
                   "PLAY \"sub\\x\"\n",
                   s.file("main.sc"));
         // apply moves a file only for a rename operation, so y.sc exists only if the answer
         // carried the move along with the edits.
         EXPECT_TRUE(std::filesystem::exists(s.dir.path + "/sub/y.sc"));
         EXPECT_FALSE(std::filesystem::exists(s.dir.path + "/sub/x.sc"));
     }},
    {"3. the additional scripts file follows, from a literal and from a file renamed",
     {{"main.sc", "PLAY \"lib\"\n"},
      {"lib.sc", "\n"},
      {"solo.sc", "\n"},
      {"extra.txt", "lib\r\nsolo.sc\r\n"}},
     {{"scriptsFile", "extra.txt"}},
     FILE_RENAMES,
     [](rename_session& s) {
         // The list keeps its own style: lib has no extension there and gains none, and the CR LF
         // line ends stay.
         const json answer = s.rename_at("main.sc", 0, 7, "utils");
         ASSERT_TRUE(answer.contains("result")) << answer.dump();
         s.apply(answer["result"]);
         EXPECT_EQ("utils\r\nsolo.sc\r\n", s.file("extra.txt"));
         // Named by the scripts file alone, renamed in the editor.
         const json moved = s.request(
             "workspace/willRenameFiles",
             {{"files", {{{"oldUri", s.uri("solo.sc")}, {"newUri", s.uri("alone.sc")}}}}});
         // The protocol sends this request before the client moves the file itself, so what counts
         // here is the edit to the list that names it. A null result would mean no edit, which is
         // what the next request expects.
         ASSERT_TRUE(moved["result"].is_object()) << moved.dump();
         s.apply(moved["result"]);
         EXPECT_EQ("utils\r\nalone.sc\r\n", s.file("extra.txt"));
         // Onto a name it would refuse: nothing, and the editor is told why.
         EXPECT_TRUE(
             s.request("workspace/willRenameFiles",
                       {{"files",
                         {{{"oldUri", s.uri("utils.sc")}, {"newUri", s.uri("a(b.sc")}}}}})["result"]
                 .is_null());
         EXPECT_NE(std::string::npos, s.shown_messages().find("taken for a procedure call"))
             << s.shown_messages();
     }},
    {"4. names the application cannot hold",
     {{"main.sc", "PLAY \"menu\"\n"}, {"menu.sc", "\n"}},
     json::object(),
     FILE_RENAMES,
     [](rename_session& s) {
         // The first and last names have three characters, within the limit of 8, so their
         // refusals cannot come from the length.
         for (const auto& [name, why] : std::vector<std::pair<std::string, std::string>>{
                  {"a(b", "taken for a procedure call"},
                  {LONG_NAME, "at most 8 characters"},
                  {"verylongname", "at most 8 characters"},
                  {"nul", "for a device"}}) {
             const json answer = s.rename_at("main.sc", 0, 7, name);
             ASSERT_TRUE(answer.contains("error")) << answer.dump();
             EXPECT_NE(std::string::npos, answer["error"]["message"].get<std::string>().find(why))
                 << answer.dump();
         }
         // Nothing was applied in this case, so the check shows that the server itself left the
         // folder alone.
         EXPECT_TRUE(std::filesystem::exists(s.dir.path + "/menu.sc"));
     }},
    {"5. a client that cannot rename files",
     {{"main.sc", "PLAY \"menu\"\n"}, {"menu.sc", "\n"}},
     json::object(),
     json::object(),
     [](rename_session& s) {
         // The new name has six letters and would pass the length limit, which leaves the missing
         // capability as the reason.
         const json answer = s.rename_at("main.sc", 0, 7, "choice");
         ASSERT_TRUE(answer.contains("error")) << answer.dump();
         EXPECT_NE(std::string::npos,
                   answer["error"]["message"].get<std::string>().find("cannot rename files"));
         // A new case alone needs no new file.
         const json cased = s.rename_at("main.sc", 0, 7, "MENU");
         ASSERT_TRUE(cased.contains("result")) << cased.dump();
         s.apply(cased["result"]);
         EXPECT_EQ("PLAY \"MENU\"\n", s.file("main.sc"));
     }},
    {"6. in the report's naming, only the words whose whole name is the target's",
     {{"main.sc", "PROC ValidateCustomerAddressLine1()\nENDPROC\n"
                  "PROC ValidateCustomerAddressLine2()\nENDPROC\n"
                  "ValidateCustomerAddressLine1()\nPROC Other()\nENDPROC\nOther()\n"}},
     {{"names", "report"}},
     FILE_RENAMES,
     [](rename_session& s) {
         // The two long names differ only in their last character, and with this option the server
         // refuses to rename either one as if it stood alone.
         const json answer = s.rename_at("main.sc", 0, 8, "Short");
         ASSERT_TRUE(answer.contains("error")) << answer.dump();
         EXPECT_NE(std::string::npos,
                   answer["error"]["message"].get<std::string>().find("one procedure"))
             << answer.dump();
         // The refusal is for the clashing names only: Other, in the same file and session, can
         // still be renamed.
         const json other = s.rename_at("main.sc", 5, 6, "Another");
         ASSERT_TRUE(other.contains("result")) << other.dump();
         s.apply(other["result"]);
         EXPECT_NE(std::string::npos, s.file("main.sc").find("PROC Another()\nENDPROC\nAnother()"));
     }},
    {"7. a message of 400,000 changes is read whole",
     {{"main.sc", "\n"}},
     json::object(),
     json::object(),
     [](rename_session&) {
         // Tests the parser alone, so the session goes unused. The comma is put before each
         // element but the first, which keeps the array valid JSON.
         std::string body =
             R"({"jsonrpc":"2.0","method":"workspace/didChangeWatchedFiles","params":{"changes":[)";
         for (int i = 0; i < 400000; ++i)
             body += (i == 0 ? "" : ",") + std::string(R"({"uri":"file:///f)") + std::to_string(i) +
                     R"(.sc","type":2})";
         body += "]}}";
         const incoming_message m = parse_message(body);
         ASSERT_EQ(message_kind::notification, m.kind) << m.error;
         EXPECT_EQ(400000u, m.params["changes"].size());
     }},
    {"8. a document over the files' limit is served as text only",
     {{"main.sc", "PLAY \"big\"\n"}, {"big.sc", "PROC Small()\nENDPROC\n"}},
     json::object(),
     json::object(),
     [](rename_session& s) {
         // Written straight: a value of 64 MB made and dumped costs the test more than the
         // server.
         for (json& m : s.exchange_raw(
                  R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":)"
                  R"({"uri":")" +
                  s.uri("big.sc") + R"(","languageId":"kobril","version":1,"text":")" +
                  std::string(MAX_SCRIPT_BYTES + 1, ';') + R"("}}})"))
             s.notifications.push_back(std::move(m));
         // The document sent is one byte over the limit, made of semicolons because they need no
         // escaping in JSON.
         EXPECT_NE(std::string::npos, s.shown_messages().find("larger than 64 MB"))
             << s.shown_messages();
         // The file on disk still defines Small, so a symbol here would mean the server had fallen
         // back on the disk's text while the document is open.
         const json symbols = s.request("textDocument/documentSymbol",
                                        {{"textDocument", {{"uri", s.uri("big.sc")}}}});
         ASSERT_TRUE(symbols.contains("result")) << symbols.dump();
         EXPECT_TRUE(symbols["result"].empty() || symbols["result"].is_null()) << symbols.dump();
         // Brought back under the limit, it is analysed again.
         s.notify("textDocument/didChange",
                  {{"textDocument", {{"uri", s.uri("big.sc")}, {"version", 2}}},
                   {"contentChanges", {{{"text", "PROC Small()\nENDPROC\n"}}}}});
         // A content change without a range replaces the whole document, so one procedure is left
         // and one symbol is expected.
         EXPECT_EQ(1u, s.request("textDocument/documentSymbol",
                                 {{"textDocument", {{"uri", s.uri("big.sc")}}}})["result"]
                           .size());
     }},
    {"9. a first script given through .. or a link is the file it names",
     {{"app/orders.sc", "PROC Foo()\nENDPROC\nFoo()\n"}},
     json::object(),
     json::object(),
     [](rename_session& s) {
         std::filesystem::create_directories(s.dir.path + "/app/d");
         // The link points back at app, so d/up/orders is app/orders.sc, and a walk that followed
         // links would go round through d/up/d/up.
         std::filesystem::create_directory_symlink("..", s.dir.path + "/app/d/up");
         // Opening a FIFO to read blocks until something writes to it, so a server that opened
         // this one for its .sc ending would hang.
         ASSERT_EQ(0, mkfifo((s.dir.path + "/app/pipe.sc").c_str(), 0600));
         for (const char* first : {"../app/orders", "d/up/orders"}) {
             SCOPED_TRACE(first);
             rename_session fresh;
             // The folder this session made for itself goes now: once path is changed, nothing
             // would remember it.
             std::filesystem::remove_all(fresh.dir.path);
             fresh.dir.path = s.dir.path + "/app";
             fresh.start({{"firstScript", first}}, json::object());
             const json hover = fresh.request("textDocument/hover", fresh.at("orders.sc", 2, 1));
             ASSERT_TRUE(hover.contains("result")) << hover.dump();
             EXPECT_FALSE(hover["result"].is_null()) << hover.dump();
             json params = fresh.at("orders.sc", 0, 6);
             params["context"] = {{"includeDeclaration", false}};
             EXPECT_EQ(std::vector<std::string>{"orders.sc:2:0"},
                       fresh.places(fresh.request("textDocument/references", params)["result"]));
             // Completion in a literal: no loop through the link, no FIFO.
             fresh.open("orders.sc", "PROC Foo()\nENDPROC\nFoo()\nPLAY \"\"\n");
             // Character 6 lies between the two quotes, so the literal is still empty and nothing
             // narrows the list.
             const json items =
                 fresh.request("textDocument/completion", fresh.at("orders.sc", 3, 6));
             std::vector<std::string> labels;
             for (const json& item : items["result"]["items"])
                 labels.push_back(item["label"]);
             EXPECT_EQ(std::vector<std::string>{"orders"}, labels) << items.dump();
             // Set before fresh goes out of scope, because the second pass still needs the app
             // folder.
             fresh.dir.path = "/nonexistent-kobril-scratch"; // the outer one removes it
         }
     }},
    {"WRITELIB lists are edited as the mentions they are",
     {{"main.sc", "READLIB \"lib\" Foo\nFoo(2)\n"},
      {"lib.sc", "PROC Foo(x)\nENDPROC\nWRITELIB \"lib\" Foo\n"}},
     json::object(),
     FILE_RENAMES,
     [](rename_session& s) {
         // Asked from a call in the file that does not define Foo. Four places have to follow: the
         // call, the PROC, and the bare names in the READLIB and WRITELIB lists.
         const json answer = s.rename_at("main.sc", 1, 1, "Baz");
         ASSERT_TRUE(answer.contains("result")) << answer.dump();
         s.apply(answer["result"]);
         EXPECT_EQ("READLIB \"lib\" Baz\nBaz(2)\n", s.file("main.sc"));
         EXPECT_EQ("PROC Baz(x)\nENDPROC\nWRITELIB \"lib\" Baz\n", s.file("lib.sc"));
     }},
};

// gtest finds this by argument-dependent lookup, so it has to share the namespace of hostile_case;
// without it a failing row would be printed as raw bytes.
void PrintTo(const hostile_case& c, std::ostream* out) { *out << c.name; }

struct HostileRenames : ::testing::TestWithParam<hostile_case> {};

TEST_P(HostileRenames, AreMendedOrRefusedWithTheirReason) {
    const hostile_case& c = GetParam();
    rename_session s;
    for (const auto& [name, text] : c.files)
        s.dir.write(name, text);
    // The files are written before this, so the first requests already find the whole folder.
    s.start(c.options, c.capabilities);
    c.check(s);
}

INSTANTIATE_TEST_SUITE_P(Issue, HostileRenames, ::testing::ValuesIn(hostile_cases),
                         [](const ::testing::TestParamInfo<hostile_case>& row) {
                             // A test name may hold only letters, digits and underscores, which
                             // rules out the rows' own sentences. Index 0 gives case1, and the
                             // unnumbered last row becomes case10.
                             return "case" + std::to_string(row.index + 1);
                         });

// Random applications and renames: applied and analysed again, each gives the old
// application with the one name changed, or is refused with a reason.
TEST(RenameProperty, AnAnsweredRenameChangesOnlyTheName) {
    // The seed is fixed and the standard defines the generator's sequence, so each run draws the
    // same bytes and a failing trial can be repeated.
    std::mt19937 random(36);
    int answered = 0;
    for (int trial = 0; trial < 150; ++trial) {
        std::string bytes(64, '\0');
        for (char& b : bytes)
            b = static_cast<char>(random() & 0xFF);
        // The 64 random bytes are the source of the trial's choices.
        trial_choices choices(bytes);
        const rename_trial t = run_rename_trial(choices);
        // An empty fault is a pass, for a refused rename as well as an answered one; answered
        // alone tells the two apart for the count.
        EXPECT_EQ("", t.fault) << "rename " << t.asked << " of\n" << t.application;
        answered += t.answered ? 1 : 0;
    }
    // The trials must reach both outcomes to mean anything.
    EXPECT_GT(answered, 10);
    // With 150 trials the two bounds ask for at least 11 answered renames and at least 11 that
    // were not.
    EXPECT_LT(answered, 140);
}

} // namespace
