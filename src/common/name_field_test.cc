// Name comparison and the case helpers.
#include "common/name_field.h"

#include <gtest/gtest.h>

struct compare_case {
    std::string_view a;
    std::string_view b;
    int want;
};

const compare_case compare_cases[] = {
    {"menu", "MENU", 0},
    {"Menu", "menu", 0},
    {"", "", 0},
    {"a", "b", -1},
    {"B", "a", 1},
    {"menu", "menus", -1},   // a prefix sorts first
    {"*USER*", "0main", -1}, // "*" before digits
    {"*Command line*", "*USER*", -1},
    {"9", "a", -1},  // digits before letters
    {"_x", "a", -1}, // "_" before the letters, though after "Z" in ASCII
    {"DO_IT!", "DOS", -1},
    {"z", "\x80", -1}, // bytes 0x80-0xFF after all ASCII
    {"\xff", "\x80", 1},
    {"\xc4", "\xe4", -1}, // only A-Z fold: no case outside ASCII
    {std::string_view("a\0b", 3), std::string_view("a\0c", 3), -1}, // zero bytes compare too
};

TEST(NameCompare, OrdersAsLowercaseUnsignedBytes) {
    for (const compare_case& c : compare_cases) {
        SCOPED_TRACE(std::string(c.a) + " vs " + std::string(c.b));
        EXPECT_EQ(c.want, name_compare(c.a, c.b));
        EXPECT_EQ(-c.want, name_compare(c.b, c.a));
    }
}

TEST(NameCase, LowercaseChangesOnlyAsciiLetters) {
    std::string text = "MeNu_1.SC\xc4";
    lowercase_name(text);
    EXPECT_EQ("menu_1.sc\xc4", text);

    // Every byte value, at every place in a word of eight and in the tail after the words.
    for (std::size_t offset = 0; offset < 9; ++offset) {
        std::string all(offset, 'Q');
        for (int c = 0; c < 256; ++c)
            all += static_cast<char>(c);
        std::string want = all;
        for (char& c : want)
            c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        lowercase_name(all);
        EXPECT_EQ(want, all) << offset;
    }
}

TEST(NameCase, CapitalizeUppercasesOnlyALeadingLetter) {
    const std::pair<std::string, std::string> cases[] = {
        {"INIT", "Init"}, {"myProc", "Myproc"}, {"_x", "_x"}, {"1ab", "1ab"}, {"", ""}};
    for (const auto& [in, want] : cases) {
        std::string text = in;
        capitalize_name(text);
        EXPECT_EQ(want, text) << in;
    }
}

// The word-at-a-time helpers must agree with name_compare on every byte value.
TEST(NameFold, HashEqualityAndOrderKeyAgreeWithNameCompare) {
    std::string all;
    for (int c = 0; c < 256; ++c)
        all += static_cast<char>(c);
    for (std::size_t i = 0; i < all.size(); ++i) {
        const std::string one(1, all[i]);
        std::string folded = one;
        lowercase_name(folded);
        EXPECT_EQ(static_cast<unsigned char>(folded[0]),
                  fold_bytes(static_cast<unsigned char>(all[i])))
            << i;
    }
    const std::pair<std::string_view, std::string_view> pairs[] = {
        {"Init()", "INIT()"},
        {"abcdefghijklmnopqrstuvwxyz", "ABCDEFGHIJKLMNOPQRSTUVWXYZ"},
        {"menu", "menus"},
        {"m01741Init()", "M01741EDIT()"},
        {"@[`{", "`{@["},
        {"\xc4x", "\xe4X"},
        {std::string_view("ab\0", 3), "ab"},
        {std::string_view("ab\0c", 4), std::string_view("ab\0C", 4)},
        {"abcdefgh1", "ABCDEFGH2"},
        {"", "a"},
    };
    for (const auto& [a, b] : pairs) {
        SCOPED_TRACE(std::string(a) + " vs " + std::string(b));
        const int order = name_compare(a, b);
        EXPECT_EQ(order == 0, name_equal{}(a, b));
        if (order == 0) {
            EXPECT_EQ(name_hash{}(a), name_hash{}(b));
        }
        const std::uint64_t ka = name_order_key(a), kb = name_order_key(b);
        if (ka != kb) {
            EXPECT_EQ(order < 0, ka < kb);
        }
    }
}
