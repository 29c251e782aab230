// A file that gets a complete view or keeps what it held: written beside it, renamed over it.
#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

// The signals on which the temporary file is removed before the run dies of them: those sent
// to end it, and those of a limit it ran into (file size, processor time).
constexpr int TEMP_FILE_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGXFSZ, SIGXCPU};

// Where a signal handler finds the temporary file to remove: its name while it exists, null
// otherwise. The name is made before the run, so the handler only reads it.
using temp_file_notice = std::atomic<const char*>;
static_assert(temp_file_notice::is_always_lock_free, "a signal handler may read it");

// The signals whose handler removes the temporary file or folder are held while it comes and
// goes, so that none falls between it and what its notice says.
struct signals_held {
    signals_held();
    ~signals_held();
    signals_held(const signals_held&) = delete;
    signals_held& operator=(const signals_held&) = delete;
    sigset_t before;
};

// Starts threads - 1 threads of the given stack running start(arg), none of which takes the
// signals that remove the temporary file: the handler runs on the caller's thread alone. A
// thread the system will not start costs only speed.
std::vector<pthread_t> start_unsignalled_threads(int threads, std::size_t stack,
                                                 void* (*start)(void*), void* arg);

struct output_file {
    output_file() = default;
    output_file(const output_file&) = delete; // the stream writes through a pointer to it
    output_file& operator=(const output_file&) = delete;
    ~output_file();

    std::string path;      // the file named
    std::string target;    // what the rename replaces: path, or the file its link names
    std::string temp_path; // the file written, beside target; empty when none is open
    bool in_place = false; // a device, pipe or dangling link: written directly, never renamed
    FILE* stream = nullptr;
    int fd = -1;                        // the descriptor stream writes to
    int error = 0;                      // errno of the first failure; 0 while all is well
    temp_file_notice* notice = nullptr; // told temp_path while the file exists; null: none
    bool replaces = false;              // target is a regular file already: the rename replaces it
    dev_t device = 0;                   // target's, when it replaces one
    ino_t inode = 0;
};

// Creates the temporary file ".kobril-XXXXXX" beside path, with the mode a new file would
// get; false, with error set, when it cannot be. Something no rename may replace, such as
// /dev/null, is opened for writing instead.
bool open_output_file(output_file& file, const std::string& path);

// Ends the writing and renames the temporary file over path; false, with error set and the
// temporary file removed, when a write, the close or the rename failed.
bool commit_output_file(output_file& file);

// Removes the temporary file: path keeps what it held.
void discard_output_file(output_file& file);
