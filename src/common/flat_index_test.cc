// The open-addressing index behind the registries and the kept names.
#include "common/flat_index.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

std::vector<std::string> texts;

struct text_of {
    std::string_view operator()(int i) const { return texts[static_cast<std::size_t>(i)]; }
};

// Every key in one probe run: the worst case for the linear probing.
struct same_hash {
    std::size_t operator()(std::string_view) const { return 42; }
};

template <typename Hash> void finds_every_key_and_no_other() {
    texts.clear();
    flat_index<int, text_of, Hash, std::equal_to<>> index;
    EXPECT_EQ(nullptr, index.find("anything"));
    for (int i = 0; i < 1000; ++i) {
        texts.push_back("name" + std::to_string(i));
        index.insert(i);
    }
    EXPECT_EQ(1000u, index.size());
    for (int i = 0; i < 1000; ++i) {
        const int* found = index.find("name" + std::to_string(i));
        ASSERT_NE(nullptr, found) << i;
        EXPECT_EQ(i, *found);
    }
    EXPECT_EQ(nullptr, index.find("name1000"));
    EXPECT_EQ(nullptr, index.find(""));
}

} // namespace

TEST(FlatIndex, FindsEveryKeyAcrossGrowth) {
    finds_every_key_and_no_other<std::hash<std::string_view>>();
}

TEST(FlatIndex, FindsEveryKeyWhenAllHashesCollide) { finds_every_key_and_no_other<same_hash>(); }
