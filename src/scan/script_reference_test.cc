// Script references: existing scripts queued and recorded, the rest unresolved.
#include "scan/script_reference.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// What the run loop holds while main is read, with references made by hand.
struct run : recording_run {
    // Takes text by value because script_reference lowercases its argument in place, so the test's
    // own string stays as written. The offset passed is 0 in each call.
    void refer(std::string text, reference_kind kind = reference_kind::play, int line = 1) {
        script_reference(rec, text, kind, line, 0);
    }
    // Puts the references that follow inside a procedure of the current script, until
    // leave_procedure. rec.at.proc is set first because register_procedure is handed that kept
    // name.
    void enter_procedure(const std::string& name, int line = 1) {
        rec.at.proc = keep_name(xref.names, name);
        register_procedure(xref, {rec.at.script, rec.at.proc, line}, rec.at.proc);
    }
    // With NO_NAME as the procedure, later references are charged to the script alone.
    void leave_procedure() { rec.at.proc = NO_NAME; }

    names unresolved() const { return unresolved_script_names(xref); }
    // The leading :: is needed: inside the struct the member of the same name hides the free
    // function.
    names script_names() const { return ::script_names(xref); }
    names calls_of_script(std::string_view name) const { return ::calls_of_script(xref, name); }
    names callers_of_script(std::string_view name) const { return ::callers_of_script(xref, name); }
    names calls_of_proc(std::string_view name) const { return ::calls_of_proc(xref, name); }
    names callers_of_unresolved(std::string_view name) const {
        return ::callers_of_unresolved(xref, name);
    }
};

TEST(ScriptReference, ExistingScriptIsQueuedOnceAndRecordedPerCaller) {
    run r;
    r.fs.add_file("menu.sc", "");
    r.fs.add_file("other.sc", "");
    // A named string, not refer, because refer would lowercase a copy and the change could not be
    // seen here.
    std::string text = "MENU";
    script_reference(r.rec, text, reference_kind::play, 1, 0);
    // The text is lowercased where it lies.
    EXPECT_EQ("menu", text);
    r.refer("menu");
    r.enter_procedure("Init()");
    r.refer("Menu");
    r.leave_procedure();
    r.refer("other");
    // Moves the current place to another script, so the next reference counts as a call by other
    // and not by main.
    begin_script(r.rec, "other");
    r.refer("MENU");

    // The queue holds main from the start; the rest follow in order of first reference. Five
    // references to two scripts add only two entries.
    EXPECT_EQ((names{"main", "menu", "other"}), r.queued());
    EXPECT_EQ((names{"main", "menu", "other"}), r.script_names());
    EXPECT_EQ((names{"Init()", "main", "other"}), r.callers_of_script("menu"));
    EXPECT_EQ((names{"menu", "other"}), r.calls_of_script("main"));
    EXPECT_EQ((names{"menu"}), r.calls_of_script("other"));
    EXPECT_EQ((names{"menu"}), r.calls_of_proc("Init()"));
    EXPECT_TRUE(r.xref.unresolved_scripts.empty());
    EXPECT_EQ("", r.out.text() + r.err.text());
}

TEST(ScriptReference, MissingScriptIsUnresolvedAgainstScriptAndProcedure) {
    run r;
    r.refer("tools");
    r.enter_procedure("Init()");
    // Four backslashes in the C++ source are two in the text. The name looked up is c:\app\menu,
    // with single ones.
    r.refer("C:\\\\APP\\\\MENU");

    EXPECT_EQ((names{"main"}), r.queued());
    EXPECT_EQ((names{"main"}), r.script_names());
    // An unresolved reference makes no call: it shows up only in the unresolved lists, for the
    // script and for the procedure alike.
    EXPECT_TRUE(r.calls_of_script("main").empty());
    EXPECT_TRUE(r.calls_of_proc("Init()").empty());
    // The text as written, lowercased, doubled backslashes still doubled.
    EXPECT_EQ((names{"c:\\\\app\\\\menu", "tools"}), r.unresolved());
    // The one reference to this text was made inside Init(), yet main is listed too: a reference
    // in a procedure is charged to both the procedure and its script.
    EXPECT_EQ((names{"Init()", "main"}), r.callers_of_unresolved("c:\\\\app\\\\menu"));
    EXPECT_EQ((names{"main"}), r.callers_of_unresolved("tools"));
}

