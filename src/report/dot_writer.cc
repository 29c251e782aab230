// The Graphviz call graph: one node per entry of the report, one edge per caller and callee of
// its lists, styled by how the references between them were made.
#include "report/dot_writer.h"

#include "report/text_encoding.h"
#include "xref/reference_index.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

enum class node_kind : unsigned char {
    user,
    command_line,
    script,
    proc,
    unresolved_script,
    unresolved_proc,
    unused,
};

struct graph_node {
    node_kind kind;
    std::string_view name;
    const script_entry* script = nullptr; // for a script
    const proc_entry* proc = nullptr;     // for a procedure
    int number = 0;                       // within its kind, from 1: the digits of its id
    bool focus = false;
};

// The reference kinds, and the start of the application, which no reference records.
constexpr int KIND_COUNT = 6;
constexpr int START = 5;

struct edge_style {
    std::string_view name;
    std::string_view color;
    std::string_view style;
    std::string_view legend; // the line drawn in the legend
};

// By kind, in a switch: a table of strings kept in the program would be data the loader
// writes.
edge_style style_of_kind(int kind) {
    switch (kind) {
    case 0:
        return {"play", "#1f5fbf", "solid", "\u2500\u2500\u2500\u25B6"};
    case 1:
        return {"readlib", "#2e8b57", "dashed", "\u2500 \u2500 \u25B6"};
    case 2:
        return {"autolib", "#8e44ad", "\"dotted,bold\"", "\u00B7\u00B7\u00B7\u00B7\u25B6"};
    case 3:
        return {"additional", "#d2691e", "solid", "\u2500\u2500\u2500\u25B6"};
    case 4:
        return {"call", "#555555", "solid", "\u2500\u2500\u2500\u25B6"};
    default:
        return {"start", "#000000", "bold", "\u2501\u2501\u2501\u25B6"};
    }
}

// At most this many references are listed in an edge's tooltip.
constexpr std::size_t TOOLTIP_REFERENCES = 8;

struct graph_edge {
    int from = -1;
    int to = -1;
    std::vector<int> kinds{START};   // of the references between them, as first read
    std::vector<std::uint32_t> refs; // numbers of the references shown, in reading order
    std::size_t ref_count = 0;
};

struct graph {
    const cross_reference& xref;
    std::vector<graph_node> nodes;
    std::vector<graph_edge> edges;
    // The node of each fold, per registry; -1 where none.
    std::vector<int> script_at, proc_at, unresolved_script_at, unresolved_proc_at;
    int user = -1;
    int command_line = -1;
};

int node_of(const std::vector<int>& at, std::uint32_t fold) {
    return fold < at.size() ? at[fold] : -1;
}

int add_node(graph& g, node_kind kind, std::string_view name, int number) {
    g.nodes.push_back({kind, name, nullptr, nullptr, number, false});
    return static_cast<int>(g.nodes.size() - 1);
}

template <typename Entry>
void add_entries(graph& g, const registry<Entry>& reg, node_kind kind, std::vector<int>& at) {
    int number = 0;
    for (const auto& [key, entry] : reg) {
        const int n = add_node(g, kind, entry.name, ++number);
        if constexpr (std::is_same_v<Entry, script_entry>)
            g.nodes[n].script = &entry;
        if constexpr (std::is_same_v<Entry, proc_entry>)
            g.nodes[n].proc = &entry;
        const std::uint32_t fold = find_fold(g.xref.names, entry.name);
        if (fold != NO_FOLD)
            at[fold] = n;
    }
}

// A name of a list: a procedure when it has "(" and one is defined, as the link pass takes it;
// otherwise a script. The pseudo-callers first, since no entry holds them.
int resolve_listed(const graph& g, std::string_view name, std::uint32_t fold) {
    if (name_compare(name, USER) == 0)
        return g.user;
    if (name_compare(name, COMMAND_LINE) == 0)
        return g.command_line;
    if (name.find('(') != std::string_view::npos) {
        const int proc = node_of(g.proc_at, fold);
        if (proc >= 0)
            return proc;
    }
    return node_of(g.script_at, fold);
}

