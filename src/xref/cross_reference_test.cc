// Recording scripts, procedures, calls, unresolved references and problems, and where each was
// read.
#include "xref/cross_reference.h"
#include "xref/link_pass.h"

#include "recording_test_fixture.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Tests the model from two sides. Tests on CrossReference call the recording functions by hand on
// a fresh xref and check the entries, name sets and references these leave, mostly before any
// linking. Tests on CrossReferenceModel run a small application from start to end in SetUp and
// read the finished model, in which calls are resolved and procedures have their callers. The
// script and proc helpers fail the test on a missing name and hand back an empty entry, so the
// checks after them still have something to read.
class CrossReference : public recording_test {
  protected:
    // Keeping a name makes no script or procedure entry; it only yields a number to pass to the
    // recorders.
    std::uint32_t id(std::string_view name) { return keep_name(xref.names, name); }
    std::string_view text(std::uint32_t name) const {
        // NO_NAME has no text in the table, so it gets a printable word that an expectation can
        // compare with.
        return name == NO_NAME ? "(none)" : xref.names.text(name);
    }

    const script_entry& script(std::string_view name) const {
        const script_entry* entry = find_script(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? *entry : no_script;
    }
    const proc_entry& proc(std::string_view name) const {
        const proc_entry* entry = find_proc(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? *entry : no_proc;
    }
    names of(const name_set& set) const { return names_of(xref, set); }

    // Members and not temporaries, because script() and proc() return references to them.
    const script_entry no_script{};
    const proc_entry no_proc{};
};

TEST_F(CrossReference, FirstScriptIsCalledByUser) {
    add_first_script(xref, "main");
    EXPECT_EQ(names{"*USER*"}, of(script("main").called_by));
    EXPECT_EQ(names{}, of(script("main").calls));
    EXPECT_EQ(1u, xref.scripts.size());
    EXPECT_EQ("main", xref.first_script);
    EXPECT_TRUE(xref.references.empty()); // the command line is no reference
}

TEST_F(CrossReference, PlayingTwiceRecordsOnceOnEachSide) {
    add_first_script(xref, "main");
    plays(at("main"), "menu");
    // Lowercased before it is kept, so it meets the entry of the first play. The sets drop the
    // duplicate, while the list of references does not.
    plays(at("main"), "MENU");
    EXPECT_EQ(names{"menu"}, of(script("main").calls));
    EXPECT_EQ(names{"main"}, of(script("menu").called_by));
    EXPECT_EQ(2u, xref.scripts.size());
    EXPECT_EQ(2u, xref.references.size()); // every reference is kept
}

TEST_F(CrossReference, PlayedNameIsLowercasedInPlace) {
    add_first_script(xref, "main");
    std::string name = "SUB\\Menu";
    record_script_call(xref, at("main"), name, reference_kind::play);
    EXPECT_EQ("sub\\menu", name);
    // The entry belongs to the whole path, folder included, and a lookup in capitals finds it by
    // fold.
    EXPECT_EQ("sub\\menu", script("SUB\\MENU").name);
    EXPECT_EQ(names{"sub\\menu"}, of(script("main").calls));
}

TEST_F(CrossReference, FirstScriptKeepsItsTypedFormAndIsFoundInAnyCase) {
    add_first_script(xref, "MAIN");
    plays(at("main"), "menu");
    // This play finds the entry made as MAIN and adds a caller to it, so the model still has two
    // scripts.
    plays(at("menu"), "main");

    EXPECT_EQ(2u, xref.scripts.size());
    EXPECT_EQ("MAIN", script("main").name);
    EXPECT_EQ("MAIN", xref.first_script);
    EXPECT_EQ((names{"*USER*", "menu"}), of(script("main").called_by));
    // The scan records the lowercased caller, and finds MAIN's entry under it.
    EXPECT_EQ(names{"menu"}, of(script("MAIN").calls));
    // A calls list holds the number of the name as it was recorded, so it says main although the
    // entry is named MAIN.
    EXPECT_EQ(names{"main"}, of(script("menu").calls));
    EXPECT_EQ(names{"main"}, of(script("menu").called_by));
}

TEST_F(CrossReference, SecondDefinitionKeepsTheFirstScript) {
    add_first_script(xref, "a");
    // Gives b an entry of its own before anything is recorded as read in it.
    plays(at("a"), "b");
    defines(at("a", "", 3), "Init()");
    calls(at("a", "Init()", 4), "first()");

    // The recorder capitalizes before it registers; the fold decides either way.
    defines(at("b", "", 7), "INIT()");
    calls(at("b", "Init()", 8), "second()");

    EXPECT_EQ(1u, xref.procs.size());
    EXPECT_EQ("a", proc("Init()").found_in);
    EXPECT_EQ("Init()", proc("init()").name);
    // The bodies of both definitions feed the one entry: First() comes from the call in a,
    // Second() from the call in b.
    EXPECT_EQ((names{"First()", "Second()"}), of(proc("Init()").calls));
    // Both sites are kept, the first first.
    const auto& sites = proc("Init()").definitions;
    ASSERT_EQ(2u, sites.size());
    EXPECT_EQ("a", text(sites[0].script));
    EXPECT_EQ(3, sites[0].line);
    EXPECT_EQ("b", text(sites[1].script));
    EXPECT_EQ(7, sites[1].line);
}

TEST_F(CrossReference, PlayInsideProcedureRecordsBothCallers) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    plays(at("main", "Init()"), "menu");

    // One PLAY gives two callers, since the statement belongs to the procedure and to the script
    // that holds it.
    EXPECT_EQ((names{"Init()", "main"}), of(script("menu").called_by));
    EXPECT_EQ(names{"menu"}, of(script("main").calls));
    EXPECT_EQ(names{"menu"}, of(proc("Init()").calls));
}

TEST_F(CrossReference, ProcedureCallInsideProcedureGoesToBothCalls) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    calls(at("main", "Init()"), "TOTAL()");

