// The entries of a model: found by every name the answers print, held and named by references,
// and linked in the entry graph.
#include "xref/entries.h"

#include "recording_test_fixture.h"
#include "xref/link_pass.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

class Entries : public recording_test {
  protected:
    // main plays two scripts whose paths end alike and one in a folder of its own, reads
    // tools, calls Startup() (which calls Show()) and an undefined Gone(); the additional
    // scripts file names tools and a missing extra. oldmenu.sc is never reached.
    void SetUp() override {
        add_first_script(xref, "main");
        plays(at("main", {}, 1), "forms\\custform");
        plays(at("main", {}, 2), "old/custform");
        plays(at("main", {}, 3), "reports\\print");
        plays(at("main", {}, 4), "tools");
        defines(at("main", "Startup()", 5), "Startup()");
        calls(at("main", "Startup()", 6), "show()");
        calls(at("main", {}, 8), "Startup()");
        calls(at("main", {}, 9), "GONE()");
        calls(at("main", {}, 10), "Startup()");
        plays(at(COMMAND_LINE, {}, 1), "tools");
        record_unresolved_reference(xref, at(COMMAND_LINE, {}, 2), "extra",
                                    reference_kind::additional_file);
        defines(at("tools", "Show()", 1), "Show()");
        calls(at("forms\\custform", {}, 1), "Show()");
        plays(at("main", {}, 11), "lib\\/util");
        xref.unused_scripts = {"oldmenu"};
        link_calls(xref);
    }

    std::string shown(const entry_id& e) {
        return std::string(entry_type_name(e.type)) + " " + std::string(entry_name(xref, e));
    }
    std::vector<std::string> shown(const std::vector<entry_id>& entries) {
        std::vector<std::string> result;
        for (const entry_id& e : entries)
            result.push_back(shown(e));
        return result;
    }
    // The names of the vertices a list gives from the entry named.
    std::vector<std::string> listed_from(const vertex_lists& lists, std::string_view name) {
        std::vector<std::string> result;
        const std::vector<entry_id> found = find_entries(xref, name);
        EXPECT_EQ(1u, found.size()) << name;
        for (const std::uint32_t v : listed(lists, vertex_of(xref, found.at(0))))
            result.push_back(shown(xref.graph.entries[v]));
        return result;
    }
};

struct match_case {
    const char* name;
    std::vector<std::string> found;
    std::vector<std::string> candidates;
};

TEST_F(Entries, AScriptIsFoundAsItsNameOrFileIsWritten) {
    const match_case cases[] = {
        {"forms\\custform", {"script forms\\custform"}, {}},
        {"forms/custform", {"script forms\\custform"}, {}},
        {"FORMS/CUSTFORM.SC", {"script forms\\custform"}, {}},
        {"old\\custform", {"script old/custform"}, {}},
        // A path as DOS reads it: two separators as one.
        {"lib/util.sc", {"script lib\\/util"}, {}},
        {"lib\\\\util", {"script lib\\/util"}, {}},
        {"main.sc", {"script main"}, {}},
        {".\\main.SC", {"script main"}, {}},
        // By the last part of its path when no other script has it.
        {"print", {"script reports\\print"}, {}},
        {"PRINT.sc", {"script reports\\print"}, {}},
        {"custform", {}, {"script forms\\custform", "script old/custform"}},
        // An unused file, by its name or its file's.
        {"oldmenu", {"unused script oldmenu"}, {}},
        {"OLDMENU.SC", {"unused script oldmenu"}, {}},
        // A procedure with or without "()"; what is unresolved.
        {"show", {"procedure Show()"}, {}},
        {"gone()", {"unresolved procedure Gone()"}, {}},
        {"extra", {"unresolved script extra"}, {}},
        {"forms", {}, {}},
        {".sc", {}, {}},
        {"", {}, {}},
    };
    for (const match_case& c : cases) {
        SCOPED_TRACE(c.name);
        const name_match match = match_name(xref, c.name);
        EXPECT_EQ(c.found, shown(match.found));
        EXPECT_EQ(c.candidates, shown(match.candidates));
    }
}

TEST_F(Entries, ClosestNamesWeighTheFormsAScriptIsFoundBy) {
    EXPECT_EQ((std::vector<std::string>{"forms\\custform", "old/custform"}),
              closest_names(xref, "custfrom", 2));
    EXPECT_EQ((std::vector<std::string>{"reports\\print"}), closest_names(xref, "prnt.sc", 1));
}

TEST_F(Entries, AReferenceIsHeldByItsProcedureOrItsScriptAndNamesItsEntry) {
    std::vector<std::string> held;
    for (const reference& ref : xref.references)
        held.push_back(shown(holder_of(xref, ref.from)) + " -> " + shown(target_of(xref, ref)));
    EXPECT_EQ((std::vector<std::string>{
                  "script main -> script forms\\custform",
                  "script main -> script old/custform",
                  "script main -> script reports\\print",
                  "script main -> script tools",
                  "procedure Startup() -> procedure Show()",
                  "script main -> procedure Startup()",
                  "script main -> unresolved procedure Gone()",
                  "script main -> procedure Startup()",
                  "*Command line* *Command line* -> script tools",
                  "*Command line* *Command line* -> unresolved script extra",
                  "script forms\\custform -> procedure Show()",
                  "script main -> script lib\\/util",
              }),
              held);
}

