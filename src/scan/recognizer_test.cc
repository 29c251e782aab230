// The statement recognizer, driven over whole scripts as the run loop drives it.
#include "scan/recognizer.h"

#include "common/messages.h"
#include "common/scan_state.h"
#include "run/script_queue.h"
#include "testing.h"
#include "xref/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace {

names unresolved_names() {
    names result;
    for (const auto& [name, entry] : unresolved_scripts)
        result.push_back(entry.name);
    return result;
}

names procedure_names() {
    names result;
    for (const auto& [name, entry] : proc_registry)
        result.push_back(entry.name);
    return result;
}

// Scanning main.sc, with menu.sc beside it; the log is a scratch file.
class Recognizer : public ::testing::Test {
  protected:
    void SetUp() override { start(); }

    void TearDown() override { close_log(); }

    void start() {
        close_log();
        reset_state();
        write_file("menu.sc", "");
        enqueue_if_absent("main");
        add_first_script("main");
        scan.script_name = "main";
        error_log = std::tmpfile();
    }

    void close_log() {
        if (error_log != nullptr)
            std::fclose(error_log);
        error_log = nullptr;
    }

    // Scans text to its end; returns what was written to standard error.
    static std::string scan_text(std::string_view text) {
        open_script_text(text);
        return capture_output(stderr, [] { recognize_script(); });
    }

    static std::string log_text() {
        std::fflush(error_log);
        std::rewind(error_log);
        std::string text;
        for (int c; (c = std::fgetc(error_log)) != EOF;)
            text += static_cast<char>(c);
        return text;
    }

    // What a scan of text leaves behind, as one text: messages, line, current procedure,
    // queue and registries. Read with reads of fill_size bytes, by recognize_script or by
    // dispatching one token at a time.
    std::string scan_outcome(std::string_view text, std::size_t fill_size, bool by_token) {
        start();
        scan.input.fill_size = fill_size;
        open_script_text(text);
        std::ostringstream out;
        out << capture_output(stderr, [by_token] {
            if (!by_token) {
                recognize_script();
                return;
            }
            while (!scan.at_end)
                dispatch_token(next_token());
        });
        out << "line " << scan.line << " in " << scan.proc_name << "\nqueue";
        for (const std::string& name : queue.names)
            out << ' ' << name;
        const auto list = [&out](const char* what, const name_set& set) {
            out << "\n  " << what;
            for (const std::string& name : names_of(set))
                out << ' ' << name;
        };
        for (const auto& [key, entry] : script_registry) {
            out << "\nscript " << entry.name;
            list("calls", entry.calls);
            list("called by", entry.called_by);
        }
        for (const auto& [key, entry] : proc_registry) {
            out << "\nproc " << entry.name << " in " << entry.found_in;
            list("calls", entry.calls);
        }
        for (const auto& [key, entry] : unresolved_scripts) {
            out << "\nunresolved " << entry.name;
            list("called by", entry.called_by);
        }
        return out.str();
    }

    static names main_calls() { return names_of(find_script("main")->calls); }

    scratch_dir dir;
};

std::string play_problem(int line) {
    return "  line " + std::to_string(line) + " problems with play expression.\n";
}

std::string readlib_problem(int line) {
    return "  line " + std::to_string(line) + " problems with readlib expression.\n";
}

std::string autolib_problem(int line) {
    return "  line " + std::to_string(line) + " problems with autolib statement.\n";
}

struct call_case {
    std::string_view text;
    names calls; // of main
};

