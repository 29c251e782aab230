// The messages of a run: whether the log is open is decided here, not by the callers.
#include "common/diagnostics.h"

#include <charconv>
#include <cstdarg>
#include <cstring>

// Has the compiler check each call's arguments against its format. Both numbers are parameter
// positions counted from 1: in to_err_and_log the format is the second parameter and its arguments
// start at the third.
#define KOBRIL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// Declared apart from its definition because the attribute, written after the parameter list, is
// accepted on a declaration but not on a function's definition.
static void to_err_and_log(diagnostics& d, const char* fmt, ...) KOBRIL_PRINTF(2, 3);

// A problem statement: on err unless the run says none, and in the log.
static void to_err_and_log(diagnostics& d, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    // The problems flag silences err alone: with a log open the statement is still written there.
    // The quiet flag is not consulted, so progress can be off while problem statements are still
    // said.
    if (d.log != nullptr) {
        // A va_list can be walked only once, and two writes may need it, so the copy is taken
        // before the first vfprintf uses up args.
        va_list copy;
        va_copy(copy, args);
        if (d.problems)
            std::vfprintf(d.err, fmt, args);
        std::vfprintf(d.log, fmt, copy);
        // Each va_copy needs its own va_end, besides the one for args at the end.
        va_end(copy);
    } else if (d.problems) {
        std::vfprintf(d.err, fmt, args);
    }
    va_end(args);
}

// A string_view has no terminator, so the messages print it as "%.*s", whose precision must be an
// int. The precision is a limit: printing also stops at a NUL byte inside the text.
static int length_of(std::string_view text) { return static_cast<int>(text.size()); }

// Where a failure that stops the run is said: in the text report's place, or beside any other
// view, whose stream holds nothing but the view.
static FILE* failures(diagnostics& d) { return d.text_view ? d.out : d.err; }

// Goes to err, while the help text goes to out, so a redirected report never receives it. These
// strings are formats, so a percent sign added to one must be doubled.
void say_usage(diagnostics& d) {
    std::fprintf(d.err, "KOBRIL Version 1.0 - script cross-reference by the KOBRIL developers, "
                        "released 2026-12-22\n\n");
    std::fprintf(d.err,
                 "KOBRIL firstscript[.sc] [additionalscriptsfile] [width] [>outputfile]\n\n");
    std::fprintf(d.err, "\n[] - a parameter within brackets is an optional parameter.\n");
    std::fprintf(d.err, "\nfirstscript - the script where KOBRIL should begin execution. The \n");
    std::fprintf(d.err, "              [.sc] means that the file extension is optional.\n");
    std::fprintf(d.err, "\nadditionalscriptsfile - a file containing any additional scripts \n");
    std::fprintf(d.err, "              you want to include as input. ( see documentation )\n");
    std::fprintf(d.err, "\nwidth - a number from 80 - 132 signifying the width of the output \n");
    std::fprintf(d.err, "              report in columns.\n");
    std::fprintf(d.err, "\n>outputfile - where the output is to be sent\n");
    std::fprintf(d.err, "\n");
    std::fprintf(d.err, "\nKOBRIL developers - report problems on the KOBRIL issue tracker.\n");
}

