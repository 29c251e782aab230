// The script queue.
#include "xref/script_queue.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// Checks that the queue holds a name once whatever its case, keeps the form and order of first
// arrival, and leaves queued strings in place as it grows. The tests go through enqueue_if_absent
// and queue_contains, and read queue.names through queued or directly to see the order.
std::vector<std::string> queued(const script_queue& queue) {
    return {queue.names.begin(), queue.names.end()};
}

TEST(ScriptQueue, KeepsFirstArrivalOrderAndForm) {
    script_queue queue;
    std::vector<bool> added;
    // MENU, MAIN and the last menu repeat earlier names in another case, so four of the seven are
    // added and Menu keeps its first spelling.
    for (const char* name : {"main", "Menu", "lib", "MENU", "MAIN", "report", "menu"})
        added.push_back(enqueue_if_absent(queue, name));
    EXPECT_EQ((std::vector<std::string>{"main", "Menu", "lib", "report"}), queued(queue));
    EXPECT_EQ((std::vector<bool>{true, true, true, false, false, true, false}), added);
}

TEST(ScriptQueue, ContainsIgnoresCase) {
    script_queue queue;
    enqueue_if_absent(queue, "Menu");
    enqueue_if_absent(queue, "..\\Lib\\Tools");
    EXPECT_TRUE(queue_contains(queue, "menu"));
    EXPECT_TRUE(queue_contains(queue, "MENU"));
    EXPECT_TRUE(queue_contains(queue, "..\\lib\\tools"));
    // The whole name has to match: neither a shorter nor a longer one will do.
    EXPECT_FALSE(queue_contains(queue, "men"));
    EXPECT_FALSE(queue_contains(queue, "menus"));
    EXPECT_FALSE(queue_contains(queue, "tools"));        // queued only under its directory part
    EXPECT_FALSE(queue_contains(queue, "../lib/tools")); // another separator, another name
    EXPECT_FALSE(queue_contains(queue, ""));
}

TEST(ScriptQueue, EmptyQueueContainsNothing) {
    const script_queue queue;
    EXPECT_FALSE(queue_contains(queue, "main"));
    EXPECT_FALSE(queue_contains(queue, ""));
    EXPECT_TRUE(queued(queue).empty());
}

TEST(ScriptQueue, EmptyNameIsANameLikeAnyOther) {
    script_queue queue;
    EXPECT_TRUE(enqueue_if_absent(queue, ""));
    EXPECT_FALSE(enqueue_if_absent(queue, ""));
    EXPECT_TRUE(queue_contains(queue, ""));
    EXPECT_FALSE(queue_contains(queue, "main"));
}

TEST(ScriptQueue, TwoQueuesAreIndependent) {
    script_queue one, two;
    enqueue_if_absent(one, "main");
    EXPECT_FALSE(queue_contains(two, "main"));
    // Accepted although the other queue holds main, so the index is not shared between queues.
    EXPECT_TRUE(enqueue_if_absent(two, "MAIN"));
    EXPECT_EQ(std::vector<std::string>{"main"}, queued(one));
    EXPECT_EQ(std::vector<std::string>{"MAIN"}, queued(two));
}

// The run loop walks the queue by position while the scan appends to it.
TEST(ScriptQueue, NamesStayWhereTheyAreWhileTheQueueGrows) {
    script_queue queue;
    enqueue_if_absent(queue, "main");
    // The address is taken before the growth. Appending to a deque leaves its elements where they
    // are; a vector would move them when it reallocates, and a reference held by the run loop
    // would dangle.
    const std::string* first = &queue.names.front();
    for (int i = 0; i < 10000; ++i)
        enqueue_if_absent(queue, "script" + std::to_string(i));
    EXPECT_EQ(first, &queue.names.front());
    EXPECT_EQ("main", *first);
}

TEST(ScriptQueue, FiftyThousandNames) {
    constexpr int count = 50000;
    // Five digits keep the names equally long: 7 gives menu00007, and 50000, one past the last
    // queued, still fits.
    const auto name_of = [](int i, const char* prefix) {
        char text[32];
        std::snprintf(text, sizeof text, "%s%05d", prefix, i);
        return std::string(text);
    };
    script_queue queue;
    // Descending, so the queue's order is not the names' order.
    for (int i = count - 1; i >= 0; --i)
        enqueue_if_absent(queue, name_of(i, "menu"));
    // Repeats all the names in capitals, so the size checked below stays at 50000 only if each one
    // is recognized.
    for (int i = 0; i < count; ++i)
        enqueue_if_absent(queue, name_of(i, "MENU"));

    ASSERT_EQ(static_cast<std::size_t>(count), queue.names.size());
    bool in_order = true;
    for (int i = 0; i < count; ++i) {
        // Position 0 must hold menu49999 and position 49999 menu00000, in the lower case of the
        // first pass.
        if (queue.names[static_cast<std::size_t>(i)] != name_of(count - 1 - i, "menu"))
            in_order = false;
    }
    EXPECT_TRUE(in_order);
    bool all_found = true;
    for (int i = 0; i < count; ++i) {
        if (!queue_contains(queue, name_of(i, "Menu")))
            all_found = false;
    }
    EXPECT_TRUE(all_found);
    EXPECT_FALSE(queue_contains(queue, name_of(count, "menu")));
}

} // namespace
