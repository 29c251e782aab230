// The fixed-column cross-reference report.
#pragma once

#include "common/worker_pool.h"
#include "report/output.h"
#include "xref/cross_reference.h"

struct report_options {
    int width = 122; // columns; name lists wrap at width - 38
};

// Formatted in blocks on every thread of pool (none: the caller's alone); the same bytes
// whatever the threads.
void write_report(const cross_reference& xref, const report_options& options, output& out,
                  worker_pool* pool = nullptr);
