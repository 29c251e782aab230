// The fixed-column report, written from a cross-reference filled by hand.
#include "report/report_writer.h"

#include "testing.h"
#include "xref/link_pass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// Checks the report byte for byte: each test fills a cross_reference, has it written to a captured
// stream and compares the text with strings built from shared headings and labels. The add_
// helpers intern names in the model's own table and put them in its registries. The report helper
// then freezes the model and writes it, so a test does its filling and its blanking before that
// call. Two tests go through run_in_process over a file system in memory instead, to see which
// scripts a run itself finds unused.
std::string spaces(std::size_t n) { return std::string(n, ' '); }

// Names go through the model's own table, so the set must belong to that same model.
void insert_all(cross_reference& xref, name_set& set, const std::vector<std::string>& names) {
    for (const std::string& name : names)
        name_set_insert(xref.names, set, name);
}

// The name must be in the set already, so insert first and blank afterwards. A failed ASSERT_NE
// leaves this helper only, not the test that called it, which goes on without the mark.
void blank(cross_reference& xref, name_set& set, const std::string& name) {
    name_node* node = name_set_find(xref.names, set, name);
    ASSERT_NE(nullptr, node) << name;
    node->blank = true;
}

// Hands back the entry so that a test can blank names in its sets. The tests do that before they
// add anything else to the model.
script_entry& add_script(cross_reference& xref, const std::string& name,
                         const std::vector<std::string>& callers,
                         const std::vector<std::string>& calls) {
    script_entry& entry = xref.scripts.entry_of(xref.names, name);
    insert_all(xref, entry.called_by, callers);
    insert_all(xref, entry.calls, calls);
    return entry;
}

proc_entry& add_proc(cross_reference& xref, const std::string& name, const std::string& found_in,
                     const std::vector<std::string>& callers,
                     const std::vector<std::string>& calls) {
    proc_entry& entry = xref.procs.entry_of(xref.names, name);
    // The name is put in the table and read back from it, so the entry is given the table's text
    // and not the argument's.
    entry.found_in = xref.names.text(keep_name(xref.names, found_in));
    insert_all(xref, entry.called_by, callers);
    insert_all(xref, entry.calls, calls);
    return entry;
}

// Serves both unresolved registries, which share one entry type; reg decides whether the name is
// listed as a script or as a procedure.
void add_unresolved(cross_reference& xref, registry<unresolved_entry>& reg, const std::string& name,
                    const std::vector<std::string>& callers) {
    insert_all(xref, reg.entry_of(xref.names, name).called_by, callers);
}

// Frozen first, as the link pass leaves a model.
std::string report(cross_reference& xref, int width = 122) {
    freeze_model(xref);
    captured_stream stream;
    {
        // The inner scope ends the output's life before the stream is read back below.
        output out(stream.stream);
        write_report(xref, {width}, out);
    }
    return stream.text();
}

const std::string title = "MODULE CROSS REFERENCE\n\n";
const std::string scripts_head = "SCRIPTS\n-------\n";
const std::string procs_head = "PROCEDURES\n----------\n";
const std::string unresolved_head = "UNRESOLVED REFERENCES\n---------------------\n";
const std::string unused_head = "UNUSED SCRIPTS\n--------------\n";
const std::string called_by = "called by: ";
// The name field takes 27 columns and a label 11, with "calls:" padded to the length of "called
// by: ". Each list therefore starts after 38 columns, the same 38 that the wrapped lines are
// indented by.
const std::string calls = spaces(27) + "calls:     ";

TEST(ReportWriter, EmptyModelGivesHeadingsRulesAndPageBreaks) {
    cross_reference xref;
    // The empty sections differ. Scripts and procedures show only their heading, the unresolved
    // section puts its form feed on the same line as *NONE*, and the unused section ends that line
    // first.
    EXPECT_EQ(title + scripts_head + "\f\n" + procs_head + "\f\n" + unresolved_head + "*NONE*\f\n" +
                  unused_head + "*NONE*\n\f\n",
              report(xref));
}

