// Recording what the recognizer read: calls and definitions entered in a fresh model, script
// references resolved against a file system in memory, problems said and kept.
#include "scan/recording.h"

#include "common/dos_text.h"
#include "literal_cases.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace {

// A run as the run loop holds it while main is read, menu.sc beside it. Messages are kept.
struct run : recording_run {
    explicit run(proc_naming naming = proc_naming::report) {
        fs.add_file("menu.sc", "");
        xref.naming = naming;
    }

    // Reads bytes as the current script, to its end; returns what was said on standard error.
    std::string read(std::string_view bytes) {
        std::string text(bytes);
        make_dos_text(text);
        const std::string before = err.text();
        record_events(rec, scan_text(text, xref.naming));
        return err.text().substr(before.size());
    }

    names procedures() const { return procedure_names(xref); }
    names unresolved() const { return unresolved_script_names(xref); }
    names calls_of_script(std::string_view name) const { return ::calls_of_script(xref, name); }
    names main_calls() const { return calls_of_script("main"); }
    names calls_of_proc(std::string_view name) const { return ::calls_of_proc(xref, name); }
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

TEST(Recording, BeginScriptLowercasesTheCaller) {
    run r;
    begin_script(r.rec, "App\\MENU");
    EXPECT_EQ("app\\menu", r.text_of(r.rec.at.script));
    EXPECT_EQ(NO_NAME, r.rec.at.proc);
}

struct call_case {
    std::string_view text;
    names calls; // of main
};

const call_case call_cases[] = {
    {"Foo(x)", {"Foo()"}},
    // Capitalized: the first letter upper, the rest lower.
    {"MyProc (x)", {"Myproc()"}},
    {"MYPROC\n\n(x)", {"Myproc()"}},
    // One name however it is written.
    {"Foo(x) FOO(y) foo (z)", {"Foo()"}},
    {"a.b(x)", {"A.b()"}},
    // Cut to 23 characters before "()" is appended.
    {"abcdefghijklmnopqrstuvwxyzABCD(x)", {"Abcdefghijklmnopqrstuvw()"}},
    {"abcdefghijklmnopqrstuvwXYZ(x) ABCDEFGHIJKLMNOPQRSTUVWxyz(y)", {"Abcdefghijklmnopqrstuvw()"}},
    {"abcdefghijklmnopqrstuvw(x)", {"Abcdefghijklmnopqrstuvw()"}},
    {"abcdefghijklmnopqrstuv(x)", {"Abcdefghijklmnopqrstuv()"}},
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

TEST(Recording, RecordsCallsOutsideCommentsLiteralsAndBlocks) {
    for (const call_case& c : call_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        EXPECT_EQ("", r.read(c.text));
        EXPECT_EQ(c.calls, r.main_calls());
        EXPECT_TRUE(r.xref.procs.empty());
        EXPECT_TRUE(r.xref.unresolved_scripts.empty());
        EXPECT_TRUE(r.xref.problems.empty());
        // Every call is kept as a reference, in reading order, unresolved until linked.
        std::size_t calls = 0;
        for (const reference& ref : r.xref.references) {
            EXPECT_EQ(reference_kind::proc_call, ref.kind);
            EXPECT_FALSE(ref.resolved);
            ++calls;
        }
        EXPECT_GE(calls, c.calls.size());
    }
}

TEST(Recording, EveryCallIsAReferenceAtItsLine) {
    run r;
    r.read("Foo(x)\nPROC Init()\n  FOO(y)\nENDPROC\nbar (z)\n");
    const std::deque<reference>& refs = r.xref.references;
    ASSERT_EQ(3u, refs.size());
    const char* const targets[] = {"Foo()", "Foo()", "Bar()"};
    const char* const procs[] = {"", "Init()", ""};
    const int lines[] = {1, 3, 5};
    const std::uint32_t offsets[] = {0, 21, 36};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i], r.text_of(refs[i].target));
        EXPECT_EQ("main", r.text_of(refs[i].from.script));
        EXPECT_EQ(procs[i], r.text_of(refs[i].from.proc));
        EXPECT_EQ(lines[i], refs[i].from.line);
        EXPECT_EQ(offsets[i], refs[i].from.offset);
        EXPECT_EQ(reference_kind::proc_call, refs[i].kind);
    }
    const proc_entry* init = find_proc(r.xref, "Init()");
    ASSERT_NE(nullptr, init);
    ASSERT_EQ(1u, init->definitions.size());
    EXPECT_EQ(12u, init->definitions[0].offset);
}

