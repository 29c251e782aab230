// The script files of the current directory that were never reached.
#pragma once

#include "common/dos_files.h"
#include "xref/cross_reference.h"
#include "xref/script_queue.h"

#include <string>
#include <string_view>
#include <vector>

// Lists them into the model, in directory order, before anything is written.
void list_unused_scripts(cross_reference& xref, dos_files& files, const script_queue& queue);

// A script file of the current directory that no run could read as a script, and why.
struct skipped_script {
    std::string name; // as listed
    std::string_view reason;
};

// The script files of the current directory, lowercased and without extension, sorted: every
// file system gives the same order. Only the regular files that a script's name finds are
// given; the others go into skipped, when it is not null.
std::vector<std::string> folder_scripts(dos_files& files,
                                        std::vector<skipped_script>* skipped = nullptr);
