// The Graphviz call graph: one node per entry of the report, one edge per caller and callee of
// its lists, styled by how the references between them were made.
#include "report/dot_writer.h"

#include "report/blocks.h"
#include "report/text_encoding.h"
#include "xref/reference_index.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

struct graph_node {
    entry_type kind;
    std::string_view name;
    const script_entry* script = nullptr; // for a script
    const proc_entry* proc = nullptr;     // for a procedure
    int number = 0;                       // within its kind, from 1: the digits of its id
    bool focus = false;
    std::uint32_t fold = NO_FOLD; // of its name: what its references are found by
};

// How the references of an edge were made, and the start of the application, which no
// reference records.
enum class edge_kind : unsigned char { play, readlib, autolib, additional, call, start };
constexpr int EDGE_KIND_COUNT = 6;

edge_kind edge_kind_of(reference_kind kind) {
    switch (kind) {
    case reference_kind::play:
        return edge_kind::play;
    case reference_kind::readlib:
        return edge_kind::readlib;
    case reference_kind::autolib:
        return edge_kind::autolib;
    case reference_kind::additional_file:
        return edge_kind::additional;
    case reference_kind::proc_call:
    case reference_kind::mention: // never an edge: mentions are no references of a list
        return edge_kind::call;
    case reference_kind::definition:
    case reference_kind::script_file:
    case reference_kind::unused_file:
        break;
    }
    return edge_kind::start;
}

struct edge_style {
    std::string_view name;
    std::string_view color;
    std::string_view style;
    std::string_view legend; // the line drawn in the legend
};

// By kind, in a switch: a table of strings kept in the program would be data the loader
// writes.
edge_style style_of_kind(edge_kind kind) {
    switch (kind) {
    case edge_kind::play:
        return {"play", "#1f5fbf", "solid", "\u2500\u2500\u2500\u25B6"};
    case edge_kind::readlib:
        return {"readlib", "#2e8b57", "dashed", "\u2500 \u2500 \u25B6"};
    case edge_kind::autolib:
        return {"autolib", "#8e44ad", "\"dotted,bold\"", "\u00B7\u00B7\u00B7\u00B7\u25B6"};
    case edge_kind::additional:
        return {"additional", "#d2691e", "solid", "\u2500\u2500\u2500\u25B6"};
    case edge_kind::call:
        return {"call", "#555555", "solid", "\u2500\u2500\u2500\u25B6"};
    case edge_kind::start:
        break;
    }
    return {"start", "#000000", "bold", "\u2501\u2501\u2501\u25B6"};
}

// At most this many references are listed in an edge's tooltip.
constexpr std::size_t TOOLTIP_REFERENCES = 8;

struct graph_edge {
    int from = -1;
    int to = -1;
    std::vector<edge_kind> kinds{edge_kind::start}; // of the references between them, as read
    std::vector<std::uint32_t> refs; // numbers of the references shown, in reading order
    std::size_t ref_count = 0;
};

// The call graph's vertices as nodes, in its numbering, then the unused scripts; its edges as
// the pairs of nodes they join, each made as it is written.
struct graph {
    const cross_reference& xref;
    focus_filter reach;
    std::vector<graph_node> nodes;
    reference_index index;
};

template <typename Entry> void add_entries(graph& g, const registry<Entry>& reg, entry_type kind) {
    int number = 0;
    for (const auto& [key, entry] : reg) {
        graph_node n{kind, entry.name, nullptr, nullptr, ++number, false};
        if constexpr (std::is_same_v<Entry, script_entry>)
            n.script = &entry;
        if constexpr (std::is_same_v<Entry, proc_entry>)
            n.proc = &entry;
        g.nodes.push_back(n);
    }
}

bool targets_procedure(entry_type kind) {
    return kind == entry_type::procedure || kind == entry_type::unresolved_procedure;
}

