// The statement recognizer, over whole scripts: the events it reports, with no file system,
// queue or model behind it. What the events become is recording_test's concern.
#include "scan/recognizer.h"

#include "common/dos_text.h"
#include "literal_cases.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <span>
#include <string>
#include <vector>

using namespace std::literals;

namespace {

// A script as the run loop reads it: its bytes made DOS text, then recognized.
scan_events scan_file(std::string_view bytes) {
    std::string text(bytes);
    make_dos_text(text);
    return scan_text(text);
}

// One event as one line of text: "call Foo 1", "play menu 2", "proc Init 3", "endproc 4",
// "problem autolib 5".
std::string describe(const scan_events& events, const scan_event& event) {
    const std::string text(event_text(events, event));
    const std::string line = " " + std::to_string(event.line);
    switch (event.kind) {
    case scan_event_kind::reference:
        return std::string(reference_kind_name(event.reference)) + " " + text + line;
    case scan_event_kind::definition:
        return "proc " + text + line;
    case scan_event_kind::end_of_procedure:
        return "endproc" + line;
    case scan_event_kind::call:
        return "call " + text + line;
    case scan_event_kind::problem:
        return "problem " + std::string(statement_name(event.statement)) + line;
    case scan_event_kind::mention:
        return "mention " + text + line;
    }
    return "?";
}

names described(const scan_events& events) {
    names result;
    for (const scan_event& event : events.events)
        result.push_back(describe(events, event));
    return result;
}

names events_of(std::string_view bytes, proc_naming naming = proc_naming::report) {
    std::string text(bytes);
    make_dos_text(text);
    return described(scan_text(text, naming));
}

// Only the problems: "play 3".
names problems_of(std::string_view bytes) {
    const scan_events events = scan_file(bytes);
    names result;
    for (const scan_event& event : events.events) {
        if (event.kind == scan_event_kind::problem)
            result.push_back(std::string(statement_name(event.statement)) + " " +
                             std::to_string(event.line));
    }
    return result;
}

struct event_case {
    std::string_view text;
    names events;
};

const event_case call_cases[] = {
    {"Foo(x)", {"call Foo 1"}},
    {"MyProc (x)", {"call MyProc 1"}},
    // A call is on the line of its word.
    {"MYPROC\n\n(x)", {"call MYPROC 1"}},
    {"x\n MYPROC\r\n\r\n(x)", {"call MYPROC 2"}},
    // Every call is reported, in the case it was written.
    {"Foo(x) FOO(y) foo (z)", {"call Foo 1", "call FOO 1", "call foo 1"}},
    {"a.b(x)", {"call a.b 1"}},
    // The word whole: cutting it is recording's business.
    {"abcdefghijklmnopqrstuvwxyzABCD(x)", {"call abcdefghijklmnopqrstuvwxyzABCD 1"}},
    // Reserved words are the language's own.
    {"UPPER(x) upper (y) Upper\n(z)", {}},
    {"DO_IT!(x) DO_IT(y)", {"call DO_IT 1"}},
    {"PROCS(x) PLAYER(y)", {"call PLAYER 1"}},
    {"UPPER(Foo(x))", {"call Foo 1"}},
    {"Foo()()", {"call Foo 1"}},
    {"Foo((x)", {"call Foo 1"}},
    {"Foo", {}},
    {"Foo\n", {}},
    {"Foo)(", {}},
    // A word without "(" hands the next character back to be read as a token.
    {"abc;Foo(x)\nBar(y)", {"call Bar 2"}},
    {"abc\"Foo(x)\" Bar(y)", {"call Bar 1"}},
    {"abc\nBar(y)", {"call Bar 2"}},
    // Comments, literals, queries and text blocks are passed over.
    {"; Foo(x)\nBar(y)", {"call Bar 2"}},
    {"\"Foo(x)\" Bar(y)", {"call Bar 1"}},
    {"\"\"Foo(x)", {"call Foo 1"}},
    {"\"a\\\" Foo(x) \"", {"call Foo 1"}},
    {"QUERY\nFoo(x)\nENDQUERY\nBar(y)", {"call Bar 4"}},
    {"TEXT\nFoo(x)\nENDTEXT Bar(y)", {"call Bar 3"}},
    {"TEXT ; ENDTEXT Bar(y)", {"call Bar 1"}},
    // Quotes inside a block are plain text: the one after its ENDTEXT opens a literal.
    {"text \"ENDTEXT\" Bar(y)", {}},
    {"text \"ENDTEXT\" \" Bar(y)", {"call Bar 1"}},
    {"QUERY Foo(x)\nBar(y)", {}},
    {"TEXT Foo(x)", {}},
    {"\"Foo(x)", {}},
    {"ENDPROC Foo(x)", {"endproc 1", "call Foo 1"}},
    // Ctrl-Z ends the script.
    {"Foo(x)\x1A Bar(y)", {"call Foo 1"}},
    {"Foo\x1A(x)", {}},
};

TEST(Recognizer, ReportsCallsOutsideCommentsLiteralsAndBlocks) {
    for (const event_case& c : call_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, events_of(c.text));
    }
}

