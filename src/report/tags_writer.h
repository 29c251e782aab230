// The tags view of the model.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

void write_tags(const cross_reference& xref, output& out);
