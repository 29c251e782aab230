// Script references: existing scripts queued and recorded, the rest unresolved.
#include "scan/script_reference.h"

#include "common/scan_state.h"
#include "run/script_queue.h"
#include "testing.h"
#include "xref/registry.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

names queued() { return names(queue.names.begin(), queue.names.end()); }

names unresolved_names() {
    names result;
    for (const auto& [name, entry] : unresolved_scripts)
        result.push_back(entry.name);
    return result;
}

// The scan of main has begun, as the run loop leaves it.
void start_main() {
    reset_state();
    enqueue_if_absent("main");
    add_first_script("main");
    scan.script_name = "main";
}

void enter_procedure(const std::string& name) {
    register_procedure(name);
    scan.proc_name = name;
}

void refer(std::string text) { script_reference(text); }

class ScriptReference : public ::testing::Test {
  protected:
    void SetUp() override { start_main(); }
    scratch_dir dir;
};

TEST_F(ScriptReference, ExistingScriptIsQueuedOnceAndRecordedPerCaller) {
    write_file("menu.sc", "");
    write_file("other.sc", "");
    std::string text = "MENU";
    script_reference(text);
    EXPECT_EQ("menu", text);
    refer("menu");
    enter_procedure("Init()");
    refer("Menu");
    scan.proc_name.clear();
    refer("other");
    scan.script_name = "other";
    refer("MENU");

    EXPECT_EQ((names{"main", "menu", "other"}), queued());
    ASSERT_NE(nullptr, find_script("menu"));
    EXPECT_EQ("menu", find_script("menu")->name);
    EXPECT_EQ((names{"Init()", "main", "other"}), names_of(find_script("menu")->called_by));
    EXPECT_EQ((names{"menu", "other"}), names_of(find_script("main")->calls));
    EXPECT_EQ((names{"menu"}), names_of(find_script("other")->calls));
    EXPECT_EQ((names{"menu"}), names_of(find_proc("Init()")->calls));
    EXPECT_TRUE(unresolved_scripts.empty());
}

TEST_F(ScriptReference, MissingScriptIsUnresolvedAgainstScriptAndProcedure) {
    refer("tools");
    enter_procedure("Init()");
    refer("C:\\\\APP\\\\MENU");

    EXPECT_EQ((names{"main"}), queued());
    EXPECT_EQ(1u, script_registry.size());
    EXPECT_TRUE(names_of(find_script("main")->calls).empty());
    EXPECT_TRUE(names_of(find_proc("Init()")->calls).empty());
    // The text as written, lowercased, doubled backslashes still doubled.
    EXPECT_EQ((names{"c:\\\\app\\\\menu", "tools"}), unresolved_names());
    EXPECT_EQ((names{"Init()", "main"}),
              names_of(unresolved_scripts.at("c:\\\\app\\\\menu").called_by));
    EXPECT_EQ((names{"main"}), names_of(unresolved_scripts.at("tools").called_by));
}

TEST_F(ScriptReference, LineOfTheAdditionalScriptsFileHasOnlyItsPseudoCaller) {
    write_file("menu.sc", "");
    scan.script_name = "*Command line*";
    refer("c:\\app\\menu");
    refer("menu");

    EXPECT_EQ((names{"c:\\app\\menu"}), unresolved_names());
    EXPECT_EQ((names{"*Command line*"}),
              names_of(unresolved_scripts.at("c:\\app\\menu").called_by));
    EXPECT_EQ((names{"main", "menu"}), queued());
    EXPECT_EQ((names{"*Command line*"}), names_of(find_script("menu")->called_by));
    EXPECT_TRUE(names_of(find_script("main")->calls).empty());
}

struct reference_case {
    std::string text;        // the literal's text as the script writes it
    names files;             // present below the current directory
    std::string queued_name; // empty when the reference is unresolved
    std::string unresolved;  // the unresolved reference; empty when queued
};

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
        scratch_dir dir;
        for (const std::string& file : c.files)
            write_file(file, "");
        start_main();
        refer(c.text);

        names want_queue{"main"};
        if (!c.queued_name.empty())
            want_queue.push_back(c.queued_name);
        EXPECT_EQ(want_queue, queued());
        if (!c.queued_name.empty()) {
            ASSERT_NE(nullptr, find_script(c.queued_name));
            EXPECT_EQ(c.queued_name, find_script(c.queued_name)->name);
            EXPECT_EQ((names{"main"}), names_of(find_script(c.queued_name)->called_by));
        }
        names want_unresolved;
        if (!c.unresolved.empty())
            want_unresolved.push_back(c.unresolved);
        EXPECT_EQ(want_unresolved, unresolved_names());
    }
}

TEST_F(ScriptReference, DirectoryNamedLikeAScriptCountsAsExisting) {
    std::filesystem::create_directory("x.sc");
    refer("X");

    EXPECT_EQ((names{"main", "x"}), queued());
    ASSERT_NE(nullptr, find_script("x"));
    EXPECT_EQ((names{"main"}), names_of(find_script("x")->called_by));
    EXPECT_TRUE(unresolved_scripts.empty());
}

TEST_F(ScriptReference, RelativeNameIsLookedUpFromTheCurrentDirectory) {
    write_file("app/menu.sc", "");
    write_file("app/sub.sc", "");
    scan.script_name = "app\\menu";
    refer("sub");

    EXPECT_EQ((names{"main"}), queued());
    EXPECT_EQ((names{"sub"}), unresolved_names());
}

} // namespace
