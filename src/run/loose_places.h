// The places of unused script files, read for a query's answer: the model holds none of them,
// since nothing reached them.
#pragma once

#include "common/dos_files.h"
#include "report/query_writer.h"

#include <string>
#include <vector>

// Line 1 of the unused script name (lowercased, without ".sc"), as kind; false when its file
// cannot be read.
bool unused_first_line(dos_files& files, const std::string& name, place_kind kind,
                       loose_place& place);

// Every reference the unused script makes, read and scanned as any script is, in reading order;
// false when its file cannot be read.
bool unused_references(dos_files& files, proc_naming naming, const std::string& name,
                       std::vector<loose_place>& places);
