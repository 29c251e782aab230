// What changed between two versions of an application, each read into a model of its own: one
// "FILE:LINE:COLUMN: CHANGE: WHAT" line a change, at the place in the version that has it (so
// that an editor reading compiler output walks them), or one JSON document.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"
#include "xref/source_text.h"

#include <cstddef>
#include <string>

// One version: its model, the lines its places quote, and the folder it was read in, as given
// and ending in "/", put before each of its files.
struct diff_version {
    const cross_reference& xref;
    const script_sources& sources;
    std::string folder;
};

struct diff_options {
    bool json = false;
};

// Writes the changes from old_version to new_version: scripts reached and unused script files
// added and removed; procedures added, removed and moved to another script; calls (every PLAY,
// READLIB, AUTOLIB, line of the additional scripts file and procedure call) added and removed;
// names that became unresolved or resolved; entries that became dead or live; problem
// statements added and removed. A statement that only moved to another line, or whose line
// changed around it, is no change. Sorted by file, as the report sorts names, line and column.
// Returns how many changes were written.
std::size_t write_diff(const diff_version& old_version, const diff_version& new_version,
                       const diff_options& options, output& out);
