// Reading and scanning scripts, on the calling thread alone or ahead of it on worker threads.
// The caller takes the scans in queue order and records them itself, so that the model and
// every message come out the same for any number of threads; the workers only read and scan.
#pragma once

#include "common/dos_files.h"
#include "common/flat_index.h"
#include "scan/scanner.h"
#include "scan/script_facts.h"
#include "xref/source_text.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every thread's stack but the main one's: a worker reads and scans without recursion, a run
// may start one per core, and a stack of the main thread's size would cost each megabytes of
// address space under a limit.
inline constexpr std::size_t WORKER_STACK = 512 * 1024;

struct line_filter;

// What reading one script gave.
struct script_scan {
    read_status status = read_status::unopened;
    std::string found; // its file, as found on disk
    scan_events events;
    script_facts facts; // of events, when made
    bool facts_made = false;
    std::string text; // its bytes, when kept for a query's answer
    kept_lines lines; // the lines a query's answer may quote, when chosen as it was read
    bool lines_chosen = false;
};

// A worker's or the caller's buffers, reused from script to script.
struct scan_buffers {
    std::string text;
    scanner scan;
    bool keep_text = false;      // each result takes the bytes read
    name_atoms* atoms = nullptr; // where the facts' names are interned; none: no facts made
    fact_buffers facts;
    const line_filter* lines = nullptr; // each result takes the lines it chooses
};

// Reads the script name (without ".sc") whole and scans it, procedures named as naming says.
void scan_script_file(dos_files& files, const std::string& name, proc_naming naming,
                      scan_buffers& buffers, script_scan& result);

inline constexpr std::uint32_t NO_FILE = UINT32_MAX;

// A script name, lowercased, kept once: the queue holds each name once.
struct script_name {
    std::string text; // never changed once made
    bool queued = false;
};

// A script a scan names, and the file it was found in.
struct named_script {
    std::uint32_t name;
    std::uint32_t file;
};

// A script file as the readers know it, by its path as found on disk.
struct reader_file {
    std::string path;                    // never changed once made
    std::uint32_t position = NO_FILE;    // its first place in the reader's queue, if any
    bool reading = false;                // a thread reads it now
    bool scanned = false;                // names is complete
    std::vector<named_script> names;     // in reading order, each name once, files found only
    std::unique_ptr<script_scan> result; // read for its place in the queue, not taken yet
};

// A place in the reader's queue: the name queued there and its file.
struct queue_place {
    std::uint32_t name;
    std::uint32_t file; // NO_FILE: no file found, never read ahead
};

struct reader_buffers;

// A scan taken ahead by the caller, with the name foreseen at its place.
struct ready_scan {
    std::size_t position;
    std::string_view name; // a script_name's text
    std::unique_ptr<script_scan> scan;
};

// The reader learns of the run's queue as it grows and foresees the rest of it: the run queues
// the scripts each scan names, in reading order, once each, when their file exists, so the
// queue is known as far as the scripts in it have been scanned. Idle workers read the places of
// the queue ahead of the caller, at most `window` of them; when the queue foreseen runs out (a
// chain of scripts, each naming the next), they scan the folder's script files for the names
// alone, so that the queue is foreseen past files not yet read for their place. A place is
// taken only when the run has queued there the very name foreseen, as written: the same
// look-up, so the same file; anything else is read as the run tells it.
//
// The reader's state in three parts. `set` is fixed before any worker starts. `caller` is read
// and written by the caller alone. `shared` is read and written under `lock` only, by the
// caller and the workers alike; a reader_file's path and a script_name's text may be read
// without it, since they never change and a deque never moves an element. `workers` is filled
// by the caller under `lock` before it goes on, and read by the caller, its only writer, without
// it. A result is held in `known` only for a file whose position lies in [taken, taken +
// window), or which the caller awaits; the caller alone moves it out, to `ready` at most a
// quarter of a window at once, and returns its buffers through `spares`. Places below `told`
// are the run's own queue; places from `told` on are foreseen and give way to what the run
// tells. A file is read by one thread at a time (`reading`).
struct reader_settings {
    dos_files& files;
    proc_naming naming; // how every scanner, each worker's too, names procedures
    int threads;        // the caller and its workers
    std::size_t window; // how many places of the queue are read ahead at most
    bool keep_text;     // each scan takes the bytes it read
    name_atoms* atoms;  // where facts intern their names, if they are made
    bool foresees;      // false: only the places the run told are read ahead