// The references between the two give the edge its kinds. A procedure and a script may share
// a name: each takes the references of its own sort, and all of them when it has none.
void make_edge(const graph& g, int from, int to, graph_edge& e) {
    e.from = from;
    e.to = to;
    e.kinds.assign(1, edge_kind::start);
    e.refs.clear();
    e.ref_count = 0;
    if (g.nodes[from].kind != entry_type::user) {
        const auto between = references_between(g.index, g.nodes[from].fold, g.nodes[to].fold);
        const bool want_call = targets_procedure(g.nodes[to].kind);
        bool any_of_sort = false;
        for (const auto& [key, number] : between) {
            if ((g.xref.references[number].kind == reference_kind::proc_call) == want_call)
                any_of_sort = true;
        }
        std::vector<edge_kind> kinds;
        for (const auto& [key, number] : between) {
            const reference_kind kind = g.xref.references[number].kind;
            if (any_of_sort && (kind == reference_kind::proc_call) != want_call)
                continue;
            if (std::find(kinds.begin(), kinds.end(), edge_kind_of(kind)) == kinds.end())
                kinds.push_back(edge_kind_of(kind));
            if (e.refs.size() < TOOLTIP_REFERENCES)
                e.refs.push_back(number);
            ++e.ref_count;
        }
        if (!kinds.empty())
            e.kinds = std::move(kinds);
    }
}

graph build_graph(const cross_reference& xref, const focus_options& focus, worker_pool* pool) {
    graph g{xref, make_focus_filter(xref, focus), {}, {}};
    g.nodes.push_back({entry_type::user, USER, nullptr, nullptr, 0, false});
    g.nodes.push_back({entry_type::command_line, COMMAND_LINE, nullptr, nullptr, 0, false});
    add_entries(g, xref.scripts, entry_type::script);
    add_entries(g, xref.procs, entry_type::procedure);
    add_entries(g, xref.unresolved_scripts, entry_type::unresolved_script);
    add_entries(g, xref.unresolved_procs, entry_type::unresolved_procedure);
    int number = 0;
    for (const std::string& name : xref.unused_scripts)
        g.nodes.push_back({entry_type::unused_script, name, nullptr, nullptr, ++number, false});
    for (std::size_t i = 0; i < g.reach.focus.size(); ++i)
        g.nodes[i].focus = g.reach.focus[i];
    for (graph_node& n : g.nodes)
        n.fold = find_fold(xref.names, n.name);

    g.index = index_references(xref, pool);
    return g;
}

// Whether node i is drawn: a pseudo-caller only when it calls, an unused script only when
// nothing is in focus.
bool is_drawn(const graph& g, std::size_t i) {
    const entry_graph& eg = g.xref.graph;
    if (i < eg.scripts && listed(eg.made, static_cast<std::uint32_t>(i)).empty())
        return false;
    if (i >= eg.size)
        return g.reach.all;
    return g.reach.all || g.reach.kept[i];
}

// The id of a node: its kind and number, never its name, so ids stay unique whatever the
// labels are cut to.
std::string id_of(const graph_node& n) {
    std::string id;
    switch (n.kind) {
    case entry_type::none:
        break;
    case entry_type::user:
        return "user";
    case entry_type::command_line:
        return "command_line";
    case entry_type::script:
        id = "s";
        break;
    case entry_type::procedure:
        id = "p";
        break;
    case entry_type::unresolved_script:
        id = "us";
        break;
    case entry_type::unresolved_procedure:
        id = "up";
        break;
    case entry_type::unused_script:
        id = "n";
        break;
    }
    id += std::to_string(n.number);
    return id;
}

// The id of a node, as id_of makes it, without a string made for it.
void put_id(output& out, const graph_node& n) {
    switch (n.kind) {
    case entry_type::script:
        out.put('s');
        break;
    case entry_type::procedure:
        out.put('p');
        break;
    case entry_type::unresolved_script:
        out.put("us");
        break;
    case entry_type::unresolved_procedure:
        out.put("up");
        break;
    case entry_type::unused_script:
        out.put('n');
        break;
    case entry_type::none:
    case entry_type::user:
    case entry_type::command_line:
        out.put(id_of(n));
        return;
    }
    out.put_number(n.number);
}

