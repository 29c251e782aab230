// Questions asked of a linked model one name at a time: the entries a name finds, and the
// places that call them, that they call, that name them and that define them.
#pragma once

#include "xref/cross_reference.h"
#include "xref/entries.h"

#include <cstdint>
#include <string_view>
#include <vector>

// How a place names what it names: as a reference, a PROC, or the script file itself.
using place_kind = reference_kind;

struct query_place {
    place at;            // the script (or "*Command line*"), procedure, line and offset
    std::uint32_t named; // the kept name it names or defines
    place_kind kind;
};

// The pseudo name the report prints that name is, without regard to case: "*USER*", "*Command
// line*"; none otherwise.
entry_type pseudo_entry(std::string_view name);
// The scripts a pseudo-caller stands for: "*USER*" the first script and every other it starts
// (each file of the folder with --all), in name order after the first; "*Command line*" the
// scripts of the additional scripts file, in the file's order.
std::vector<entry_id> scripts_started_by(const cross_reference& xref, entry_type pseudo);
// Every script a run starts at, each once: the first script, those of the additional scripts
// file in its order, then the others "*USER*" starts, in name order.
std::vector<entry_id> entry_points(const cross_reference& xref);

// Every place that names the entry: calls, PLAY, READLIB, AUTOLIB, the additional scripts
// file, in reading order; then a procedure's mentions in READLIB lists, in reading order. A
// place's script and procedure are its caller.
std::vector<query_place> references_to(const cross_reference& xref, const entry_id& entry);
// The same places but the mentions, which call nothing: each names its caller in at.
std::vector<query_place> callers_of(const cross_reference& xref, const entry_id& entry);
// Every reference the entry makes, unresolved ones too: a script's include those made inside
// its procedures, as its list of calls does; an unresolved entry makes none. In reading order.
// "*Command line*" makes the lines of the additional scripts file; "*USER*" starts its scripts,
// each at its line 1.
std::vector<query_place> callees_of(const cross_reference& xref, const entry_id& entry);
// Every PROC that defines a procedure, the first first; a script's file at line 1; nothing
// for an unresolved entry; line 1 of each script a pseudo-caller stands for.
std::vector<query_place> definitions_of(const cross_reference& xref, const entry_id& entry);