// Written with fputs, not as a format, so a percent sign in the text would stand as it is. The
// whole text is one literal joined from its lines; each needs its own "\n".
void say_help(diagnostics& d) {
    std::fputs("Usage: kobril [OPTION]... FIRSTSCRIPT[.sc] [ADDITIONALSCRIPTSFILE] [WIDTH]\n"
               "   or: kobril lsp [-C DIR] [--jobs=N] [--scripts-file=FILE] [--all]\n"
               "                  [--full-names] [FIRSTSCRIPT [ADDITIONALSCRIPTSFILE]]\n"
               "   or: kobril diff [OPTION]... OLD NEW [FIRSTSCRIPT [ADDITIONALSCRIPTSFILE]]\n"
               "Writes the cross reference of the application that starts at FIRSTSCRIPT;\n"
               "as \"kobril lsp\", serves it to an editor (Language Server Protocol on\n"
               "standard input and output); as \"kobril diff\", what changed from the\n"
               "version in folder OLD to the one in NEW (status 0 the same, 1 different).\n"
               "\n"
               "ADDITIONALSCRIPTSFILE names further scripts, one per line; as an argument it\n"
               "must begin with a letter, and WIDTH with a digit. With both, the file comes\n"
               "first. Options may stand anywhere; no argument after \"--\" is an option.\n"
               "\n"
               "      --all                every script file of the folder is an entry point\n"
               "  -C, --directory=DIR      run as if started in DIR; Kobril.err goes there\n"
               "      --depth=N            with --focus: follow N calls (default 2);\n"
               "                           --tree: print N levels (default: every level)\n"
               "      --direction=WHICH    with --focus: follow callers, callees or both\n"
               "                           (default both)\n"
               "      --focus=NAME         dot, json, html: only what lies within --depth\n"
               "                           calls of the entry NAME\n"
               "      --format=FORMAT      text, json, dot, tags, html or site (default text);\n"
               "                           site: a folder of pages of every script's source,\n"
               "                           with -o DIR, which must be empty or a site\n"
               "      --full-names         name procedures by the whole word, PROC CLOSED Foo\n"
               "                           as Foo() (default: cut to 23 characters, Closed())\n"
               "  -j, --jobs=N             read scripts with N threads (default: one for each\n"
               "                           processor the run may use)\n"
               "      --log=FILE           write the log to FILE, replaced only by a complete\n"
               "                           log (default: Kobril.err in the folder run in)\n"
               "      --no-log             write no log\n"
               "  -o, --output=FILE        write the view to FILE, which is replaced only by\n"
               "                           a complete view (default: standard output)\n"
               "      --quiet              no progress on standard error; Kobril.err keeps it\n"
               "      --scripts-file=FILE  the additional scripts file, by any name\n"
               "      --width=N            text: the report's width, 80 to 32767 (default 122)\n"
               "\n"
               "Questions, answered instead of the report, one FILE:LINE:COLUMN: TEXT line a\n"
               "place (or one JSON document with --format=json); NAME is a script, procedure,\n"
               "unresolved name or unused script file as any answer writes it, in any case,\n"
               "with or without \"()\" or \".sc\", with / or \\:\n"
               "      --callers=NAME       the places that call NAME, each naming its caller\n"
               "      --callees=NAME       the places where NAME calls or names something\n"
               "      --references=NAME    every place that names NAME\n"
               "      --definition=NAME    every PROC of NAME, or the file of script NAME\n"
               "      --dead               what nothing live leads to, then the unused files\n"
               "      --tree[=NAME]        the call tree from NAME (default: each entry point)\n"
               "      --reverse            --tree: what leads to NAME\n"
               "      --problems           say the problem statements found on the way\n"
               "\n"
               "      --help               show this help and exit\n"
               "      --version            show the version and exit\n"
               "\n"
               "An option wins over a positional argument of the same meaning.\n"
               "Exit status: 0 after a complete run, 1 when the run fails, 2 for a bad\n"
               "command line.\n",
               d.out);
}

void say_version(diagnostics& d, std::string_view version) {
    std::fprintf(d.out, "kobril %.*s\n", length_of(version), version.data());
}

// The message is printed as given and without a prefix, so the caller must supply the full
// sentence; only the hint line is added here.
void say_command_line_refused(diagnostics& d, std::string_view message) {
    std::fprintf(d.err, "%.*s\nTry 'kobril --help'.\n", length_of(message), message.data());
}

// The reason is an errno value passed in by the caller, so calls made between the failure and this
// message cannot change what is said.
void say_directory_unusable(diagnostics& d, std::string_view directory, int reason) {
    std::fprintf(d.err, "kobril: cannot run in %.*s: %s\n", length_of(directory), directory.data(),
                 std::strerror(reason));
}

void say_output_unwritable(diagnostics& d, std::string_view file, int reason) {
    std::fprintf(d.err, "kobril: cannot write %.*s: %s\n", length_of(file), file.data(),
                 std::strerror(reason));
}

void say_output_is_input(diagnostics& d, std::string_view file) {
    std::fprintf(d.err, "kobril: cannot write %.*s: it is one of the inputs\n", length_of(file),
                 file.data());
}

void say_site_refused(diagnostics& d, std::string_view folder) {
    std::fprintf(d.err,
                 "kobril: cannot write %.*s: a folder that is neither empty nor a site kobril "
                 "wrote\n",
                 length_of(folder), folder.data());
}

