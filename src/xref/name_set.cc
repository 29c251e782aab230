// Name sets: each name kept once with a fold number, sets tested by fold and sorted when read,
// so that adding a name costs the same whatever the set's size and the names' order.
#include "xref/name_set.h"

#include "common/flat_index.h"

#include <algorithm>
#include <cstring>

std::pmr::memory_resource* name_memory() {
    // Never destroyed: sets, globals of other files, may still point into it at exit.
    static auto* memory = new std::pmr::monotonic_buffer_resource;
    return memory;
}

std::vector<std::string_view> kept_names;
std::vector<std::uint32_t> kept_folds;

static constexpr std::uint32_t NO_FORM = UINT32_MAX;
static std::vector<std::uint32_t> next_forms; // the next text of the same fold, or NO_FORM
static std::vector<std::uint64_t> order_keys; // name_order_key of each

struct kept_text {
    std::string_view operator()(std::uint32_t id) const { return kept_names[id]; }
};
// The first text of each fold, found without regard to case.
static flat_index<std::uint32_t, kept_text, name_hash, name_equal> first_forms;
static std::uint32_t last = NO_FORM; // the name kept or found last
static std::uint32_t epoch = 0;

static std::uint32_t add_text(std::string_view name, std::uint32_t fold) {
    auto* text = static_cast<char*>(name_memory()->allocate(name.size() + 1, 1));
    std::memcpy(text, name.data(), name.size());
    text[name.size()] = '\0';
    // More distinct names than 32 bits can number would not fit in memory first.
    const auto id = static_cast<std::uint32_t>(kept_names.size());
    kept_names.emplace_back(text, name.size());
    kept_folds.push_back(fold == NO_FORM ? id : fold);
    next_forms.push_back(NO_FORM);
    order_keys.push_back(name_order_key(name));
    return id;
}

std::uint32_t keep_name(std::string_view name) {
    // A caller is added to many sets in a row, and a call to two.
    if (last != NO_FORM && kept_names[last] == name)
        return last;
    const std::uint32_t* first = first_forms.find(name);
    if (first == nullptr) {
        last = add_text(name, NO_FORM);
        first_forms.insert(last);
        return last;
    }
    // A fold has few forms: script names are lowercased and procedure names capitalized
    // before they are kept, so only a first script typed in capitals adds one.
    std::uint32_t id = *first;
    for (;; id = next_forms[id]) {
        if (kept_names[id] == name)
            return last = id;
        if (next_forms[id] == NO_FORM)
            break;
    }
    const std::uint32_t added = add_text(name, *first);
    next_forms[id] = added;
    return last = added;
}

std::uint32_t find_fold(std::string_view name) {
    if (last != NO_FORM && kept_names[last] == name)
        return kept_folds[last];
    const std::uint32_t* first = first_forms.find(name);
    return first == nullptr ? NO_FOLD : *first;
}

static std::size_t fold_slot(std::uint32_t fold, std::size_t mask) {
    return (fold * std::size_t{0x9E3779B97F4A7C15}) >> 20 & mask;
}

// Whether fold is in the set's table; if not, the free slot where it goes.
static bool probe(const std::vector<std::uint32_t>& folds, std::uint32_t fold, std::size_t& at) {
    const std::size_t mask = folds.size() - 1;
    for (std::size_t i = fold_slot(fold, mask);; i = (i + 1) & mask) {
        if (folds[i] == 0) {
            at = i;
            return false;
        }
        if (folds[i] == fold + 1)
            return true;
    }
}

// A table for the set's names at most three quarters full, for one more name.
static void make_room(name_set& set) {
    const std::size_t count = set.nodes.size() + 1;
    if (4 * count <= 3 * set.folds.size())
        return;
    std::size_t size = 32;
    while (size < 2 * count)
        size *= 2;
    set.folds.assign(size, 0);
    for (const name_node& node : set.nodes) {
        std::size_t at = 0;
        probe(set.folds, node.fold, at);
        set.folds[at] = node.fold + 1;
    }
}

static bool holds(const name_set& set, std::uint32_t fold) {
    if (set.folds.empty()) {
        return std::any_of(set.nodes.begin(), set.nodes.end(),
                           [fold](const name_node& node) { return node.fold == fold; });
    }
    std::size_t at = 0;
    return probe(set.folds, fold, at);
}

// The order of name_compare, decided by the order keys where they differ.
struct kept_before {
    bool operator()(std::uint32_t a, std::uint32_t b) const {
        const std::uint64_t key_a = order_keys[a], key_b = order_keys[b];
        return key_a != key_b ? key_a < key_b : name_compare(kept_names[a], kept_names[b]) < 0;
    }
    bool operator()(const name_node& a, const name_node& b) const { return (*this)(a.id, b.id); }
};

void name_set_insert(name_set& set, std::string_view name) {
    name_set_insert_kept(set, keep_name(name));
}

void name_set_insert_kept(name_set& set, std::uint32_t id) {
    const std::uint32_t fold = kept_folds[id];
    if (holds(set, fold))
        return;
    // Names that arrive in order leave the set in order.
    if (set.sorted && !set.nodes.empty() && kept_before{}(id, set.nodes.back().id))
        set.sorted = false;
    if (set.nodes.size() >= SMALL_SET) {
        make_room(set);
        std::size_t at = 0;
        probe(set.folds, fold, at);
        set.folds[at] = fold + 1;
    }
    // Most sets hold a handful of names: room for a few at once saves the first regrowths.
    if (set.nodes.empty())
        set.nodes.reserve(4);
    set.nodes.push_back(name_node{id, fold});
}

void name_set_sort(const name_set& set) {
    if (set.sorted)
        return;
    std::sort(set.nodes.begin(), set.nodes.end(), kept_before{});
    set.sorted = true;
}

const name_node* name_set_find(const name_set& set, std::string_view name) {
    const std::uint32_t* first = first_forms.find(name);
    if (first == nullptr || !holds(set, *first))
        return nullptr;
    name_set_sort(set);
    const auto it = std::lower_bound(set.nodes.begin(), set.nodes.end(), name,
                                     [](const name_node& node, std::string_view key) {
                                         return name_compare(node.name(), key) < 0;
                                     });
    return &*it;
}

bool name_set_all_blank(const name_set& set) {
    return std::all_of(set.nodes.begin(), set.nodes.end(), is_blank);
}

std::uint32_t kept_names_epoch() { return epoch; }

void forget_names() {
    ++epoch;
    first_forms = {};
    kept_names = {};
    kept_folds = {};
    next_forms = {};
    order_keys = {};
    last = NO_FORM;
    static_cast<std::pmr::monotonic_buffer_resource*>(name_memory())->release();
}
