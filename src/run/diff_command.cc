// Two versions of an application compared: each folder read as a run reads it, then the diff.
#include "run/diff_command.h"

#include "common/file_system.h"
#include "common/worker_pool.h"
#include "report/diff_writer.h"
#include "report/output.h"
#include "run/output_file.h"
#include "run/run_loop.h"
#include "run/script_reader.h"
#include "xref/cross_reference.h"
#include "xref/source_text.h"

#include <malloc.h>
#include <pthread.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>

// The stack of the thread that reads the old version: the main thread's.
constexpr std::size_t VERSION_STACK = 8 * 1024 * 1024;

// What diff cannot honour: said as a refused command line.
static std::string refused_option(const run_options& options) {
    if (options.query != query_kind::none)
        return options.query_option;
    if (!options.focus.empty())
        return "--focus";
    if (!options.output.empty())
        return "--output";
    if (!options.directory.empty())
        return "--directory";
    if (!options.log.empty())
        return "--log";
    if (options.format != view_format::text && options.format != view_format::json)
        return "--format=" + std::string(view_format_name(options.format));
    return {};
}

static std::string as_folder(const std::string& folder) {
    return folder.back() == '/' ? folder : folder + "/";
}

int run_diff(const parse_result& parsed, diagnostics& d) {
    const std::vector<std::string>& args = parsed.positional;
    if (args.size() < 3 || args.size() > 5) {
        say_command_line_refused(d, "kobril: diff needs two folders: kobril diff OLD NEW "
                                    "[FIRSTSCRIPT [ADDITIONALSCRIPTSFILE]]");
        return 2;
    }
    if (const std::string option = refused_option(parsed.options); !option.empty()) {
        say_command_line_refused(d, "kobril: diff takes no " + option);
        return 2;
    }
    run_options options = parsed.options;
    options.first_script = args.size() > 3 ? args[3] : "main";
    // The positional arguments were read as a run's: diff reads its own.
    if (args.size() > 4) {
        options.scripts_file = args[4];
        options.scripts_file_named = false;
    } else if (!options.scripts_file_named) {
        options.scripts_file.clear();
    }
    // Every line a place may quote is kept, as for a question whose name is in every text.
    options.query = query_kind::callers;
    options.query_name.clear();
    const int processors = available_processors();
    options.jobs = options.jobs > 0 ? std::min(options.jobs, processors) : processors;
    // Standard output holds the changes alone; what stops a version is said on standard error.
    d.quiet = true;
    d.text_view = false;
    d.problems = false;
    d.live = false;
    const std::string folders[2] = {args[1], args[2]};
    for (const std::string& folder : folders) {
        struct stat info;
        if (folder.empty() || stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
            say_directory_unusable(d, folder, folder.empty() || errno == 0 ? ENOTDIR : errno);
            return 2;
        }
    }
    // Both models live to the end of the run, given back whole at exit as a run's model is.
    cross_reference* models[2] = {new cross_reference, new cross_reference};
    script_sources* sources[2] = {new script_sources, new script_sources};
    bool read[2] = {false, false};
    // The two versions are read at once, the old on a thread of its own: each reads on every
    // core, and what each does on one thread alone (recording, linking) overlaps the other's.
    const auto analyze_version = [&](int i) {
        models[i]->keep_line_texts = false;
        real_file_system fs(folders[i]);
        worker_pool pool(options.jobs);
        read[i] = analyze_application(*models[i], fs, d, options, sources[i], &pool);
    };
    // A thread of the main thread's stack, which takes none of the signals.
    struct old_job {
        decltype(analyze_version)* analyze;
        std::exception_ptr failed;
    } job{&analyze_version, nullptr};
    const auto start = [](void* arg) -> void* {
        auto& j = *static_cast<old_job*>(arg);
        try {
            (*j.analyze)(0);
        } catch (...) {
            j.failed = std::current_exception();
        }
        return nullptr;
    };
    // Each analysis gives memory back with malloc_trim. The C library sets its allocator up on
    // first use, and two first uses at once race; under a sanitizer, whose allocator replaces
    // it, malloc_trim is that first use. Made here, before the threads.
    malloc_trim(0);
    std::vector<pthread_t> old_reader = start_unsignalled_threads(2, VERSION_STACK, start, &job);
    const auto join = [&] {
        for (const pthread_t t : old_reader)
            pthread_join(t, nullptr);
    };
    try {
        // A thread the system would not start: the old version is read here, after the new.
        if (old_reader.empty())
            analyze_version(0);
        analyze_version(1);
    } catch (...) {
        join();
        throw;
    }
    join();
    if (job.failed)
        std::rethrow_exception(job.failed);
    for (int i = 0; i < 2; ++i) {
        if (!read[i]) {
            std::fprintf(d.err, "kobril: diff: %s could not be read\n", folders[i].c_str());
            return 2;
        }
    }
    const diff_version old_version{*models[0], *sources[0], as_folder(folders[0])};
    const diff_version new_version{*models[1], *sources[1], as_folder(folders[1])};
    diff_options shown;
    shown.json = options.format == view_format::json;
    std::size_t changes = 0;
    {
        output out(stdout);
        changes = write_diff(old_version, new_version, shown, out);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say_report_unwritten(d);
        return 2;
    }
    return changes > 0 ? 1 : 0;
}
