// The four registries: scripts, procedures, unresolved scripts and unresolved procedures.
#pragma once

#include "common/name_field.h"
#include "xref/name_set.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

struct script_entry {
    std::string name;
    name_set calls;
    name_set called_by;
};

struct proc_entry {
    std::string found_in; // the script of the first definition
    std::string name;
    name_set calls;
    name_set called_by;
};

struct unresolved_entry {
    std::string name;
    name_set called_by;
};

// Entries in name order for the walks, and beside them the entry of each fold number (see
// keep_name), since the scan looks up the current script and procedure for every call it
// records and the link pass a procedure for every call.
template <typename Entry> struct registry {
    std::map<std::string, Entry, name_less> entries;
    std::vector<Entry*> by_fold; // null where a fold has no entry
    Entry* last = nullptr;       // the entry found last

    auto begin() { return entries.begin(); }
    auto end() { return entries.end(); }
    auto begin() const { return entries.begin(); }
    auto end() const { return entries.end(); }
    std::size_t size() const { return entries.size(); }
    bool empty() const { return entries.empty(); }
    auto find(std::string_view name) { return entries.find(name); }
    // For the tests: the entry of name, which must exist.
    Entry& at(std::string_view name) {
        Entry* entry = lookup(name);
        if (entry == nullptr)
            throw std::out_of_range("no registry entry");
        return *entry;
    }

    Entry* lookup_fold(std::uint32_t fold) const {
        return fold < by_fold.size() ? by_fold[fold] : nullptr;
    }
    Entry* lookup(std::string_view name) {
        // The scan asks for the same script and procedure call after call.
        if (last != nullptr && last->name == name)
            return last;
        Entry* found = lookup_fold(find_fold(name));
        if (found != nullptr)
            last = found;
        return found;
    }
    // The entry of name, made with empty sets if there is none; an existing one keeps its form.
    Entry& operator[](std::string_view name) {
        if (last != nullptr && last->name == name)
            return *last;
        return entry_of_kept(keep_name(name));
    }
    // The same for a name already kept, by its number.
    Entry& entry_of_kept(std::uint32_t id) {
        const std::uint32_t fold = kept_folds[id];
        if (Entry* entry = lookup_fold(fold))
            return *(last = entry);
        const std::string_view name = kept_names[id];
        auto it = entries.emplace(std::string(name), Entry{}).first;
        it->second.name = name;
        if (fold >= by_fold.size())
            by_fold.resize(std::max<std::size_t>(2 * by_fold.size(), fold + 1), nullptr);
        // The entry lives in its map node, which never moves.
        by_fold[fold] = &it->second;
        return *(last = &it->second);
    }
};

extern registry<script_entry> script_registry;
extern registry<proc_entry> proc_registry;
extern registry<unresolved_entry> unresolved_scripts;
extern registry<unresolved_entry> unresolved_procs;

// The first script, as typed, called by "*USER*".
void add_first_script(const std::string& name);
void record_script_call(std::string& name);
void register_procedure(const std::string& name);
void record_proc_call(std::string& name);
// The same for a call whose name, capitalized, is kept already.
void record_kept_proc_call(std::uint32_t id);
void record_unresolved_script(std::string_view text, std::string_view caller);
void record_unresolved_proc(std::string_view name, std::string_view caller);
script_entry* find_script(std::string_view name);
proc_entry* find_proc(std::string_view name);
