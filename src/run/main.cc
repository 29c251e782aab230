// The entry point of kobril.
#include "lsp/language_server.h"
#include "run/run_loop.h"

#include <cstdio>
#include <cstdlib>
#include <new>

int main(int argc, char** argv) {
    // The report and the messages are written in large blocks; the run loop flushes progress.
    // The buffers live in main's frame, which outlives every write: main ends in _Exit.
    char out_buffer[1 << 16];
    char err_buffer[1 << 16];
    std::setvbuf(stdout, out_buffer, _IOFBF, sizeof out_buffer);
    std::setvbuf(stderr, err_buffer, _IOFBF, sizeof err_buffer);
    // The model goes back to the system whole, at exit: freeing it name by name takes longer
    // than writing the report. What exit would flush is flushed first.
    auto* xref = new cross_reference;
    int status = 0;
    try {
        status = is_language_server_call(argc, argv) ? run_language_server(argc, argv)
                                                     : run_kobril(argc, argv, *xref);
    } catch (const std::bad_alloc&) {
        // Out of memory is said once, here, on whichever thread it ran out: the run has
        // stopped its readers on the way out, and said nothing after it.
        std::fputs("out of memory\n", stdout);
        status = 1;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}
