// Recording scripts, procedures, calls and unresolved references.
#include "xref/registry.h"

#include "common/scan_state.h"
#include "recording.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Registry : public recording_test {
  protected:
    static const script_entry& script(const std::string& name) {
        const script_entry* entry = find_script(name);
        EXPECT_NE(nullptr, entry) << name;
        static const script_entry none;
        return entry != nullptr ? *entry : none;
    }
    static const proc_entry& proc(const std::string& name) {
        const proc_entry* entry = find_proc(name);
        EXPECT_NE(nullptr, entry) << name;
        static const proc_entry none;
        return entry != nullptr ? *entry : none;
    }
};

TEST_F(Registry, FirstScriptIsCalledByUser) {
    add_first_script("main");
    EXPECT_EQ(names{"*USER*"}, names_of(script("main").called_by));
    EXPECT_EQ(names{}, names_of(script("main").calls));
    EXPECT_EQ(1u, script_registry.size());
}

TEST_F(Registry, PlayingTwiceRecordsOnceOnEachSide) {
    add_first_script("main");
    reading("main");
    plays("menu");
    plays("MENU");
    EXPECT_EQ(names{"menu"}, names_of(script("main").calls));
    EXPECT_EQ(names{"main"}, names_of(script("menu").called_by));
    EXPECT_EQ(2u, script_registry.size());
}

TEST_F(Registry, PlayedNameIsLowercasedInPlace) {
    add_first_script("main");
    reading("main");
    std::string name = "SUB\\Menu";
    record_script_call(name);
    EXPECT_EQ("sub\\menu", name);
    EXPECT_EQ("sub\\menu", script("SUB\\MENU").name);
    EXPECT_EQ(names{"sub\\menu"}, names_of(script("main").calls));
}

TEST_F(Registry, FirstScriptKeepsItsTypedFormAndIsFoundInAnyCase) {
    add_first_script("MAIN");
    reading("main");
    plays("menu");
    reading("menu");
    plays("main");

    EXPECT_EQ(2u, script_registry.size());
    EXPECT_EQ("MAIN", script("main").name);
    EXPECT_EQ((names{"*USER*", "menu"}), names_of(script("main").called_by));
    // The scan records the lowercased caller, and finds MAIN's entry under it.
    EXPECT_EQ(names{"menu"}, names_of(script("MAIN").calls));
    EXPECT_EQ(names{"main"}, names_of(script("menu").calls));
}

TEST_F(Registry, SecondDefinitionKeepsTheFirstScript) {
    add_first_script("a");
    reading("a");
    plays("b");
    register_procedure("Init()");
    reading("a", "Init()");
    calls_proc("first()");

    reading("b");
    register_procedure("INIT()");
    reading("b", "Init()");
    calls_proc("second()");

    EXPECT_EQ(1u, proc_registry.size());
    EXPECT_EQ("a", proc("Init()").found_in);
    EXPECT_EQ("Init()", proc("init()").name);
    EXPECT_EQ((names{"First()", "Second()"}), names_of(proc("Init()").calls));
}

TEST_F(Registry, PlayInsideProcedureRecordsBothCallers) {
    add_first_script("main");
    reading("main");
    register_procedure("Init()");
    reading("main", "Init()");
    plays("menu");

    EXPECT_EQ((names{"Init()", "main"}), names_of(script("menu").called_by));
    EXPECT_EQ(names{"menu"}, names_of(script("main").calls));
    EXPECT_EQ(names{"menu"}, names_of(proc("Init()").calls));
}

TEST_F(Registry, ProcedureCallInsideProcedureGoesToBothCalls) {
    add_first_script("main");
    reading("main");
    register_procedure("Init()");
    reading("main", "Init()");
    calls_proc("TOTAL()");

    EXPECT_EQ(names{"Total()"}, names_of(script("main").calls));
    EXPECT_EQ(names{"Total()"}, names_of(proc("Init()").calls));
    // A call records nothing on the callee's side until the link pass.
    EXPECT_EQ(nullptr, find_proc("Total()"));
    EXPECT_EQ(names{}, names_of(proc("Init()").called_by));
}

TEST_F(Registry, ProcedureCallOutsideProcedureGoesToTheScriptOnly) {
    add_first_script("main");
    reading("main");
    register_procedure("Init()");
    reading("main");
    calls_proc("total()");
    EXPECT_EQ(names{"Total()"}, names_of(script("main").calls));
    EXPECT_EQ(names{}, names_of(proc("Init()").calls));
}

TEST_F(Registry, CommandLineCallerAddsNoCalls) {
    add_first_script("main");
    reading("*Command line*");
    plays("Report");

    EXPECT_EQ(names{"*Command line*"}, names_of(script("report").called_by));
    EXPECT_EQ(names{}, names_of(script("main").calls));
    EXPECT_EQ(names{}, names_of(script("report").calls));
    EXPECT_EQ(nullptr, find_script("*Command line*"));
    EXPECT_EQ(2u, script_registry.size());
}

TEST_F(Registry, FirstScriptAlsoListedOnCommandLine) {
    add_first_script("main");
    reading("*Command line*");
    plays("main");
    EXPECT_EQ((names{"*Command line*", "*USER*"}), names_of(script("main").called_by));
    EXPECT_EQ(names{}, names_of(script("main").calls));
}

TEST_F(Registry, ProcedureInFirstScriptTypedInCapitalsIsFoundInLowercase) {
    add_first_script("MAIN");
    reading("main"); // the run loop lowercases the current script name
    register_procedure("Init()");
    EXPECT_EQ("main", proc("Init()").found_in);
    EXPECT_EQ("MAIN", script("main").name);
}

TEST_F(Registry, UnresolvedReferencesCollectTheirCallers) {
    record_unresolved_script("Lib", "menu");
    record_unresolved_script("LIB", "main");
    record_unresolved_script("lib", "menu");
    record_unresolved_proc("Total()", "main");
    record_unresolved_proc("TOTAL()", "Init()");

    ASSERT_EQ(1u, unresolved_scripts.size());
    EXPECT_EQ("Lib", unresolved_scripts.begin()->second.name);
    EXPECT_EQ((names{"main", "menu"}), names_of(unresolved_scripts.begin()->second.called_by));
    ASSERT_EQ(1u, unresolved_procs.size());
    EXPECT_EQ("Total()", unresolved_procs.begin()->second.name);
    EXPECT_EQ((names{"Init()", "main"}), names_of(unresolved_procs.begin()->second.called_by));
    // Unresolved names are kept apart from the scripts and procedures.
    EXPECT_TRUE(script_registry.empty());
    EXPECT_TRUE(proc_registry.empty());
}

TEST_F(Registry, EntriesAreWalkedInNameOrder) {
    add_first_script("main");
    reading("main");
    for (const char* name : {"Zeta", "alpha", "_tool", "9lives", "Beta"})
        plays(name);
    names keys;
    for (const auto& [key, entry] : script_registry)
        keys.push_back(entry.name);
    EXPECT_EQ((names{"9lives", "_tool", "alpha", "beta", "main", "zeta"}), keys);
}

TEST_F(Registry, FindMissesAbsentNames) {
    add_first_script("main");
    reading("main");
    register_procedure("Init()");
    EXPECT_EQ(nullptr, find_script("mai"));
    EXPECT_EQ(nullptr, find_script("Init()"));
    EXPECT_EQ(nullptr, find_proc("main"));
    EXPECT_EQ(nullptr, find_proc("Init"));
}

} // namespace
