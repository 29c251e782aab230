// The call graph of the model, and the part of it a focus keeps: one rule for every view.
#pragma once

#include "xref/cross_reference.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class focus_direction : unsigned char {
    callers, // what calls the focus, and what calls that
    callees, // what the focus calls, and what that calls
    both,    // calls followed either way at every step: callers of its callees too
};

// "callers", "callees", "both".
std::string_view focus_direction_name(focus_direction direction);

struct focus_options {
    std::string name; // a script, procedure or unresolved name; empty: no focus
    int depth = 2;    // calls followed from the focus; 0: the focus alone
    focus_direction direction = focus_direction::both;
};

// The pseudo-callers and every entry as vertices: 0 "*USER*", 1 "*Command line*", then the
// scripts, procedures, unresolved scripts and unresolved procedures, each kind in name order.
// An edge per caller and callee of the report's lists, each pair once, in drawing order.
struct call_graph {
    std::uint32_t scripts = 2; // the vertex of the first script entry
    std::uint32_t procs = 0;
    std::uint32_t unresolved_scripts = 0;
    std::uint32_t unresolved_procs = 0;
    std::uint32_t size = 0;    // vertices
    bool user = false;         // the first script has an entry, which "*USER*" calls
    bool command_line = false; // the additional scripts file named a script
    std::vector<std::pair<std::uint32_t, std::uint32_t>> edges; // caller, callee
};

constexpr std::uint32_t USER_VERTEX = 0;
constexpr std::uint32_t COMMAND_LINE_VERTEX = 1;
constexpr std::uint32_t NO_VERTEX = UINT32_MAX;

// Of a frozen model.
call_graph make_call_graph(const cross_reference& xref);
// The vertex of what target names, by the entry's number (see target_number); NO_VERTEX for a
// name without an entry or a pseudo-caller that is not in the graph.
std::uint32_t vertex_of(const call_graph& g, name_target target, std::uint32_t number);
// The vertex a name of a list stands for.
std::uint32_t vertex_of_node(const cross_reference& xref, const call_graph& g,
                             const name_node& node);

// Whether name is the name of some entry, as a focus must be; "total" finds "Total()".
bool focus_known(const cross_reference& xref, std::string_view name);

// What a view keeps: with no focus every vertex; otherwise those within depth calls of the
// entries named, following the calls the direction asks.
struct focus_filter {
    const cross_reference& xref;
    focus_options options;
    call_graph graph;
    bool all = true;
    std::vector<bool> kept;  // by vertex; empty when all are kept
    std::vector<bool> focus; // by vertex: the entries named; empty without a focus
};

// Over the call graph of the model, which a view that draws it has made already.
focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options,
                               call_graph graph);
// The graph's edges are made only for a focus: a view that keeps everything needs none.
focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options);
// An entry by its kind and number (see target_number).
bool focus_keeps(const focus_filter& f, name_target target, std::uint32_t number);
// How many entries of the kind it keeps, of all entries of the model.
std::size_t focus_count(const focus_filter& f, name_target target, std::size_t all);
// An entry of the registry kind target, by its name.
bool focus_keeps_entry(const focus_filter& f, name_target target, std::string_view name);
// A name of a list: kept when what it stands for is, as the graph keeps an edge whose two ends
// it keeps (the list's owner is asked of first).
bool focus_keeps_node(const focus_filter& f, const name_node& node);
// A problem: kept with the script or procedure it stands in.
bool focus_keeps_place(const focus_filter& f, const place& at);