    // The capitalized form is what gets kept, though the call was written TOTAL().
    EXPECT_EQ(names{"Total()"}, of(script("main").calls));
    EXPECT_EQ(names{"Total()"}, of(proc("Init()").calls));
    // A call records nothing on the callee's side until the link pass.
    EXPECT_EQ(nullptr, find_proc(xref, "Total()"));
    EXPECT_EQ(names{}, of(proc("Init()").called_by));
}

TEST_F(CrossReference, ProcedureCallOutsideProcedureGoesToTheScriptOnly) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    calls(at("main"), "total()");
    EXPECT_EQ(names{"Total()"}, of(script("main").calls));
    // The place has no procedure, so the call stays out of Init() even though the same script
    // defines it.
    EXPECT_EQ(names{}, of(proc("Init()").calls));
}

TEST_F(CrossReference, CallNameIsCapitalizedInPlace) {
    add_first_script(xref, "main");
    std::string name = "tOTAL()";
    record_proc_call(xref, at("main"), name);
    EXPECT_EQ("Total()", name);
    // The kept variant changes no case, so the name has to be given in its capitalized form.
    const std::uint32_t kept = id("Sum()");
    record_kept_proc_call(xref, at("main"), kept);
    // Sets come out in name order and not in reading order: Total() was recorded first.
    EXPECT_EQ((names{"Sum()", "Total()"}), of(script("main").calls));
    ASSERT_EQ(2u, xref.references.size());
    // The number passed in is stored as it is, without a second lookup of the text.
    EXPECT_EQ(kept, xref.references[1].target);
}

TEST_F(CrossReference, CommandLineCallerAddsNoCalls) {
    add_first_script(xref, "main");
    std::string name = "Report";
    record_script_call(xref, at(COMMAND_LINE, "", 2), name, reference_kind::additional_file);

    EXPECT_EQ(names{"*Command line*"}, of(script("report").called_by));
    EXPECT_EQ(names{}, of(script("main").calls));
    // The new script gets a caller but no calls, for nothing has been read from it yet.
    EXPECT_EQ(names{}, of(script("report").calls));
    EXPECT_EQ(nullptr, find_script(xref, "*Command line*"));
    EXPECT_EQ(2u, xref.scripts.size());
}

TEST_F(CrossReference, FirstScriptAlsoListedOnCommandLine) {
    add_first_script(xref, "main");
    plays(at(COMMAND_LINE), "main");
    // Both pseudo-callers are kept side by side; neither replaces the other.
    EXPECT_EQ((names{"*Command line*", "*USER*"}), of(script("main").called_by));
    EXPECT_EQ(names{}, of(script("main").calls));
}

