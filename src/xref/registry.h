// The four registries: scripts, procedures, unresolved scripts and unresolved procedures.
#pragma once

#include "common/name_field.h"
#include "xref/name_set.h"

#include <map>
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

template <typename Entry> using registry = std::map<std::string, Entry, name_less>;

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
