// A second analysis of a folder that replays what it kept of the first: the same bytes in
// every view and message as a fresh analysis, with only the files that changed read again.
#include "run/analysis_cache.h"

#include "report/view.h"
#include "testing.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// The application: a procedure left open across scripts, a redefinition, a library read
// from two places, a script in capitals, a missing one, problems, and the additional file.
void add_application(memory_file_system& fs) {
    fs.add_file("main.sc", "PROC Init()\r\n  PLAY \"Menu\"\r\nENDPROC\r\nInit()\r\n"
                           "READLIB \"tools\"\r\nPLAY \"missing\"\r\nPLAY \"open\"\r\n"
                           "PLAY \"after\"\r\nPLAY x\r\n");
    fs.add_file("MENU.SC", "Show()\r\nAUTOLIB = x\r\nREADLIB \"tools\"\r\nInit()\r\n");
    fs.add_file("tools.sc", "PROC Show()\r\n  Helper()\r\nENDPROC\r\nPROC Init()\r\nENDPROC\r\n");
    fs.add_file("open.sc", "PROC Left()\r\n  Show()\r\n");
    fs.add_file("after.sc", "Tail()\r\nENDPROC\r\nPLAY \"lib\\\\part\"\r\n");
    fs.add_file("lib/part.sc", "PROC Part()\r\nENDPROC\r\n");
    fs.add_file("spare.sc", "PROC Spare()\r\n  Init()\r\nENDPROC\r\n");
    fs.add_file("extra.lst", "spare\r\nnowhere\r\n");
}

run_options options_of(proc_naming naming) {
    run_options options;
    options.first_script = "main";
    options.scripts_file = "extra.lst";
    options.naming = naming;
    options.dead_code = true;
    return options;
}

// Every view of an analysis, and every message it said.
struct analysis_outcome {
    bool analyzed = false;
    std::string messages;
    std::vector<std::string> views;
};

analysis_outcome analyze(memory_file_system& fs, const run_options& options, analysis_cache* cache,
                         const analysis_changes& changes, cross_reference& xref) {
    captured_stream out, err, log;
    diagnostics d;
    d.out = out.stream;
    d.err = err.stream;
    d.log = log.stream;
    analysis_outcome outcome;
    outcome.analyzed = cache != nullptr ? analyze_application(xref, fs, d, options, *cache, changes)
                                        : analyze_application(xref, fs, d, options);
    d.log = nullptr;
    outcome.messages = out.text() + "\n--\n" + err.text() + "\n--\n" + log.text();
    for (const view_format format : {view_format::text, view_format::json, view_format::dot,
                                     view_format::tags, view_format::html}) {
        captured_stream view;
        {
            output o(view.stream);
            view_options v;
            v.format = format;
            write_view(xref, v, o);
        }
        outcome.views.push_back(view.text());
    }
    return outcome;
}

analysis_outcome analyze(memory_file_system& fs, const run_options& options,
                         analysis_cache* cache = nullptr, const analysis_changes& changes = {}) {
    cross_reference xref;
    return analyze(fs, options, cache, changes, xref);
}

void expect_same(const analysis_outcome& want, const analysis_outcome& got) {
    EXPECT_EQ(want.analyzed, got.analyzed);
    EXPECT_EQ(want.messages, got.messages);
    ASSERT_EQ(want.views.size(), got.views.size());
    for (std::size_t i = 0; i < want.views.size(); ++i) {
        SCOPED_TRACE("view " + std::string(view_format_name(static_cast<view_format>(i))));
        EXPECT_EQ(want.views[i], got.views[i]);
    }
}

// A change to the folder, and the files it names as changed: by their entries' files.
struct folder_change {
    const char* what;
    std::function<void(memory_file_system&)> change;
    std::vector<std::string> changed; // script names, lowercased, whose files changed
    std::size_t scanned;              // files read again
    std::size_t unkept = 0;           // files whose read failed: read again every time
};

void remove_file(memory_file_system& fs, const std::string& path) {
    fs.files.erase(path);
    std::erase_if(fs.entries, [&path](const auto& entry) { return entry.first == path; });
}

