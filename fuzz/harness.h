// What both fuzz targets share: one fresh run per input, over scripts held in memory, and the
// checks that nothing was lost or misplaced between the scan, the model and the report.
#pragma once

#include "xref/cross_reference.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string_view>

// A stream whose bytes stay in memory.
struct memory_stream {
    memory_stream() : file(open_memstream(&bytes, &size)) {
        if (file == nullptr)
            std::abort();
    }
    ~memory_stream() {
        std::fclose(file);
        std::free(bytes);
    }
    memory_stream(const memory_stream&) = delete;
    memory_stream& operator=(const memory_stream&) = delete;
    std::string_view text() {
        std::fflush(file);
        return {bytes, size};
    }
    char* bytes = nullptr;
    std::size_t size = 0;
    FILE* file;
};

// How the input enters the run. Every other file is a fixture: main.sc (PLAY "menu"), menu.sc,
// tools.sc, Reports.SC, lib/util.sc, and a folder folder.sc.
struct fuzz_input {
    const std::string_view* main_script = nullptr;  // main.sc's bytes; null: the fixture's
    const std::string_view* scripts_file = nullptr; // list.txt's bytes, run as the additional
                                                    // scripts file; null: none
    int width = 122;                                // of the report
    proc_naming naming = proc_naming::report;       // --full-names when full
};

// Runs "kobril main [list.txt]" over a fresh file system, model and messages: analysed,
// reported into memory, then every rule checked. Aborts naming the broken rule.
void run_and_check(const fuzz_input& input);

// The same in each naming of procedures.
inline void run_and_check_both_namings(fuzz_input input) {
    for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
        input.naming = naming;
        run_and_check(input);
    }
}

// Every width the usage text names, by the size of the input, so the list wrapping sees all.
inline int width_for(std::size_t size) { return 80 + static_cast<int>(size % 53); }

// Aborts naming the broken rule and the name it broke on.
[[noreturn]] void fail(const char* rule, std::string_view name = {});
