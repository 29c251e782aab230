// The names the references put in the entries' sets: what a script or procedure calls, and who
// calls a script or names a script defined nowhere.
#pragma once

#include "common/worker_pool.h"
#include "xref/cross_reference.h"

// Adds to the sets what the references recorded since the last time name, in reading order, so
// that each set keeps the form of a name that came first. Each set is filled by one thread
// alone: the set of a script's or a procedure's calls by the thread of its holder, the callers
// of a script by the thread of the script named.
void put_references_in_sets(cross_reference& xref, worker_pool* pool = nullptr);
