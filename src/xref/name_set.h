// Ordered, duplicate-free sets of names under name_compare, over a table that keeps every name
// once.
#pragma once

#include "common/flat_index.h"
#include "common/name_field.h"
#include "common/worker_pool.h"

#include <cassert>
#include <cstdint>
#include <memory>
#include <memory_resource>
#include <string_view>
#include <vector>

// The fold number of a name that is not kept.
inline constexpr std::uint32_t NO_FOLD = UINT32_MAX;
// No name: the number held where a name is optional.
inline constexpr std::uint32_t NO_NAME = UINT32_MAX;

// Every distinct name text of a run's sets and registries, kept once, by number. Texts equal
// under name_compare share a fold number: the number of the first of them kept.
struct name_table {
    name_table();
    name_table(name_table&&) noexcept;
    name_table& operator=(name_table&&) noexcept;
    ~name_table();

    std::string_view text(std::uint32_t id) const { return texts[id]; }
    std::uint32_t fold(std::uint32_t id) const { return folds[id]; }
    std::size_t size() const { return texts.size(); }

    std::unique_ptr<std::pmr::monotonic_buffer_resource> memory; // the texts
    std::vector<std::string_view> texts;
    std::vector<std::uint32_t> folds;
    std::vector<std::uint32_t> next_forms; // the next text of the same fold, or NO_NAME
    std::vector<std::uint64_t> order_keys; // name_order_key of each
    // The first text of each fold, found without regard to case.
    flat_index<std::uint32_t, name_hash, name_equal> first_forms;
    std::uint32_t last = NO_NAME; // the name kept or found last
};

std::uint32_t keep_name(name_table& names, std::string_view name);
// The order of name_compare between two kept names, decided by their order keys where they
// differ.
inline bool kept_name_before(const name_table& names, std::uint32_t a, std::uint32_t b) {
    const std::uint64_t key_a = names.order_keys[a], key_b = names.order_keys[b];
    return key_a != key_b ? key_a < key_b : name_compare(names.texts[a], names.texts[b]) < 0;
}
// The same, with name_hash{}(name) known already.
std::uint32_t keep_name(name_table& names, std::string_view name, std::size_t hash);
// The fold number of name without keeping it: NO_FOLD when no equal name is kept.
std::uint32_t find_fold(const name_table& names, std::string_view name);
// The number of a name kept in exactly that form, or NO_NAME; it changes nothing, so threads
// may ask at once.
std::uint32_t find_name(const name_table& names, std::string_view name);

// What an entry of the model is, and what a name of a list stands for, as the link pass
// decided it once for every view.
enum class name_target : unsigned char {
    none, // not linked yet, or no entry of that name
    script,
    procedure,
    unresolved_script,
    unresolved_procedure,
    user,          // "*USER*", the caller of the first script
    command_line,  // "*Command line*", the caller of the additional scripts
    unused_script, // a script file of the folder that nothing reached; in no list
};

// A name, what it stands for, and whether the link pass blanked it: a blank name keeps its
// place, walks skip it.
struct name_node {
    std::uint32_t id;                       // in the name table; its fold is the table's
    name_target target = name_target::none; // set by the link pass
    bool blank = false; // a call of a procedure defined nowhere, listed as unresolved instead
};

// A set is tested for a name by its fold: by a scan of the nodes while it holds up to
// SMALL_SET names, through a hash table of its own beyond. It is put in order once, when the
// model is frozen after the link, since the scan adds names far more often than anything
// reads them in order.
constexpr std::size_t SMALL_SET = 24;

struct name_set {
    std::vector<name_node> nodes; // in name order once sorted
    // fold + 1 per used slot, fold_slots of them; none while small, unless room for more was
    // made. Behind a pointer: most sets are small, and every entry holds two.
    std::unique_ptr<std::uint32_t[]> folds;
    std::uint32_t fold_slots = 0;
    bool sorted = true; // false from an insert out of order to the next sort
};

// Blanked by the link pass, or empty text from the start: either way it is not listed.
inline bool is_blank(const name_table& names, const name_node& node) {
    return node.blank || names.text(node.id).empty();
}

// Adds name unless an equal one is present; the form inserted first is kept.
void name_set_insert(name_table& names, name_set& set, std::string_view name);
// The same for a name already kept, by its number.
void name_set_insert_kept(const name_table& names, name_set& set, std::uint32_t id);
// The same for a name whose fold the set is known not to hold.
void name_set_add_new(const name_table& names, name_set& set, std::uint32_t id);
// Room for up to more names added, made at once: a set grown name by name would leave the
// allocator every size it passed through.
void name_set_reserve(const name_table& names, name_set& set, std::size_t more);
const name_node* name_set_find(const name_table& names, const name_set& set, std::string_view name);
name_node* name_set_find(const name_table& names, name_set& set, std::string_view name);
// Whether a name of that fold is in the set.
bool name_set_holds(const name_table& names, const name_set& set, std::uint32_t fold);
// True when every name is blank, and for an empty set.
bool name_set_all_blank(const name_table& names, const name_set& set);
inline bool name_set_empty(const name_set& set) { return set.nodes.empty(); }

// On every thread of pool (none: the caller's alone); the order is the same.
void name_set_sort(const name_table& names, name_set& set, worker_pool* pool = nullptr);

// Visits the nodes in ascending order, blank ones included. Only a sorted set is walked: the
// model's sets are sorted when it is frozen, and nothing is added to them after.
template <typename Visit>
void name_set_walk([[maybe_unused]] const name_table& names, const name_set& set, Visit visit) {
    assert(set.sorted);
    for (const name_node& node : set.nodes)
        visit(node);
}
