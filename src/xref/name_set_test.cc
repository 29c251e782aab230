// Ordered, duplicate-free name sets.
#include "xref/name_set.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

TEST(NameSet, WalksInCaseInsensitiveByteOrder) {
    name_set set;
    // Arrival order deliberately scrambled.
    for (const char* name :
         {"Zed", "\xff", "b", "*USER*", "9x", "A", "\x80", "_u", "*Command line*", "menu", "MENU2"})
        name_set_insert(set, name);
    const std::vector<std::string> want = {"*Command line*", "*USER*", "9x",  "_u",   "A",   "b",
                                           "menu",           "MENU2",  "Zed", "\x80", "\xff"};
    EXPECT_EQ(want, names_of(set));
}

TEST(NameSet, PseudoCallersSortBeforeDigitsAndLetters) {
    name_set set;
    for (const char* name : {"0main", "a", "*USER*", "Z", "*Command line*"})
        name_set_insert(set, name);
    const std::vector<std::string> want = {"*Command line*", "*USER*", "0main", "a", "Z"};
    EXPECT_EQ(want, names_of(set));
}

TEST(NameSet, DuplicateKeepsTheFormInsertedFirst) {
    name_set set;
    name_set_insert(set, "menu");
    name_set_insert(set, "Menu");
    name_set_insert(set, "MENU");
    EXPECT_EQ(std::vector<std::string>{"menu"}, names_of(set));

    name_set other;
    name_set_insert(other, "Menu");
    name_set_insert(other, "menu");
    EXPECT_EQ(std::vector<std::string>{"Menu"}, names_of(other));
}

TEST(NameSet, FindIgnoresCaseAndMissesAbsentNames) {
    name_set set;
    name_set_insert(set, "Init()");
    name_set_insert(set, "menu");

    const name_node* node = name_set_find(set, "INIT()");
    ASSERT_NE(nullptr, node);
    EXPECT_EQ("Init()", node->name());
    ASSERT_NE(nullptr, name_set_find(set, "Menu"));
    EXPECT_EQ("menu", name_set_find(set, "Menu")->name());

    EXPECT_EQ(nullptr, name_set_find(set, "men"));   // a prefix is another name
    EXPECT_EQ(nullptr, name_set_find(set, "menus")); // so is a longer one
    EXPECT_EQ(nullptr, name_set_find(set, ""));
    EXPECT_EQ(nullptr, name_set_find(name_set{}, "menu"));
}

TEST(NameSet, AllBlankOnlyWhenNoNameIsLeft) {
    name_set empty;
    EXPECT_TRUE(name_set_all_blank(empty));

    name_set set;
    for (const char* name : {"Total()", "Sum()", "menu"})
        name_set_insert(set, name);
    EXPECT_FALSE(name_set_all_blank(set));

    name_set_find(set, "Total()")->blank = true;
    name_set_find(set, "Sum()")->blank = true;
    EXPECT_FALSE(name_set_all_blank(set)); // menu is still there

    name_set_find(set, "menu")->blank = true;
    EXPECT_TRUE(name_set_all_blank(set));
}

TEST(NameSet, BlankingKeepsTheOrderAndLookups) {
    name_set set;
    for (const char* name : {"c", "a", "b"})
        name_set_insert(set, name);
    name_set_find(set, "b")->blank = true;
    // The blanked node stays in place, so the others are still found and walked in order.
    ASSERT_NE(nullptr, name_set_find(set, "c"));
    ASSERT_NE(nullptr, name_set_find(set, "a"));
    std::vector<std::string> unblanked;
    name_set_walk(set, [&](const name_node& node) {
        if (!node.blank)
            unblanked.emplace_back(node.name());
    });
    EXPECT_EQ((std::vector<std::string>{"a", "c"}), unblanked);
}

TEST(NameSet, NameOfEmptyTextCountsAsBlank) {
    // A set holding only empty text has no name to show.
    name_set set;
    name_set_insert(set, "");
    EXPECT_TRUE(name_set_all_blank(set));
}

TEST(NameSet, HundredThousandAscendingNames) {
    constexpr int count = 100000;
    const auto name_of = [](int i, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%06d", prefix, i);
        return std::string(text);
    };
    name_set set;
    for (int i = 0; i < count; ++i)
        name_set_insert(set, name_of(i, "menu"));
    for (int i = 0; i < count; i += 7) {
        const name_node* node = name_set_find(set, name_of(i, "MENU"));
        ASSERT_NE(nullptr, node) << i;
        ASSERT_EQ(name_of(i, "menu"), node->name());
    }
    EXPECT_EQ(nullptr, name_set_find(set, name_of(count, "menu")));

    int seen = 0;
    bool in_order = true;
    name_set_walk(set, [&](const name_node& node) {
        if (node.name() != name_of(seen, "menu"))
            in_order = false;
        ++seen;
    });
    EXPECT_EQ(count, seen);
    EXPECT_TRUE(in_order);
}

// A set moves from its small sorted form to a tree as it grows; nothing may change with it.
TEST(NameSet, KeepsOrderFormsAndBlanksWhileGrowing) {
    for (const int count : {SMALL_SET - 1, SMALL_SET, SMALL_SET + 1, 3 * SMALL_SET}) {
        SCOPED_TRACE(count);
        name_set set;
        names want;
        // Scrambled arrival, each name first in capitals, then again in lowercase.
        for (int i = 0; i < count; ++i) {
            const int n = (i * 37) % count;
            char text[16];
            std::snprintf(text, sizeof text, "NAME%04d", n);
            name_set_insert(set, text);
            want.emplace_back(text);
            if (i == 0)
                name_set_find(set, text)->blank = true;
            std::snprintf(text, sizeof text, "name%04d", n);
            name_set_insert(set, text);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, names_of(set));
        EXPECT_TRUE(name_set_find(set, "NAME0000")->blank);
        EXPECT_FALSE(name_set_all_blank(set));
        for (const std::string& name : want)
            EXPECT_NE(nullptr, name_set_find(set, name));
        EXPECT_EQ(nullptr, name_set_find(set, "name9999"));
    }
}