TEST_F(CrossReference, ProcedureInFirstScriptTypedInCapitalsIsFoundInLowercase) {
    add_first_script(xref, "MAIN");
    defines(at("main"), "Init()"); // the run loop lowercases the current script name
    // found_in is taken from the place of the definition and not from the script's entry, so it is
    // in lowercase while the entry keeps MAIN.
    EXPECT_EQ("main", proc("Init()").found_in);
    EXPECT_EQ("MAIN", script("main").name);
}

TEST_F(CrossReference, UnresolvedReferencesCollectTheirCallers) {
    record_unresolved_script(xref, "Lib", id("menu"));
    record_unresolved_script(xref, "LIB", id("main"));
    // The third spelling repeats the caller menu, which the set already holds: three records leave
    // one entry with two callers.
    record_unresolved_script(xref, "lib", id("menu"));
    record_unresolved_proc(xref, id("Total()"), id("main"));
    // Total() and TOTAL() are kept as two spellings with one fold, so they end in the same entry,
    // named by the first.
    record_unresolved_proc(xref, id("TOTAL()"), id("Init()"));

    ASSERT_EQ(1u, xref.unresolved_scripts.size());
    EXPECT_EQ("Lib", xref.unresolved_scripts.made.front().name);
    EXPECT_EQ((names{"main", "menu"}), of(xref.unresolved_scripts.made.front().called_by));
    ASSERT_EQ(1u, xref.unresolved_procs.size());
    EXPECT_EQ("Total()", xref.unresolved_procs.made.front().name);
    EXPECT_EQ((names{"Init()", "main"}), of(xref.unresolved_procs.made.front().called_by));
    // Unresolved names are kept apart from the scripts and procedures.
    EXPECT_TRUE(xref.scripts.empty());
    EXPECT_TRUE(xref.procs.empty());
}

TEST_F(CrossReference, EntriesAreWalkedInNameOrder) {
    add_first_script(xref, "main");
    for (const char* name : {"Zeta", "alpha", "_tool", "9lives", "Beta"})
        plays(at("main"), name);
    freeze_model(xref);
    names keys;
    for (const auto& [key, entry] : xref.scripts)
        keys.emplace_back(entry.name);
    // The order is that of the lowercased characters: 9 is 57, the underscore 95 and a 97. Had
    // Beta and Zeta kept their capitals, 66 and 90, they would come before _tool.
    EXPECT_EQ((names{"9lives", "_tool", "alpha", "beta", "main", "zeta"}), keys);
}

TEST_F(CrossReference, FindMissesAbsentNames) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    // The beginning of a name is no match.
    EXPECT_EQ(nullptr, find_script(xref, "mai"));
    // Scripts and procedures have registries of their own, so a name of one kind is not found
    // among the other.
    EXPECT_EQ(nullptr, find_script(xref, "Init()"));
    EXPECT_EQ(nullptr, find_proc(xref, "main"));
    // The "()" is part of a procedure's name and has to be given.
    EXPECT_EQ(nullptr, find_proc(xref, "Init"));
    // Binding to a const reference selects the const overloads, which must find the same entries.
    const cross_reference& model = xref;
    EXPECT_EQ(nullptr, find_script(model, "mai"));
    EXPECT_NE(nullptr, find_script(model, "MAIN"));
    EXPECT_NE(nullptr, find_proc(model, "INIT()"));
}

// Two models in one process share nothing: names, entries and references are each their own.
TEST(CrossReferenceModels, TwoModelsAreIndependent) {
    cross_reference one, two;
    add_first_script(one, "main");
    add_first_script(two, "MAIN");
    std::string menu = "menu";
    // A number has meaning only in the table that issued it, so the caller is kept in one.names.
    // The place leaves offset at its default of 0.
    record_script_call(one, {keep_name(one.names, "main"), NO_NAME, 1}, menu, reference_kind::play);
    EXPECT_EQ(nullptr, find_script(two, "menu"));
    EXPECT_EQ("MAIN", find_script(two, "main")->name);
    EXPECT_EQ("main", find_script(one, "main")->name);
    EXPECT_TRUE(two.references.empty());
    EXPECT_EQ(1u, one.references.size());
}

// Where each reference was read.

