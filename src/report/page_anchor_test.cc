// Entry ids made from names: readable where a name is, distinct where names differ.
#include "report/page_anchor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

struct anchor_case {
    std::string kind;
    std::string name;
    std::string id;
};

const anchor_case anchor_cases[] = {
    {"proc", "Total", "proc-Total"},
    {"script", "orders", "script-orders"},
    {"script", "menu.v2-old", "script-menu.v2-old"},
    {"script", "a b", "script-a_20b"},
    {"script", "a_b", "script-a_5fb"},
    {"script", "..\\lib\\menu", "script-.._5clib_5cmenu"},
    {"script", "<b>\"'&#~%", "script-_3cb_3e_22_27_26_23_7e_25"},
    {"script", std::string("caf\x82\x01\xff", 6), "script-caf_82_01_ff"},
    {"script", std::string("a\0b", 3), "script-a_00b"},
    {"unused", "", "unused-"},
};

TEST(PageAnchor, KeepsLettersDigitsDashesAndDotsAndWritesEveryOtherByteInHex) {
    for (const anchor_case& c : anchor_cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(c.id, anchor_id(c.kind, c.name));
    }
}

// Names a careless scheme would give one id: by case, by a byte put in place of another, or
// by an escape that reads like a name.
TEST(PageAnchor, NamesThatDifferGetIdsThatDiffer) {
    const std::string names[] = {"Main",  "main",  "MAIN", "a b", "a_b", "a-b", "a.b", "a_20b",
                                 "a\x82", "a\x90", "a",    "a~2", "",    "_",   "_5f"};
    std::set<std::string> ids;
    for (const std::string& name : names)
        EXPECT_TRUE(ids.insert(anchor_id("script", name)).second) << name;
}

TEST(PageAnchor, NumbersARepeatedIdAndKeepsTheFirst) {
    anchor_set anchors;
    EXPECT_EQ("unused-a", unique_anchor(anchors, "unused", "a"));
    EXPECT_EQ("unused-b", unique_anchor(anchors, "unused", "b"));
    EXPECT_EQ("unused-a~2", unique_anchor(anchors, "unused", "a"));
    EXPECT_EQ("unused-a~3", unique_anchor(anchors, "unused", "a"));
    EXPECT_EQ("script-a", unique_anchor(anchors, "script", "a"));
    // A name that spells a numbered id is written in hex, so it cannot take one.
    EXPECT_EQ("unused-a_7e2", unique_anchor(anchors, "unused", "a~2"));
}

} // namespace
