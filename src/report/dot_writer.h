// The Graphviz call graph of the model.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

#include <string>
#include <string_view>

struct dot_options {
    std::string focus; // only what lies within depth calls of this name; empty: everything
    int depth = 2;
};

// Whether name is the name of some entry, as a focus must be.
bool dot_focus_known(const cross_reference& xref, std::string_view name);

void write_dot(const cross_reference& xref, const dot_options& options, output& out);