bool targets_procedure(node_kind kind) {
    return kind == node_kind::proc || kind == node_kind::unresolved_proc;
}

// The references between the two give the edge its kinds. A procedure and a script may share
// a name: each takes the references of its own sort, and all of them when it has none.
void add_edge(graph& g, const reference_index& index, int from, int to) {
    graph_edge e;
    e.from = from;
    e.to = to;
    if (g.nodes[from].kind != node_kind::user) {
        const auto between =
            references_between(index, g.xref, g.nodes[from].name, g.nodes[to].name);
        const bool want_call = targets_procedure(g.nodes[to].kind);
        bool any_of_sort = false;
        for (const auto& [key, number] : between) {
            if ((g.xref.references[number].kind == reference_kind::proc_call) == want_call)
                any_of_sort = true;
        }
        std::vector<int> kinds;
        for (const auto& [key, number] : between) {
            const reference_kind kind = g.xref.references[number].kind;
            if (any_of_sort && (kind == reference_kind::proc_call) != want_call)
                continue;
            if (std::find(kinds.begin(), kinds.end(), static_cast<int>(kind)) == kinds.end())
                kinds.push_back(static_cast<int>(kind));
            if (e.refs.size() < TOOLTIP_REFERENCES)
                e.refs.push_back(number);
            ++e.ref_count;
        }
        if (!kinds.empty())
            e.kinds = std::move(kinds);
    }
    g.edges.push_back(std::move(e));
}

bool made_additional_references(const cross_reference& xref) {
    return std::any_of(xref.references.begin(), xref.references.end(), [](const reference& r) {
        return r.kind == reference_kind::additional_file;
    });
}

graph build_graph(const cross_reference& xref) {
    graph g{xref, {}, {}, {}, {}, {}, {}, -1, -1};
    const name_table& names = xref.names;
    g.script_at.assign(names.size(), -1);
    g.proc_at.assign(names.size(), -1);
    g.unresolved_script_at.assign(names.size(), -1);
    g.unresolved_proc_at.assign(names.size(), -1);

    const script_entry* first = find_script(xref, xref.first_script);
    if (first != nullptr)
        g.user = add_node(g, node_kind::user, USER, 0);
    if (made_additional_references(xref))
        g.command_line = add_node(g, node_kind::command_line, COMMAND_LINE, 0);
    add_entries(g, xref.scripts, node_kind::script, g.script_at);
    add_entries(g, xref.procs, node_kind::proc, g.proc_at);
    add_entries(g, xref.unresolved_scripts, node_kind::unresolved_script, g.unresolved_script_at);
    add_entries(g, xref.unresolved_procs, node_kind::unresolved_proc, g.unresolved_proc_at);
    int number = 0;
    for (const std::string& name : xref.unused_scripts)
        add_node(g, node_kind::unused, name, ++number);

    const reference_index index = index_references(xref);
    // A pair is drawn once, however many lists name it.
    std::set<std::pair<int, int>> drawn;
    const auto connect = [&](int from, int to) {
        if (from >= 0 && to >= 0 && drawn.emplace(from, to).second)
            add_edge(g, index, from, to);
    };
    const auto connect_calls = [&](int from, const name_set& calls) {
        name_set_walk(names, calls, [&](const name_node& n) {
            if (!is_blank(names, n))
                connect(from, resolve_listed(g, names.text(n.id), n.fold));
        });
    };
    const auto connect_callers = [&](const name_set& called_by, int to, bool pseudo_only) {
        name_set_walk(names, called_by, [&](const name_node& n) {
            if (is_blank(names, n))
                return;
            const int from = resolve_listed(g, names.text(n.id), n.fold);
            if (!pseudo_only || from == g.user || from == g.command_line)
                connect(from, to);
        });
    };

    if (first != nullptr)
        connect(g.user, node_of(g.script_at, find_fold(names, first->name)));
    // The other callers of a script are the owners of calls lists, drawn next.
    for (const auto& [key, entry] : xref.scripts)
        connect_callers(entry.called_by, node_of(g.script_at, find_fold(names, entry.name)), true);
    for (const auto& [key, entry] : xref.scripts)
        connect_calls(node_of(g.script_at, find_fold(names, entry.name)), entry.calls);
    for (const auto& [key, entry] : xref.procs)
        connect_calls(node_of(g.proc_at, find_fold(names, entry.name)), entry.calls);
    for (const auto& [key, entry] : xref.unresolved_scripts)
        connect_callers(entry.called_by,
                        node_of(g.unresolved_script_at, find_fold(names, entry.name)), false);
    for (const auto& [key, entry] : xref.unresolved_procs)
        connect_callers(entry.called_by,
                        node_of(g.unresolved_proc_at, find_fold(names, entry.name)), false);
    return g;
}

