// The call tree: what an entry leads to, or what leads to it, one name a line and indented.
#pragma once

#include "report/output.h"
#include "report/query_writer.h"
#include "xref/cross_reference.h"
#include "xref/query.h"
#include "xref/source_text.h"

#include <vector>

// A tree from each root: each node expanded once, the first time it is met; every later
// occurrence, a leaf's too, ends with "[see N]", N the tree's line where it was first met, and a
// call back into the path to it with "[recursive: see N]". Past a fixed depth a text line is
// indented no further and begins with "(depth N) ". A script's children are what its top level
// names, a procedure's what its body names, in reading order. Walked without recursion.
void write_tree(const cross_reference& xref, const script_sources& sources,
                const query_options& options, const std::vector<entry_id>& roots, output& out);
