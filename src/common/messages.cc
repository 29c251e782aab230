// Message helpers: whether the log is open is decided here, not by the callers.
#include "common/messages.h"

#include <cstdarg>
#include <cstdlib>

// Formats printf-style messages for the log, for standard error plus the log, or for standard
// output just before exit; while error_log is null the log's share is dropped.
FILE* error_log = nullptr;

void log_only(const char* fmt, ...) {
    if (error_log == nullptr)
        return;
    va_list args;
    va_start(args, fmt);
    std::vfprintf(error_log, fmt, args);
    va_end(args);
}

void log_message(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    if (error_log != nullptr) {
        // The first vfprintf uses up the va_list it is given, so the second needs a copy taken
        // beforehand.
        va_list copy;
        va_copy(copy, args);
        std::vfprintf(stderr, fmt, args);
        std::vfprintf(error_log, fmt, copy);
        va_end(copy);
    } else {
        std::vfprintf(stderr, fmt, args);
    }
    va_end(args);
}

void stop_run(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::vfprintf(stdout, fmt, args);
    va_end(args);
    std::exit(1);
}
