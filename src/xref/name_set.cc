// Ordered name sets: sorted vectors while small, balanced trees beyond, so that names arriving
// in order cost no more than others.
#include "xref/name_set.h"

#include "common/flat_index.h"

#include <algorithm>
#include <cstring>
#include <functional>

std::pmr::memory_resource* name_memory() {
    // Never destroyed: the registries, globals of another file, give their nodes back to it
    // at exit, and nothing says which of the two is destroyed first.
    static auto* memory = new std::pmr::monotonic_buffer_resource;
    return memory;
}

std::vector<std::string_view> kept_names;

struct kept_text {
    std::string_view operator()(std::uint32_t id) const { return kept_names[id]; }
};
static flat_index<std::uint32_t, kept_text, std::hash<std::string_view>, std::equal_to<>> numbers;
static std::uint32_t last = 0; // the name kept or found last

std::uint32_t keep_name(std::string_view name) {
    // A caller is added to many sets in a row, and a call to two.
    if (last < kept_names.size() && kept_names[last] == name)
        return last;
    if (const std::uint32_t* found = numbers.find(name))
        return last = *found;
    auto* text = static_cast<char*>(name_memory()->allocate(name.size() + 1, 1));
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    const std::string_view kept(text, name.size());
    // More distinct names than 32 bits can number would not fit in memory first.
    const auto id = static_cast<std::uint32_t>(kept_names.size());
    kept_names.push_back(kept);
    numbers.insert(id);
    return last = id;
}

void name_set_insert(name_set& set, std::string_view name) {
    if (set.large.empty()) {
        auto it = std::lower_bound(set.small.begin(), set.small.end(), name, name_node_less{});
        if (it != set.small.end() && name_compare(it->name(), name) == 0)
            return;
        if (set.small.size() < SMALL_SET) {
            set.small.insert(it, name_node{keep_name(name)});
            return;
        }
        set.large.insert(set.small.begin(), set.small.end());
        set.small = {};
    }
    auto it = set.large.lower_bound(name);
    if (it != set.large.end() && name_compare(it->name(), name) == 0)
        return;
    set.large.emplace_hint(it, name_node{keep_name(name)});
}

const name_node* name_set_find(const name_set& set, std::string_view name) {
    if (set.large.empty()) {
        auto it = std::lower_bound(set.small.begin(), set.small.end(), name, name_node_less{});
        return it != set.small.end() && name_compare(it->name(), name) == 0 ? &*it : nullptr;
    }
    auto it = set.large.find(name);
    return it == set.large.end() ? nullptr : &*it;
}

bool name_set_all_blank(const name_set& set) {
    bool all_blank = true;
    name_set_walk(set, [&](const name_node& node) { all_blank = all_blank && is_blank(node); });
    return all_blank;
}

void forget_names() {
    numbers = {};
    kept_names = {};
    last = 0;
    static_cast<std::pmr::monotonic_buffer_resource*>(name_memory())->release();
}
