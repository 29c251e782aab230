// The call graph of the model and the reach of a focus over it.
#include "report/focus.h"

#include "xref/link_pass.h"

#include <algorithm>
#include <deque>
#include <set>
#include <utility>

std::string_view focus_direction_name(focus_direction direction) {
    switch (direction) {
    case focus_direction::callers:
        return "callers";
    case focus_direction::callees:
        return "callees";
    case focus_direction::both:
        return "both";
    }
    // Reached by a value outside the enumeration alone; without a default label, compilers can
    // warn when a new direction is not handled.
    return "";
}

// Registries lie one after another in the vertex numbers, so a vertex is the start of its registry
// plus the number of the entry: with 4 scripts, procedure 1 is g.scripts + 4 + 1. The pseudo
// callers have fixed vertices, which count only if the graph has them.
std::uint32_t vertex_of(const call_graph& g, name_target target, std::uint32_t number) {
    switch (target) {
    case name_target::user:
        return g.user ? USER_VERTEX : NO_VERTEX;
    case name_target::command_line:
        return g.command_line ? COMMAND_LINE_VERTEX : NO_VERTEX;
    case name_target::none:
        return NO_VERTEX;
    case name_target::script:
    case name_target::procedure:
    case name_target::unresolved_script:
    case name_target::unresolved_procedure:
        break;
    }
    // Must come before the sums below, where NO_NAME would turn into some unrelated vertex number.
    if (number == NO_NAME)
        return NO_VERTEX;
    switch (target) {
    case name_target::script:
        return g.scripts + number;
    case name_target::procedure:
        return g.procs + number;
    case name_target::unresolved_script:
        return g.unresolved_scripts + number;
    // The first switch has let four targets through, so this is the unresolved procedure.
    default:
        return g.unresolved_procs + number;
    }
}

std::uint32_t vertex_of_node(const cross_reference& xref, const call_graph& g,
                             const name_node& node) {
    return vertex_of(g, node.target, target_number(xref, node.target, node.fold));
}

static std::uint32_t vertex_of_entry(const cross_reference& xref, const call_graph& g,
                                     name_target target, std::string_view name) {
    // A name that is not in the table has no fold and so no entry in any registry.
    const std::uint32_t fold = find_fold(xref.names, name);
    return fold == NO_FOLD ? NO_VERTEX : vertex_of(g, target, target_number(xref, target, fold));
}

static bool made_additional_references(const cross_reference& xref) {
    return std::any_of(xref.references.begin(), xref.references.end(), [](const reference& r) {
        return r.kind == reference_kind::additional_file;
    });
}

// The vertices alone, without the edges.
static call_graph vertices_of(const cross_reference& xref) {
    // Unused scripts get no vertex. For 4 scripts, 2 procedures, 2 unresolved scripts and 1
    // unresolved procedure, the later ranges start at g.scripts + 4, + 6 and + 8, and size is
    // g.scripts + 9.
    call_graph g;
    const auto count = [](std::size_t n) { return static_cast<std::uint32_t>(n); };
    g.procs = g.scripts + count(xref.scripts.size());
    g.unresolved_scripts = g.procs + count(xref.procs.size());
    g.unresolved_procs = g.unresolved_scripts + count(xref.unresolved_scripts.size());
    g.size = g.unresolved_procs + count(xref.unresolved_procs.size());
    g.user = find_script(xref, xref.first_script) != nullptr;
    g.command_line = made_additional_references(xref);
    return g;
}

call_graph make_call_graph(const cross_reference& xref) {
    call_graph g = vertices_of(xref);
    const script_entry* first = find_script(xref, xref.first_script);

    const name_table& names = xref.names;
    // A pair is drawn once, however many lists name it.
    std::set<std::pair<std::uint32_t, std::uint32_t>> drawn;
    // The set decides whether a pair is new; the vector keeps the order in which the pairs came.
    const auto connect = [&](std::uint32_t from, std::uint32_t to) {
        if (from != NO_VERTEX && to != NO_VERTEX && drawn.emplace(from, to).second)
            g.edges.emplace_back(from, to);
    };
    const auto connect_calls = [&](std::uint32_t from, const name_set& calls) {
        name_set_walk(names, calls, [&](const name_node& n) {
            if (!is_blank(names, n))
                connect(from, vertex_of_node(xref, g, n));
        });
    };
    // With pseudo_only, callers other than the user and the command line are passed over.
    const auto connect_callers = [&](const name_set& called_by, std::uint32_t to,
                                     bool pseudo_only) {
        name_set_walk(names, called_by, [&](const name_node& n) {
            const bool pseudo =
                n.target == name_target::user || n.target == name_target::command_line;
            if (!is_blank(names, n) && (pseudo || !pseudo_only))
                connect(vertex_of_node(xref, g, n), to);
        });
    };

    // USER_VERTEX is used directly here, without the check in vertex_of; the test matches the one
    // that sets g.user.
    if (first != nullptr)
        connect(USER_VERTEX, vertex_of_entry(xref, g, name_target::script, first->name));
    // The other callers of a script are the owners of calls lists, drawn next.
    std::uint32_t v = g.scripts;
    for (const auto& [key, entry] : xref.scripts)
        connect_callers(entry.called_by, v++, true);
    // Back to the first script for a second walk. From here v runs on through all four registries,
    // so the loops must keep the order in which vertices_of laid them out.
    v = g.scripts;
    for (const auto& [key, entry] : xref.scripts)
        connect_calls(v++, entry.calls);
    for (const auto& [key, entry] : xref.procs)
        connect_calls(v++, entry.calls);
    // Unresolved names have no calls of their own to walk, so their edges come from the caller
    // side, pseudo callers included.
    for (const auto& [key, entry] : xref.unresolved_scripts)
        connect_callers(entry.called_by, v++, false);
    for (const auto& [key, entry] : xref.unresolved_procs)
        connect_callers(entry.called_by, v++, false);
    return g;
}

