// The editing requests over a scratch application: a table of cursor positions and what each
// answers, renames applied and analysed again, tokens decoded back.
#include "lsp/lsp_session.h"
#include "lsp/methods.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

// Line by line, as the tables below count.
const char* const MAIN_SC = "; Order entry\n"
                            "; the first script\n"
                            "AUTOLIB = \"utillib\"\n"
                            "PROC Start()\n"
                            "  READLIB \"utillib\" IMMEDIATE InitScreen, ShowTitle\n"
                            "  InitScreen()\n"
                            "  PLAY \"forms\\\\custform\"\n"
                            "ENDPROC\n"
                            "Start()\n"
                            "TEXT\n"
                            "InitScreen() in a text\n"
                            "ENDTEXT\n"
                            "x = UPPER(y)\n"
                            "PLAY \"gone\"\n"
                            "Missing()\n"
                            "PLAY x\n"
                            "y = \"InitScreen\"\n";
// InitScreen is called from all three scripts, ShowTitle is listed in main.sc's READLIB but called
// by nothing, and Unused is neither called nor listed. The tests lean on these differences, so a
// call added here changes the expected edits, hover counts and model.
const char* const UTILLIB_SC = "PROC InitScreen()\n"
                               "ENDPROC\n"
                               "PROC ShowTitle()\n"
                               "  InitScreen()\n"
                               "ENDPROC\n"
                               "PROC Unused()\n"
                               "ENDPROC\n";
const char* const CUSTFORM_SC = "QUERY\n"
                                " Foo(x)\n"
                                "ENDQUERY\n"
                                "InitScreen()\n";

// A client that applies documentChanges with file renames.
const json FILE_RENAMES = {
    {"workspace",
     {{"workspaceEdit",
       {{"documentChanges", true}, {"resourceOperations", {"create", "rename"}}}}}}};

// Writes the four scripts to a scratch folder and turns answers into short sorted strings that a
// test can compare whole. The constructor sends no request: each test calls initialize itself, so
// it can choose the client's capabilities or rewrite a file first.
struct editing_application : ::testing::Test, lsp_session {
    editing_application() {
        dir.write("main.sc", MAIN_SC);
        dir.write("utillib.sc", UTILLIB_SC);
        dir.write("forms/custform.sc", CUSTFORM_SC);
        // Empty, since its name alone matters: renaming custform to OTHER must collide with it,
        // and completion must offer it as forms\other.
        dir.write("forms/other.sc", "");
    }
    // Returns the whole answer, not its result, so the same helper serves tests that expect an
    // error and tests that expect edits.
    json rename_at(const std::string& file, int line, int character, const std::string& name) {
        json params = at(file, line, character);
        params["newName"] = name;
        return request("textDocument/rename", params);
    }
    // "file line:character-line:character" of a range.
    std::string where(const std::string& file, const json& range) const {
        // Lines and characters count from zero and the end is exclusive: "main.sc 5:2-5:12" is the
        // ten characters of InitScreen after two spaces.
        return file + " " + std::to_string(range["start"]["line"].get<int>()) + ":" +
               std::to_string(range["start"]["character"].get<int>()) + "-" +
               std::to_string(range["end"]["line"].get<int>()) + ":" +
               std::to_string(range["end"]["character"].get<int>());
    }
    // Every edit of a workspace edit, as "file range text", sorted.
    std::vector<std::string> edits_of(const json& edit) const {
        // Folder-relative names replace URIs here, because the scratch folder's path is no part of
        // what a test expects.
        std::vector<std::string> got;
        const auto add = [&](const std::string& file_uri, const json& list) {
            const std::string file = file_uri.substr(uri("").size());
            for (const json& e : list)
                got.push_back(where(file, e["range"]) + " " + e["newText"].get<std::string>());
        };
        // A workspace edit comes in one of two shapes: "changes", an object from URI to edits, or
        // "documentChanges", an array. Both are flattened to the same strings, so a test's
        // expected list does not depend on which one the server chose.
        if (edit.contains("changes")) {
            for (const auto& [file_uri, list] : edit["changes"].items())
                add(file_uri, list);
        }
        if (edit.contains("documentChanges")) {
            // An entry with textDocument holds text edits; the others are file operations told
            // apart by kind. A rename has two URIs, while the last branch reads the single uri of
            // a create, giving "create gone.sc".
            for (const json& change : edit["documentChanges"]) {
                if (change.contains("textDocument"))
                    add(change["textDocument"]["uri"], change["edits"]);
                else if (change["kind"] == "rename")
                    got.push_back("rename " +
                                  change["oldUri"].get<std::string>().substr(uri("").size()) + " " +
                                  change["newUri"].get<std::string>().substr(uri("").size()));
                else
                    got.push_back(change["kind"].get<std::string>() + " " +
                                  change["uri"].get<std::string>().substr(uri("").size()));
            }
        }
        // Expected lists must be written in string order, not by line number: "main.sc 17:0" would
        // come before "main.sc 2:11". The sequence of documentChanges is lost here; apply() below
        // is what follows it.
        std::sort(got.begin(), got.end());
        return got;
    }
};