TEST_F(CrossReference, ScriptCallRecordsTheReferenceWhereItWasRead) {
    add_first_script(xref, "main");
    defines(at("main", "", 1), "Init()");
    // The recorder changes its argument in place, so it needs a string variable and not a literal;
    // the same one is used again for the second call.
    std::string name = "Lib";
    record_script_call(xref, at("main", "Init()", 2), name, reference_kind::readlib);
    name = "menu";
    record_script_call(xref, at("main", "", 5), name, reference_kind::autolib);

    ASSERT_EQ(2u, xref.references.size());
    const reference& lib = xref.references[0];
    EXPECT_EQ("lib", text(lib.target));
    EXPECT_EQ("main", text(lib.from.script));
    EXPECT_EQ("Init()", text(lib.from.proc));
    EXPECT_EQ(2, lib.from.line);
    EXPECT_EQ(reference_kind::readlib, lib.kind);
    // A script call is recorded only once its file has been found, so it is resolved from the
    // start, unlike a procedure call.
    EXPECT_TRUE(lib.resolved);
    const reference& menu = xref.references[1];
    EXPECT_EQ("menu", text(menu.target));
    // Read after the procedure's call but outside it, so nothing of Init() may carry over.
    EXPECT_EQ(NO_NAME, menu.from.proc);
    EXPECT_EQ(5, menu.from.line);
    EXPECT_EQ(reference_kind::autolib, menu.kind);
}

TEST_F(CrossReference, UnresolvedReferenceIsKeptWithItsCallers) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    record_unresolved_reference(xref, at("main", "Init()", 4), "c:\\lib", reference_kind::play);
    // The recorder leaves the case alone. This text joins the entry of the first by fold, while
    // its own reference keeps the capitals.
    record_unresolved_reference(xref, at("main", "", 9), "C:\\LIB", reference_kind::readlib);

    ASSERT_EQ(1u, xref.unresolved_scripts.size());
    const unresolved_entry& lib = xref.unresolved_scripts.made.front();
    EXPECT_EQ("c:\\lib", lib.name);
    // Init() comes from the first reference alone; main is a caller in both and is listed once.
    EXPECT_EQ((names{"Init()", "main"}), of(lib.called_by));
    // Not a script: the callers' calls do not list it.
    EXPECT_EQ(names{}, of(script("main").calls));
    EXPECT_EQ(names{}, of(proc("Init()").calls));
    EXPECT_EQ(nullptr, find_script(xref, "c:\\lib"));

    ASSERT_EQ(2u, xref.references.size());
    EXPECT_EQ("c:\\lib", text(xref.references[0].target));
    EXPECT_EQ("Init()", text(xref.references[0].from.proc));
    EXPECT_EQ(4, xref.references[0].from.line);
    EXPECT_FALSE(xref.references[0].resolved);
    EXPECT_EQ("C:\\LIB", text(xref.references[1].target)); // as read
    EXPECT_EQ(reference_kind::readlib, xref.references[1].kind);
    EXPECT_EQ(9, xref.references[1].from.line);
    EXPECT_FALSE(xref.references[1].resolved);
}

TEST_F(CrossReference, CallIsUnresolvedUntilTheLinkPass) {
    add_first_script(xref, "main");
    defines(at("main", "", 1), "Init()");
    calls(at("main", "", 7), "init()");
    // A definition adds no reference, so the call is the only one.
    ASSERT_EQ(1u, xref.references.size());
    const reference& call = xref.references[0];
    EXPECT_EQ("Init()", text(call.target));
    EXPECT_EQ(reference_kind::proc_call, call.kind);
    EXPECT_EQ(7, call.from.line);
    EXPECT_EQ(NO_NAME, call.from.proc);
    // Init() is already defined here, but recording a call does not look for its definition.
    EXPECT_FALSE(call.resolved);
}

TEST_F(CrossReference, ProblemsAreKeptInReadingOrder) {
    // No script or procedure was entered before this: a problem needs only the numbers of its
    // place.
    record_problem(xref, at("main", "Init()", 3), statement_kind::autolib);
    record_problem(xref, at("menu", "", 12), statement_kind::play);
    ASSERT_EQ(2u, xref.problems.size());
    EXPECT_EQ("main", text(xref.problems[0].at.script));
    EXPECT_EQ("Init()", text(xref.problems[0].at.proc));
    EXPECT_EQ(3, xref.problems[0].at.line);
    EXPECT_EQ(statement_kind::autolib, xref.problems[0].statement);
    EXPECT_EQ("menu", text(xref.problems[1].at.script));
    EXPECT_EQ(NO_NAME, xref.problems[1].at.proc);
    EXPECT_EQ(statement_kind::play, xref.problems[1].statement);
    // A problem makes no entry.
    EXPECT_TRUE(xref.scripts.empty());
}