const event_case definition_cases[] = {
    {"PROC Init()\nENDPROC", {"proc Init 1", "endproc 2"}},
    {"proc INIT(x)", {"proc INIT 1"}},
    // Not a word after PROC: the token still holds the keyword, as written.
    {"proc (x)\nFoo(y)", {"proc proc 1", "call Foo 2"}},
    {"PROC", {"proc PROC 1"}},
    {"PROC 5 Foo(y)", {"proc PROC 1", "call Foo 1"}},
    // The quote is PROC's next token: what follows it is read as script, up to the next one.
    {"PROC \"x\" Foo(y)", {"proc PROC 1"}},
    {"PROC \"x\" Foo(y) \" Bar(z)", {"proc PROC 1", "call Bar 1"}},
    // The keyword's code is ignored: its text is the name.
    {"PROC Play \"menu\"", {"proc Play 1"}},
    {"PROC Endproc Foo(x)", {"proc Endproc 1", "call Foo 1"}},
    // The name's own "(" makes no call.
    {"PROC Upper(x)", {"proc Upper 1"}},
    {"PROC abcdefghijklmnopqrstuvwxyzABCD()", {"proc abcdefghijklmnopqrstuvwxyzABCD 1"}},
    {"PROC CLOSED Foo()\nENDPROC", {"proc CLOSED 1", "call Foo 1", "endproc 2"}},
    {"PROC Init()\nTotal(x)\nPLAY \"menu\"\nENDPROC\nAfter()\n",
     {"proc Init 1", "call Total 2", "play menu 3", "endproc 4", "call After 5"}},
    {"PROC A()\nPROC B()\nC()\nENDPROC\nD()\nPROC E()\n",
     {"proc A 1", "proc B 2", "call C 3", "endproc 4", "call D 5", "proc E 6"}},
    {"PROC Init()\n PLAY \"menu\"\n READLIB \"tools\"\nENDPROC\n",
     {"proc Init 1", "play menu 2", "readlib tools 3", "endproc 4"}},
    // A definition is on the line of its name.
    {"PROC\r\n\r\nInit()", {"proc Init 3"}},
    {"ENDPROC\nENDPROC", {"endproc 1", "endproc 2"}},
};

TEST(Recognizer, ReportsDefinitionsAndEnds) {
    for (const event_case& c : definition_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, events_of(c.text));
    }
}

