// The entry point of kobril.
#include "lsp/language_server.h"
#include "run/options.h"
#include "run/run_loop.h"
#include "run/script_reader.h"
#include "run/site_folder.h"

#include <fcntl.h>
#include <malloc.h>
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <new>

// More than the C++ runtime's reserve for throwing: the least room a run starts with.
constexpr std::size_t START_ROOM = 128 * 1024;
// Each further malloc arena would reserve 64 MB of address space: under a limit of it, the
// threads share one.
constexpr int MALLOC_ARENAS = 1;

// The variables of the program outside a run: a signal handler can reach nothing else. The
// temporary output file or site folder, and the temporary log of --log.
static temp_file_notice temp_on_signal{nullptr};
static temp_file_notice log_on_signal{nullptr};

// A descriptor 0, 1 or 2 closed at start would be handed to the first file opened, and the
// messages meant for the terminal would be written into it.
static bool open_closed_standard_descriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        if (open("/dev/null", O_RDWR) != fd)
            return false;
    }
    return true;
}

// Removes the temporary output file or site folder and dies of the signal, so that the exit
// status says which one it was. Async-signal-safe: the name was made before the run.
static void remove_temp_and_die(int signal) {
    if (const char* temp = temp_on_signal.load()) {
        if (unlink(temp) != 0 && errno == EISDIR)
            remove_tree(temp);
    }
    if (const char* log = log_on_signal.load())
        unlink(log);
    struct sigaction fall_back = {};
    fall_back.sa_handler = SIG_DFL;
    sigemptyset(&fall_back.sa_mask);
    sigaction(signal, &fall_back, nullptr);
    raise(signal); // delivered as the handler returns
}

static void remove_temp_on_signals() {
    struct sigaction on_signal = {};
    on_signal.sa_handler = remove_temp_and_die;
    sigemptyset(&on_signal.sa_mask);
    for (const int signal : TEMP_FILE_SIGNALS)
        sigaddset(&on_signal.sa_mask, signal);
    for (const int signal : TEMP_FILE_SIGNALS) {
        // An ignored signal stays ignored, as nohup and a shell's background jobs expect.
        struct sigaction before;
        if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler != SIG_IGN)
            sigaction(signal, &on_signal, nullptr);
    }
}

// Threads that fit under a limit of the address space that one thread alone fits under.
static void keep_threads_small() {
    // Without a limit the arenas cost nothing but address space, and sharing one makes every
    // worker wait on the allocator: the default run took half as long again.
    struct rlimit address_space;
    struct rlimit data;
    if ((getrlimit(RLIMIT_AS, &address_space) == 0 && address_space.rlim_cur != RLIM_INFINITY) ||
        (getrlimit(RLIMIT_DATA, &data) == 0 && data.rlim_cur != RLIM_INFINITY))
        mallopt(M_ARENA_MAX, MALLOC_ARENAS);
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return;
    if (pthread_attr_setstacksize(&attributes, WORKER_STACK) == 0)
        pthread_setattr_default_np(&attributes);
    pthread_attr_destroy(&attributes);
}

int main(int argc, char** argv) {
    if (!open_closed_standard_descriptors())
        return 1; // no /dev/null: nowhere safe to say so
    // The C++ runtime makes its reserve for exceptions thrown once memory has run out before
    // main; a limit that left no room for it leaves none for a run either. Said here, without
    // a throw, before the command line says where.
    if (void* room = std::malloc(START_ROOM)) {
        std::free(room);
    } else {
        std::fputs("out of memory\n", stderr);
        return 1;
    }
    remove_temp_on_signals();
    keep_threads_small();
    // The report and the messages are written in large blocks; the run loop flushes progress.
    // The buffers outlive every write: main ends in _Exit. They are not in main's frame: a
    // stack grown past what the system gave it at start needs address space, and under a
    // limit a stack that cannot grow is a crash, where a failed malloc is only slower output.
    constexpr std::size_t BUFFER_SIZE = 1 << 16;
    if (char* out_buffer = static_cast<char*>(std::malloc(BUFFER_SIZE)))
        std::setvbuf(stdout, out_buffer, _IOFBF, BUFFER_SIZE);
    if (char* err_buffer = static_cast<char*>(std::malloc(BUFFER_SIZE)))
        std::setvbuf(stderr, err_buffer, _IOFBF, BUFFER_SIZE);
    diagnostics d;
    // Memory that runs out while the command line is read is said on standard error: standard
    // output may be meant for a document.
    d.text_view = false;
    int status = 0;
    try {
        // The model goes back to the system whole, at exit: freeing it name by name takes
        // longer than writing the report. What exit would flush is flushed first.
        auto* xref = new cross_reference;
        status = names_language_server(parse_command_line(argc, argv))
                     ? run_language_server(argc, argv)
                     : run_kobril(argc, argv, *xref, d, temp_on_signal, log_on_signal);
    } catch (const std::bad_alloc&) {
        // Out of memory is said once, here, on whichever thread it ran out: the run has
        // stopped its readers and removed its temporary file on the way out, and said
        // nothing after it.
        say_out_of_memory(d);
        status = 1;
    }
    std::fflush(nullptr);
    std::_Exit(status);
}
