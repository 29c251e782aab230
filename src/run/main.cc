// The entry point of kobril.
#include "run/run_loop.h"

#include <cstdio>
#include <cstdlib>
#include <new>

// Out of memory is said once, here: standard output, then exit with status 1.
static void out_of_memory() {
    std::fputs("out of memory\n", stdout);
    std::exit(1);
}

int main(int argc, char** argv) {
    std::set_new_handler(out_of_memory);
    // The report and the messages are written in large blocks; the run loop flushes progress.
    static char out_buffer[1 << 16];
    static char err_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    const int status = run_kobril(argc, argv);
    // The model goes back to the system whole: freeing it name by name takes longer than
    // writing the report. What exit would flush is flushed first.
    std::fflush(nullptr);
    std::_Exit(status);
}
