// The program's frame: start-up, the run loop over the script queue, then link and report.
#include "run/run_loop.h"

#include "common/dos_files.h"
#include "report/view.h"
#include "run/additional_scripts.h"
#include "run/unused_scripts.h"
#include "scan/recognizer.h"
#include "scan/recording.h"
#include "xref/link_pass.h"
#include "xref/script_queue.h"

#include <cstdio>
#include <string>

namespace {

// What one run holds while it reads.
struct run_state {
    run_state(cross_reference& model, file_system& fs, diagnostics& d)
        : xref(model), files(fs), diag(d), rec{model, queue, files, d, {}, {}, {}} {}

    cross_reference& xref;
    dos_files files;
    script_queue queue;
    diagnostics& diag;
    recorder rec;
    std::string text;  // the script being read
    std::string found; // its file, as found on disk
    scan_events events;
    scanner scan;
};

// Reads one queued script; false when it cannot be opened.
bool scan_script(run_state& run, const std::string& name) {
    const std::string file_name = script_file_name(name);
    const read_status status = read_dos_file(run.files, file_name, run.text, run.found);
    if (status == read_status::unopened) {
        say_script_unopened(run.diag, file_name);
        return false;
    }
    say_processing(run.diag, name);
    begin_script(run.rec, name);
    run.events.events.clear();
    run.events.text.clear();
    open_scanner(run.scan, run.text, run.events);
    recognize_script(run.scan);
    record_events(run.rec, run.events);
    script_entry* entry = run.xref.scripts.lookup_fold(run.xref.names.fold(run.rec.at.script));
    if (entry != nullptr && entry->file.empty())
        entry->file = run.found;
    if (status == read_status::failed) {
        say_read_error(run.diag);
        if (entry != nullptr)
            entry->read_failed = true;
        return true;
    }
    if (entry != nullptr)
        entry->lines = run.events.lines;
    say_line_count(run.diag, run.events.lines);
    return true;
}

} // namespace

bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options) {
    run_state run(xref, fs, d);
    std::string first = options.first_script;
    cut_at_dot(first);
    enqueue_if_absent(run.queue, first);
    add_first_script(xref, first);
    if (!options.scripts_file.empty())
        read_additional_scripts(run.rec, options.scripts_file);

    // Scripts queued while one is read are scanned in their turn.
    for (std::size_t i = 0; i < run.queue.names.size(); ++i) {
        if (!scan_script(run, std::string(run.queue.names[i])))
            return false;
    }
    link_calls(xref);
    list_unused_scripts(xref, run.files, run.queue);
    return true;
}

int run_kobril(int argc, char** argv) {
    diagnostics d;
    const parse_result parsed = parse_command_line(argc, argv);
    if (parsed.outcome == parse_outcome::usage) {
        say_usage(d);
        return 0;
    }
    const run_options& options = parsed.options;
    d.log = std::fopen("Kobril.err", "w+");
    if (d.log == nullptr)
        say_log_unavailable(d);

    real_file_system fs(options.directory);
    cross_reference xref;
    const bool analyzed = analyze_application(xref, fs, d, options);
    close_log(d);
    if (!analyzed)
        return 1;
    {
        output out(stdout);
        write_view(xref, {options.format, options.width, options.focus, options.depth}, out);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say_report_unwritten(d);
        return 1;
    }
    return 0;
}
