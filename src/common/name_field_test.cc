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
