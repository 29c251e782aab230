// The link pass: procedure callers and calls of procedures defined nowhere.
#include "xref/link_pass.h"

#include "common/scan_state.h"
#include "recording.h"
#include "testing.h"
#include "xref/registry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The names a report would show: blanked ones left out.
names shown(const name_set& set) {
    names result;
    name_set_walk(set, [&](const name_node& node) {
        if (!node.blank)
            result.emplace_back(node.name());
    });
    return result;
}

class LinkPass : public recording_test {
  protected:
    static void defines(const std::string& proc) {
        register_procedure(proc);
        scan.proc_name = proc;
    }

    static const name_set& calls_of_script(const std::string& name) {
        const script_entry* entry = find_script(name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->calls : empty;
    }
    static const name_set& calls_of_proc(const std::string& name) {
        const proc_entry* entry = find_proc(name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->calls : empty;
    }
    static const name_set& callers_of_proc(const std::string& name) {
        const proc_entry* entry = find_proc(name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->called_by : empty;
    }
    static const name_set& callers_of_unresolved_proc(const std::string& name) {
        auto it = unresolved_procs.find(name);
        EXPECT_NE(unresolved_procs.end(), it) << name;
        return it != unresolved_procs.end() ? it->second.called_by : empty;
    }

    static inline const name_set empty{};
};

TEST_F(LinkPass, ProcedureDefinedInALaterScriptGetsItsCaller) {
    add_first_script("a");
    reading("a");
    plays("b");
    calls_proc("init()");
    reading("b");
    defines("Init()");

    link_calls();

    EXPECT_EQ(names{"a"}, shown(callers_of_proc("Init()")));
    EXPECT_EQ((names{"b", "Init()"}), shown(calls_of_script("a")));
    EXPECT_TRUE(unresolved_procs.empty());
}

TEST_F(LinkPass, ProcedureCallingItselfListsItselfAsCaller) {
    add_first_script("main");
    reading("main");
    defines("Count()");
    calls_proc("count()");

    link_calls();

    EXPECT_EQ((names{"Count()", "main"}), shown(callers_of_proc("Count()")));
    EXPECT_EQ(names{"Count()"}, shown(calls_of_proc("Count()")));
    EXPECT_TRUE(unresolved_procs.empty());
}

TEST_F(LinkPass, FirstScriptCallsCarryItsTypedName) {
    add_first_script("MAIN");
    reading("main");
    defines("Go()");
    reading("main");
    calls_proc("go()");
    calls_proc("gone()");
    plays("menu");

    link_calls();

    EXPECT_EQ(names{"MAIN"}, shown(callers_of_proc("Go()")));
    EXPECT_EQ(names{"MAIN"}, shown(callers_of_unresolved_proc("Gone()")));
    // Scripts are linked during the scan, with the lowercased caller.
    EXPECT_EQ(names{"main"}, shown(find_script("menu")->called_by));
    EXPECT_EQ((names{"Go()", "menu"}), shown(calls_of_script("main")));
}

TEST_F(LinkPass, ScriptNameWithParenthesisIsTakenForAProcedure) {
    add_first_script("main");
    reading("main");
    plays("a(1)");
    defines("Init()");
    plays("A(1)");

    link_calls();

    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("a(1)")));
    EXPECT_EQ(names{}, shown(calls_of_script("main")));
    EXPECT_EQ(names{}, shown(calls_of_proc("Init()")));
    EXPECT_TRUE(name_set_all_blank(calls_of_script("main")));
    // The script itself is still a script, with its own callers.
    ASSERT_NE(nullptr, find_script("a(1)"));
    EXPECT_EQ((names{"Init()", "main"}), shown(find_script("a(1)")->called_by));
    EXPECT_TRUE(unresolved_scripts.empty());
}

TEST_F(LinkPass, UndefinedProcedureIsBlankedFromEveryCallerAndMadeUnresolved) {
    add_first_script("main");
    reading("main");
    defines("Init()");
    calls_proc("total()");

    link_calls();

    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("Total()")));
    EXPECT_EQ(names{}, shown(calls_of_script("main")));
    EXPECT_EQ(names{}, shown(calls_of_proc("Init()")));
    // Total() was main's only call: main now calls nothing.
    EXPECT_TRUE(name_set_all_blank(calls_of_script("main")));
    EXPECT_TRUE(name_set_all_blank(calls_of_proc("Init()")));
    EXPECT_EQ(nullptr, find_proc("Total()"));
    EXPECT_EQ(names{}, shown(callers_of_proc("Init()")));
}

TEST_F(LinkPass, OnlyUndefinedCallsAreBlanked) {
    add_first_script("main");
    reading("main");
    defines("Init()");
    calls_proc("sum()");
    calls_proc("total()");
    plays("menu");
    reading("menu");
    defines("Sum()");

    link_calls();

    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_script("main")));
    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_proc("Init()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_proc("Sum()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("Total()")));
    EXPECT_EQ(1u, unresolved_procs.size());
}

TEST_F(LinkPass, ScriptCallsAreLeftAlone) {
    add_first_script("main");
    reading("main");
    plays("menu");
    plays("nosuch");

    link_calls();

    EXPECT_EQ((names{"menu", "nosuch"}), shown(calls_of_script("main")));
    EXPECT_TRUE(unresolved_procs.empty());
    EXPECT_TRUE(unresolved_scripts.empty());
}

} // namespace