const call_case call_cases[] = {
    {"Foo(x)", {"Foo()"}},
    {"MyProc (x)", {"Myproc()"}},
    {"MYPROC\n\n(x)", {"Myproc()"}},
    {"Foo(x) FOO(y) foo (z)", {"Foo()"}},
    {"a.b(x)", {"A.b()"}},
    {"abcdefghijklmnopqrstuvwxyzABCD(x)", {"Abcdefghijklmnopqrstuvw()"}},
    // Reserved words are the language's own.
    {"UPPER(x) upper (y) Upper\n(z)", {}},
    {"DO_IT!(x) DO_IT(y)", {"Do_it()"}},
    {"PROCS(x) PLAYER(y)", {"Player()"}},
    {"UPPER(Foo(x))", {"Foo()"}},
    // A word without "(" hands the next character back to be read as a token.
    {"abc;Foo(x)\nBar(y)", {"Bar()"}},
    {"abc\"Foo(x)\" Bar(y)", {"Bar()"}},
    {"abc\nBar(y)", {"Bar()"}},
    // Comments, literals, queries and text blocks are passed over.
    {"; Foo(x)\nBar(y)", {"Bar()"}},
    {"\"Foo(x)\" Bar(y)", {"Bar()"}},
    {"\"\"Foo(x)", {"Foo()"}},
    {"\"a\\\" Foo(x) \"", {"Foo()"}},
    {"QUERY\nFoo(x)\nENDQUERY\nBar(y)", {"Bar()"}},
    {"TEXT\nFoo(x)\nENDTEXT Bar(y)", {"Bar()"}},
    {"TEXT ; ENDTEXT Bar(y)", {"Bar()"}},
    {"QUERY Foo(x)\nBar(y)", {}},
    {"TEXT Foo(x)", {}},
    {"\"Foo(x)", {}},
    {"ENDPROC Foo(x)", {"Foo()"}},
};

TEST_F(Recognizer, RecordsCallsOutsideCommentsLiteralsAndBlocks) {
    for (const call_case& c : call_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        EXPECT_EQ("", scan_text(c.text));
        EXPECT_EQ(c.calls, main_calls());
        EXPECT_TRUE(proc_registry.empty());
        EXPECT_TRUE(unresolved_scripts.empty());
    }
}

struct definition_case {
    std::string_view text;
    std::string defined;
    names proc_calls; // of the procedure defined
    names main_calls;
};

const definition_case definition_cases[] = {
    {"PROC Init()\nENDPROC", "Init()", {}, {}},
    {"proc INIT(x)", "Init()", {}, {}},
    // Not a word after PROC: the buffer still holds the keyword.
    {"proc (x)\nFoo(y)", "Proc()", {"Foo()"}, {"Foo()"}},
    {"PROC", "Proc()", {}, {}},
    {"PROC 5 Foo(y)", "Proc()", {"Foo()"}, {"Foo()"}},
    {"PROC \"x\" Foo(y)", "Proc()", {}, {}},
    // The keyword's code is ignored: its text is the name.
    {"PROC Play \"menu\"", "Play()", {}, {}},
    {"PROC abcdefghijklmnopqrstuvwxyzABCD()", "Abcdefghijklmnopqrstuvw()", {}, {}},
    {"PROC CLOSED Foo()\nENDPROC", "Closed()", {"Foo()"}, {"Foo()"}},
    {"PROC Init()\nTotal(x)\nPLAY \"menu\"\nENDPROC\nAfter()\n",
     "Init()",
     {"menu", "Total()"},
     {"After()", "menu", "Total()"}},
};

TEST_F(Recognizer, DefinesProcedures) {
    for (const definition_case& c : definition_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        EXPECT_EQ("", scan_text(c.text));
        EXPECT_EQ((names{c.defined}), procedure_names());
        const proc_entry* proc = find_proc(c.defined);
        ASSERT_NE(nullptr, proc);
        EXPECT_EQ("main", proc->found_in);
        EXPECT_EQ(c.proc_calls, names_of(proc->calls));
        EXPECT_EQ(c.main_calls, main_calls());
        EXPECT_TRUE(unresolved_scripts.empty());
    }
}

TEST_F(Recognizer, ProcedureLastsUntilEndprocOrTheNextProc) {
    EXPECT_EQ("", scan_text("PROC A()\nPROC B()\nC()\nENDPROC\nD()\nPROC E()\n"));
    EXPECT_EQ((names{"A()", "B()", "E()"}), procedure_names());
    EXPECT_TRUE(names_of(find_proc("A()")->calls).empty());
    EXPECT_EQ((names{"C()"}), names_of(find_proc("B()")->calls));
    EXPECT_TRUE(names_of(find_proc("E()")->calls).empty());
    EXPECT_EQ((names{"C()", "D()"}), main_calls());
    EXPECT_EQ("E()", scan.proc_name);
}

