// A registry: entries appended as they are met, one per fold of the name table, listed in name
// order once the model is frozen.
#pragma once

#include "common/name_field.h"
#include "xref/name_set.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <string_view>
#include <vector>

// An entry as a walk of the registry gives it: its name, and the entry (which holds the name
// as well).
template <typename Entry> struct registry_item {
    std::string_view first;
    Entry& second;
};

// Entries in the order they were made, the entry of each fold number (see keep_name) beside
// them, since the scan looks up the current script and procedure for every call it records
// and the link pass a procedure for every call; the name order is made once, when the model
// is frozen, for the walks. Entry has a field name, a text of the name table.
template <typename Entry> struct registry {
    // A deque grows without moving what it holds: by_fold points into it.
    std::deque<Entry> made;
    std::vector<std::uint32_t> ids;         // the kept name of each entry made, in the same order
    std::vector<Entry*> by_fold;            // null where a fold has no entry
    std::vector<std::uint32_t> numbers;     // by fold: the entry's place in name order, from 0; set
                                            // when the model is frozen, NO_NAME where none
    std::vector<Entry*> ordered;            // the entries in name order, by number: set when the
                                            // model is frozen, for the walks and the views' blocks
    std::vector<std::uint32_t> ordered_ids; // the kept name of each, in the same order
    Entry* last = nullptr;                  // the entry found last

    // A walk in name order, of a frozen registry.
    template <typename Item, typename Pointer> struct walk {
        Pointer const* at;
        Item operator*() const { return {(*at)->name, **at}; }
        struct arrow {
            Item item;
            const Item* operator->() const { return &item; }
        };
        arrow operator->() const { return {**this}; }
        walk& operator++() {
            ++at;
            return *this;
        }
        bool operator==(const walk& other) const { return at == other.at; }
    };
    using iterator = walk<registry_item<Entry>, Entry*>;
    using const_iterator = walk<registry_item<const Entry>, Entry*>;

    iterator begin() { return {ordered.data()}; }
    iterator end() { return {ordered.data() + ordered.size()}; }
    const_iterator begin() const { return {ordered.data()}; }
    const_iterator end() const { return {ordered.data() + ordered.size()}; }
    std::size_t size() const { return made.size(); }
    bool empty() const { return made.empty(); }

    Entry* lookup_fold(std::uint32_t fold) const {
        return fold < by_fold.size() ? by_fold[fold] : nullptr;
    }
    std::uint32_t number_of(std::uint32_t fold) const {
        return fold < numbers.size() ? numbers[fold] : NO_NAME;
    }
    // The entry of name, or null.
    Entry* lookup(const name_table& names, std::string_view name) {
        // The scan asks for the same script and procedure call after call.
        if (last != nullptr && last->name == name)
            return last;
        Entry* found = lookup_fold(find_fold(names, name));
        if (found != nullptr)
            last = found;
        return found;
    }
    const Entry* lookup(const name_table& names, std::string_view name) const {
        return lookup_fold(find_fold(names, name));
    }
    // The entry of name, made with empty sets if there is none; an existing one keeps its form.
    Entry& entry_of(name_table& names, std::string_view name) {
        if (last != nullptr && last->name == name)
            return *last;
        return entry_of_kept(names, keep_name(names, name));
    }
    // The same for a name already kept, by its number.
    Entry& entry_of_kept(const name_table& names, std::uint32_t id) {
        const std::uint32_t fold = names.fold(id);
        if (Entry* entry = lookup_fold(fold))
            return *(last = entry);
        Entry& entry = made.emplace_back();
        entry.name = names.text(id);
        ids.push_back(id);
        if (fold >= by_fold.size())
            by_fold.resize(std::max<std::size_t>(2 * by_fold.size(), fold + 1), nullptr);
        by_fold[fold] = &entry;
        return *(last = &entry);
    }
};
