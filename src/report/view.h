// Every view of the model, and the choice among them.
#pragma once

#include "report/output.h"
#include "xref/cross_reference.h"

#include <string>
#include <string_view>

enum class view_format { text, json, dot, tags, html };

// "text", "json", "dot", "tags", "html".
std::string_view view_format_name(view_format format);

struct view_options {
    view_format format = view_format::text;
    int width = 122;   // text: columns
    std::string focus; // dot: only what lies within depth calls of this name; empty: all
    int depth = 2;
};

void write_view(const cross_reference& xref, const view_options& options, output& out);
