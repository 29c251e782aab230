// The fixed-column report, written from registries filled by hand.
#include "report/report_writer.h"

#include "run/run_loop.h"
#include "run/script_queue.h"
#include "testing.h"
#include "xref/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

std::string spaces(std::size_t n) { return std::string(n, ' '); }

name_set set_of(std::initializer_list<std::string> names) {
    name_set set;
    for (const std::string& name : names)
        name_set_insert(set, name);
    return set;
}

void blank(name_set& set, const std::string& name) { name_set_find(set, name)->blank = true; }

script_entry& add_script(const std::string& name, std::initializer_list<std::string> callers,
                         std::initializer_list<std::string> calls) {
    return script_registry[name] = script_entry{name, set_of(calls), set_of(callers)};
}

proc_entry& add_proc(const std::string& name, const std::string& found_in,
                     std::initializer_list<std::string> callers,
                     std::initializer_list<std::string> calls) {
    return proc_registry[name] = proc_entry{found_in, name, set_of(calls), set_of(callers)};
}

void add_unresolved(registry<unresolved_entry>& reg, const std::string& name,
                    std::initializer_list<std::string> callers) {
    reg[name] = unresolved_entry{name, set_of(callers)};
}

const std::string title = "MODULE CROSS REFERENCE\n\n";
const std::string scripts_head = "SCRIPTS\n-------\n";
const std::string procs_head = "PROCEDURES\n----------\n";
const std::string unresolved_head = "UNRESOLVED REFERENCES\n---------------------\n";
const std::string unused_head = "UNUSED SCRIPTS\n--------------\n";
const std::string called_by = "called by: ";
const std::string calls = spaces(27) + "calls:     ";

class ReportWriter : public ::testing::Test {
  protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { reset_state(); } // later tests start from defaults too

    static std::string report() { return capture_output(stdout, write_report); }
    static std::string name_list(const name_set& set) {
        return capture_output(stdout, [&] { write_name_list(set); });
    }

    // The unused scripts section lists the current directory: the report runs in an empty one.
    scratch_dir dir;
};

TEST_F(ReportWriter, EmptyRegistriesGiveHeadingsRulesAndPageBreaks) {
    EXPECT_EQ(title + scripts_head + "\f\n" + procs_head + "\f\n" + unresolved_head + "*NONE*\f\n" +
                  unused_head + "*NONE*\n\f\n",
              report());
}

TEST_F(ReportWriter, WritesEveryKindOfEntry) {
    add_script("MAIN", {"*USER*"}, {"Init()", "menu"});
    add_script("menu", {"main"}, {});
    proc_entry& init = add_proc("Init()", "main", {}, {"Total()"});
    blank(init.calls, "Total()");
    add_unresolved(unresolved_scripts, "lib", {"menu"});
    add_unresolved(unresolved_procs, "Total()", {"main", "Init()"});

    const std::string want = title + scripts_head +                                    //
                             "MAIN" + spaces(23) + called_by + "*USER* \n" +           //
                             calls + "Init() menu \n\n" +                              //
                             "menu" + spaces(23) + called_by + "main \n" +             //
                             calls + "*NONE*\n\n" +                                    //
                             "\f\n" + procs_head +                                     //
                             "Init()" + spaces(21) + "found in:  main\n" +             //
                             spaces(27) + called_by + "*NONE*\n" +                     //
                             calls + "*NONE*\n\n" +                                    //
                             "\f\n" + unresolved_head +                                //
                             "lib" + spaces(24) + called_by + "menu \n\n" +            //
                             "Total()" + spaces(20) + called_by + "Init() main \n\n" + //
                             "\f\n" + unused_head + "*NONE*\n" + "\f\n";
    EXPECT_EQ(want, report());
}

TEST_F(ReportWriter, UnresolvedSectionWithOnlyProceduresHasNoNoneRule) {
    add_unresolved(unresolved_procs, "Total()", {"main"});
    EXPECT_EQ(title + scripts_head + "\f\n" + procs_head + "\f\n" + unresolved_head + "Total()" +
                  spaces(20) + called_by + "main \n\n" + "\f\n" + unused_head + "*NONE*\n\f\n",
              report());
}