const std::vector<folder_change>& folder_changes() {
    static const std::vector<folder_change> changes = {
        {"nothing", [](memory_file_system&) {}, {}, 0},
        {"a script's calls",
         [](memory_file_system& fs) { fs.files["MENU.SC"].bytes = "Other()\r\nShow()\r\n"; },
         {"menu"},
         1},
        {"the procedure left open is closed",
         [](memory_file_system& fs) { fs.files["open.sc"].bytes = "PROC Left()\r\nENDPROC\r\n"; },
         {"open"},
         1},
        {"the first script plays a script that was unused",
         [](memory_file_system& fs) { fs.files["main.sc"].bytes += "PLAY \"spare\"\r\n"; },
         {"main"},
         1},
        {"a library defines more and plays a new script",
         [](memory_file_system& fs) {
             fs.files["tools.sc"].bytes += "PROC Helper()\r\nENDPROC\r\nPLAY \"new\"\r\n";
             fs.add_file("NEW.sc", "PLAY \"main\"\r\nHelper()\r\n");
         },
         {"tools"},
         2},
        {"a missing script is made: nothing else changed",
         [](memory_file_system& fs) { fs.add_file("missing.sc", "Init()\r\n"); },
         {},
         1},
        {"a script goes: its references are unresolved",
         [](memory_file_system& fs) { remove_file(fs, "lib/part.sc"); },
         {"lib\\part"},
         0},
        {"a read fails",
         [](memory_file_system& fs) { fs.files["after.sc"].read_fails = true; },
         {"after"},
         1,
         1},
    };
    return changes;
}

// The first analysis on one thread keeps scans of events, on four scans with facts: a replay
// takes either.
TEST(AnalysisCache, ReplayWithFilesChangedIsAFreshAnalysisByteForByte) {
    for (const int jobs : {1, 4}) {
        for (const proc_naming naming : {proc_naming::report, proc_naming::full}) {
            for (const folder_change& change : folder_changes()) {
                SCOPED_TRACE(std::string(change.what) +
                             (naming == proc_naming::full ? ", full names" : ", report names") +
                             ", jobs " + std::to_string(jobs));
                memory_file_system fs;
                add_application(fs);
                run_options options = options_of(naming);
                options.jobs = jobs;
                analysis_cache cache;
                cross_reference first;
                const analysis_outcome before = analyze(fs, options, &cache, {}, first);
                ASSERT_TRUE(before.analyzed);
                EXPECT_EQ(before.views, analyze(fs, options).views);
                EXPECT_EQ(0u, cache.replayed);
                EXPECT_EQ(7u, cache.scanned);
                analysis_changes changes;
                for (const std::string& name : change.changed)
                    changes.paths.push_back(find_script(first, name)->file);

                change.change(fs);
                const analysis_outcome fresh = analyze(fs, options);
                const analysis_outcome replayed = analyze(fs, options, &cache, changes);
                expect_same(fresh, replayed);
                EXPECT_EQ(change.scanned, cache.scanned);
                // And once more, nothing changed since: every file replayed.
                const std::size_t files = cache.files.size();
                expect_same(fresh, analyze(fs, options, &cache, {}));
                EXPECT_EQ(change.unkept, cache.scanned);
                EXPECT_EQ(files, cache.replayed);
            }
        }
    }
}

TEST(AnalysisCache, CacheOfAnotherNamingOrWithoutTextsIsNotReplayed) {
    memory_file_system fs;
    add_application(fs);
    analysis_cache cache;
    analyze(fs, options_of(proc_naming::report), &cache);
    ASSERT_EQ(7u, cache.files.size());

    // The scans name procedures as they were made: under the other naming all are read again.
    const analysis_outcome full = analyze(fs, options_of(proc_naming::full), &cache);
    expect_same(analyze(fs, options_of(proc_naming::full)), full);
    EXPECT_EQ(7u, cache.scanned);
    EXPECT_EQ(0u, cache.replayed);

    // Told that everything changed, nothing is replayed either.
    analysis_changes everything;
    everything.everything = true;
    analyze(fs, options_of(proc_naming::full), &cache, everything);
    EXPECT_EQ(7u, cache.scanned);

    // Lines for a query's answer need the texts, which the cache did not keep.
    cross_reference xref, again;
    script_sources sources, fresh_sources;
    captured_stream err;
    diagnostics d;
    d.err = err.stream;
    d.out = err.stream;
    const run_options options = options_of(proc_naming::full);
    ASSERT_TRUE(analyze_application(xref, fs, d, options, cache, {}, &sources));
    EXPECT_EQ(7u, cache.scanned);
    ASSERT_TRUE(analyze_application(again, fs, d, options, cache, {}, &fresh_sources));
    EXPECT_EQ(7u, cache.replayed);
}

// Files the analysis no longer reaches leave the cache: it never holds what the folder lost.
TEST(AnalysisCache, CacheHoldsTheFilesOfTheLastAnalysisOnly) {
    memory_file_system fs;
    add_application(fs);
    analysis_cache cache;
    analyze(fs, options_of(proc_naming::report), &cache);
    EXPECT_TRUE(cache.files.contains("open.sc"));
    fs.files["main.sc"].bytes = "PLAY \"menu\"\r\n";
    analysis_changes changes;
    changes.paths = {"main.sc"};
    const analysis_outcome replayed = analyze(fs, options_of(proc_naming::report), &cache, changes);
    expect_same(analyze(fs, options_of(proc_naming::report)), replayed);
    EXPECT_FALSE(cache.files.contains("open.sc"));
    EXPECT_TRUE(cache.files.contains("MENU.SC"));
}

} // namespace
