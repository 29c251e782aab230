// The lines a query keeps of each script.
#include "run/kept_lines.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The numbers of the lines kept of text read as a script named script.
std::vector<int> kept(line_filter& filter, std::string_view script, const std::string& text) {
    // The sources are new in each call, so files holds this script alone at 0; only the filter
    // carries anything over to the next call.
    script_sources sources;
    keep_script_lines(filter, sources, 1, script, scan_text(text), text);
    std::vector<int> lines;
    for (const kept_line& l : sources.files.at(0).lines)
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
    for (const query_kind kind : {query_kind::dead, query_kind::tree, query_kind::definition}) {
        line_filter filter = make_line_filter(asking(kind, "menu"));
        EXPECT_EQ((std::vector<int>{1}), kept(filter, "main", script));
    }
}

TEST(KeptLines, AQuestionKeepsTheStatementsThatMayNameItsName) {
    line_filter callers = make_line_filter(asking(query_kind::callers, "MENU"));
    EXPECT_EQ((std::vector<int>{1, 2, 5}), kept(callers, "main", script));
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

} // namespace
