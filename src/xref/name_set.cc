// Name sets: each name kept once with a fold number, sets tested by fold and sorted once, after
// the scan, so that adding a name costs the same whatever the set's size and the names' order.
#include "xref/name_set.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <utility>

name_table::name_table() : memory(std::make_unique<std::pmr::monotonic_buffer_resource>()) {}
name_table::name_table(name_table&&) noexcept = default;
name_table& name_table::operator=(name_table&&) noexcept = default;
name_table::~name_table() = default;

static std::uint32_t add_text(name_table& names, std::string_view name, std::uint32_t fold) {
    auto* text = static_cast<char*>(names.memory->allocate(name.size() + 1, 1));
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    // More distinct names than 32 bits can number would not fit in memory first.
    const auto id = static_cast<std::uint32_t>(names.texts.size());
    names.texts.emplace_back(text, name.size());
    names.folds.push_back(fold == NO_NAME ? id : fold);
    names.next_forms.push_back(NO_NAME);
    names.order_keys.push_back(name_order_key(name));
    return id;
}

static auto text_of(const name_table& names) {
    return [&names](std::uint32_t id) { return names.texts[id]; };
}

std::uint32_t keep_name(name_table& names, std::string_view name) {
    // A caller is added to many sets in a row, and a call to two.
    if (names.last != NO_NAME && names.texts[names.last] == name)
        return names.last;
    return keep_name(names, name, name_hash{}(name));
}

std::uint32_t keep_name(name_table& names, std::string_view name, std::size_t hash) {
    if (names.last != NO_NAME && names.texts[names.last] == name)
        return names.last;
    const std::uint32_t* first = names.first_forms.find_hashed(name, hash, text_of(names));
    if (first == nullptr) {
        names.last = add_text(names, name, NO_NAME);
        names.first_forms.insert_hashed(names.last, hash);
        return names.last;
    }
    // A fold has few forms: script names are lowercased and procedure names capitalized
    // before they are kept, so only a first script typed in capitals adds one.
    std::uint32_t id = *first;
    for (;; id = names.next_forms[id]) {
        if (names.texts[id] == name)
            return names.last = id;
        if (names.next_forms[id] == NO_NAME)
            break;
    }
    const std::uint32_t added = add_text(names, name, *first);
    names.next_forms[id] = added;
    return names.last = added;
}

std::uint32_t find_fold(const name_table& names, std::string_view name) {
    if (names.last != NO_NAME && names.texts[names.last] == name)
        return names.folds[names.last];
    const std::uint32_t* first = names.first_forms.find(name, text_of(names));
    return first == nullptr ? NO_FOLD : *first;
}

std::uint32_t find_name(const name_table& names, std::string_view name) {
    const std::uint32_t* first = names.first_forms.find(name, text_of(names));
    if (first == nullptr)
        return NO_NAME;
    for (std::uint32_t id = *first; id != NO_NAME; id = names.next_forms[id]) {
        if (names.texts[id] == name)
            return id;
    }
    return NO_NAME;
}

static std::size_t fold_slot(std::uint32_t fold, std::size_t mask) {
    return (fold * std::size_t{0x9E3779B97F4A7C15}) >> 20 & mask;
}

// Whether fold is in the set's table; if not, the free slot where it goes.
static bool probe(const name_set& set, std::uint32_t fold, std::size_t& at) {
    const std::uint32_t* folds = set.folds.get();
    const std::size_t mask = set.fold_slots - 1;
    for (std::size_t i = fold_slot(fold, mask);; i = (i + 1) & mask) {
        if (folds[i] == 0) {
            at = i;
            return false;
        }
        if (folds[i] == fold + 1)
            return true;
    }
}

// A table for the set's names at most three quarters full, for count names.
static void make_room(const name_table& names, name_set& set, std::size_t count) {
    if (4 * count <= 3 * std::size_t{set.fold_slots})
        return;
    std::size_t size = 32;
    while (size < 2 * count)
        size *= 2;
    set.folds = std::make_unique<std::uint32_t[]>(size); // zeroed: every slot free
    set.fold_slots = static_cast<std::uint32_t>(size);
    for (const name_node& node : set.nodes) {
        std::size_t at = 0;
        const std::uint32_t fold = names.fold(node.id);
        probe(set, fold, at);
        set.folds[at] = fold + 1;
    }
}

bool name_set_holds(const name_table& names, const name_set& set, std::uint32_t fold) {
    if (set.fold_slots == 0) {
        return std::any_of(set.nodes.begin(), set.nodes.end(),
                           [&](const name_node& node) { return names.fold(node.id) == fold; });
    }
    std::size_t at = 0;
    return probe(set, fold, at);
}

// The order of name_compare, decided by the order keys where they differ.
struct kept_before {
    const name_table& names;
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        return kept_name_before(names, a, b);
    }
    bool operator()(const name_node& a, const name_node& b) const { return (*this)(a.id, b.id); }
};

void name_set_insert(name_table& names, name_set& set, std::string_view name) {
    name_set_insert_kept(names, set, keep_name(names, name));
}

void name_set_insert_kept(const name_table& names, name_set& set, std::uint32_t id) {
    if (!name_set_holds(names, set, names.folds[id]))
        name_set_add_new(names, set, id);
}

void name_set_add_new(const name_table& names, name_set& set, std::uint32_t id) {
    const std::uint32_t fold = names.folds[id];
    assert(!name_set_holds(names, set, fold));
    // Names that arrive in order leave the set in order.
    if (set.sorted && !set.nodes.empty() && kept_before{names}(id, set.nodes.back().id))
        set.sorted = false;
    if (set.fold_slots != 0 || set.nodes.size() >= SMALL_SET) {
        make_room(names, set, set.nodes.size() + 1);
        std::size_t at = 0;
        probe(set, fold, at);
        set.folds[at] = fold + 1;
    }
    // Most sets hold a handful of names: room for a few at once saves the first regrowths.
    if (set.nodes.capacity() == 0)
        set.nodes.reserve(4);
    set.nodes.push_back(name_node{id});
}

void name_set_reserve(const name_table& names, name_set& set, std::size_t more) {
    const std::size_t count = set.nodes.size() + more;
    set.nodes.reserve(count);
    if (count > SMALL_SET)
        make_room(names, set, count);
}

void name_set_sort(const name_table& names, name_set& set, worker_pool* pool) {
    if (set.sorted)
        return;
    // No two names of a set are equal in this order, so any sort gives the one order.
    if (pool_threads(pool) > 1)
        parallel_stable_sort(pool, set.nodes, kept_before{names});
    else
        std::sort(set.nodes.begin(), set.nodes.end(), kept_before{names});
    set.sorted = true;
}

const name_node* name_set_find(const name_table& names, const name_set& set,
                               std::string_view name) {
    const std::uint32_t fold = find_fold(names, name);
    if (fold == NO_FOLD || !name_set_holds(names, set, fold))
        return nullptr;
    const auto it = std::find_if(set.nodes.begin(), set.nodes.end(), [&](const name_node& node) {
        return names.fold(node.id) == fold;
    });
    return &*it;
}

name_node* name_set_find(const name_table& names, name_set& set, std::string_view name) {
    return const_cast<name_node*>(name_set_find(names, std::as_const(set), name));
}

bool name_set_all_blank(const name_table& names, const name_set& set) {
    return std::all_of(set.nodes.begin(), set.nodes.end(),
                       [&names](const name_node& node) { return is_blank(names, node); });
}
