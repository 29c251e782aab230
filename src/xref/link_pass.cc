// The link pass, run once after the last script was read, and the freeze that follows it.
#include "xref/link_pass.h"

#include "xref/entries.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <utility>
#include <vector>

// What a name of a calls list stands for. A name with "(" is a procedure call, even a script
// named so: the language's own rule, kept as the report has always applied it.
static name_target callee_target(const cross_reference& xref, const name_node& node) {
    const std::uint32_t fold = xref.names.fold(node.id);
    if (xref.names.text(node.id).find('(') != std::string_view::npos) {
        return xref.procs.lookup_fold(fold) != nullptr ? name_target::procedure
                                                       : name_target::unresolved_procedure;
    }
    return xref.scripts.lookup_fold(fold) != nullptr ? name_target::script : name_target::none;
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
    // The procedure is looked up once but used at two ranks. It comes before a script when the
    // name has "(", and after it otherwise.
    const bool has_procedure = xref.procs.lookup_fold(fold) != nullptr;
    if (has_procedure && name.find('(') != std::string_view::npos)
        return name_target::procedure;
    if (xref.scripts.lookup_fold(fold) != nullptr)
        return name_target::script;
    if (has_procedure)
        return name_target::procedure;
    // The unresolved registries come last, so a name that is both a script and an unresolved
    // procedure, as "a(1)" can be, counts as the script.
    if (xref.unresolved_scripts.lookup_fold(fold) != nullptr)
        return name_target::unresolved_script;
    if (xref.unresolved_procs.lookup_fold(fold) != nullptr)
        return name_target::unresolved_procedure;
    return name_target::none;
}

// The number must come from this model's table, which supplies both the text and the fold that the
// rule needs.
name_target caller_target(const cross_reference& xref, std::uint32_t id) {
    return caller_target_of(xref, xref.names.text(id), xref.names.fold(id));
}

// The registry's entries in name order, into reg.ordered, and numbered: they were made in
// reading order, and are sorted once, on every thread when there are many.
template <typename Entry>
static void list_in_order(const name_table& names, registry<Entry>& reg, worker_pool* pool) {
    std::vector<std::pair<std::uint32_t, Entry*>> items;
    items.reserve(reg.size());
    for (std::size_t i = 0; i < reg.made.size(); ++i)
        items.emplace_back(reg.ids[i], &reg.made[i]);
    // No two entries share a fold, so no two are equal in this order: any sort gives the one.
    const auto less = [&names](const auto& a, const auto& b) {
        return kept_name_before(names, a.first, b.first);
    };
    if (pool_threads(pool) > 1)
        parallel_stable_sort(pool, items, less);
    else
        std::sort(items.begin(), items.end(), less);
    reg.ordered.resize(items.size());
    reg.ordered_ids.resize(items.size());
    reg.numbers.assign(names.size(), NO_NAME);
    for (std::size_t i = 0; i < items.size(); ++i) {
        reg.ordered[i] = items[i].second;
        reg.ordered_ids[i] = items[i].first;
        reg.numbers[names.fold(items[i].first)] = static_cast<std::uint32_t>(i);
    }
}

namespace {

// The callers of the link, scripts first and then procedures, each kind in name order: the
// order the form of a caller kept in a list depends on.
struct caller_list {
    std::vector<name_set*> calls;
};

// A caller found in the calls of another name: of a procedure (by its fold) or of a
// procedure defined nowhere (by the call's name).
struct found_call {
    std::uint32_t callee;
    std::uint32_t caller;
};

// What one range of callers found, in caller order, by partition of the callee's fold, so
// that each partition is filled by one thread: the calls of defined procedures (by fold) and
// of procedures defined nowhere (by the call's name).
struct range_links {
    std::vector<std::vector<found_call>> defined;
    std::vector<std::vector<found_call>> undefined;
};

} // namespace

static caller_list list_callers(cross_reference& xref) {
    caller_list callers;
    callers.calls.reserve(xref.scripts.size() + xref.procs.size());
    for (script_entry* script : xref.scripts.ordered)
        callers.calls.push_back(&script->calls);
    for (proc_entry* proc : xref.procs.ordered)
        callers.calls.push_back(&proc->calls);
    return callers;
}

