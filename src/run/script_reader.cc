// Reading scripts ahead on worker threads, over a queue foreseen from the scans.
#include "run/script_reader.h"

#include "common/dos_text.h"
#include "common/name_field.h"
#include "common/worker_pool.h"
#include "run/kept_lines.h"
#include "scan/recognizer.h"
#include "scan/script_reference.h"

#include <sched.h>

#include <algorithm>
#include <cassert>
#include <new>
#include <optional>
#include <thread>
#include <unordered_set>

// Reads the file at path, as found on disk, and scans it.
static void scan_file_at(dos_files& files, const std::string& path, proc_naming naming,
                         scan_buffers& buffers, script_scan& result) {
    result.found = path;
    result.status = files.fs.read_file(path, buffers.text);
    cut_at_ctrl_z(buffers.text);
    if (result.status == read_status::unopened)
        return;
    buffers.scan.naming = naming;
    open_scanner(buffers.scan, buffers.text, result.events);
    recognize_script(buffers.scan);
    if (buffers.atoms != nullptr) {
        make_facts(*buffers.atoms, files, result.events, naming, buffers.facts, result.facts);
        result.facts_made = true;
    }
    if (buffers.lines != nullptr) {
        choose_script_lines(*buffers.lines, result.events, buffers.text, result.lines);
        result.lines_chosen = true;
    }
    // Handed over, not copied: the buffer takes whatever the result held, to read into next.
    if (buffers.keep_text)
        result.text.swap(buffers.text);
}

static void clear_scan(script_scan& result) {
    result.status = read_status::unopened;
    result.found.clear();
    result.events.events.clear();
    result.events.text.clear();
    result.events.lines = 1;
    result.facts.names.clear();
    result.facts.events.clear();
    result.facts_made = false;
    result.text.clear();
    result.lines.lines.clear();
    result.lines.texts.clear();
    result.lines_chosen = false;
}

void scan_script_file(dos_files& files, const std::string& name, proc_naming naming,
                      scan_buffers& buffers, script_scan& result) {
    clear_scan(result);
    const auto& posix = find_dos_path(files, script_file_name(name));
    if (posix)
        scan_file_at(files, *posix, naming, buffers, result);
}

namespace {

// A script a scan names, and the file found for it, not yet entered in the reader.
// Both hashed while the lock is not held, which the reader's indexes are looked up under.
struct found_name {
    std::string name;
    const std::string* path; // kept by dos_files, which never moves an answer
    std::size_t name_hash;
    std::size_t path_hash;
};

// The answers a worker found lately: the same libraries are named by script after script, and
// each answer costs a look-up under the lock of dos_files. A fixed table keeps the memory fixed.
struct recent_answer {
    std::string name;
    const std::optional<std::string>* posix = nullptr;
    std::size_t posix_hash = 0; // of the path found, if any
};
using recent_answers = std::vector<recent_answer>;
} // namespace

constexpr std::size_t RECENT_ANSWERS = 256;
constexpr std::size_t SMALL_NAMES = 16;

// The scripts a scan names, each once, in reading order, with their files: what the run queues
// when it records the scan, unless queued before. Names without a file are never queued.
static void names_of(dos_files& files, const scan_events& events, std::vector<found_name>& found,
                     std::vector<std::string>& missing, std::unordered_set<std::string>& seen,
                     recent_answers& recent) {
    found.clear();
    missing.clear();
    seen.clear();
    recent.resize(RECENT_ANSWERS);
    std::string text;
    for (const scan_event& event : events.events) {
        if (event.kind != scan_event_kind::reference)
            continue;
        text.assign(event_text(events, event));
        lowercase_name(text);
        std::string name = script_name_of(text);
        // Most scripts name a few: a look along them allocates nothing, a set beyond.
        if (seen.empty() && found.size() + missing.size() < SMALL_NAMES) {
            if (std::any_of(found.begin(), found.end(),
                            [&name](const found_name& f) { return f.name == name; }) ||
                std::find(missing.begin(), missing.end(), name) != missing.end())
                continue;
        } else {
            if (seen.empty()) {
                for (const found_name& f : found)
                    seen.insert(f.name);
                seen.insert(missing.begin(), missing.end());
            }
            if (!seen.insert(name).second)
                continue;
        }
        const std::size_t hash = std::hash<std::string_view>{}(name);
        recent_answer& answer = recent[hash % RECENT_ANSWERS];
        if (answer.posix == nullptr || answer.name != name) {
            answer.posix = &find_dos_path(files, script_file_name(name));
            answer.name = name;
            answer.posix_hash = *answer.posix ? std::hash<std::string_view>{}(**answer.posix) : 0;
        }
        if (*answer.posix)
            found.push_back({std::move(name), &**answer.posix, hash, answer.posix_hash});
        else if (seen.empty())
            missing.push_back(std::move(name));
    }
}

