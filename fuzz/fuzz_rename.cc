// Fuzz target: the rename property. The input's bytes choose an application (scripts reached
// under several spellings, a subfolder, a scripts file, either naming), a place in one of its
// files and a new name; the rename's answer is applied to the folder as a client applies it
// and the application analysed again by a fresh server. An answered rename must give the old
// application with the one name changed; a refused one must say why.
#include "rename_property.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    trial_choices choices(std::string_view(reinterpret_cast<const char*>(data), size));
    const rename_trial trial = run_rename_trial(choices);
    if (!trial.fault.empty()) {
        std::fprintf(stderr, "kobril fuzz: rename %s of\n%s\n%s\n", trial.asked.c_str(),
                     trial.application.c_str(), trial.fault.c_str());
        std::abort();
    }
    return 0;
}
