// The link pass: procedure callers and calls of procedures defined nowhere.
#include "xref/link_pass.h"

#include "recording_test_fixture.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Each test records into a model of its own, as the scanner would, then links it.
class LinkPass : public recording_test {
  protected:
    // The names a report would show: blanked ones left out.
    names shown(const name_set& set) const {
        names result;
        // A blanked call stays in its set as a node, so the filter has to be applied here. The
        // result keeps the order of the walk, which the tests compare with lists written in name
        // order without regard to case.
        name_set_walk(xref.names, set, [&](const name_node& node) {
            if (!is_blank(xref.names, node))
                result.emplace_back(xref.names.text(node.id));
        });
        return result;
    }
    // EXPECT_NE records a failure but does not end the test, so there must still be a set to
    // return a reference to when the entry is missing. The same holds for the accessors that
    // follow.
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
    // Undefined procedures have a registry of their own. The lookup goes by fold, so Gone() finds
    // an entry whose call was written gone().
    const name_set& callers_of_unresolved_proc(std::string_view name) const {
        const unresolved_entry* entry = xref.unresolved_procs.lookup(xref.names, name);
        EXPECT_NE(nullptr, entry) << name;
        return entry != nullptr ? entry->called_by : empty;
    }

    // What the name stands for in the set; none when the set does not hold it.
    name_target target_in(const name_set& set, std::string_view name) const {
        // Blanked nodes are found as well, unlike in shown(). A name the set does not hold fails
        // the test, so an expected none still proves that the name is listed.
        const name_node* node = name_set_find(xref.names, set, name);
        EXPECT_NE(nullptr, node) << name;
        return node != nullptr ? node->target : name_target::none;
    }

    // A member and not a local, because the accessors return a reference to it that must outlive
    // their call.
    const name_set empty{};
};

// Script a calls init() before b, which defines it, is read. The link runs after all recording and
// looks the call up by fold, so neither the order of reading nor the case of the call matters.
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

// The call is made inside Count(), and the expected lists show it recorded for the procedure and
// for the script around it. The link thus meets two callers, main and Count(), and adds both to
// the one callers list.
TEST_F(LinkPass, ProcedureCallingItselfListsItselfAsCaller) {
    add_first_script(xref, "main");
    defines(at("main"), "Count()");
    calls(at("main", "Count()"), "count()");

    link_calls(xref);

    EXPECT_EQ((names{"Count()", "main"}), shown(callers_of_proc("Count()")));
    EXPECT_EQ(names{"Count()"}, shown(calls_of_proc("Count()")));
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

// The link takes the caller's name from the id its registry keeps for the entry, here the form
// MAIN given to add_first_script, though every later place says main.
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
    // The call of gone() is still a node of this set, but the link blanked it, so only two names
    // are shown.
    EXPECT_EQ((names{"Go()", "menu"}), shown(calls_of_script("main")));
}

// callee_target tests for "(" before it looks at the scripts. No procedure has the fold of a(1),
// so the call becomes an unresolved procedure although a script of that name exists. A(1) shares
// that fold, so both callers end up in one unresolved entry.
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

// One call inside Init() is held by two calls lists, main's and Init()'s. Each caller's own node
// must be blanked, and each caller must be added to the unresolved entry.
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
    // The undefined procedure gets its entry in unresolved_procs alone; the registry of defined
    // procedures must not gain one.
    EXPECT_EQ(nullptr, find_proc(xref, "Total()"));
    // Defining Init() does not count as calling it, so main is not among its callers.
    EXPECT_EQ(names{}, shown(callers_of_proc("Init()")));
}

