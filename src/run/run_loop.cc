// The program's frame: start-up, the run loop over the script queue, then link and report.
#include "run/run_loop.h"

#include "run/analysis_cache.h"

#include "common/dos_files.h"
#include "common/version.h"
#include "report/focus.h"
#include "report/query_writer.h"
#include "report/text_encoding.h"
#include "report/tree_writer.h"
#include "report/view.h"
#include "run/additional_scripts.h"
#include "run/diff_command.h"
#include "run/kept_lines.h"
#include "run/loose_places.h"
#include "run/output_file.h"
#include "run/script_reader.h"
#include "run/site_folder.h"
#include "run/site_output.h"
#include "run/unused_scripts.h"
#include "scan/recording.h"
#include "xref/link_pass.h"
#include "xref/liveness.h"
#include "xref/script_queue.h"

#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// How much of a name a message shows: a name may be thousands of bytes long.
constexpr std::size_t MESSAGE_NAME_BYTES = 200;

// What one run holds while it reads.
struct run_state {
    // keep_text: the lines a query may quote are kept; chosen: each on the thread that scans
    // its script, which then keeps none of the script's bytes.
    run_state(cross_reference& model, file_system& fs, dos_files* given, diagnostics& d, int jobs,
              bool keep_text, std::shared_ptr<name_atoms> names, const line_filter& lines,
              bool chosen)
        : xref(model), own_files(fs), files(given != nullptr ? *given : own_files), diag(d),
          rec(model, queue, files, d), atoms(std::move(names)), filter(lines),
          reader(files, jobs, model.naming, keep_text && !chosen, atoms.get(), true,
                 chosen ? &filter : nullptr) {}

    cross_reference& xref;
    dos_files own_files; // unless the caller lends its own, to look files up after the run
    dos_files& files;
    script_queue queue;
    diagnostics& diag;
    recorder rec;
    std::shared_ptr<name_atoms> atoms; // the facts' names, shared with every worker
    line_filter filter;                // which lines a query's answer may quote
    script_reader reader;              // last: its workers stop before what they read from goes
    script_scan scan;                  // the script being recorded
    script_sources* sources = nullptr; // keeps those lines
    analysis_cache* cache = nullptr;   // the scans kept from the last analysis, and for the next
    std::unordered_set<std::string> changed; // files of the cache read again all the same
};

// The scan kept for the script name, if its file is kept and unchanged; null otherwise.
const script_scan* replayed_scan(run_state& run, const std::string& name) {
    if (run.cache == nullptr || run.cache->files.empty())
        return nullptr;
    const auto& posix = find_dos_path(run.files, script_file_name(name));
    if (!posix || run.changed.contains(*posix))
        return nullptr;
    const auto kept = run.cache->files.find(*posix);
    if (kept == run.cache->files.end())
        return nullptr;
    kept->second.used = true;
    return kept->second.scan.get();
}

// Keeps the scan just recorded for the next analysis; the run takes a new one to read into. A
// file whose read failed is read again next time.
void keep_scan(run_state& run) {
    if (run.cache == nullptr || run.scan.status != read_status::read)
        return;
    auto scan = std::make_unique<script_scan>();
    std::swap(*scan, run.scan);
    cached_script& kept = run.cache->files[scan->found];
    kept.scan = std::move(scan);
    kept.used = true;
}

bool record_scan(run_state& run, const std::string& name, const script_scan& scan);

// Reads the queued script at position, or takes its kept scan, and records it; false when it
// cannot be opened.
bool scan_script(run_state& run, std::size_t position) {
    const std::string name = run.queue.names[position];
    const script_scan* kept = replayed_scan(run, name);
    if (kept != nullptr) {
        ++run.cache->replayed;
    } else {
        take_script_scan(run.reader, position, name, run.scan);
        if (run.cache != nullptr)
            ++run.cache->scanned;
    }
    const script_scan& scan = kept != nullptr ? *kept : run.scan;
    const bool recorded = record_scan(run, name, scan);
    if (kept == nullptr)
        keep_scan(run);
    return recorded;
}