// With full names, CLOSED right after PROC marks a closed procedure when a word follows it.
const event_case closed_cases[] = {
    {"PROC CLOSED Secret(x)\nENDPROC", {"proc Secret 1", "endproc 2"}},
    {"proc closed secret (x)", {"proc secret 1"}},
    {"Proc ClOsEd Secret(x) Foo(y)", {"proc Secret 1", "call Foo 1"}},
    // The name's "(" is taken, as a call's would be: what follows is read as usual.
    {"PROC CLOSED Secret\n\n(x)\nFoo(y)", {"proc Secret 1", "call Foo 4"}},
    {"PROC CLOSED Secret Foo(y)", {"proc Secret 1", "call Foo 1"}},
    {"PROC CLOSED Upper(x)", {"proc Upper 1"}},
    // The definition is on the line of its name, not of CLOSED.
    {"PROC\nCLOSED\r\n\r\nSecret()\nFoo(x)", {"proc Secret 4", "call Foo 5"}},
    // A keyword is a word here too, as after PROC: its text is the name.
    {"PROC CLOSED Play(\"menu\")", {"proc Play 1"}},
    {"PROC CLOSED CLOSED(x)", {"proc CLOSED 1"}},
    {"PROC CLOSED abcdefghijklmnopqrstuvwxyzABCD()", {"proc abcdefghijklmnopqrstuvwxyzABCD 1"}},
    // No word after CLOSED: CLOSED is the name, and the token after it is acted on.
    {"PROC CLOSED()\nFoo(x)", {"proc CLOSED 1", "call Foo 2"}},
    {"PROC CLOSED", {"proc CLOSED 1"}},
    {"PROC closed\n", {"proc closed 1"}},
    {"PROC CLOSED\x1A Secret(x)", {"proc CLOSED 1"}},
    {"PROC CLOSED ; Secret(x)\nFoo(y)", {"proc CLOSED 1", "call Foo 2"}},
    {"PROC CLOSED \"x\" Foo(y)", {"proc CLOSED 1", "call Foo 1"}},
    {"PROC CLOSED 5 Foo(y)", {"proc CLOSED 1", "call Foo 1"}},
    {"PROC CLOSED PLAY", {"proc PLAY 1"}},
    // CLOSED marks nothing elsewhere.
    {"PROC CLOSEDX Foo(y)", {"proc CLOSEDX 1", "call Foo 1"}},
    {"PROC CLOSE Foo(y)", {"proc CLOSE 1", "call Foo 1"}},
    {"CLOSED Foo(y)", {"call Foo 1"}},
    {"PROC X CLOSED Foo(y)", {"proc X 1", "call Foo 1"}},
    {"PROC \"CLOSED\" Foo(y)", {"proc PROC 1"}},
    {"; PROC CLOSED Foo(y)\nBar(z)", {"call Bar 2"}},
    // The statement PROC ended stands before the procedure: its problem comes first.
    {"PLAY PROC CLOSED Foo(y)", {"problem play 1", "proc Foo 1"}},
};

TEST(Recognizer, FullNamesTakeClosedForTheMarkOfAClosedProcedure) {
    for (const event_case& c : closed_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, events_of(c.text, proc_naming::full));
    }
}

// The report's naming reads CLOSED as the name, and the word after it as a call.
TEST(Recognizer, ReportNamingTakesClosedForTheName) {
    EXPECT_EQ((names{"proc CLOSED 1", "call Secret 1", "endproc 2"}),
              events_of("PROC CLOSED Secret(x)\nENDPROC"));
    EXPECT_EQ((names{"proc closed 1"}), events_of("proc closed secret"));
}

