// The script queue and script file names.
#include "run/script_queue.h"

#include "testing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

class ScriptQueue : public ::testing::Test {
  protected:
    void SetUp() override { reset_state(); }
    void TearDown() override { reset_state(); } // later tests start from defaults too
    static std::vector<std::string> queued() { return {queue.names.begin(), queue.names.end()}; }
};

TEST_F(ScriptQueue, KeepsFirstArrivalOrderAndForm) {
    for (const char* name : {"main", "Menu", "lib", "MENU", "MAIN", "report", "menu"})
        enqueue_if_absent(name);
    EXPECT_EQ((std::vector<std::string>{"main", "Menu", "lib", "report"}), queued());
}

TEST_F(ScriptQueue, ContainsIgnoresCase) {
    enqueue_if_absent("Menu");
    enqueue_if_absent("..\\Lib\\Tools");
    EXPECT_TRUE(queue_contains("menu"));
    EXPECT_TRUE(queue_contains("MENU"));
    EXPECT_TRUE(queue_contains("..\\lib\\tools"));
    EXPECT_FALSE(queue_contains("men"));
    EXPECT_FALSE(queue_contains("menus"));
    EXPECT_FALSE(queue_contains("tools")); // queued only under its directory part
    EXPECT_FALSE(queue_contains(""));
}

TEST_F(ScriptQueue, EmptyQueueContainsNothing) {
    EXPECT_FALSE(queue_contains("main"));
    EXPECT_TRUE(queued().empty());
}

TEST_F(ScriptQueue, FiftyThousandNames) {
    constexpr int count = 50000;
    const auto name_of = [](int i, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%05d", prefix, i);
        return std::string(text);
    };
    // Descending, so the queue's order is not the names' order.
    for (int i = count - 1; i >= 0; --i)
        enqueue_if_absent(name_of(i, "menu"));
    for (int i = 0; i < count; ++i)
        enqueue_if_absent(name_of(i, "MENU"));

    ASSERT_EQ(static_cast<std::size_t>(count), queue.names.size());
    bool in_order = true;
    for (int i = 0; i < count; ++i) {
        if (queue.names[static_cast<std::size_t>(i)] != name_of(count - 1 - i, "menu"))
            in_order = false;
    }
    EXPECT_TRUE(in_order);
    bool all_found = true;
    for (int i = 0; i < count; ++i) {
        if (!queue_contains(name_of(i, "Menu")))
            all_found = false;
    }
    EXPECT_TRUE(all_found);
    EXPECT_FALSE(queue_contains(name_of(count, "menu")));
}

TEST(ScriptFileName, AppendsTheExtension) {
    EXPECT_EQ("main.sc", script_file_name("main"));
    EXPECT_EQ("..\\lib\\Menu.sc", script_file_name("..\\lib\\Menu"));
    EXPECT_EQ(".sc", script_file_name(""));
}

TEST(CutAtDot, CutsAtTheFirstDotOfTheFileName) {
    const std::pair<std::string, std::string> cases[] = {
        {"main.sc", "main"},
        {"MAIN.SC", "MAIN"}, // not lowercased
        {"main", "main"},
        {"..\\main", "..\\main"},
        {".\\menu", ".\\menu"},
        {"../app/main.sc", "../app/main"},
        {"..\\lib\\menu.sc", "..\\lib\\menu"},
        {"sub.d\\menu", "sub.d\\menu"},
        {"sub.d/x.y.sc", "sub.d/x"},
        {"a.b.sc", "a"},
        {"c:x.sc", "c:x"},
        {"c:\\app.d\\menu.sc", "c:\\app.d\\menu"},
        {".sc", ""},
        {"lib\\.sc", "lib\\"},
        {"", ""},
    };
    for (const auto& [in, want] : cases) {
        std::string text = in;
        cut_at_dot(text);
        EXPECT_EQ(want, text) << in;
    }
}

} // namespace
