// Filling the sets from the references, after the reading, on every thread: the reading's
// thread records each reference once, in order, and nothing more.
#include "xref/reference_sets.h"

#include <cstddef>
#include <cstdint>

namespace {

// The sets one thread fills: those whose owner's fold falls to it.
struct share {
    std::uint32_t thread;
    std::uint32_t threads;
    bool takes(std::uint32_t fold) const { return fold % threads == thread; }
};

void put_reference(cross_reference& xref, const reference& ref, const share& mine) {
    const name_table& names = xref.names;
    const std::uint32_t script_fold = names.fold(ref.from.script);
    const std::uint32_t proc_fold = ref.from.proc == NO_NAME ? NO_FOLD : names.fold(ref.from.proc);
    const std::uint32_t target_fold = names.fold(ref.target);
    // "*Command line*" has no entry: the additional scripts file adds no calls.
    const auto calls_of_holders = [&] {
        if (mine.takes(script_fold)) {
            if (script_entry* caller = xref.scripts.lookup_fold(script_fold))
                name_set_insert_kept(names, caller->calls, ref.target);
        }
        if (proc_fold != NO_FOLD && mine.takes(proc_fold)) {
            if (proc_entry* proc = xref.procs.lookup_fold(proc_fold))
                name_set_insert_kept(names, proc->calls, ref.target);
        }
    };
    const auto callers_of = [&](name_set& called_by) {
        name_set_insert_kept(names, called_by, ref.from.script);
        if (proc_fold != NO_FOLD)
            name_set_insert_kept(names, called_by, ref.from.proc);
    };
    if (ref.kind == reference_kind::proc_call) {
        calls_of_holders();
    } else if (ref.resolved) {
        if (mine.takes(target_fold))
            callers_of(xref.scripts.lookup_fold(target_fold)->called_by);
        calls_of_holders();
    } else if (mine.takes(target_fold)) {
        callers_of(xref.unresolved_scripts.lookup_fold(target_fold)->called_by);
    }
}

} // namespace

void put_references_in_sets(cross_reference& xref, worker_pool* pool) {
    const std::size_t first = xref.references_in_sets;
    const std::size_t last = xref.references.size();
    xref.references_in_sets = last;
    if (first == last)
        return;
    const auto threads = static_cast<std::uint32_t>(pool_threads(pool));
    auto fill = [&](int thread) {
        const share mine{static_cast<std::uint32_t>(thread), threads};
        for (std::size_t i = first; i < last; ++i)
            put_reference(xref, xref.references[i], mine);
    };
    if (threads == 1)
        fill(0);
    else
        run_on_every_thread(*pool, fill);
}