const event_case statement_cases[] = {
    {"PLAY \"menu\"", {"play menu 1"}},
    // The literal as written: lowercasing is recording's business.
    {"play \"MENU\"", {"play MENU 1"}},
    // A statement is on the line where it began.
    {"PLAY\n\"menu\"", {"play menu 1"}},
    {"READLIB \"tools\"", {"readlib tools 1"}},
    {"AUTOLIB = \"mylib\"", {"autolib mylib 1"}},
    {"AUTOLIB\n=\n\"mylib\"", {"autolib mylib 1"}},
    {"PLAY dir + \"menu\"", {"play menu 1"}},
    {"PLAY IMMEDIATE \"menu\"", {"play menu 1"}},
    {"PLAY \"c:\\\\\" + \"menu\"", {"play menu 1"}},
    {"PLAY \"dir\\\\\" + d + \"menu\"", {"play menu 1"}},
    {"PLAY getdir(x) + \"menu\"", {"call getdir 1", "problem play 1"}},
    // The first literal that names a file ends the statement.
    {"PLAY \"x\" + \"menu\"", {"play x 1"}},
    {"READLIB \"lib\" IMMEDIATE P1, P2(x)", {"readlib lib 1", "mention P1 1", "call P2 1"}},
    {"AUTOLIB = lib + \"mylib\"", {"autolib mylib 1"}},
    {"AUTOLIB = lib(x) + \"mylib\"", {"call lib 1", "problem autolib 1"}},
    {"PLAY \"c:\\\\scripts\\\\\" + name\nFoo(x)\n", {"call Foo 2", "problem play 1"}},
    {"PLAY \"dir\\\\\" Foo(x)", {"call Foo 1", "problem play 1"}},
    {"PLAY \"c:\\\\lib\\\\\" ; Foo(x)\nBar(y)", {"problem play 1", "call Bar 2"}},
    {"READLIB \"c:\"", {"problem readlib 1"}},
    {"PLAY", {"problem play 1"}},
    {"PLAY 5\nPLAY \"menu\"", {"problem play 1", "play menu 2"}},
    {"AUTOLIB = \"c:\"", {"problem autolib 1"}},
    {"AUTOLIB = lib + \"c:\\\\\"", {"problem autolib 1"}},
    {"AUTOLIB", {"problem autolib 1"}},
    // A token that is not part of the statement is acted on, then the problem reported.
    {"PLAY ; Foo(x)\nBar(y)\n", {"problem play 1", "call Bar 2"}},
    {"PLAY PLAY \"menu\"", {"play menu 1", "problem play 1"}},
    // A statement ended by PROC or ENDPROC stands where it began: its problem comes before.
    {"READLIB\nPROC Init()", {"problem readlib 1", "proc Init 2"}},
    {"PLAY ENDPROC", {"problem play 1", "endproc 1"}},
    {"PLAY PLAY x ENDPROC", {"problem play 1", "problem play 1", "endproc 1"}},
    {"PROC A()\nREADLIB x\nPLAY\nPROC B()",
     {"proc A 1", "problem play 3", "problem readlib 2", "proc B 4"}},
    {"PLAY IMMEDIATE ; Foo(x)\nPLAY \"menu\"", {"problem play 1", "play menu 2"}},
    // The literal after IMMEDIATE was read whole: the next literal is not skipped into.
    {"PLAY IMMEDIATE \"c:\\\\dir\\\\\"\nPLAY \"menu\"\n", {"problem play 1", "play menu 2"}},
    {"PLAY IMMEDIATE \"c:\\\\dir\\\\\" Foo(x) \"Bar(y)\"", {"problem play 1", "call Foo 1"}},
    {"AUTOLIB\nPLAY \"menu\"\n", {"play menu 2", "problem autolib 1"}},
    {"AUTOLIB \"x\" Foo(y) \"z\"", {"problem autolib 1", "call Foo 1"}},
    {"AUTOLIB = \"c:\\\\libs\\\\\"\nPLAY \"menu\"\n", {"problem autolib 1", "play menu 2"}},
    {"AUTOLIB = lib\nPLAY \"menu\"\n", {"play menu 2", "problem autolib 1"}},
    {"AUTOLIB = lib ; Foo(x)\nBar(y)", {"problem autolib 1", "call Bar 2"}},
    {"AUTOLIB = lib +\nPLAY \"menu\"\n", {"play menu 2", "problem autolib 1"}},
    {"AUTOLIB = lib + ; Foo(x)\nBar(y)", {"problem autolib 1", "call Bar 2"}},
    {"AUTOLIB =\nPLAY \"menu\"\n", {"play menu 2", "problem autolib 1"}},
    {"AUTOLIB = ; Foo(x)\nBar(y)", {"problem autolib 1", "call Bar 2"}},
    // Literal texts are kept whole, whatever bytes they hold.
    {"PLAY \"a b\nc\"", {"play a b\nc 1"}},
    {"PLAY \"menu\r\n\"", {"play menu\n 1"}},
};

TEST(Recognizer, ReportsLibraryStatementsOrTheirProblems) {
    for (const event_case& c : statement_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, events_of(c.text));
    }
}