TEST(CrossReferenceNames, KindsAndStatementsHaveTheirNames) {
    EXPECT_EQ("play", reference_kind_name(reference_kind::play));
    EXPECT_EQ("readlib", reference_kind_name(reference_kind::readlib));
    EXPECT_EQ("autolib", reference_kind_name(reference_kind::autolib));
    EXPECT_EQ("additional", reference_kind_name(reference_kind::additional_file));
    EXPECT_EQ("call", reference_kind_name(reference_kind::proc_call));
    // The statement words come from the same switch as the reference words, so the two must agree.
    EXPECT_EQ("play", statement_name(statement_kind::play));
    EXPECT_EQ("readlib", statement_name(statement_kind::readlib));
    EXPECT_EQ("autolib", statement_name(statement_kind::autolib));
}

// The locations of a small application, read through the whole run.

// Lines in DOS form: CR LF after each.
std::string dos_lines(std::initializer_list<std::string_view> lines) {
    std::string text;
    for (std::string_view line : lines) {
        text += line;
        // The last line gets its CR LF too. The run counts one line more than is listed here: 10
        // lines of main_script are reported as 11, 4 of the menu as 5 and 2 of the library as 3.
        text += "\r\n";
    }
    return text;
}

// The tests below expect the line numbers noted at the ends, so a line inserted here shifts them.
// Summary() is defined in the library and Total() nowhere, which gives one call that linking
// resolves and one that it cannot.
const std::string main_script = dos_lines({
    "; the first script", // 1
    "PROC Init()",        // 2
    "   PLAY \"menu\"",   // 3
    "   Total()",         // 4
    "   PLAY choice",     // 5: no file named
    "   x = 1",           // 6
    "ENDPROC",            // 7
    "Init()",             // 8
    "PLAY \"nosuch\"",    // 9
    "Summary()",          // 10
});
// The redefinition is written in lowercase, so it joins Init() only if names are matched without
// regard to case.
const std::string menu_script = dos_lines({
    "PROC init()",     // 1: Init() again
    "ENDPROC",         // 2
    "READLIB \"lib\"", // 3
    "AUTOLIB = 5",     // 4: no file named
});
const std::string menu_without_redefinition = dos_lines({
    "; init()",
    "ENDPROC",
    "READLIB \"lib\"",
    "AUTOLIB = 5",
});
const std::string lib_script = dos_lines({"PROC Summary()", "ENDPROC"});
// The empty first line must be counted but name no script. LIB.SC has to come out as lib, without
// its extension and in lowercase.
const std::string scripts_file = dos_lines({"", "LIB.SC"}); // line 2

memory_file_system application(const std::string& menu) {
    memory_file_system fs;
    fs.add_file("main.sc", main_script);
    // The name on disk is in capitals while the script plays "menu", so the file is found only if
    // case is ignored.
    fs.add_file("MENU.SC", menu);
    fs.add_file("lib.sc", lib_script);
    fs.add_file("extra.lst", scripts_file);
    // No script names this one, so it must be reported as unused; extra.lst is not a script and
    // must not be.
    fs.add_file("old.sc", "");
    return fs;
}

run_options application_options() {
    run_options options;
    options.first_script = "main";
    // Makes lib reachable in two ways: from this list and from the READLIB in the menu script.
    options.scripts_file = "extra.lst";
    return options;
}

class CrossReferenceModel : public ::testing::Test {
  protected:
    void SetUp() override {
        // The file system ends with SetUp, so the tests read only what the model itself holds.
        memory_file_system fs = application(menu_script);
        outcome = run_in_process(fs, application_options(), xref);
    }
    std::string_view text(std::uint32_t name) const {
        return name == NO_NAME ? "(none)" : xref.names.text(name);
    }

    cross_reference xref;
    run_outcome outcome;
};

TEST_F(CrossReferenceModel, RunsToItsEnd) {
    EXPECT_EQ(0, outcome.status);
    EXPECT_EQ(">>Processing main\n"
              "  line 5 problems with play expression.\n"
              "  11 lines\n\n"
              ">>Processing lib\n"
              "  3 lines\n\n"
              ">>Processing menu\n"
              "  line 4 problems with autolib statement.\n"
              "  5 lines\n\n",
              outcome.err);
    EXPECT_EQ(names{"old"}, xref.unused_scripts);
}

