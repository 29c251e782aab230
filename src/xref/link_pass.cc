// The link pass, run once after the last script was read.
#include "xref/link_pass.h"

#include "xref/registry.h"

#include <string>

static void link_call(const name_node& callee, const std::string& caller) {
    // A name without "(" is a script; a script named with "(" is taken for a procedure too.
    if (is_blank(callee) || callee.name().find('(') == std::string::npos)
        return;
    if (proc_entry* proc = proc_registry.lookup_fold(callee.fold)) {
        name_set_insert(proc->called_by, caller);
    } else {
        record_unresolved_proc(callee.name(), caller);
        callee.blank = true;
    }
}

void link_calls() {
    for (auto& entry : script_registry) {
        const script_entry& script = entry.second;
        name_set_walk(script.calls, [&](const name_node& n) { link_call(n, script.name); });
    }
    for (auto& entry : proc_registry) {
        const proc_entry& proc = entry.second;
        name_set_walk(proc.calls, [&](const name_node& n) { link_call(n, proc.name); });
    }
}