std::string_view node_attributes(entry_type kind) {
    switch (kind) {
    case entry_type::none:
        break;
    case entry_type::user:
    case entry_type::command_line:
        return "shape=box, style=\"rounded,filled\", fillcolor=\"#333333\", fontcolor=white, "
               "class=caller";
    case entry_type::script:
        return "shape=box, style=filled, fillcolor=\"#e8f0fb\", class=script";
    case entry_type::procedure:
        return "shape=ellipse, style=filled, fillcolor=\"#fff6d5\", class=procedure";
    case entry_type::unresolved_script:
        return "shape=box, style=dashed, color=red, fontcolor=red, class=unresolved";
    case entry_type::unresolved_procedure:
        return "shape=ellipse, style=dashed, color=red, fontcolor=red, class=unresolved";
    case entry_type::unused_script:
        return "shape=box, style=filled, color=\"#999999\", fillcolor=\"#eeeeee\", "
               "fontcolor=\"#777777\", class=unused";
    }
    return "";
}

// Graphviz rejects a quoted string longer than 16384 bytes as a syntax error, so no string of
// the graph grows past this many bytes of its UTF-8 form, escapes included.
constexpr std::size_t DOT_STRING_BYTES = 16000;
// A name or file within a tooltip, which holds two of them and more: the sum stays below the
// bound above.
constexpr std::size_t TOOLTIP_NAME_BYTES = 4000;
// No byte of code page 437 decodes to it, so a name that holds one was cut.
constexpr char ELLIPSIS[] = "\u2026";
constexpr std::size_t ELLIPSIS_BYTES = sizeof ELLIPSIS - 1;

// Appends text as a DOT string holds it, at most limit bytes; a text cut ends in an ellipsis.
// Returns whether it was cut.
bool add_text(std::string& to, std::string_view text, std::size_t limit) {
    const std::size_t size = to.size();
    if (append_dot_text(to, text, limit) == text.size())
        return false;
    to.resize(size);
    append_dot_text(to, text, limit - ELLIPSIS_BYTES);
    to += ELLIPSIS;
    return true;
}

// A node's name within limit bytes. A name cut also ends in the node's id, so two names cut
// alike stay two labels.
std::string name_text(const graph_node& n, std::size_t limit) {
    std::string text;
    // Nearly every name fits with room for the longest id to spare: its id is not made.
    constexpr std::size_t LONGEST_ID = 16; // " [us4294967295]"
    if (append_dot_text(text, n.name, limit - LONGEST_ID) == n.name.size())
        return text;
    text.clear();
    const std::string id = " [" + id_of(n) + "]";
    if (add_text(text, n.name, limit - id.size()))
        text += id;
    return text;
}

void put_quoted(output& out, std::string_view text) {
    out.put('"');
    out.put(text);
    out.put('"');
}

// What a pointer over the node shows: where the script was read, where the procedure is defined.
std::string node_tooltip(const cross_reference& xref, const graph_node& n) {
    std::string tip = name_text(n, TOOLTIP_NAME_BYTES);
    if (n.script != nullptr && !n.script->file.empty()) {
        tip += ": ";
        add_text(tip, n.script->file, TOOLTIP_NAME_BYTES);
        tip += ", " + std::to_string(n.script->lines) + " lines";
    } else if (n.proc != nullptr && !n.proc->definitions.empty()) {
        const definition_site& site = n.proc->definitions.front();
        tip += ": defined in ";
        add_text(tip, xref.names.text(site.script), TOOLTIP_NAME_BYTES);
        tip += " line " + std::to_string(site.line);
        if (n.proc->definitions.size() > 1)
            tip += ", redefined " + std::to_string(n.proc->definitions.size() - 1) + " times";
    } else if (n.kind == entry_type::unresolved_script ||
               n.kind == entry_type::unresolved_procedure) {
        tip += ": unresolved";
    } else if (n.kind == entry_type::unused_script) {
        tip += ": never reached";
    }
    return tip;
}