TEST_F(CrossReferenceModel, ProcedureDefinedTwiceKeepsBothSites) {
    const proc_entry* init = find_proc(xref, "Init()");
    ASSERT_NE(nullptr, init);
    // The menu script is read after main and defines Init() again, yet the first script stays.
    EXPECT_EQ("main", init->found_in);
    ASSERT_EQ(2u, init->definitions.size());
    EXPECT_EQ("main", text(init->definitions[0].script));
    EXPECT_EQ(2, init->definitions[0].line);
    EXPECT_EQ("menu", text(init->definitions[1].script));
    EXPECT_EQ(1, init->definitions[1].line);

    const proc_entry* summary = find_proc(xref, "Summary()");
    ASSERT_NE(nullptr, summary);
    EXPECT_EQ("lib", summary->found_in);
    ASSERT_EQ(1u, summary->definitions.size());
    EXPECT_EQ(1, summary->definitions[0].line);
}

TEST_F(CrossReferenceModel, ReportIgnoresTheRedefinition) {
    memory_file_system fs = application(menu_without_redefinition);
    cross_reference once;
    const run_outcome without = run_in_process(fs, application_options(), once);
    // Confirms that the changed menu really lacks the second definition; otherwise the equal
    // outputs below would prove nothing.
    EXPECT_EQ(1u, find_proc(once, "Init()")->definitions.size());
    EXPECT_EQ(without.status, outcome.status);
    // The redefinition adds a site to the model, but the output must be the same to the last
    // character.
    EXPECT_EQ(without.out, outcome.out);
}

// What each reference is, and where it was read, in reading order.
struct reference_want {
    std::string_view target;
    std::string_view script;
    std::string_view proc;
    int line;
    reference_kind kind;
    bool resolved;
};

TEST_F(CrossReferenceModel, ReferencesKeepTheirPlaceAndKind) {
    // PLAY choice and AUTOLIB = 5 name no file, so they have no row here and appear only among the
    // problems. The run has linked the calls by now: Init() and Summary() are resolved, Total() is
    // not.
    const reference_want want[] = {
        // The additional scripts file is read before the first script.
        {"lib", "*Command line*", "(none)", 2, reference_kind::additional_file, true},
        {"menu", "main", "Init()", 3, reference_kind::play, true},
        {"Total()", "main", "Init()", 4, reference_kind::proc_call, false},
        {"Init()", "main", "(none)", 8, reference_kind::proc_call, true},
        {"nosuch", "main", "(none)", 9, reference_kind::play, false},
        {"Summary()", "main", "(none)", 10, reference_kind::proc_call, true},
        // lib defines, and refers to nothing.
        {"lib", "menu", "(none)", 3, reference_kind::readlib, true},
    };
    // Stops the test on a different count, because the loop indexes the references by the length
    // of want.
    ASSERT_EQ(std::size(want), xref.references.size());
    for (std::size_t i = 0; i < std::size(want); ++i) {
        // Adds the row number to a failure, since the checks are the same for each row.
        SCOPED_TRACE(i);
        const reference& got = xref.references[i];
        EXPECT_EQ(want[i].target, text(got.target));
        EXPECT_EQ(want[i].script, text(got.from.script));
        EXPECT_EQ(want[i].proc, text(got.from.proc));
        EXPECT_EQ(want[i].line, got.from.line);
        EXPECT_EQ(want[i].kind, got.kind);
        EXPECT_EQ(want[i].resolved, got.resolved);
    }
}

TEST_F(CrossReferenceModel, CallersAreTheScriptsProceduresAndCommandLine) {
    EXPECT_EQ((names{"*Command line*", "menu"}),
              names_of(xref, find_script(xref, "lib")->called_by));
    EXPECT_EQ((names{"Init()", "main"}), names_of(xref, find_script(xref, "menu")->called_by));
    ASSERT_EQ(1u, xref.unresolved_scripts.size());
    EXPECT_EQ("nosuch", xref.unresolved_scripts.made.front().name);
    EXPECT_EQ(names{"main"}, names_of(xref, xref.unresolved_scripts.made.front().called_by));
    // Linking puts a call without a definition among the unresolved procedures and makes no
    // procedure entry for it.
    EXPECT_EQ(nullptr, find_proc(xref, "Total()"));
    ASSERT_EQ(1u, xref.unresolved_procs.size());
    EXPECT_EQ("Total()", xref.unresolved_procs.made.front().name);
    EXPECT_EQ((names{"Init()", "main"}),
              names_of(xref, xref.unresolved_procs.made.front().called_by));
    EXPECT_EQ(names{"main"}, names_of(xref, find_proc(xref, "Init()")->called_by));
    EXPECT_EQ(names{"main"}, names_of(xref, find_proc(xref, "Summary()")->called_by));
}

