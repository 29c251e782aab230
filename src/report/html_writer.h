// The html view of the model.
#pragma once

#include "common/worker_pool.h"
#include "report/focus.h"
#include "report/output.h"
#include "report/source_links.h"
#include "xref/cross_reference.h"

// With a focus, only the entries within its reach, and of their lists the names it keeps. With
// links, the index of a site: each script's file and each line named link into its source.
// Formatted in blocks on pool's threads.
void write_html(const cross_reference& xref, const focus_options& focus, output& out,
                const source_links* links = nullptr, worker_pool* pool = nullptr);
