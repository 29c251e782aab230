// Ordered name sets on a balanced tree, so names arriving in order cost no more than others.
#include "xref/name_set.h"

#include <cstring>
#include <unordered_set>

std::pmr::memory_resource* name_memory() {
    // Never destroyed: the registries, globals of another file, give their nodes back to it
    // at exit, and nothing says which of the two is destroyed first.
    static auto* memory = new std::pmr::monotonic_buffer_resource;
    return memory;
}

std::string_view keep_name(std::string_view name) {
    static std::unordered_set<std::string_view> kept;
    auto it = kept.find(name);
    if (it != kept.end())
        return *it;
    auto* text = static_cast<char*>(name_memory()->allocate(name.size() + 1, 1));
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    return *kept.insert(std::string_view(text, name.size())).first;
}

void name_set_insert(name_set& set, std::string_view name) {
    auto it = set.nodes.lower_bound(name);
    if (it != set.nodes.end() && name_compare(it->name, name) == 0)
        return;
    set.nodes.emplace_hint(it, name_node{keep_name(name)});
}

const name_node* name_set_find(const name_set& set, std::string_view name) {
    auto it = set.nodes.find(name);
    return it == set.nodes.end() ? nullptr : &*it;
}

bool name_set_all_blank(const name_set& set) {
    for (const name_node& node : set.nodes) {
        if (!is_blank(node))
            return false;
    }
    return true;
}
