// Reading scripts ahead on worker threads.
#include "run/script_reader.h"

#include "common/dos_text.h"
#include "common/name_field.h"
#include "scan/recognizer.h"
#include "scan/script_reference.h"

#include <sched.h>

#include <chrono>
#include <new>
#include <system_error>

enum class job_state : unsigned char { waiting, running, done, taken };

// How many waiting workers the caller wakes at once when results ahead run low.
constexpr int WORKERS_WOKEN = 4;

// How long the caller watches a running job before it sleeps until the job is done.
constexpr std::chrono::microseconds SPIN_TIME{50};

// A job moves from waiting to running and done under the lock; only the caller moves it on
// to taken, and it may see done without the lock.
struct script_job {
    std::string name;
    std::atomic<job_state> state{job_state::waiting};
    std::unique_ptr<script_scan> result; // made when the job runs: most jobs wait or are done
};

void scan_script_file(dos_files& files, const std::string& name, proc_naming naming,
                      scan_buffers& buffers, script_scan& result) {
    result.events.events.clear();
    result.events.text.clear();
    result.events.lines = 1;
    result.out_of_memory = false;
    result.status =
        read_dos_file(files, script_file_name(name), buffers.text, result.found, text_form::script);
    if (result.status == read_status::unopened)
        return;
    buffers.scan.naming = naming;
    open_scanner(buffers.scan, buffers.text, result.events);
    recognize_script(buffers.scan);
    // Handed over, not copied: the buffer takes whatever the result held, to read into next.
    if (buffers.keep_text)
        result.text.swap(buffers.text);
}

// The scripts a scan names: the names a reference to them queues, if their files exist.
static void named_scripts(const scan_events& events, std::vector<std::string>& names) {
    names.clear();
    std::string text;
    for (const scan_event& event : events.events) {
        if (event.kind != scan_event_kind::reference)
            continue;
        text.assign(event_text(events, event));
        lowercase_name(text);
        names.push_back(script_name_of(text));
    }
}

// The job of name, made waiting if there is none. The lock is held.
static script_job& job_of(script_reader& reader, const std::string& name, bool& added) {
    const auto it = reader.jobs.find(name);
    added = it == reader.jobs.end();
    if (!added)
        return *it->second;
    // Made before it is entered, so that running out of memory leaves no entry without a job.
    auto job = std::make_unique<script_job>();
    job->name = name;
    script_job& made = *job;
    reader.jobs.emplace(name, std::move(job));
    return made;
}

static void wake_a_worker(script_reader& reader) {
    // Only a waiting worker needs the call, and one is enough for one job. While half the
    // results a worker may read ahead are waiting, the workers are woken when they are
    // taken: a wake-up costs the caller a system call per script.
    if (reader.idle > 0 && reader.results_waiting.load() < reader.results_limit / 2)
        reader.work_ready.notify_one();
}

// Adds a job for every name not named before. The lock is held.
static void work(script_reader& reader);

// Starts one more worker, if the reader may have more. The lock is held.
static void start_a_worker(script_reader& reader) {
    if (reader.stopping || static_cast<int>(reader.workers.size()) >= reader.most_workers)
        return;
    // A thread the system will not start costs only speed: the workers started, or the
    // caller alone, read on.
    try {
        reader.workers.emplace_back(work, std::ref(reader));
    } catch (const std::system_error&) {
        reader.most_workers = static_cast<int>(reader.workers.size());
    }
}

// Adds a job for every name not named before, and wakes a worker for each but the first
// when the worker that named them goes on with that one itself. The lock is held.
static void add_jobs(script_reader& reader, const std::vector<std::string>& names,
                     bool keeps_first) {
    for (const std::string& name : names) {
        bool added = false;
        script_job& job = job_of(reader, name, added);
        if (!added)
            continue;
        reader.todo.push_back(&job);
        if (keeps_first) {
            keeps_first = false;
        } else if (reader.idle > 0) {
            wake_a_worker(reader);
        } else {
            // Workers start as scripts wait for them: a chain of scripts, each naming the next,
            // keeps one worker and wakes no other.
            start_a_worker(reader);
        }
    }
}

static bool is_waiting(const script_job* job) {
    return job->state.load(std::memory_order_relaxed) == job_state::waiting;
}

// The next job to do, or null: queued scripts first; scripts merely named while the results
// ahead leave room. The lock is held.
static script_job* next_job(script_reader& reader) {
    const std::size_t waiting = reader.results_waiting.load();
    while (!reader.needed.empty() && !is_waiting(reader.needed.front()))
        reader.needed.pop_front();
    if (!reader.needed.empty() && waiting < 2 * reader.results_limit) {
        script_job* job = reader.needed.front();
        reader.needed.pop_front();
        return job;
    }
    while (!reader.todo.empty() && !is_waiting(reader.todo.front()))
        reader.todo.pop_front();
    if (!reader.todo.empty() && waiting < reader.results_limit) {
        script_job* job = reader.todo.front();
        reader.todo.pop_front();
        return job;
    }
    return nullptr;
}

