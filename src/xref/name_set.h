// Ordered, duplicate-free sets of names under name_compare.
#pragma once

#include "common/name_field.h"

#include <cstdint>
#include <memory_resource>
#include <set>
#include <string_view>
#include <vector>

// Where every set keeps its nodes and names: taken as needed, given back only at exit.
std::pmr::memory_resource* name_memory();

// Every distinct text held in a set, kept once until exit; a node holds only its number.
extern std::vector<std::string_view> kept_names;
std::uint32_t keep_name(std::string_view name);

// Gives back every name and node, for a fresh run in the same process (tests, fuzzing):
// only once no set holds any.
void forget_names();

// A name, and whether the link pass blanked it: a blank name keeps its place, walks skip it.
struct name_node {
    std::uint32_t id;           // in kept_names
    mutable bool blank = false; // not part of the order, so it may change inside the set
    std::string_view name() const { return kept_names[id]; }
};

// Blanked by the link pass, or empty text from the start: either way it is not listed.
inline bool is_blank(const name_node& node) { return node.blank || node.name().empty(); }

struct name_node_less {
    using is_transparent = void;
    static std::string_view key(const name_node& node) { return node.name(); }
    static std::string_view key(std::string_view name) { return name; }
    template <typename A, typename B> bool operator()(const A& a, const B& b) const {
        return name_compare(key(a), key(b)) < 0;
    }
};

// Most sets hold a few dozen names: those stay in a sorted vector, together in memory. A set
// that outgrows it moves to a balanced tree, so insertion stays logarithmic at any size.
constexpr std::size_t SMALL_SET = 64;

struct name_set {
    std::vector<name_node> small; // sorted; empty once large is used
    std::pmr::set<name_node, name_node_less> large{name_memory()};
};

// Adds name unless an equal one is present; the form inserted first is kept.
void name_set_insert(name_set& set, std::string_view name);
const name_node* name_set_find(const name_set& set, std::string_view name);
// True when every name is blank, and for an empty set.
bool name_set_all_blank(const name_set& set);
inline bool name_set_empty(const name_set& set) { return set.small.empty() && set.large.empty(); }

// Visits the nodes in ascending order, blank ones included.
template <typename Visit> void name_set_walk(const name_set& set, Visit visit) {
    for (const name_node& node : set.small)
        visit(node);
    for (const name_node& node : set.large)
        visit(node);
}
