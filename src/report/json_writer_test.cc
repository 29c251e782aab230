// The JSON view, written from whole runs over scripts held in memory.
#include "report/json_writer.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct json_run {
    run_outcome outcome;
    std::string json;
};

// Runs first over fs and writes the model as JSON.
json_run run_json(memory_file_system& fs, const std::string& first,
                  const std::string& scripts_file = "") {
    run_options options;
    options.first_script = first;
    options.scripts_file = scripts_file;
    options.quiet = true;
    options.format = view_format::json;
    json_run run;
    run.outcome = run_in_process(fs, options);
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
    fs.add_file("spare.sc", "");
    fs.add_file("extra", "lost\n");
    const json_run run = run_json(fs, "MAIN", "extra");
    ASSERT_EQ(0, run.outcome.status) << run.outcome.out;
    // The scan records the first script's calls lowercased, the link pass its callers as typed.
    EXPECT_EQ(R"json({
  "format": 1,
  "kobril": "1.0",
  "first_script": "MAIN",
  "directory_unknown": false,
  "scripts": [
    {"name": "MAIN", "file": "MAIN.SC", "lines": 9, "read_failed": false, "called_by": [{"name": "*USER*", "references": []}], "calls": [{"name": "Init()", "references": [{"kind": "call", "line": 6}]}, {"name": "menu", "references": [{"kind": "play", "line": 1}, {"kind": "play", "line": 3}]}], "dead": false},
    {"name": "menu", "file": "menu.sc", "lines": 3, "read_failed": false, "called_by": [{"name": "Init()", "references": [{"kind": "play", "line": 3}]}, {"name": "main", "references": [{"kind": "play", "line": 1}, {"kind": "play", "line": 3}]}], "calls": [], "dead": false}
  ],
  "procedures": [
    {"name": "Init()", "defined_in": {"script": "main", "line": 2}, "redefined_in": [{"script": "menu", "line": 1}], "called_by": [{"name": "MAIN", "references": [{"kind": "call", "line": 6}]}], "calls": [{"name": "menu", "references": [{"kind": "play", "line": 3}]}], "dead": false}
  ],
  "unresolved": {
    "scripts": [
      {"name": "gone", "called_by": [{"name": "main", "references": [{"kind": "play", "line": 7}]}]},
      {"name": "lost", "called_by": [{"name": "*Command line*", "references": [{"kind": "additional", "line": 1}]}]}
    ],
    "procedures": [
      {"name": "Total()", "called_by": [{"name": "Init()", "references": [{"kind": "call", "line": 4}]}, {"name": "MAIN", "references": [{"kind": "call", "line": 4}]}]}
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
    EXPECT_NE(std::string::npos, run.json.find("\"procedures\": [],"));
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
    EXPECT_NE(std::string::npos, run.json.find("{\"name\": \"lib\", \"file\": \"lib.sc\""));
    EXPECT_NE(std::string::npos, run.json.find("\"calls\": [], \"dead\": true}"));
    EXPECT_NE(std::string::npos, run.json.find("\"calls\": [{\"name\": \"lib\", \"references\": "
                                               "[{\"kind\": \"readlib\", \"line\": 2}]}], "
                                               "\"dead\": true}"));
    EXPECT_NE(std::string::npos,
              run.json.find("\"dead\": {\"scripts\": 1, \"procedures\": 1, \"live_problems\": 1}"));
}

TEST(JsonWriter, ScriptThatFailsToReadKeepsItsFileAndSaysSo) {
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"menu\"\n");
    fs.add_file("menu.sc", "x\ny\n", true);
    const json_run run = run_json(fs, "main");
    EXPECT_NE(
        std::string::npos,
        run.json.find(R"({"name": "menu", "file": "menu.sc", "lines": 0, "read_failed": true)"))
        << run.json;
}

TEST(JsonWriter, ProblemInsideProcedureNamesIt) {
    memory_file_system fs;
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

struct name_case {
    const char* line; // of the additional scripts file, naming a script that does not exist
    const char* json; // the unresolved entry's name as a JSON string
};

// Names are DOS bytes: what JSON reserves is escaped, the rest read as code page 437.
const name_case name_cases[] = {
    {"say\"hi\"", R"("say\"hi\"")"}, {"a\\\\b\\", R"("a\\\\b\\")"},
    {"{x}<y>[z]", R"("{x}<y>[z]")"}, {"bell\x07", R"("bell\u0007")"},
    {"del\x7f", R"("del\u007f")"},   {"\x80\x81\xe1\xff", "\"\xc3\x87\xc3\xbc\xc3\x9f\xc2\xa0\""},
};

TEST(JsonWriter, NamesAreEscapedAndDecodedAsCodePage437) {
    for (const name_case& c : name_cases) {
        SCOPED_TRACE(c.line);
        memory_file_system fs;
        fs.add_file("main.sc", "");
        fs.add_file("extra", std::string(c.line) + "\n");
        const json_run run = run_json(fs, "main", "extra");
        EXPECT_NE(std::string::npos,
                  run.json.find("{\"name\": " + std::string(c.json) +
                                ", \"called_by\": [{\"name\": \"*Command line*\""))
            << run.json;
    }
}

} // namespace
