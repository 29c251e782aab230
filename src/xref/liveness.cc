// Liveness as a walk from the entry points over the statements of what is live.
#include "xref/liveness.h"

#include <cstdint>
#include <utility>

namespace {

// A script or a procedure, as a number: its fold twice, plus one for a procedure, since a
// script and a procedure may share a name.
std::uint32_t script_node(std::uint32_t fold) { return 2 * fold; }
std::uint32_t proc_node(std::uint32_t fold) { return 2 * fold + 1; }

// The statements of each script (its top level) and of each procedure, as the nodes they lead
// to, grouped by node: those of node n are at[start[n]] to at[start[n + 1]].
struct statements {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> at;
};

std::uint32_t holder_of(const name_table& names, const reference& ref) {
    return ref.from.proc != NO_NAME ? proc_node(names.fold(ref.from.proc))
                                    : script_node(names.fold(ref.from.script));
}

// The node a reference leads to when it is live; NO_NAME for what has no entry.
std::uint32_t target_node(const cross_reference& xref, const reference& ref) {
    if (!ref.resolved)
        return NO_NAME;
    const std::uint32_t fold = xref.names.fold(ref.target);
    if (ref.kind == reference_kind::proc_call)
        return xref.procs.lookup_fold(fold) != nullptr ? proc_node(fold) : NO_NAME;
    return xref.scripts.lookup_fold(fold) != nullptr ? script_node(fold) : NO_NAME;
}

// Counted, then placed: one pass over the references each, and a statement that leads
// nowhere is left out.
statements group_statements(const cross_reference& xref) {
    const name_table& names = xref.names;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges; // holder, target
    edges.reserve(xref.references.size());
    statements s;
    s.start.assign(2 * names.size() + 1, 0);
    for (const reference& ref : xref.references) {
        const std::uint32_t target = target_node(xref, ref);
        if (target == NO_NAME)
            continue;
        const std::uint32_t holder = holder_of(names, ref);
        edges.emplace_back(holder, target);
        ++s.start[holder + 1];
    }
    for (std::size_t n = 1; n < s.start.size(); ++n)
        s.start[n] += s.start[n - 1];
    s.at.resize(edges.size());
    std::vector<std::uint32_t> next(s.start.begin(), s.start.end() - 1);
    for (const auto& [holder, target] : edges)
        s.at[next[holder]++] = target;
    return s;
}

} // namespace

void mark_dead_code(cross_reference& xref, const std::vector<std::string>& also_live) {
    const name_table& names = xref.names;
    const statements s = group_statements(xref);
    std::vector<bool> live(2 * names.size(), false);
    std::vector<std::uint32_t> todo;
    auto reach = [&](std::uint32_t node) {
        if (node != NO_NAME && !live[node]) {
            live[node] = true;
            todo.push_back(node);
        }
    };
    auto reach_script = [&](std::string_view name) {
        const std::uint32_t fold = find_fold(names, name);
        if (fold != NO_FOLD && xref.scripts.lookup_fold(fold) != nullptr)
            reach(script_node(fold));
    };
    reach_script(xref.first_script);
    for (const std::string& name : also_live)
        reach_script(name);
    // The additional scripts file is read before any script: its references are live.
    const std::uint32_t command_line = find_fold(names, COMMAND_LINE);
    if (command_line != NO_FOLD) {
        for (std::uint32_t i = s.start[script_node(command_line)];
             i < s.start[script_node(command_line) + 1]; ++i)
            reach(s.at[i]);
    }
    while (!todo.empty()) {
        const std::uint32_t node = todo.back();
        todo.pop_back();
        for (std::uint32_t i = s.start[node]; i < s.start[node + 1]; ++i)
            reach(s.at[i]);
    }
    // By fold, as the registries index their entries: no name is looked up again.
    for (std::uint32_t fold = 0; fold < xref.scripts.by_fold.size(); ++fold) {
        if (script_entry* script = xref.scripts.by_fold[fold])
            script->dead = !live[script_node(fold)];
    }
    for (std::uint32_t fold = 0; fold < xref.procs.by_fold.size(); ++fold) {
        if (proc_entry* proc = xref.procs.by_fold[fold])
            proc->dead = !live[proc_node(fold)];
    }
}

bool is_live_place(const cross_reference& xref, const place& at) {
    const name_table& names = xref.names;
    if (at.proc != NO_NAME) {
        const proc_entry* proc = xref.procs.lookup_fold(names.fold(at.proc));
        return proc != nullptr && !proc->dead;
    }
    const script_entry* script = xref.scripts.lookup_fold(names.fold(at.script));
    return script != nullptr && !script->dead;
}

dead_count count_dead_code(const cross_reference& xref) {
    dead_count count;
    for (const auto& [key, script] : xref.scripts)
        count.scripts += script.dead ? 1 : 0;
    for (const auto& [key, proc] : xref.procs)
        count.procedures += proc.dead ? 1 : 0;
    for (const problem& p : xref.problems)
        count.live_problems += is_live_place(xref, p.at) ? 1 : 0;
    return count;
}