// Records the scan of the script name; false when it could not be opened.
bool record_scan(run_state& run, const std::string& name, const script_scan& scan) {
    if (scan.status == read_status::unopened) {
        say_script_unopened(run.diag, script_file_name(name));
        return false;
    }
    say_processing(run.diag, name);
    begin_script(run.rec, name);
    // Every scan of the run comes with its facts, its names in the run's atoms.
    assert(scan.facts_made);
    replay_facts(run.rec, scan.events, scan.facts);
    script_entry* entry = run.xref.scripts.lookup_fold(run.xref.names.fold(run.rec.at.script));
    if (entry != nullptr && entry->file.empty())
        entry->file = scan.found;
    if (run.sources != nullptr) {
        const std::uint32_t fold = run.xref.names.fold(run.rec.at.script);
        // Lines are chosen as the script is read only for a scan of this run, not a kept one.
        assert(!scan.lines_chosen || &scan == &run.scan);
        if (scan.lines_chosen)
            take_lines(*run.sources, fold, run.scan.lines);
        else
            keep_script_lines(run.filter, *run.sources, fold, name, scan.events, scan.text);
    }
    if (scan.status == read_status::failed) {
        say_read_error(run.diag);
        if (entry != nullptr)
            entry->read_failed = true;
        return true;
    }
    if (entry != nullptr)
        entry->lines = scan.events.lines;
    say_line_count(run.diag, scan.events.lines);
    return true;
}

} // namespace

static bool read_application(run_state& run, const run_options& options, script_sources* sources,
                             std::vector<std::string>& entry_points);
static bool shows_dead_code(const run_options& options, const diagnostics& d);

// A replay reads what changed on the calling thread while that is this few files: workers
// would read ahead the files kept as well.
constexpr std::size_t FEW_CHANGES = 16;

// files: where the run finds its files, and keeps what it found; null: a dos_files of its own.
static bool analyze(cross_reference& xref, file_system& fs, diagnostics& d,
                    const run_options& options, script_sources* sources, analysis_cache* cache,
                    const analysis_changes* changes, worker_pool* pool,
                    dos_files* files = nullptr) {
    int jobs = options.jobs > 0 ? options.jobs : available_processors();
    if (cache != nullptr) {
        if (changes->everything || cache->naming != options.naming ||
            (sources != nullptr && !cache->texts) || changes->paths.size() > FEW_CHANGES)
            cache->files.clear();
        cache->naming = options.naming;
        cache->texts = sources != nullptr;
        cache->replayed = 0;
        cache->scanned = 0;
        for (auto& [path, kept] : cache->files)
            kept.used = false;
        if (!cache->files.empty())
            jobs = 1;
    }
    // The recorder and every scanner name procedures as the model says.
    xref.naming = options.naming;
    std::shared_ptr<name_atoms> atoms;
    if (cache != nullptr) {
        if (cache->files.empty() || cache->atoms == nullptr)
            cache->atoms = std::make_shared<name_atoms>();
        atoms = cache->atoms;
    } else {
        atoms = std::make_shared<name_atoms>();
    }
    std::vector<std::string> entry_points;
    {
        // A kept scan may be replayed for another question: it keeps its bytes, not its lines.
        const line_filter filter = make_line_filter(options);
        const bool chosen = sources != nullptr && cache == nullptr && lines_chosen_alone(filter);
        run_state run(xref, fs, files, d, jobs, sources != nullptr, std::move(atoms), filter,
                      chosen);
        run.sources = sources;
        run.cache = cache;
        run.rec.resolve_again = cache != nullptr && !cache->files.empty();
        if (cache != nullptr)
            run.changed.insert(changes->paths.begin(), changes->paths.end());
        const bool analyzed = read_application(run, options, sources, entry_points);
        // What this analysis did not use is dropped: the cache holds no file the folder lost.
        if (cache != nullptr)
            std::erase_if(cache->files, [](const auto& kept) { return !kept.second.used; });
        if (!analyzed)
            return false;
    }
    // The readers, the atoms and the folder's listing are gone, but what they held lies free
    // in the workers' arenas, where the link would not take all of it back: it goes back to
    // the system before the link grows the model.
    malloc_trim(0);
    if (pool != nullptr) {
        link_calls(xref, pool);
    } else {
        worker_pool own(options.jobs > 0 ? options.jobs : available_processors());
        link_calls(xref, &own);
    }
    // The text report and the tags show no dead code: a run that writes one to a file or pipe
    // does not look for it.
    if (shows_dead_code(options, d))
        mark_dead_code(xref, entry_points);
    return true;
}

bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options, script_sources* sources, worker_pool* pool) {
    return analyze(xref, fs, d, options, sources, nullptr, nullptr, pool);
}

bool analyze_application(cross_reference& xref, file_system& fs, diagnostics& d,
                         const run_options& options, analysis_cache& cache,
                         const analysis_changes& changes, script_sources* sources) {
    return analyze(xref, fs, d, options, sources, &cache, &changes, nullptr);
}

// Whether the run reads dead code: the text report and the tags read it only on a terminal.
static bool shows_dead_code(const run_options& options, const diagnostics& d) {
    return options.dead_code || options.query != query_kind::none || d.live ||
           options.format == view_format::json || options.format == view_format::dot ||
           options.format == view_format::html || options.format == view_format::site;
}

// Reads the application into run's model, and lists the scripts it left unused; the entry
// points are the scripts of the folder started as the first script is.
static bool read_application(run_state& run, const run_options& options, script_sources* sources,
                             std::vector<std::string>& entry_points) {
    cross_reference& xref = run.xref;
    diagnostics& d = run.diag;
    std::string first = options.first_script;
    cut_at_dot(first);
    enqueue_if_absent(run.queue, first);
    add_first_script(xref, first);
    if (!options.scripts_file.empty()) {
        std::string text;
        if (!read_additional_scripts(run.rec, options.scripts_file, options.scripts_file_named,
                                     sources != nullptr ? &text : nullptr))
            return false;
        if (sources != nullptr) {
            sources->additional_file = options.scripts_file;
            keep_every_line(*sources, keep_name(xref.names, COMMAND_LINE), text);
        }
    }
    // Every script of the folder is an entry point, started as the first script is.
    if (options.all) {
        std::vector<skipped_script> skipped;
        std::vector<std::string> names = folder_scripts(run.files, &skipped);
        for (const skipped_script& file : skipped)
            say_script_skipped(d, file.name, file.reason);
        for (std::string& name : names) {
            if (!enqueue_if_absent(run.queue, name))
                continue;
            name_set_insert(xref.names, xref.scripts.entry_of(xref.names, name).called_by, USER);
            entry_points.push_back(std::move(name));
        }
    }

    // The text report and the tags read no list of the entry graph.
    xref.graph_wanted.statements = shows_dead_code(options, d);
    xref.graph_wanted.stated_by = options.query == query_kind::tree && options.reverse;
    xref.graph_wanted.made = !options.focus.empty() || options.format == view_format::dot;

    // Scripts queued while one is read are scanned in their turn; the reader learns of each
    // as it is queued, to read it ahead.
    std::size_t expected = 0;
    for (std::size_t i = 0; i < run.queue.names.size(); ++i) {
        expect_scripts(run.reader, run.queue.names, expected, run.queue.names.size());
        expected = run.queue.names.size();
        if (!scan_script(run, i))
            return false;
    }
    // The names the facts interned are the model's now; a cache keeps them for the next run.
    stop_reading(run.reader);
    if (run.cache == nullptr)
        run.atoms.reset();
    run.scan = {};
    list_unused_scripts(xref, run.files, run.queue);
    return true;
}

// The steps of run_kobril, defined below it.
static int say_standard_output_status(diagnostics& d);
static int directory_error(const std::string& directory);
static std::string in_directory(const std::string& directory, const char* name);
static FILE* open_log(const std::string& path, const output_file& file);
static int threads_for(int jobs);
static int threads_for_folder(const std::string& directory, int jobs);
// What the run writes: the view, or the answer to a query.
struct written {
    worker_pool& pool;
    const view_options& view;
    const run_options& options;
    const script_sources& sources;
    const std::vector<entry_id>& roots;    // the entries the query asks about
    const std::vector<loose_place>& loose; // the places of unused script files it answers with
};
static void write_output(const cross_reference& xref, const written& w, output& out);
static int write_view_to_file(diagnostics& d, const cross_reference& xref, const written& w,
                              output_file& file, const real_file_system& fs);
static bool find_query_roots(diagnostics& d, const cross_reference& xref,
                             const run_options& options, std::vector<entry_id>& roots);
static void find_loose_places(diagnostics& d, const cross_reference& xref, dos_files& files,
                              const run_options& options, const std::vector<entry_id>& roots,
                              std::vector<loose_place>& loose, worker_pool& pool);