// Every caller of ranges ranges, each range on any thread: found(range, node, caller, defined)
// is told of each call of a procedure, defined or not, with the kept number of the caller's
// name. A call of a procedure defined nowhere is blanked: each range blanks only the nodes of
// its own callers' lists.
template <typename Found>
static void find_links(const cross_reference& xref, const caller_list& callers, std::size_t ranges,
                       worker_pool* pool, Found found) {
    const name_table& names = xref.names;
    const std::size_t scripts = xref.scripts.ordered.size();
    const std::size_t count = callers.calls.size();
    parallel_for(pool, ranges, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t r = first; r < last; ++r) {
            for (std::size_t c = count * r / ranges; c < count * (r + 1) / ranges; ++c) {
                const std::uint32_t caller =
                    c < scripts ? xref.scripts.ordered_ids[c] : xref.procs.ordered_ids[c - scripts];
                for (name_node& node : callers.calls[c]->nodes) {
                    if (is_blank(names, node))
                        continue;
                    switch (callee_target(xref, node)) {
                    case name_target::procedure:
                        found(r, node, caller, true);
                        break;
                    case name_target::unresolved_procedure:
                        found(r, node, caller, false);
                        node.blank = true;
                        break;
                    case name_target::none:
                    case name_target::script:
                    case name_target::unresolved_script:
                    case name_target::user:
                    case name_target::command_line:
                    case name_target::unused_script:
                        break;
                    }
                }
            }
        }
    });
}

// On one thread, each call is linked as it is found.
static void link_alone(cross_reference& xref, const caller_list& callers) {
    find_links(xref, callers, 1, nullptr,
               [&](std::size_t, const name_node& node, std::uint32_t caller, bool defined) {
                   if (defined)
                       name_set_insert_kept(
                           xref.names, xref.procs.lookup_fold(xref.names.fold(node.id))->called_by,
                           caller);
                   else
                       record_unresolved_proc(xref, node.id, caller);
               });
}

// On every thread: the callers are cut into ranges, each read on any thread; what they found
// is then added in caller order, partition by partition of the callees, so a list keeps the
// form of a name that one thread keeps.
static void link_on_threads(cross_reference& xref, const caller_list& callers, worker_pool* pool) {
    const name_table& names = xref.names;
    const auto threads = static_cast<std::size_t>(pool_threads(pool));
    const std::size_t partitions = 4 * threads;
    std::vector<range_links> ranges(std::clamp<std::size_t>(callers.calls.size(), 1, 8 * threads));
    for (range_links& found : ranges) {
        found.defined.resize(partitions);
        found.undefined.resize(partitions);
    }
    find_links(xref, callers, ranges.size(), pool,
               [&](std::size_t r, const name_node& node, std::uint32_t caller, bool defined) {
                   const std::uint32_t fold = names.fold(node.id);
                   (defined ? ranges[r].defined : ranges[r].undefined)[fold % partitions].push_back(
                       {defined ? fold : node.id, caller});
               });
    // An entry of a procedure defined nowhere is made here, on one thread: the registry is
    // one map. A fold's calls are all in one partition, in caller order, so its entry takes the
    // form the first call wrote.
    registry<unresolved_entry>& undefined = xref.unresolved_procs;
    for (const range_links& found : ranges) {
        for (const std::vector<found_call>& part : found.undefined) {
            for (const found_call& l : part) {
                if (undefined.lookup_fold(names.fold(l.callee)) == nullptr)
                    undefined.entry_of_kept(names, l.callee);
            }
        }
    }
    // Each callers list is given its room once, for the calls found of it: a callee's fold
    // is in one partition, so each count is touched by one thread.
    std::vector<std::uint32_t> found_of(names.size(), 0);
    parallel_for(pool, partitions, 1, [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) {
            for (const range_links& found : ranges) {
                for (const found_call& l : found.defined[p])
                    ++found_of[l.callee];
                for (const found_call& l : found.undefined[p])
                    ++found_of[names.fold(l.callee)];
            }
            const auto add = [&](name_set& set, std::uint32_t fold, std::uint32_t caller) {
                if (found_of[fold] != 0) {
                    name_set_reserve(names, set, found_of[fold]);
                    found_of[fold] = 0;
                }
                name_set_insert_kept(names, set, caller);
            };
            for (const range_links& found : ranges) {
                for (const found_call& l : found.defined[p])
                    add(xref.procs.lookup_fold(l.callee)->called_by, l.callee, l.caller);
                for (const found_call& l : found.undefined[p]) {
                    const std::uint32_t fold = names.fold(l.callee);
                    add(undefined.lookup_fold(fold)->called_by, fold, l.caller);
                }
            }
        }
    });
}