    const line_filter* lines; // each scan takes the lines this chooses of them, if set
};

// A name the run told, looked up by the caller before it takes the lock.
struct told_name {
    std::string name; // lowercased
    std::size_t name_hash;
    const std::optional<std::string>* posix; // kept by dos_files
    std::size_t path_hash;
};

struct reader_caller {
    scan_buffers own;
    const std::deque<std::string>* told_names = nullptr; // the run's queue
    std::size_t telling = 0;      // entered as told when the caller next takes a scan
    std::deque<ready_scan> ready; // results moved out at once, in queue order
    std::vector<std::unique_ptr<script_scan>> spent; // to become spares
    std::unique_ptr<reader_buffers> helping;         // reading ahead while it would wait
    std::vector<told_name> looked_up;                // of the places told, not foreseen
};

struct reader_shared {
    std::deque<reader_file> known;
    flat_index<std::uint32_t, std::hash<std::string_view>, std::equal_to<>> by_path;
    std::deque<script_name> names; // every name met
    flat_index<std::uint32_t, std::hash<std::string_view>, std::equal_to<>> by_name;
    std::vector<queue_place> queue;    // told, then foreseen
    std::size_t told = 0;              // places the run has queued
    std::size_t taken = 0;             // places the caller has taken
    std::size_t next_read = 0;         // places below it are read, being read, or need no reading
    std::size_t expanded = 0;          // places whose files' names have been queued after them
    std::vector<std::uint32_t> folder; // the folder's script files, once listed
    bool folder_listed = false;
    std::size_t next_folder = 0; // folder files below it were handed out for their names
    std::vector<std::unique_ptr<script_scan>> spares; // taken, for the workers to reuse
    std::uint32_t awaited = NO_FILE;                  // the file the caller waits for
    int idle = 0;                                     // workers asleep that no one has woken
    int wakeups = 0;                                  // workers woken, not yet running
    bool stopping = false; // the end, or a worker ran out of memory: reading ahead stops
};

struct script_reader {
    // keep: every scan takes the bytes it read, for a query's answer to quote. interned: where
    // every scan's facts intern their names; none, no facts are made (the recorder then makes
    // them itself). foresee_queue: false, only what the run queued is read ahead. lines: every
    // scan takes the lines it chooses of the bytes read (lines_chosen_alone must hold).
    script_reader(dos_files& dos, int threads, proc_naming how, bool keep,
                  name_atoms* interned = nullptr, bool foresee_queue = true,
                  const line_filter* lines = nullptr);
    ~script_reader(); // stops and joins every worker
    script_reader(const script_reader&) = delete;
    script_reader& operator=(const script_reader&) = delete;

    const reader_settings set;
    reader_caller caller;
    std::mutex lock;
    std::condition_variable work_ready; // workers wait here: a place to read, a file, or the end
    std::condition_variable read_done;  // the caller waits here for the file it awaits
    reader_shared shared;               // under lock
    std::vector<pthread_t> workers;
};

// The run has queued names[from] to names[to - 1], in that order.
void expect_scripts(script_reader& reader, const std::deque<std::string>& names, std::size_t from,
                    std::size_t to);

// The scan of the queue entry at position, named name: taken from a worker, waited for, or
// made on this thread.
void take_script_scan(script_reader& reader, std::size_t position, const std::string& name,
                      script_scan& result);

// Stops and joins every worker, and lets go of what was read ahead: the reader takes no more
// scans after it.
void stop_reading(script_reader& reader);

// The number of processors this process may run on.
int available_processors();