TEST_F(Recognizer, PlayInsideAProcedureRecordsBothCallers) {
    EXPECT_EQ("", scan_text("PROC Init()\n PLAY \"menu\"\n READLIB \"tools\"\nENDPROC\n"));
    EXPECT_EQ((names{"Init()", "main"}), names_of(find_script("menu")->called_by));
    EXPECT_EQ((names{"menu"}), names_of(find_proc("Init()")->calls));
    EXPECT_EQ((names{"menu"}), main_calls());
    EXPECT_EQ((names{"Init()", "main"}), names_of(unresolved_scripts.at("tools").called_by));
    EXPECT_EQ((names{"main", "menu"}), names(queue.names.begin(), queue.names.end()));
}

struct statement_case {
    std::string_view text;
    std::string problems; // on standard error and in the log
    names calls;          // of main
    names unresolved;
};

const statement_case statement_cases[] = {
    {"PLAY \"menu\"", "", {"menu"}, {}},
    {"play \"MENU\"", "", {"menu"}, {}},
    {"PLAY\n\"menu\"", "", {"menu"}, {}},
    {"READLIB \"tools\"", "", {}, {"tools"}},
    {"AUTOLIB = \"mylib\"", "", {}, {"mylib"}},
    {"PLAY dir + \"menu\"", "", {"menu"}, {}},
    {"PLAY IMMEDIATE \"menu\"", "", {"menu"}, {}},
    {"PLAY \"c:\\\\\" + \"menu\"", "", {"menu"}, {}},
    {"PLAY \"dir\\\\\" + d + \"menu\"", "", {"menu"}, {}},
    {"PLAY getdir(x) + \"menu\"", play_problem(1), {"Getdir()"}, {}},
    // The first literal that names a file ends the statement.
    {"PLAY \"x\" + \"menu\"", "", {}, {"x"}},
    {"READLIB \"lib\" IMMEDIATE P1, P2(x)", "", {"P2()"}, {"lib"}},
    {"AUTOLIB = lib + \"mylib\"", "", {}, {"mylib"}},
    {"PLAY \"c:\\\\scripts\\\\\" + name\nFoo(x)\n", play_problem(1), {"Foo()"}, {}},
    {"PLAY \"dir\\\\\" Foo(x)", play_problem(1), {"Foo()"}, {}},
    {"PLAY \"c:\\\\lib\\\\\" ; Foo(x)\nBar(y)", play_problem(1), {"Bar()"}, {}},
    {"READLIB \"c:\"", readlib_problem(1), {}, {}},
    {"PLAY", play_problem(1), {}, {}},
    {"PLAY 5\nPLAY \"menu\"", play_problem(1), {"menu"}, {}},
    {"AUTOLIB = \"c:\"", autolib_problem(1), {}, {}},
    {"AUTOLIB = lib + \"c:\\\\\"", autolib_problem(1), {}, {}},
    {"AUTOLIB", autolib_problem(1), {}, {}},
    // A token that is not part of the statement is acted on, then the problem reported.
    {"PLAY ; Foo(x)\nBar(y)\n", play_problem(1), {"Bar()"}, {}},
    {"PLAY PLAY \"menu\"", play_problem(1), {"menu"}, {}},
    {"READLIB\nPROC Init()", readlib_problem(1), {}, {}},
    {"PLAY IMMEDIATE ; Foo(x)\nPLAY \"menu\"", play_problem(1), {"menu"}, {}},
    // The literal after IMMEDIATE was read whole: the next literal is not skipped into.
    {"PLAY IMMEDIATE \"c:\\\\dir\\\\\"\nPLAY \"menu\"\n", play_problem(1), {"menu"}, {}},
    {"PLAY IMMEDIATE \"c:\\\\dir\\\\\" Foo(x) \"Bar(y)\"", play_problem(1), {"Foo()"}, {}},
    {"AUTOLIB\nPLAY \"menu\"\n", autolib_problem(1), {"menu"}, {}},
    {"AUTOLIB \"x\" Foo(y) \"z\"", autolib_problem(1), {"Foo()"}, {}},
    {"AUTOLIB = \"c:\\\\libs\\\\\"\nPLAY \"menu\"\n", autolib_problem(1), {"menu"}, {}},
    {"AUTOLIB = lib\nPLAY \"menu\"\n", autolib_problem(1), {"menu"}, {}},
    {"AUTOLIB = lib ; Foo(x)\nBar(y)", autolib_problem(1), {"Bar()"}, {}},
    {"AUTOLIB = lib +\nPLAY \"menu\"\n", autolib_problem(1), {"menu"}, {}},
    {"AUTOLIB = lib + ; Foo(x)\nBar(y)", autolib_problem(1), {"Bar()"}, {}},
    {"AUTOLIB =\nPLAY \"menu\"\n", autolib_problem(1), {"menu"}, {}},
    {"AUTOLIB = ; Foo(x)\nBar(y)", autolib_problem(1), {"Bar()"}, {}},
};