// A READLIB's list names procedures without calling them: mentions, named as calls name, and
// no list of calls grows.
TEST(Recording, ReadlibListIsMentionsNotCalls) {
    run r;
    r.read("PROC Init()\n  READLIB \"menu\" IMMEDIATE initScreen, ShowTitle\nENDPROC\n");
    const std::vector<reference>& mentions = r.xref.mentions;
    ASSERT_EQ(2u, mentions.size());
    const char* const targets[] = {"Initscreen()", "Showtitle()"};
    const std::uint32_t offsets[] = {39, 51};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(targets[i], r.text_of(mentions[i].target));
        EXPECT_EQ("main", r.text_of(mentions[i].from.script));
        EXPECT_EQ("Init()", r.text_of(mentions[i].from.proc));
        EXPECT_EQ(2, mentions[i].from.line);
        EXPECT_EQ(offsets[i], mentions[i].from.offset);
        EXPECT_EQ(reference_kind::mention, mentions[i].kind);
    }
    EXPECT_EQ((names{"menu"}), r.main_calls());
    EXPECT_EQ((names{"menu"}), r.calls_of_proc("Init()"));
    ASSERT_EQ(1u, r.xref.references.size());
    EXPECT_EQ(reference_kind::readlib, r.xref.references[0].kind);
}

// The recent calls are kept by word in a small table: many words, each called again and again
// and colliding in it, must each still be recorded as its own name.
TEST(Recording, RecentCallsNeverStandForAnotherWord) {
    run r;
    std::string script;
    names want;
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 1000; ++i) {
            const std::string word = "w" + std::to_string(i);
            script += (round == 1 ? "W" + word.substr(1) : word) + "(x)\n";
            if (round == 0)
                want.push_back("W" + word.substr(1) + "()");
        }
    }
    r.read(script);
    std::sort(want.begin(), want.end(),
              [](const std::string& a, const std::string& b) { return name_compare(a, b) < 0; });
    EXPECT_EQ(want, r.main_calls());
    ASSERT_EQ(3000u, r.xref.references.size());
    for (int i = 0; i < 3000; ++i) {
        const std::string word = "W" + std::to_string(i % 1000) + "()";
        ASSERT_EQ(word, r.text_of(r.xref.references[static_cast<std::size_t>(i)].target)) << i;
    }
}

TEST(Recording, RecentCallIsRecordedForTheScriptBeingRead) {
    run r;
    r.read("PLAY \"menu\"\nFoo(x)\n");
    begin_script(r.rec, "menu");
    r.read("Foo(y)\nfoo(z)\n");
    EXPECT_EQ((names{"Foo()", "menu"}), r.main_calls());
    EXPECT_EQ((names{"Foo()"}), r.calls_of_script("menu"));
    ASSERT_EQ(4u, r.xref.references.size());
    EXPECT_EQ("menu", r.text_of(r.xref.references[2].from.script));
    EXPECT_EQ("menu", r.text_of(r.xref.references[3].from.script));
    EXPECT_EQ("Foo()", r.text_of(r.xref.references[3].target));
}

