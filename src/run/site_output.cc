// The site's files, written on every thread: the pages are independent of each other once
// the lines of every page's places are known, so the texts are read twice, once to measure
// them and once to write them.
#include "run/site_output.h"

#include "common/dos_text.h"
#include "common/worker_pool.h"
#include "report/output.h"
#include "report/site_writer.h"

#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

constexpr std::size_t WORKER_STACK = 256 * 1024;

enum class site_phase : unsigned char { measure, write };

struct site_job {
    file_system& fs;
    site_plan& plan;
    std::string root; // the temporary folder, with a "/" after it
    site_phase phase = site_phase::measure;
    std::vector<unsigned char> whole = {}; // by page: its text was read to its end
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopping{false};
    std::atomic<bool> out_of_memory{false};
    std::mutex lock = {};
    int error = 0; // errno of the first failure, under lock
};

void fail(site_job& job, int error) {
    const std::lock_guard<std::mutex> held(job.lock);
    if (job.error == 0)
        job.error = error != 0 ? error : EIO;
    job.stopping = true;
}

// A script's text as the scanner read it: its bytes up to the first Ctrl-Z.
bool read_text(site_job& job, std::size_t page, std::string& text) {
    text.clear();
    const read_status status = job.fs.read_file(job.plan.pages[page].file, text);
    cut_at_ctrl_z(text);
    return status == read_status::read;
}

template <typename Write> void write_file(site_job& job, std::string_view path, Write write) {
    const std::string full = job.root + std::string(path);
    // Made new ("x"), closed on exec ("e"): the open alone, no descriptor handed over after.
    FILE* file = std::fopen(full.c_str(), "wxe");
    if (file == nullptr) {
        fail(job, errno);
        return;
    }
    // The writer's own buffer is the only one.
    std::setvbuf(file, nullptr, _IONBF, 0);
    {
        output out(file);
        write(out);
    }
    const bool failed = std::ferror(file) != 0;
    const int error = errno;
    if (std::fclose(file) != 0 || failed)
        fail(job, failed ? error : errno);
}

void put_text(output& out, std::string_view text) { out.put(text); }

void do_job(site_job& job, std::string& text, std::size_t i) {
    const std::size_t pages = job.plan.pages.size();
    if (job.phase == site_phase::measure) {
        job.whole[i] = read_text(job, i, text) ? 1 : 0;
        measure_page(job.plan, i, text);
        return;
    }
    // The index is written before, on every thread.
    if (i == 0) {
        write_file(job, SITE_STYLE_FILE, [&](output& out) { put_text(out, site_style()); });
        write_file(job, SITE_SCRIPT_FILE, [&](output& out) { put_text(out, site_script()); });
        return;
    }
    const std::size_t page = i - 1;
    if (page >= pages)
        return;
    const bool whole = read_text(job, page, text) && job.whole[page] != 0;
    write_file(job, job.plan.pages[page].path,
               [&](output& out) { write_source_page(job.plan, page, text, whole, out); });
}

void work(site_job& job) {
    try {
        std::string text;
        const std::size_t count = job.plan.pages.size() + (job.phase == site_phase::write ? 1 : 0);
        while (!job.stopping) {
            const std::size_t i = job.next.fetch_add(1);
            if (i >= count)
                break;
            do_job(job, text, i);
        }
    } catch (const std::bad_alloc&) {
        job.out_of_memory = true;
        job.stopping = true;
    }
}

void* start_work(void* job) {
    work(*static_cast<site_job*>(job));
    return nullptr;
}

// Runs the phase on the calling thread, after first, and threads - 1 more, which take none of the
// signals that remove the temporary folder: its handler runs on this thread alone, which holds them
// while the folder is renamed.
template <typename First = void (*)()>
void run_phase(
    site_job& job, site_phase phase, int threads, First first = [] {}) {
    job.phase = phase;
    job.next = 0;
    const std::vector<pthread_t> workers =
        start_unsignalled_threads(threads, WORKER_STACK, start_work, &job);
    try {
        first();
    } catch (const std::bad_alloc&) {
        job.out_of_memory = true;
        job.stopping = true;
    }
    work(job);
    for (const pthread_t worker : workers)
        pthread_join(worker, nullptr);
}

} // namespace

int write_site(diagnostics& d, const cross_reference& xref, file_system& fs, site_folder& folder,
               int threads) {
    site_plan plan = plan_site(xref, xref.unused_files);
    if (!create_site_folder(folder)) {
        say_output_unwritable(d, folder.path, folder.error);
        return 1;
    }
    for (const std::string& inner : plan.folders) {
        const std::string path = folder.temp_path + "/" + inner;
        if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST) {
            say_output_unwritable(d, folder.path, errno);
            discard_site_folder(folder);
            return 1;
        }
    }
    site_job job{fs, plan, folder.temp_path + "/"};
    job.whole.assign(plan.pages.size(), 0);
    run_phase(job, site_phase::measure, threads);
    if (!job.stopping) {
        // The index is the largest file, made of the model's lists as the html page is: this
        // thread formats it on a pool of its own while the others write the pages. The pool's
        // threads, made while the signals are held, take none of them.
        std::unique_ptr<worker_pool> pool;
        {
            const signals_held held;
            pool = std::make_unique<worker_pool>(threads);
        }
        run_phase(job, site_phase::write, threads, [&] {
            write_file(job, SITE_INDEX,
                       [&](output& out) { write_site_index(job.plan, out, pool.get()); });
        });
    }
    if (job.out_of_memory) {
        discard_site_folder(folder);
        throw std::bad_alloc();
    }
    if (job.error != 0) {
        discard_site_folder(folder);
        say_output_unwritable(d, folder.path, job.error);
        return 1;
    }
    if (!commit_site_folder(folder, threads)) {
        if (folder.refused)
            say_site_refused(d, folder.path);
        else
            say_output_unwritable(d, folder.path, folder.error);
        return 1;
    }
    return 0;
}