static std::string path_prefix(const run_options& options);
static query_options query_options_of(const cross_reference& xref, const run_options& options);
static void say_query_notes(diagnostics& d, const cross_reference& xref,
                            const script_sources& sources, const run_options& options,
                            const std::vector<entry_id>& roots);
static void say_run_summary(diagnostics& d, const cross_reference& xref);

int run_kobril(int argc, char** argv, cross_reference& xref, diagnostics& d,
               temp_file_notice& notice, temp_file_notice& log_notice) {
    // Until the command line names the view, memory that runs out is said on standard error:
    // standard output may be meant for a document.
    d.text_view = false;
    const parse_result parsed = parse_command_line(argc, argv);
    switch (parsed.outcome) {
    case parse_outcome::usage:
        say_usage(d);
        return 0;
    case parse_outcome::help:
        say_help(d);
        return say_standard_output_status(d);
    case parse_outcome::version:
        say_version(d, kobril_version);
        return say_standard_output_status(d);
    case parse_outcome::error:
        say_command_line_refused(d, parsed.message);
        return 2;
    case parse_outcome::run:
        break;
    }
    if (names_diff(parsed))
        return run_diff(parsed, d);
    run_options options = parsed.options;
    // Unless told, no more threads than the folder gives work to.
    options.jobs = parsed.options.jobs > 0
                       ? threads_for(options.jobs)
                       : threads_for_folder(options.directory, threads_for(options.jobs));
    const bool query = options.query != query_kind::none;
    // An answer is what a query is read for: the progress would bury it.
    d.quiet = options.quiet || query;
    // Standard output holds the answer alone, whatever stops the query; the problem
    // statements would bury it, and are said only when asked for.
    d.text_view = options.format == view_format::text && !query;
    d.problems = !query || options.problems;
    // On a terminal each script is shown as it is read; into a file or pipe, one large write.
    d.live = isatty(fileno(d.err)) != 0;

    if (!options.directory.empty()) {
        if (const int reason = directory_error(options.directory); reason != 0) {
            say_directory_unusable(d, options.directory, reason);
            return 1;
        }
    }
    // Before anything is read, so that a file that cannot be written costs no run; its path
    // stays relative to where kobril was started, whatever the directory.
    output_file file;
    file.notice = &notice;
    site_folder folder;
    folder.notice = &notice;
    const bool site = options.format == view_format::site;
    if (site && !check_site_folder(folder, options.output)) {
        if (folder.refused)
            say_site_refused(d, options.output);
        else
            say_output_unwritable(d, options.output, folder.error);
        return 1;
    }
    if (!site && !options.output.empty() && !open_output_file(file, options.output)) {
        say_output_unwritable(d, options.output, file.error);
        return 1;
    }

    // A question changes nothing in the application's folder: it writes no log. The log the
    // user names is written beside it and renamed over it once complete, as the view is; it
    // must be writable before anything is read.
    output_file log_file;
    log_file.notice = &log_notice;
    if (!options.log.empty()) {
        if (!open_output_file(log_file, options.log)) {
            say_output_unwritable(d, options.log, log_file.error);
            return 1;
        }
        d.log = log_file.stream;
    } else if (!query && !options.no_log) {
        d.log = open_log(in_directory(options.directory, "Kobril.err"), file);
        if (d.log == nullptr)
            say_log_unavailable(d);
    }

    real_file_system fs(options.directory);
    // The file the view replaces must not be one the run reads: it would lose what it held.
    fs.watching = file.replaces;
    fs.watched_device = file.device;
    fs.watched_inode = file.inode;
    fs.watching_log = log_file.replaces;
    fs.watched_log_device = log_file.device;
    fs.watched_log_inode = log_file.inode;
    script_sources sources;
    // The link and the view are made on every thread.
    worker_pool pool(options.jobs);
    // The text report and the tags read the lists alone, and only the tags the definitions'
    // lines: the rest is not kept.
    const bool lists_alone =
        (options.format == view_format::text || options.format == view_format::tags) && !query &&
        options.focus.empty() && !shows_dead_code(options, d);
    xref.keep_references = !lists_alone;
    xref.keep_line_texts = options.format == view_format::tags;
    // A query's files are found again for the answer, the folder listed once; what it holds
    // goes once the answer has them. Any other run lets go of the listing before the link.
    std::unique_ptr<dos_files> files;
    if (query)
        files = std::make_unique<dos_files>(fs);
    const bool analyzed = analyze(xref, fs, d, options, query ? &sources : nullptr, nullptr,
                                  nullptr, &pool, files.get());
    // The view is still written whole: the log is the lesser loss, but no success.
    bool logged = true;
    if (!options.log.empty()) {
        d.log = nullptr; // the file's own stream, closed by the commit
        // A script or the additional scripts file keeps what it held.
        if (fs.watched_log_read.load()) {
            discard_output_file(log_file);
            say_output_is_input(d, options.log);
            logged = false;
        } else {
            logged = commit_output_file(log_file);
            if (!logged)
                say_output_unwritable(d, options.log, log_file.error);
        }
    } else {
        logged = close_log(d);
        if (!logged)
            say_log_unwritten(d);
    }
    if (!analyzed)
        return 1;
    // The command line lets a focus through only with a view it narrows.
    if (!options.focus.empty() && !focus_known(xref, options.focus)) {
        say_focus_unknown(d, visible_text(options.focus, MESSAGE_NAME_BYTES));
        return 2;
    }
    std::vector<entry_id> roots;
    std::vector<loose_place> loose;
    if (query) {
        if (!find_query_roots(d, xref, options, roots)) {
            // A name this naming has not may be one the other has: said with the option.
            const std::string note = other_naming_note(
                xref, sources, query_options_of(xref, options), options.query_name);
            if (!note.empty()) {
                output err(d.err);
                err.put(note);
            }
            return 1;
        }
        say_query_notes(d, xref, sources, options, roots);
        find_loose_places(d, xref, *files, options, roots, loose, pool);
    }
    files.reset();
    if (site) {
        const int status = write_site(d, xref, fs, folder, options.jobs);
        if (status == 0)
            say_run_summary(d, xref);
        return status != 0 ? status : logged ? 0 : 1;
    }
    const view_options view = view_options_of(options);
    const written w{pool, view, options, sources, roots, loose};
    if (!options.output.empty()) {
        const int status = write_view_to_file(d, xref, w, file, fs);
        if (status == 0)
            say_run_summary(d, xref);
        return status != 0 ? status : logged ? 0 : 1;
    }
    {
        output out(stdout);
        write_output(xref, w, out);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
        say_report_unwritten(d);
        return 1;
    }
    say_run_summary(d, xref);
    return logged ? 0 : 1;
}