void say_scripts_file_unopened(diagnostics& d, std::string_view path) {
    std::fprintf(d.err, "kobril: cannot open scripts file %.*s\n", length_of(path), path.data());
}

void say_standard_output_unwritable(diagnostics& d) {
    std::fprintf(d.err, "kobril: cannot write standard output\n");
}

void say_focus_unknown(diagnostics& d, std::string_view name) {
    std::fprintf(d.err, "kobril: no entry named '%.*s'\n", length_of(name), name.data());
}

// With no close names the line ends after the quoted name. With "menu" and "main" it goes on as ";
// the closest: menu, main", in the order the caller gave.
void say_query_name_unknown(diagnostics& d, std::string_view name,
                            const std::vector<std::string>& closest) {
    std::fprintf(d.err, "kobril: no entry named '%.*s'", length_of(name), name.data());
    // The first name brings the introduction and each later one a comma, so an empty list prints
    // neither.
    for (std::size_t i = 0; i < closest.size(); ++i)
        std::fprintf(d.err, "%s%.*s", i == 0 ? "; the closest: " : ", ", length_of(closest[i]),
                     closest[i].data());
    // The line is built by several writes and ends here, whether or not names followed.
    std::fprintf(d.err, "\n");
}

// Candidates print in the caller's order, so "a/x.sc" and "b/x.sc" give "more than one script:
// a/x.sc, b/x.sc; give its path". The text assumes at least two of them; that is for the caller to
// ensure.
void say_query_name_ambiguous(diagnostics& d, std::string_view name,
                              const std::vector<std::string>& candidates) {
    std::fprintf(d.err, "kobril: '%.*s' names more than one script:", length_of(name), name.data());
    for (std::size_t i = 0; i < candidates.size(); ++i)
        std::fprintf(d.err, "%s%.*s", i == 0 ? " " : ", ", length_of(candidates[i]),
                     candidates[i].data());
    std::fprintf(d.err, "; give its path\n");
}

void say_nothing_reaches(diagnostics& d, std::string_view file) {
    std::fprintf(d.err, "kobril: %.*s is an unused script file: nothing reaches it\n",
                 length_of(file), file.data());
}

// Two pseudo-names need different answers: *NONE* is a placeholder for an empty list, while any
// other name passed here is explained as standing for the scripts the run starts at. The caller
// must therefore pass only pseudo-names. The comparison is exact, capitals included.
void say_pseudo_uncalled(diagnostics& d, std::string_view name, std::string_view option) {
    if (name == "*NONE*") {
        std::fprintf(d.err, "kobril: %.*s: *NONE* stands for an empty list: it names nothing\n",
                     length_of(option), option.data());
        // Keeps the second explanation, which would be untrue of *NONE*, from following the first.
        return;
    }
    std::fprintf(d.err,
                 "kobril: %.*s: %.*s stands for the scripts the run starts at, and nothing calls "
                 "it; --definition, --callees and --tree answer with those scripts\n",
                 length_of(option), option.data(), length_of(name), name.data());
}

// Both views are printed by length, so neither the file nor the reason needs a terminator.
void say_script_skipped(diagnostics& d, std::string_view file, std::string_view reason) {
    std::fprintf(d.err, "kobril: skipped %.*s: %.*s\n", length_of(file), file.data(),
                 length_of(reason), reason.data());
}

// Four of the five counts have the same type and could be swapped unnoticed by the compiler; the
// order of the parameters is the order in the sentence.
void say_summary(diagnostics& d, std::size_t scripts, std::size_t procedures,
                 std::size_t unresolved, std::size_t problems, std::size_t dead) {
    std::fprintf(
        d.err,
        "kobril: %zu scripts, %zu procedures, %zu unresolved, %zu problem statements, %zu dead\n",
        scripts, procedures, unresolved, problems, dead);
}

// Names Kobril.err whatever file was asked for, unlike say_log_unwritten, which prints the name it
// is given.
void say_log_unavailable(diagnostics& d) {
    std::fprintf(d.err, "Unable to open Kobril.err file\n");
}

void say_log_unwritten(diagnostics& d, std::string_view file) {
    std::fprintf(d.err, "Error writing %.*s\n", length_of(file), file.data());
}