// The work of one worker, until the reader stops.
static void read_ahead(script_reader& reader) {
    scan_buffers buffers;
    buffers.keep_text = reader.keep_text;
    std::vector<std::string> names;
    // Names this worker gave lately: the same libraries are named by script after script,
    // and each name costs a look-up under the lock. A fixed table keeps the memory fixed.
    std::vector<std::string> named(1024);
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
        job->state.store(job_state::running, std::memory_order_relaxed);
        held.unlock();
        names.clear();
        try {
            job->result = std::make_unique<script_scan>();
            scan_script_file(reader.files, job->name, reader.naming, buffers, *job->result);
            named_scripts(job->result->events, names);
            std::erase_if(names, [&named](const std::string& name) {
                std::string& slot = named[std::hash<std::string>{}(name) % named.size()];
                if (slot == name)
                    return true;
                slot = name;
                return false;
            });
        } catch (const std::bad_alloc&) {
            job->result = nullptr;
        }
        held.lock();
        // A name without a file is never queued, and its result takes no room worth counting.
        if (job->result == nullptr || job->result->status != read_status::unopened)
            ++reader.results_waiting;
        job->state.store(job_state::done, std::memory_order_release);
        if (reader.awaited == job)
            reader.job_done.notify_one();
        try {
            // A chain of scripts, each naming the next, stays on one worker.
            add_jobs(reader, names, true);
        } catch (const std::bad_alloc&) {
            // Reading ahead is lost; the caller reads what it needs itself.
        }
    }
}

static void work(script_reader& reader) {
    try {
        read_ahead(reader);
    } catch (const std::bad_alloc&) {
        // Out of memory before its first job: the worker leaves the reading to the others and
        // to the caller, which reads itself any job no worker has started.
    }
}

script_reader::script_reader(dos_files& dos, int threads, proc_naming names)
    : files(dos), naming(names),
      results_limit(32 + 4 * static_cast<std::size_t>(threads > 0 ? threads : 1)),
      // The calling thread reads too, whenever it would otherwise wait.
      most_workers(threads > 1 ? threads - 1 : 0) {}

script_reader::~script_reader() {
    {
        const std::lock_guard<std::mutex> held(lock);
        stopping = true;
    }
    work_ready.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void expect_scripts(script_reader& reader, const std::deque<std::string>& names, std::size_t from,
                    std::size_t to) {
    if (reader.most_workers == 0 || from >= to)
        return;
    const std::lock_guard<std::mutex> held(reader.lock);
    for (std::size_t i = from; i < to; ++i) {
        bool added = false;
        script_job& job = job_of(reader, names[i], added);
        reader.expected.push_back(&job);
        if (is_waiting(&job)) {
            reader.needed.push_back(&job);
            // A worker still reading takes it next; waking another one would hand a chain of
            // scripts from thread to thread, a wake-up for each script.
            if (reader.workers.empty())
                start_a_worker(reader);
            else if (reader.idle == static_cast<int>(reader.workers.size()))
                wake_a_worker(reader);
        }
    }
}

// Takes the result of a job that is done.
static void take_result(script_reader& reader, script_job& job, script_scan& result) {
    job.state.store(job_state::taken, std::memory_order_relaxed);
    const bool counted = job.result == nullptr || job.result->status != read_status::unopened;
    if (job.result != nullptr)
        result = std::move(*job.result);
    else
        result.out_of_memory = true;
    job.result = nullptr;
    if (!counted)
        return;
    // Workers stopped at the limit go on once half the results ahead are taken: waking one
    // per result would cost a wake-up and a sleep for every script.
    if (reader.results_waiting.fetch_sub(1) == reader.results_limit / 2 + 1) {
        // A few workers keep up with the caller; waking every one makes them queue at the lock.
        const std::lock_guard<std::mutex> held(reader.lock);
        for (int i = 0; i < reader.idle && i < WORKERS_WOKEN; ++i)
            reader.work_ready.notify_one();
    }
}

void take_script_scan(script_reader& reader, std::size_t position, const std::string& name,
                      script_scan& result) {
    if (reader.most_workers == 0) {
        scan_script_file(reader.files, name, reader.naming, reader.own, result);
        return;
    }
    script_job* job = position < reader.expected.size() ? reader.expected[position] : nullptr;
    if (job != nullptr && job->state.load(std::memory_order_acquire) == job_state::done) {
        take_result(reader, *job, result);
        if (!result.out_of_memory)
            return;
    } else {
        std::unique_lock<std::mutex> held(reader.lock);
        bool added = false;
        if (job == nullptr)
            job = &job_of(reader, name, added);
        if (job->state.load() == job_state::running) {
            // A script takes tens of microseconds to read: waiting that long awake costs less
            // than going to sleep and being woken, which the caller would pay for every script
            // of a chain.
            held.unlock();
            const auto until = std::chrono::steady_clock::now() + SPIN_TIME;
            while (job->state.load() == job_state::running &&
                   std::chrono::steady_clock::now() < until) {
            }
            held.lock();
        }
        if (job->state.load() == job_state::running) {
            reader.awaited = job;
            reader.job_done.wait(held, [job] { return job->state.load() == job_state::done; });
            reader.awaited = nullptr;
        }
        if (job->state.load() == job_state::done) {
            held.unlock();
            take_result(reader, *job, result);
            if (!result.out_of_memory)
                return;
        }
        // Not reached by a worker yet: it is read here, and no worker starts it now.
        job->state.store(job_state::taken, std::memory_order_relaxed);
    }
    // Read here: not reached by a worker yet, or a worker ran out of memory.
    scan_script_file(reader.files, name, reader.naming, reader.own, result);
    std::vector<std::string> names;
    named_scripts(result.events, names);
    const std::lock_guard<std::mutex> held(reader.lock);
    add_jobs(reader, names, false);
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
