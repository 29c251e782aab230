// The Graphviz call graph of the model.
#pragma once

#include "common/worker_pool.h"
#include "report/focus.h"
#include "report/output.h"
#include "xref/cross_reference.h"

// With a focus, only what lies within its depth of calls of the focus, in its direction.
void write_dot(const cross_reference& xref, const focus_options& focus, output& out,
               worker_pool* pool = nullptr);
