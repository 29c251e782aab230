// The program's frame: command line, error log, run loop, link pass and the view written.
#pragma once

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "run/options.h"
#include "xref/cross_reference.h"
#include "xref/source_text.h"

// Reads the application that options name, links it, marks its dead code (when the view, a
// query or the summary on a terminal shows it) and lists its unused scripts into xref; sources,
// when not null, keeps the text of every file read. False when a queued script cannot be opened:
// that was said, and nothing may be written.
bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options, script_sources* sources = nullptr);

// The whole run, into xref; returns the exit status.
int run_kobril(int argc, char** argv, cross_reference& xref);