bool is_entry(node_kind kind) {
    return kind == node_kind::script || kind == node_kind::proc ||
           kind == node_kind::unresolved_script || kind == node_kind::unresolved_proc;
}

// The entries named name; a name that names none may leave out the "()" of a procedure.
std::vector<int> focus_nodes(const graph& g, std::string_view name) {
    std::vector<int> found;
    for (const std::string& form : {std::string(name), std::string(name) + "()"}) {
        for (int i = 0; i < static_cast<int>(g.nodes.size()); ++i) {
            if (is_entry(g.nodes[i].kind) && name_compare(g.nodes[i].name, form) == 0)
                found.push_back(i);
        }
        if (!found.empty())
            break;
    }
    return found;
}

// Breadth first from the focus over edges in both directions, depth steps at most.
std::vector<bool> within_reach(graph& g, const dot_options& options) {
    std::vector<bool> kept(g.nodes.size(), options.focus.empty());
    if (options.focus.empty())
        return kept;
    std::vector<std::vector<int>> neighbours(g.nodes.size());
    for (const graph_edge& e : g.edges) {
        neighbours[e.from].push_back(e.to);
        neighbours[e.to].push_back(e.from);
    }
    std::vector<int> distance(g.nodes.size(), -1);
    std::deque<int> queue;
    for (const int n : focus_nodes(g, options.focus)) {
        g.nodes[n].focus = true;
        distance[n] = 0;
        queue.push_back(n);
    }
    while (!queue.empty()) {
        const int n = queue.front();
        queue.pop_front();
        kept[n] = true;
        if (distance[n] >= options.depth)
            continue;
        for (const int next : neighbours[n]) {
            if (distance[next] < 0) {
                distance[next] = distance[n] + 1;
                queue.push_back(next);
            }
        }
    }
    return kept;
}

void put_id(output& out, const graph_node& n) {
    switch (n.kind) {
    case node_kind::user:
        out.put("user");
        return;
    case node_kind::command_line:
        out.put("command_line");
        return;
    case node_kind::script:
        out.put('s');
        break;
    case node_kind::proc:
        out.put('p');
        break;
    case node_kind::unresolved_script:
        out.put("us");
        break;
    case node_kind::unresolved_proc:
        out.put("up");
        break;
    case node_kind::unused:
        out.put('n');
        break;
    }
    out.put_number(n.number);
}

std::string_view node_attributes(node_kind kind) {
    switch (kind) {
    case node_kind::user:
    case node_kind::command_line:
        return "shape=box, style=\"rounded,filled\", fillcolor=\"#333333\", fontcolor=white, "
               "class=caller";
    case node_kind::script:
        return "shape=box, style=filled, fillcolor=\"#e8f0fb\", class=script";
    case node_kind::proc:
        return "shape=ellipse, style=filled, fillcolor=\"#fff6d5\", class=procedure";
    case node_kind::unresolved_script:
        return "shape=box, style=dashed, color=red, fontcolor=red, class=unresolved";
    case node_kind::unresolved_proc:
        return "shape=ellipse, style=dashed, color=red, fontcolor=red, class=unresolved";
    case node_kind::unused:
        return "shape=box, style=filled, color=\"#999999\", fillcolor=\"#eeeeee\", "
               "fontcolor=\"#777777\", class=unused";
    }
    return "";
}

