// The JSON view of the model: every entry and list of the report, with where each name was read.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

// One UTF-8 document, written as it goes: script bytes 0x80 to 0xFF are read as code page 437.
void write_json(const cross_reference& xref, output& out);
