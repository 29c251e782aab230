#!/usr/bin/env bash
# Fails when the core library defines a writable data symbol: everything a run knows lives in
# objects the run makes. Sanitizer bookkeeping, DW.ref and the vtables and typeinfo the compiler
# makes for a thread's function are the compiler's, not ours, and AddressSanitizer moves the
# constants it guards into writable sections.
#   check_no_globals.sh LIBRARY
set -euo pipefail
symbols=$(nm -C --defined-only "$1")
guarded=$(awk '$3 ~ /^__odr_asan\./ { sub(/^__odr_asan\./, "", $3); print $3 }' <<<"$symbols")
found=$(awk -v guarded="$guarded" '
    BEGIN { n = split(guarded, g, "\n"); for (i = 1; i <= n; i++) skip[g[i]] = 1 }
    $2 ~ /^[BbDd]$/ {
        name = $0; sub(/^[^ ]* [^ ]* /, "", name)
        if (name ~ /^(DW\.ref\.|__odr_asan|__asan|__ubsan|__tsan|__sancov|vtable for |typeinfo for )/ ||
            (name in skip))
            next
        print
    }' <<<"$symbols")
if [ -n "$found" ]; then
    echo "writable data in $1:"
    echo "$found"
    exit 1
fi
