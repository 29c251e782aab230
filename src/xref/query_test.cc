// Finding entries by name and the places that link them.
#include "xref/query.h"

#include "recording_test_fixture.h"
#include "xref/link_pass.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// googletest builds a new fixture for each test, so SetUp records and links the same small model
// every time and no test sees another's changes.
class Query : public recording_test {
  protected:
    // main plays orders; orders calls Total() and plays archive (no file); tools defines
    // Total() and a procedure of a long name, and redefines Total() in orders.
    void SetUp() override {
        add_first_script(xref, "main");
        // An empty second argument to at places the reference outside any procedure.
        plays(at("main", {}, 2), "orders");
        plays(at("main", {}, 3), "tools");
        // Recorded in capitals, while the tests below expect the place to show Total().
        calls(at("orders", {}, 4), "TOTAL()");
        record_unresolved_reference(xref, at("orders", {}, 5), "archive", reference_kind::play);
        // Recorded before the definition in orders, which makes this one the first of the two that
        // definitions_of lists.
        defines(at("tools", "Total()", 2), "Total()");
        // Helper() is defined nowhere, so it ends up as an unresolved procedure.
        calls(at("tools", "Total()", 3), "Helper()");
        // The name is the first 23 characters of the long one looked up below, followed by the
        // parentheses.
        defines(at("tools", "Averyveryverylongprocna()", 7), "Averyveryverylongprocna()");
        defines(at("orders", "Total()", 9), "Total()");
        // Comes after everything is recorded: the call to Total() in orders was recorded ahead of
        // the definition it has to find.
        link_calls(xref);
    }

    // Turns each entry found into its type and name, such as "script orders", in the order
    // find_entries gives them. A name that finds nothing gives an empty list.
    std::vector<std::string> found(std::string_view name) {
        std::vector<std::string> result;
        for (const entry_id& e : find_entries(xref, name))
            result.push_back(std::string(entry_type_name(e.type)) + " " +
                             std::string(entry_name(xref, e)));
        return result;
    }

    // "script:line kind named" of each place.
    std::vector<std::string> shown(const std::vector<query_place>& places) {
        // The place's procedure and offset are left out, so the expected texts check the script,
        // line, kind and name only.
        std::vector<std::string> result;
        for (const query_place& p : places)
            result.push_back(std::string(xref.names.text(p.at.script)) + ":" +
                             std::to_string(p.at.line) + " " +
                             std::string(reference_kind_name(p.kind)) + " " +
                             std::string(xref.names.text(p.named)));
        return result;
    }

    // For names that must find exactly one entry. EXPECT_EQ does not leave the function, so an
    // empty result still needs a value to return, and entries[0] is not touched then.
    entry_id only(std::string_view name) {
        const std::vector<entry_id> entries = find_entries(xref, name);
        EXPECT_EQ(1u, entries.size()) << name;
        return entries.empty() ? entry_id{entry_type::script, NO_NAME} : entries[0];
    }
};

struct find_case {
    const char* name;
    std::vector<std::string> found;
};

// The last three rows find nothing: a mere prefix of a name, the empty text, and a pseudo name,
// which pseudo_entry recognizes instead.
TEST_F(Query, FindsEntriesByNameWithoutRegardToCaseOrParentheses) {
    const find_case cases[] = {
        {"orders", {"script orders"}},
        {"ORDERS", {"script orders"}},
        {"total", {"procedure Total()"}},
        {"Total()", {"procedure Total()"}},
        {"tOTAL()", {"procedure Total()"}},
        {"archive", {"unresolved script archive"}},
        {"helper", {"unresolved procedure Helper()"}},
        // The whole written name finds the procedure its PROC was cut to.
        {"AVeryVeryVeryLongProcNameIndeed", {"procedure Averyveryverylongprocna()"}},
        {"AVeryVeryVeryLongProcNameIndeed()", {"procedure Averyveryverylongprocna()"}},
        {"tota", {}},
        {"", {}},
        {"*USER*", {}},
    };
    for (const find_case& c : cases) {
        // Adds the name looked up to a failure's message, as all the rows share one EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.found, found(c.name));
    }
}

TEST_F(Query, ClosestNamesComeFirst) {
    EXPECT_EQ((std::vector<std::string>{"Total()", "tools", "main"}), closest_names(xref, "totl"));
    // The parentheses do not keep a script's name from being the closest, and the limit of 1
    // leaves a single name.
    EXPECT_EQ((std::vector<std::string>{"orders"}), closest_names(xref, "order()", 1));
}

// The model has no mentions, so references_to adds nothing to the callers here. archive shows that
// a target without a file can still be asked about.
TEST_F(Query, CallersAndReferencesAreThePlacesThatNameTheEntry) {
    EXPECT_EQ((std::vector<std::string>{"orders:4 call Total()"}),
              shown(callers_of(xref, only("total"))));
    EXPECT_EQ((std::vector<std::string>{"main:2 play orders"}),
              shown(references_to(xref, only("orders"))));
    EXPECT_EQ((std::vector<std::string>{"orders:5 play archive"}),
              shown(references_to(xref, only("archive"))));
    EXPECT_EQ((std::vector<std::string>{"tools:3 call Helper()"}),
              shown(callers_of(xref, only("helper"))));
}

TEST_F(Query, CalleesOfAScriptIncludeItsProceduresAndWhatIsUnresolved) {
    EXPECT_EQ((std::vector<std::string>{"orders:4 call Total()", "orders:5 play archive"}),
              shown(callees_of(xref, only("orders"))));
    EXPECT_EQ((std::vector<std::string>{"tools:3 call Helper()"}),
              shown(callees_of(xref, only("tools"))));
    // The same reference as for the script tools: it was made inside Total(), so it belongs to
    // both callers.
    EXPECT_EQ((std::vector<std::string>{"tools:3 call Helper()"}),
              shown(callees_of(xref, only("Total()"))));
    // archive is only named by others and makes no references of its own.
    EXPECT_TRUE(callees_of(xref, only("archive")).empty());
}

TEST_F(Query, DefinitionsAreEveryProcAndAScriptsFirstLine) {
    // tools comes before orders, so the order is that of the definitions and not of the names.
    EXPECT_EQ(
        (std::vector<std::string>{"tools:2 definition Total()", "orders:9 definition Total()"}),
        shown(definitions_of(xref, only("total"))));
    EXPECT_EQ((std::vector<std::string>{"tools:1 script tools"}),
              shown(definitions_of(xref, only("TOOLS"))));
    EXPECT_TRUE(definitions_of(xref, only("archive")).empty());
}

} // namespace
