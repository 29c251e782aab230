// The sets filled from the references after the reading: the same on any number of threads,
// each holding the form of a name that was read first.
#include "xref/reference_sets.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

place at(cross_reference& xref, std::string_view script, std::string_view proc = {}) {
    return {keep_name(xref.names, script), proc.empty() ? NO_NAME : keep_name(xref.names, proc), 1};
}
void plays(cross_reference& xref, const place& where, std::string name) {
    record_script_call(xref, where, name, reference_kind::play);
}
void calls(cross_reference& xref, const place& where, std::string name) {
    record_proc_call(xref, where, name);
}

// An application read in two halves: the sets may be filled after each, or once.
void first_half(cross_reference& xref) {
    add_first_script(xref, "MAIN");
    register_procedure(xref, at(xref, "MAIN"), keep_name(xref.names, "Init()"));
    plays(xref, at(xref, "MAIN", "Init()"), "menu");
    calls(xref, at(xref, "MAIN", "Init()"), "total");
    calls(xref, at(xref, "MAIN"), "TOTAL");
    record_unresolved_reference(xref, at(xref, "MAIN", "Init()"), "gone", reference_kind::play);
}
void second_half(cross_reference& xref) {
    // The first script by another form of its name, and a script that every menu plays.
    plays(xref, at(xref, "main"), "menu");
    plays(xref, at(xref, "menu"), "main");
    calls(xref, at(xref, "menu"), "Total");
    for (int i = 0; i < 40; ++i)
        plays(xref, at(xref, "menu" + std::to_string(i)), "lib");
    record_unresolved_reference(xref, at(xref, "menu"), "gone", reference_kind::readlib);
}

// Every set of every entry, a line each, in the order the entries were made.
std::vector<std::string> all_sets(cross_reference& xref) {
    std::vector<std::string> lines;
    const auto add = [&](const std::string& head, const name_set& set) {
        std::string line = head;
        for (const std::string& name : names_of(xref, set))
            line += " " + name;
        lines.push_back(line);
    };
    for (const script_entry& s : xref.scripts.made) {
        add(std::string(s.name) + " calls", s.calls);
        add(std::string(s.name) + " called by", s.called_by);
    }
    for (const proc_entry& p : xref.procs.made)
        add(std::string(p.name) + " calls", p.calls);
    for (const unresolved_entry& u : xref.unresolved_scripts.made)
        add(std::string(u.name) + " called by", u.called_by);
    return lines;
}

TEST(ReferenceSets, HoldWhatTheReferencesNameInTheFormReadFirst) {
    cross_reference xref;
    first_half(xref);
    second_half(xref);
    put_references_in_sets(xref);
    EXPECT_EQ((names{"Init()", "MAIN"}), names_of(xref, find_script(xref, "menu")->called_by));
    EXPECT_EQ((names{"*USER*", "menu"}), names_of(xref, find_script(xref, "main")->called_by));
    EXPECT_EQ((names{"menu", "Total"}), names_of(xref, find_script(xref, "MAIN")->calls));
    EXPECT_EQ((names{"menu", "Total"}), names_of(xref, find_proc(xref, "Init()")->calls));
    EXPECT_EQ((names{"main", "Total"}), names_of(xref, find_script(xref, "menu")->calls));
    EXPECT_EQ((names{"Init()", "MAIN", "menu"}),
              names_of(xref, xref.unresolved_scripts.made.front().called_by));
    EXPECT_EQ(40u, names_of(xref, find_script(xref, "lib")->called_by).size());
}

TEST(ReferenceSets, EveryThreadCountFillsTheSameSets) {
    cross_reference alone;
    first_half(alone);
    second_half(alone);
    put_references_in_sets(alone);
    for (const int threads : {2, 3, 8}) {
        cross_reference xref;
        first_half(xref);
        second_half(xref);
        worker_pool pool(threads);
        put_references_in_sets(xref, &pool);
        EXPECT_EQ(all_sets(alone), all_sets(xref)) << threads << " threads";
    }
}

TEST(ReferenceSets, FillingAfterEachHalfEqualsFillingOnce) {
    cross_reference xref;
    worker_pool pool(4);
    first_half(xref);
    put_references_in_sets(xref, &pool);
    second_half(xref);
    put_references_in_sets(xref, &pool);
    put_references_in_sets(xref, &pool); // nothing new: nothing added twice

    cross_reference once;
    first_half(once);
    second_half(once);
    put_references_in_sets(once);
    EXPECT_EQ(all_sets(once), all_sets(xref));
}

} // namespace
