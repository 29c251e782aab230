// Micro-benchmarks of the scanner on scripts held in memory: the DOS text reader alone, the
// token reader, and the token reader with the statement recognizer and the registries.
#include "corpus.h"
#include "testing.h"

#include "common/dos_path.h"
#include "common/messages.h"
#include "common/scan_state.h"
#include "run/run_loop.h"
#include "run/script_queue.h"
#include "scan/recognizer.h"
#include "scan/token_reader.h"
#include "xref/registry.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// Menu scripts of a wide application, joined into one text.
std::string sample_text(int scripts) {
    corpus_options options;
    options.shape = corpus_shape::wide;
    options.scripts = scripts;
    std::string text;
    for (int number = 1; number <= scripts; ++number) {
        std::string bytes = make_corpus_file(options, number).bytes;
        // A Ctrl-Z would end the whole text.
        if (!bytes.empty() && bytes.back() == '\x1A')
            bytes.pop_back();
        text += bytes;
    }
    return text;
}

const std::string& one_script() {
    static const std::string text = sample_text(1);
    return text;
}

const std::string& many_scripts() {
    static const std::string text = sample_text(100);
    return text;
}

// The text as the current script; the stream is the caller's to close.
FILE* open_text(const std::string& text) {
    FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    if (file == nullptr)
        std::abort();
    dos_text_open(scan.input, file);
    scan.pushed_back = EOF;
    scan.at_end = false;
    scan.line = 1;
    return file;
}

// Starts the iteration's script as the run loop would, with the script registered.
FILE* begin_script(const std::string& text) {
    reset_state();
    enqueue_if_absent("menu00001");
    add_first_script("menu00001");
    scan.script_name = "menu00001";
    return open_text(text);
}

void count_bytes(benchmark::State& state, const std::string& text) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["script_bytes"] = static_cast<double>(text.size());
}

void bm_dos_text_get(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        FILE* file = open_text(text);
        long sum = 0;
        for (int c = dos_text_get(scan.input); c != EOF; c = dos_text_get(scan.input))
            sum += c;
        benchmark::DoNotOptimize(sum);
        std::fclose(file);
    }
    count_bytes(state, text);
}

void bm_next_token(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        FILE* file = open_text(text);
        int tokens = 0;
        while (!scan.at_end) {
            benchmark::DoNotOptimize(next_token());
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
        std::fclose(file);
    }
    count_bytes(state, text);
}

void bm_dispatch_token(benchmark::State& state, const std::string& text) {
    for (auto _ : state) {
        state.PauseTiming();
        FILE* file = begin_script(text);
        state.ResumeTiming();
        recognize_script();
        state.PauseTiming();
        std::fclose(file);
        state.ResumeTiming();
    }
    count_bytes(state, text);
}

void BM_DosTextGet(benchmark::State& state) { bm_dos_text_get(state, many_scripts()); }
void BM_NextToken(benchmark::State& state) { bm_next_token(state, many_scripts()); }
void BM_DispatchToken(benchmark::State& state) { bm_dispatch_token(state, many_scripts()); }
void BM_DispatchTokenOneScript(benchmark::State& state) { bm_dispatch_token(state, one_script()); }

BENCHMARK(BM_DosTextGet);
BENCHMARK(BM_NextToken);
BENCHMARK(BM_DispatchToken);
BENCHMARK(BM_DispatchTokenOneScript);

} // namespace

int main(int argc, char** argv) {
    // Every reference is looked up in the current directory: an empty one keeps the
    // file system out of the figures, and messages go nowhere.
    char pattern[] = "/tmp/kobril-scan-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        std::perror("mkdtemp");
        return 1;
    }
    std::filesystem::current_path(pattern);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    if (std::freopen("/dev/null", "w", stderr) == nullptr)
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::current_path("/");
    std::filesystem::remove(pattern);
    return 0;
}