// The file at path, whose hash is given, made if the reader does not know it yet. The lock is
// held.
static std::uint32_t file_at(script_reader& r, std::string_view path, std::size_t hash) {
    const auto path_of = [&r](std::uint32_t id) -> std::string_view {
        return r.shared.known[id].path;
    };
    if (const std::uint32_t* found = r.shared.by_path.find_hashed(path, hash, path_of))
        return *found;
    const auto id = static_cast<std::uint32_t>(r.shared.known.size());
    r.shared.known.emplace_back();
    r.shared.known.back().path = path;
    r.shared.by_path.insert_hashed(id, hash);
    return id;
}

static std::uint32_t file_at(script_reader& r, std::string_view path) {
    return file_at(r, path, std::hash<std::string_view>{}(path));
}

// The name text, whose hash is given, kept once. The lock is held.
static std::uint32_t name_of(script_reader& r, std::string_view text, std::size_t hash) {
    const auto text_of = [&r](std::uint32_t id) -> std::string_view {
        return r.shared.names[id].text;
    };
    if (const std::uint32_t* found = r.shared.by_name.find_hashed(text, hash, text_of))
        return *found;
    const auto id = static_cast<std::uint32_t>(r.shared.names.size());
    r.shared.names.emplace_back();
    r.shared.names.back().text = text;
    r.shared.by_name.insert_hashed(id, hash);
    return id;
}

static std::uint32_t name_of(script_reader& r, std::string_view text) {
    return name_of(r, text, std::hash<std::string_view>{}(text));
}

static void add_place(script_reader& r, std::uint32_t name, std::uint32_t file) {
    r.shared.names[name].queued = true;
    if (file != NO_FILE && r.shared.known[file].position == NO_FILE)
        r.shared.known[file].position = static_cast<std::uint32_t>(r.shared.queue.size());
    r.shared.queue.push_back({name, file});
}

// Queues, after the places foreseen so far, what the scanned files among them name, in queue
// order, as the run will when it records them. The lock is held.
static void foresee(script_reader& r) {
    if (!r.set.foresees)
        return;
    while (r.shared.expanded < r.shared.queue.size()) {
        const std::uint32_t file = r.shared.queue[r.shared.expanded].file;
        if (file != NO_FILE) {
            if (!r.shared.known[file].scanned)
                return;
            for (const named_script& named : r.shared.known[file].names) {
                if (!r.shared.names[named.name].queued)
                    add_place(r, named.name, named.file);
            }
        }
        ++r.shared.expanded;
    }
}

// Records the names a scan of file found, once. The lock is held.
static void enter_names(script_reader& r, std::uint32_t file,
                        const std::vector<found_name>& found) {
    if (r.shared.known[file].scanned)
        return;
    std::vector<named_script> names;
    names.reserve(found.size());
    for (const found_name& f : found)
        names.push_back({name_of(r, f.name, f.name_hash), file_at(r, *f.path, f.path_hash)});
    r.shared.known[file].names = std::move(names);
    r.shared.known[file].scanned = true;
    foresee(r);
}

// Forgets the places foreseen from place on: the run queued something else there. The lock is
// held.
static void forget_foreseen(script_reader& r, std::size_t place, std::size_t taking) {
    for (std::size_t i = place; i < r.shared.queue.size(); ++i)
        r.shared.names[r.shared.queue[i].name].queued = false;
    r.shared.queue.resize(place);
    for (reader_file& file : r.shared.known) {
        if (file.position != NO_FILE && file.position >= place) {
            file.position = NO_FILE;
            file.result.reset();
        }
    }
    r.shared.next_read = std::min(r.shared.next_read, place);
    // What the places before the one taken name, the run has queued.
    r.shared.taken = taking;
    r.shared.expanded = taking;
}

