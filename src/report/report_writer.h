// The cross-reference report on standard output.
#pragma once

#include "xref/name_set.h"

void write_report();
void page_break();
void write_name_list(const name_set& set);
