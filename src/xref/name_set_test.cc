// The name table and the ordered, duplicate-free name sets over it.
#include "xref/name_set.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace {

// The sets of one run, and the table of names they share.
class NameSet : public ::testing::Test {
  protected:
    void insert(name_set& set, std::initializer_list<const char*> texts) {
        for (const char* text : texts)
            name_set_insert(table, set, text);
    }
    // Sorted first, as the freeze after the link sorts every set of the model.
    names names_in(name_set& set) const {
        name_set_sort(table, set);
        names result;
        name_set_walk(table, set,
                      [&](const name_node& node) { result.emplace_back(table.text(node.id)); });
        return result;
    }
    name_node* find(name_set& set, std::string_view name) const {
        return name_set_find(table, set, name);
    }
    const name_node* find(const name_set& set, std::string_view name) const {
        return name_set_find(table, set, name);
    }
    std::string_view text_of(const name_node* node) const {
        return node != nullptr ? table.text(node->id) : "(none)";
    }

    name_table table;
};

TEST(NameTable, KeepsEachTextOnceAndFoldsCase) {
    name_table table;
    const std::uint32_t menu = keep_name(table, "menu");
    const std::uint32_t init = keep_name(table, "Init()");
    EXPECT_EQ(menu, keep_name(table, "menu"));
    EXPECT_EQ(init, keep_name(table, "Init()"));
    EXPECT_NE(menu, init);

    // Another form of a name is another text, with the fold of the first form kept.
    const std::uint32_t upper = keep_name(table, "MENU");
    EXPECT_NE(menu, upper);
    EXPECT_EQ("MENU", table.text(upper));
    EXPECT_EQ(menu, table.fold(menu));
    EXPECT_EQ(menu, table.fold(upper));
    EXPECT_EQ(upper, keep_name(table, "MENU"));
    EXPECT_EQ(3u, table.size());

    EXPECT_EQ(menu, find_fold(table, "Menu")); // not kept, but of a kept fold
    EXPECT_EQ(init, find_fold(table, "INIT()"));
    EXPECT_EQ(NO_FOLD, find_fold(table, "men"));
    EXPECT_EQ(NO_FOLD, find_fold(table, "menus"));
    EXPECT_EQ(NO_FOLD, find_fold(table, ""));
    EXPECT_EQ(3u, table.size()); // finding keeps nothing
}

TEST(NameTable, KeepsZeroBytesAndEmptyText) {
    name_table table;
    const std::uint32_t empty = keep_name(table, "");
    const std::uint32_t zero = keep_name(table, std::string_view("a\0b", 3));
    EXPECT_EQ("", table.text(empty));
    EXPECT_EQ(std::string_view("a\0b", 3), table.text(zero));
    EXPECT_EQ(NO_FOLD, find_fold(table, "a"));
    EXPECT_EQ(zero, find_fold(table, std::string_view("A\0B", 3)));
    EXPECT_EQ(empty, find_fold(table, ""));
}

TEST(NameTable, TextsStayWhereTheyAreAsTheTableGrowsAndMoves) {
    name_table table;
    const std::uint32_t first = keep_name(table, "first");
    const std::string_view text = table.text(first);
    for (int i = 0; i < 100000; ++i)
        keep_name(table, "name" + std::to_string(i));
    EXPECT_EQ(text.data(), table.text(first).data());

    name_table moved = std::move(table);
    EXPECT_EQ(text.data(), moved.text(first).data());
    EXPECT_EQ("first", moved.text(first));
    EXPECT_EQ(first, find_fold(moved, "FIRST"));
    EXPECT_EQ(first, keep_name(moved, "first"));
}

// Nothing is shared between two runs' tables: each numbers its own names.
TEST(NameTable, TwoTablesAreIndependent) {
    name_table one, two;
    keep_name(one, "main");
    const std::uint32_t menu_in_one = keep_name(one, "menu");
    const std::uint32_t menu_in_two = keep_name(two, "MENU");
    EXPECT_EQ(1u, menu_in_one);
    EXPECT_EQ(0u, menu_in_two);
    EXPECT_EQ(NO_FOLD, find_fold(two, "main"));
    EXPECT_EQ("MENU", two.text(find_fold(two, "menu")));
    EXPECT_EQ("menu", one.text(find_fold(one, "MENU")));
}

TEST_F(NameSet, WalksInCaseInsensitiveByteOrder) {
    name_set set;
    // Arrival order deliberately scrambled.
    insert(set, {"Zed", "\xff", "b", "*USER*", "9x", "A", "\x80", "_u", "*Command line*", "menu",
                 "MENU2"});
    const names want = {"*Command line*", "*USER*", "9x",  "_u",   "A",   "b",
                        "menu",           "MENU2",  "Zed", "\x80", "\xff"};
    EXPECT_EQ(want, names_in(set));
}

