// The JSON view of the model: every entry and list of the report, with where each name was read.
#pragma once

#include "common/worker_pool.h"
#include "report/focus.h"
#include "report/output.h"
#include "xref/cross_reference.h"

// One UTF-8 document, written as it goes: script bytes 0x80 to 0xFF are read as code page 437.
// With a focus, only the entries within its reach, and of their lists the names it keeps.
void write_json(const cross_reference& xref, const focus_options& focus, output& out,
                worker_pool* pool = nullptr);