// A script nothing refers to has no entry: its calls are kept as references alone.
TEST(Recording, ScriptWithoutAnEntryKeepsItsCallsAsReferences) {
    run r;
    begin_script(r.rec, "stray");
    r.read("Foo(x)\n");
    EXPECT_EQ(nullptr, find_script(r.xref, "stray"));
    EXPECT_TRUE(r.main_calls().empty());
    ASSERT_EQ(1u, r.xref.references.size());
    EXPECT_EQ("stray", r.text_of(r.xref.references[0].from.script));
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
    // Not a word after PROC: the token still holds the keyword.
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

TEST(Recording, DefinesProcedures) {
    for (const definition_case& c : definition_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        EXPECT_EQ("", r.read(c.text));
        EXPECT_EQ((names{c.defined}), r.procedures());
        const proc_entry* proc = find_proc(r.xref, c.defined);
        ASSERT_NE(nullptr, proc);
        EXPECT_EQ("main", proc->found_in);
        ASSERT_EQ(1u, proc->definitions.size());
        EXPECT_EQ("main", r.text_of(proc->definitions[0].script));
        EXPECT_EQ(1, proc->definitions[0].line);
        EXPECT_EQ(c.proc_calls, r.calls_of_proc(c.defined));
        EXPECT_EQ(c.main_calls, r.main_calls());
        EXPECT_TRUE(r.xref.unresolved_scripts.empty());
    }
}

// The procedures, the calls of the first procedure defined, and main's calls, in each naming.
struct naming_case {
    std::string_view text;
    names report_procedures, report_proc_calls, report_main_calls;
    names full_procedures, full_proc_calls, full_main_calls;
};

const naming_case naming_cases[] = {
    // Names that agree in their first 23 characters are one in the report's naming.
    {"PROC ValidateCustomerAddressLine1()\nENDPROC\nPROC ValidateCustomerAddressLine2()\n"
     "ENDPROC\nValidateCustomerAddressLine2(x)",
     {"Validatecustomeraddress()"},
     {},
     {"Validatecustomeraddress()"},
     {"Validatecustomeraddressline1()", "Validatecustomeraddressline2()"},
     {},
     {"Validatecustomeraddressline2()"}},
    {"PROC Abcdefghijklmnopqrstuvw()\n abcdefghijklmnopqrstuvwXYZ(x)\n"
     " ABCDEFGHIJKLMNOPQRSTUVWxyz(y)\n abcdefghijklmnopqrstuvw(z)",
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvw()", "Abcdefghijklmnopqrstuvwxyz()"},
     {"Abcdefghijklmnopqrstuvw()", "Abcdefghijklmnopqrstuvwxyz()"}},
    // A closed procedure: its name's "(" makes no call.
    {"PROC CLOSED Secret(x)\n Helper()\nENDPROC",
     {"Closed()"},
     {"Helper()", "Secret()"},
     {"Helper()", "Secret()"},
     {"Secret()"},
     {"Helper()"},
     {"Helper()"}},
    {"proc closed SECRET (x)", {"Closed()"}, {"Secret()"}, {"Secret()"}, {"Secret()"}, {}, {}},
    {"PROC CLOSED abcdefghijklmnopqrstuvwxyzABCD()",
     {"Closed()"},
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvw()"},
     {"Abcdefghijklmnopqrstuvwxyzabcd()"},
     {},
     {}},
    // No word after CLOSED: CLOSED is the name in both.
    {"PROC CLOSED()\nFoo(x)",
     {"Closed()"},
     {"Foo()"},
     {"Foo()"},
     {"Closed()"},
     {"Foo()"},
     {"Foo()"}},
    {"PROC Closed", {"Closed()"}, {}, {}, {"Closed()"}, {}, {}},
};

TEST(Recording, NamesProceduresAsTheNamingSays) {
    for (const naming_case& c : naming_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
            SCOPED_TRACE(naming == proc_naming::full ? "full" : "report");
            const bool full = naming == proc_naming::full;
            run r(naming);
            EXPECT_EQ("", r.read(c.text));
            const names& procedures = full ? c.full_procedures : c.report_procedures;
            EXPECT_EQ(procedures, r.procedures());
            EXPECT_EQ(full ? c.full_proc_calls : c.report_proc_calls,
                      r.calls_of_proc(procedures.front()));
            EXPECT_EQ(full ? c.full_main_calls : c.report_main_calls, r.main_calls());
        }
    }
}