TEST_F(CrossReferenceModel, ProblemsKeepTheirPlaceAndStatement) {
    ASSERT_EQ(2u, xref.problems.size());
    EXPECT_EQ("main", text(xref.problems[0].at.script));
    EXPECT_EQ("Init()", text(xref.problems[0].at.proc));
    EXPECT_EQ(5, xref.problems[0].at.line);
    EXPECT_EQ(statement_kind::play, xref.problems[0].statement);
    EXPECT_EQ("menu", text(xref.problems[1].at.script));
    EXPECT_EQ("(none)", text(xref.problems[1].at.proc));
    EXPECT_EQ(4, xref.problems[1].at.line);
    EXPECT_EQ(statement_kind::autolib, xref.problems[1].statement);
}

TEST_F(CrossReferenceModel, ScriptsKeepTheirFileAndLineCount) {
    struct script_want {
        std::string_view name;
        std::string_view file;
        int lines;
    };
    const script_want want[] = {
        {"main", "main.sc", 11},
        {"menu", "MENU.SC", 5}, // as found on disk
        {"lib", "lib.sc", 3},
    };
    for (const script_want& w : want) {
        SCOPED_TRACE(w.name);
        const script_entry* entry = find_script(xref, w.name);
        // An assertion, because the checks below read through the pointer.
        ASSERT_NE(nullptr, entry);
        EXPECT_EQ(w.file, entry->file);
        EXPECT_EQ(w.lines, entry->lines);
        EXPECT_FALSE(entry->read_failed);
    }
    // nosuch has no file and old is reached by nothing, so neither has a script entry.
    EXPECT_EQ(3u, xref.scripts.size());
    EXPECT_EQ(nullptr, find_script(xref, "nosuch"));
    EXPECT_EQ(nullptr, find_script(xref, "old"));
}

// A run whose view reads the lists alone keeps no references, and the text report also no line
// texts: the view is the same, and so are the definitions' places.
TEST_F(CrossReferenceModel, ModelOfTheListsAloneWritesTheSameView) {
    struct lean_case {
        view_format format;
        bool line_texts;
    };
    // The first element names its type so that the type of the list can be deduced; the second can
    // then be plain braces.
    for (const lean_case& c : {lean_case{view_format::text, false}, {view_format::tags, true}}) {
        // A scoped enumeration has no stream output of its own, so its number is shown.
        SCOPED_TRACE(static_cast<int>(c.format));
        run_options options = application_options();
        options.format = c.format;
        memory_file_system fs = application(menu_script);
        cross_reference full;
        const run_outcome whole = run_in_process(fs, options, full);
        cross_reference lean;
        // Both switches are set before the run, since they decide what is stored while the scripts
        // are read.
        lean.keep_references = false;
        lean.keep_line_texts = c.line_texts;
        const run_outcome lists = run_in_process(fs, options, lean);
        EXPECT_EQ(whole.out, lists.out);
        EXPECT_EQ(whole.err, lists.err);
        EXPECT_TRUE(lean.references.empty());
        // Shows that the same application does yield references, so the empty list above is due to
        // the switch.
        EXPECT_FALSE(full.references.empty());
        const proc_entry* init = find_proc(lean, "Init()");
        ASSERT_NE(nullptr, init);
        ASSERT_EQ(2u, init->definitions.size());
        for (std::size_t i = 0; i < init->definitions.size(); ++i) {
            const definition_site& site = init->definitions[i];
            const definition_site& kept = find_proc(full, "Init()")->definitions[i];
            EXPECT_EQ(kept.line, site.line);
            // Line and offset are stored in either case; only the two texts depend on the switch.
            EXPECT_EQ(kept.offset, site.offset);
            // For the text format the lean model must hold empty texts, and for the tags the same
            // ones as the full model.
            EXPECT_EQ(c.line_texts ? kept.line_text : "", site.line_text);
            EXPECT_EQ(c.line_texts ? kept.written : "", site.written);
        }
    }
}

} // namespace
