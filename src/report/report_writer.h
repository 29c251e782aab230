// The fixed-column cross-reference report.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

struct report_options {
    int width = 122; // columns; name lists wrap at width - 38
};

void write_report(const cross_reference& xref, const report_options& options, output& out);
