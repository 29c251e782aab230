// Dead code: what nothing live leads to.
#include "xref/liveness.h"

#include "recording_test_fixture.h"
#include "xref/link_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each test records a few definitions, calls and plays by hand, then has dead() link them, run the
// marking and return the names left dead. Everything must be recorded before dead() is called,
// since the link precedes the walk over the graph. Places with an empty procedure name stand for
// the top level of a script.
class Liveness : public recording_test {
  protected:
    // The dead entries after the link and the walk, scripts then procedures, in name order.
    std::vector<std::string> dead(const std::vector<std::string>& also_live = {}) {
        link_calls(xref);
        mark_dead_code(xref, also_live);
        std::vector<std::string> result;
        for (const auto& [key, s] : xref.scripts)
            if (s.dead)
                result.emplace_back(s.name);
        for (const auto& [key, p] : xref.procs)
            if (p.dead)
                result.emplace_back(p.name);
        return result;
    }
};

TEST_F(Liveness, ProcedureCalledOnlyFromADeadProcedureIsDead) {
    add_first_script(xref, "main");
    defines(at("main", "Unused()", 2), "Unused()");
    calls(at("main", "Unused()", 3), "Inner()");
    defines(at("main", "Inner()", 5), "Inner()");
    // Inner() has a caller and is still dead: having a caller is not enough, the caller must be
    // live.
    EXPECT_EQ((std::vector<std::string>{"Inner()", "Unused()"}), dead());
}

TEST_F(Liveness, LibraryReadOnlyFromDeadCodeIsDead) {
    add_first_script(xref, "main");
    defines(at("main", "Unused()", 2), "Unused()");
    record_script_call(xref, at("main", "Unused()", 3), *std::make_unique<std::string>("lib"),
                       reference_kind::readlib);
    plays(at("main", {}, 6), "menu");
    // Scripts are collected before procedures, so lib precedes Unused(). The play of menu stands
    // at the top level of main, which keeps menu out of the list.
    EXPECT_EQ((std::vector<std::string>{"lib", "Unused()"}), dead());
}

TEST_F(Liveness, DeadProcedureCallingALiveOneLeavesItLive) {
    add_first_script(xref, "main");
    defines(at("main", "Live()", 2), "Live()");
    defines(at("main", "Unused()", 4), "Unused()");
    calls(at("main", "Unused()", 5), "Live()");
    // This top-level call alone makes Live() live; the one inside Unused() adds nothing.
    calls(at("main", {}, 7), "Live()");
    EXPECT_EQ((std::vector<std::string>{"Unused()"}), dead());
}

TEST_F(Liveness, ProblemStatementsAreCountedOnlyInLiveCode) {
    add_first_script(xref, "main");
    defines(at("main", "Unused()", 2), "Unused()");
    record_problem(xref, at("main", "Unused()", 3), statement_kind::play);
    record_problem(xref, at("main", {}, 5), statement_kind::readlib);
    record_problem(xref, at("main", {}, 6), statement_kind::autolib);
    // Called for its marking; the returned names are not needed.
    dead();
    const dead_count count = count_dead_code(xref);
    EXPECT_EQ(0, count.scripts);
    EXPECT_EQ(1, count.procedures);
    // Of three problems, the one at 3 is inside dead Unused(); those at 5 and 6 are at the top
    // level of main, giving 2.
    EXPECT_EQ(2, count.live_problems);
}

TEST_F(Liveness, EntryPointsAndTheAdditionalScriptsFileAreLive) {
    add_first_script(xref, "main");
    plays(at(COMMAND_LINE, {}, 1), "extra");
    // Another entry point, as every script of the folder is one with --all.
    name_set_insert(xref.names, xref.scripts.entry_of(xref.names, "other").called_by, USER);
    plays(at("other", {}, 2), "lib");
    plays(at("unplayed", {}, 2), "lib2");
    // OTHER finds the entry other because names are matched by fold, and through it lib is live.
    // Nothing plays unplayed, so its play of lib2 does not count.
    EXPECT_EQ((std::vector<std::string>{"lib2"}), dead({"OTHER"}));
}

TEST_F(Liveness, ALongChainIsWalkedWithoutRecursion) {
    add_first_script(xref, "s0");
    // Builds s0 to s100000, each playing the next; a recursive walk would nest one call per link.
    for (int i = 0; i < 100000; ++i)
        plays(at("s" + std::to_string(i), {}, 1), "s" + std::to_string(i + 1));
    EXPECT_EQ((std::vector<std::string>{}), dead());
}

} // namespace
