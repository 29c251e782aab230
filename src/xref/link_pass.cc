// The link pass, run once after the last script was read.
#include "xref/link_pass.h"

#include "xref/registry.h"

#include <string>

// caller: the kept number of the calling script's or procedure's name
static void link_call(const name_node& callee, std::uint32_t caller) {
    // A name without "(" is a script; a script named with "(" is taken for a procedure too.
    if (is_blank(callee) || callee.name().find('(') == std::string::npos)
        return;
    if (proc_entry* proc = proc_registry.lookup_fold(callee.fold)) {
        name_set_insert_kept(proc->called_by, caller);
    } else {
        name_set_insert_kept(unresolved_procs.entry_of_kept(callee.id).called_by, caller);
        callee.blank = true;
    }
}

void link_calls() {
    for (auto& entry : script_registry) {
        const script_entry& script = entry.second;
        const std::uint32_t caller = keep_name(script.name);
        name_set_walk(script.calls, [&](const name_node& n) { link_call(n, caller); });
    }
    for (auto& entry : proc_registry) {
        const proc_entry& proc = entry.second;
        const std::uint32_t caller = keep_name(proc.name);
        name_set_walk(proc.calls, [&](const name_node& n) { link_call(n, caller); });
    }
}
