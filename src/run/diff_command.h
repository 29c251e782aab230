// kobril diff OLD NEW [FIRSTSCRIPT [ADDITIONALSCRIPTSFILE]]: two versions of an application,
// each read as a run would read it, and what changed between them.
#pragma once

#include "common/diagnostics.h"
#include "run/options.h"

// Whether the command line asks for two versions compared: "diff" as its first argument that
// is not an option.
inline bool names_diff(const parse_result& parsed) {
    return parsed.outcome == parse_outcome::run && !parsed.positional.empty() &&
           parsed.positional.front() == "diff";
}

// Reads both folders with the same arguments and writes the changes; returns the exit status
// as diff(1) has it: 0 the same, 1 different, 2 trouble.
int run_diff(const parse_result& parsed, diagnostics& d);