// The entries of the name, in every registry; a name that names none may leave out the "()"
// of a procedure.
static std::vector<std::uint32_t> named_vertices(const cross_reference& xref, const call_graph& g,
                                                 std::string_view name) {
    constexpr name_target kinds[] = {name_target::script, name_target::procedure,
                                     name_target::unresolved_script,
                                     name_target::unresolved_procedure};
    std::vector<std::uint32_t> found;
    // The name as given goes first and "()" is added only if it finds nothing: "work" leads to
    // Work(), but where a script has that name the procedure is not taken. One form may match in
    // several registries, and all its matches count.
    for (const std::string& form : {std::string(name), std::string(name) + "()"}) {
        for (const name_target kind : kinds) {
            const std::uint32_t v = vertex_of_entry(xref, g, kind, form);
            if (v != NO_VERTEX)
                found.push_back(v);
        }
        if (!found.empty())
            break;
    }
    return found;
}

bool focus_known(const cross_reference& xref, std::string_view name) {
    // The test for an empty name keeps "" and "()" from being looked up. Edges play no part, so
    // the vertices are enough.
    return !name.empty() && !named_vertices(xref, vertices_of(xref), name).empty();
}

focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options) {
    // Without a name everything is kept and no edge is followed, which saves building them.
    return make_focus_filter(xref, options,
                             options.name.empty() ? vertices_of(xref) : make_call_graph(xref));
}

focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options,
                               call_graph graph) {
    // With no name, kept and focus stay empty, so whoever reads them must test all first.
    focus_filter f{xref, options, std::move(graph), options.name.empty(), {}, {}};
    if (f.all)
        return f;
    // The parameter has been moved from; the graph now lives in f.
    const call_graph& g = f.graph;
    f.kept.assign(g.size, false);
    f.focus.assign(g.size, false);
    // Breadth first from the focus, depth steps at most, along the calls the direction asks.
    const bool forward = options.direction != focus_direction::callers;
    const bool backward = options.direction != focus_direction::callees;
    std::vector<std::vector<std::uint32_t>> next(g.size);
    // For both directions each edge is entered at its two ends, so the search can turn: from a
    // caller it may go on to that caller's other callees.
    for (const auto& [from, to] : g.edges) {
        if (forward)
            next[from].push_back(to);
        if (backward)
            next[to].push_back(from);
    }
    // -1 means not reached yet. It also stops the search in cycles, since a vertex enters the
    // queue once.
    std::vector<int> distance(g.size, -1);
    std::deque<std::uint32_t> queue;
    // Every match starts at distance 0. If the name matches nothing, the queue is empty and the
    // filter keeps nothing.
    for (const std::uint32_t v : named_vertices(xref, g, options.name)) {
        f.focus[v] = true;
        distance[v] = 0;
        queue.push_back(v);
    }
    while (!queue.empty()) {
        const std::uint32_t v = queue.front();
        queue.pop_front();
        f.kept[v] = true;
        // Stands after the vertex is marked, so one at the full depth is kept but not followed
        // further, and a negative depth still keeps the focus.
        if (distance[v] >= options.depth)
            continue;
        for (const std::uint32_t n : next[v]) {
            if (distance[n] < 0) {
                distance[n] = distance[v] + 1;
                queue.push_back(n);
            }
        }
    }
    return f;
}

static bool keeps_vertex(const focus_filter& f, std::uint32_t v) {
    // NO_VERTEX is ruled out before it could be used as an index into kept.
    return f.all || (v != NO_VERTEX && f.kept[v]);
}

bool focus_keeps(const focus_filter& f, name_target target, std::uint32_t number) {
    return f.all || keeps_vertex(f, vertex_of(f.graph, target, number));
}

// all is the size of the registry of target. A larger value would run on into the vertices of the
// next registry.
std::size_t focus_count(const focus_filter& f, name_target target, std::size_t all) {
    if (f.all)
        return all;
    std::size_t count = 0;
    for (std::size_t n = 0; n < all; ++n)
        count += focus_keeps(f, target, static_cast<std::uint32_t>(n)) ? 1 : 0;
    return count;
}

bool focus_keeps_entry(const focus_filter& f, name_target target, std::string_view name) {
    return f.all || keeps_vertex(f, vertex_of_entry(f.xref, f.graph, target, name));
}

bool focus_keeps_node(const focus_filter& f, const name_node& node) {
    return f.all || keeps_vertex(f, vertex_of_node(f.xref, f.graph, node));
}

bool focus_keeps_place(const focus_filter& f, const place& at) {
    if (f.all)
        return true;
    const auto keeps = [&](std::uint32_t id) {
        // The kind of the caller comes first, since the same fold may have a number in more than
        // one registry.
        const name_target target = caller_target(f.xref, id);
        return keeps_vertex(
            f, vertex_of(f.graph, target, target_number(f.xref, target, f.xref.names.fold(id))));
    };
    // Either owner is enough: a place inside a kept procedure stays even if its script is not
    // kept. NO_NAME marks a place outside procedures.
    return keeps(at.script) || (at.proc != NO_NAME && keeps(at.proc));
}
