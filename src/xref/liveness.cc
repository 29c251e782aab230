// Liveness as a walk from the entry points over the statements of what is live, along the
// model's entry graph.
#include "xref/liveness.h"

#include "xref/entries.h"

#include <cstdint>

// Marks dead code by graph walk, then answers questions from the marks. Every vertex starts as not
// live; entry points go on a worklist, and the statements listed for each popped vertex put their
// targets on it until none is left. The inverse of the live bits then lands in the dead flags of
// the script and procedure entries. The count and the place test read only those flags, so they
// mean something only after the marking.
void mark_dead_code(cross_reference& xref, const std::vector<std::string>& also_live) {
    const entry_graph& g = xref.graph;
    std::vector<bool> live(g.size, false);
    std::vector<std::uint32_t> todo;
    // The live bit is set before the push, so a vertex enters the list at most once and call
    // cycles end.
    auto reach = [&](std::uint32_t v) {
        if (v != NO_VERTEX && !live[v]) {
            live[v] = true;
            todo.push_back(v);
        }
    };
    auto reach_script = [&](std::string_view name) {
        const std::uint32_t fold = find_fold(xref.names, name);
        if (fold != NO_FOLD)
            reach(vertex_of(xref, {entry_type::script, fold}));
    };
    reach_script(xref.first_script);
    for (const std::string& name : also_live)
        reach_script(name);
    // The additional scripts file is read before any script: its references are live.
    reach(COMMAND_LINE_VERTEX);
    while (!todo.empty()) {
        const std::uint32_t v = todo.back();
        todo.pop_back();
        for (const std::uint32_t next : listed(g.statements, v))
            reach(next);
    }
    // Vertices lie in ranges by type: scripts from g.scripts up to g.procs, then procedures up to
    // g.unresolved_scripts. Each needs its registry entry, as the lookup result is dereferenced
    // unchecked.
    for (std::uint32_t v = g.scripts; v < g.procs; ++v)
        xref.scripts.lookup_fold(g.entries[v].fold)->dead = !live[v];
    for (std::uint32_t v = g.procs; v < g.unresolved_scripts; ++v)
        xref.procs.lookup_fold(g.entries[v].fold)->dead = !live[v];
}

bool is_live_place(const cross_reference& xref, const place& at) {
    const entry_id holder = holder_of(xref, at);
    if (holder.type == entry_type::procedure) {
        const proc_entry* proc = xref.procs.lookup_fold(holder.fold);
        return proc != nullptr && !proc->dead;
    }
    // A holder that is neither procedure nor script yields null here and counts as not live.
    const script_entry* script =
        holder.type == entry_type::script ? xref.scripts.lookup_fold(holder.fold) : nullptr;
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
