// What both fuzz targets share: the working folder, the program's output streams, the state
// reset between inputs, and the checks that nothing was lost between the scan and the report.
#pragma once

#include <cstddef>
#include <string>

// Once per process, from LLVMFuzzerInitialize: makes a folder of known scripts, in which every
// input runs, and silences the program's own output.
void start_up(int* argc, char*** argv);

// Enters the folder, empties every global the run fills, and starts the run as "kobril main".
void begin_input(std::size_t size);

// Links, writes the report, aborts naming the broken rule if anything got lost, and leaves.
void finish_input();

// The report, the messages and the last line number of the run just finished, as one text.
std::string run_outcome();

// Aborts naming the broken rule.
[[noreturn]] void fail(const char* rule);