TEST(ReportWriter, WritesEveryKindOfEntry) {
    cross_reference xref;
    add_script(xref, "MAIN", {"*USER*"}, {"Init()", "menu"});
    add_script(xref, "menu", {"main"}, {});
    proc_entry& init = add_proc(xref, "Init()", "main", {}, {"Total()"});
    // The only call of Init() is blank, so its list reads *NONE* below, while Total() still has an
    // entry of its own in the unresolved section.
    blank(xref, init.calls, "Total()");
    add_unresolved(xref, xref.unresolved_scripts, "lib", {"menu"});
    // Given as main, Init() and expected as "Init() main", because a set is written in name order
    // and not in the order of insertion.
    add_unresolved(xref, xref.unresolved_procs, "Total()", {"main", "Init()"});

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
    EXPECT_EQ(want, report(xref));
}

TEST(ReportWriter, EntriesComeInNameOrderWhateverTheirCase) {
    cross_reference xref;
    add_script(xref, "zeta", {"*USER*"}, {});
    add_script(xref, "Alpha", {"*USER*"}, {});
    add_script(xref, "beta", {"*USER*"}, {});
    const std::string out = report(xref);
    const std::size_t alpha = out.find("\nAlpha ");
    const std::size_t beta = out.find("\nbeta ");
    const std::size_t zeta = out.find("\nzeta ");
    // Only zeta needs a check of its own. npos is the largest value, so a missing Alpha or beta
    // fails one of the comparisons below, but a missing zeta would pass the last one.
    ASSERT_NE(std::string::npos, zeta) << out;
    EXPECT_LT(alpha, beta);
    EXPECT_LT(beta, zeta);
}

TEST(ReportWriter, UnresolvedSectionWithOnlyProceduresHasNoNoneRule) {
    cross_reference xref;
    // One entry in either unresolved registry is enough to drop *NONE* from the section, even with
    // no unresolved script.
    add_unresolved(xref, xref.unresolved_procs, "Total()", {"main"});
    EXPECT_EQ(title + scripts_head + "\f\n" + procs_head + "\f\n" + unresolved_head + "Total()" +
                  spaces(20) + called_by + "main \n\n" + "\f\n" + unused_head + "*NONE*\n\f\n",
              report(xref));
}

TEST(ReportWriter, UnresolvedScriptsComeBeforeUnresolvedProcedures) {
    cross_reference xref;
    // Abc() sorts before zlib and is added first as well, so neither name order nor insertion
    // order across the two kinds would give the expected text.
    add_unresolved(xref, xref.unresolved_procs, "Abc()", {"main"});
    add_unresolved(xref, xref.unresolved_scripts, "zlib", {"main"});
    const std::string out = report(xref);
    const std::string zlib = "zlib" + spaces(23) + called_by + "main \n\n";
    const std::string abc = "Abc()" + spaces(22) + called_by + "main \n\n";
    EXPECT_NE(std::string::npos, out.find(unresolved_head + zlib + abc + "\f\n")) << out;
}

TEST(ReportWriter, UnusedSectionListsTheUnusedScriptsInTheirOrder) {
    cross_reference xref;
    add_script(xref, "main", {"*USER*"}, {});
    // Out of alphabetical order on purpose: the report takes this list as it stands and does not
    // sort it.
    xref.unused_scripts = {"old", "another"};
    const std::string out = report(xref);
    EXPECT_NE(std::string::npos, out.find(unused_head + "old\n\nanother\n\n\f\n")) << out;
    // The form feed also ends the last section, so the last one found must be the final two bytes.
    EXPECT_EQ(out.size() - 2, out.rfind("\f\n"));
}

TEST(ReportWriter, UnknownDirectorySaysSoAndListsNone) {
    cross_reference xref;
    // The message comes on a line before *NONE* and does not replace it.
    xref.directory_unknown = true;
    const std::string out = report(xref);
    EXPECT_EQ(title + scripts_head + "\f\n" + procs_head + "\f\n" + unresolved_head + "*NONE*\f\n" +
                  unused_head + "cannot get current directory\n*NONE*\n\f\n",
              out);
}

// The unused scripts as a run finds them: script files of the current directory never queued.
TEST(ReportWriter, WholeRunListsScriptFilesNeverQueued) {
    memory_file_system fs;
    fs.add_file("old.sc", "");
    fs.add_file("main.sc", "");
    // Listed as "spare": the extension matches in any case, and the name is shown folded and
    // without it. Of the others, main.sc is queued, notes.txt has another extension, deep.sc lies
    // in a subfolder and dir.sc is a folder, which leaves old and spare.
    fs.add_file("Spare.SC", "");
    fs.add_file("notes.txt", "");
    fs.add_file("sub/deep.sc", "");
    fs.add_folder("dir.sc");
    run_options options;
    options.first_script = "main";
    const run_outcome outcome = run_in_process(fs, options);
    ASSERT_EQ(0, outcome.status) << outcome.out;
    EXPECT_NE(std::string::npos, outcome.out.find(unused_head + "old\n\nspare\n\n\f\n"))
        << outcome.out;
}

