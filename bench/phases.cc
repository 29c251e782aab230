// Times the parts of one run of kobril on the run's own thread: what no number of workers can
// make faster. The run loop's steps are taken one by one, as analyze_application takes them.
//
//   phases [--jobs=N] [--plain] [--split] DIR FIRST
//
// --plain: the workers read ahead only what the run has queued, foreseeing nothing.
//
// Prints, in seconds: the wall time of the whole run, then the run's thread's CPU time spent
// recording (taking the scans in queue order and recording them), in the link pass (with the
// unused scripts) and writing the text report, then the wall time spent recording, and (with
// --split, else zeros) the wall time of recording split in two: taking the scans (waiting,
// helping, waking the workers) and recording them (the monotonic clock is read without a
// system call, the thread's CPU clock with one, twice a script); then the wall time of the
// link pass and of writing the report (both run on every thread).
#include "common/diagnostics.h"
#include "common/dos_files.h"
#include "common/file_system.h"
#include "common/worker_pool.h"
#include "report/output.h"
#include "report/view.h"
#include "run/script_reader.h"
#include "run/unused_scripts.h"
#include "scan/recording.h"
#include "xref/link_pass.h"
#include "xref/script_queue.h"

#include <ctime>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

static double seconds(clockid_t clock) {
    timespec now;
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

int main(int argc, char** argv) {
    int jobs = 0;
    int arg = 1;
    bool plain = false; // read ahead only what the run queued, foreseeing nothing
    bool split = false; // time taking the scans apart from recording them
    for (; arg < argc && argv[arg][0] == '-'; ++arg) {
        if (std::strncmp(argv[arg], "--jobs=", 7) == 0)
            jobs = std::atoi(argv[arg] + 7);
        else if (std::strcmp(argv[arg], "--plain") == 0)
            plain = true;
        else if (std::strcmp(argv[arg], "--split") == 0)
            split = true;
    }
    if (argc - arg != 2) {
        std::fprintf(stderr, "usage: phases [--jobs=N] DIR FIRST\n");
        return 2;
    }
    if (jobs <= 0)
        jobs = available_processors();
    const double wall_start = seconds(CLOCK_MONOTONIC);
    cross_reference xref;
    // As the text report's run: it reads no list of the entry graph, and keeps neither the
    // references nor the definitions' lines.
    xref.graph_wanted = {false, false, false};
    xref.keep_references = false;
    xref.keep_line_texts = false;
    diagnostics d;
    d.quiet = true;
    d.err = std::fopen("/dev/null", "w");
    real_file_system fs(argv[arg]);
    std::string first = argv[arg + 1];
    double record_cpu = 0, record_wall = 0, link_cpu = 0, report_cpu = 0;
    double take_wall = 0, replay_wall = 0; // of recording: taking the scans, recording them
    double link_wall = 0, report_wall = 0;
    worker_pool pool(jobs);
    {
        dos_files files(fs);
        script_queue queue;
        recorder rec(xref, queue, files, d);
        name_atoms atoms;
        script_reader reader(files, jobs, xref.naming, false, &atoms, !plain);
        script_scan scan;
        const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        cut_at_dot(first);
        enqueue_if_absent(queue, first);
        add_first_script(xref, first);
        std::size_t expected = 0;
        for (std::size_t i = 0; i < queue.names.size(); ++i) {
            expect_scripts(reader, queue.names, expected, queue.names.size());
            expected = queue.names.size();
            const std::string name = queue.names[i];
            // Only when asked for: clocks read twice a script cost something too.
            const double take0 = split ? seconds(CLOCK_MONOTONIC) : 0;
            take_script_scan(reader, i, name, scan);
            const double take1 = split ? seconds(CLOCK_MONOTONIC) : 0;
            take_wall += take1 - take0;
            if (scan.status == read_status::unopened) {
                std::fprintf(stderr, "phases: cannot open %s.sc\n", name.c_str());
                return 1;
            }
            say_processing(d, name);
            begin_script(rec, name);
            replay_facts(rec, scan.events, scan.facts);
            if (split)
                replay_wall += seconds(CLOCK_MONOTONIC) - take1;
            script_entry* entry = xref.scripts.lookup_fold(xref.names.fold(rec.at.script));
            if (entry != nullptr && entry->file.empty())
                entry->file = scan.found;
            if (entry != nullptr)
                entry->lines = scan.events.lines;
            say_line_count(d, scan.events.lines);
        }
        const double cpu1 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall1 = seconds(CLOCK_MONOTONIC);
        record_wall = wall1 - wall0;
        link_calls(xref, &pool);
        list_unused_scripts(xref, files, queue);
        const double cpu2 = seconds(CLOCK_THREAD_CPUTIME_ID);
        link_wall = seconds(CLOCK_MONOTONIC) - wall1;
        record_cpu = cpu1 - cpu0;
        link_cpu = cpu2 - cpu1;
    }
    {
        FILE* sink = std::fopen("/dev/null", "w");
        const double cpu0 = seconds(CLOCK_THREAD_CPUTIME_ID);
        const double wall0 = seconds(CLOCK_MONOTONIC);
        {
            output out(sink);
            write_view(xref, view_options{}, out, &pool);
        }
        std::fflush(sink);
        report_cpu = seconds(CLOCK_THREAD_CPUTIME_ID) - cpu0;
        report_wall = seconds(CLOCK_MONOTONIC) - wall0;
        std::fclose(sink);
    }
    std::printf("%.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f %.4f\n",
                seconds(CLOCK_MONOTONIC) - wall_start, record_cpu, link_cpu, report_cpu,
                record_wall, take_wall, replay_wall, link_wall, report_wall);
    std::fflush(stdout);
    // As kobril leaves: freeing every node of the model costs more than the report.
    std::_Exit(0);
}
