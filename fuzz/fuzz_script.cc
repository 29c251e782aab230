// Fuzz target: the input is the first script, scanned from memory, then linked and reported.
#include "harness.h"

#include "common/dos_text.h"
#include "common/scan_state.h"
#include "scan/recognizer.h"
#include "scan/token_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    start_up(argc, argv);
    return 0;
}

// One run over the input, read with reads of fill_size bytes, by recognize_script or by
// dispatching one token at a time.
static void run(const std::uint8_t* data, std::size_t size, std::size_t fill_size, bool by_token) {
    static char empty[1];
    begin_input(size);
    scan.script_name = "main";
    // Opened for reading only, so the bytes are never written through the cast.
    void* bytes = size == 0 ? static_cast<void*>(empty) : const_cast<std::uint8_t*>(data);
    FILE* file = fmemopen(bytes, size, "r");
    if (file == nullptr)
        std::abort();
    scan.input.fill_size = fill_size;
    dos_text_open(scan.input, file);
    scan.at_end = false;
    scan.pushed_back = EOF;
    scan.line = 1;
    if (by_token) {
        while (!scan.at_end)
            dispatch_token(next_token());
    } else {
        recognize_script();
    }
    std::fclose(file);
    dos_text_open(scan.input, nullptr);
    finish_input();
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    run(data, size, DOS_TEXT_BUFFER, true);
    const std::string want = run_outcome();
    // Reading straight from the buffer must give the same run, wherever the buffer ends.
    static constexpr std::size_t fill_sizes[] = {1, 2, 3, 5, 8, 64, DOS_TEXT_BUFFER};
    const std::size_t fill_size = fill_sizes[size % std::size(fill_sizes)];
    run(data, size, fill_size, false);
    if (run_outcome() != want)
        fail("reading from the buffer changed the run");
    return 0;
}