// What a pointer over the node shows: where the script was read, where the procedure is defined.
std::string node_tooltip(const cross_reference& xref, const graph_node& n) {
    std::string tip(n.name);
    if (n.script != nullptr && !n.script->file.empty()) {
        tip += ": " + n.script->file + ", " + std::to_string(n.script->lines) + " lines";
    } else if (n.proc != nullptr && !n.proc->definitions.empty()) {
        const definition_site& site = n.proc->definitions.front();
        tip += ": defined in " + std::string(xref.names.text(site.script)) + " line " +
               std::to_string(site.line);
        if (n.proc->definitions.size() > 1)
            tip += ", redefined " + std::to_string(n.proc->definitions.size() - 1) + " times";
    } else if (n.kind == node_kind::unresolved_script || n.kind == node_kind::unresolved_proc) {
        tip += ": unresolved";
    } else if (n.kind == node_kind::unused) {
        tip += ": never reached";
    }
    return tip;
}

// Dead code, grey and dotted, whatever its shape; made where used, as node_attributes.
std::string_view dead_attributes(node_kind kind) {
    if (kind == node_kind::proc)
        return "shape=ellipse, style=\"filled,dotted\", color=\"#888888\", fillcolor=\"#f0f0f0\", "
               "fontcolor=\"#777777\", class=\"procedure dead\"";
    return "shape=box, style=\"filled,dotted\", color=\"#888888\", fillcolor=\"#f0f0f0\", "
           "fontcolor=\"#777777\", class=\"script dead\"";
}

void put_node(const graph& g, output& out, const graph_node& n) {
    out.put("    ");
    put_id(out, n);
    out.put(" [label=");
    put_dot_string(out, n.name);
    out.put(", ");
    const bool dead =
        (n.script != nullptr && n.script->dead) || (n.proc != nullptr && n.proc->dead);
    out.put(dead ? dead_attributes(n.kind) : node_attributes(n.kind));
    if (n.focus)
        out.put(", penwidth=3");
    out.put(", tooltip=");
    put_dot_string(out, node_tooltip(g.xref, n));
    out.put("];\n");
}

std::string kinds_text(const graph_edge& e) {
    std::string text;
    for (const int k : e.kinds) {
        if (!text.empty())
            text += '/';
        text += style_of_kind(k).name;
    }
    return text;
}

std::string edge_tooltip(const graph& g, const graph_edge& e) {
    std::string tip = std::string(g.nodes[e.from].name) + " -> " + std::string(g.nodes[e.to].name);
    if (e.refs.empty())
        return tip + ": " + std::string(style_of_kind(START).name);
    const char* separator = ": ";
    for (const std::uint32_t number : e.refs) {
        const reference& ref = g.xref.references[number];
        tip += separator;
        tip += reference_kind_name(ref.kind);
        tip += " line " + std::to_string(ref.from.line);
        separator = ", ";
    }
    if (e.ref_count > e.refs.size())
        tip += ", and " + std::to_string(e.ref_count - e.refs.size()) + " more";
    return tip;
}

void put_edge(const graph& g, output& out, const graph_edge& e) {
    const edge_style style = style_of_kind(e.kinds.front());
    out.put("    ");
    put_id(out, g.nodes[e.from]);
    out.put(" -> ");
    put_id(out, g.nodes[e.to]);
    out.put(" [color=\"");
    out.put(style.color);
    out.put("\", style=");
    out.put(style.style);
    out.put(", class=");
    out.put(style.name);
    // Kinds that share an edge are named on it; one kind is told by its style alone.
    if (e.kinds.size() > 1) {
        out.put(", label=");
        put_dot_string(out, kinds_text(e));
        out.put(", fontcolor=\"");
        out.put(style.color);
        out.put('"');
    }
    out.put(", tooltip=");
    put_dot_string(out, edge_tooltip(g, e));
    out.put("];\n");
}