TEST_F(ReportWriter, UnresolvedScriptsComeBeforeUnresolvedProcedures) {
    add_unresolved(unresolved_procs, "Abc()", {"main"});
    add_unresolved(unresolved_scripts, "zlib", {"main"});
    const std::string out = report();
    const std::string zlib = "zlib" + spaces(23) + called_by + "main \n\n";
    const std::string abc = "Abc()" + spaces(22) + called_by + "main \n\n";
    EXPECT_NE(std::string::npos, out.find(unresolved_head + zlib + abc + "\f\n")) << out;
}

TEST_F(ReportWriter, UnusedSectionListsScriptFilesNeverQueued) {
    write_file("old.sc", "");
    write_file("main.sc", "");
    enqueue_if_absent("main");
    add_script("main", {"*USER*"}, {});
    const std::string out = report();
    EXPECT_NE(std::string::npos, out.find(unused_head + "old\n\n\f\n")) << out;
}

TEST_F(ReportWriter, CallsOfOnlyBlankNamesShowNone) {
    script_entry& main = add_script("main", {"*USER*"}, {"Sum()", "Total()"});
    blank(main.calls, "Sum()");
    blank(main.calls, "Total()");
    const std::string out = report();
    EXPECT_NE(std::string::npos,
              out.find("main" + spaces(23) + called_by + "*USER* \n" + calls + "*NONE*\n\n"))
        << out;
}

TEST_F(ReportWriter, BlankNamesAreLeftOutOfLists) {
    script_entry& main = add_script("main", {"*USER*"}, {"Init()", "menu", "Total()"});
    blank(main.calls, "Total()");
    blank(main.calls, "Init()");
    const std::string out = report();
    EXPECT_NE(std::string::npos, out.find(calls + "menu \n\n")) << out;
}

TEST_F(ReportWriter, NameOfEmptyTextIsLeftOutLikeABlankOne) {
    add_script("main", {"*USER*"}, {""});
    const std::string out = report();
    EXPECT_NE(std::string::npos,
              out.find("main" + spaces(23) + called_by + "*USER* \n" + calls + "*NONE*\n\n"))
        << out;
}

// Ten-letter names, in the order a set walks them.
std::vector<std::string> ten_letter_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char text[16];
        std::snprintf(text, sizeof text, "name%06d", i);
        names.push_back(text);
    }
    return names;
}

name_set set_of(const std::vector<std::string>& names) {
    name_set set;
    for (const std::string& name : names)
        name_set_insert(set, name);
    return set;
}

// The names joined with their spaces, lines split before the given indexes.
std::string lines_of(const std::vector<std::string>& names, std::initializer_list<int> breaks) {
    std::string text;
    auto next_break = breaks.begin();
    for (int i = 0; i < static_cast<int>(names.size()); ++i) {
        if (next_break != breaks.end() && *next_break == i) {
            text += "\n" + spaces(38);
            ++next_break;
        }
        text += names[i] + " ";
    }
    return text;
}

struct wrap_case {
    const char* what;
    int width;
    std::vector<std::string> names;
    std::initializer_list<int> breaks;
};

TEST_F(ReportWriter, NameListsWrapAtTheReportWidth) {
    const std::string long_name(50, 'q');
    const std::string thirteen_a(13, 'a'), thirteen_b(13, 'b'), thirteen_c(13, 'c'),
        thirteen_d(13, 'd');
    const wrap_case cases[] = {
        // Width 80 leaves 42 columns: three ten-letter names take 33, the fourth would make 44.
        {"80, four names", 80, ten_letter_names(4), {3}},
        {"80, seven names", 80, ten_letter_names(7), {3, 6}},
        {"80, exactly 42 columns fit", 80, {thirteen_a, thirteen_b, thirteen_c}, {}},
        {"80, one over 42 wraps", 80, {thirteen_a, thirteen_b, thirteen_c, thirteen_d}, {3}},
        // The default 122 leaves 84: seven ten-letter names take 77, the eighth would make 88.
        {"122, eight names", 122, ten_letter_names(8), {7}},
        {"122, fifteen names", 122, ten_letter_names(15), {7, 14}},
        {"first name longer than the limit", 80, {long_name}, {}},
        {"long first name, then a short one", 80, {long_name, "r"}, {1}},
        {"short first name, then a long one", 80, {"a", long_name, "r"}, {1, 2}},
        {"empty list", 80, {}, {}},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.what);
        report_width = c.width;
        EXPECT_EQ(lines_of(c.names, c.breaks), name_list(set_of(c.names)));
    }
}