// The entries a query asks about; false, said, when its name names none or several scripts by
// their last path part. A name as an answer gave it may begin with the folder run in.
static bool find_query_roots(diagnostics& d, const cross_reference& xref,
                             const run_options& options, std::vector<entry_id>& roots) {
    if (options.query == query_kind::dead)
        return true;
    // Every entry point is a root: the first script, the additional scripts file's, --all's.
    if (options.query == query_kind::tree && options.query_name.empty()) {
        roots = entry_points(xref);
        return true;
    }
    const std::string& name = options.query_name;
    // The names the report prints for no entry: each answers for what it stands for.
    if (const entry_type pseudo = pseudo_entry(name); pseudo != entry_type::none) {
        if (options.query == query_kind::tree)
            roots = scripts_started_by(xref, pseudo);
        else
            roots.push_back({pseudo, NO_FOLD});
        if (options.query == query_kind::callers || options.query == query_kind::references)
            say_pseudo_uncalled(d, entry_type_name(pseudo), options.query_option);
        return true;
    }
    if (name_compare(name, "*NONE*") == 0) {
        say_pseudo_uncalled(d, "*NONE*", options.query_option);
        return true;
    }
    name_match match = match_name(xref, name);
    const std::string prefix = path_prefix(options);
    // DOS takes "\" for "/": the folder may be written either way.
    std::string slashed = name;
    std::replace(slashed.begin(), slashed.end(), '\\', '/');
    if (match.found.empty() && match.candidates.empty() && !prefix.empty() &&
        slashed.size() > prefix.size() && slashed.starts_with(prefix))
        match = match_name(xref, std::string_view(name).substr(prefix.size()));
    roots = std::move(match.found);
    if (!roots.empty())
        return true;
    std::vector<std::string> names;
    if (!match.candidates.empty()) {
        for (const entry_id& e : match.candidates)
            names.push_back(visible_text(entry_name(xref, e), MESSAGE_NAME_BYTES));
        say_query_name_ambiguous(d, visible_text(name, MESSAGE_NAME_BYTES), names);
        return false;
    }
    for (const std::string& closest : closest_names(xref, name))
        names.push_back(visible_text(closest, MESSAGE_NAME_BYTES));
    say_query_name_unknown(d, visible_text(name, MESSAGE_NAME_BYTES), names);
    return false;
}

