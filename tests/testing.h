// Helpers for the unit tests: scripts fed as text, a file system held in memory, scratch
// folders under the system's temporary directory, whole runs in the process.
#pragma once

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "run/options.h"
#include "scan/recording.h"
#include "scan/scanner.h"
#include "xref/cross_reference.h"

#include <cstdio>
#include <map>
#include <string>
#include <string_view>
#include <vector>

using names = std::vector<std::string>;
// Every name of the set in order, blank ones included.
names names_of(const cross_reference& xref, const name_set& set);

// The model as lists, for expectations: entry names in order, and the calls and callers of an
// entry ({"<no entry NAME>"} when it has none, so that a comparison shows it).
names script_names(const cross_reference& xref);
names procedure_names(const cross_reference& xref);
names unresolved_script_names(const cross_reference& xref);
names calls_of_script(const cross_reference& xref, std::string_view name);
names callers_of_script(const cross_reference& xref, std::string_view name);
names calls_of_proc(const cross_reference& xref, std::string_view name);
names callers_of_unresolved(const cross_reference& xref, std::string_view name);

// What the recognizer reports of text, read as a whole script.
scan_events scan_text(std::string_view text, proc_naming naming = proc_naming::report);

// Where the source classes of text part from the scanner, said; empty when they agree: the
// calls it reports are exactly the words in code followed by "(", and every literal,
// definition, ENDPROC and problem it reports lies at a span of its class.
std::string source_classes_disagreement(std::string_view text, proc_naming naming);

// A file system held in memory: paths as the run asks for them ("menu.sc", "lib/util.sc",
// "." for the current folder), folders made as files are added.
struct memory_file_system final : file_system {
    struct file {
        std::string bytes;
        bool read_fails = false; // the bytes are read, then a read fails
    };
    void add_file(const std::string& path, std::string bytes, bool read_fails = false);
    void add_folder(const std::string& path);
    void add_other(const std::string& path); // a device or a pipe

    bool list_folder(const std::string& path, std::vector<directory_entry>& entries) override;
    entry_kind kind_of(const std::string& path) override;
    read_status read_file(const std::string& path, std::string& bytes) override;
    bool current_directory_known() override { return directory_known; }

    std::map<std::string, file> files;
    std::vector<std::pair<std::string, entry_kind>> entries; // in listing order, by full path
    bool directory_known = true;
};

// Text written to a stream, read back when the test asks.
struct captured_stream {
    captured_stream();
    ~captured_stream();
    captured_stream(const captured_stream&) = delete;
    captured_stream& operator=(const captured_stream&) = delete;
    std::string text(); // everything written so far
    FILE* stream;
};

// What the run loop holds while main is read: a file system in memory, a fresh model and
// queue, messages kept, and a recorder over them. Files must be added before the first
// reference, since a listing is read once.
struct recording_run {
    recording_run();
    recording_run(const recording_run&) = delete;
    recording_run& operator=(const recording_run&) = delete;

    names queued() const { return names(queue.names.begin(), queue.names.end()); }
    std::string text_of(std::uint32_t id) const {
        return id == NO_NAME ? "" : std::string(xref.names.text(id));
    }

    memory_file_system fs;
    cross_reference xref;
    script_queue queue;
    dos_files files{fs};
    captured_stream out, err, log;
    diagnostics diag;
    recorder rec{xref, queue, files, diag};
};

// One whole run in the process, as kobril would do it, with every output kept.
struct run_outcome {
    int status = 0;
    std::string out; // standard output: the view, or the message that stopped the run
    std::string err;
    std::string log;
};
// Runs the options over fs; the log goes to a scratch file.
run_outcome run_in_process(file_system& fs, const run_options& options);
// The same, keeping the model.
run_outcome run_in_process(file_system& fs, const run_options& options, cross_reference& xref);

// A fresh empty folder under the system's temporary directory, removed with the object.
struct scratch_dir {
    scratch_dir();
    ~scratch_dir();
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    // Writes a file below the folder, byte for byte, making its folders.
    void write(const std::string& name, std::string_view bytes) const;
    std::string path; // ends without "/"
};

std::string read_file(const std::string& path);
