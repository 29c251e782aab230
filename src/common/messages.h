// Messages to the error log, the standard error stream and, for fatal failures, standard output.
#pragma once

#include <cstdio>

#define KOBRIL_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

// The log Kobril.err; null when it could not be opened or after it was closed.
extern FILE* error_log;

void log_only(const char* fmt, ...) KOBRIL_PRINTF(1, 2);    // the log, when open
void log_message(const char* fmt, ...) KOBRIL_PRINTF(1, 2); // stderr, then the log
// Standard output, then exit with status 1: a failure that ends the run without a report.
[[noreturn]] void stop_run(const char* fmt, ...) KOBRIL_PRINTF(1, 2);