// The query's options for its answer.
static query_options query_options_of(const cross_reference& xref, const run_options& options) {
    query_options query;
    query.kind = options.query;
    // A tree from the entry points asks about the first script, though no name was given.
    query.name = options.query == query_kind::tree && options.query_name.empty()
                     ? xref.first_script
                     : options.query_name;
    query.json = options.format == view_format::json;
    query.reverse = options.reverse;
    query.depth = options.depth_given ? options.depth : -1;
    query.path_prefix = path_prefix(options);
    return query;
}

// What the answer on standard output cannot say: what the name is in the other naming, and
// where a --definition that finds no PROC is called.
static void say_query_notes(diagnostics& d, const cross_reference& xref,
                            const script_sources& sources, const run_options& options,
                            const std::vector<entry_id>& roots) {
    if ((options.query == query_kind::dead || options.query_name.empty()) && !options.problems)
        return;
    const query_options query = query_options_of(xref, options);
    output err(d.err);
    if (options.problems)
        write_reserved_procedures(xref, sources, query, err);
    const std::string note = options.query_name.empty()
                                 ? std::string()
                                 : other_naming_note(xref, sources, query, options.query_name);
    if (!note.empty())
        err.put(note);
    if (options.query == query_kind::definition && !options.query_name.empty())
        write_undefined_notes(xref, sources, query, roots, err);
}

// What the query answers of the unused script files, which the model holds no place of: line 1
// of each for --dead and --definition, the references one makes for --callees, which it is
// read for. Nothing calls or names one: that is said.
static void find_loose_places(diagnostics& d, const cross_reference& xref, dos_files& files,
                              const run_options& options, const std::vector<entry_id>& roots,
                              std::vector<loose_place>& loose, worker_pool& pool) {
    // A model made by hand may list no files: the name's own is taken.
    const auto file_of_unused = [&](std::size_t i) {
        return i < xref.unused_files.size() ? xref.unused_files[i]
                                            : script_file_name(xref.unused_scripts[i]);
    };
    if (options.query == query_kind::dead) {
        // Each file read on a thread of the pool into its own place: the order is the list's.
        loose.resize(xref.unused_scripts.size());
        parallel_for(&pool, loose.size(), 1, [&](std::size_t first, std::size_t last) {
            for (std::size_t i = first; i < last; ++i)
                unused_first_line(files, xref.unused_scripts[i], file_of_unused(i),
                                  place_kind::unused_file, loose[i]);
        });
        return;
    }
    for (const entry_id& root : roots) {
        if (root.type != entry_type::unused_script)
            continue;
        const std::string& name = xref.unused_scripts[root.fold];
        const std::string file = file_of_unused(root.fold);
        loose_place place;
        switch (options.query) {
        case query_kind::definition:
            if (unused_first_line(files, name, file, place_kind::unused_file, place))
                loose.push_back(std::move(place));
            break;
        case query_kind::callees:
            unused_references(files, options.naming, name, file, loose);
            break;
        case query_kind::callers:
        case query_kind::references:
        case query_kind::tree:
            say_nothing_reaches(d, visible_text(path_prefix(options) + file, MESSAGE_NAME_BYTES));
            break;
        case query_kind::none:
        case query_kind::dead:
            break;
        }
    }
}

// The folder the run was told to run in, as given, ending in "/"; empty for the current one.
static std::string path_prefix(const run_options& options) {
    if (options.directory.empty())
        return {};
    return options.directory.back() == '/' ? options.directory : options.directory + "/";
}

static void write_output(const cross_reference& xref, const written& w, output& out) {
    const run_options& options = w.options;
    if (options.query == query_kind::none) {
        write_view(xref, w.view, out, &w.pool);
        return;
    }
    const query_options query = query_options_of(xref, options);
    if (options.query == query_kind::dead)
        write_dead_code(xref, w.sources, query, w.loose, out);
    else if (options.query == query_kind::tree)
        write_tree(xref, w.sources, query, w.roots, out);
    else
        write_places(xref, w.sources, query, w.roots, w.loose, out);
}

