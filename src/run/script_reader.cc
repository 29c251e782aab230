// Reading scripts ahead on worker threads.
#include "run/script_reader.h"

#include "common/dos_text.h"
#include "common/name_field.h"
#include "scan/recognizer.h"
#include "scan/script_reference.h"

#include <sched.h>

#include <new>

enum class job_state : unsigned char { waiting, running, done, taken };

struct script_job {
    std::string name;
    job_state state = job_state::waiting;
    script_scan result;
};

void scan_script_file(dos_files& files, const std::string& name, scan_buffers& buffers,
                      script_scan& result) {
    result.events.events.clear();
    result.events.text.clear();
    result.events.lines = 1;
    result.out_of_memory = false;
    result.status = read_dos_file(files, script_file_name(name), buffers.text, result.found);
    if (result.status == read_status::unopened)
        return;
    open_scanner(buffers.scan, buffers.text, result.events);
    recognize_script(buffers.scan);
}

// The scripts a scan names that exist: the names a reference to them queues.
static void named_scripts(dos_files& files, const scan_events& events,
                          std::vector<std::string>& names) {
    names.clear();
    std::string text;
    for (const scan_event& event : events.events) {
        if (event.kind != scan_event_kind::reference)
            continue;
        text.assign(event_text(events, event));
        lowercase_name(text);
        std::string name = script_name_of(text);
        if (find_dos_path(files, script_file_name(name)))
            names.push_back(std::move(name));
    }
}

static script_job& job_of(script_reader& reader, const std::string& name, bool& added) {
    auto [it, fresh] = reader.jobs.try_emplace(name);
    added = fresh;
    if (fresh) {
        it->second = std::make_unique<script_job>();
        it->second->name = name;
    }
    return *it->second;
}

static void wake_a_worker(script_reader& reader) {
    // Only a waiting worker needs the call, and one is enough for one job.
    if (reader.idle > 0)
        reader.work_ready.notify_one();
}

// Adds a job for every name not named before. The lock is held.
static void add_jobs(script_reader& reader, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        bool added = false;
        script_job& job = job_of(reader, name, added);
        if (added) {
            reader.todo.push_back(&job);
            wake_a_worker(reader);
        }
    }
}

// The next job to do, or null: queued scripts first; scripts merely named while the results
// ahead leave room. The lock is held.
static script_job* next_job(script_reader& reader) {
    while (!reader.needed.empty() && reader.needed.front()->state != job_state::waiting)
        reader.needed.pop_front();
    if (!reader.needed.empty() && reader.results_waiting < 2 * reader.results_limit) {
        script_job* job = reader.needed.front();
        reader.needed.pop_front();
        return job;
    }
    while (!reader.todo.empty() && reader.todo.front()->state != job_state::waiting)
        reader.todo.pop_front();
    if (!reader.todo.empty() && reader.results_waiting < reader.results_limit) {
        script_job* job = reader.todo.front();
        reader.todo.pop_front();
        return job;
    }
    return nullptr;
}

static void work(script_reader& reader) {
    scan_buffers buffers;
    std::vector<std::string> names;
    std::unique_lock<std::mutex> held(reader.lock);
    for (;;) {
        script_job* job = nullptr;
        while (!reader.stopping && (job = next_job(reader)) == nullptr) {
            ++reader.idle;
            reader.work_ready.wait(held);
            --reader.idle;
        }
        if (reader.stopping)
            return;
        job->state = job_state::running;
        held.unlock();
        names.clear();
        try {
            scan_script_file(reader.files, job->name, buffers, job->result);
            named_scripts(reader.files, job->result.events, names);
        } catch (const std::bad_alloc&) {
            job->result = {};
            job->result.out_of_memory = true;
        }
        held.lock();
        job->state = job_state::done;
        ++reader.results_waiting;
        if (reader.awaited == job)
            reader.job_done.notify_one();
        add_jobs(reader, names);
    }
}

script_reader::script_reader(dos_files& dos, int threads)
    : files(dos), results_limit(64 + 8 * static_cast<std::size_t>(threads > 0 ? threads : 1)) {
    // The calling thread reads too, whenever it would otherwise wait.
    for (int i = 1; i < threads; ++i)
        workers.emplace_back(work, std::ref(*this));
}

script_reader::~script_reader() {
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    work_ready.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void take_script_scan(script_reader& reader, const std::string& name, script_scan& result) {
    if (reader.workers.empty()) {
        scan_script_file(reader.files, name, reader.own, result);
        return;
    }
    std::unique_lock<std::mutex> held(reader.lock);
    bool added = false;
    script_job& job = job_of(reader, name, added);
    if (job.state == job_state::running) {
        reader.awaited = &job;
        reader.job_done.wait(held, [&job] { return job.state == job_state::done; });
        reader.awaited = nullptr;
    }
    if (job.state == job_state::done) {
        job.state = job_state::taken;
        // Workers stopped at the limit go on once half the results ahead are taken: waking
        // one per result would cost a wake-up and a sleep for every script.
        if (reader.results_waiting-- == reader.results_limit / 2 && reader.idle > 0)
            reader.work_ready.notify_all();
        result = std::move(job.result);
        job.result = {};
        if (!result.out_of_memory)
            return;
    }
    // Not reached by a worker yet, or a worker ran out of memory: read it here.
    job.state = job_state::taken;
    held.unlock();
    scan_script_file(reader.files, name, reader.own, result);
    std::vector<std::string> names;
    named_scripts(reader.files, result.events, names);
    held.lock();
    add_jobs(reader, names);
}

void expect_script(script_reader& reader, const std::string& name) {
    if (reader.workers.empty())
        return;
    const std::lock_guard<std::mutex> held(reader.lock);
    bool added = false;
    script_job& job = job_of(reader, name, added);
    if (job.state == job_state::waiting) {
        reader.needed.push_back(&job);
        wake_a_worker(reader);
    }
}

int available_processors() {
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return count;
    }
    const unsigned count = std::thread::hardware_concurrency();
    return count > 0 ? static_cast<int>(count) : 1;
}