TEST_F(NameSet, PseudoCallersSortBeforeDigitsAndLetters) {
    name_set set;
    insert(set, {"0main", "a", "*USER*", "Z", "*Command line*"});
    EXPECT_EQ((names{"*Command line*", "*USER*", "0main", "a", "Z"}), names_in(set));
}

TEST_F(NameSet, NamesSharingTheirFirstEightBytesAreOrderedByTheRest) {
    name_set set;
    insert(set, {"menuitem2", "MENUITEM10", "menuitem", "menuitem1"});
    const std::string zero("menuitem\0", 9);
    name_set_insert(table, set, zero);
    EXPECT_EQ((names{"menuitem", zero, "menuitem1", "MENUITEM10", "menuitem2"}), names_in(set));
}

TEST_F(NameSet, DuplicateKeepsTheFormInsertedFirst) {
    name_set set;
    insert(set, {"menu", "Menu", "MENU"});
    EXPECT_EQ(names{"menu"}, names_in(set));

    name_set other;
    insert(other, {"Menu", "menu"});
    EXPECT_EQ(names{"Menu"}, names_in(other));
    // Both forms are kept in the table; each set holds its own.
    EXPECT_EQ(names{"menu"}, names_in(set));
}

TEST_F(NameSet, InsertKeptTakesANameByItsNumber) {
    name_set set;
    const std::uint32_t menu = keep_name(table, "Menu");
    const std::uint32_t upper = keep_name(table, "MENU");
    name_set_insert_kept(table, set, menu);
    name_set_insert_kept(table, set, upper);
    name_set_insert(table, set, "menu");
    ASSERT_EQ(1u, set.nodes.size());
    EXPECT_EQ(menu, set.nodes[0].id);
    EXPECT_EQ(menu, table.fold(set.nodes[0].id));
    EXPECT_TRUE(name_set_holds(table, set, table.fold(upper)));
    EXPECT_FALSE(name_set_holds(table, set, keep_name(table, "other")));
}

TEST_F(NameSet, FindIgnoresCaseAndMissesAbsentNames) {
    name_set set;
    insert(set, {"Init()", "menu"});

    EXPECT_EQ("Init()", text_of(find(set, "INIT()")));
    EXPECT_EQ("menu", text_of(find(set, "Menu")));

    EXPECT_EQ(nullptr, find(set, "men"));   // a prefix is another name
    EXPECT_EQ(nullptr, find(set, "menus")); // so is a longer one
    EXPECT_EQ(nullptr, find(set, ""));
    EXPECT_EQ(nullptr, find(name_set{}, "menu"));
    // Kept in the table, but not in this set.
    name_set other;
    insert(other, {"report"});
    EXPECT_EQ(nullptr, find(set, "report"));
}

TEST_F(NameSet, EmptyOnlyUntilANameIsAdded) {
    name_set set;
    EXPECT_TRUE(name_set_empty(set));
    EXPECT_EQ(names{}, names_in(set));
    insert(set, {"menu"});
    EXPECT_FALSE(name_set_empty(set));
}

TEST_F(NameSet, AllBlankOnlyWhenNoNameIsLeft) {
    name_set empty;
    EXPECT_TRUE(name_set_all_blank(table, empty));

    name_set set;
    insert(set, {"Total()", "Sum()", "menu"});
    EXPECT_FALSE(name_set_all_blank(table, set));

    find(set, "Total()")->blank = true;
    find(set, "Sum()")->blank = true;
    EXPECT_FALSE(name_set_all_blank(table, set)); // menu is still there

    find(set, "menu")->blank = true;
    EXPECT_TRUE(name_set_all_blank(table, set));
    EXPECT_FALSE(name_set_empty(set)); // blank names keep their place
}

TEST_F(NameSet, BlankingKeepsTheOrderAndLookups) {
    name_set set;
    insert(set, {"c", "a", "b"});
    find(set, "b")->blank = true;
    // The blanked node stays in place, so the others are still found and walked in order.
    ASSERT_NE(nullptr, find(set, "c"));
    ASSERT_NE(nullptr, find(set, "a"));
    EXPECT_TRUE(find(set, "B")->blank);
    names unblanked;
    name_set_sort(table, set);
    name_set_walk(table, set, [&](const name_node& node) {
        if (!is_blank(table, node))
            unblanked.emplace_back(table.text(node.id));
    });
    EXPECT_EQ((names{"a", "c"}), unblanked);
    // Inserting a blanked name again leaves it blank.
    insert(set, {"B"});
    EXPECT_TRUE(find(set, "b")->blank);
    EXPECT_EQ((names{"a", "b", "c"}), names_in(set));
}