// On a terminal only: a file or pipe gets exactly the run's messages.
static void say_run_summary(diagnostics& d, const cross_reference& xref) {
    if (!d.live)
        return;
    const dead_count dead = count_dead_code(xref);
    say_summary(d, xref.scripts.size(), xref.procs.size(),
                xref.unresolved_scripts.size() + xref.unresolved_procs.size(), xref.problems.size(),
                static_cast<std::size_t>(dead.scripts + dead.procedures));
}

// As many threads as asked, but no more than there are processors to run them: each costs
// address space, and one that waits for a processor reads nothing sooner.
static int threads_for(int jobs) {
    const int processors = available_processors();
    return jobs > 0 ? std::min(jobs, processors) : processors;
}

// What one thread reads in a few milliseconds: a folder of fewer scripts is read on the run's
// thread alone, and each such share more is worth one thread more.
constexpr std::size_t SCRIPTS_PER_THREAD = 160;

// Up to jobs threads, as many as the folder's script files give work to; a subfolder counts as a
// share, since scripts may be named there. The listing stops once it has seen enough.
static int threads_for_folder(const std::string& directory, int jobs) {
    if (jobs <= 1)
        return jobs;
    DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
    if (dir == nullptr)
        return jobs;
    const std::size_t enough = SCRIPTS_PER_THREAD * static_cast<std::size_t>(jobs);
    std::size_t scripts = 0;
    while (scripts < enough) {
        const dirent* entry = readdir(dir);
        if (entry == nullptr)
            break;
        const std::string_view name = entry->d_name;
        const std::size_t n = name.size();
        if (name.empty() || name[0] == '.')
            continue;
        if (entry->d_type == DT_DIR)
            scripts += SCRIPTS_PER_THREAD;
        else if (n > 3 && name[n - 3] == '.' && (name[n - 2] | 0x20) == 's' &&
                 (name[n - 1] | 0x20) == 'c')
            ++scripts;
    }
    closedir(dir);
    return static_cast<int>(
        std::clamp<std::size_t>(scripts / SCRIPTS_PER_THREAD, 1, static_cast<std::size_t>(jobs)));
}

// Whether info is the file that the output replaces at the end.
static bool is_output_target(const struct stat& info, const output_file& file) {
    return file.replaces && info.st_dev == file.device && info.st_ino == file.inode;
}

// The log, created or emptied: a regular file, or nothing. A pipe of that name would hold the
// run up until something read it, and a device or socket would take the log and keep nothing;
// neither is opened, and one that appears between the look and the open is closed unused. Nor
// is the output file under that name: emptied, it would not keep what it held if the run failed.
static FILE* open_log(const std::string& path, const output_file& file) {
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && (!S_ISREG(info.st_mode) || is_output_target(info, file)))
        return nullptr;
    const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || ftruncate(fd, 0) != 0 ||
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        close(fd);
        return nullptr;
    }
    FILE* log = fdopen(fd, "w+");
    if (log == nullptr)
        close(fd);
    return log;
}

// Where the run's files are: the folder named, or the current one.
static std::string in_directory(const std::string& directory, const char* name) {
    if (directory.empty())
        return name;
    return directory + (directory.back() == '/' ? "" : "/") + name;
}

// Why directory cannot be run in; 0 when it can.
static int directory_error(const std::string& directory) {
    struct stat info;
    if (stat(directory.c_str(), &info) != 0)
        return errno;
    return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
}

// Says what stopped the run before anything was read; returns the exit status.
static int say_standard_output_status(diagnostics& d) {
    if (std::fflush(d.out) != 0 || std::ferror(d.out)) {
        say_standard_output_unwritable(d);
        return 1;
    }
    return 0;
}

// The view into the output file, replacing what it held only when the whole view was written.
static int write_view_to_file(diagnostics& d, const cross_reference& xref, const written& w,
                              output_file& file, const real_file_system& fs) {
    if (fs.watched_read.load()) {
        discard_output_file(file);
        say_output_is_input(d, file.path);
        return 1;
    }
    {
        output out(file.stream);
        write_output(xref, w, out);
    }
    if (!commit_output_file(file)) {
        say_output_unwritable(d, file.path, file.error);
        return 1;
    }
    return 0;
}