// The two lines said of every script, written without a format: an application has tens of
// thousands of scripts, and the run's thread says them all.
static void put(FILE* file, std::string_view text) {
    // Writes every byte of the view, NUL bytes included, which is why names go through up_to_nul
    // first.
    std::fwrite(text.data(), 1, text.size(), file);
}

// A name as "%.*s" writes it: up to a NUL byte.
static std::string_view up_to_nul(std::string_view text) { return text.substr(0, text.find('\0')); }

void say_processing(diagnostics& d, std::string_view script) {
    // Keeps this line the same as the "%.*s" messages print a name: "a\0b" comes out as "a". A
    // name without a NUL passes whole, since find then gives npos.
    const std::string_view name = up_to_nul(script);
    // Quiet holds for err only; the log gets its line below either way.
    if (!d.quiet) {
        put(d.err, ">>Processing ");
        put(d.err, name);
        put(d.err, "\n");
        // A live run flushes at once, so the name shows before the work on the script starts;
        // otherwise the stream's buffer saves a write for each script.
        if (d.live)
            std::fflush(d.err);
    }
    // The log's wording is shorter than the one on err: ">>menu.sc" here against ">>Processing
    // menu.sc" there.
    if (d.log != nullptr) {
        put(d.log, ">>");
        put(d.log, name);
        put(d.log, "\n");
    }
}

void say_line_count(diagnostics& d, int lines) {
    // Room for any 32-bit int, whose longest form, "-2147483648", takes 11 characters, so the
    // conversion below cannot run out of space.
    char digits[16];
    // to_chars writes no terminator and returns the end of what it wrote, so the length is the
    // distance from the start: 1250 gives 4 characters.
    const std::string_view count(
        digits, static_cast<std::size_t>(std::to_chars(digits, digits + sizeof digits, lines).ptr -
                                         digits));
    // The capture copies the view, not the digits, so the lambda may be used only while the array
    // lives. One lambda for both streams keeps the two texts identical.
    const auto say = [count](FILE* file) {
        put(file, "  ");
        put(file, count);
        put(file, " lines\n\n");
    };
    if (!d.quiet)
        say(d.err);
    if (d.log != nullptr)
        say(d.log);
}

// One of the failures that stop a run, so it goes where failures() says: to out for the text
// report, to err beside another view so as not to spoil its output.
void say_read_error(diagnostics& d) { std::fprintf(failures(d), "Error reading stream\n"); }

// The fuzz harness searches standard output for "Unable to open " when a run stops, so a change to
// this wording or to its stream must be made there too.
void say_script_unopened(diagnostics& d, std::string_view file_name) {
    std::fprintf(failures(d), "Unable to open %.*s\n", length_of(file_name), file_name.data());
}

// Same words as say_script_unopened, but said on err whatever the view.
void say_list_unopened(diagnostics& d, std::string_view path) {
    std::fprintf(d.err, "Unable to open %.*s\n", length_of(path), path.data());
}

// Reaches err and the log through to_err_and_log, with the line number of the statement in its
// script; the leading blanks set it under the script's own line.
void say_expression_problem(diagnostics& d, int line, std::string_view display_name) {
    to_err_and_log(d, "  line %d problems with %.*s expression.\n", line, length_of(display_name),
                   display_name.data());
}

void say_autolib_problem(diagnostics& d, int line) {
    to_err_and_log(d, "  line %d problems with autolib statement.\n", line);
}

void say_report_unwritten(diagnostics& d) { std::fprintf(d.err, "Error writing report\n"); }

// A fixed text put out without a format, so this function builds no string at a time when memory
// has run out.
void say_out_of_memory(diagnostics& d) { std::fputs("out of memory\n", failures(d)); }

// True means nothing was lost: the log took every write and closed, or there was no log at all.
bool close_log(diagnostics& d) {
    if (d.log == nullptr)
        return true;
    // The error flag must be read before fclose, after which the stream may not be touched.
    const bool written = std::ferror(d.log) == 0;
    // Closing writes out what is still buffered, so a full disk may show only here. It is done in
    // a statement of its own, so the file is closed even when an earlier write had failed.
    const bool closed = std::fclose(d.log) == 0;
    // With the pointer cleared, later messages skip the log instead of using a closed stream, and
    // a second call returns true without closing again.
    d.log = nullptr;
    return written && closed;
}