TEST(ReportWriter, WholeRunWithoutACurrentDirectorySaysSo) {
    memory_file_system fs;
    fs.add_file("main.sc", "");
    fs.add_file("old.sc", "");
    // old.sc is there and never queued, yet it must not be listed once the directory is unknown.
    fs.directory_known = false;
    run_options options;
    options.first_script = "main";
    const run_outcome outcome = run_in_process(fs, options);
    ASSERT_EQ(0, outcome.status) << outcome.out;
    const std::string want = unused_head + "cannot get current directory\n*NONE*\n\f\n";
    // Keeps the subtraction below from wrapping round when the output is shorter than the text
    // wanted.
    ASSERT_GE(outcome.out.size(), want.size());
    EXPECT_EQ(want, outcome.out.substr(outcome.out.size() - want.size()));
}

TEST(ReportWriter, CallsOfOnlyBlankNamesShowNone) {
    cross_reference xref;
    script_entry& main = add_script(xref, "main", {"*USER*"}, {"Sum()", "Total()"});
    // The set still holds two names, so *NONE* has to depend on the names that are shown and not
    // on the size of the set.
    blank(xref, main.calls, "Sum()");
    blank(xref, main.calls, "Total()");
    const std::string out = report(xref);
    EXPECT_NE(std::string::npos,
              out.find("main" + spaces(23) + called_by + "*USER* \n" + calls + "*NONE*\n\n"))
        << out;
}

TEST(ReportWriter, BlankNamesAreLeftOutOfLists) {
    cross_reference xref;
    script_entry& main = add_script(xref, "main", {"*USER*"}, {"Init()", "menu", "Total()"});
    blank(xref, main.calls, "Total()");
    // With Total() this blanks the first and the last name of the set, so a leftover space on
    // either side of menu would show.
    blank(xref, main.calls, "Init()");
    const std::string out = report(xref);
    EXPECT_NE(std::string::npos, out.find(calls + "menu \n\n")) << out;
}

TEST(ReportWriter, NameOfEmptyTextIsLeftOutLikeABlankOne) {
    cross_reference xref;
    add_script(xref, "main", {"*USER*"}, {""});
    const std::string out = report(xref);
    EXPECT_NE(std::string::npos,
              out.find("main" + spaces(23) + called_by + "*USER* \n" + calls + "*NONE*\n\n"))
        << out;
}

// Ten-letter names, in the order a set walks them.
std::vector<std::string> ten_letter_names(int count) {
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        char text[16];
        // Six digits with leading zeros make number order and text order the same, and each name
        // ten letters long; with its ending zero it takes 11 of the 16 bytes.
        std::snprintf(text, sizeof text, "name%06d", i);
        names.push_back(text);
    }
    return names;
}

// The names joined with their spaces, lines split before the given indexes.
std::string lines_of(const std::vector<std::string>& names, std::initializer_list<int> breaks) {
    // The break indexes must rise, since they are met in one pass. Each name keeps its space even
    // at the end of a line: four names with a break at 3 give three names, a line feed, 38 spaces
    // and the fourth name.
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
    // Refers to the braced list in the table below and does not own its numbers.
    std::initializer_list<int> breaks;
};