// Dead code, grey and dotted, whatever its shape; made where used, as node_attributes.
std::string_view dead_attributes(entry_type kind) {
    if (kind == entry_type::procedure)
        return "shape=ellipse, style=\"filled,dotted\", color=\"#888888\", fillcolor=\"#f0f0f0\", "
               "fontcolor=\"#777777\", class=\"procedure dead\"";
    return "shape=box, style=\"filled,dotted\", color=\"#888888\", fillcolor=\"#f0f0f0\", "
           "fontcolor=\"#777777\", class=\"script dead\"";
}

void put_node(const graph& g, output& out, const graph_node& n) {
    out.put("    ");
    put_id(out, n);
    out.put(" [label=");
    put_quoted(out, name_text(n, DOT_STRING_BYTES));
    out.put(", ");
    const bool dead =
        (n.script != nullptr && n.script->dead) || (n.proc != nullptr && n.proc->dead);
    out.put(dead ? dead_attributes(n.kind) : node_attributes(n.kind));
    if (n.focus)
        out.put(", penwidth=3");
    out.put(", tooltip=");
    put_quoted(out, node_tooltip(g.xref, n));
    out.put("];\n");
}

std::string kinds_text(const graph_edge& e) {
    std::string text;
    for (const edge_kind k : e.kinds) {
        if (!text.empty())
            text += '/';
        text += style_of_kind(k).name;
    }
    return text;
}

std::string edge_tooltip(const graph& g, const graph_edge& e) {
    std::string tip = name_text(g.nodes[e.from], TOOLTIP_NAME_BYTES) + " -> " +
                      name_text(g.nodes[e.to], TOOLTIP_NAME_BYTES);
    if (e.refs.empty())
        return tip + ": " + std::string(style_of_kind(edge_kind::start).name);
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
    put_quoted(out, edge_tooltip(g, e));
    out.put("];\n");
}

