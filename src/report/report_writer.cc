// The fixed-column report: names in 27 columns, labels in 11, name lists from column 39.
#include "report/report_writer.h"

#include "report/blocks.h"

#include <string>

// Writes the plain text report in four sections: scripts, procedures, unresolved references and
// unused scripts, each ended by a page break. write_report sets the order and put_section hands
// the entries of a section out in blocks, calling put_script, put_proc or put_unresolved for each
// entry. These share the helpers for name fields, labels and wrapped name lists. The report struct
// carries the model, the options and the current output, so the same functions can write to the
// main output or to that of a block.
static constexpr int NAME_FIELD = 27;
static constexpr int LABEL_FIELD = 11;
static constexpr int LIST_INDENT = NAME_FIELD + LABEL_FIELD;

namespace {

struct report {
    const cross_reference& xref;
    const report_options& options;
    output& out;
};

// A name in its field; one that fills the field still gets a space before the label.
void put_name_field(report& r, std::string_view name) {
    r.out.put(name);
    // A 26-byte name and a 27-byte name both get one space. With the second the label starts one
    // column late, and longer names push it further.
    r.out.put_spaces(name.size() < NAME_FIELD ? NAME_FIELD - name.size() : 1);
}

void put_label(report& r, std::string_view label) { r.out.put_padded(label, LABEL_FIELD); }

void page_break(report& r) { r.out.put("\f\n"); }

// Writes names with a space after each and no line end, which is left to the calling function.
// Continuation lines are indented to where the list began.
void put_name_list(report& r, const name_set& set) {
    const name_table& names = r.xref.names;
    // At width 80 this leaves 80 - 38 = 42 columns. The width must not be below LIST_INDENT,
    // because the difference is cast to an unsigned type.
    const std::size_t limit = static_cast<std::size_t>(r.options.width - LIST_INDENT);
    // Names are kept whole, so a line may count more than 16 bits hold.
    std::size_t list_column = 0;
    bool first = true;
    name_set_walk(names, set, [&](const name_node& node) {
        if (is_blank(names, node))
            return;
        const std::string_view name = names.text(node.id);
        // The space after the name counts too. With a limit of 42, two names of 20 bytes fill the
        // line exactly, and the next one wraps.
        list_column += name.size() + 1;
        // The first name stays on the label's line, however long it is.
        if (!first && list_column > limit) {
            list_column = name.size() + 1;
            r.out.put('\n');
            r.out.put_spaces(LIST_INDENT);
        }
        first = false;
        r.out.put(name);
        r.out.put(' ');
    });
}

void put_callers(report& r, const name_set& called_by) {
    // Only an empty set is *NONE* here. put_calls also writes *NONE* for a set that holds nothing
    // but blank names.
    if (name_set_empty(called_by)) {
        r.out.put("*NONE*\n");
        return;
    }
    put_name_list(r, called_by);
    r.out.put('\n');
}

void put_calls(report& r, const name_set& calls) {
    r.out.put_spaces(NAME_FIELD);
    put_label(r, "calls:");
    if (name_set_all_blank(r.xref.names, calls)) {
        r.out.put("*NONE*\n\n");
        return;
    }
    put_name_list(r, calls);
    r.out.put("\n\n");
}

void put_script(report& r, const script_entry& entry) {
    put_name_field(r, entry.name);
    put_label(r, "called by:");
    put_callers(r, entry.called_by);
    put_calls(r, entry.calls);
}

void put_proc(report& r, const proc_entry& entry) {
    put_name_field(r, entry.name);
    put_label(r, "found in:");
    r.out.put(entry.found_in);
    r.out.put('\n');
    r.out.put_spaces(NAME_FIELD);
    put_label(r, "called by:");
    put_callers(r, entry.called_by);
    put_calls(r, entry.calls);
}

void put_unresolved(report& r, const unresolved_entry& entry) {
    put_name_field(r, entry.name);
    put_label(r, "called by:");
    put_name_list(r, entry.called_by);
    r.out.put("\n\n");
}

void put_unused(report& r) {
    if (r.xref.directory_unknown)
        r.out.put("cannot get current directory\n");
    for (const std::string& name : r.xref.unused_scripts) {
        r.out.put(name);
        r.out.put("\n\n");
    }
    if (r.xref.unused_scripts.empty())
        r.out.put("*NONE*\n");
}

// Entries of a section a block holds: a few kilobytes of report each.
constexpr std::size_t BLOCK_ENTRIES = 64;

// The entries of reg in blocks, each written by put into its block's text.
template <typename Entry, typename Put>
void put_section(const report& r, const registry<Entry>& reg, worker_pool* pool, Put put) {
    // Each block gets its own report with into as its output, so put must write through the report
    // it is handed and not through r. The range excludes end.
    put_in_blocks(pool, r.out, reg.ordered.size(), BLOCK_ENTRIES,
                  [&](std::size_t begin, std::size_t end, output& into) {
                      report block{r.xref, r.options, into};
                      for (std::size_t i = begin; i < end; ++i)
                          put(block, *reg.ordered[i]);
                  });
}

} // namespace

void write_report(const cross_reference& xref, const report_options& options, output& out,
                  worker_pool* pool) {
    report r{xref, options, out};
    out.put("MODULE CROSS REFERENCE\n\n");

    out.put("SCRIPTS\n"
            "-------\n");
    put_section(r, xref.scripts, pool, put_script);
    page_break(r);

    out.put("PROCEDURES\n"
            "----------\n");
    put_section(r, xref.procs, pool, put_proc);
    page_break(r);

    out.put("UNRESOLVED REFERENCES\n"
            "---------------------\n");
    if (xref.unresolved_scripts.empty() && xref.unresolved_procs.empty())
        out.put("*NONE*");
    // Both kinds share one heading, scripts before procedures, so *NONE* above needs both lists to
    // be empty.
    put_section(r, xref.unresolved_scripts, pool, put_unresolved);
    put_section(r, xref.unresolved_procs, pool, put_unresolved);
    page_break(r);

    out.put("UNUSED SCRIPTS\n"
            "--------------\n");
    put_unused(r);
    page_break(r);
    out.flush();
}
