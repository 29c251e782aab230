// The html view of the model.
#pragma once

#include "common/worker_pool.h"
#include "report/focus.h"
#include "report/output.h"
#include "xref/cross_reference.h"

// With a focus, only the entries within its reach, and of their lists the names it keeps.
void write_html(const cross_reference& xref, const focus_options& focus, output& out,
                worker_pool* pool = nullptr);
