// The program's frame: command line, error log, run loop, link pass and the view written.
#pragma once

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "common/worker_pool.h"
#include "run/options.h"
#include "run/output_file.h"
#include "xref/cross_reference.h"
#include "xref/source_text.h"

// Reads the application that options name, links it, marks its dead code (when the view, a
// query or the summary on a terminal shows it) and lists its unused scripts into xref; sources,
// when not null, keeps the lines a query's answer may quote. False when a queued script cannot
// be opened: that was said, and nothing may be written. The link runs on pool's threads, or,
// without one, on options.jobs threads of its own.
bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options, script_sources* sources = nullptr,
                         worker_pool* pool = nullptr);

// The whole run, into xref, saying what it has to say through d; returns the exit status. The
// temporary output file's name is told to notice while the file exists, the temporary log's
// (of --log) to log_notice.
int run_kobril(int argc, char** argv, cross_reference& xref, diagnostics& d,
               temp_file_notice& notice, temp_file_notice& log_notice);