// Blanking goes node by node: of the three names called in Init(), total() alone is undefined, and
// sum() and menu must stay shown in both lists.
TEST_F(LinkPass, OnlyUndefinedCallsAreBlanked) {
    add_first_script(xref, "main");
    defines(at("main"), "Init()");
    const place in_init = at("main", "Init()");
    calls(in_init, "sum()");
    calls(in_init, "total()");
    plays(in_init, "menu");
    defines(at("menu"), "Sum()");

    link_calls(xref);

    // Name order ignores case: menu comes before Sum(), although a byte comparison would put the
    // capital S first.
    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_script("main")));
    EXPECT_EQ((names{"menu", "Sum()"}), shown(calls_of_proc("Init()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_proc("Sum()")));
    EXPECT_EQ((names{"Init()", "main"}), shown(callers_of_unresolved_proc("Total()")));
    // Two callers of total() share one entry, as the registry is keyed by fold.
    EXPECT_EQ(1u, xref.unresolved_procs.size());
}

// A name without "(" is a script or nothing to callee_target, and find_links passes over both, so
// the link neither blanks these names nor makes entries for them.
TEST_F(LinkPass, ScriptCallsAreLeftAlone) {
    add_first_script(xref, "main");
    plays(at("main"), "menu");
    plays(at("main"), "nosuch");

    link_calls(xref);

    EXPECT_EQ((names{"menu", "nosuch"}), shown(calls_of_script("main")));
    EXPECT_TRUE(xref.unresolved_procs.empty());
    EXPECT_TRUE(xref.unresolved_scripts.empty());
}

// The link decides resolved anew for references of kind proc_call and leaves the others as they
// were recorded.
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

// The script menu reaches gone() twice, by its own call and by the one inside Show(), yet a
// callers list holds a fold once. The result is main, menu and Show().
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

// One application with a name of every kind in its lists: scripts, procedures, pseudo-callers,
// a script named with "(", a call of a procedure defined nowhere, an unresolved script.
class LinkPassTargets : public LinkPass {
  protected:
    // The model is linked, and so frozen, before each test body starts; the tests read targets and
    // numbers that exist only after that.
    void SetUp() override {
        add_first_script(xref, "main");
        const place command_line = at(COMMAND_LINE, "", 1);
        std::string extra = "extra";
        record_script_call(xref, command_line, extra, reference_kind::additional_file);
        plays(at("main"), "a(1)");
        defines(at("main"), "Init()");
        plays(at("main", "Init()"), "menu");
        calls(at("main"), "init()");
        calls(at("menu"), "gone()");
        calls(at("main", "Init()"), "gone()");
        plays(at("a(1)"), "menu");
        // The missing script is recorded straight into unresolved_scripts with menu as its caller.
        // The link does not make such entries; it only sorts, resolves and numbers them in the
        // freeze.
        record_unresolved_reference(xref, at("menu"), "lost", reference_kind::play);
        link_calls(xref);
    }
};

// The targets are set by the freeze, after the link has blanked the undefined calls. Blanked nodes
// get a target too, so a(1) and Gone() are both blank and resolved.
TEST_F(LinkPassTargets, CallsListsHoldScriptsProceduresAndBlankedUndefinedCalls) {
    EXPECT_EQ(name_target::procedure, target_in(calls_of_script("main"), "Init()"));
    EXPECT_EQ(name_target::script, target_in(calls_of_proc("Init()"), "menu"));
    // Named with "(", a script is called as a procedure, which nothing defines.
    EXPECT_EQ(name_target::unresolved_procedure, target_in(calls_of_script("main"), "a(1)"));
    EXPECT_TRUE(name_set_find(xref.names, calls_of_script("main"), "a(1)")->blank);
    EXPECT_EQ(name_target::unresolved_procedure, target_in(calls_of_script("menu"), "Gone()"));
    EXPECT_TRUE(name_set_find(xref.names, calls_of_script("menu"), "Gone()")->blank);
}

// caller_target_of checks the pseudo-callers first, then a defined procedure with "(", then the
// scripts. The name a(1) is held by both scripts and unresolved_procs, and the order of the
// lookups makes it a script here.
TEST_F(LinkPassTargets, CallerListsHoldPseudoCallersScriptsAndProcedures) {
    EXPECT_EQ(name_target::user, target_in(callers_of_script("main"), USER));
    EXPECT_EQ(name_target::command_line, target_in(callers_of_script("extra"), COMMAND_LINE));
    EXPECT_EQ(name_target::procedure, target_in(callers_of_script("menu"), "Init()"));
    // As a caller, the script named with "(" is the script.
    EXPECT_EQ(name_target::script, target_in(callers_of_script("menu"), "a(1)"));
    EXPECT_EQ(name_target::script, target_in(callers_of_proc("Init()"), "main"));
    EXPECT_EQ(name_target::script, target_in(callers_of_unresolved_proc("a(1)"), "main"));
    EXPECT_EQ(name_target::procedure, target_in(callers_of_unresolved_proc("Gone()"), "Init()"));
    const unresolved_entry* lost = xref.unresolved_scripts.lookup(xref.names, "lost");
    ASSERT_NE(nullptr, lost);
    EXPECT_EQ(name_target::script, target_in(lost->called_by, "menu"));
}

TEST_F(LinkPassTargets, EveryListIsSortedAndEveryNameResolved) {
    const auto check = [&](const name_set& set) {
        EXPECT_TRUE(set.sorted);
        // Strictly less, so this also proves that no two names of a set differ in case alone.
        for (std::size_t i = 1; i < set.nodes.size(); ++i) {
            EXPECT_LT(name_compare(xref.names.text(set.nodes[i - 1].id),
                                   xref.names.text(set.nodes[i].id)),
                      0);
        }
        // The target none is left for a name without an entry of any kind; every name in this
        // model has one.
        for (const name_node& node : set.nodes)
            EXPECT_NE(name_target::none, node.target) << xref.names.text(node.id);
    };
    for (const auto& [key, entry] : xref.scripts) {
        check(entry.calls);
        check(entry.called_by);
    }
    for (const auto& [key, entry] : xref.procs) {
        check(entry.calls);
        check(entry.called_by);
    }
    for (const auto& [key, entry] : xref.unresolved_scripts)
        check(entry.called_by);
    for (const auto& [key, entry] : xref.unresolved_procs)
        check(entry.called_by);
}

TEST_F(LinkPassTargets, EntriesAreNumberedInNameOrderWithinTheirKind) {
    // Numbers are indexed by fold, so any spelling of a name will do: MAIN gives the place of
    // main, 2, after a(1) at 0 and extra at 1.
    const auto number = [&](name_target target, std::string_view name) {
        return target_number(xref, target, find_fold(xref.names, name));
    };
    // Scripts a(1) extra main menu; procedure Init(); unresolved lost; unresolved A(1) Gone().
    EXPECT_EQ(0u, number(name_target::script, "a(1)"));
    EXPECT_EQ(2u, number(name_target::script, "MAIN"));
    EXPECT_EQ(3u, number(name_target::script, "menu"));
    EXPECT_EQ(0u, number(name_target::procedure, "init()"));
    EXPECT_EQ(0u, number(name_target::unresolved_script, "lost"));
    EXPECT_EQ(0u, number(name_target::unresolved_procedure, "a(1)"));
    EXPECT_EQ(1u, number(name_target::unresolved_procedure, "Gone()"));
    // A name has a number only among the entries of its own kind.
    EXPECT_EQ(NO_NAME, number(name_target::procedure, "menu"));
    // The name a(1) has a number among the scripts and another among the undefined procedures, but
    // none among the unresolved scripts.
    EXPECT_EQ(NO_NAME, number(name_target::unresolved_script, "a(1)"));
    EXPECT_EQ(NO_NAME, number(name_target::user, USER));
    EXPECT_EQ(NO_NAME, number(name_target::script, "nosuch"));
}

// keep_name gives each text the id that caller_target needs. Keeping a name makes no entry, so
// "nothing" falls through every lookup to none, while lost and Gone() are found by the last two.
TEST_F(LinkPassTargets, NamesOutsideTheListsFollowTheCallersRule) {
    const auto target = [&](std::string_view name) {
        return caller_target(xref, keep_name(xref.names, name));
    };
    EXPECT_EQ(name_target::script, target("main"));
    EXPECT_EQ(name_target::script, target("a(1)"));
    EXPECT_EQ(name_target::procedure, target("Init()"));
    EXPECT_EQ(name_target::user, target(USER));
    EXPECT_EQ(name_target::command_line, target(COMMAND_LINE));
    EXPECT_EQ(name_target::unresolved_script, target("lost"));
    EXPECT_EQ(name_target::unresolved_procedure, target("Gone()"));
    EXPECT_EQ(name_target::none, target("nothing"));
}

// A script may be played by the name of a pseudo-caller: called, it is that script; calling,
// it is taken for the pseudo-caller, which the report cannot tell from it either.
TEST_F(LinkPass, ScriptNamedLikeAPseudoCallerIsAScriptWhenCalled) {
    add_first_script(xref, "main");
    plays(at("main"), "*USER*");
    link_calls(xref);
    // callee_target has no check for pseudo-callers, so the call is looked up among the scripts;
    // caller_target_of makes that check before any lookup.
    EXPECT_EQ(name_target::script, target_in(calls_of_script("main"), "*user*"));
    EXPECT_EQ(name_target::user, target_in(callers_of_script("main"), USER));
}

// A model filled by hand, without the link: the freeze alone sorts and resolves it, and leaves
// every name listed.
TEST_F(LinkPass, FreezeAloneSortsAndResolvesWithoutBlanking) {
    // The reference main is used again after the entry for menu is made, so the registry must not
    // move its entries as it grows. The freeze depends on this too: reg.ordered holds pointers to
    // them.
    script_entry& main = xref.scripts.entry_of(xref.names, "main");
    name_set_insert(xref.names, main.calls, "menu");
    name_set_insert(xref.names, main.calls, "Gone()");
    name_set_insert(xref.names, main.calls, "b");
    xref.scripts.entry_of(xref.names, "menu");
    EXPECT_FALSE(main.calls.sorted);

    freeze_model(xref);

    EXPECT_EQ((names{"b", "Gone()", "menu"}), shown(main.calls));
    EXPECT_EQ(name_target::script, target_in(main.calls, "menu"));
    EXPECT_EQ(name_target::none, target_in(main.calls, "b")); // no entry of that name
    // The target follows from the "(" and the absence of a defined procedure. It needs no entry in
    // unresolved_procs, which stays empty because recording callers is the link's work, not the
    // freeze's.
    EXPECT_EQ(name_target::unresolved_procedure, target_in(main.calls, "Gone()"));
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

// Without a pool the link runs as a single range of callers, and with no entries that range is
// empty.
TEST_F(LinkPass, EmptyModelLinksToNothing) {
    link_calls(xref);
    EXPECT_TRUE(xref.scripts.empty());
    EXPECT_TRUE(xref.unresolved_procs.empty());
}

// Entries are made in reading order and put in name order when the model is frozen; a
// registry large enough to be sorted on every thread gets the order and the numbers that one
// thread gives. The names share long prefixes and differ in case, digits and symbols.
TEST(LinkPassOrder, LargeRegistriesAreListedInOneNameOrderOnAnyThreads) {
    // Builds the same model for any number of threads, links it and returns the names of three
    // registries in their listed order.
    const auto listed = [](int threads) {
        cross_reference xref;
        add_first_script(xref, "main");
        const place from{keep_name(xref.names, "main"), NO_NAME, 1};
        // The fixed seed gives both runs the same sequence, so a difference between their results
        // can come only from the threads.
        std::mt19937 random(7);
        for (int i = 0; i < 20000; ++i) {
            // Draws repeat, so some calls meet an entry already made. The suffix added on every
            // third round lets one name be the whole beginning of another, a case the order has to
            // settle.
            std::string name = "library_module_" + std::to_string(random() % 50000);
            if (i % 3 == 0)
                name += "_x";
            record_script_call(xref, from, name, reference_kind::play);
            // As 9001 is odd, a number comes back with the other spelling: round 0 gives ShowForm0
            // and round 9001 gives showform_0. After 18002 rounds each number from 0 to 9000 has
            // had both.
            std::string call = (i % 2 == 0 ? "ShowForm" : "showform_") + std::to_string(i % 9001);
            record_proc_call(xref, from, call);
            register_procedure(
                xref, {from.script, NO_NAME, 2},
                keep_name(xref.names, "Proc_" + std::to_string(random() % 30000) + "()"));
        }
        // The count selects the path: with one thread the registries go through std::sort and
        // link_alone, with four through parallel_stable_sort and link_on_threads.
        worker_pool pool(threads);
        link_calls(xref, &pool);
        // Copies of the texts, because the model they belong to is destroyed when the lambda
        // returns.
        std::vector<std::string> order;
        const auto list = [&](const auto& reg, name_target target) {
            std::string_view previous;
            for (std::size_t i = 0; i < reg.ordered.size(); ++i) {
                const std::string_view name = reg.ordered[i]->name;
                if (i > 0) {
                    EXPECT_LT(name_compare(previous, name), 0) << name;
                }
                // An entry's number must be its index in the ordered list; list_in_order fills
                // both in the same loop.
                EXPECT_EQ(i, target_number(xref, target, find_fold(xref.names, name))) << name;
                previous = name;
                order.emplace_back(name);
            }
            // With the strict order checked above, equal sizes mean that no entry was left out or
            // listed twice.
            EXPECT_EQ(reg.size(), reg.ordered.size());
        };
        list(xref.scripts, name_target::script);
        list(xref.procs, name_target::procedure);
        list(xref.unresolved_procs, name_target::unresolved_procedure);
        return order;
    };
    const std::vector<std::string> alone = listed(1);
    // Guards the test itself: with few entries the comparison below would say little about sorting
    // on several threads.
    EXPECT_GT(alone.size(), 30000u);
    // The strings are compared exactly, so the kept spelling of each entry must agree as well as
    // its place. The calls and callers lists are not compared here.
    EXPECT_EQ(alone, listed(4));
}

} // namespace