TEST_F(ReportWriter, FourthTenLetterNameWrapsToColumn39AtWidth80) {
    report_width = 80;
    add_script("main", {"alphaalpha", "bravobravo", "charliecha", "deltadelta"}, {});
    const std::string out = report();
    const std::string want = "main" + spaces(23) + called_by +
                             "alphaalpha bravobravo charliecha \n" + spaces(38) + "deltadelta \n";
    EXPECT_NE(std::string::npos, out.find(want)) << out;
}

TEST_F(ReportWriter, BlankNamesTakeNoRoomOnTheLine) {
    report_width = 80;
    std::vector<std::string> names = ten_letter_names(4);
    name_set set = set_of(names);
    blank(set, names[1]);
    EXPECT_EQ(names[0] + " " + names[2] + " " + names[3] + " ", name_list(set));
}

TEST_F(ReportWriter, NamesFillingTheFieldStillGetASpaceBeforeTheLabel) {
    const std::string n26(26, 's'), n27(27, 't'), n30(30, 'u');
    add_script(n26, {"*USER*"}, {});
    add_script(n27, {"*USER*"}, {});
    add_script(n30, {"*USER*"}, {});
    add_proc(n27 + "()", "main", {}, {});
    add_unresolved(unresolved_scripts, n30, {"main"});
    add_unresolved(unresolved_procs, n26 + "()", {"main"});
    const std::string out = report();

    const std::string after_name = called_by + "*USER* \n" + calls + "*NONE*\n\n";
    EXPECT_NE(std::string::npos, out.find(scripts_head + n26 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(after_name + n27 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(after_name + n30 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(procs_head + n27 + "() found in:  main\n")) << out;
    EXPECT_NE(std::string::npos, out.find(unresolved_head + n30 + " " + called_by + "main \n\n" +
                                          n26 + "() " + called_by + "main \n\n"))
        << out;
}

TEST_F(ReportWriter, NameWithZeroByteIsWrittenWhole) {
    const std::string name("a\0b", 3);
    const std::string caller("x\0y", 3);
    add_script(name, {caller}, {name});
    add_proc("P()", name, {caller}, {});
    const std::string out = report();
    EXPECT_NE(std::string::npos, out.find(scripts_head + name + spaces(24) + called_by + caller +
                                          " \n" + calls + name + " \n\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("P()" + spaces(24) + "found in:  " + name + "\n" +
                                          spaces(27) + called_by + caller + " \n"))
        << out;
}

// The report passes through a buffer of its own: text that spans many fills of it, and names
// longer than the whole of it, come out whole and in order.
TEST_F(ReportWriter, ReportsLongerThanTheOutputBufferComeOutWhole) {
    std::string want_scripts;
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%05d", i);
        add_script(name, {"*USER*"}, {});
        want_scripts += name + spaces(21) + called_by + "*USER* \n" + calls + "*NONE*\n\n";
    }
    const std::string want = title + scripts_head + want_scripts + "\f\n" + procs_head + "\f\n" +
                             unresolved_head + "*NONE*\f\n" + unused_head + "*NONE*\n\f\n";
    const std::string out = report();
    const auto [differs, ignored] = std::mismatch(want.begin(), want.end(), out.begin(), out.end());
    EXPECT_TRUE(want == out) << want.size() << " bytes wanted, " << out.size() << " written, first "
                             << "difference at " << (differs - want.begin());
}

TEST_F(ReportWriter, NamesLongerThanTheOutputBufferAreWrittenWhole) {
    const std::string script(70000, 'a');
    const std::string callee(65536, 'b');
    add_script(script, {"*USER*"}, {callee, "c"});
    const std::string out = report();
    EXPECT_EQ(title + scripts_head + script + " " + called_by + "*USER* \n" + calls + callee +
                  " \n" + spaces(38) + "c \n\n" + "\f\n" + procs_head + "\f\n" + unresolved_head +
                  "*NONE*\f\n" + unused_head + "*NONE*\n\f\n",
              out);
}

} // namespace
