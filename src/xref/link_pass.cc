// The link pass, run once after the last script was read.
#include "xref/link_pass.h"

#include <string>

// caller: the kept number of the calling script's or procedure's name
static void link_call(cross_reference& xref, const name_node& callee, std::uint32_t caller) {
    const std::string_view name = xref.names.text(callee.id);
    // A name without "(" is a script; a script named with "(" is taken for a procedure too.
    if (is_blank(xref.names, callee) || name.find('(') == std::string::npos)
        return;
    if (proc_entry* proc = xref.procs.lookup_fold(callee.fold)) {
        name_set_insert_kept(xref.names, proc->called_by, caller);
    } else {
        record_unresolved_proc(xref, callee.id, caller);
        callee.blank = true;
    }
}

void link_calls(cross_reference& xref) {
    name_table& names = xref.names;
    for (auto& [key, script] : xref.scripts) {
        const std::uint32_t caller = keep_name(names, script.name);
        name_set_walk(names, script.calls, [&](const name_node& n) { link_call(xref, n, caller); });
    }
    for (auto& [key, proc] : xref.procs) {
        const std::uint32_t caller = keep_name(names, proc.name);
        name_set_walk(names, proc.calls, [&](const name_node& n) { link_call(xref, n, caller); });
    }
    for (reference& ref : xref.references) {
        if (ref.kind == reference_kind::proc_call)
            ref.resolved = xref.procs.lookup_fold(names.fold(ref.target)) != nullptr;
    }
}
