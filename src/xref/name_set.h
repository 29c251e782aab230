// Ordered, duplicate-free sets of names under name_compare.
#pragma once

#include "common/name_field.h"

#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <vector>

// Where the kept names live: taken as needed, given back only at exit.
std::pmr::memory_resource* name_memory();

// Every distinct name text of the sets and registries, kept once until exit, by number. Texts
// equal under name_compare share a fold number: the number of the first of them kept.
extern std::vector<std::string_view> kept_names;
extern std::vector<std::uint32_t> kept_folds;
std::uint32_t keep_name(std::string_view name);
// The fold number of name without keeping it: NO_FOLD when no equal name is kept.
inline constexpr std::uint32_t NO_FOLD = UINT32_MAX;
std::uint32_t find_fold(std::string_view name);

// Gives back every name, for a fresh run in the same process (tests, fuzzing): only once no
// set holds any.
void forget_names();
// Changes with every forget_names, so that a number kept elsewhere can be told stale.
std::uint32_t kept_names_epoch();

// A name, and whether the link pass blanked it: a blank name keeps its place, walks skip it.
struct name_node {
    std::uint32_t id;   // in kept_names
    std::uint32_t fold; // kept_folds[id]: equal folds, equal names
    mutable bool blank = false;
    std::string_view name() const { return kept_names[id]; }
};

// Blanked by the link pass, or empty text from the start: either way it is not listed.
inline bool is_blank(const name_node& node) { return node.blank || node.name().empty(); }

// A set is tested for a name by its fold: by a scan of the nodes while it holds up to
// SMALL_SET names, through a hash table of its own beyond. It is put in order when walked,
// since the scan adds names far more often than anything reads them in order.
constexpr std::size_t SMALL_SET = 24;

struct name_set {
    mutable std::vector<name_node> nodes; // in order when sorted
    mutable bool sorted = true;
    std::vector<std::uint32_t> folds; // fold + 1 per used slot; empty while small
};

// Adds name unless an equal one is present; the form inserted first is kept.
void name_set_insert(name_set& set, std::string_view name);
// The same for a name already kept, by its number.
void name_set_insert_kept(name_set& set, std::uint32_t id);
const name_node* name_set_find(const name_set& set, std::string_view name);
// True when every name is blank, and for an empty set.
bool name_set_all_blank(const name_set& set);
inline bool name_set_empty(const name_set& set) { return set.nodes.empty(); }

void name_set_sort(const name_set& set);

// Visits the nodes in ascending order, blank ones included. Nothing may be added to the set
// while it is walked.
template <typename Visit> void name_set_walk(const name_set& set, Visit visit) {
    name_set_sort(set);
    for (const name_node& node : set.nodes)
        visit(node);
}