// One cursor position and its expected answer. With a placeholder, the last field is the exact
// text of where(); without one, it is a fragment to be found in the error message.
struct prepare_case {
    const char* file;
    int line;
    int character;
    const char* placeholder; // null: refused
    const char* range_or_refusal;
};

// Positions count from zero into the scripts above, so inserting a line there shifts the rows
// here. At 4:51 the cursor is just past ShowTitle, which fills characters 42 to 50, and still
// counts as on it. At 6:10 it is on the folder "forms", yet the answer is the file name at 15 to
// 23.
const prepare_case prepare_cases[] = {
    {"main.sc", 5, 4, "InitScreen", "main.sc 5:2-5:12"},
    // A mention in a READLIB's list, at its end too.
    {"main.sc", 4, 33, "InitScreen", "main.sc 4:30-4:40"},
    {"main.sc", 4, 51, "ShowTitle", "main.sc 4:42-4:51"},
    {"utillib.sc", 0, 7, "InitScreen", "utillib.sc 0:5-0:15"},
    // A script: the file-name part of its literal.
    {"main.sc", 2, 12, "utillib", "main.sc 2:11-2:18"},
    {"main.sc", 6, 10, "custform", "main.sc 6:15-6:23"},
    {"main.sc", 0, 3, nullptr, "inside a comment"},
    {"main.sc", 10, 3, nullptr, "inside a TEXT block"},
    {"forms/custform.sc", 1, 2, nullptr, "inside a QUERY block"},
    {"main.sc", 16, 8, nullptr, "inside a string literal"},
    {"main.sc", 12, 5, nullptr, "UPPER is a reserved word"},
    {"main.sc", 3, 1, nullptr, "PROC is a keyword"},
    {"main.sc", 13, 7, nullptr, "No script file is named gone"},
    {"main.sc", 14, 3, nullptr, "Missing() is defined nowhere"},
    {"main.sc", 12, 0, nullptr, "x names no procedure or script"},
    {"main.sc", 12, 3, nullptr, "no name here"},
};

// Every row is asked of one server, which is possible because preparing a rename edits nothing.
// SCOPED_TRACE puts the row's position in a failure, as the assertions are shared by all rows.
TEST_F(editing_application, PrepareRenameGivesTheNameOrSaysWhyNot) {
    initialize();
    for (const prepare_case& c : prepare_cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.line) + ":" +
                     std::to_string(c.character));
        const json answer = request("textDocument/prepareRename", at(c.file, c.line, c.character));
        // The ASSERT comes before the answer is indexed: reading a missing key of a const json
        // object is undefined. A failed ASSERT also leaves the test, so the later rows do not run.
        if (c.placeholder != nullptr) {
            ASSERT_TRUE(answer.contains("result")) << answer.dump();
            EXPECT_EQ(c.placeholder, answer["result"]["placeholder"]);
            EXPECT_EQ(c.range_or_refusal, where(c.file, answer["result"]["range"]));
        } else {
            ASSERT_TRUE(answer.contains("error")) << answer.dump();
            EXPECT_EQ(REQUEST_FAILED, answer["error"]["code"]);
            // Refusals share one error code, so the message is what tells a comment from a keyword
            // or an unknown name. A fragment is matched, leaving the rest of the wording free to
            // change.
            EXPECT_NE(std::string::npos,
                      answer["error"]["message"].get<std::string>().find(c.range_or_refusal))
                << answer.dump();
        }
    }
}

// A rename that must be refused: the cursor in main.sc, the name typed, and a fragment of the
// message.
struct new_name_case {
    int line;
    int character;
    const char* name;
    const char* refusal;
};