TEST_F(Entries, TheGraphListsStatementsAndWhatTheReportsListsMakeEachTargetOnce) {
    // A script's statements are its top level's, each target once, in reading order.
    EXPECT_EQ(
        (std::vector<std::string>{"script forms\\custform", "script old/custform",
                                  "script reports\\print", "script tools", "procedure Startup()",
                                  "unresolved procedure Gone()", "script lib\\/util"}),
        listed_from(xref.graph.statements, "main"));
    EXPECT_EQ((std::vector<std::string>{"procedure Show()"}),
              listed_from(xref.graph.statements, "startup"));
    EXPECT_EQ((std::vector<std::string>{"procedure Startup()", "script forms\\custform"}),
              listed_from(xref.graph.stated_by, "show"));
    // As the lists say it, a script makes what its procedures make.
    EXPECT_EQ((std::vector<std::string>{"script forms\\custform", "script old/custform",
                                        "script reports\\print", "script tools", "procedure Show()",
                                        "procedure Startup()", "unresolved procedure Gone()",
                                        "script lib\\/util"}),
              listed_from(xref.graph.made, "main"));
    EXPECT_EQ((std::vector<std::string>{"*Command line* *Command line*", "script main"}),
              listed_from(xref.graph.made_by, "tools"));
    EXPECT_EQ((std::vector<std::string>{"*USER* *USER*"}), listed_from(xref.graph.made_by, "main"));
    EXPECT_EQ(NO_VERTEX, vertex_of(xref, find_entries(xref, "oldmenu").at(0)));
}

// A model large enough for the statement lists to be made on every thread: scripts whose
// procedures are defined in more than one script or left open into the next, so that one
// holder's statements lie far apart; holders that name a target again and again, and a few
// that name hundreds of targets each.
using wanted_lists = decltype(cross_reference::graph_wanted);

void read_random_application(cross_reference& xref, wanted_lists wanted, int threads) {
    xref.graph_wanted = wanted;
    add_first_script(xref, "main");
    std::mt19937 random(11);
    const auto name_of = [](const char* stem, unsigned n) { return stem + std::to_string(n); };
    for (unsigned s = 0; s < 400; ++s) {
        const std::string script = s == 0 ? "main" : name_of("script", s);
        std::string proc;
        // A procedure of the script before may still be open.
        if (s % 7 == 3)
            proc = name_of("Open", s - 1) + "()";
        const int statements = s % 50 == 1 ? 900 : 40;
        for (int i = 0; i < statements; ++i) {
            const unsigned pick = random() % 100;
            const place from{keep_name(xref.names, script),
                             proc.empty() ? NO_NAME : keep_name(xref.names, proc), i + 1};
            if (pick < 8) {
                // Procedures of a few shared names, defined again in script after script.
                proc = name_of("Proc", s % 5 == 0 ? random() % 20 : random() % 3000) + "()";
                if (i == statements - 1)
                    proc = name_of("Open", s) + "()";
                register_procedure(xref, {from.script, NO_NAME, i + 1},
                                   keep_name(xref.names, proc));
            } else if (pick < 12) {
                proc.clear();
            } else if (pick < 40) {
                std::string played = name_of("script", random() % (s % 50 == 1 ? 400 : 30));
                record_script_call(xref, from, played, reference_kind::play);
            } else {
                std::string called = name_of("proc", random() % (s % 50 == 1 ? 3000 : 60)) + "()";
                record_proc_call(xref, from, called);
            }
        }
    }
    worker_pool pool(threads);
    link_calls(xref, &pool);
}

void expect_same_lists(const vertex_lists& expected, const vertex_lists& got, int threads) {
    EXPECT_EQ(expected.start, got.start) << threads << " threads";
    EXPECT_EQ(expected.to, got.to) << threads << " threads";
}

TEST(EntryGraph, StatementListsMadeOnAnyThreadsAreThoseOfOne) {
    // Kept vertices for the other lists, or looked up for the statements alone.
    for (const wanted_lists wanted :
         {wanted_lists{true, true, true}, wanted_lists{true, false, false}}) {
        cross_reference alone;
        read_random_application(alone, wanted, 1);
        ASSERT_GT(alone.references.size(), 20000u);
        ASSERT_FALSE(alone.graph.statements.to.empty());
        EXPECT_EQ(wanted.stated_by, !alone.graph.stated_by.to.empty());
        for (const int threads : {2, 3, 8}) {
            cross_reference xref;
            read_random_application(xref, wanted, threads);
            expect_same_lists(alone.graph.statements, xref.graph.statements, threads);
            expect_same_lists(alone.graph.stated_by, xref.graph.stated_by, threads);
            expect_same_lists(alone.graph.made, xref.graph.made, threads);
        }
    }
}

TEST(EntriesFullNaming, ALongProcedureIsFoundByTheReportsName) {
    cross_reference xref;
    xref.naming = proc_naming::full;
    add_first_script(xref, "main");
    const place in_main{keep_name(xref.names, "main"), NO_NAME, 1};
    register_procedure(xref, in_main, keep_name(xref.names, "Averylongprocedurenameindeed()"));
    register_procedure(xref, in_main, keep_name(xref.names, "Averylongprocedurenameinside()"));
    link_calls(xref);
    const std::vector<entry_id> one = find_entries(xref, "AVERYLONGPROCEDURENAMEINDEED");
    ASSERT_EQ(1u, one.size());
    EXPECT_EQ("Averylongprocedurenameindeed()", entry_name(xref, one[0]));
    // The report's name of both: each is an answer.
    EXPECT_EQ(2u, find_entries(xref, "Averylongprocedurenamei()").size());
    EXPECT_EQ(2u, find_entries(xref, "averylongprocedurenamei").size());
}

} // namespace
