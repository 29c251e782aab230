// An edit that leaves a script saying what it said, statement for statement and name for name,
// and only moves what it says within its text (a comment typed, a blank line added): it
// changes nothing of the model but the script's places, which are moved without another
// analysis.
#pragma once

#include "common/worker_pool.h"
#include "scan/scanner.h"
#include "scan/script_facts.h"
#include "xref/cross_reference.h"

// Whether after says what before says: the same events, each of the same kind and text, so
// that the facts of either are the facts of both. Where they stand may differ.
bool same_statements(const scan_events& before, const scan_events& after);

// Moves the places of the script of fold script (its references, definitions and the texts of
// their lines, problems and mentions) and its line count to where after puts them. facts are
// the script's facts in the analysis that made xref, and after says what they say
// (same_statements). False, xref unchanged, when the model does not hold the script's places
// as that analysis made them.
bool move_script_places(cross_reference& xref, std::uint32_t script, const script_facts& facts,
                        const scan_events& after);

// Whether after says what before says but for its calls: the same events once the calls of
// either are left out.
bool same_statements_but_calls(const scan_events& before, const scan_events& after);

// After an edit that changed only the calls of the script of fold script
// (same_statements_but_calls): its references, which are xref.references[first, end) as the
// analysis of before (with its facts) recorded them, made again from after, the calls lists
// they make (the script's, and those of the procedures its calls lie in) linked again as
// relink_calls links them, and its other places moved; end becomes the end of its references.
// Liveness is left to the caller. False, xref unchanged, when the model does not hold the
// script as that analysis made it, or when the procedure open where the script begins cannot
// be told from it.
bool relink_script(cross_reference& xref, std::uint32_t script, const script_facts& facts,
                   const scan_events& before, const scan_events& after, std::size_t first,
                   std::size_t& end, worker_pool* pool = nullptr);