TEST_F(NameSet, NameOfEmptyTextCountsAsBlank) {
    // A set holding only empty text has no name to show.
    name_set set;
    insert(set, {""});
    EXPECT_TRUE(name_set_all_blank(table, set));
    EXPECT_TRUE(is_blank(table, set.nodes[0]));
    EXPECT_FALSE(set.nodes[0].blank);
}

TEST_F(NameSet, HundredThousandAscendingNames) {
    constexpr int count = 100000;
    const auto name_of = [](int i, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%06d", prefix, i);
        return std::string(text);
    };
    name_set set;
    for (int i = 0; i < count; ++i)
        name_set_insert(table, set, name_of(i, "menu"));
    // Every name is held; name_set_find, which scans the nodes for the one found, is asked
    // for some of them.
    for (int i = 0; i < count; ++i)
        ASSERT_TRUE(name_set_holds(table, set, find_fold(table, name_of(i, "MENU")))) << i;
    for (int i = 0; i < count; i += 997) {
        const name_node* node = find(set, name_of(i, "MENU"));
        ASSERT_NE(nullptr, node) << i;
        ASSERT_EQ(name_of(i, "menu"), table.text(node->id));
    }
    EXPECT_EQ(nullptr, find(set, name_of(count, "menu")));

    int seen = 0;
    bool in_order = true;
    EXPECT_TRUE(set.sorted); // names that arrive in order need no sort
    name_set_walk(table, set, [&](const name_node& node) {
        if (table.text(node.id) != name_of(seen, "menu"))
            in_order = false;
        ++seen;
    });
    EXPECT_EQ(count, seen);
    EXPECT_TRUE(in_order);
}

// A set moves from a scan of its nodes to a table of its own as it grows; nothing may change
// with it.
TEST_F(NameSet, KeepsOrderFormsAndBlanksWhileGrowing) {
    const int small = static_cast<int>(SMALL_SET);
    for (const int count : {small - 1, small, small + 1, 3 * small, 100 * small}) {
        SCOPED_TRACE(count);
        name_set set;
        names want;
        // Scrambled arrival, each name first in capitals, then again in lowercase.
        for (int i = 0; i < count; ++i) {
            const int n = (i * 37) % count;
            char text[16];
            std::snprintf(text, sizeof text, "NAME%04d", n);
            name_set_insert(table, set, text);
            want.emplace_back(text);
            if (i == 0)
                find(set, text)->blank = true;
            std::snprintf(text, sizeof text, "name%04d", n);
            name_set_insert(table, set, text);
        }
        std::sort(want.begin(), want.end());
        EXPECT_EQ(want, names_in(set));
        EXPECT_TRUE(find(set, "NAME0000")->blank);
        EXPECT_FALSE(name_set_all_blank(table, set));
        for (const std::string& name : want)
            EXPECT_NE(nullptr, find(set, name));
        EXPECT_EQ(nullptr, find(set, "name9999"));
    }
}

// Names added after a sort are put in order by the next one.
TEST_F(NameSet, AddingAfterASortSortsAgain) {
    name_set set;
    insert(set, {"m", "c"});
    EXPECT_EQ((names{"c", "m"}), names_in(set));
    insert(set, {"a", "z", "e"});
    EXPECT_EQ((names{"a", "c", "e", "m", "z"}), names_in(set));
}

// Room made ahead, too little, exact or too much, on either side of the size where a set
// takes a table, changes neither what a set holds, nor which form it keeps, nor its order.
TEST_F(NameSet, RoomMadeAheadChangesNothingHeld) {
    const auto name_of = [](int i, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%03d", prefix, (i * 37) % 101);
        return std::string(text);
    };
    for (const int count : {3, 24, 25, 100}) {
        name_set plain;
        for (int i = 0; i < count; ++i)
            name_set_insert(table, plain, name_of(i, "Menu"));
        const names want = names_in(plain);
        for (const std::size_t room :
             {std::size_t{1}, std::size_t{20}, std::size_t(count), 2 * std::size_t(count)}) {
            SCOPED_TRACE(testing::Message() << count << " names, room for " << room);
            name_set set;
            name_set_insert(table, set, name_of(0, "Menu"));
            name_set_reserve(table, set, room);
            for (int i = 1; i < count; ++i) {
                name_set_insert(table, set, name_of(i, "Menu"));
                name_set_insert(table, set, name_of(i, "MENU")); // another form: not kept
            }
            ASSERT_EQ(want.size(), set.nodes.size());
            for (int i = 0; i < count; ++i)
                ASSERT_TRUE(name_set_holds(table, set, find_fold(table, name_of(i, "menu")))) << i;
            EXPECT_FALSE(name_set_holds(table, set, keep_name(table, "Other")));
            EXPECT_EQ(want, names_in(set));
        }
    }
}

} // namespace
