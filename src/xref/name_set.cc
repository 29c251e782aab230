// Ordered name sets on a balanced tree, so names arriving in order cost no more than others.
#include "xref/name_set.h"

void name_set_insert(name_set& set, std::string_view name) {
    auto it = set.nodes.lower_bound(name);
    if (it != set.nodes.end() && name_compare(it->name, name) == 0)
        return;
    set.nodes.emplace_hint(it, name_node{std::string(name)});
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