TEST_F(Recognizer, ResolvesLibraryStatementsOrReportsThem) {
    for (const statement_case& c : statement_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        EXPECT_EQ(c.problems, scan_text(c.text));
        EXPECT_EQ(c.problems, log_text());
        EXPECT_EQ(c.calls, main_calls());
        EXPECT_EQ(c.unresolved, unresolved_names());
    }
}

struct literal_case {
    std::string_view text; // as written between the quotes
    bool names_file;
};

const literal_case literal_cases[] = {
    {"tools", true},
    {"tools.sc", true},
    {"tools.txt", true},
    {"c:\\\\app\\\\tools", true},
    {"c:tools", true},
    {"a/b", true},
    {"a.b\\\\c", true},
    {"dddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddddd\\\\tools", true},
    {"c:\\\\app\\\\", false},
    {"c:", false},
    {".sc", false},
    {"", false},
    {"dir/", false},
    {"dir\\\\.sc", false},
    {"c:.sc", false},
};

TEST_F(Recognizer, LiteralNamesAFileWhenItsFileNamePartIsNotEmpty) {
    for (const literal_case& c : literal_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        const std::string problems = scan_text("READLIB \"" + std::string(c.text) + "\"");
        if (c.names_file) {
            EXPECT_EQ("", problems);
            EXPECT_EQ((names{std::string(c.text)}), unresolved_names());
        } else {
            EXPECT_EQ(readlib_problem(1), problems);
            EXPECT_TRUE(unresolved_scripts.empty());
        }
    }
}

struct order_case {
    std::string_view text;
    std::string problems;
};

const order_case order_cases[] = {
    {"PLAY x\nPLAY y\nPLAY 5\n", play_problem(3) + play_problem(2) + play_problem(1)},
    {"AUTOLIB\nAUTOLIB\nAUTOLIB\n", autolib_problem(3) + autolib_problem(2) + autolib_problem(1)},
    {"READLIB x\nAUTOLIB = y\nPLAY \"c:\\\\d\\\\\" ;c\n",
     play_problem(3) + autolib_problem(2) + readlib_problem(1)},
    {"PLAY x\nAUTOLIB = \"c:\\\\\"\n", autolib_problem(2) + play_problem(1)},
    {"PLAY x\nPLAY IMMEDIATE \"c:\"\n", play_problem(2) + play_problem(1)},
    {"AUTOLIB = lib\nPLAY 5\n", play_problem(2) + autolib_problem(1)},
    {"PLAY 5\nPLAY 6\n", play_problem(1) + play_problem(2)},
    {"PLAY x\nPLAY \"menu\"\nPLAY 5", play_problem(1) + play_problem(3)},
};

TEST_F(Recognizer, ReportsChainedProblemsInnermostFirst) {
    for (const order_case& c : order_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        EXPECT_EQ(c.problems, scan_text(c.text));
        EXPECT_EQ(c.problems, log_text());
    }
}

struct line_case {
    std::string_view text;
    int problem_line; // of the PLAY at the end
    int last_line;    // when the script has been read
};

const line_case line_cases[] = {
    {"MYPROC\n\n(x)\nPLAY 5\n", 4, 5},
    {"; a\n; b\nPLAY 5", 3, 3},
    {"x\r\ny\r\n\rPLAY 5", 3, 3},
    {"QUERY\n\nENDQUERY\nPLAY 5", 4, 4},
    {"TEXT\n\nENDTEXT\nPLAY 5", 4, 4},
    // A literal passed over is read as tokens and counts its lines; one read whole does not.
    {"\"a\nb\"\nPLAY 5", 3, 3},
    {"PLAY \"a\nb\"\nPLAY 5", 2, 2},
    {"\n\nPLAY\n\n5", 3, 5},
    {"PLAY \"c:\\\\\" + \n\n\"c:\\\\\"\n; x\n; y", 1, 5},
};

