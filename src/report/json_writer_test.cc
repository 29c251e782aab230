// The JSON view, written from whole runs over scripts held in memory.
#include "report/json_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test puts script text into an in-memory file system, runs the whole program on it through
// run_json, and inspects the text that comes back. The first test compares the complete document,
// so a change to a field, its order or its spacing shows up there. The others search for
// fragments, which depend on spacing and field order too. Table-driven tests build a new file
// system per case, so no script carries over to the next.
struct json_run {
    run_outcome outcome;
    std::string json;
};

// Runs first over fs and writes the model as JSON.
json_run run_json(memory_file_system& fs, const std::string& first,
                  const std::string& scripts_file = "", proc_naming naming = proc_naming::report) {
    run_options options;
    options.naming = naming;
    options.first_script = first;
    options.scripts_file = scripts_file;
    options.quiet = true;
    options.format = view_format::json;
    json_run run;
    run.outcome = run_in_process(fs, options);
    // The output has to hold the document alone: one test compares all of it, another expects the
    // document's head at offset 0. It is copied, so outcome.out remains for failure messages.
    run.json = run.outcome.out;
    return run;
}

TEST(JsonWriter, WritesEveryPartOfTheModelInTheReportsOrder) {
    memory_file_system fs;
    fs.add_file("MAIN.SC", "PLAY \"menu\"\n"
                           "PROC Init()\n"
                           "   PLAY \"menu\"\n"
                           "   Total()\n"
                           "ENDPROC\n"
                           "Init()\n"
                           "PLAY \"gone\"\n"
                           "PLAY x\n");
    fs.add_file("menu.sc", "PROC Init()\n"
                           "ENDPROC\n");
    // Nothing plays or lists spare, so it shows up in unused_scripts and has no entry in scripts.
    fs.add_file("spare.sc", "");
    fs.add_file("extra", "lost\n");
    const json_run run = run_json(fs, "MAIN", "extra");
    // Unresolved names and problems still leave the status at 0.
    ASSERT_EQ(0, run.outcome.status) << run.outcome.out;
    // The scan records the first script's calls lowercased, the link pass its callers as typed:
    // their keys join. A reference in Init() names it by its key.
    EXPECT_EQ(R"json({
  "format": 1,
  "kobril": "1.0",
  "first_script": "MAIN",
  "names": "report",
  "directory_unknown": false,
  "scripts": [
    {"name": "MAIN", "key": "main", "file": "MAIN.SC", "lines": 9, "read_failed": false, "called_by": [{"name": "*USER*", "key": "*user*", "references": []}], "calls": [{"name": "Init()", "key": "init()", "references": [{"kind": "call", "line": 6, "procedure": null}]}, {"name": "menu", "key": "menu", "references": [{"kind": "play", "line": 1, "procedure": null}, {"kind": "play", "line": 3, "procedure": "init()"}]}], "dead": false},
    {"name": "menu", "key": "menu", "file": "menu.sc", "lines": 3, "read_failed": false, "called_by": [{"name": "Init()", "key": "init()", "references": [{"kind": "play", "line": 3, "procedure": "init()"}]}, {"name": "main", "key": "main", "references": [{"kind": "play", "line": 1, "procedure": null}, {"kind": "play", "line": 3, "procedure": "init()"}]}], "calls": [], "dead": false}
  ],
  "procedures": [
    {"name": "Init()", "key": "init()", "defined_in": {"script": "main", "line": 2}, "redefined_in": [{"script": "menu", "line": 1}], "called_by": [{"name": "MAIN", "key": "main", "references": [{"kind": "call", "line": 6, "procedure": null}]}], "calls": [{"name": "menu", "key": "menu", "references": [{"kind": "play", "line": 3, "procedure": "init()"}]}], "dead": false}
  ],
  "unresolved": {
    "scripts": [
      {"name": "gone", "key": "gone", "called_by": [{"name": "main", "key": "main", "references": [{"kind": "play", "line": 7, "procedure": null}]}]},
      {"name": "lost", "key": "lost", "called_by": [{"name": "*Command line*", "key": "*command line*", "references": [{"kind": "additional", "line": 1, "procedure": null}]}]}
    ],
    "procedures": [
      {"name": "Total()", "key": "total()", "called_by": [{"name": "Init()", "key": "init()", "references": [{"kind": "call", "line": 4, "procedure": "init()"}]}, {"name": "MAIN", "key": "main", "references": [{"kind": "call", "line": 4, "procedure": "init()"}]}]}
    ]
  },
  "unused_scripts": ["spare"],
  "problems": [
    {"script": "main", "procedure": null, "line": 8, "statement": "play"}
  ],
  "dead": {"scripts": 0, "procedures": 0, "live_problems": 1}
}
)json",
              run.json);
}

