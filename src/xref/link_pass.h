// The link pass: procedure callers filled in, calls of undefined procedures made unresolved.
#pragma once

#include "xref/cross_reference.h"

void link_calls(cross_reference& xref);