TEST_F(Recognizer, CountsLinesAndReportsTheStatementsFirstLine) {
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        start();
        const std::string problems = scan_text(c.text);
        EXPECT_EQ(problems, log_text());
        EXPECT_EQ(c.last_line, scan.line);
        // The last problem is the one of interest; earlier lines may hold others.
        const std::string want = play_problem(c.problem_line);
        ASSERT_GE(problems.size(), want.size());
        EXPECT_EQ(want, problems.substr(problems.size() - want.size()));
    }
}

TEST_F(Recognizer, CommentAtTheEndOfTheFileAddsNoLine) {
    EXPECT_EQ("", scan_text("a\n; last"));
    EXPECT_EQ(2, scan.line);
}

TEST_F(Recognizer, MillionChainedStatementsRunInConstantStack) {
    constexpr int count = 1000000;
    std::string script;
    script.reserve(count * 7);
    for (int i = 0; i < count; ++i)
        script += "PLAY x\n";
    close_log();
    const std::string problems = scan_text(script);

    // Innermost first: the last PLAY's problem comes first, the first PLAY's last.
    std::istringstream lines(problems);
    int want = count;
    for (std::string line; std::getline(lines, line); --want) {
        if (line != "  line " + std::to_string(want) + " problems with play expression.") {
            ADD_FAILURE() << "message for line " << want << " is " << line;
            break;
        }
    }
    EXPECT_EQ(0, want);
    EXPECT_EQ(count + 1, scan.line);
}

// Reading straight from the buffer must change nothing: random scripts, with the end of the
// buffer in every place, against dispatching one token at a time.
TEST_F(Recognizer, ReadingFromTheBufferMatchesTakingTokensOneByOne) {
    const std::string pieces[] = {
        "PLAY",
        "play ",
        "ReadLib",
        "AUTOLIB",
        "PROC",
        "ENDPROC",
        "QUERY",
        "endquery",
        "TEXT",
        "ENDTEXT",
        "IMMEDIATE",
        "menu",
        "Foo",
        "UPPER",
        "x1",
        "a.b",
        "DO_IT!",
        "_",
        "7",
        "$",
        "(",
        ")",
        "+",
        "=",
        ";",
        ";c\n",
        "\"",
        "\"menu\"",
        "\"menu.sc\"",
        "\"c:\\\\\"",
        "\"lib\"",
        "\"gone\"",
        "\" Bar(y) \"",
        " ",
        "   ",
        "\t",
        "\n",
        "\r\n",
        "\r",
        std::string(1, '\0'),
        "\xE9",
        "\x1A",
        "Foo(",
        "Bar (",
        "ENDTEXTS",
        "XENDQUERY",
        "PLAY \"menu\"\r\n",
        "AUTOLIB = \"lib\"",
        "PROC Init()\r\n",
        "x = y + z\r\n",
    };
    std::uint32_t seed = 7;
    const auto next_random = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    write_file("lib.sc", "");
    const std::size_t fill_sizes[] = {1, 2, 3, 5, 8, 13, DOS_TEXT_BUFFER};
    for (int round = 0; round < 1000; ++round) {
        std::string text;
        const unsigned count = next_random() % 60;
        for (unsigned i = 0; i < count; ++i) {
            const std::string& piece = pieces[next_random() % std::size(pieces)];
            // Ctrl-Z ends the file: rarely, so that most scripts are read to their end.
            if (piece != "\x1A" || next_random() % 8 == 0)
                text += piece;
        }
        SCOPED_TRACE(testing::PrintToString(text));
        const std::string want = scan_outcome(text, DOS_TEXT_BUFFER, true);
        for (std::size_t fill_size : fill_sizes) {
            SCOPED_TRACE("reads of " + std::to_string(fill_size));
            EXPECT_EQ(want, scan_outcome(text, fill_size, false));
        }
    }
}

} // namespace