TEST(JsonWriter, EmptyListsStayOnTheirKeysLine) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    const json_run run = run_json(fs, "main");
    // The comma picks the top-level list: the one under unresolved is followed by a newline.
    EXPECT_NE(std::string::npos, run.json.find("\"procedures\": [],"));
    // The closing brace ties this to the unresolved object; the top-level scripts list holds main
    // and cannot match.
    EXPECT_NE(std::string::npos, run.json.find("\"scripts\": [],\n    \"procedures\": []\n  }"));
    EXPECT_NE(std::string::npos,
              run.json.find("\"unused_scripts\": [],\n  \"problems\": [],\n  \"dead\": "));
}

TEST(JsonWriter, DeadEntriesAreMarkedAndCounted) {
    memory_file_system fs;
    fs.add_file("main.sc", "PROC Unused()\n"
                           "  READLIB \"lib\"\n"
                           "  PLAY who\n"
                           "  x = 1\n"
                           "ENDPROC\n"
                           "PLAY where\n");
    fs.add_file("lib.sc", "");
    const json_run run = run_json(fs, "main");
    EXPECT_NE(std::string::npos,
              run.json.find("{\"name\": \"lib\", \"key\": \"lib\", \"file\": \"lib.sc\""));
    // Only lib fits: Unused() is dead too, but its calls list holds lib.
    EXPECT_NE(std::string::npos, run.json.find("\"calls\": [], \"dead\": true}"));
    EXPECT_NE(std::string::npos,
              run.json.find("\"calls\": [{\"name\": \"lib\", \"key\": \"lib\", "
                            "\"references\": [{\"kind\": \"readlib\", \"line\": 2, "
                            "\"procedure\": \"unused()\"}]}], \"dead\": true}"));
    EXPECT_NE(std::string::npos,
              run.json.find("\"dead\": {\"scripts\": 1, \"procedures\": 1, \"live_problems\": 1}"));
}

// The document says how its procedures were named, and names them so.
TEST(JsonWriter, SaysWhichNamingItUsed) {
    memory_file_system fs;
    // CLOSED before the name makes the two namings differ: the report naming gives Closed(), the
    // full one the procedure's own name, lowercased after its first letter.
    fs.add_file("main.sc", "PROC CLOSED ValidateCustomerAddressLine1()\nENDPROC\n");
    const json_run report = run_json(fs, "main");
    const json_run full = run_json(fs, "main", "", proc_naming::full);
    const std::string head = "{\n  \"format\": 1,\n  \"kobril\": \"1.0\",\n"
                             "  \"first_script\": \"main\",\n";
    EXPECT_EQ(0u, report.json.find(head + "  \"names\": \"report\",\n  \"directory_unknown\""))
        << report.json;
    EXPECT_EQ(0u, full.json.find(head + "  \"names\": \"full\",\n  \"directory_unknown\""))
        << full.json;
    EXPECT_NE(std::string::npos,
              report.json.find("{\"name\": \"Closed()\", \"key\": \"closed()\", \"defined_in\""));
    EXPECT_NE(std::string::npos,
              full.json.find("{\"name\": \"Validatecustomeraddressline1()\", \"key\": "
                             "\"validatecustomeraddressline1()\", \"defined_in\""));
}

TEST(JsonWriter, ScriptThatFailsToReadKeepsItsFileAndSaysSo) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"menu\"\n");
    // The last argument makes reading fail. Read normally, this text would count 3 lines, so the
    // expected 0 shows that none were counted.
    fs.add_file("menu.sc", "x\ny\n", true);
    const json_run run = run_json(fs, "main");
    EXPECT_NE(
        std::string::npos,
        run.json.find(
            R"({"name": "menu", "key": "menu", "file": "menu.sc", "lines": 0, "read_failed": true)"))
        << run.json;
}

TEST(JsonWriter, ProblemInsideProcedureNamesIt) {
    memory_file_system fs;
    // A problem gives the procedure as the model spells it, Setup(), whereas a reference would
    // give the folded key, setup().
    fs.add_file("main.sc", "PROC Setup()\n"
                           "   READLIB x\n"
                           "   Init()\n"
                           "ENDPROC\n");
    const json_run run = run_json(fs, "main");
    EXPECT_NE(
        std::string::npos,
        run.json.find(
            R"json({"script": "main", "procedure": "Setup()", "line": 2, "statement": "readlib"})json"))
        << run.json;
}