// The words listed after a READLIB's library are mentions; the tokens are read as ever after.
const event_case mention_cases[] = {
    {"READLIB \"utillib\" IMMEDIATE InitScreen, ShowTitle",
     {"readlib utillib 1", "mention InitScreen 1", "mention ShowTitle 1"}},
    {"READLIB \"lib\" A", {"readlib lib 1", "mention A 1"}},
    {"READLIB IMMEDIATE \"lib\" A", {"readlib lib 1", "mention A 1"}},
    {"READLIB dir + \"lib\" A,B", {"readlib lib 1", "mention A 1", "mention B 1"}},
    // After a comma the list goes on on the next line; its first word is on the literal's.
    {"READLIB \"lib\" A,\n B", {"readlib lib 1", "mention A 1", "mention B 2"}},
    {"READLIB \"lib\"\nA, B", {"readlib lib 1"}},
    {"READLIB \"lib\" IMMEDIATE\nA", {"readlib lib 1"}},
    // Without a comma the list ends.
    {"READLIB \"lib\" A B", {"readlib lib 1", "mention A 1"}},
    // A word with "(" is a call and ends the list; a keyword ends it too.
    {"READLIB \"lib\" A, B(x), C", {"readlib lib 1", "mention A 1", "call B 1"}},
    // A reserved word may name a procedure in a list: with a comma beside it, it is listed and
    // the list goes on; alone after the literal, it is the next statement.
    {"READLIB \"lib\" UPPER, A", {"readlib lib 1", "mention UPPER 1", "mention A 1"}},
    {"READLIB \"lib\" PickForm, Foo", {"readlib lib 1", "mention PickForm 1", "mention Foo 1"}},
    {"READLIB \"lib\" Foo, PickForm, Bar",
     {"readlib lib 1", "mention Foo 1", "mention PickForm 1", "mention Bar 1"}},
    {"READLIB \"lib\" ECHO NORMAL", {"readlib lib 1"}},
    // WRITELIB lists the procedures it writes into the library: mentions too.
    {"WRITELIB \"lib\" Foo, Bar", {"mention Foo 1", "mention Bar 1"}},
    {"writelib libname PickForm, Foo", {"mention PickForm 1", "mention Foo 1"}},
    {"WRITELIB \"lib\" Foo\nBar(1)", {"mention Foo 1", "call Bar 2"}},
    {"WRITELIB \"lib\"\nFoo, Bar", {}},
    {"WRITELIB(1)", {}},
    {"READLIB \"lib\" A, PROC B()\nENDPROC",
     {"readlib lib 1", "mention A 1", "proc B 1", "endproc 2"}},
    {"READLIB \"lib\" IMMEDIATE PLAY \"menu\"", {"readlib lib 1", "play menu 1"}},
    {"READLIB \"lib\" ; A, B", {"readlib lib 1"}},
    {"READLIB \"lib\" A, \"B\" C(x)", {"readlib lib 1", "mention A 1", "call C 1"}},
    {"READLIB \"lib\" A,", {"readlib lib 1", "mention A 1"}},
    // Only a READLIB that names its library lists procedures of it.
    {"READLIB \"c:\" A", {"problem readlib 1"}},
    {"PLAY \"menu\" A, B", {"play menu 1"}},
    {"AUTOLIB = \"lib\" A, B", {"autolib lib 1"}},
};

TEST(Recognizer, ReportsTheWordsOfAReadlibsListAsMentions) {
    for (const event_case& c : mention_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, events_of(c.text));
    }
}

TEST(Recognizer, EventsCarryTheirKinds) {
    const scan_events events =
        scan_file("PLAY \"a\"\nREADLIB \"b\"\nAUTOLIB = \"c\"\nPLAY\nREADLIB\nAUTOLIB\n");
    ASSERT_EQ(6u, events.events.size());
    const reference_kind references[] = {reference_kind::play, reference_kind::readlib,
                                         reference_kind::autolib};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scan_event_kind::reference, events.events[i].kind);
        EXPECT_EQ(references[i], events.events[i].reference);
    }
    // Chained: innermost first.
    const statement_kind statements[] = {statement_kind::autolib, statement_kind::readlib,
                                         statement_kind::play};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(scan_event_kind::problem, events.events[3 + i].kind);
        EXPECT_EQ(statements[i], events.events[3 + i].statement);
        EXPECT_EQ(0u, events.events[3 + i].size);
    }
    // The texts lie one after the other.
    EXPECT_EQ("abc", events.text);
}

TEST(Recognizer, LiteralNamesAFileWhenItsFileNamePartIsNotEmpty) {
    for (const literal_case& c : literal_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const names events = events_of("READLIB \"" + std::string(c.text) + "\"");
        if (c.names_file)
            EXPECT_EQ((names{"readlib " + std::string(c.text) + " 1"}), events);
        else
            EXPECT_EQ((names{"problem readlib 1"}), events);
    }
}

const event_case order_cases[] = {
    {"PLAY x\nPLAY y\nPLAY 5\n", {"play 3", "play 2", "play 1"}},
    {"AUTOLIB\nAUTOLIB\nAUTOLIB\n", {"autolib 3", "autolib 2", "autolib 1"}},
    {"READLIB x\nAUTOLIB = y\nPLAY \"c:\\\\d\\\\\" ;c\n", {"play 3", "autolib 2", "readlib 1"}},
    {"PLAY x\nAUTOLIB = \"c:\\\\\"\n", {"autolib 2", "play 1"}},
    {"PLAY x\nPLAY IMMEDIATE \"c:\"\n", {"play 2", "play 1"}},
    {"AUTOLIB = lib\nPLAY 5\n", {"play 2", "autolib 1"}},
    {"PLAY 5\nPLAY 6\n", {"play 1", "play 2"}},
    {"PLAY x\nPLAY \"menu\"\nPLAY 5", {"play 1", "play 3"}},
};

