// Every message of a run: progress and problems to standard error and the log Kobril.err, the
// failures that stop a run to standard output (to standard error under any view but the text
// report). One function per message, so that a grep for its text finds its one writer.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

struct diagnostics {
    FILE* out = stdout;
    FILE* err = stderr;
    FILE* log = nullptr; // Kobril.err; null when it could not be opened, and after it is closed
    bool quiet = false;  // no progress on err; the log still gets it
    bool live = false;   // err is a terminal: progress is shown as it is made
    // The text report is the view: the failures it would hold are said on out, in its place.
    // Any other view keeps out for one whole document, and they are said on err.
    bool text_view = true;
    bool problems = true; // the problem statements are said on err; a query says them if asked
};

void say_usage(diagnostics& d);
void say_help(diagnostics& d);
void say_version(diagnostics& d, std::string_view version);
// A bad command line, said in message ("kobril: ..."), and where to look.
void say_command_line_refused(diagnostics& d, std::string_view message);
void say_directory_unusable(diagnostics& d, std::string_view directory, int reason);
void say_output_unwritable(diagnostics& d, std::string_view file, int reason);
void say_output_is_input(diagnostics& d, std::string_view file);
void say_site_refused(diagnostics& d, std::string_view folder);
void say_scripts_file_unopened(diagnostics& d, std::string_view path);
void say_standard_output_unwritable(diagnostics& d);
void say_focus_unknown(diagnostics& d, std::string_view name);
// A query's name names no entry; closest: the names nearest it. Every name is given as it may
// be shown.
void say_query_name_unknown(diagnostics& d, std::string_view name,
                            const std::vector<std::string>& closest);
// A query's name is the last path part of several scripts, given as they may be shown.
void say_query_name_ambiguous(diagnostics& d, std::string_view name,
                              const std::vector<std::string>& candidates);
// The script file a query asks about was never reached: no place calls or names it.
void say_nothing_reaches(diagnostics& d, std::string_view file);
// A query asks what calls a name the report prints for no entry ("*USER*", "*Command line*",
// "*NONE*"): nothing does.
void say_pseudo_uncalled(diagnostics& d, std::string_view name, std::string_view option);
// A script file of the folder that --all does not queue, and why.
void say_script_skipped(diagnostics& d, std::string_view file, std::string_view reason);
// The line a run ends with when err is a terminal; not logged.
void say_summary(diagnostics& d, std::size_t scripts, std::size_t procedures,
                 std::size_t unresolved, std::size_t problems, std::size_t dead);
void say_log_unavailable(diagnostics& d);
// A write to the log, Kobril.err or the --log file, failed.
void say_log_unwritten(diagnostics& d, std::string_view file = "Kobril.err");
void say_processing(diagnostics& d, std::string_view script);
void say_line_count(diagnostics& d, int lines);
void say_read_error(diagnostics& d);
void say_script_unopened(diagnostics& d, std::string_view file_name);
void say_list_unopened(diagnostics& d, std::string_view path);
void say_expression_problem(diagnostics& d, int line, std::string_view display_name);
void say_autolib_problem(diagnostics& d, int line);
void say_report_unwritten(diagnostics& d);
void say_out_of_memory(diagnostics& d);

// Closes the log, if it is open; false when a write to it or its close failed.
bool close_log(diagnostics& d);
