// A registry: entries in name order, one per fold of the name table.
#pragma once

#include "common/name_field.h"
#include "xref/name_set.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// Entries in name order for the walks, and beside them the entry of each fold number (see
// keep_name), since the scan looks up the current script and procedure for every call it
// records and the link pass a procedure for every call. Entry has a field name.
template <typename Entry> struct registry {
    std::map<std::string, Entry, name_less> entries;
    std::vector<Entry*> by_fold;        // null where a fold has no entry
    std::vector<std::uint32_t> numbers; // by fold: the entry's place in name order, from 0; set
                                        // when the model is frozen, NO_NAME where none
    std::vector<Entry*> ordered;        // the entries in name order, by number: set when the
                                        // model is frozen, for the views to cut into blocks
    Entry* last = nullptr;              // the entry found last

    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }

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
        const std::string_view name = names.text(id);
        auto it = entries.emplace(std::string(name), Entry{}).first;
        it->second.name = name;
        if (fold >= by_fold.size())
            by_fold.resize(std::max<std::size_t>(2 * by_fold.size(), fold + 1), nullptr);
        // The entry lives in its map node, which never moves.
        by_fold[fold] = &it->second;
        return *(last = &it->second);
    }
};