static void freeze(cross_reference& xref, worker_pool* pool, bool list_entries);

void link_calls(cross_reference& xref, worker_pool* pool) {
    name_table& names = xref.names;
    list_in_order(names, xref.scripts, pool);
    list_in_order(names, xref.procs, pool);
    caller_list callers = list_callers(xref);
    // Every name of a calls list is linked once, whatever the threads.
    if (pool_threads(pool) == 1)
        link_alone(xref, callers);
    else
        link_on_threads(xref, callers, pool);
    parallel_for(pool, xref.references.size(), grain_for(pool, xref.references.size()),
                 [&](std::size_t first, std::size_t last) {
                     for (std::size_t i = first; i < last; ++i) {
                         reference& ref = xref.references[i];
                         if (ref.kind == reference_kind::proc_call)
                             ref.resolved =
                                 xref.procs.lookup_fold(names.fold(ref.target)) != nullptr;
                     }
                 });
    for (reference& mention : xref.mentions)
        mention.resolved = xref.procs.lookup_fold(names.fold(mention.target)) != nullptr;
    freeze(xref, pool, false);
}

namespace {

// The sets of a freeze too large for one thread to sort while the others sort thousands:
// each is sorted afterwards by the whole pool. Under lock.
struct large_sets {
    std::mutex lock;
    std::vector<std::pair<name_set*, bool>> sets; // and whether it is a calls list
};

// A set of at least this many names is sorted by every thread.
constexpr std::size_t LARGE_SET = 8192;

} // namespace

// What a name of a calls (else callers) list stands for.
static void resolve_nodes(const cross_reference& xref, name_set& set, bool calls, std::size_t first,
                          std::size_t last) {
    for (std::size_t i = first; i < last; ++i) {
        name_node& node = set.nodes[i];
        node.target =
            calls ? callee_target(xref, node)
                  : caller_target_of(xref, xref.names.text(node.id), xref.names.fold(node.id));
    }
}

static void freeze_set(const cross_reference& xref, name_set& set, bool calls, large_sets& large,
                       worker_pool* pool) {
    if (pool_threads(pool) > 1 && set.nodes.size() >= LARGE_SET) {
        const std::lock_guard<std::mutex> held(large.lock);
        large.sets.emplace_back(&set, calls);
        return;
    }
    name_set_sort(xref.names, set);
    resolve_nodes(xref, set, calls, 0, set.nodes.size());
}

// Calls freeze(entry) for every entry of reg, on every thread.
template <typename Entry, typename Freeze>
static void freeze_entries(const name_table& names, registry<Entry>& reg, bool list,
                           worker_pool* pool, Freeze freeze) {
    if (list)
        list_in_order(names, reg, pool);
    parallel_for(pool, reg.ordered.size(), grain_for(pool, reg.ordered.size()),
                 [&](std::size_t first, std::size_t last) {
                     for (std::size_t i = first; i < last; ++i)
                         freeze(*reg.ordered[i]);
                 });
}

// list_entries: false when the scripts and procedures are listed in order already.
static void freeze(cross_reference& xref, worker_pool* pool, bool list_entries) {
    const name_table& names = xref.names;
    large_sets large;
    const auto freeze_calls = [&](name_set& set) { freeze_set(xref, set, true, large, pool); };
    const auto freeze_callers = [&](name_set& set) { freeze_set(xref, set, false, large, pool); };
    freeze_entries(names, xref.scripts, list_entries, pool, [&](script_entry& script) {
        freeze_calls(script.calls);
        freeze_callers(script.called_by);
    });
    freeze_entries(names, xref.procs, list_entries, pool, [&](proc_entry& proc) {
        freeze_calls(proc.calls);
        freeze_callers(proc.called_by);
    });
    freeze_entries(names, xref.unresolved_scripts, true, pool,
                   [&](unresolved_entry& entry) { freeze_callers(entry.called_by); });
    freeze_entries(names, xref.unresolved_procs, true, pool,
                   [&](unresolved_entry& entry) { freeze_callers(entry.called_by); });
    for (const auto& [set, calls] : large.sets) {
        name_set_sort(names, *set, pool);
        parallel_for(pool, set->nodes.size(), grain_for(pool, set->nodes.size()),
                     [&, s = set, c = calls](std::size_t first, std::size_t last) {
                         resolve_nodes(xref, *s, c, first, last);
                     });
    }
    make_entry_graph(xref, pool);
}

