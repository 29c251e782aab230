// The script files of the current directory that were never reached.
#pragma once

#include "common/dos_files.h"
#include "xref/cross_reference.h"
#include "xref/script_queue.h"

#include <string>
#include <vector>

// Lists them into the model, in directory order, before anything is written.
void list_unused_scripts(cross_reference& xref, dos_files& files, const script_queue& queue);

// The files of the model's unused scripts, as the folder lists them, in the same order.
std::vector<std::string> unused_script_files(dos_files& files, const cross_reference& xref);

// The script files of the current directory, lowercased and without extension, sorted: every
// file system gives the same order.
std::vector<std::string> folder_scripts(dos_files& files);
