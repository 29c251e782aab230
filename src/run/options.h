// The command line: today's positional arguments, and the long options around them.
#pragma once

#include "report/query_writer.h"
#include "report/view.h"

#include <cstdio>
#include <string>
#include <vector>

// What the command line asks for; the strings' {} lets a designated initializer leave them out.
struct run_options {
    std::string first_script{};      // as typed, not yet cut at its dot
    std::string scripts_file{};      // the additional scripts file; empty: none
    bool scripts_file_named = false; // by --scripts-file: one that cannot be opened stops the run
    int width = 122;                 // of the text report
    view_format format = view_format::text;
    std::string output{}; // the file the view goes to; empty: standard output
    std::string focus{};  // dot, json, html: only what lies within depth calls of this name
    int depth = 2;        // with focus
    focus_direction direction = focus_direction::both; // with focus: the calls followed
    std::string directory{}; // run as if started there; empty: the current directory
    bool quiet = false;      // no progress on standard error
    int jobs = 0;            // threads that read scripts; 0: as many as the run may use
    // --full-names: procedures named as the language means them. The report's naming stays
    // the default, since reports kept from earlier runs rely on it.
    proc_naming naming = proc_naming::report;
    query_kind query = query_kind::none; // a question answered instead of a view
    std::string query_option{};          // as written, for the messages: "--callers"
    std::string query_name{}; // what it asks about; empty: --dead, --tree from the first script
    bool reverse = false;     // --tree: what leads to the name
    bool depth_given = false; // a tree is bounded only by a --depth given
    bool all = false;         // every script file of the folder is an entry point
    bool dead_code = false;   // mark dead code whatever the view: the language server shows it
    bool problems = false;    // a query says the problem statements too
    // Where the log goes: empty, Kobril.err in the folder run in; with no_log, nowhere.
    std::string log{};
    bool no_log = false;
};

enum class parse_outcome {
    run,     // options filled: analyse
    usage,   // no argument: the usage text on standard error, status 0
    help,    // --help: the usage with every option on standard output, status 0
    version, // --version, status 0
    error,   // message filled: said on standard error with a hint, status 2
};

struct parse_result {
    parse_outcome outcome = parse_outcome::run;
    run_options options;
    std::string message;                 // for error: "kobril: ..." without a line feed
    std::vector<std::string> positional; // the arguments not options, in order
    std::vector<std::string> given;      // each option as spelled: "--jobs", "-C"
};

// Whether the command line asks for the language server: "lsp" as its first argument that is
// not an option (or an option's value).
inline bool names_language_server(const parse_result& parsed) {
    return parsed.outcome == parse_outcome::run && !parsed.positional.empty() &&
           parsed.positional.front() == "lsp";
}

// Options may stand anywhere before "--"; the arguments left over are read by their count and
// first characters, as if they had been given alone. argv is not reordered.
parse_result parse_command_line(int argc, char** argv);

// What the options say of the view to write.
inline view_options view_options_of(const run_options& options) {
    return {options.format, options.width, options.focus, options.depth, options.direction};
}