// Every list of names wraps alike: callers, calls, and the callers of an unresolved name.
TEST(ReportWriter, NameListsWrapAtTheReportWidth) {
    const std::string long_name(50, 'q');
    const std::string thirteen_a(13, 'a'), thirteen_b(13, 'b'), thirteen_c(13, 'c'),
        thirteen_d(13, 'd');
    // A name counts with the space after it: three of 13 letters take 3 * 14 = 42 and just fit at
    // width 80. Width 132 leaves 94 columns, so eight ten-letter names take 88 and the ninth would
    // make 99. The first name of a list stays beside its label however long it is, and a name too
    // long for any line is not split but put on a line of its own.
    const wrap_case cases[] = {
        // Width 80 leaves 42 columns: three ten-letter names take 33, the fourth would make 44.
        {"80, four names", 80, ten_letter_names(4), {3}},
        {"80, seven names", 80, ten_letter_names(7), {3, 6}},
        {"80, exactly 42 columns fit", 80, {thirteen_a, thirteen_b, thirteen_c}, {}},
        {"80, one over 42 wraps", 80, {thirteen_a, thirteen_b, thirteen_c, thirteen_d}, {3}},
        // The default 122 leaves 84: seven ten-letter names take 77, the eighth would make 88.
        {"122, eight names", 122, ten_letter_names(8), {7}},
        {"122, fifteen names", 122, ten_letter_names(15), {7, 14}},
        {"132, nine names", 132, ten_letter_names(9), {8}},
        {"first name longer than the limit", 80, {long_name}, {}},
        {"long first name, then a short one", 80, {long_name, "r"}, {1}},
        {"short first name, then a long one", 80, {"a", long_name, "r"}, {1, 2}},
    };
    for (const wrap_case& c : cases) {
        SCOPED_TRACE(c.what);
        cross_reference xref;
        add_script(xref, "main", c.names, c.names);
        add_unresolved(xref, xref.unresolved_scripts, "gone", c.names);
        // Joined in the order given, while the report walks a set in name order, so the names of a
        // case must be sorted already.
        const std::string list = lines_of(c.names, c.breaks);
        const std::string out = report(xref, c.width);
        EXPECT_NE(std::string::npos, out.find(scripts_head + "main" + spaces(23) + called_by +
                                              list + "\n" + calls + list + "\n\n\f\n"))
            << out;
        EXPECT_NE(std::string::npos,
                  out.find(unresolved_head + "gone" + spaces(23) + called_by + list + "\n\n\f\n"))
            << out;
    }
}

TEST(ReportWriter, EmptyListsShowNoneOrNothing) {
    cross_reference xref;
    add_script(xref, "main", {}, {});
    // An unresolved entry without callers shows its bare label, where a script without callers
    // shows *NONE*.
    add_unresolved(xref, xref.unresolved_scripts, "gone", {});
    const std::string out = report(xref, 80);
    EXPECT_NE(std::string::npos, out.find(scripts_head + "main" + spaces(23) + called_by +
                                          "*NONE*\n" + calls + "*NONE*\n\n\f\n"))
        << out;
    EXPECT_NE(std::string::npos,
              out.find(unresolved_head + "gone" + spaces(23) + called_by + "\n\n\f\n"))
        << out;
}

TEST(ReportWriter, FourthTenLetterNameWrapsToColumn39AtWidth80) {
    cross_reference xref;
    // The first three names take 33 of the 42 columns and the fourth would make 44, so it moves
    // below, after 38 spaces.
    add_script(xref, "main", {"alphaalpha", "bravobravo", "charliecha", "deltadelta"}, {});
    const std::string out = report(xref, 80);
    const std::string want = "main" + spaces(23) + called_by +
                             "alphaalpha bravobravo charliecha \n" + spaces(38) + "deltadelta \n";
    EXPECT_NE(std::string::npos, out.find(want)) << out;
}

TEST(ReportWriter, BlankNamesTakeNoRoomOnTheLine) {
    cross_reference xref;
    const std::vector<std::string> names = ten_letter_names(4);
    script_entry& main = add_script(xref, "main", {"*USER*"}, names);
    // Four names would wrap here, as in the table above. With one blank the other three take 33
    // columns and must stay on one line.
    blank(xref, main.calls, names[1]);
    const std::string out = report(xref, 80);
    EXPECT_NE(std::string::npos,
              out.find(calls + names[0] + " " + names[2] + " " + names[3] + " \n\n"))
        << out;
}