// The legend is the graph's label, so it adds neither nodes nor edges to the graph.
void put_legend(output& out, unsigned kinds, bool unresolved, bool unused) {
    if (kinds == 0 && !unresolved && !unused)
        return; // a table needs a row
    out.put("    label=<<table border=\"0\" cellborder=\"0\" cellspacing=\"1\">");
    for (int k = 0; k < KIND_COUNT; ++k) {
        if ((kinds & 1u << k) == 0)
            continue;
        out.put("<tr><td align=\"left\"><font color=\"");
        out.put(style_of_kind(k).color);
        out.put("\">");
        out.put(style_of_kind(k).legend);
        out.put(' ');
        out.put(style_of_kind(k).name);
        out.put("</font></td></tr>");
    }
    if (unresolved)
        out.put(
            "<tr><td align=\"left\"><font color=\"red\">red dashed: unresolved</font></td></tr>");
    if (unused)
        out.put("<tr><td align=\"left\"><font color=\"#777777\">grey: never reached</font>"
                "</td></tr>");
    out.put("</table>>;\n");
}

} // namespace

bool dot_focus_known(const cross_reference& xref, std::string_view name) {
    for (const std::string& form : {std::string(name), std::string(name) + "()"}) {
        if (xref.scripts.lookup(xref.names, form) != nullptr ||
            xref.procs.lookup(xref.names, form) != nullptr ||
            xref.unresolved_scripts.lookup(xref.names, form) != nullptr ||
            xref.unresolved_procs.lookup(xref.names, form) != nullptr)
            return true;
    }
    return false;
}

void write_dot(const cross_reference& xref, const dot_options& options, output& out) {
    graph g = build_graph(xref);
    const std::vector<bool> kept = within_reach(g, options);

    out.put("digraph kobril {\n"
            "    graph [rankdir=LR, fontname=\"Helvetica\", fontsize=10, labelloc=b, "
            "labeljust=l, nodesep=0.25, ranksep=0.6];\n"
            "    node [fontname=\"Helvetica\", fontsize=11, height=0.3];\n"
            "    edge [fontname=\"Helvetica\", fontsize=9, arrowsize=0.7];\n");

    bool unresolved = false;
    bool unused = false;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const graph_node& n = g.nodes[i];
        if (!kept[i] || n.kind == node_kind::proc || n.kind == node_kind::unused)
            continue;
        unresolved = unresolved || n.kind == node_kind::unresolved_script ||
                     n.kind == node_kind::unresolved_proc;
        put_node(g, out, n);
    }

    // A cluster per defining script, in script order; procedures in name order within it.
    std::map<std::string_view, std::vector<int>, name_less> clusters;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        if (kept[i] && g.nodes[i].kind == node_kind::proc)
            clusters[g.nodes[i].proc->found_in].push_back(static_cast<int>(i));
    }
    int cluster_number = 0;
    for (const auto& [script, procs] : clusters) {
        out.put("    subgraph cluster_");
        out.put_number(++cluster_number);
        out.put(" {\n        label=");
        put_dot_string(out, "defined in " + std::string(script));
        out.put(";\n        labelloc=t; style=\"rounded,dashed\"; color=\"#c8a000\"; "
                "fontcolor=\"#8a6d00\";\n");
        for (const int n : procs) {
            out.put("    ");
            put_node(g, out, g.nodes[n]);
        }
        out.put("    }\n");
    }

    if (options.focus.empty() && !xref.unused_scripts.empty()) {
        unused = true;
        out.put("    subgraph cluster_unused {\n        label=\"never reached\"; labelloc=t;\n"
                "        style=\"rounded,dashed\"; color=\"#999999\"; fontcolor=\"#777777\";\n");
        for (const graph_node& n : g.nodes) {
            if (n.kind == node_kind::unused) {
                out.put("    ");
                put_node(g, out, n);
            }
        }
        out.put("    }\n");
    }

    unsigned kinds = 0;
    for (const graph_edge& e : g.edges) {
        if (!kept[e.from] || !kept[e.to])
            continue;
        for (const int k : e.kinds)
            kinds |= 1u << k;
        put_edge(g, out, e);
    }
    put_legend(out, kinds, unresolved, unused);
    out.put("}\n");
    out.flush();
}
