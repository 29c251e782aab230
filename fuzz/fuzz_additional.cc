// Fuzz target: the input is an additional scripts file, read from disk, then linked and reported.
#include "harness.h"

#include "run/additional_scripts.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    start_up(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    begin_input(size);
    FILE* out = std::fopen("list.txt", "wb");
    if (out == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, out);
    std::fclose(out);
    read_additional_scripts("list.txt");
    finish_input();
    return 0;
}