static bool in_window(const script_reader& r, std::uint32_t position) {
    return position != NO_FILE && position >= r.shared.taken &&
           position < r.shared.taken + r.set.window;
}

// Places of the window not yet handed out.
static std::size_t places_free(const script_reader& r) {
    const std::size_t end = std::min(r.shared.queue.size(), r.shared.taken + r.set.window);
    const std::size_t from = std::max(r.shared.next_read, r.shared.taken);
    return end > from ? end - from : 0;
}

// The folder's script files, listed once: what a chain of scripts will name. The lock is held.
static void list_folder(script_reader& r) {
    r.shared.folder_listed = true;
    for (const directory_entry& entry : directory_entries(r.set.files, ".")) {
        const std::string& name = entry.name;
        const std::size_t n = name.size();
        if (entry.kind == entry_kind::file && n > 3 && name[0] != '.' && name[n - 3] == '.' &&
            lower_ascii(name[n - 2]) == 's' && lower_ascii(name[n - 1]) == 'c')
            r.shared.folder.push_back(file_at(r, name));
    }
}

// Once the first script has been scanned: before, the queue is always short, and most often
// the first script names enough to read.
// A file read for its names is read again for its place, unless its place comes within the
// window by then: one worker alone spends more so than the caller waits.
static bool folder_work_waits(const script_reader& r) {
    return r.set.foresees && r.set.threads > 2 && r.shared.expanded > 0 &&
           std::max(r.shared.next_read, r.shared.taken) >= r.shared.queue.size() &&
           (!r.shared.folder_listed || r.shared.next_folder < r.shared.folder.size());
}

// The next file a worker reads, or NO_FILE: a place of the window first; when every place
// foreseen is handed out, a folder file for its names. The lock is held.
static std::uint32_t next_file(script_reader& r, bool places_only = false) {
    r.shared.next_read = std::max(r.shared.next_read, r.shared.taken);
    const std::size_t end = std::min(r.shared.queue.size(), r.shared.taken + r.set.window);
    while (r.shared.next_read < end) {
        const std::size_t place = r.shared.next_read++;
        const std::uint32_t file = r.shared.queue[place].file;
        if (file == NO_FILE)
            continue;
        const reader_file& f = r.shared.known[file];
        if (f.position == place && !f.reading && f.result == nullptr)
            return file;
    }
    if (places_only || !folder_work_waits(r))
        return NO_FILE;
    if (!r.shared.folder_listed)
        list_folder(r);
    while (r.shared.next_folder < r.shared.folder.size()) {
        const std::uint32_t file = r.shared.folder[r.shared.next_folder++];
        if (!r.shared.known[file].scanned && !r.shared.known[file].reading)
            return file;
    }
    return NO_FILE;
}

// Whether a worker would find something to read. The lock is held.
static bool work_waits(const script_reader& r) {
    return places_free(r) > 0 || folder_work_waits(r);
}

// Whether there is more to read than the workers awake will take. The lock is held.
static bool wants_another_worker(const script_reader& r) {
    const auto running = static_cast<std::size_t>(static_cast<int>(r.workers.size()) -
                                                  r.shared.idle - r.shared.wakeups);
    return places_free(r) >= running || folder_work_waits(r);
}

// Claims a sleeping worker for waking, if one sleeps that no one has woken yet; the caller
// notifies it once it has let go of the lock, so that the worker does not wake into a lock
// still held. The lock is held.
static bool claim_a_worker(script_reader& r) {
    if (r.shared.idle == 0)
        return false;
    --r.shared.idle;
    ++r.shared.wakeups;
    return true;
}

// What a thread that reads ahead reuses from file to file.
struct reader_buffers {
    scan_buffers scan;
    std::vector<std::vector<found_name>> found; // of each file of a batch
    std::vector<std::string> missing;           // names without a file, while few
    std::unordered_set<std::string> seen;
    recent_answers recent;
    std::vector<std::unique_ptr<script_scan>> results; // of each file of a batch
};

