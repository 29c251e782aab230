// The link pass: procedure callers filled in, calls of undefined procedures made unresolved.
#pragma once

void link_calls();
