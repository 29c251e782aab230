// The four registries: scripts, procedures, unresolved scripts and unresolved procedures.
#pragma once

#include "common/flat_index.h"
#include "common/name_field.h"
#include "xref/name_set.h"

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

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

// Entries in name order for the walks, and a hash index beside them, since the scan looks up
// the current script and procedure for every call it records.
template <typename Entry> struct entry_name {
    std::string_view operator()(const Entry* entry) const { return entry->name; }
};

template <typename Entry> struct registry {
    std::map<std::string, Entry, name_less> entries;
    flat_index<Entry*, entry_name<Entry>, name_hash, name_equal> index;
    Entry* last = nullptr; // the entry found last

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

    Entry* lookup(std::string_view name) {
        // The scan asks for the same script and procedure call after call.
        if (last != nullptr && last->name == name)
            return last;
        Entry* const* found = index.find(name);
        if (found == nullptr)
            return nullptr;
        last = *found;
        return last;
    }
    // The entry of name, made with empty sets if there is none; an existing one keeps its form.
    Entry& operator[](std::string_view name) {
        if (Entry* entry = lookup(name))
            return *entry;
        auto it = entries.emplace(std::string(name), Entry{}).first;
        it->second.name = name;
        // The entry lives in its map node, which never moves.
        index.insert(&it->second);
        return it->second;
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
void record_unresolved_script(std::string_view text, std::string_view caller);
void record_unresolved_proc(std::string_view name, std::string_view caller);
script_entry* find_script(std::string_view name);
proc_entry* find_proc(std::string_view name);
