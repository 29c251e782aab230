// Which lines of each script a query's answer may quote, chosen as the script is recorded, so
// that a run keeps a few lines of each script rather than every byte.
#pragma once

#include "run/options.h"
#include "scan/scanner.h"
#include "xref/source_text.h"

#include <string>
#include <string_view>

// Every script keeps its first line and the lines of its PROCs (the dead code, the tree and
// the definitions quote no other). A question about a name also keeps the lines of the
// statements whose text holds the name: the places that can name it, and for callees the
// statements of a script or procedure whose name holds it.
struct line_filter {
    query_kind kind = query_kind::none;
    std::string needle;    // lowercased: the last part of the name, without "()", cut as procedures
    bool whole = false;    // the name cannot be told in a statement's text: keep every line
    bool in_match = false; // callees: the procedure being read holds the needle
};

line_filter make_line_filter(const run_options& options);

// Keeps the lines of text, the bytes of script (lowercased) as recorded, that the answer may
// quote.
void keep_script_lines(line_filter& filter, script_sources& sources, std::uint32_t script_fold,
                       std::string_view script, const scan_events& events, std::string_view text);

// Whether the lines of a script are chosen by its text alone, so on the thread that scanned it:
// not those of callees of a name, which hang on the script's name and on the procedure left
// open by the scripts before it.
bool lines_chosen_alone(const line_filter& filter);

// The lines of text that keep_script_lines would keep, for a filter whose lines are chosen
// alone.
void choose_script_lines(const line_filter& filter, const scan_events& events,
                         std::string_view text, kept_lines& lines);

// Keeps every line of the additional scripts file's text.
void keep_every_line(script_sources& sources, std::uint32_t fold, std::string_view text);
