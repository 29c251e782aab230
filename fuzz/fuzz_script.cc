// Fuzz target: the input is the first script, scanned from memory, then linked and reported.
#include "harness.h"

#include "common/dos_text.h"
#include "common/scan_state.h"
#include "scan/recognizer.h"
#include "scan/token_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    start_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static char empty[1];
    begin_input(size);
    scan.script_name = "main";
    // Opened for reading only, so the bytes are never written through the cast.
    void* bytes = size == 0 ? static_cast<void*>(empty) : const_cast<std::uint8_t*>(data);
    FILE* file = fmemopen(bytes, size, "r");
    if (file == nullptr)
        return 0;
    dos_text_open(scan.input, file);
    scan.at_end = false;
    scan.pushed_back = EOF;
    scan.line = 1;
    recognize_script();
    std::fclose(file);
    dos_text_open(scan.input, nullptr);
    finish_input();
    return 0;
}