const new_name_case new_name_cases[] = {
    {5, 4, "", "needs a name"},
    {5, 4, "Set Up", "cannot name a procedure"},
    {5, 4, "9lives", "cannot name a procedure"},
    {5, 4, "Play", "word of the language"},
    {5, 4, "upper", "word of the language"},
    {5, 4, "closed", "word of the language"},
    {5, 4, "showtitle", "another procedure, defined in utillib"},
    {5, 4, "MISSING", "called but defined nowhere"},
    {6, 16, "", "needs a name"},
    {6, 16, "OTHER", "another script"},
    {6, 16, "a.b", "its dot"},
    {6, 16, "new*", "cannot name a script"},
    {6, 16, "new name", "cannot name a script"},
    {2, 12, "GONE", "played but has no file"},
};

TEST_F(editing_application, RenameRefusesNamesTheLanguageWouldReadOtherwise) {
    initialize();
    for (const new_name_case& c : new_name_cases) {
        // The typed name labels a failure, so the two rows with an empty name show an empty label
        // and are told apart by the message.
        SCOPED_TRACE(c.name);
        const json answer = rename_at("main.sc", c.line, c.character, c.name);
        ASSERT_TRUE(answer.contains("error")) << answer.dump();
        EXPECT_EQ(REQUEST_FAILED, answer["error"]["code"]);
        EXPECT_NE(std::string::npos, answer["error"]["message"].get<std::string>().find(c.refusal))
            << answer.dump();
    }
}

TEST_F(editing_application, RenamesAProcedureEverywhereInTheCaseTyped) {
    initialize();
    // Written in the sorted order that edits_of gives.
    const std::vector<std::string> want = {
        "forms/custform.sc 3:0-3:10 SetUpScreen", "main.sc 4:30-4:40 SetUpScreen",
        "main.sc 5:2-5:12 SetUpScreen",           "utillib.sc 0:5-0:15 SetUpScreen",
        "utillib.sc 3:2-3:12 SetUpScreen",
    };
    // From a call, a mention and the PROC line alike, "()" typed or not.
    EXPECT_EQ(want, edits_of(rename_at("main.sc", 5, 4, "SetUpScreen")["result"]));
    EXPECT_EQ(want, edits_of(rename_at("main.sc", 4, 35, "SetUpScreen()")["result"]));
    EXPECT_EQ(want, edits_of(rename_at("utillib.sc", 0, 6, "SetUpScreen")["result"]));
    // Its own name in another case is no other procedure.
    EXPECT_EQ(5u, edits_of(rename_at("main.sc", 5, 4, "INITSCREEN")["result"]).size());
    // A procedure renamed says nothing of problem statements: they name scripts.
    EXPECT_TRUE(std::none_of(notifications.begin(), notifications.end(),
                             [](const json& n) { return n["method"] == "window/showMessage"; }));
}

// This client accepts file renames, so one request gives both the edit of the literal and the move
// of the file. The file keeps its folder and takes the case typed.
TEST_F(editing_application, RenamesAScriptsLiteralsAndItsFileWhenTheClientCan) {
    initialize({{"workspace",
                 {{"workspaceEdit",
                   {{"documentChanges", true}, {"resourceOperations", {"create", "rename"}}}}}}});
    // Of 'forms\\custform' in the literal only the last part, characters 15 to 23, is replaced;
    // the folder and its doubled backslash stay.
    const json answer = rename_at("main.sc", 6, 16, "NewForm");
    EXPECT_EQ((std::vector<std::string>{"main.sc 6:15-6:23 NewForm",
                                        "rename forms/custform.sc forms/NewForm.sc"}),
              edits_of(answer["result"]));
    // PLAY x stands in live code: it might still name the old script.
    const auto said = std::find_if(notifications.begin(), notifications.end(), [](const json& n) {
        return n["method"] == "window/showMessage";
    });
    // Checked with ASSERT because the next line dereferences the iterator.
    ASSERT_NE(said, notifications.end());
    const std::string message = (*said)["params"]["message"];
    EXPECT_NE(std::string::npos, message.find("1 problem statement in live code")) << message;
    // The message shows the script's name with one backslash, where a literal in a script doubles
    // it.
    EXPECT_NE(std::string::npos, message.find("forms\\custform")) << message;
}

