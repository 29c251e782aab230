// The link pass: procedure callers filled in, calls of undefined procedures made unresolved,
// and what every name of a list stands for decided once, for every view.
#pragma once

#include "common/worker_pool.h"
#include "xref/cross_reference.h"

#include <cstdint>
#include <vector>

// Links the calls, then freezes the model, on every thread of pool (none: the caller's alone).
// The model is the same whatever the threads.
void link_calls(cross_reference& xref, worker_pool* pool = nullptr);
// Every set put in order, every name of a list resolved, every entry numbered and listed in
// its registry's order. After it the model only is read. link_calls ends with it; a model
// filled by hand calls it alone.
void freeze_model(cross_reference& xref, worker_pool* pool = nullptr);

// A script or procedure whose calls list is given anew: the kept names it calls, in reading
// order (a name may come again; the first form of a fold is kept).
struct new_calls {
    entry_id caller;
    std::vector<std::uint32_t> names;
};
// In a frozen model, the calls lists of changed replaced and linked again as link_calls links
// them: the callers lists of what they call, the procedures defined nowhere (made or dropped)
// and the entry graph, as a link of the whole model would leave them; holders: the scripts and
// procedures whose statements changed (remake_statements). The registries of scripts and
// procedures do not change.
void relink_calls(cross_reference& xref, const std::vector<new_calls>& changed,
                  const std::vector<entry_id>& holders, worker_pool* pool = nullptr);

// What a caller's name stands for, by the rule of every "called by" list: a pseudo-caller, a
// procedure when the name has "(" and one is defined, a script, else any entry of that name.
// For names held outside the lists (a problem's script, a definition's script).
name_target caller_target(const cross_reference& xref, std::uint32_t id);
// The place, in name order, of the entry a target names among the entries of its kind;
// NO_NAME for a pseudo-caller or a name without an entry. Valid once the model is frozen.
std::uint32_t target_number(const cross_reference& xref, name_target target, std::uint32_t fold);