// Redefinitions are those of the whole name: a name that agrees in 23 characters is another.
TEST(Recording, FullNamesRedefineOnlyTheSameWord) {
    const std::string_view text = "PROC ValidateCustomerAddressLine1()\nENDPROC\n"
                                  "PROC ValidateCustomerAddressLine2()\nENDPROC\n"
                                  "PROC VALIDATECUSTOMERADDRESSLINE1()\nENDPROC\n";
    run report;
    report.read(text);
    const proc_entry* cut = find_proc(report.xref, "Validatecustomeraddress()");
    ASSERT_NE(nullptr, cut);
    EXPECT_EQ(3u, cut->definitions.size());

    run full(proc_naming::full);
    full.read(text);
    const proc_entry* one = find_proc(full.xref, "Validatecustomeraddressline1()");
    const proc_entry* two = find_proc(full.xref, "Validatecustomeraddressline2()");
    ASSERT_NE(nullptr, one);
    ASSERT_NE(nullptr, two);
    ASSERT_EQ(2u, one->definitions.size());
    EXPECT_EQ(1, one->definitions[0].line);
    EXPECT_EQ(5, one->definitions[1].line);
    ASSERT_EQ(1u, two->definitions.size());
    EXPECT_EQ(3, two->definitions[0].line);
}

struct written_case {
    const char* text;      // a script's bytes as read, CRs kept
    const char* defined;   // the report's name
    const char* written;   // the word as written
    const char* line_text; // what an editor searches for
    int line;
};

const written_case written_cases[] = {
    {"PROC ValidateCustomerAddressLine1(x)\nENDPROC\n", "Validatecustomeraddress()",
     "ValidateCustomerAddressLine1", "PROC ValidateCustomerAddressLine1(x)", 1},
    {"x = 1\r\n\tPROC PrintAll() ; \"all\"\r\nENDPROC\r\n", "Printall()", "PrintAll",
     "\tPROC PrintAll() ; \"all\"", 2},
    // The line of the name, which the line number counts.
    {"PROC\r\n\r\nInit()", "Init()", "Init", "Init()", 3},
    // The last line, without a line feed; a lone CR stays in the line.
    {"\nPROC Last()\rx\r", "Last()", "Last", "PROC Last()\rx\r", 2},
    // Not a word after PROC: the keyword is the word written.
    {"proc 5 Foo(y)", "Proc()", "proc", "proc 5 Foo(y)", 1},
    {"PROC Is_2ND(x) ; \x8e\x99", "Is_2nd()", "Is_2ND", "PROC Is_2ND(x) ; \x8e\x99", 1},
};

TEST(Recording, DefinitionKeepsTheWordAsWrittenAndTheTextOfItsLine) {
    for (const written_case& c : written_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        record_events(r.rec, scan_text(c.text));
        const proc_entry* proc = find_proc(r.xref, c.defined);
        ASSERT_NE(nullptr, proc) << testing::PrintToString(r.procedures());
        ASSERT_EQ(1u, proc->definitions.size());
        const definition_site& site = proc->definitions[0];
        EXPECT_EQ(c.written, site.written);
        EXPECT_EQ(c.line_text, site.line_text);
        // The word as written is the part of the line where the name is.
        EXPECT_TRUE(site.written.data() >= site.line_text.data() &&
                    site.written.data() + site.written.size() <=
                        site.line_text.data() + site.line_text.size());
        EXPECT_EQ(c.line, site.line);
    }
}