TEST(Recognizer, ReportsChainedProblemsInnermostFirst) {
    for (const event_case& c : order_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        EXPECT_EQ(c.events, problems_of(c.text));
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
    {"PLAY \"a\r\nb\"\r\nPLAY 5\r\n", 2, 3},
    {"PLAY 5\x1A\n\n", 1, 1},
};

TEST(Recognizer, CountsLinesAndReportsTheStatementsFirstLine) {
    for (const line_case& c : line_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        const scan_events events = scan_file(c.text);
        EXPECT_EQ(c.last_line, events.lines);
        // The last problem is the one of interest; earlier lines may hold others.
        ASSERT_FALSE(events.events.empty());
        const scan_event& last = events.events.back();
        EXPECT_EQ(scan_event_kind::problem, last.kind);
        EXPECT_EQ(c.problem_line, last.line);
    }
}

TEST(Recognizer, CountsTheLinesOfTheWholeScript) {
    EXPECT_EQ(1, scan_text("").lines);
    EXPECT_EQ(1, scan_text("x").lines);
    EXPECT_EQ(2, scan_text("x\n").lines);
    EXPECT_EQ(3, scan_text("\n\n").lines);
    // A comment at the end of the file adds no line.
    EXPECT_EQ(2, scan_text("a\n; last").lines);
    EXPECT_EQ(3, scan_text("a\n; last\n").lines);
    // A literal read whole that runs to the end keeps its line feeds to itself.
    EXPECT_EQ(1, scan_text("PLAY \"a\n\n").lines);
    // One passed over counts them.
    EXPECT_EQ(3, scan_text("\"a\n\n").lines);
    EXPECT_EQ(3, scan_text("TEXT\n\n").lines);
    EXPECT_EQ(2, scan_text("x\n\0"sv).lines);
}

TEST(Recognizer, ScriptWithNothingToReportHasNoEvents) {
    const scan_events events = scan_text("x = y + z\n; comment\n\"literal\"\nUPPER(x)\n");
    EXPECT_TRUE(events.events.empty());
    EXPECT_EQ("", events.text);
    EXPECT_EQ(5, events.lines);
}

TEST(Recognizer, DispatchingOneTokenReportsItsStatementAndItsProblems) {
    // As if PLAY had just been read: its expression follows.
    const std::string text = " 5\nFoo(";
    scan_events events;
    scanner s;
    open_scanner(s, text, events);
    dispatch_token(s, TOK_PLAY);
    EXPECT_EQ((names{"problem play 1"}), described(events));
    EXPECT_TRUE(s.pending.empty());
    EXPECT_EQ(1, s.line);
    // The rest is there to be read.
    recognize_script(s);
    EXPECT_EQ((names{"problem play 1", "call Foo 2"}), described(events));
    EXPECT_EQ(2, events.lines);
}

TEST(Recognizer, MillionChainedStatementsRunInConstantStack) {
    constexpr int count = 1000000;
    std::string script;
    script.reserve(count * 7);
    for (int i = 0; i < count; ++i)
        script += "PLAY x\n";
    const scan_events events = scan_text(script);

    // Innermost first: the last PLAY's problem comes first, the first PLAY's last.
    ASSERT_EQ(static_cast<std::size_t>(count), events.events.size());
    int want = count;
    for (const scan_event& event : events.events) {
        if (event.kind != scan_event_kind::problem || event.line != want) {
            ADD_FAILURE() << "event for line " << want << " is " << describe(events, event);
            break;
        }
        --want;
    }
    EXPECT_EQ(0, want);
    EXPECT_EQ(count + 1, events.lines);
}

// Pieces of scripts for the randomized tests, with their line ends as LF.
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
    "\" Bar(y) \"",
    "\"two\nlines\"",
    " ",
    "   ",
    "\t",
    "\n",
    "\n\n",
    "\r",
    std::string(1, '\0'),
    "\xE9",
    "Foo(",
    "Bar (",
    "Baz\n(",
    "ENDTEXTS",
    "XENDQUERY",
    "PLAY \"menu\"\n",
    "AUTOLIB = \"lib\"",
    "PROC Init()\n",
    "x = y + z\n",
};

std::string random_script(std::mt19937& random, std::size_t most) {
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string text;
    const std::size_t count = pick(most);
    for (std::size_t i = 0; i < count; ++i)
        text += pieces[pick(std::size(pieces))];
    return text;
}