// Here the client moves the file itself, so the answer holds text edits and no rename operation.
TEST_F(editing_application, RenamedFileTakesItsLiterals) {
    initialize();
    // The edits are proposed and not applied, so the second request below can start again from
    // utillib.sc on the same server.
    const json answer =
        request("workspace/willRenameFiles",
                {{"files", {{{"oldUri", uri("utillib.sc")}, {"newUri", uri("Tools.sc")}}}}});
    EXPECT_EQ((std::vector<std::string>{"main.sc 2:11-2:18 Tools", "main.sc 4:11-4:18 Tools"}),
              edits_of(answer["result"]));
    // Into another folder: the literals' folders change too.
    EXPECT_EQ(
        (std::vector<std::string>{"main.sc 2:11-2:18 forms\\\\t", "main.sc 4:11-4:18 forms\\\\t"}),
        edits_of(request(
            "workspace/willRenameFiles",
            {{"files",
              {{{"oldUri", uri("utillib.sc")}, {"newUri", uri("forms/t.sc")}}}}})["result"]));
}

// The edits of a list applied to a text, as a client applies them: every range of the text
// before the edits.
std::string edited(std::string text, std::vector<json> list) {
    // Indexed once, from the text before any edit, because all the ranges count against that text.
    const text_lines lines = index_lines(text);
    // From the last, so that earlier offsets stand.
    std::sort(list.begin(), list.end(), [&](const json& a, const json& b) {
        return a["range"]["start"]["line"] > b["range"]["start"]["line"] ||
               (a["range"]["start"]["line"] == b["range"]["start"]["line"] &&
                a["range"]["start"]["character"] > b["range"]["start"]["character"]);
    });
    for (const json& e : list) {
        // Both ends are read with EXPECT, so a malformed position fails the test but does not stop
        // the loop.
        text_position from;
        text_position to;
        EXPECT_TRUE(read_position(e["range"]["start"], from));
        EXPECT_TRUE(read_position(e["range"]["end"], to));
        // Turned from line and character into an offset of the text. The length replaced is the
        // end offset less this one: 10 for InitScreen, and 0 for a pure insertion.
        const std::uint32_t start = offset_at(lines, from);
        text.replace(start, offset_at(lines, to) - start, e["newText"].get<std::string>());
    }
    return text;
}

// A workspace edit applied to the folder as a client applies it: documentChanges in order,
// each text edit on the file as it then is, each rename moving a file.
void apply(const scratch_dir& dir, const std::string& root_uri, const json& edit) {
    // When documentChanges is there it is used alone and the function returns, so edits present in
    // both shapes would not be applied twice.
    if (edit.contains("documentChanges")) {
        for (const json& change : edit["documentChanges"]) {
            if (change.contains("textDocument")) {
                const std::string file =
                    change["textDocument"]["uri"].get<std::string>().substr(root_uri.size());
                // Read back from disk and not from the constants above, so that several entries
                // for one file build on each other and an entry after a rename finds the file
                // under its new name.
                dir.write(file, edited(read_file(dir.path + "/" + file),
                                       change["edits"].get<std::vector<json>>()));
            } else if (change["kind"] == "rename") {
                // Kinds other than rename leave the folder as it is.
                std::rename(
                    (dir.path + "/" + change["oldUri"].get<std::string>().substr(root_uri.size()))
                        .c_str(),
                    (dir.path + "/" + change["newUri"].get<std::string>().substr(root_uri.size()))
                        .c_str());
            }
        }
        return;
    }
    // Each file is one key with all its edits in one list, so the order in which files are visited
    // does not matter.
    for (const auto& [file_uri, list] : edit["changes"].items()) {
        const std::string file = file_uri.substr(root_uri.size());
        dir.write(file, edited(read_file(dir.path + "/" + file), list.get<std::vector<json>>()));
    }
}