void freeze_model(cross_reference& xref, worker_pool* pool) { freeze(xref, pool, true); }

// Whether a name of a calls list is linked: a procedure call, as its "(" says.
static bool links(const name_table& names, std::uint32_t id) {
    const std::string_view text = names.text(id);
    return !text.empty() && text.find('(') != std::string_view::npos;
}

// A callers list without the names of fold, in the same order.
static void drop_caller(const name_table& names, name_set& set, std::uint32_t fold) {
    name_set kept;
    name_set_reserve(names, kept, set.nodes.size());
    for (const name_node& node : set.nodes) {
        if (names.fold(node.id) == fold)
            continue;
        name_set_add_new(names, kept, node.id);
        kept.nodes.back() = node;
    }
    set = std::move(kept);
}

void relink_calls(cross_reference& xref, const std::vector<new_calls>& changed,
                  const std::vector<entry_id>& holders, worker_pool* pool) {
    const name_table& names = xref.names;
    std::vector<name_set*> callers_changed;
    bool unresolved_changed = false;
    for (const new_calls& c : changed) {
        name_set* calls = nullptr;
        std::string_view caller_name;
        if (c.caller.type == entry_type::script) {
            script_entry* script = xref.scripts.lookup_fold(c.caller.fold);
            calls = &script->calls;
            caller_name = script->name;
        } else {
            proc_entry* proc = xref.procs.lookup_fold(c.caller.fold);
            calls = &proc->calls;
            caller_name = proc->name;
        }
        const std::uint32_t caller = find_name(names, caller_name);
        const std::uint32_t caller_fold = names.fold(caller);
        name_set fresh;
        for (const std::uint32_t id : c.names)
            name_set_insert_kept(names, fresh, id);
        // What the caller called and calls no more, and what it calls now.
        for (const name_node& node : calls->nodes) {
            const std::uint32_t fold = names.fold(node.id);
            if (!links(names, node.id) || name_set_holds(names, fresh, fold))
                continue;
            if (proc_entry* proc = xref.procs.lookup_fold(fold)) {
                drop_caller(names, proc->called_by, caller_fold);
            } else if (unresolved_entry* entry = xref.unresolved_procs.lookup_fold(fold)) {
                drop_caller(names, entry->called_by, caller_fold);
                unresolved_changed = unresolved_changed || entry->called_by.nodes.empty();
            }
        }
        for (name_node& node : fresh.nodes) {
            const std::uint32_t fold = names.fold(node.id);
            node.target = callee_target(xref, node);
            if (!links(names, node.id))
                continue;
            node.blank = node.target == name_target::unresolved_procedure;
            if (name_set_holds(names, *calls, fold))
                continue;
            name_set* called_by = nullptr;
            if (proc_entry* proc = xref.procs.lookup_fold(fold)) {
                called_by = &proc->called_by;
            } else {
                unresolved_entry* entry = xref.unresolved_procs.lookup_fold(fold);
                if (entry == nullptr) {
                    entry = &xref.unresolved_procs.entry_of_kept(names, node.id);
                    unresolved_changed = true;
                }
                called_by = &entry->called_by;
            }
            name_set_insert_kept(names, *called_by, caller);
            callers_changed.push_back(called_by);
        }
        name_set_sort(names, fresh);
        *calls = std::move(fresh);
    }
    for (name_set* set : callers_changed) {
        name_set_sort(names, *set);
        resolve_nodes(xref, *set, false, 0, set->nodes.size());
    }
    // The procedures defined nowhere that nothing calls any more go; the rest are listed again.
    if (unresolved_changed) {
        registry<unresolved_entry>& before = xref.unresolved_procs;
        registry<unresolved_entry> after;
        for (std::size_t i = 0; i < before.made.size(); ++i) {
            if (before.made[i].called_by.nodes.empty())
                continue;
            unresolved_entry& entry = after.entry_of_kept(names, before.ids[i]);
            entry.called_by = std::move(before.made[i].called_by);
        }
        xref.unresolved_procs = std::move(after);
        list_in_order(names, xref.unresolved_procs, pool);
    }
    remake_statements(xref, holders, pool);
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
