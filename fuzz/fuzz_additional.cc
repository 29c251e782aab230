// Fuzz target: the input is the additional scripts file, read with the fixture scripts (main.sc
// plays menu), then linked and reported.
#include "harness.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view list(size == 0 ? "" : reinterpret_cast<const char*>(data), size);
    fuzz_input input;
    input.scripts_file = &list;
    input.width = width_for(size);
    run_and_check_both_namings(input);
    return 0;
}