std::string with_crlf(std::string_view lf) {
    std::string text;
    for (const char c : lf) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

// Events with the carriage returns taken out of their texts, for comparing scripts that differ
// in their line ends alone.
names without_cr(const scan_events& events) {
    names result = described(events);
    for (std::string& text : result)
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return result;
}

// A script's events do not depend on its line ends: the same with CR LF as with LF, once made
// DOS text as the run loop does; and even read raw, where a carriage return is one more blank.
TEST(Recognizer, LineEndsDoNotChangeTheEvents) {
    std::mt19937 random(41454674);
    for (int round = 0; round < 3000; ++round) {
        std::string lf = random_script(random, 60);
        make_dos_text(lf); // a lone CR before a LF in the pieces is no line end of its own
        const std::string crlf = with_crlf(lf);
        SCOPED_TRACE(testing::PrintToString(lf));

        const scan_events want = scan_text(lf);
        const scan_events dos = scan_file(crlf);
        EXPECT_EQ(described(want), described(dos));
        EXPECT_EQ(want.lines, dos.lines);

        const scan_events raw = scan_text(crlf);
        EXPECT_EQ(without_cr(want), without_cr(raw));
        EXPECT_EQ(want.lines, raw.lines);
    }
}

// Pieces whose literals hold no line feed and come in pairs, and no literal holds a keyword: then
// every line feed of the script lies outside the literals read whole, and each is a line.
const std::string plain_pieces[] = {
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
    "7",
    "(",
    ")",
    "+",
    "=",
    ";",
    ";c\n",
    ";\"\n",
    "\"menu\"",
    "\"\"",
    "\"c:\\\\\"",
    "\" x(y) \"",
    "\"a;b\"",
    " ",
    "\t",
    "\n",
    "\n\n",
    "\r",
    "Foo(",
    "Bar (",
    "Baz\n(",
    "x = y + z\n",
    "PROC Init()\n",
};

// Without a CLOSED after PROC, the two namings read the same events: the cut to 23 characters
// is recording's business.
TEST(Recognizer, FullNamesChangeNothingButClosed) {
    for (const auto& table :
         {std::span<const event_case>(call_cases), std::span<const event_case>(definition_cases),
          std::span<const event_case>(statement_cases)}) {
        for (const event_case& c : table) {
            SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
            if (std::string(c.text).find("CLOSED") != std::string::npos)
                continue;
            EXPECT_EQ(c.events, events_of(c.text, proc_naming::full));
        }
    }
    std::mt19937 random(2212);
    for (int round = 0; round < 1000; ++round) {
        const std::string text = random_script(random, 60);
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(described(scan_text(text)), described(scan_text(text, proc_naming::full)));
    }
}

// The pieces again, with closed procedures.
std::string random_closed_script(std::mt19937& random, std::size_t most) {
    const std::string closed_pieces[] = {
        "PROC CLOSED ", "proc closed\n", "Proc Closed Foo(", "PROC cLoSeD\n\nInit()\n",
        "PROC CLOSED(", "CLOSED",        "PROC CLOSED"};
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    std::string text;
    const std::size_t count = pick(most);
    for (std::size_t i = 0; i < count; ++i)
        text += pick(4) == 0 ? closed_pieces[pick(std::size(closed_pieces))]
                             : pieces[pick(std::size(pieces))];
    return text;
}

// Line ends change no event of a closed procedure either.
TEST(Recognizer, LineEndsDoNotChangeTheEventsOfFullNames) {
    std::mt19937 random(1224);
    for (int round = 0; round < 3000; ++round) {
        std::string lf = random_closed_script(random, 60);
        make_dos_text(lf);
        const std::string crlf = with_crlf(lf);
        SCOPED_TRACE(testing::PrintToString(lf));

        const scan_events want = scan_text(lf, proc_naming::full);
        std::string dos = crlf;
        make_dos_text(dos);
        EXPECT_EQ(described(want), described(scan_text(dos, proc_naming::full)));
        const scan_events raw = scan_text(crlf, proc_naming::full);
        EXPECT_EQ(without_cr(want), without_cr(raw));
        EXPECT_EQ(want.lines, raw.lines);
        for (const scan_event& event : want.events) {
            EXPECT_GE(event.line, 1);
            EXPECT_LE(event.line, want.lines);
        }
    }
}

TEST(Recognizer, EveryLineFeedOutsideTheLiteralsIsALine) {
    std::mt19937 random(20261222);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        const std::size_t count = pick(60);
        for (std::size_t i = 0; i < count; ++i)
            text += plain_pieces[pick(std::size(plain_pieces))];
        SCOPED_TRACE(testing::PrintToString(text));
        const scan_events events = scan_text(text);
        const int line_feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_EQ(1 + line_feeds, events.lines);
        for (const scan_event& event : events.events) {
            EXPECT_GE(event.line, 1);
            EXPECT_LE(event.line, events.lines);
            EXPECT_LE(event.start + event.size, events.text.size());
        }
    }
}

