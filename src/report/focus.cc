// The reach of a focus over the model's entry graph.
#include "report/focus.h"

#include "xref/link_pass.h"

#include <algorithm>
#include <deque>

std::string_view focus_direction_name(focus_direction direction) {
    switch (direction) {
    case focus_direction::callers:
        return "callers";
    case focus_direction::callees:
        return "callees";
    case focus_direction::both:
        return "both";
    }
    return "";
}

bool focus_known(const cross_reference& xref, std::string_view name) {
    // An unused script file is found, but lies in no graph that a focus could narrow.
    const std::vector<entry_id> found = find_entries(xref, name);
    // One entry with a vertex is enough; a name that finds no entry gives false.
    return std::any_of(found.begin(), found.end(),
                       [&](const entry_id& e) { return vertex_of(xref, e) != NO_VERTEX; });
}

focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options) {
    // An empty name sets all and leaves both vectors empty, so all must be tested before kept or
    // focus is indexed. The filter refers to xref without copying it, so xref must outlive it.
    focus_filter f{xref, options, options.name.empty(), {}, {}};
    if (f.all)
        return f;
    const entry_graph& g = xref.graph;
    f.kept.assign(g.size, false);
    f.focus.assign(g.size, false);
    // Breadth first from the focus, depth steps at most, along the calls the direction asks.
    const bool forward = options.direction != focus_direction::callers;
    const bool backward = options.direction != focus_direction::callees;
    // -1 marks a vertex not reached yet.
    std::vector<int> distance(g.size, -1);
    std::deque<std::uint32_t> queue;
    // A name may find several entries; each one with a vertex starts at distance 0.
    for (const entry_id& e : find_entries(xref, options.name)) {
        const std::uint32_t v = vertex_of(xref, e);
        if (v == NO_VERTEX)
            continue;
        f.focus[v] = true;
        distance[v] = 0;
        queue.push_back(v);
    }
    const auto follow = [&](std::uint32_t v, const vertex_lists& lists) {
        for (const std::uint32_t n : listed(lists, v)) {
            // The queue runs in order of distance, so the first distance set is the shortest.
            // Later meetings are ignored, which also ends the walk on cycles.
            if (distance[n] < 0) {
                distance[n] = distance[v] + 1;
                queue.push_back(n);
            }
        }
    };
    while (!queue.empty()) {
        const std::uint32_t v = queue.front();
        queue.pop_front();
        f.kept[v] = true;
        // A vertex at the limit is kept but not followed: with depth 1, the focus at 0 is followed
        // and its neighbours at 1 are not.
        if (distance[v] >= options.depth)
            continue;
        if (forward)
            follow(v, g.made);
        if (backward)
            follow(v, g.made_by);
    }
    return f;
}

bool focus_keeps_vertex(const focus_filter& f, std::uint32_t v) {
    // The order of tests matters: kept is empty when all is set, and NO_VERTEX is no index into
    // it.
    return f.all || (v != NO_VERTEX && f.kept[v]);
}

bool focus_keeps(const focus_filter& f, name_target target, std::uint32_t number) {
    return f.all || focus_keeps_vertex(f, vertex_of_number(f.xref.graph, target, number));
}

std::size_t focus_count(const focus_filter& f, name_target target, std::size_t all) {
    if (f.all)
        return all;
    std::size_t count = 0;
    // Numbers run from 0 to all - 1, so all must be the count of entries of this kind.
    for (std::size_t n = 0; n < all; ++n)
        count += focus_keeps(f, target, static_cast<std::uint32_t>(n)) ? 1 : 0;
    return count;
}

bool focus_keeps_entry(const focus_filter& f, name_target target, std::string_view name) {
    if (f.all)
        return true;
    const std::uint32_t fold = find_fold(f.xref.names, name);
    // A name missing from the name table is not kept.
    return fold != NO_FOLD && focus_keeps_vertex(f, vertex_of(f.xref, {target, fold}));
}

bool focus_keeps_node(const focus_filter& f, const name_node& node) {
    return f.all || focus_keeps(f, node.target,
                                target_number(f.xref, node.target, f.xref.names.fold(node.id)));
}

bool focus_keeps_place(const focus_filter& f, const place& at) {
    if (f.all)
        return true;
    const auto keeps = [&](std::uint32_t id) {
        const name_target target = caller_target(f.xref, id);
        return focus_keeps(f, target, target_number(f.xref, target, f.xref.names.fold(id)));
    };
    // Either one suffices: a problem in a kept procedure stays even if its script is not kept.
    // NO_NAME must be ruled out before its fold is looked up.
    return keeps(at.script) || (at.proc != NO_NAME && keeps(at.proc));
}
