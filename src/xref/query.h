// Questions asked of a linked model one name at a time: the entries a name finds, and the
// places that call them, that they call, that name them and that define them.
#pragma once

#include "xref/cross_reference.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class entry_type : unsigned char {
    script,
    procedure,
    unresolved_script,
    unresolved_procedure
};

// "script", "procedure", "unresolved script", "unresolved procedure".
std::string_view entry_type_name(entry_type type);

// An entry of one of the model's four registries.
struct entry_id {
    entry_type type;
    std::uint32_t fold; // of its name; a fold number is the kept number of a name of that fold
};

// How a place names what it names: a reference's kind, a PROC, or the script file itself.
enum class place_kind : unsigned char {
    play,
    readlib,
    autolib,
    additional,
    call,
    mention,    // a word of a READLIB's list
    definition, // PROC name
    script,     // line 1 of a script's file
};

// "play", "readlib", "autolib", "additional", "call", "mention", "definition", "script".
std::string_view place_kind_name(place_kind kind);

struct query_place {
    place at;            // the script (or "*Command line*"), procedure, line and offset
    std::uint32_t named; // the kept name it names or defines
    place_kind kind;
};

// The entries name finds, without regard to case: those named name, else those named
// name "()", else the procedures a PROC with the whole name would define (cut to
// the length the model's naming cuts to, capitalized). Empty when it names nothing.
std::vector<entry_id> find_entries(const cross_reference& xref, std::string_view name);

// The entry's name as the report prints it.
std::string_view entry_name(const cross_reference& xref, const entry_id& entry);

// Up to count names of entries closest to name (fewest edits, without regard to case and to a
// trailing "()"), closest first, ties in name order.
std::vector<std::string> closest_names(const cross_reference& xref, std::string_view name,
                                       std::size_t count = 3);

// Every place that names the entry: calls, PLAY, READLIB, AUTOLIB, the additional scripts
// file, in reading order; then a procedure's mentions in READLIB lists, in reading order. A
// place's script and procedure are its caller.
std::vector<query_place> references_to(const cross_reference& xref, const entry_id& entry);
// The same places but the mentions, which call nothing: each names its caller in at.
std::vector<query_place> callers_of(const cross_reference& xref, const entry_id& entry);
// Every reference the entry makes, unresolved ones too: a script's include those made inside
// its procedures, as its list of calls does; an unresolved entry makes none. In reading order.
std::vector<query_place> callees_of(const cross_reference& xref, const entry_id& entry);
// Every PROC that defines a procedure, the first first; a script's file at line 1; nothing
// for an unresolved entry.
std::vector<query_place> definitions_of(const cross_reference& xref, const entry_id& entry);
