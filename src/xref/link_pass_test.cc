// The link pass: procedure callers and calls of procedures defined nowhere.
#include "xref/link_pass.h"

#include "recording_test_fixture.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// Each test records into a model of its own, as the scanner would, then links it.
class LinkPass : public recording_test {
  protected:
    // The names a report would show: blanked ones left out.
    names shown(const name_set& set) const {
        names result;
        name_set_walk(xref.names, set, [&](const name_node& node) {
            if (!is_blank(xref.names, node))
                result.emplace_back(xref.names.text(node.id));
        });
        return result;
    }
    const name_set& calls_of_script(std::string_view name) const {
        const script_entry* entry = find_script(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->calls : empty;
    }
    const name_set& callers_of_script(std::string_view name) const {
        const script_entry* entry = find_script(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->called_by : empty;
    }
    const name_set& calls_of_proc(std::string_view name) const {
        const proc_entry* entry = find_proc(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->calls : empty;
    }
    const name_set& callers_of_proc(std::string_view name) const {
        const proc_entry* entry = find_proc(xref, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->called_by : empty;
    }
    const name_set& callers_of_unresolved_proc(std::string_view name) const {
        const unresolved_entry* entry = xref.unresolved_procs.lookup(xref.names, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->called_by : empty;
    }

    const name_set empty{};
};

TEST_F(LinkPass, ProcedureDefinedInALaterScriptGetsItsCaller) {
    add_first_script(xref, "a");
    plays(at("a"), "b");
    calls(at("a"), "init()");
    defines(at("b"), "Init()");

    link_calls(xref);

    EXPECT_EQ(names{"a"}, shown(callers_of_proc("Init()")));
    EXPECT_EQ((names{"b", "Init()"}), shown(calls_of_script("a")));
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

TEST_F(LinkPass, ProcedureCallingItselfListsItselfAsCaller) {
    add_first_script(xref, "main");
    defines(at("main"), "Count()");
    calls(at("main", "Count()"), "count()");

    link_calls(xref);

    EXPECT_EQ((names{"Count()", "main"}), shown(callers_of_proc("Count()")));
    EXPECT_EQ(names{"Count()"}, shown(calls_of_proc("Count()")));
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

TEST_F(LinkPass, FirstScriptCallsCarryItsTypedName) {
    add_first_script(xref, "MAIN");
    defines(at("main"), "Go()");
    calls(at("main"), "go()");
    calls(at("main"), "gone()");
    plays(at("main"), "menu");

    link_calls(xref);

    EXPECT_EQ(names{"MAIN"}, shown(callers_of_proc("Go()")));
    EXPECT_EQ(names{"MAIN"}, shown(callers_of_unresolved_proc("Gone()")));
    // Scripts are linked during the scan, with the lowercased caller.
    EXPECT_EQ(names{"main"}, shown(callers_of_script("menu")));
    EXPECT_EQ((names{"Go()", "menu"}), shown(calls_of_script("main")));
}

TEST_F(LinkPass, ScriptNameWithParenthesisIsTakenForAProcedure) {
    add_first_script(xref, "main");
    plays(at("main"), "a(1)");
    defines(at("main"), "Init()");
    plays(at("main", "Init()"), "A(1)");

    link_calls(xref);

    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("a(1)")));
    EXPECT_EQ(names{}, shown(calls_of_script("main")));
    EXPECT_EQ(names{}, shown(calls_of_proc("Init()")));
    EXPECT_TRUE(name_set_all_blank(xref.names, calls_of_script("main")));
    // The script itself is still a script, with its own callers.
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_script("a(1)")));
    EXPECT_TRUE(xref.unresolved_scripts.empty());
    // Its references stay resolved: a script file was found.
    for (const reference& ref : xref.references)
        EXPECT_TRUE(ref.resolved);
}

TEST_F(LinkPass, UndefinedProcedureIsBlankedFromEveryCallerAndMadeUnresolved) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    calls(at("main", "Init()"), "total()");

    link_calls(xref);

    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("Total()")));
    EXPECT_EQ(names{}, shown(calls_of_script("main")));
    EXPECT_EQ(names{}, shown(calls_of_proc("Init()")));
    // Total() was main's only call: main now calls nothing.
    EXPECT_TRUE(name_set_all_blank(xref.names, calls_of_script("main")));
    EXPECT_TRUE(name_set_all_blank(xref.names, calls_of_proc("Init()")));
    EXPECT_EQ(nullptr, find_proc(xref, "Total()"));
    EXPECT_EQ(names{}, shown(callers_of_proc("Init()")));
}

TEST_F(LinkPass, OnlyUndefinedCallsAreBlanked) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    const place in_init = at("main", "Init()");
    calls(in_init, "sum()");
    calls(in_init, "total()");
    plays(in_init, "menu");
    defines(at("menu"), "Sum()");

    link_calls(xref);

    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_script("main")));
    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_proc("Init()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_proc("Sum()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("Total()")));
    EXPECT_EQ(1u, xref.unresolved_procs.size());
}

TEST_F(LinkPass, ScriptCallsAreLeftAlone) {
    add_first_script(xref, "main");
    plays(at("main"), "menu");
    plays(at("main"), "nosuch");

    link_calls(xref);

    EXPECT_EQ((names{"menu", "nosuch"}), shown(calls_of_script("main")));
    EXPECT_TRUE(xref.unresolved_procs.empty());
    EXPECT_TRUE(xref.unresolved_scripts.empty());
}

TEST_F(LinkPass, CallReferencesAreResolvedByTheDefinitions) {
    add_first_script(xref, "main");
    calls(at("main", "", 1), "later()"); // defined only further on
    calls(at("main", "", 2), "nowhere()");
    defines(at("main", "", 3), "Later()");
    calls(at("main", "Later()", 4), "LATER()");
    plays(at("main", "", 5), "menu");

    link_calls(xref);

    ASSERT_EQ(4u, xref.references.size());
    EXPECT_TRUE(xref.references[0].resolved);
    EXPECT_FALSE(xref.references[1].resolved);
    EXPECT_TRUE(xref.references[2].resolved);
    EXPECT_TRUE(xref.references[3].resolved); // a script, found when it was read
}

TEST_F(LinkPass, EveryCallerOfAnUndefinedProcedureIsListed) {
    add_first_script(xref, "main");
    plays(at("main"), "menu");
    calls(at("main"), "gone()");
    defines(at("menu"), "Show()");
    calls(at("menu", "Show()"), "gone()");
    calls(at("menu"), "gone()");

    link_calls(xref);

    EXPECT_EQ((names{"main", "menu", "Show()"}), shown(callers_of_unresolved_proc("Gone()")));
    EXPECT_EQ(names{"menu"}, shown(calls_of_script("main")));
    EXPECT_EQ(names{}, shown(calls_of_script("menu")));
    EXPECT_EQ(names{}, shown(calls_of_proc("Show()")));
}

TEST_F(LinkPass, EmptyModelLinksToNothing) {
    link_calls(xref);
    EXPECT_TRUE(xref.scripts.empty());
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

} // namespace