// The model as lines that hold no offset: every entry with its lists, every reference,
// mention and problem with its caller and line; sorted. A rename changes offsets only.
std::vector<std::string> model_lines(const cross_reference& xref) {
    // Names are copied into strings, so the lines stay good after the server that held the model
    // is gone. That lets a test compare the models of two servers.
    std::vector<std::string> lines;
    const name_table& names = xref.names;
    // A list a line for each name: the order of a list follows its names.
    const auto list = [&](const std::string& head, const name_set& set) {
        // One line for each member of a set. An empty set adds no line at all, so a difference
        // between two models shows as a line missing or extra.
        for (const std::string& name : names_of(xref, set))
            lines.push_back(head + " " + name);
    };
    for (const auto& [key, s] : xref.scripts) {
        lines.push_back("script " + std::string(s.name) + " lines " + std::to_string(s.lines) +
                        (s.dead ? " dead" : ""));
        list("script " + std::string(s.name) + " calls", s.calls);
        list("script " + std::string(s.name) + " called by", s.called_by);
    }
    for (const auto& [key, p] : xref.procs) {
        std::string text = "proc " + std::string(p.name) + " in " + std::string(p.found_in) +
                           (p.dead ? " dead" : "");
        // All the definitions go on the procedure's own line, in the order the model keeps them,
        // each as "@script:line". A procedure defined twice therefore has one line with two sites.
        for (const definition_site& site : p.definitions)
            text += " @" + std::string(names.text(site.script)) + ":" + std::to_string(site.line);
        lines.push_back(text);
        list("proc " + std::string(p.name) + " calls", p.calls);
        list("proc " + std::string(p.name) + " called by", p.called_by);
    }
    // Unresolved names appear through their callers. Keeping them in the comparison shows whether
    // a rename made a missing name resolve, or a good one stop resolving.
    for (const auto& [key, u] : xref.unresolved_scripts)
        list("unresolved script " + std::string(u.name) + " called by", u.called_by);
    for (const auto& [key, u] : xref.unresolved_procs)
        list("unresolved proc " + std::string(u.name) + " called by", u.called_by);
    // Gives "script/proc:line", with "-" for code outside a procedure. NO_NAME has to be tested
    // first, as it is no name to look up.
    const auto place_text = [&](const place& at) {
        return std::string(names.text(at.script)) + "/" +
               (at.proc == NO_NAME ? "-" : std::string(names.text(at.proc))) + ":" +
               std::to_string(at.line);
    };
    for (const reference& r : xref.references)
        lines.push_back("ref " + std::string(reference_kind_name(r.kind)) + " " +
                        std::string(names.text(r.target)) + " " + place_text(r.from) +
                        (r.resolved ? "" : " unresolved"));
    for (const reference& m : xref.mentions)
        lines.push_back("mention " + std::string(names.text(m.target)) + " " + place_text(m.from));
    for (const problem& p : xref.problems)
        lines.push_back("problem " + std::string(statement_name(p.statement)) + " " +
                        place_text(p.at));
    // Removes the order of the model's containers, which may follow names and so may change with a
    // rename.
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Turns the lines of the model before a rename into those expected after it, by plain text
// replacement. That covers the name wherever it stands in a line: as the entry itself, as a caller
// or as a target.
std::vector<std::string> renamed(std::vector<std::string> lines, const std::string& from,
                                 const std::string& to) {
    for (std::string& line : lines) {
        // The search goes on after the text just put in, so a new name that contains the old one
        // cannot make the loop endless.
        for (std::size_t at = line.find(from); at != std::string::npos;
             at = line.find(from, at + to.size()))
            line.replace(at, from.size(), to);
    }
    // Sorted again because a new name can change a line's place: "script utillib" becomes "script
    // tools".
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Proves a rename complete by analysing its outcome: a missed call or literal would show as an
// unresolved name or a lost caller in the second model. For each case one server renames and
// another, starting anew, reads the edited folder.
TEST_F(editing_application, RenameAppliedAndAnalysedAgainGivesTheSameModelWithTheNewName) {
    struct rename_case {
        int line;
        int character;
        const char* name;
        // Not the form typed: the model keeps a procedure as "Initscreen()", first letter capital
        // and the rest small, and a script in small letters. The parentheses confine the
        // replacement to procedure names.
        const char* old_form; // as the model keeps it
        const char* new_form;
    };
    const rename_case cases[] = {
        {5, 4, "SetUpScreen", "Initscreen()", "Setupscreen()"},
        {2, 12, "Tools", "utillib", "tools"},
    };
    for (const rename_case& c : cases) {
        SCOPED_TRACE(c.name);
        // The case before has edited these files on disk, so each case writes them back first.
        dir.write("main.sc", MAIN_SC);
        dir.write("utillib.sc", UTILLIB_SC);
        dir.write("forms/custform.sc", CUSTFORM_SC);
        // After a case that moved utillib.sc to Tools.sc, both files would exist once utillib.sc
        // is written back, and the model would hold an extra script. When there is no such file
        // the call fails without effect.
        std::remove((dir.path + "/Tools.sc").c_str());
        language_server fresh;
        fresh.log = server.log;
        // The requests of the fixture name no server, so a new one has to take the member's place.
        // The log is carried over before the swap, while the member still has it.
        std::swap(server, fresh);
        // With file renames accepted, the script case gets its move in the same answer as its
        // edits. Otherwise the second analysis would find literals for Tools and a file still
        // named utillib.sc.
        initialize(FILE_RENAMES);
        request("workspace/symbol", {{"query", ""}}); // the model built
        const std::vector<std::string> before =
            model_lines(server.applications.front()->model->xref);
        const json answer = rename_at("main.sc", c.line, c.character, c.name);
        ASSERT_TRUE(answer.contains("result")) << answer.dump();
        apply(dir, uri(""), answer["result"]);
        // A new server has nothing left from the first, so its model comes from the files as
        // edited and not from an update of the old model.
        language_server again;
        again.log = server.log;
        std::swap(server, again);
        initialize();
        request("workspace/symbol", {{"query", ""}}); // the model built
        // The old model with the name replaced must equal the new one line for line. Line numbers
        // are compared too, which holds because a rename adds and removes no lines.
        EXPECT_EQ(renamed(before, c.old_form, c.new_form),
                  model_lines(server.applications.front()->model->xref));
    }
}

// A word of a READLIB's list names its procedure for definition, references and hover, and
// calls nothing.
TEST_F(editing_application, MentionsLeadToTheirProcedureAndCountAsNoCall) {
    initialize();
    // Definition and references both answer with a list of locations, so one helper reads the two.
    const auto places = [&](const json& locations) {
        std::vector<std::string> got;
        for (const json& l : locations)
            got.push_back(where(l["uri"].get<std::string>().substr(uri("").size()), l["range"]));
        std::sort(got.begin(), got.end());
        return got;
    };
    EXPECT_EQ((std::vector<std::string>{"utillib.sc 0:5-0:15"}),
              places(request("textDocument/definition", at("main.sc", 4, 33))["result"]));
    json params = at("main.sc", 4, 45);
    // Leaves out the PROC line. What remains is the mention alone, since ShowTitle has no call.
    params["context"] = {{"includeDeclaration", false}};
    EXPECT_EQ((std::vector<std::string>{"main.sc 4:42-4:51"}),
              places(request("textDocument/references", params)["result"]));
    // The count of calls made is 1, for InitScreen() in its body. The mention is counted apart
    // from the calls received, which stay at 0.
    const std::string hover =
        request("textDocument/hover", at("main.sc", 4, 45))["result"]["contents"]["value"];
    EXPECT_NE(std::string::npos,
              hover.find("called by 0, calls 1, listed by READLIB or WRITELIB 1 time"))
        << hover;
    // ShowTitle is called by nothing: dead, for all its mention.
    EXPECT_NE(std::string::npos, hover.find("**dead**")) << hover;
}

// What is typed, and what completion offers there.
struct completion_case {
    int line;
    int character;
    // Compared in the order the server sends, so the ranking of the offers is tested as well. An
    // empty list means that nothing may be offered.
    std::vector<std::string> items; // "label detail newText", in order
};

TEST_F(editing_application, CompletesProceduresWhereACallStandsAndScriptsInTheirLiterals) {
    initialize();
    const std::string typing = std::string(MAIN_SC) + "Ini\n"              // 17
                                                      "x = sh\n"           // 18
                                                      "PROC Uni\n"         // 19
                                                      "; Ini\n"            // 20
                                                      "PLAY \"FORMS\\\\c"; // 21, open to the end
    // The added lines exist in the opened document and not in the file on disk, so completion has
    // to work from the text the client sent.
    notify(
        "textDocument/didOpen",
        {{"textDocument",
          {{"uri", uri("main.sc")}, {"languageId", "kobril"}, {"version", 1}, {"text", typing}}}});
    // Matching ignores case: "sh" finds ShowTitle and FORMS finds the folder forms. At 21:6, just
    // after the quote, nothing is typed yet and all four scripts are offered. After PROC a new
    // name is being made, so nothing is. Labels have one backslash and inserted text two, as a
    // literal needs.
    const completion_case cases[] = {
        {17, 3, {"InitScreen utillib InitScreen()"}},
        {18, 6, {"ShowTitle utillib ShowTitle()"}},
        // Before "(" the name alone.
        {5, 4, {"InitScreen utillib InitScreen"}},
        {19, 8, {}},
        {20, 5, {}},
        {21, 14, {"forms\\custform script forms\\\\custform"}},
        {21,
         6,
         {"forms\\custform script forms\\\\custform", "forms\\other script forms\\\\other",
          "main script main", "utillib script utillib"}},
        {2, 13, {"utillib script utillib"}},
        // A literal that names no script, a TEXT block.
        {16, 7, {}},
        {10, 3, {}},
    };
    for (const completion_case& c : cases) {
        SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
        const json answer = request("textDocument/completion", at("main.sc", c.line, c.character));
        std::vector<std::string> got;
        for (const json& item : answer["result"]["items"])
            got.push_back(item["label"].get<std::string>() + " " +
                          item["detail"].get<std::string>() + " " +
                          item["textEdit"]["newText"].get<std::string>());
        EXPECT_EQ(c.items, got) << answer.dump();
    }
}

TEST_F(editing_application, HighlightsDefinitionsAsWritesAndTheRestAsReads) {
    initialize();
    // The answers come in the server's order, which is part of what is compared.
    const auto highlights = [&](const std::string& file, int line, int character) {
        std::vector<std::string> got;
        const json answer = request("textDocument/documentHighlight", at(file, line, character));
        // Kind 3 is Write in the protocol; any other value is printed as a read.
        for (const json& h : answer["result"])
            got.push_back(where(file, h["range"]) + (h["kind"] == 3 ? " write" : " read"));
        return got;
    };
    // Highlights stay within the document asked about: the definition in utillib.sc is absent here
    // and appears as the write in the next check.
    EXPECT_EQ((std::vector<std::string>{"main.sc 4:30-4:40 read", "main.sc 5:2-5:12 read"}),
              highlights("main.sc", 5, 4));
    EXPECT_EQ((std::vector<std::string>{"utillib.sc 0:5-0:15 write", "utillib.sc 3:2-3:12 read"}),
              highlights("utillib.sc", 3, 3));
    EXPECT_EQ((std::vector<std::string>{"main.sc 2:11-2:18 read", "main.sc 4:11-4:18 read"}),
              highlights("main.sc", 2, 12));
    // On a comment nothing is highlighted. A null result would pass as well as an empty list,
    // since iterating over a null json value visits nothing.
    EXPECT_TRUE(highlights("main.sc", 0, 3).empty());
}

TEST_F(editing_application, FoldsProceduresBlocksAndRunsOfComments) {
    initialize();
    // Gives "start-end", followed by the kind where the fold has one.
    const auto folds = [&](const std::string& file) {
        std::vector<std::string> got;
        const json answer =
            request("textDocument/foldingRange", {{"textDocument", {{"uri", uri(file)}}}});
        for (const json& f : answer["result"])
            got.push_back(std::to_string(f["startLine"].get<int>()) + "-" +
                          std::to_string(f["endLine"].get<int>()) +
                          (f.contains("kind") ? " " + f["kind"].get<std::string>() : ""));
        std::sort(got.begin(), got.end());
        return got;
    };
    EXPECT_EQ((std::vector<std::string>{"0-1 comment", "3-7", "9-11"}), folds("main.sc"));
    EXPECT_EQ((std::vector<std::string>{"0-1", "2-4", "5-6"}), folds("utillib.sc"));
    EXPECT_EQ((std::vector<std::string>{"0-2"}), folds("forms/custform.sc"));
}

// Every kind of token, decoded back to (line, character, length, type, modifiers).
TEST_F(editing_application, SemanticTokensDecodeToEveryKindInPlace) {
    dir.write("main.sc", "; note\n"
                         "PROC Show()\n"
                         "  x = UPPER(\"a\")\n"
                         "  PLAY \"utillib\"\n"
                         "  ShowTitle()\n"
                         "ENDPROC\n"
                         "Show()\n"
                         "TEXT\n"
                         " hi\n"
                         "ENDTEXT\n"
                         "QUERY\n"
                         " q\n"
                         "ENDQUERY\n"
                         "PROC Idle()\n"
                         "ENDPROC\n");
    // Sent by hand because the legend is taken from the answer. Decoding by the advertised legend
    // also checks that the numbers sent agree with it.
    const json answer = request(
        "initialize", {{"rootUri", "file://" + dir.path}, {"capabilities", json::object()}});
    const json legend = answer["result"]["capabilities"]["semanticTokensProvider"]["legend"];
    const auto decode = [&](const json& data) {
        std::vector<std::string> got;
        int line = 0;
        int character = 0;
        // Each token is five numbers: line step, character step, length, type and modifiers.
        for (std::size_t i = 0; i + 4 < data.size(); i += 5) {
            // The character counts from the token before when both are on one line, and from the
            // line's start otherwise. After 3:7, the steps 0 and 1 give 3:8; after 2:12, the steps
            // 1 and 2 give 3:2.
            character = data[i] == 0 ? character + data[i + 1].get<int>() : data[i + 1].get<int>();
            line += data[i].get<int>();
            std::string text = std::to_string(line) + ":" + std::to_string(character) + " " +
                               std::to_string(data[i + 2].get<int>()) + " " +
                               legend["tokenTypes"][data[i + 3].get<int>()].get<std::string>();
            // Modifiers are a bit set in the legend's order. The value 3 has bits 0 and 1 set and
            // reads as "declaration deprecated".
            for (std::size_t bit = 0; bit < legend["tokenModifiers"].size(); ++bit) {
                if ((data[i + 4].get<int>() >> bit) & 1)
                    text += " " + legend["tokenModifiers"][bit].get<std::string>();
            }
            got.push_back(text);
        }
        return got;
    };
    const json document = {{"textDocument", {{"uri", uri("main.sc")}}}};
    // Tokens do not overlap, so the literal that names a script is split into quote, name and
    // quote: 3:7, 3:8 and 3:15. The literal "a" names none and stays one string. The variable x at
    // 2:2 gets no token.
    EXPECT_EQ((std::vector<std::string>{"0:0 6 comment",
                                        "1:0 4 keyword",
                                        "1:5 4 function declaration",
                                        "2:6 5 keyword defaultLibrary",
                                        "2:12 3 string",
                                        "3:2 4 keyword",
                                        "3:7 1 string",
                                        "3:8 7 namespace",
                                        "3:15 1 string",
                                        "4:2 9 function",
                                        "5:0 7 keyword",
                                        "6:0 4 function",
                                        "7:0 4 keyword",
                                        "8:0 3 string",
                                        "9:0 7 keyword",
                                        "10:0 5 keyword",
                                        "11:0 2 string",
                                        "12:0 8 keyword",
                                        "13:0 4 keyword",
                                        "13:5 4 function declaration deprecated",
                                        "14:0 7 keyword"}),
              decode(request("textDocument/semanticTokens/full", document)["result"]["data"]));
    json ranged = document;
    ranged["range"] = {{"start", {{"line", 2}, {"character", 0}}},
                       {"end", {{"line", 4}, {"character", 0}}}};
    EXPECT_EQ(
        (std::vector<std::string>{"2:6 5 keyword defaultLibrary", "2:12 3 string", "3:2 4 keyword",
                                  "3:7 1 string", "3:8 7 namespace", "3:15 1 string"}),
        decode(request("textDocument/semanticTokens/range", ranged)["result"]["data"]));
}

TEST_F(editing_application, QuickFixesMakeTheScriptOrDefineTheProcedure) {
    initialize({{"workspace",
                 {{"workspaceEdit",
                   {{"documentChanges", true}, {"resourceOperations", {"create", "rename"}}}}}}});
    // Asks with an empty range at the start of the line and no diagnostics. The server must
    // therefore find the problem from the line itself, though the name "gone" stands further
    // right.
    const auto actions = [&](int line) {
        json params = {{"textDocument", {{"uri", uri("main.sc")}}},
                       {"range",
                        {{"start", {{"line", line}, {"character", 0}}},
                         {"end", {{"line", line}, {"character", 0}}}}},
                       {"context", {{"diagnostics", json::array()}}}};
        std::vector<std::string> got;
        const json answer = request("textDocument/codeAction", params);
        for (const json& a : answer["result"]) {
            got.push_back(a["title"].get<std::string>() + " [" + a["kind"].get<std::string>() +
                          "]");
            // The edits follow their action's title, so each is tied to the right action.
            for (const std::string& e : edits_of(a["edit"]))
                got.push_back(e);
        }
        return got;
    };
    EXPECT_EQ(
        (std::vector<std::string>{"Create the script file gone.sc [quickfix]", "create gone.sc"}),
        actions(13));
    EXPECT_EQ((std::vector<std::string>{"Define PROC Missing() at the end of main.sc [quickfix]",
                                        "main.sc 17:0-17:0 PROC Missing()\nENDPROC\n"}),
              actions(14));
    EXPECT_TRUE(actions(5).empty());
}

} // namespace