TEST(ReportWriter, NamesFillingTheFieldStillGetASpaceBeforeTheLabel) {
    cross_reference xref;
    // The field is 27 columns wide. A name of 26 letters leaves room for exactly one space, one of
    // 27 leaves none and one of 30 runs past it; all three must still be followed by a single
    // space.
    const std::string n26(26, 's'), n27(27, 't'), n30(30, 'u');
    add_script(xref, n26, {"*USER*"}, {});
    add_script(xref, n27, {"*USER*"}, {});
    add_script(xref, n30, {"*USER*"}, {});
    add_proc(xref, n27 + "()", "main", {}, {});
    add_unresolved(xref, xref.unresolved_scripts, n30, {"main"});
    add_unresolved(xref, xref.unresolved_procs, n26 + "()", {"main"});
    const std::string out = report(xref);

    // The end of one entry followed by the next name, which also fixes the order of the three
    // scripts.
    const std::string after_name = called_by + "*USER* \n" + calls + "*NONE*\n\n";
    EXPECT_NE(std::string::npos, out.find(scripts_head + n26 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(after_name + n27 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(after_name + n30 + " " + after_name)) << out;
    EXPECT_NE(std::string::npos, out.find(procs_head + n27 + "() found in:  main\n")) << out;
    EXPECT_NE(std::string::npos, out.find(unresolved_head + n30 + " " + called_by + "main \n\n" +
                                          n26 + "() " + called_by + "main \n\n"))
        << out;
}

TEST(ReportWriter, NameWithZeroByteIsWrittenWhole) {
    cross_reference xref;
    // The length is given because a string made from the literal alone would stop at the zero
    // byte. The zero counts as a column: three bytes are padded with 24 spaces to fill the 27.
    const std::string name("a\0b", 3);
    const std::string caller("x\0y", 3);
    add_script(xref, name, {caller}, {name});
    add_proc(xref, "P()", name, {caller}, {});
    const std::string out = report(xref);
    EXPECT_NE(std::string::npos, out.find(scripts_head + name + spaces(24) + called_by + caller +
                                          " \n" + calls + name + " \n\n"))
        << out;
    EXPECT_NE(std::string::npos, out.find("P()" + spaces(24) + "found in:  " + name + "\n" +
                                          spaces(27) + called_by + caller + " \n"))
        << out;
}

// The report passes through a buffer of its own: text that spans many fills of it, and names
// longer than the whole of it, come out whole and in order.
TEST(ReportWriter, ReportsLongerThanTheOutputBufferComeOutWhole) {
    cross_reference xref;
    std::string want_scripts;
    // An entry takes 92 bytes here, so the scripts alone come to 276,000. The zero padding keeps
    // the names sorted as they are made.
    for (int i = 0; i < 3000; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "s%05d", i);
        add_script(xref, name, {"*USER*"}, {});
        want_scripts += name + spaces(21) + called_by + "*USER* \n" + calls + "*NONE*\n\n";
    }
    const std::string want = title + scripts_head + want_scripts + "\f\n" + procs_head + "\f\n" +
                             unresolved_head + "*NONE*\f\n" + unused_head + "*NONE*\n\f\n";
    const std::string out = report(xref);
    // The form with both ends stops at the shorter text, so a report that is cut off is handled
    // too. Comparing inside EXPECT_TRUE makes a failure print sizes and an offset instead of two
    // very long texts.
    const auto [differs, ignored] = std::mismatch(want.begin(), want.end(), out.begin(), out.end());
    EXPECT_TRUE(want == out) << want.size() << " bytes wanted, " << out.size() << " written, first "
                             << "difference at " << (differs - want.begin());
}

TEST(ReportWriter, NamesLongerThanTheOutputBufferAreWrittenWhole) {
    cross_reference xref;
    const std::string script(70000, 'a');
    const std::string callee(65536, 'b');
    // The callee is far over the 84 columns of a list but comes first, so it stays beside the
    // label and only "c" wraps.
    add_script(xref, script, {"*USER*"}, {callee, "c"});
    EXPECT_EQ(title + scripts_head + script + " " + called_by + "*USER* \n" + calls + callee +
                  " \n" + spaces(38) + "c \n\n" + "\f\n" + procs_head + "\f\n" + unresolved_head +
                  "*NONE*\f\n" + unused_head + "*NONE*\n\f\n",
              report(xref));
}

// The report keeps its place among what was written to the stream before it.
TEST(ReportWriter, ReportFollowsWhatTheStreamHeldAlready) {
    cross_reference xref;
    captured_stream stream;
    std::fputs("before\n", stream.stream);
    output out(stream.stream);
    write_report(xref, {}, out);
    // The output still exists here, so this holds only if write_report has passed on all its bytes
    // by the time it returns.
    const std::string text = stream.text();
    EXPECT_EQ("before\n" + title, text.substr(0, 7 + title.size()));
    EXPECT_EQ("\f\n", text.substr(text.size() - 2));
}

} // namespace
