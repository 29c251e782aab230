// The choice of view.
#include "report/view.h"

#include "report/dot_writer.h"
#include "report/html_writer.h"
#include "report/json_writer.h"
#include "report/report_writer.h"
#include "report/tags_writer.h"

// Maps a view format to its name, and hands the model to the one writer that formats it; neither
// switch has a default, so a new format needs a case in both.
std::string_view view_format_name(view_format format) {
    switch (format) {
    case view_format::text:
        return "text";
    case view_format::json:
        return "json";
    case view_format::dot:
        return "dot";
    case view_format::tags:
        return "tags";
    case view_format::html:
        return "html";
    case view_format::site:
        return "site";
    }
    // Reached only by a value outside the enumerators, such as an integer cast too high.
    return "";
}

void write_view(const cross_reference& xref, const view_options& options, output& out,
                worker_pool* pool) {
    // Only json, dot and html take the focus; text gets the width instead, and tags neither.
    const focus_options focus{options.focus, options.depth, options.direction};
    switch (options.format) {
    case view_format::text:
        write_report(xref, {options.width}, out, pool);
        return;
    case view_format::json:
        write_json(xref, focus, out, pool);
        return;
    case view_format::dot:
        write_dot(xref, focus, out, pool);
        return;
    case view_format::tags:
        write_tags(xref, out, pool);
        return;
    case view_format::html:
        write_html(xref, focus, out, nullptr, pool);
        return;
    case view_format::site:
        // Nothing reaches out here, and the caller gets no error.
        return; // a folder: see write_site
    }
}