// "Main" typed, "main" named by its callers: both carry the key the reader joins on.
TEST(JsonWriter, NamesThatDifferInCaseShareTheirKey) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"Orders\"\n"
                           "PROC Init()\n"
                           "ENDPROC\n");
    // MAIN and INIT() must lead to the entries Main and Init(); if case mattered, both would be
    // unresolved names instead.
    fs.add_file("orders.sc", "PLAY \"MAIN\"\n"
                             "INIT()\n");
    const json_run run = run_json(fs, "Main");
    const char* const wanted[] = {
        R"j({"name": "Main", "key": "main", "file": "main.sc")j",
        R"j({"name": "orders", "key": "orders", "file": "orders.sc")j",
        R"j("called_by": [{"name": "main", "key": "main", "references": [{"kind": "play", "line": 1, "procedure": null}]}])j",
        R"j({"name": "Init()", "key": "init()", "references": [{"kind": "call", "line": 2, "procedure": null}]})j",
    };
    for (const char* want : wanted) {
        SCOPED_TRACE(want);
        EXPECT_NE(std::string::npos, run.json.find(want)) << run.json;
    }
}

struct problem_case {
    const char* script;
    const char* problem; // as JSON
};

// The statement stands where it began, whatever token ended it.
const problem_case problem_cases[] = {
    {"PROC Foo()\nPLAY x\nENDPROC\n",
     R"j({"script": "main", "procedure": "Foo()", "line": 2, "statement": "play"})j"},
    {"PROC Foo()\nREADLIB x\nPROC Bar()\n",
     R"j({"script": "main", "procedure": "Foo()", "line": 2, "statement": "readlib"})j"},
    {"AUTOLIB\nPROC Bar()\n",
     R"j({"script": "main", "procedure": null, "line": 1, "statement": "autolib"})j"},
    {"PROC Foo()\nENDPROC\nPLAY x\nENDPROC\n",
     R"j({"script": "main", "procedure": null, "line": 3, "statement": "play"})j"},
};

TEST(JsonWriter, ProblemStandsInTheProcedureItsStatementBeganIn) {
    for (const problem_case& c : problem_cases) {
        SCOPED_TRACE(c.script);
        memory_file_system fs;
        fs.add_file("main.sc", c.script);
        const json_run run = run_json(fs, "main");
        EXPECT_NE(std::string::npos, run.json.find(c.problem)) << run.json;
    }
}

// Only line goes through C++ escapes; most json values are raw strings. In the second row, line
// holds two backslashes, then b, then one; JSON doubles each, giving four and two.
struct name_case {
    const char* line; // of the additional scripts file, naming a script that does not exist
    const char* json; // the unresolved entry's name, lowercased, as a JSON string: its key too
};

// Names are DOS bytes: what JSON reserves is escaped, the rest read as code page 437.
const name_case name_cases[] = {
    {"say\"HI\"", R"("say\"hi\"")"}, {"a\\\\b\\", R"("a\\\\b\\")"},
    {"{X}<y>[z]", R"("{x}<y>[z]")"}, {"bell\x07", R"("bell\u0007")"},
    {"del\x7f", R"("del\u007f")"},   {"\x80\x81\xe1\xff", "\"\xc3\x87\xc3\xbc\xc3\x9f\xc2\xa0\""},
};

// Byte 0x80 reads as U+00C7, which is C3 87 in UTF-8. The key keeps that capital, so folding
// leaves this byte alone. DEL is written as an escape although JSON would accept it raw.
TEST(JsonWriter, NamesAreEscapedAndDecodedAsCodePage437) {
    for (const name_case& c : name_cases) {
        SCOPED_TRACE(c.line);
        memory_file_system fs;
        fs.add_file("main.sc", "");
        fs.add_file("extra", std::string(c.line) + "\n");
        const json_run run = run_json(fs, "main", "extra");
        // One string serves as both name and key because names from the additional scripts file
        // arrive lowercased: HI becomes hi in both.
        EXPECT_NE(std::string::npos,
                  run.json.find("{\"name\": " + std::string(c.json) +
                                ", \"key\": " + std::string(c.json) +
                                ", \"called_by\": [{\"name\": \"*Command line*\""))
            << run.json;
    }
}

} // namespace
