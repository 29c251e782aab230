#!/usr/bin/env bash
# Fails when the core library holds data a run could write: a symbol of its objects in .data or
# .bss (or their named variants, thread-local storage and common symbols). Everything a run
# knows lives in objects the run makes. Constants, tables of pointers and string views
# included, may sit in .data.rel.ro, which the loader makes read-only once it has relocated it.
# Allowed: the sanitizers' and coverage bookkeeping, the pointer to the exception personality
# (DW.ref) and the vtables and typeinfo the compiler makes, all the compiler's, not ours. Clang
# leaves the sanitizers' source locations, which their runtime marks once reported, unnamed
# (__unnamed_N, a name no source may take).
#   check_no_globals.sh LIBRARY
set -euo pipefail
library=$1
command -v readelf >/dev/null || { echo "readelf not found (binutils)" >&2; exit 1; }
[ -f "$library" ] || { echo "no library $library" >&2; exit 1; }

# One line per symbol defined in writable data: object, section, size, name.
found=$(readelf -W -S -s -C "$library" | awk '
    /^File: / { file = $2; delete section; next }
    # A section header: [Nr] Name Type Address Off Size ES Flg Lk Inf Al (Flg may be empty).
    /^ *\[ *[0-9]+\] / {
        line = $0; sub(/^ *\[ */, "", line); split(line, f, /[] ]+/)
        section[f[1]] = f[2]; next
    }
    # A symbol: Num: Value Size Type Bind Vis Ndx Name (a demangled name may hold spaces).
    $1 ~ /^[0-9]+:$/ && NF >= 8 && $4 != "SECTION" && $4 != "FILE" {
        where = $7 == "COM" ? "COMMON" : section[$7]
        if (where !~ /^(\.(data|bss|tdata|tbss)(\..*)?|COMMON)$/ || where ~ /^\.data\.rel\.ro(\.|$)/)
            next
        name = $8; for (i = 9; i <= NF; i++) name = name " " $i
        if (name ~ /^(__asan|__odr_asan|__ubsan|__tsan|__sancov|__llvm_gcov|__gcov|__profc|__profd|DW\.ref\.|vtable for |typeinfo for |typeinfo name for )/ || name ~ /^__unnamed_[0-9]+$/)
            next
        print file ": " where ", " $3 " bytes: " name
    }')
if [ -n "$found" ]; then
    echo "writable data in $library:"
    echo "$found"
    exit 1
fi
echo "no writable data in $library"