// The legend is the graph's label, so it adds neither nodes nor edges to the graph.
void put_legend(output& out, unsigned kinds, bool unresolved, bool unused) {
    if (kinds == 0 && !unresolved && !unused)
        return; // a table needs a row
    out.put("    label=<<table border=\"0\" cellborder=\"0\" cellspacing=\"1\">");
    for (int k = 0; k < EDGE_KIND_COUNT; ++k) {
        if ((kinds & 1u << k) == 0)
            continue;
        const edge_style style = style_of_kind(static_cast<edge_kind>(k));
        out.put("<tr><td align=\"left\"><font color=\"");
        out.put(style.color);
        out.put("\">");
        out.put(style.legend);
        out.put(' ');
        out.put(style.name);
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

// Nodes, clusters and edges: a block holds this many.
constexpr std::size_t BLOCK_ITEMS = 256;

void write_dot(const cross_reference& xref, const focus_options& focus, output& out,
               worker_pool* pool) {
    const graph g = build_graph(xref, focus, pool);

    out.put("digraph kobril {\n"
            "    graph [rankdir=LR, fontname=\"Helvetica\", fontsize=10, labelloc=b, "
            "labeljust=l, nodesep=0.25, ranksep=0.6];\n"
            "    node [fontname=\"Helvetica\", fontsize=11, height=0.3];\n"
            "    edge [fontname=\"Helvetica\", fontsize=9, arrowsize=0.7];\n");

    bool unresolved = false;
    bool unused = false;
    const auto outside_clusters = [&](std::size_t i) {
        const graph_node& n = g.nodes[i];
        return is_drawn(g, i) && n.kind != entry_type::procedure &&
               n.kind != entry_type::unused_script;
    };
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        const graph_node& n = g.nodes[i];
        unresolved =
            unresolved || (outside_clusters(i) && (n.kind == entry_type::unresolved_script ||
                                                   n.kind == entry_type::unresolved_procedure));
    }
    put_in_blocks(pool, out, g.nodes.size(), BLOCK_ITEMS,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      for (std::size_t i = begin; i < end; ++i) {
                          if (outside_clusters(i))
                              put_node(g, into, g.nodes[i]);
                      }
                  });

    // A cluster per defining script, in script order; procedures in name order within it.
    std::map<std::string_view, std::vector<int>, name_less> by_script;
    for (std::size_t i = 0; i < g.nodes.size(); ++i) {
        if (is_drawn(g, i) && g.nodes[i].kind == entry_type::procedure)
            by_script[g.nodes[i].proc->found_in].push_back(static_cast<int>(i));
    }
    std::vector<const std::pair<const std::string_view, std::vector<int>>*> clusters;
    clusters.reserve(by_script.size());
    for (const auto& cluster : by_script)
        clusters.push_back(&cluster);
    put_in_blocks(pool, out, clusters.size(), BLOCK_ITEMS / 8,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      for (std::size_t c = begin; c < end; ++c) {
                          const auto& [script, procs] = *clusters[c];
                          into.put("    subgraph cluster_");
                          into.put_number(static_cast<long long>(c + 1));
                          into.put(" {\n        label=");
                          std::string label = "defined in ";
                          add_text(label, script, DOT_STRING_BYTES - label.size());
                          put_quoted(into, label);
                          into.put(";\n        labelloc=t; style=\"rounded,dashed\"; "
                                   "color=\"#c8a000\"; fontcolor=\"#8a6d00\";\n");
                          for (const int n : procs) {
                              into.put("    ");
                              put_node(g, into, g.nodes[static_cast<std::size_t>(n)]);
                          }
                          into.put("    }\n");
                      }
                  });

    if (g.reach.all && !xref.unused_scripts.empty()) {
        unused = true;
        out.put("    subgraph cluster_unused {\n        label=\"never reached\"; labelloc=t;\n"
                "        style=\"rounded,dashed\"; color=\"#999999\"; fontcolor=\"#777777\";\n");
        put_in_blocks(pool, out, g.nodes.size(), BLOCK_ITEMS,
                      [&](std::size_t begin, std::size_t end, output& into) {
                          for (std::size_t i = begin; i < end; ++i) {
                              if (g.nodes[i].kind == entry_type::unused_script) {
                                  into.put("    ");
                                  put_node(g, into, g.nodes[i]);
                              }
                          }
                      });
        out.put("    }\n");
    }

    // Each edge made in the block that writes it: only the blocks in flight hold edges. The
    // legend shows the kinds of every edge drawn, in whatever order the blocks find them.
    std::atomic<unsigned> kinds{0};
    // Each pair the report's lists name, once, from each vertex in turn.
    const vertex_lists& made = xref.graph.made;
    put_in_blocks(pool, out, made.to.size(), BLOCK_ITEMS,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      graph_edge e;
                      unsigned seen = 0;
                      // The vertex whose list holds the block's first pair.
                      const std::vector<std::uint32_t>& start = made.start;
                      auto from = static_cast<int>(
                          std::upper_bound(start.begin(), start.end(), begin) - start.begin() - 1);
                      for (std::size_t i = begin; i < end; ++i) {
                          while (i >= start[static_cast<std::size_t>(from) + 1])
                              ++from;
                          const auto to = static_cast<int>(made.to[i]);
                          if (!is_drawn(g, static_cast<std::size_t>(from)) ||
                              !is_drawn(g, static_cast<std::size_t>(to)))
                              continue;
                          make_edge(g, from, to, e);
                          for (const edge_kind k : e.kinds)
                              seen |= 1u << static_cast<int>(k);
                          put_edge(g, into, e);
                      }
                      kinds.fetch_or(seen, std::memory_order_relaxed);
                  });
    put_legend(out, kinds.load(), unresolved, unused);
    out.put("}\n");
    out.flush();
}