// A worker takes at most this many places at once: fewer holds of the lock, and fewer workers
// to wake, while a window is full of work; one at a time while it is not.
constexpr std::size_t BATCH = 32;

// Makes the facts of a scan read for its names alone, now that its place wants it.
static void make_late_facts(const script_reader& r, scan_buffers& b, script_scan& result) {
    if (result.status == read_status::unopened)
        return;
    make_facts(*r.set.atoms, r.set.files, result.events, r.set.naming, b.facts, result.facts);
    result.facts_made = true;
}

// Reads the files of a batch, each handed out for its place or for its names, and keeps what
// it found. A file read for its names whose place lies outside the window is read without its
// facts: most such scans are let go, the place read again when the window comes to it; one
// that its place wants by the end gets them then. The lock is held, and let go while the files
// are read.
static void read_ahead(script_reader& r, std::unique_lock<std::mutex>& held,
                       const std::vector<std::uint32_t>& batch, reader_buffers& b) {
    // One thread wakes the next while there is more to do: the caller wakes only one.
    const bool wake = wants_another_worker(r) && claim_a_worker(r);
    const std::size_t n = batch.size();
    assert(n >= 1 && n <= BATCH);
    if (b.results.size() < n)
        b.results.resize(n);
    if (b.found.size() < n)
        b.found.resize(n);
    bool names_wanted[BATCH];
    // Facts left out: only where nothing else is taken from the bytes, which are gone later.
    bool without_facts[BATCH];
    const bool may_leave_facts =
        r.set.atoms != nullptr && !r.set.keep_text && r.set.lines == nullptr;
    // Taken under the lock: a path never changes, but the deque's index may move as it grows.
    const std::string* paths[BATCH];
    for (std::size_t i = 0; i < n; ++i) {
        reader_file& f = r.shared.known[batch[i]];
        paths[i] = &f.path;
        f.reading = true;
        names_wanted[i] = r.set.foresees && !f.scanned;
        without_facts[i] = may_leave_facts && names_wanted[i] && !in_window(r, f.position) &&
                           r.shared.awaited != batch[i];
        if (b.results[i] == nullptr && !r.shared.spares.empty()) {
            b.results[i] = std::move(r.shared.spares.back());
            r.shared.spares.pop_back();
        }
    }
    b.scan.keep_text = r.set.keep_text;
    b.scan.lines = r.set.lines;
    held.unlock();
    if (wake)
        r.work_ready.notify_one();
    // Files whose facts are made after the batch, still marked as being read meanwhile.
    std::size_t late[BATCH];
    std::size_t lates = 0;
    try {
        for (std::size_t i = 0; i < n; ++i) {
            if (b.results[i] == nullptr)
                b.results[i] = std::make_unique<script_scan>();
            script_scan& result = *b.results[i];
            clear_scan(result);
            b.scan.atoms = without_facts[i] ? nullptr : r.set.atoms;
            scan_file_at(r.set.files, *paths[i], r.set.naming, b.scan, result);
            if (names_wanted[i])
                names_of(r.set.files, result.events, b.found[i], b.missing, b.seen, b.recent);
        }
    } catch (...) {
        held.lock();
        for (const std::uint32_t file : batch)
            r.shared.known[file].reading = false;
        r.read_done.notify_one();
        throw;
    }
    held.lock();
    // Before anything that may run out of memory: a file left marked as being read would keep
    // the caller waiting for it for ever. The lock is held, so no one sees the difference.
    for (std::size_t i = 0; i < n; ++i) {
        reader_file& f = r.shared.known[batch[i]];
        if (without_facts[i] &&
            (r.shared.awaited == batch[i] || (in_window(r, f.position) && f.result == nullptr)))
            late[lates++] = i;
        else
            f.reading = false;
    }
    bool awaited = false;
    const auto keep = [&r, &b, &batch, &awaited](std::size_t i) {
        const std::uint32_t file = batch[i];
        reader_file& f = r.shared.known[file];
        const bool waited_for = r.shared.awaited == file;
        awaited = awaited || waited_for;
        if (waited_for || (in_window(r, f.position) && f.result == nullptr))
            f.result = std::move(b.results[i]);
    };
    try {
        for (std::size_t i = 0; i < n; ++i) {
            if (names_wanted[i])
                enter_names(r, batch[i], b.found[i]);
            // A scan without its facts is never kept: its place reads the file again.
            if (!without_facts[i])
                keep(i);
        }
        if (lates > 0) {
            held.unlock();
            for (std::size_t k = 0; k < lates; ++k)
                make_late_facts(r, b.scan, *b.results[late[k]]);
            held.lock();
            for (std::size_t k = 0; k < lates; ++k) {
                r.shared.known[batch[late[k]]].reading = false;
                keep(late[k]);
            }
        }
    } catch (...) {
        if (!held.owns_lock())
            held.lock();
        for (std::size_t k = 0; k < lates; ++k)
            r.shared.known[batch[late[k]]].reading = false;
        r.read_done.notify_one();
        throw;
    }
    if (awaited) {
        held.unlock();
        r.read_done.notify_one();
        held.lock();
    }
}

