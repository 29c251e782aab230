// Micro-benchmarks of the scanner on scripts held in memory: the DOS text conversion alone, the
// token reader, the recognizer to its events, and the recognizer with the recording of its
// events into a fresh model.
#include "corpus.h"
#include "testing.h"

#include "common/dos_files.h"
#include "common/dos_text.h"
#include "scan/recognizer.h"
#include "scan/recording.h"
#include "scan/token_reader.h"
#include "xref/script_queue.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// Menu scripts of a wide application, joined into one file's bytes: CR LF lines.
std::string sample_bytes(int scripts) {
    corpus_options options;
    options.shape = corpus_shape::wide;
    options.scripts = scripts;
    std::string bytes;
    for (int number = 1; number <= scripts; ++number) {
        std::string file = make_corpus_file(options, number).bytes;
        // A Ctrl-Z would end the whole text.
        if (!file.empty() && file.back() == '\x1A')
            file.pop_back();
        bytes += file;
    }
    return bytes;
}

struct sample {
    explicit sample(int scripts) : bytes(sample_bytes(scripts)), text(bytes) {
        make_dos_text(text);
    }
    std::string bytes; // as a file holds them
    std::string text;  // as the scanner reads them
};

const sample& one_script() {
    static const sample s(1);
    return s;
}

const sample& many_scripts() {
    static const sample s(100);
    return s;
}

void count_bytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["script_bytes"] = static_cast<double>(text.size());
}

void bm_make_dos_text(benchmark::State& state, const sample& s) {
    std::string bytes;
    bytes.reserve(s.bytes.size());
    for (auto _ : state) {
        state.PauseTiming();
        bytes.assign(s.bytes);
        state.ResumeTiming();
        make_dos_text(bytes);
        benchmark::DoNotOptimize(bytes.data());
    }
    count_bytes(state, s.bytes);
}

void bm_next_token(benchmark::State& state, const sample& s) {
    scan_events events;
    scanner scan;
    for (auto _ : state) {
        open_scanner(scan, s.text, events);
        int tokens = 0;
        while (!at_end(scan)) {
            benchmark::DoNotOptimize(next_token(scan));
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    count_bytes(state, s.text);
}

void bm_recognize(benchmark::State& state, const sample& s) {
    scan_events events;
    scanner scan;
    for (auto _ : state) {
        // As the run loop does: the events' room is kept from script to script.
        events.events.clear();
        events.text.clear();
        open_scanner(scan, s.text, events);
        recognize_script(scan);
        benchmark::DoNotOptimize(events.events.data());
    }
    state.counters["events"] = static_cast<double>(events.events.size());
    count_bytes(state, s.text);
}

// A run's objects as the run loop holds them when it reads its first script. The file system
// is empty, so no reference resolves and no file is looked at twice; messages go nowhere.
struct recording_run {
    explicit recording_run(FILE* nowhere) {
        diag.out = diag.err = nowhere;
        diag.log = nullptr;
        enqueue_if_absent(queue, "menu00001");
        add_first_script(xref, "menu00001");
        begin_script(rec, "menu00001");
    }
    memory_file_system fs;
    cross_reference xref;
    script_queue queue;
    dos_files files{fs};
    diagnostics diag;
    recorder rec{xref, queue, files, diag};
};

void bm_recognize_and_record(benchmark::State& state, const sample& s) {
    FILE* nowhere = std::fopen("/dev/null", "w");
    if (nowhere == nullptr) {
        state.SkipWithError("cannot open /dev/null");
        return;
    }
    scan_events events;
    scanner scan;
    std::unique_ptr<recording_run> run;
    for (auto _ : state) {
        state.PauseTiming();
        run.reset(); // the last model goes outside the timing
        run = std::make_unique<recording_run>(nowhere);
        events.events.clear();
        events.text.clear();
        state.ResumeTiming();
        open_scanner(scan, s.text, events);
        recognize_script(scan);
        record_events(run->rec, events);
        benchmark::DoNotOptimize(run->xref.references.size());
    }
    run.reset();
    std::fclose(nowhere);
    count_bytes(state, s.text);
}

void BM_MakeDosText(benchmark::State& state) { bm_make_dos_text(state, many_scripts()); }
void BM_NextToken(benchmark::State& state) { bm_next_token(state, many_scripts()); }
void BM_Recognize(benchmark::State& state) { bm_recognize(state, many_scripts()); }
void BM_RecognizeOneScript(benchmark::State& state) { bm_recognize(state, one_script()); }
void BM_RecognizeAndRecord(benchmark::State& state) {
    bm_recognize_and_record(state, many_scripts());
}
void BM_RecognizeAndRecordOneScript(benchmark::State& state) {
    bm_recognize_and_record(state, one_script());
}

BENCHMARK(BM_MakeDosText);
BENCHMARK(BM_NextToken);
BENCHMARK(BM_Recognize);
BENCHMARK(BM_RecognizeOneScript);
BENCHMARK(BM_RecognizeAndRecord);
BENCHMARK(BM_RecognizeAndRecordOneScript);

} // namespace

BENCHMARK_MAIN();