// Whatever the bytes, every event lies in the script and its text in the events' text.
TEST(Recognizer, EventsOfRandomBytesLieInTheScript) {
    std::mt19937 random(7);
    const std::string alphabet =
        std::string("PLAYREADLIBAUTOPROCENDTEXQUYIM\"();=+ \n\r\t$._!9") + '\0' + "\xe9\xff\x1a";
    for (int round = 0; round < 3000; ++round) {
        std::string bytes;
        const std::size_t length = std::uniform_int_distribution<std::size_t>(0, 80)(random);
        std::uniform_int_distribution<std::size_t> any(0, alphabet.size() - 1);
        for (std::size_t i = 0; i < length; ++i)
            bytes += alphabet[any(random)];
        SCOPED_TRACE(testing::PrintToString(bytes));
        std::string text = bytes;
        make_dos_text(text);
        const scan_events events = scan_text(text);
        const int line_feeds = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
        EXPECT_GE(events.lines, 1);
        EXPECT_LE(events.lines, 1 + line_feeds);
        std::size_t text_size = 0;
        for (const scan_event& event : events.events) {
            EXPECT_GE(event.line, 1);
            EXPECT_LE(event.line, events.lines);
            EXPECT_EQ(text_size, event.start);
            text_size += event.size;
            if (event.kind == scan_event_kind::call || event.kind == scan_event_kind::definition) {
                EXPECT_GT(event.size, 0u);
            }
            if (event.kind == scan_event_kind::problem ||
                event.kind == scan_event_kind::end_of_procedure) {
                EXPECT_EQ(0u, event.size);
            }
        }
        EXPECT_EQ(text_size, events.text.size());
        // The same script read twice reports the same.
        EXPECT_EQ(described(events), described(scan_text(text)));
    }
}

// What each event's offset points at in the script: its kind, then the text from there to the
// next blank or end: "call Foo(x)", "play menu\"".
names offsets_of(std::string_view text, proc_naming naming = proc_naming::report) {
    const std::string script(text);
    const scan_events events = scan_text(script, naming);
    names result;
    for (const scan_event& event : events.events) {
        std::string at = script.substr(std::min<std::size_t>(event.offset, script.size()));
        at = at.substr(0, at.find_first_of(" \n"));
        const std::string kind = describe(events, event);
        result.push_back(kind.substr(0, kind.find(' ')) + " " + at);
    }
    return result;
}

const event_case offset_cases[] = {
    {"x = Foo(1)", {"call Foo(1)"}},
    {"PLAY \"menu\"", {"play menu\""}},
    // The literal's body, however far from its keyword, and in the raw bytes of a CR LF script.
    {"PLAY dir +\r\n \"sub\\\\m\"", {"play sub\\\\m\""}},
    {"PROC Init()\n ENDPROC", {"proc Init()", "endproc ENDPROC"}},
    {"PROC (x)", {"proc PROC"}},
    // A problem points at its statement's keyword, even when reported after the token that
    // ended it.
    {"READLIB x\nPLAY \"m\"", {"play m\"", "problem READLIB"}},
    {"AUTOLIB = \"c:\\\\\"", {"problem AUTOLIB"}},
    {"READLIB \"lib\" IMMEDIATE P1,\n\tP2", {"readlib lib\"", "mention P1,", "mention P2"}},
};

TEST(Recognizer, OffsetsPointAtEachEventsToken) {
    for (const event_case& c : offset_cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.events, offsets_of(c.text));
    }
}

// A closed procedure's definition points at its name; CLOSED before no word, at CLOSED.
TEST(Recognizer, OffsetsOfClosedProceduresPointAtTheirNames) {
    EXPECT_EQ((names{"proc Secret(x)", "call Foo(y)"}),
              offsets_of("PROC CLOSED\n Secret(x) Foo(y)", proc_naming::full));
    EXPECT_EQ((names{"proc CLOSED()"}), offsets_of("PROC CLOSED()", proc_naming::full));
    EXPECT_EQ((names{"proc CLOSED", "call Secret(x)"}), offsets_of("PROC CLOSED Secret(x)"));
}

} // namespace