TEST(ScriptReference, EveryReferenceIsKeptWithItsPlaceKindAndOutcome) {
    run r;
    r.fs.add_file("menu.sc", "");
    r.refer("MENU", reference_kind::play, 3);
    r.enter_procedure("Init()", 4);
    r.refer("gone", reference_kind::readlib, 5);
    r.refer("menu", reference_kind::autolib, 6);

    const std::deque<reference>& refs = r.xref.references;
    // One entry for each reference, in the order made, even when the target repeats. The assertion
    // stops the test before the indexing below could run past the end.
    ASSERT_EQ(3u, refs.size());
    EXPECT_EQ("menu", r.text_of(refs[0].target));
    EXPECT_EQ("main", r.text_of(refs[0].from.script));
    EXPECT_EQ(NO_NAME, refs[0].from.proc);
    EXPECT_EQ(3, refs[0].from.line);
    EXPECT_EQ(reference_kind::play, refs[0].kind);
    EXPECT_TRUE(refs[0].resolved);

    EXPECT_EQ("gone", r.text_of(refs[1].target));
    EXPECT_EQ("main", r.text_of(refs[1].from.script));
    EXPECT_EQ("Init()", r.text_of(refs[1].from.proc));
    EXPECT_EQ(5, refs[1].from.line);
    EXPECT_EQ(reference_kind::readlib, refs[1].kind);
    EXPECT_FALSE(refs[1].resolved);

    EXPECT_EQ("menu", r.text_of(refs[2].target));
    EXPECT_EQ(6, refs[2].from.line);
    EXPECT_EQ(reference_kind::autolib, refs[2].kind);
    EXPECT_TRUE(refs[2].resolved);
}

TEST(ScriptReference, LineOfTheAdditionalScriptsFileHasOnlyItsPseudoCaller) {
    run r;
    r.fs.add_file("menu.sc", "");
    // As the additional scripts file sets it: the pseudo-caller as written, not lowercased.
    r.rec.at.script = keep_name(r.xref.names, COMMAND_LINE);
    // Single backslashes here, so script_name_of drops the letter after each and looks for
    // c:\pp\enu. The reference is unresolved, so the text is recorded and not that shortened name.
    r.refer("c:\\app\\menu", reference_kind::additional_file);
    r.refer("menu", reference_kind::additional_file, 2);

    EXPECT_EQ((names{"c:\\app\\menu"}), r.unresolved());
    EXPECT_EQ((names{"*Command line*"}), r.callers_of_unresolved("c:\\app\\menu"));
    EXPECT_EQ((names{"main", "menu"}), r.queued());
    EXPECT_EQ((names{"*Command line*"}), r.callers_of_script("menu"));
    // main is in the queue but is not the current script here, so it gains no call.
    EXPECT_TRUE(r.calls_of_script("main").empty());
    ASSERT_EQ(2u, r.xref.references.size());
    EXPECT_EQ("*Command line*", r.text_of(r.xref.references[1].from.script));
    EXPECT_EQ(reference_kind::additional_file, r.xref.references[1].kind);
}

// One text, the files present and the expected outcome. Of the last two fields one is filled,
// except in the MAIN row: that script exists but is already queued, so nothing is added to either
// list.
struct reference_case {
    std::string text;        // the literal's text as the script writes it
    names files;             // present below the current directory
    std::string queued_name; // empty when the reference is unresolved
    std::string unresolved;  // the unresolved reference; empty when queued
};

// Must stand before the table, which reads it while being initialized; objects in one source file
// are initialized in order of definition. At 64 characters it shows that a long path component is
// not cut.
const std::string long_dir(64, 'd');

const reference_case reference_cases[] = {
    // A doubled backslash becomes one.
    {"app\\\\menu", {"app/menu.sc"}, "app\\menu", ""},
    {"a\\\\b\\\\c", {"a/b/c.sc"}, "a\\b\\c", ""},
    {"app/menu", {"app/menu.sc"}, "app/menu", ""},
    {long_dir + "\\\\tools", {long_dir + "/tools.sc"}, long_dir + "\\tools", ""},
    // A backslash before another character keeps the backslash and loses that character.
    {"x\\app\\menu", {"x/pp/enu.sc"}, "x\\pp\\enu", ""},
    {"app\\menu", {"app/menu.sc"}, "", "app\\menu"},
    // A trailing backslash is kept and ends the name.
    {"menu\\", {"menu/.sc"}, "menu\\", ""},
    {"menu\\\\", {"menu/.sc"}, "menu\\", ""},
    {"menu\\\\", {"menu.sc"}, "", "menu\\\\"},
    // Case does not matter, in any component.
    {"menu", {"MENU.SC"}, "menu", ""},
    {"APP\\\\MENU", {"App/Menu.Sc"}, "app\\menu", ""},
    // Another name for the same file is another script.
    {".\\\\main", {"main.sc"}, ".\\main", ""},
    {"MAIN", {"main.sc"}, "", ""},
    // A drive names nothing here, even where a folder of that name exists.
    {"c:\\\\app\\\\menu", {"c:/app/menu.sc"}, "", "c:\\\\app\\\\menu"},
    {"C:MENU", {"c:menu.sc", "MENU.SC"}, "", "c:menu"},
    // Only the name with ".sc" appended is looked for.
    {"menu.sc", {"menu.sc"}, "", "menu.sc"},
    {"menu", {"menu"}, "", "menu"},
};

