// The link pass, run once after the last script was read, and the freeze that follows it.
#include "xref/link_pass.h"

#include "xref/entries.h"

#include <string_view>

// What a name of a calls list stands for. A name with "(" is a procedure call, even a script
// named so: the language's own rule, kept as the report has always applied it.
static name_target callee_target(const cross_reference& xref, const name_node& node) {
    if (xref.names.text(node.id).find('(') != std::string_view::npos) {
        return xref.procs.lookup_fold(node.fold) != nullptr ? name_target::procedure
                                                            : name_target::unresolved_procedure;
    }
    return xref.scripts.lookup_fold(node.fold) != nullptr ? name_target::script : name_target::none;
}

static name_target caller_target_of(const cross_reference& xref, std::string_view name,
                                    std::uint32_t fold) {
    // No entry holds the pseudo-callers, whatever a script is named. Both begin with "*",
    // which few names do: every caller of every list passes here.
    if (!name.empty() && name[0] == '*') {
        if (name_compare(name, USER) == 0)
            return name_target::user;
        if (name_compare(name, COMMAND_LINE) == 0)
            return name_target::command_line;
    }
    const bool has_procedure = xref.procs.lookup_fold(fold) != nullptr;
    if (has_procedure && name.find('(') != std::string_view::npos)
        return name_target::procedure;
    if (xref.scripts.lookup_fold(fold) != nullptr)
        return name_target::script;
    if (has_procedure)
        return name_target::procedure;
    if (xref.unresolved_scripts.lookup_fold(fold) != nullptr)
        return name_target::unresolved_script;
    if (xref.unresolved_procs.lookup_fold(fold) != nullptr)
        return name_target::unresolved_procedure;
    return name_target::none;
}

name_target caller_target(const cross_reference& xref, std::uint32_t id) {
    return caller_target_of(xref, xref.names.text(id), xref.names.fold(id));
}

// caller: the kept number of the calling script's or procedure's name
static void link_call(cross_reference& xref, name_node& callee, std::uint32_t caller) {
    if (is_blank(xref.names, callee))
        return;
    switch (callee_target(xref, callee)) {
    case name_target::procedure:
        name_set_insert_kept(xref.names, xref.procs.lookup_fold(callee.fold)->called_by, caller);
        return;
    case name_target::unresolved_procedure:
        record_unresolved_proc(xref, callee.id, caller);
        callee.blank = true;
        return;
    case name_target::none:
    case name_target::script:
    case name_target::unresolved_script:
    case name_target::user:
    case name_target::command_line:
    case name_target::unused_script:
        return;
    }
}

void link_calls(cross_reference& xref) {
    name_table& names = xref.names;
    // Every name of a calls list is linked once, whatever the order.
    for (auto& [key, script] : xref.scripts) {
        const std::uint32_t caller = keep_name(names, script.name);
        for (name_node& node : script.calls.nodes)
            link_call(xref, node, caller);
    }
    for (auto& [key, proc] : xref.procs) {
        const std::uint32_t caller = keep_name(names, proc.name);
        for (name_node& node : proc.calls.nodes)
            link_call(xref, node, caller);
    }
    for (reference& ref : xref.references) {
        if (ref.kind == reference_kind::proc_call)
            ref.resolved = xref.procs.lookup_fold(names.fold(ref.target)) != nullptr;
    }
    for (reference& mention : xref.mentions)
        mention.resolved = xref.procs.lookup_fold(names.fold(mention.target)) != nullptr;
    freeze_model(xref);
}

static void freeze_calls(const cross_reference& xref, name_set& calls) {
    name_set_sort(xref.names, calls);
    for (name_node& node : calls.nodes)
        node.target = callee_target(xref, node);
}

static void freeze_callers(const cross_reference& xref, name_set& called_by) {
    name_set_sort(xref.names, called_by);
    for (name_node& node : called_by.nodes)
        node.target = caller_target_of(xref, xref.names.text(node.id), node.fold);
}

template <typename Entry>
static void number_entries(const name_table& names, registry<Entry>& reg) {
    reg.numbers.assign(names.size(), NO_NAME);
    std::uint32_t number = 0;
    for (const auto& [key, entry] : reg) {
        const std::uint32_t fold = find_fold(names, entry.name);
        if (fold != NO_FOLD)
            reg.numbers[fold] = number;
        ++number;
    }
}

void freeze_model(cross_reference& xref) {
    for (auto& [key, script] : xref.scripts) {
        freeze_calls(xref, script.calls);
        freeze_callers(xref, script.called_by);
    }
    for (auto& [key, proc] : xref.procs) {
        freeze_calls(xref, proc.calls);
        freeze_callers(xref, proc.called_by);
    }
    for (auto& [key, entry] : xref.unresolved_scripts)
        freeze_callers(xref, entry.called_by);
    for (auto& [key, entry] : xref.unresolved_procs)
        freeze_callers(xref, entry.called_by);
    number_entries(xref.names, xref.scripts);
    number_entries(xref.names, xref.procs);
    number_entries(xref.names, xref.unresolved_scripts);
    number_entries(xref.names, xref.unresolved_procs);
    make_entry_graph(xref);
}

std::uint32_t target_number(const cross_reference& xref, name_target target, std::uint32_t fold) {
    switch (target) {
    case name_target::script:
        return xref.scripts.number_of(fold);
    case name_target::procedure:
        return xref.procs.number_of(fold);
    case name_target::unresolved_script:
        return xref.unresolved_scripts.number_of(fold);
    case name_target::unresolved_procedure:
        return xref.unresolved_procs.number_of(fold);
    case name_target::none:
    case name_target::user:
    case name_target::command_line:
    case name_target::unused_script:
        break;
    }
    return NO_NAME;
}
