// The program's frame: start-up, the run loop over the script queue, then link and report.
#include "run/run_loop.h"

#include "common/dos_path.h"
#include "common/messages.h"
#include "common/name_field.h"
#include "common/scan_state.h"
#include "report/report_writer.h"
#include "run/additional_scripts.h"
#include "run/script_queue.h"
#include "scan/recognizer.h"
#include "scan/token_reader.h"
#include "xref/link_pass.h"
#include "xref/registry.h"

#include <cstdio>
#include <string>

int report_width = 122;

static constexpr int MIN_WIDTH = 80;
static constexpr int MAX_WIDTH = 32767;

static void write_usage() {
    std::fprintf(stderr, "KOBRIL Version 1.0 - script cross-reference by the KOBRIL developers, "
                         "released 2026-12-22\n\n");
    std::fprintf(stderr,
                 "KOBRIL firstscript[.sc] [additionalscriptsfile] [width] [>outputfile]\n\n");
    std::fprintf(stderr, "\n[] - a parameter within brackets is an optional parameter.\n");
    std::fprintf(stderr, "\nfirstscript - the script where KOBRIL should begin execution. The \n");
    std::fprintf(stderr, "              [.sc] means that the file extension is optional.\n");
    std::fprintf(stderr, "\nadditionalscriptsfile - a file containing any additional scripts \n");
    std::fprintf(stderr, "              you want to include as input. ( see documentation )\n");
    std::fprintf(stderr, "\nwidth - a number from 80 - 132 signifying the width of the output \n");
    std::fprintf(stderr, "              report in columns.\n");
    std::fprintf(stderr, "\n>outputfile - where the output is to be sent\n");
    std::fprintf(stderr, "\n");
    std::fprintf(stderr, "\nKOBRIL developers - report problems on the KOBRIL issue tracker.\n");
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The leading decimal digits, saturating rather than wrapping, and never below the minimum.
static int parse_width(const char* text) {
    int value = 0;
    for (; is_digit(*text); ++text) {
        value = value * 10 + (*text - '0');
        if (value > MAX_WIDTH)
            value = MAX_WIDTH;
    }
    return value < MIN_WIDTH ? MIN_WIDTH : value;
}

static void scan_script(const std::string& name) {
    const std::string file_name = script_file_name(name);
    FILE* file = open_dos_file(file_name);
    if (file == nullptr)
        stop_run("Unable to open %s\n", file_name.c_str());
    scan.script_name = name;
    std::fprintf(stderr, ">>Processing %s\n", name.c_str());
    log_only(">>%s\n", name.c_str());
    scan.line = 1;
    lowercase_name(scan.script_name);
    dos_text_open(scan.input, file);
    scan.pushed_back = EOF;
    scan.at_end = false;
    recognize_script();
    if (scan.input.failed)
        std::printf("Error reading stream\n");
    else
        log_message("  %d lines\n\n", scan.line);
    std::fclose(file);
    dos_text_open(scan.input, nullptr);
}

int run_kobril(int argc, char** argv) {
    if (argc < 2) {
        write_usage();
        return 0;
    }
    error_log = std::fopen("Kobril.err", "w+");
    if (error_log == nullptr)
        std::fprintf(stderr, "Unable to open Kobril.err file\n");

    std::string first = argv[1];
    cut_at_dot(first);
    enqueue_if_absent(first);
    add_first_script(first);

    const char* additional = nullptr;
    if (argc == 3) {
        if (is_digit(argv[2][0]))
            report_width = parse_width(argv[2]);
        else if (is_letter(argv[2][0]))
            additional = argv[2];
    } else if (argc == 4) {
        if (is_digit(argv[3][0]))
            report_width = parse_width(argv[3]);
        if (is_letter(argv[2][0]))
            additional = argv[2];
    }
    if (additional != nullptr)
        read_additional_scripts(additional);

    // Scripts queued while one is read are scanned in their turn.
    for (std::size_t i = 0; i < queue.names.size(); ++i)
        scan_script(std::string(queue.names[i]));

    if (error_log != nullptr) {
        std::fclose(error_log);
        error_log = nullptr;
    }
    link_calls();
    write_report();
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        std::fprintf(stderr, "Error writing report\n");
        return 1;
    }
    return 0;
}