// "PROC a PROC a ..." on one long line: every definition shares one copy of the line.
TEST(Recording, DefinitionsOnOneLineShareItsText) {
    constexpr int count = 100000;
    std::string script = "x\n";
    for (int i = 0; i < count; ++i)
        script += i % 2 == 0 ? "PROC a " : "PROC B ";
    script += "\nPROC c";
    run r;
    const std::size_t names_before = r.xref.names.size();
    const scan_events events = scan_text(script);
    // The line is handed over once, and each name is the part of it where it stands.
    EXPECT_LT(events.text.size(), script.size());
    record_events(r.rec, events);
    const proc_entry* a = find_proc(r.xref, "A()");
    const proc_entry* b = find_proc(r.xref, "B()");
    const proc_entry* c = find_proc(r.xref, "C()");
    ASSERT_TRUE(a != nullptr && b != nullptr && c != nullptr);
    ASSERT_EQ(std::size_t{count / 2}, a->definitions.size());
    ASSERT_EQ(std::size_t{count / 2}, b->definitions.size());
    const std::string_view line = a->definitions[0].line_text;
    for (const proc_entry* proc : {a, b})
        for (const definition_site& site : proc->definitions) {
            ASSERT_EQ(line.data(), site.line_text.data());
            ASSERT_EQ(line.size(), site.line_text.size());
        }
    EXPECT_EQ(std::string_view(script).substr(2, script.size() - 9), line);
    EXPECT_EQ("a", a->definitions.back().written);
    EXPECT_EQ(line.data() + line.size() - 2, b->definitions.back().written.data());
    EXPECT_EQ("PROC c", c->definitions[0].line_text);
    // The lines are no names: kept are A(), B(), C() alone.
    EXPECT_EQ(names_before + 3, r.xref.names.size());
}

TEST(Recording, ProcedureLastsUntilEndprocOrTheNextProc) {
    run r;
    EXPECT_EQ("", r.read("PROC A()\nPROC B()\nC()\nENDPROC\nD()\nPROC E()\n"));
    EXPECT_EQ((names{"A()", "B()", "E()"}), r.procedures());
    EXPECT_TRUE(r.calls_of_proc("A()").empty());
    EXPECT_EQ((names{"C()"}), r.calls_of_proc("B()"));
    EXPECT_TRUE(r.calls_of_proc("E()").empty());
    EXPECT_EQ((names{"C()", "D()"}), r.main_calls());
    EXPECT_EQ("E()", r.text_of(r.rec.at.proc));
}

// A procedure left open at the end of a script is still current in the next one.
TEST(Recording, ProcedureOutlivesItsScript) {
    run r;
    r.read("PROC Init()\nFoo(x)\n");
    begin_script(r.rec, "menu");
    r.read("Bar(y)\nENDPROC\nBaz(z)\n");
    EXPECT_EQ((names{"Bar()", "Foo()"}), r.calls_of_proc("Init()"));
    EXPECT_EQ((names{"Foo()"}), r.main_calls());
    EXPECT_EQ(NO_NAME, r.rec.at.proc);
    EXPECT_EQ("Init()", r.text_of(r.xref.references[1].from.proc));
    EXPECT_EQ("menu", r.text_of(r.xref.references[1].from.script));
}

TEST(Recording, RedefinitionAddsASiteAndKeepsTheFirstScript) {
    run r;
    r.read("PROC Init()\nENDPROC\n\nproc INIT()\nFoo(x)\nENDPROC\n");
    begin_script(r.rec, "menu");
    r.read("\nPROC init()\nBar(y)\n");
    EXPECT_EQ((names{"Init()"}), r.procedures());
    const proc_entry* proc = find_proc(r.xref, "Init()");
    ASSERT_NE(nullptr, proc);
    EXPECT_EQ("main", proc->found_in);
    ASSERT_EQ(3u, proc->definitions.size());
    EXPECT_EQ("main", r.text_of(proc->definitions[0].script));
    EXPECT_EQ(1, proc->definitions[0].line);
    EXPECT_EQ("main", r.text_of(proc->definitions[1].script));
    EXPECT_EQ(4, proc->definitions[1].line);
    EXPECT_EQ("menu", r.text_of(proc->definitions[2].script));
    EXPECT_EQ(2, proc->definitions[2].line);
    // Every definition's body counts as the procedure's.
    EXPECT_EQ((names{"Bar()", "Foo()"}), r.calls_of_proc("Init()"));
}

