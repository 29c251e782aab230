// The registries, filled while scripts are scanned and completed by the link pass.
#include "xref/registry.h"

#include "common/scan_state.h"

// Collects who calls what in global registries while a script is scanned. The caller is taken from
// scan.script_name and scan.proc_name, so these must be set before a call is recorded. A script
// call is stored in both directions, in called_by of the target and calls of the caller; a
// procedure call goes into calls alone.
registry<script_entry> script_registry;
registry<proc_entry> proc_registry;
registry<unresolved_entry> unresolved_scripts;
registry<unresolved_entry> unresolved_procs;

void add_first_script(const std::string& name) {
    name_set_insert(script_registry[name].called_by, "*USER*");
}

// Lowercases the caller's string in place, then makes an entry for the target if there is none, so
// a script can have an entry before it is scanned.
void record_script_call(std::string& name) {
    lowercase_name(name);
    const std::uint32_t called_id = keep_name(name);
    script_entry& called = script_registry.entry_of_kept(called_id);
    name_set_insert(called.called_by, scan.script_name);
    if (!scan.proc_name.empty()) {
        name_set_insert(called.called_by, scan.proc_name);
        if (proc_entry* proc = find_proc(scan.proc_name))
            name_set_insert_kept(proc->calls, called_id);
    }
    // "*Command line*" has no entry: the additional scripts file adds no calls.
    if (script_entry* caller = find_script(scan.script_name))
        name_set_insert_kept(caller->calls, called_id);
}

void register_procedure(const std::string& name) {
    // A later definition changes nothing: the first script stays.
    const std::uint32_t id = keep_name(name);
    // Compares by fold, so a second definition that differs in case counts as the same procedure.
    if (proc_registry.lookup_fold(kept_folds[id]) == nullptr)
        proc_registry.entry_of_kept(id).found_in = scan.script_name;
}

void record_proc_call(std::string& name) {
    capitalize_name(name);
    record_kept_proc_call(keep_name(name));
}

// A call inside a procedure is entered twice, for the script and for the procedure, provided both
// have entries.
void record_kept_proc_call(std::uint32_t id) {
    if (script_entry* caller = find_script(scan.script_name))
        name_set_insert_kept(caller->calls, id);
    if (!scan.proc_name.empty()) {
        if (proc_entry* proc = find_proc(scan.proc_name))
            name_set_insert_kept(proc->calls, id);
    }
}

void record_unresolved_script(std::string_view text, std::string_view caller) {
    name_set_insert(unresolved_scripts[text].called_by, caller);
}

void record_unresolved_proc(std::string_view name, std::string_view caller) {
    name_set_insert(unresolved_procs[name].called_by, caller);
}

script_entry* find_script(std::string_view name) { return script_registry.lookup(name); }

proc_entry* find_proc(std::string_view name) { return proc_registry.lookup(name); }
