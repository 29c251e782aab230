// The answers to a maintainer's questions, one place a line as compilers print them
// ("FILE:LINE: TEXT", which editors jump to), or as one JSON document.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"
#include "xref/query.h"
#include "xref/source_text.h"

#include <string>
#include <vector>

enum class query_kind { none, callers, callees, references, definition, dead, tree };

// "callers", "callees", "references", "definition", "dead", "tree".
std::string_view query_kind_name(query_kind kind);

struct query_options {
    query_kind kind = query_kind::none;
    std::string name;     // as asked; empty for dead, and for a tree from the first script
    bool json = false;    // one JSON document instead of lines
    bool reverse = false; // tree: what leads to the entries instead of what they lead to
    int depth = -1;       // tree: levels below the root printed; -1: every level
};

// The places of a question about entries (callers, callees, references, definition), sorted by
// file and line. A callers line names the caller: the procedure, or the script at its top level.
void write_places(const cross_reference& xref, const script_sources& sources,
                  const query_options& options, const std::vector<entry_id>& entries, output& out);

// The dead scripts (line 1) and procedures (their PROC), each line naming its entry, sorted by
// file and line, then how many
// problem statements in live code might reach them.
void write_dead_code(const cross_reference& xref, const script_sources& sources,
                     const query_options& options, output& out);
