// Reading and scanning scripts, on the calling thread alone or ahead of it on worker threads.
// Workers read a script as soon as a script they scanned names it, and the scripts the caller
// has queued first of all; the caller takes the results in queue order and records them
// itself, so that the model and every message come out the same for any number of threads.
#pragma once

#include "common/dos_files.h"
#include "scan/scanner.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

// What reading one script gave.
struct script_scan {
    read_status status = read_status::unopened;
    std::string found; // its file, as found on disk
    scan_events events;
    bool out_of_memory = false; // a worker ran out of memory: the caller reads it again itself
    std::string text;           // its bytes, when kept for a query's answer
};

// A worker's or the caller's buffers, reused from script to script.
struct scan_buffers {
    std::string text;
    scanner scan;
    bool keep_text = false; // each result takes the bytes read
};

// Reads the script name (without ".sc") whole and scans it, procedures named as naming says.
void scan_script_file(dos_files& files, const std::string& name, proc_naming naming,
                      scan_buffers& buffers, script_scan& result);

struct script_job;

struct script_reader {
    script_reader(dos_files& dos, int threads, proc_naming names);
    ~script_reader(); // stops and joins every worker
    script_reader(const script_reader&) = delete;
    script_reader& operator=(const script_reader&) = delete;

    dos_files& files;
    // How every scanner, each worker's too, names procedures: set before any worker starts.
    const proc_naming naming;
    scan_buffers own; // the caller's
    std::mutex lock;
    std::condition_variable work_ready; // a job to do, room for its result, or the end
    std::condition_variable job_done;
    std::unordered_map<std::string, std::unique_ptr<script_job>> jobs; // by script name
    std::vector<script_job*> expected;           // the job of each queue entry, in queue order
    std::deque<script_job*> needed;              // queued, not started: read these first
    std::deque<script_job*> todo;                // named by a scan, not queued yet: read ahead
    script_job* awaited = nullptr;               // the job the caller waits for
    int idle = 0;                                // workers waiting for work
    std::atomic<std::size_t> results_waiting{0}; // done and not yet taken
    std::size_t results_limit;                   // bounds the memory results ahead take
    bool stopping = false;
    int most_workers = 0; // started as there is work for them, up to this many
    std::vector<std::thread> workers;
    bool keep_text = false; // set before the first script is expected; workers read it
};

// The caller has queued names[from] to names[to - 1], in that order.
void expect_scripts(script_reader& reader, const std::deque<std::string>& names, std::size_t from,
                    std::size_t to);

// The scan of the queue entry at position, named name: taken from a worker, waited for, or
// made on this thread.
void take_script_scan(script_reader& reader, std::size_t position, const std::string& name,
                      script_scan& result);

// The number of processors this process may run on.
int available_processors();