// How many places one worker takes at once: a share of the places free among the threads.
static std::size_t batch_size(const script_reader& r) {
    const std::size_t share = places_free(r) / (2 * static_cast<std::size_t>(r.set.threads));
    return std::clamp<std::size_t>(share, 1, BATCH);
}

static void work(script_reader& r) {
    std::unique_lock<std::mutex> held(r.lock, std::defer_lock);
    try {
        reader_buffers buffers;
        std::vector<std::uint32_t> batch;
        held.lock();
        for (;;) {
            std::uint32_t file = NO_FILE;
            while (!r.shared.stopping && (file = next_file(r)) == NO_FILE) {
                ++r.shared.idle;
                r.work_ready.wait(held, [&r] { return r.shared.wakeups > 0 || r.shared.stopping; });
                if (r.shared.wakeups > 0)
                    --r.shared.wakeups;
            }
            if (r.shared.stopping)
                return;
            batch.assign(1, file);
            for (std::size_t more = batch_size(r); batch.size() < more;) {
                const std::uint32_t next = next_file(r, true);
                if (next == NO_FILE)
                    break;
                batch.push_back(next);
            }
            read_ahead(r, held, batch, buffers);
        }
    } catch (const std::bad_alloc&) {
        // Reading ahead stops; the caller reads what it still needs itself, and runs out of
        // memory there, if at all, as it would alone.
        if (!held.owns_lock())
            held.lock();
        r.shared.stopping = true;
        // The caller may wait for the file this worker read, whose end it was not told of.
        r.read_done.notify_all();
    }
}

static void* start_work(void* reader) {
    // Told apart from the run's own thread in a profile or a debugger.
    pthread_setname_np(pthread_self(), "kobril-reader");
    work(*static_cast<script_reader*>(reader));
    return nullptr;
}

// Readers beyond this many wait for the reader's lock more than they read: measured on folders
// of 20,000 to 50,000 scripts, eight take less time and processor than fifteen.
constexpr int MOST_READERS = 8;

static reader_settings settings_of(dos_files& dos, int jobs, proc_naming how, bool keep,
                                   name_atoms* interned, bool foresee_queue,
                                   const line_filter* lines) {
    const int threads = std::clamp(jobs, 1, std::min(MOST_READERS, available_processors()));
    return {dos,  how,      threads,       128 + 32 * static_cast<std::size_t>(threads),
            keep, interned, foresee_queue, lines};
}

script_reader::script_reader(dos_files& dos, int jobs, proc_naming how, bool keep,
                             name_atoms* interned, bool foresee_queue, const line_filter* lines)
    : set(settings_of(dos, jobs, how, keep, interned, foresee_queue, lines)) {
    caller.own.keep_text = set.keep_text;
    caller.own.lines = set.lines;
    caller.own.atoms = set.atoms;
    const int threads = set.threads;
    if (threads == 1)
        return;
    // The workers count themselves among `workers`: they wait for the lock until all are in.
    const std::lock_guard<std::mutex> held(lock);
    start_threads(workers, threads, WORKER_STACK, start_work, this);
}

