// The script files of the current directory that were never reached.
#pragma once

#include "common/dos_files.h"
#include "xref/cross_reference.h"
#include "xref/script_queue.h"

// Lists them into the model, in directory order, before anything is written.
void list_unused_scripts(cross_reference& xref, dos_files& files, const script_queue& queue);
