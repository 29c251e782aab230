// The open-addressing index behind the registries and the kept names.
#include "common/flat_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Every key in one probe run: the worst case for the linear probing.
struct same_hash {
    // The stored hashes are equal too, so only the key comparison tells entries apart. With 16
    // slots the run starts at 42 & 15 = 10 and wraps round to slot 0.
    std::size_t operator()(std::string_view) const { return 42; }
};

template <typename Hash> void finds_every_key_and_no_other() {
    std::vector<std::string> texts;
    // Looks the text up anew on each call, because push_back may move the strings.
    const auto text_of = [&texts](int i) -> std::string_view {
        return texts[static_cast<std::size_t>(i)];
    };
    flat_index<int, Hash, std::equal_to<>> index;
    EXPECT_EQ(nullptr, index.find("anything", text_of));
    for (int i = 0; i < 1000; ++i) {
        // The text must be there first: insert calls text_of(i) to hash it.
        texts.push_back("name" + std::to_string(i));
        index.insert(i, text_of);
    }
    // By now the table has doubled from 16 to 2048 slots.
    EXPECT_EQ(1000u, index.size());
    for (int i = 0; i < 1000; ++i) {
        const int* found = index.find("name" + std::to_string(i), text_of);
        ASSERT_NE(nullptr, found) << i;
        EXPECT_EQ(i, *found);
    }
    EXPECT_EQ(nullptr, index.find("name1000", text_of));
    EXPECT_EQ(nullptr, index.find("", text_of));
}

} // namespace

TEST(FlatIndex, FindsEveryKeyAcrossGrowth) {
    finds_every_key_and_no_other<std::hash<std::string_view>>();
}

TEST(FlatIndex, FindsEveryKeyWhenAllHashesCollide) { finds_every_key_and_no_other<same_hash>(); }