script_reader::~script_reader() { stop_reading(*this); }

void stop_reading(script_reader& reader) {
    {
        const std::lock_guard<std::mutex> held(reader.lock);
        reader.shared.stopping = true;
    }
    reader.work_ready.notify_all();
    for (const pthread_t worker : reader.workers)
        pthread_join(worker, nullptr);
    reader.workers.clear();
    // What was read ahead and never taken, and every buffer, goes now: the link and the view
    // that follow need the room.
    reader.shared.known.clear();
    reader.shared.spares.clear();
    reader.caller.ready.clear();
    reader.caller.spent.clear();
    reader.caller.helping.reset();
}

void expect_scripts(script_reader& reader, const std::deque<std::string>& names, std::size_t from,
                    std::size_t to) {
    // Told when the caller next takes a scan, under the same hold of the lock.
    if (from < to) {
        reader.caller.told_names = &names;
        reader.caller.telling = to;
    }
}

// Told places from this many on, not foreseen, are looked up with the lock let go: a script
// the caller read itself may name thousands, while the workers wait for the lock.
constexpr std::size_t TOLD_UNLOCKED = 64;

// Looks up the names told from place from to place to - 1, for enter_told. The lock is not
// held: the run's queue, and how far it is told, are the caller's alone.
static void look_up_told(script_reader& r, const std::deque<std::string>& names, std::size_t from,
                         std::size_t to) {
    std::vector<told_name>& told = r.caller.looked_up;
    told.resize(to - from);
    for (std::size_t i = from; i < to; ++i) {
        told_name& t = told[i - from];
        t.name = names[i];
        lowercase_name(t.name);
        t.name_hash = std::hash<std::string_view>{}(t.name);
        t.posix = &find_dos_path(r.set.files, script_file_name(names[i]));
        t.path_hash = *t.posix ? std::hash<std::string_view>{}(**t.posix) : 0;
    }
}

// Enters the places the run queued since it last took a scan. The lock is held, and let go
// while many names are looked up.
static void enter_told(script_reader& r, std::unique_lock<std::mutex>& held, std::size_t taking) {
    if (r.caller.told_names == nullptr)
        return;
    const std::deque<std::string>& names = *r.caller.told_names;
    // Foreseen: the same name, as written, was looked up for the same file.
    const auto foreseen = [&r, &names](std::size_t i) {
        return i < r.shared.queue.size() && r.shared.names[r.shared.queue[i].name].text == names[i];
    };
    std::size_t looked_from = r.caller.telling;
    {
        std::size_t from = r.shared.told;
        while (from < r.caller.telling && foreseen(from))
            ++from;
        if (r.caller.telling - from >= TOLD_UNLOCKED) {
            held.unlock();
            look_up_told(r, names, from, r.caller.telling);
            held.lock();
            looked_from = from;
        }
    }
    std::string name;
    for (std::size_t i = r.shared.told; i < r.caller.telling; ++i) {
        if (foreseen(i))
            continue;
        std::uint32_t file = NO_FILE;
        std::uint32_t name_id = 0;
        if (i >= looked_from) {
            const told_name& t = r.caller.looked_up[i - looked_from];
            if (*t.posix)
                file = file_at(r, **t.posix, t.path_hash);
            name_id = name_of(r, t.name, t.name_hash);
        } else {
            name = names[i];
            lowercase_name(name);
            const auto& posix = find_dos_path(r.set.files, script_file_name(names[i]));
            if (posix)
                file = file_at(r, *posix);
            name_id = name_of(r, name);
        }
        if (i < r.shared.queue.size())
            forget_foreseen(r, i, taking);
        add_place(r, name_id, file);
    }
    r.caller.looked_up.clear();
    r.shared.told = std::max(r.shared.told, r.caller.telling);
    // What the places before the one taken name, the run has queued: the queue is foreseen on
    // from there, even past a script the caller read itself.
    r.shared.expanded = std::max(r.shared.expanded, taking);
    foresee(r);
}

