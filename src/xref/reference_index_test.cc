// The references of a model by caller and target.
#include "xref/reference_index.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

// Records a few references at chosen script, procedure and line, indexes them, and compares what
// the index returns for a caller and a target with the lines expected. The line number serves as
// each reference's mark: an index entry gives the reference's number, and that number leads
// through xref.references back to the line. A test has to do its recording first and call
// index_references last, since the lookups read index and xref together and index is not refreshed
// by later recording. The last test asks through a walk instead of separate lookups.
class ReferenceIndex : public ::testing::Test {
  protected:
    // An empty proc becomes NO_NAME, a place in the script outside any procedure. Both names are
    // kept on the way, so merely naming a place adds them to xref.names.
    place at(std::string_view script, std::string_view proc, int line) {
        return {keep_name(xref.names, script), proc.empty() ? NO_NAME : keep_name(xref.names, proc),
                line};
    }
    void plays(const place& where, std::string name) {
        record_script_call(xref, where, name, reference_kind::play);
    }
    void calls(const place& where, std::string name) { record_proc_call(xref, where, name); }

    // The lines of the references caller made to target, in the order found.
    std::vector<int> lines_between(std::string_view caller, std::string_view target) const {
        std::vector<int> lines;
        // The key is the target's fold, the same for every entry found here, so only the number is
        // of use. The order is left as found, because the tests check it too.
        for (const auto& [key, number] : references_between(index, xref, caller, target))
            lines.push_back(xref.references[number].from.line);
        return lines;
    }

    cross_reference xref;
    reference_index index;
};

using lines = std::vector<int>;

TEST_F(ReferenceIndex, EmptyModelHasNoEntries) {
    index = index_references(xref);
    EXPECT_TRUE(index.entries.empty());
    EXPECT_EQ(lines{}, lines_between("main", "menu"));
}

TEST_F(ReferenceIndex, FindsEveryReferenceOfACallerToATargetInReadingOrder) {
    add_first_script(xref, "main");
    plays(at("main", "", 3), "menu");
    plays(at("main", "", 5), "lib");
    plays(at("main", "", 8), "MENU");
    plays(at("lib", "", 1), "menu");
    plays(at("main", "", 12), "menu");
    index = index_references(xref);

    EXPECT_EQ((lines{3, 8, 12}), lines_between("main", "menu"));
    EXPECT_EQ(lines{5}, lines_between("main", "lib"));
    EXPECT_EQ(lines{1}, lines_between("lib", "menu"));
    // The direction counts: main plays menu, but menu plays nothing.
    EXPECT_EQ(lines{}, lines_between("menu", "main"));
    EXPECT_EQ(lines{}, lines_between("lib", "lib"));
}

TEST_F(ReferenceIndex, NamesAreFoundWithoutRegardToCase) {
    add_first_script(xref, "MAIN"); // read as main
    plays(at("main", "", 2), "menu");
    calls(at("main", "", 4), "init()");
    index = index_references(xref);

    EXPECT_EQ(lines{2}, lines_between("MAIN", "Menu"));
    EXPECT_EQ(lines{2}, lines_between("main", "MENU"));
    EXPECT_EQ(lines{4}, lines_between("Main", "INIT()"));
}

TEST_F(ReferenceIndex, ReferenceInsideAProcedureIsHeldUnderBothCallers) {
    add_first_script(xref, "main");
    // Registering a procedure is not a reference, so it adds nothing to the count of entries
    // below.
    register_procedure(xref, at("main", "", 1), keep_name(xref.names, "Init()"));
    plays(at("main", "Init()", 2), "menu");
    calls(at("main", "Init()", 3), "total()");
    plays(at("main", "", 5), "menu");
    index = index_references(xref);

    EXPECT_EQ(5u, index.entries.size()); // three references, two of them inside Init()
    EXPECT_EQ((lines{2, 5}), lines_between("main", "menu"));
    EXPECT_EQ(lines{2}, lines_between("Init()", "menu"));
    EXPECT_EQ(lines{3}, lines_between("main", "Total()"));
    EXPECT_EQ(lines{3}, lines_between("Init()", "Total()"));
}

TEST_F(ReferenceIndex, HoldsUnresolvedAndCommandLineReferences) {
    add_first_script(xref, "main");
    std::string lib = "lib";
    record_script_call(xref, at(COMMAND_LINE, "", 4), lib, reference_kind::additional_file);
    record_unresolved_reference(xref, at("main", "", 7), "nosuch", reference_kind::readlib);
    index = index_references(xref);

    EXPECT_EQ(lines{4}, lines_between(COMMAND_LINE, "lib"));
    EXPECT_EQ(lines{7}, lines_between("main", "NOSUCH"));
    const auto found = references_between(index, xref, "main", "nosuch");
    ASSERT_EQ(1u, found.size());
    // The command line's reference was recorded first and has number 0, so this one is 1. Entries
    // keep the model's numbering, not a position within their caller.
    EXPECT_EQ(1u, found[0].second); // the number of the reference in the model
    EXPECT_FALSE(xref.references[found[0].second].resolved);
}

