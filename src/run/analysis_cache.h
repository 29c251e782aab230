// What one analysis of a folder keeps of each script file it read, so that the next analysis
// of the same folder reads and scans again only the files that changed, and replays the rest.
#pragma once

#include "run/run_loop.h"
#include "run/script_reader.h"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// A file's scan as an analysis kept it. What a scan holds depends on the file's bytes and the
// naming alone, never on which script named it or when: the model is made from it again in
// the order of the new run's queue, every message with it.
struct cached_script {
    std::unique_ptr<const script_scan> scan;
    bool used = false; // by the analysis under way
};

// One caller's cache, handed to one analysis at a time (not to two at once). Empty, it makes
// the analysis a fresh one that fills it. A file is kept by the path it was read by: what
// `script_entry::file` says, the path found on disk relative to the file system's root (for
// instance "lib/Tools.SC"). The texts of the files are kept too only when the analysis keeps
// the lines a query may quote (`script_sources`); otherwise the scans alone.
struct analysis_cache {
    std::unordered_map<std::string, cached_script> files;
    std::shared_ptr<name_atoms> atoms;        // where the kept scans' facts name what they name
    proc_naming naming = proc_naming::report; // what the kept scans were made with
    bool texts = false;                       // each kept scan holds its file's bytes
    // Of the last analysis: files replayed from the cache, and files read and scanned.
    std::size_t replayed = 0;
    std::size_t scanned = 0;
};

// What changed in the folder since the analysis that filled the cache. The bytes of a file
// come from the file system the analysis is given, so a caller that lays texts over the files
// (an editor's unsaved documents) does so in its file system, and names here each file whose
// text it changed, laid over or took away since the cache was filled, as well as each file
// that changed on disk. A file made or removed needs no mention for the references to it:
// every analysis lists the folders again and resolves each reference anew. A file not named
// here is taken as it was kept, without being read.
struct analysis_changes {
    bool everything = false;        // nothing is reused: every file is read again
    std::vector<std::string> paths; // as in the cache: the `script_entry::file` of each
};

// As analyze_application (run_loop.h), replaying from cache every file kept there and not
// named in changes, and keeping in cache what this analysis read: afterwards it holds exactly
// the files this analysis used. The model, the messages and every view are the same, byte for
// byte, as a fresh analysis of the folder as it is now. A cache filled under another naming,
// or without the texts sources needs, is emptied first. While few files need reading, they are
// read on the calling thread alone; the replay itself is the run's serial part.
bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options, analysis_cache& cache,
                         const analysis_changes& changes, script_sources* sources = nullptr);