// Reads file here. Its names are not looked for: the run queues them, and tells them, before
// it takes the next scan.
static void read_here(script_reader& r, std::unique_lock<std::mutex>& held, std::uint32_t file,
                      script_scan& result) {
    reader_file& f = r.shared.known[file];
    f.reading = true;
    held.unlock();
    clear_scan(result);
    try {
        scan_file_at(r.set.files, f.path, r.set.naming, r.caller.own, result);
    } catch (...) {
        held.lock();
        f.reading = false;
        throw;
    }
    held.lock();
    f.reading = false;
}

// Moves out the results ready for the places after position, up to a quarter of the window,
// so that the caller takes them without the lock. The lock is held.
static void take_ready(script_reader& r, std::size_t position) {
    const std::size_t end = std::min(r.shared.queue.size(), position + 1 + r.set.window / 4);
    for (std::size_t place = position + 1; place < end; ++place) {
        const std::uint32_t file = r.shared.queue[place].file;
        if (file == NO_FILE || r.shared.known[file].result == nullptr ||
            r.shared.known[file].position != place)
            break;
        r.caller.ready.push_back({place, r.shared.names[r.shared.queue[place].name].text,
                                  std::move(r.shared.known[file].result)});
        r.shared.taken = place + 1;
    }
}

void take_script_scan(script_reader& reader, std::size_t position, const std::string& name,
                      script_scan& result) {
    if (reader.workers.empty()) {
        scan_script_file(reader.set.files, name, reader.set.naming, reader.caller.own, result);
        return;
    }
    // Taken ahead: good if the run queued there what was foreseen, the same name as written.
    if (!reader.caller.ready.empty()) {
        ready_scan& ready = reader.caller.ready.front();
        if (ready.position == position && ready.name == name) {
            std::swap(result, *ready.scan);
            reader.caller.spent.push_back(std::move(ready.scan));
            reader.caller.ready.pop_front();
            return;
        }
        for (ready_scan& unused : reader.caller.ready)
            reader.caller.spent.push_back(std::move(unused.scan));
        reader.caller.ready.clear();
    }
    std::unique_lock<std::mutex> held(reader.lock);
    enter_told(reader, held, position);
    // Their buffers go back to the workers: made and freed on different threads, they would
    // cost a lock of the allocator's each time.
    for (std::unique_ptr<script_scan>& scan : reader.caller.spent) {
        if (reader.shared.spares.size() < reader.set.window)
            reader.shared.spares.push_back(std::move(scan));
    }
    reader.caller.spent.clear();
    const std::uint32_t file =
        position < reader.shared.told ? reader.shared.queue[position].file : NO_FILE;
    if (file == NO_FILE) {
        held.unlock();
        scan_script_file(reader.set.files, name, reader.set.naming, reader.caller.own, result);
        held.lock();
    } else {
        reader_file& f = reader.shared.known[file];
        // While a worker reads it, the caller reads a place further on rather than sleep.
        while (f.reading && !reader.shared.stopping) {
            const std::uint32_t other = next_file(reader, true);
            if (other == NO_FILE)
                break;
            if (reader.caller.helping == nullptr)
                reader.caller.helping = std::make_unique<reader_buffers>();
            read_ahead(reader, held, {other}, *reader.caller.helping);
        }
        if (f.reading) {
            reader.shared.awaited = file;
            reader.read_done.wait(held, [&f] { return !f.reading; });
            reader.shared.awaited = NO_FILE;
        }
        if (f.result != nullptr) {
            std::swap(result, *f.result);
            reader.caller.spent.push_back(std::move(f.result));
        } else {
            read_here(reader, held, file, result);
        }
    }
    reader.shared.taken = std::max(reader.shared.taken, position + 1);
    take_ready(reader, position);
    // Room for more results: the workers stopped at the window are woken once a quarter of it
    // is free, not for every script, which would cost the caller a system call each.
    const bool wake =
        (places_free(reader) >= reader.set.window / 4 ||
         (reader.shared.idle == static_cast<int>(reader.workers.size()) && work_waits(reader))) &&
        claim_a_worker(reader);
    held.unlock();
    if (wake)
        reader.work_ready.notify_one();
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