TEST(ScriptReferenceName, FollowsTheBackslashRuleAndTheDosPathLookup) {
    for (const reference_case& c : reference_cases) {
        SCOPED_TRACE(c.text);
        // A fresh run for each row, since the queue, the known references and the files would
        // otherwise carry over into the next one.
        run r;
        for (const std::string& file : c.files)
            r.fs.add_file(file, "");
        r.refer(c.text);

        names want_queue{"main"};
        if (!c.queued_name.empty())
            want_queue.push_back(c.queued_name);
        EXPECT_EQ(want_queue, r.queued());
        if (!c.queued_name.empty()) {
            // The entry is found by the shortened name, the same one that was queued, and not by
            // the text as the script writes it.
            const script_entry* entry = find_script(r.xref, c.queued_name);
            ASSERT_NE(nullptr, entry);
            EXPECT_EQ(c.queued_name, entry->name);
            EXPECT_EQ((names{"main"}), names_of(r.xref, entry->called_by));
        }
        names want_unresolved;
        if (!c.unresolved.empty())
            want_unresolved.push_back(c.unresolved);
        EXPECT_EQ(want_unresolved, r.unresolved());
    }
}

// The lookup only asks whether the path is found, not what it is, so a folder is queued like a
// script file.
TEST(ScriptReference, DirectoryNamedLikeAScriptCountsAsExisting) {
    run r;
    r.fs.add_folder("x.sc");
    r.refer("X");

    EXPECT_EQ((names{"main", "x"}), r.queued());
    EXPECT_EQ((names{"main"}), r.callers_of_script("x"));
    EXPECT_TRUE(r.xref.unresolved_scripts.empty());
}

TEST(ScriptReference, DeviceNamedLikeAScriptCountsAsExisting) {
    run r;
    r.fs.add_other("pipe.sc");
    r.refer("pipe");

    EXPECT_EQ((names{"main", "pipe"}), r.queued());
    EXPECT_TRUE(r.xref.unresolved_scripts.empty());
}

// app/sub.sc stands beside the script making the reference and is still not found: the script's
// own folder plays no part in the lookup. begin_script does not queue the script either, so main
// stays alone.
TEST(ScriptReference, RelativeNameIsLookedUpFromTheCurrentDirectory) {
    run r;
    r.fs.add_file("app/menu.sc", "");
    r.fs.add_file("app/sub.sc", "");
    begin_script(r.rec, "app\\menu");
    r.refer("sub");

    EXPECT_EQ((names{"main"}), r.queued());
    EXPECT_EQ((names{"sub"}), r.unresolved());
    EXPECT_EQ((names{"app\\menu"}), r.callers_of_unresolved("sub"));
}

TEST(ScriptReference, MissingComponentLeavesTheReferenceUnresolved) {
    run r;
    r.fs.add_file("app/menu.sc", "");
    // First the folder is missing, then the file in a folder that exists; both end the same way.
    // The result is listed by name, not in the order referenced.
    r.refer("gone\\\\menu");
    r.refer("app\\\\gone");
    EXPECT_EQ((names{"main"}), r.queued());
    EXPECT_EQ((names{"app\\\\gone", "gone\\\\menu"}), r.unresolved());
}

// The same rules hold when the references come from scripts read by a whole run.
TEST(ScriptReference, WholeRunQueuesReadsAndListsWhatIsFound) {
    // main and menu play each other, so the run ends only because a script already queued is not
    // queued again. spare.sc exists but no script names it.
    memory_file_system fs;
    fs.add_file("main.sc", "PLAY \"Menu\"\r\nREADLIB \"tools\"\r\nPLAY \"app\\\\sub\"\r\n");
    fs.add_file("menu.sc", "PLAY \"main\"\r\n");
    fs.add_file("App/Sub.SC", "");
    fs.add_file("spare.sc", "");
    run_options options;
    options.first_script = "main";
    options.quiet = true;
    cross_reference xref;
    const run_outcome outcome = run_in_process(fs, options, xref);
    ASSERT_EQ(0, outcome.status) << outcome.out;

    names scripts;
    // The scripts come out by name, unlike the log below, which follows the queue.
    for (const auto& [key, entry] : xref.scripts)
        scripts.emplace_back(entry.name);
    EXPECT_EQ((names{"app\\sub", "main", "menu"}), scripts);
    // main has a caller besides menu: as the first script it is charged to *USER*.
    EXPECT_EQ((names{"*USER*", "menu"}), names_of(xref, find_script(xref, "main")->called_by));
    // The entry's name is lowercased, while its file keeps the case found in the file system.
    EXPECT_EQ("App/Sub.SC", find_script(xref, "app\\sub")->file);
    EXPECT_EQ((std::vector<std::string>{"spare"}), xref.unused_scripts);
    ASSERT_NE(nullptr, xref.unresolved_scripts.lookup(xref.names, "tools"));
    // The line count is the line feeds plus one, as numbering starts at 1: three in main.sc give
    // 4, and the empty script gives 1.
    EXPECT_EQ(">>main\n  4 lines\n\n>>menu\n  2 lines\n\n>>app\\sub\n  1 lines\n\n", outcome.log);
}

} // namespace
