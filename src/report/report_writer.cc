// The fixed-column report: names in 27 columns, labels in 11, name lists from column 39.
#include "report/report_writer.h"

#include "report/report_output.h"
#include "report/unused_scripts.h"
#include "run/run_loop.h"
#include "xref/registry.h"

#include <string>

static constexpr int NAME_FIELD = 27;
static constexpr int LABEL_FIELD = 11;
static constexpr int LIST_INDENT = NAME_FIELD + LABEL_FIELD;

// A name in its field; one that fills the field still gets a space before the label.
static void put_name_field(std::string_view name) {
    report_put(name);
    report_put_spaces(name.size() < NAME_FIELD ? NAME_FIELD - name.size() : 1);
}

static void put_label(std::string_view label) { report_put_padded(label, LABEL_FIELD); }

// The public writers below hand their text to stdout before they return, so that text written
// with stdio around them keeps its order.
void page_break() {
    report_put("\f\n");
    report_flush();
}

static void put_name_list(const name_set& set) {
    const std::size_t limit = static_cast<std::size_t>(report_width - LIST_INDENT);
    // Names are kept whole, so a line may count more than 16 bits hold.
    std::size_t list_column = 0;
    bool first = true;
    name_set_walk(set, [&](const name_node& node) {
        if (is_blank(node))
            return;
        list_column += node.name().size() + 1;
        // The first name stays on the label's line, however long it is.
        if (!first && list_column > limit) {
            list_column = node.name().size() + 1;
            report_put("\n");
            report_put_spaces(LIST_INDENT);
        }
        first = false;
        report_put(node.name());
        report_put(" ");
    });
}

void write_name_list(const name_set& set) {
    put_name_list(set);
    report_flush();
}

static void put_callers(const name_set& called_by) {
    if (name_set_empty(called_by)) {
        report_put("*NONE*\n");
        return;
    }
    put_name_list(called_by);
    report_put("\n");
}

static void put_calls(const name_set& calls) {
    report_put_spaces(NAME_FIELD);
    put_label("calls:");
    if (name_set_all_blank(calls)) {
        report_put("*NONE*\n\n");
        return;
    }
    put_name_list(calls);
    report_put("\n\n");
}

static void put_script(const script_entry& entry) {
    put_name_field(entry.name);
    put_label("called by:");
    put_callers(entry.called_by);
    put_calls(entry.calls);
}

static void put_proc(const proc_entry& entry) {
    put_name_field(entry.name);
    put_label("found in:");
    report_put(entry.found_in);
    report_put("\n");
    report_put_spaces(NAME_FIELD);
    put_label("called by:");
    put_callers(entry.called_by);
    put_calls(entry.calls);
}

static void put_unresolved(const unresolved_entry& entry) {
    put_name_field(entry.name);
    put_label("called by:");
    put_name_list(entry.called_by);
    report_put("\n\n");
}

void write_report() {
    report_put("MODULE CROSS REFERENCE\n\n");

    report_put("SCRIPTS\n"
               "-------\n");
    for (const auto& [key, entry] : script_registry)
        put_script(entry);
    page_break();

    report_put("PROCEDURES\n"
               "----------\n");
    for (const auto& [key, entry] : proc_registry)
        put_proc(entry);
    page_break();

    report_put("UNRESOLVED REFERENCES\n"
               "---------------------\n");
    if (unresolved_scripts.empty() && unresolved_procs.empty())
        report_put("*NONE*");
    for (const auto& [key, entry] : unresolved_scripts)
        put_unresolved(entry);
    for (const auto& [key, entry] : unresolved_procs)
        put_unresolved(entry);
    page_break();

    report_put("UNUSED SCRIPTS\n"
               "--------------\n");
    list_unused_scripts();
    page_break();
}
