// The lines a query keeps of each script.
#include "run/kept_lines.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The numbers of the lines kept of text read as a script named script.
std::vector<int> kept(line_filter& filter, std::string_view script, const std::string& text) {
    script_sources sources;
    keep_script_lines(filter, sources, 1, script, scan_text(text), text);
    std::vector<int> lines;
    for (const kept_line& l : lines_of(sources, 1))
        lines.push_back(l.line);
    return lines;
}

run_options asking(query_kind kind, const std::string& name) {
    run_options options;
    options.query = kind;
    options.query_name = name;
    return options;
}

const std::string script = "PROC Total()\n"            // 1
                           "  PLAY \"menu\"\n"         // 2
                           "ENDPROC\n"                 // 3
                           "x = Total(1)\n"            // 4
                           "PLAY \"lib\\\\MENU.sc\"\n" // 5
                           "Other()\n";                // 6

TEST(KeptLines, EveryScriptKeepsItsFirstLineAndItsProcs) {
    for (const query_kind kind : {query_kind::dead, query_kind::tree}) {
        line_filter filter = make_line_filter(asking(kind, "menu"));
        EXPECT_EQ((std::vector<int>{1}), kept(filter, "main", script));
    }
}

TEST(KeptLines, AQuestionKeepsTheStatementsThatMayNameItsName) {
    line_filter callers = make_line_filter(asking(query_kind::callers, "MENU"));
    EXPECT_EQ((std::vector<int>{1, 2, 5}), kept(callers, "main", script));
    // A definition that finds no PROC says where the name is called.
    line_filter definition = make_line_filter(asking(query_kind::definition, "MENU"));
    EXPECT_EQ((std::vector<int>{1, 2, 5}), kept(definition, "main", script));
    line_filter total = make_line_filter(asking(query_kind::references, "total()"));
    EXPECT_EQ((std::vector<int>{1, 4}), kept(total, "main", script));
    // A path names the script by its last part.
    line_filter path = make_line_filter(asking(query_kind::callers, "lib\\menu"));
    EXPECT_EQ((std::vector<int>{1, 2, 5}), kept(path, "main", script));
}

TEST(KeptLines, CalleesKeepTheBodyOfTheProcedureAndTheWholeOfTheScript) {
    line_filter proc = make_line_filter(asking(query_kind::callees, "Total"));
    EXPECT_EQ((std::vector<int>{1, 2}), kept(proc, "main", script));
    line_filter own = make_line_filter(asking(query_kind::callees, "main"));
    EXPECT_EQ((std::vector<int>{1, 2, 4, 5, 6}), kept(own, "main", script));
    // A procedure left open goes on in the next script.
    line_filter open = make_line_filter(asking(query_kind::callees, "Total"));
    kept(open, "main", "PROC Total()\n");
    EXPECT_EQ((std::vector<int>{1, 2}), kept(open, "next", "x = 1\nMore()\n"));
}

// The lines of each kind of question, chosen by the script's text alone where that can be
// done, are those of the recording's own choice: text, line numbers and offsets.
TEST(KeptLines, LinesChosenWhileScanningAreThoseKeptWhileRecording) {
    struct choice_case {
        query_kind kind;
        const char* name;
        bool alone;
    };
    const choice_case cases[] = {
        {query_kind::dead, "", true},
        {query_kind::tree, "main", true},
        {query_kind::definition, "total", true},
        {query_kind::callers, "menu", true},
        {query_kind::callers, "lib\\menu.sc", true},
        {query_kind::references, "Total()", true},
        {query_kind::references, "a\"b", true}, // no needle: every line
        {query_kind::callees, "\"", true},
        {query_kind::callees, "total", false}, // hangs on the procedure left open
    };
    const std::string text = script + "PROC Left()\n  PLAY \"menu\"\n";
    for (const choice_case& c : cases) {
        SCOPED_TRACE(std::string(query_kind_name(c.kind)) + " " + c.name);
        line_filter filter = make_line_filter(asking(c.kind, c.name));
        EXPECT_EQ(c.alone, lines_chosen_alone(filter));
        if (!c.alone)
            continue;
        const scan_events events = scan_text(text);
        script_sources recorded;
        keep_script_lines(filter, recorded, 3, "main", events, text);
        kept_lines chosen;
        choose_script_lines(filter, events, text, chosen);
        const std::span<const kept_line> expected = lines_of(recorded, 3);
        ASSERT_EQ(expected.size(), chosen.lines.size());
        for (std::size_t i = 0; i < chosen.lines.size(); ++i) {
            EXPECT_EQ(expected[i].line, chosen.lines[i].line);
            EXPECT_EQ(expected[i].begin, chosen.lines[i].begin);
            EXPECT_EQ(expected[i].end, chosen.lines[i].end);
            EXPECT_EQ(
                std::string_view(recorded.texts).substr(expected[i].text, expected[i].size),
                std::string_view(chosen.texts).substr(chosen.lines[i].text, chosen.lines[i].size));
        }
        // Taken as the script's, they are found as the recorded ones are.
        script_sources taken;
        take_lines(taken, 3, chosen);
        for (std::uint32_t offset = 0; offset <= text.size(); ++offset) {
            const source_line want = find_line(recorded, 3, offset);
            const source_line got = find_line(taken, 3, offset);
            EXPECT_EQ(want.line, got.line) << offset;
            EXPECT_EQ(want.column, got.column) << offset;
            EXPECT_EQ(want.text, got.text) << offset;
        }
    }
}

} // namespace