TEST_F(ReferenceIndex, UnknownNamesFindNothing) {
    add_first_script(xref, "main");
    plays(at("main", "", 2), "menu");
    // Unlike "nosuch", this name has a fold, so the lookups below reach the index itself and must
    // find an empty range there, both as target and as caller.
    keep_name(xref.names, "kept"); // a name of the model that nothing refers to
    index = index_references(xref);

    EXPECT_EQ(lines{}, lines_between("nosuch", "menu"));
    EXPECT_EQ(lines{}, lines_between("main", "nosuch"));
    EXPECT_EQ(lines{}, lines_between("main", "kept"));
    EXPECT_EQ(lines{}, lines_between("kept", "menu"));
    EXPECT_EQ(lines{}, lines_between("", ""));
}

TEST_F(ReferenceIndex, EachCallersEntriesAreInTargetOrderAndReadingOrderWithinATarget) {
    add_first_script(xref, "main");
    for (int line = 1; line <= 200; ++line)
        plays(at(line % 3 == 0 ? "lib" : "main", "", line), line % 2 == 0 ? "menu" : "report");
    index = index_references(xref);

    ASSERT_EQ(200u, index.entries.size());
    // One start for each name plus a closing one, so that starts[caller + 1] can be read for the
    // last caller too. Asserted because the loop below relies on it.
    ASSERT_EQ(xref.names.size() + 1, index.starts.size());
    EXPECT_EQ(index.entries.size(), index.starts.back());
    for (std::size_t caller = 0; caller < xref.names.size(); ++caller) {
        ASSERT_LE(index.starts[caller], index.starts[caller + 1]);
        // Compares neighbours, beginning with the caller's second entry; a caller with no entries
        // or just one skips the loop.
        for (std::size_t i = index.starts[caller] + 1; i < index.starts[caller + 1]; ++i) {
            const auto& before = index.entries[i - 1];
            const auto& after = index.entries[i];
            // Equal targets pass here, since neither name comes before the other; their order is
            // checked by number below.
            ASSERT_FALSE(kept_name_before(xref.names, after.first, before.first)) << i;
            if (before.first == after.first) {
                // Strictly less: an equal number would mean the same reference held twice under
                // one caller.
                ASSERT_LT(before.second, after.second) << i;
            }
        }
    }
    lines want;
    for (int line = 1; line <= 200; ++line) {
        if (line % 3 != 0 && line % 2 == 0)
            want.push_back(line);
    }
    EXPECT_EQ(want, lines_between("main", "menu"));
}

// The references are recorded out of name order, so the walk only works if the index has sorted
// them by target.
TEST_F(ReferenceIndex, WalkFindsEachTargetOfAListInNameOrder) {
    add_first_script(xref, "main");
    plays(at("main", "", 1), "zeta");
    plays(at("main", "", 2), "Alpha");
    calls(at("main", "", 3), "mid()");
    plays(at("main", "", 4), "alpha");
    plays(at("main", "", 5), "beta");
    plays(at("lib", "", 6), "alpha");
    keep_name(xref.names, "alps"); // listed, but nothing main wrote names it
    index = index_references(xref);

    const auto fold = [&](std::string_view name) { return find_fold(xref.names, name); };
    // The walk is taken by reference, because each call has to go on from where the one before it
    // stopped.
    const auto walked = [&](reference_walk& walk, std::string_view target) {
        lines found;
        for (const auto& [key, number] : next_references(walk, fold(target)))
            found.push_back(xref.references[number].from.line);
        return found;
    };
    // As a list gives them: in name order, some with no reference, one left out.
    reference_walk walk = walk_references_of(index, fold("main"));
    EXPECT_EQ((lines{2, 4}), walked(walk, "ALPHA"));
    EXPECT_EQ(lines{}, walked(walk, "alps"));
    EXPECT_EQ(lines{3}, walked(walk, "Mid()"));
    EXPECT_EQ(lines{1}, walked(walk, "zeta"));
    EXPECT_EQ(lines{}, walked(walk, "zzz")); // not a name of the model

    reference_walk none = walk_references_of(index, fold("menu"));
    EXPECT_EQ(lines{}, walked(none, "alpha"));
    // NO_FOLD as caller must give an empty walk, not a read beyond starts.
    reference_walk unknown = walk_references_of(index, NO_FOLD);
    EXPECT_EQ(lines{}, walked(unknown, "alpha"));
}

} // namespace
