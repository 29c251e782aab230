// The part of the model's entry graph a focus keeps: one rule for every view.
#pragma once

#include "xref/cross_reference.h"
#include "xref/entries.h"

#include <cstdint>
#include <string>
#include <string_view>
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

// Whether name names some entry, as a focus must; "total" finds "Total()".
bool focus_known(const cross_reference& xref, std::string_view name);

// What a view keeps: with no focus every vertex; otherwise those within depth calls of the
// entries named, following the calls the direction asks.
struct focus_filter {
    const cross_reference& xref;
    focus_options options;
    bool all = true;
    std::vector<bool> kept;  // by vertex; empty when all are kept
    std::vector<bool> focus; // by vertex: the entries named; empty without a focus
};

// Over the entry graph of the model, along what each entry makes as the report's lists say.
focus_filter make_focus_filter(const cross_reference& xref, const focus_options& options);
// A vertex of the entry graph.
bool focus_keeps_vertex(const focus_filter& f, std::uint32_t v);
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
