// The places of unused script files, read for a query's answer: the model holds none of them,
// since nothing reached them.
#pragma once

#include "common/dos_files.h"
#include "report/query_writer.h"

#include <string>
#include <vector>

// Line 1 of the unused script name (lowercased, without ".sc") in its file, as listed, as
// kind; false when the file cannot be read (a pipe, a device), and then place is its line 1
// without a text.
bool unused_first_line(dos_files& files, const std::string& name, const std::string& file,
                       place_kind kind, loose_place& place);

// Every reference the unused script makes, read and scanned as any script is, in reading order;
// false when its file cannot be read.
bool unused_references(dos_files& files, proc_naming naming, const std::string& name,
                       const std::string& file, std::vector<loose_place>& places);