TEST(Recording, PlayInsideAProcedureRecordsBothCallers) {
    run r;
    EXPECT_EQ("", r.read("PROC Init()\n PLAY \"menu\"\n READLIB \"tools\"\nENDPROC\n"));
    EXPECT_EQ((names{"Init()", "main"}), names_of(r.xref, find_script(r.xref, "menu")->called_by));
    EXPECT_EQ((names{"menu"}), r.calls_of_proc("Init()"));
    EXPECT_EQ((names{"menu"}), r.main_calls());
    EXPECT_EQ((names{"Init()", "main"}),
              names_of(r.xref, r.xref.unresolved_scripts.lookup(r.xref.names, "tools")->called_by));
    EXPECT_EQ((names{"main", "menu"}), r.queued());
    ASSERT_EQ(2u, r.xref.references.size());
    EXPECT_EQ(reference_kind::play, r.xref.references[0].kind);
    EXPECT_EQ(2, r.xref.references[0].from.line);
    EXPECT_EQ("Init()", r.text_of(r.xref.references[0].from.proc));
    EXPECT_TRUE(r.xref.references[0].resolved);
    EXPECT_EQ(reference_kind::readlib, r.xref.references[1].kind);
    EXPECT_EQ(3, r.xref.references[1].from.line);
    EXPECT_FALSE(r.xref.references[1].resolved);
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

TEST(Recording, ResolvesLibraryStatementsOrReportsThem) {
    for (const statement_case& c : statement_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        EXPECT_EQ(c.problems, r.read(c.text));
        EXPECT_EQ(c.problems, r.log.text());
        EXPECT_EQ("", r.out.text());
        EXPECT_EQ(c.calls, r.main_calls());
        EXPECT_EQ(c.unresolved, r.unresolved());
        EXPECT_EQ(c.problems.empty() ? 0u : 1u, r.xref.problems.size());
    }
}

TEST(Recording, LiteralNamesAFileWhenItsFileNamePartIsNotEmpty) {
    for (const literal_case& c : literal_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        const std::string problems = r.read("READLIB \"" + std::string(c.text) + "\"");
        if (c.names_file) {
            EXPECT_EQ("", problems);
            EXPECT_EQ((names{std::string(c.text)}), r.unresolved());
        } else {
            EXPECT_EQ(readlib_problem(1), problems);
            EXPECT_TRUE(r.xref.unresolved_scripts.empty());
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

TEST(Recording, SaysChainedProblemsInnermostFirst) {
    for (const order_case& c : order_cases) {
        SCOPED_TRACE(testing::PrintToString(std::string(c.text)));
        run r;
        EXPECT_EQ(c.problems, r.read(c.text));
        EXPECT_EQ(c.problems, r.log.text());
    }
}

TEST(Recording, KeepsEachProblemWithItsPlace) {
    run r;
    r.read("PLAY\nPROC Init()\n  READLIB \"c:\"\nENDPROC\nAUTOLIB = x\n");
    const std::vector<problem>& problems = r.xref.problems;
    ASSERT_EQ(3u, problems.size());
    // Each statement stands where it began, though the token that ended it was acted on
    // first: PLAY, ended by PROC, before Init(); READLIB, ended by ENDPROC, inside it.
    EXPECT_EQ(statement_kind::play, problems[0].statement);
    EXPECT_EQ(1, problems[0].at.line);
    EXPECT_EQ(0u, problems[0].at.offset);
    EXPECT_EQ(NO_NAME, problems[0].at.proc);
    EXPECT_EQ(statement_kind::readlib, problems[1].statement);
    EXPECT_EQ(3, problems[1].at.line);
    EXPECT_EQ("Init()", r.text_of(problems[1].at.proc));
    EXPECT_EQ(statement_kind::autolib, problems[2].statement);
    EXPECT_EQ(5, problems[2].at.line);
    EXPECT_EQ(NO_NAME, problems[2].at.proc);
    for (const problem& p : problems)
        EXPECT_EQ("main", r.text_of(p.at.script));
}

TEST(Recording, ProblemsAreSaidEvenWhenQuietAndWithoutALog) {
    run r;
    r.diag.quiet = true;
    r.diag.log = nullptr;
    EXPECT_EQ(play_problem(2), r.read("\nPLAY 5"));
    EXPECT_EQ("", r.log.text());
}

TEST(Recording, MillionChainedProblemsAreSaidInnermostFirst) {
    constexpr int count = 1000000;
    std::string script;
    script.reserve(count * 7);
    for (int i = 0; i < count; ++i)
        script += "PLAY x\n";
    run r;
    r.diag.log = nullptr;
    const std::string problems = r.read(script);

    std::istringstream lines(problems);
    int want = count;
    for (std::string line; std::getline(lines, line); --want) {
        if (line != "  line " + std::to_string(want) + " problems with play expression.") {
            ADD_FAILURE() << "message for line " << want << " is " << line;
            break;
        }
    }
    EXPECT_EQ(0, want);
    EXPECT_EQ(static_cast<std::size_t>(count), r.xref.problems.size());
}

// The same through a whole run: the model keeps what each script said, where it said it.
TEST(Recording, WholeRunKeepsLocationsOfEveryScript) {
    memory_file_system fs;
    fs.add_file("main.sc", "PROC Init()\r\n  PLAY \"menu\"\r\nENDPROC\r\nInit()\r\n");
    fs.add_file("menu.sc", "\r\n\r\nPLAY 5\r\nREADLIB \"lib\"\r\n");
    run_options options;
    options.first_script = "MAIN.SC";
    cross_reference xref;
    const run_outcome outcome = run_in_process(fs, options, xref);
    ASSERT_EQ(0, outcome.status) << outcome.out;
    // Progress names the script as it was queued, the model as it was recorded.
    EXPECT_EQ(">>Processing MAIN\n  5 lines\n\n>>Processing menu\n" + play_problem(3) +
                  "  5 lines\n\n",
              outcome.err);
    EXPECT_EQ(">>MAIN\n  5 lines\n\n>>menu\n" + play_problem(3) + "  5 lines\n\n", outcome.log);

    ASSERT_EQ(1u, xref.problems.size());
    EXPECT_EQ("menu", xref.names.text(xref.problems[0].at.script));
    EXPECT_EQ(3, xref.problems[0].at.line);
    EXPECT_EQ(5, find_script(xref, "menu")->lines);
    EXPECT_EQ(5, find_script(xref, "MAIN")->lines);
    ASSERT_EQ(3u, xref.references.size());
    EXPECT_EQ("menu", xref.names.text(xref.references[0].target));
    EXPECT_EQ(2, xref.references[0].from.line);
    EXPECT_EQ("Init()", xref.names.text(xref.references[0].from.proc));
    EXPECT_EQ("Init()", xref.names.text(xref.references[1].target));
    EXPECT_EQ(4, xref.references[1].from.line);
    EXPECT_EQ("lib", xref.names.text(xref.references[2].target));
    EXPECT_EQ("menu", xref.names.text(xref.references[2].from.script));
    EXPECT_EQ(4, xref.references[2].from.line);
    const proc_entry* init = find_proc(xref, "Init()");
    ASSERT_NE(nullptr, init);
    EXPECT_EQ("main", init->found_in);
    // The caller in the form its entry has.
    EXPECT_EQ((names{"MAIN"}), names_of(xref, init->called_by));
}

} // namespace
