// The site written into its folder: the pages on every thread the run may use.
#pragma once

#include "common/diagnostics.h"
#include "common/file_system.h"
#include "run/site_folder.h"
#include "xref/cross_reference.h"

// Writes the site of xref into folder (checked already), reading each script's text through
// fs, on threads threads; returns the exit status, 0 when the site is in place. Running out of
// memory on any thread throws std::bad_alloc here, the temporary folder removed.
int write_site(diagnostics& d, const cross_reference& xref, file_system& fs, site_folder& folder,
               int threads);
