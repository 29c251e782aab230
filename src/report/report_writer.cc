// The fixed-column report: names in 27 columns, labels in 11, name lists from column 39.
#include "report/report_writer.h"

#include "report/unused_scripts.h"
#include "run/run_loop.h"
#include "xref/registry.h"

#include <cstdio>
#include <string>

static constexpr int NAME_FIELD = 27;
static constexpr int LABEL_FIELD = 11;
static constexpr int LIST_INDENT = NAME_FIELD + LABEL_FIELD;

// Names may hold any byte, a zero byte included, so they are written whole, not with "%s".
static void put_name(std::string_view name) { std::fwrite(name.data(), 1, name.size(), stdout); }

// A name in its field; one that fills the field still gets a space before the label.
static void put_name_field(std::string_view name) {
    put_name(name);
    const std::size_t field = NAME_FIELD;
    std::printf("%*s", name.size() < field ? static_cast<int>(field - name.size()) : 1, "");
}

void page_break() { std::printf("\f\n"); }

void write_name_list(const name_set& set) {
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
            std::printf("\n%-*s", LIST_INDENT, " ");
        }
        first = false;
        put_name(node.name());
        std::putchar(' ');
    });
}

static void write_callers(const name_set& called_by) {
    if (name_set_empty(called_by)) {
        std::printf("*NONE*\n");
        return;
    }
    write_name_list(called_by);
    std::printf("\n");
}

static void write_calls(const name_set& calls) {
    std::printf("%-*s%-*s", NAME_FIELD, " ", LABEL_FIELD, "calls:");
    if (name_set_all_blank(calls)) {
        std::printf("*NONE*\n\n");
        return;
    }
    write_name_list(calls);
    std::printf("\n\n");
}

static void write_script(const script_entry& entry) {
    put_name_field(entry.name);
    std::printf("%-*s", LABEL_FIELD, "called by:");
    write_callers(entry.called_by);
    write_calls(entry.calls);
}

static void write_proc(const proc_entry& entry) {
    put_name_field(entry.name);
    std::printf("%-*s", LABEL_FIELD, "found in:");
    put_name(entry.found_in);
    std::printf("\n%-*s%-*s", NAME_FIELD, " ", LABEL_FIELD, "called by:");
    write_callers(entry.called_by);
    write_calls(entry.calls);
}

static void write_unresolved(const unresolved_entry& entry) {
    put_name_field(entry.name);
    std::printf("%-*s", LABEL_FIELD, "called by:");
    write_name_list(entry.called_by);
    std::printf("\n\n");
}

void write_report() {
    std::printf("MODULE CROSS REFERENCE\n\n");

    std::printf("SCRIPTS\n");
    std::printf("-------\n");
    for (const auto& [key, entry] : script_registry)
        write_script(entry);
    page_break();

    std::printf("PROCEDURES\n");
    std::printf("----------\n");
    for (const auto& [key, entry] : proc_registry)
        write_proc(entry);
    page_break();

    std::printf("UNRESOLVED REFERENCES\n");
    std::printf("---------------------\n");
    if (unresolved_scripts.empty() && unresolved_procs.empty())
        std::printf("*NONE*");
    for (const auto& [key, entry] : unresolved_scripts)
        write_unresolved(entry);
    for (const auto& [key, entry] : unresolved_procs)
        write_unresolved(entry);
    page_break();

    std::printf("UNUSED SCRIPTS\n");
    std::printf("--------------\n");
    list_unused_scripts();
    page_break();
}
