// Every view of the model, and the choice among them.
#pragma once

#include "common/worker_pool.h"
#include "report/focus.h"
#include "report/output.h"
#include "xref/cross_reference.h"

#include <string>
#include <string_view>

// site is a folder of pages, which the run writes; every other view is one document.
enum class view_format { text, json, dot, tags, html, site };

// "text", "json", "dot", "tags", "html", "site".
std::string_view view_format_name(view_format format);

struct view_options {
    view_format format = view_format::text;
    int width = 122;   // text: columns
    std::string focus; // dot, json, html: only what lies within depth calls of this name
    int depth = 2;
    focus_direction direction = focus_direction::both; // the calls followed from the focus
};

// Formatted on every thread of pool (none: the caller's alone): the same bytes whatever the
// threads.
void write_view(const cross_reference& xref, const view_options& options, output& out,
                worker_pool* pool = nullptr);
