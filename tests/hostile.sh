#!/usr/bin/env bash
# Large and hostile inputs, generated on the fly in a folder of their own under WORK_DIR.
# Each case runs the real binary and checks what it reports (exit status, the report, the
# messages, Kobril.err), not only that it survives.
#
#   hostile.sh KOBRIL WORK_DIR
#
# Needs bash and coreutils only. Prints one line per case and "N passed, M failed" at the end;
# the status is non-zero when a case failed. A case that failed leaves its inputs in
# WORK_DIR/<case> and what kobril wrote, with the expected files (want.*), in WORK_DIR/<case>.out.
set -u
set -f # names such as *USER* are written bare below
export LC_ALL=C

if [ $# -ne 2 ]; then
    echo "usage: hostile.sh KOBRIL WORK_DIR" >&2
    exit 2
fi
kobril=$(realpath "$1")
work=$(realpath -m "$2")
rm -rf "$work"
mkdir -p "$work" || exit 2

# Script counts for the bulk cases; smaller values help when trying a change by hand.
chained=${HOSTILE_CHAINED:-1000000}
many=${HOSTILE_MANY_SCRIPTS:-100000}
big=$((10 * 1024 * 1024))

passed=0
failed=0
name=''
dir=''
out=''
problems=()
status=0

# ---- running a case ---------------------------------------------------------------------

begin() {
    name=$1
    dir=$work/$1
    out=$work/$1.out
    problems=()
    mkdir -p "$dir" "$out"
}

# run ARGS...: kobril in $dir (then in the folder the command $enter goes to), stdin closed;
# stdout to $out/stdout unless $stdout_to names another file.
enter=:
run() {
    (cd "$dir" && $enter && exec "$kobril" "$@" </dev/null >"${stdout_to:-$out/stdout}" \
        2>"$out/stderr")
    status=$?
}

problem() { problems+=("$*"); }

finish() {
    if [ ${#problems[@]} -eq 0 ]; then
        echo "ok   $name"
        passed=$((passed + 1))
        # The bulk cases leave hundreds of megabytes.
        rm -rf "$dir" "$out"
    else
        local IFS=';'
        echo "FAIL $name: ${problems[*]}"
        failed=$((failed + 1))
    fi
}

skip() {
    echo "skip $1: $2"
}

# ---- checks -----------------------------------------------------------------------------

want_status() {
    [ "$status" -eq "$1" ] || problem "exit status $status, want $1"
}

want_status_nonzero() {
    [ "$status" -ne 0 ] || problem "exit status 0, want non-zero"
}

# want_file WHAT ACTUAL EXPECTED
want_file() {
    if [ ! -f "$2" ]; then
        problem "$1 missing"
    elif ! cmp -s -- "$3" "$2"; then
        local where
        where=$(cmp -- "$3" "$2" 2>&1 | sed -n 's/.*\(byte [0-9]*\(, line [0-9]*\)\{0,1\}\).*/\1/p')
        problem "$1 differs from $(basename "$3") (${where:-length})"
    fi
}

# want_text WHAT ACTUAL TEXT: TEXT is a printf format
want_text() {
    local expected=$out/want.$1
    printf "$3" >"$expected"
    want_file "$1" "$2" "$expected"
}

# want_count WHAT FILE LINE N: exactly N lines equal to LINE
want_count() {
    local n
    n=$(grep -a -c -x -F -e "$3" -- "$2" 2>/dev/null)
    [ "${n:-0}" -eq "$4" ] || problem "$1 has ${n:-0} lines \"$3\", want $4"
}

# ---- the expected report ----------------------------------------------------------------

# A name in its 27-column field; a longer one is followed by one space.
field() {
    if [ ${#1} -lt 27 ]; then printf '%-27s' "$1"; else printf '%s ' "$1"; fi
}

# Names already in report order, each followed by a space; short lists only (no wrap).
names() {
    if [ -z "$1" ]; then
        printf '*NONE*'
        return
    fi
    local n
    for n in $1; do printf '%s ' "$n"; done
}

title() { printf 'MODULE CROSS REFERENCE\n\nSCRIPTS\n-------\n'; }
procedures() { printf '\f\nPROCEDURES\n----------\n'; }
unresolved() { printf '\f\nUNRESOLVED REFERENCES\n---------------------\n'; }
no_unresolved() { unresolved && printf '*NONE*'; }
unused() { printf '\f\nUNUSED SCRIPTS\n--------------\n'; }
no_unused() { unused && printf '*NONE*\n'; }
the_end() { printf '\f\n'; }

# script_entry NAME CALLERS CALLS
script_entry() {
    field "$1"
    printf 'called by: '
    names "$2"
    printf '\n%27s%-11s' '' 'calls:'
    names "$3"
    printf '\n\n'
}

# proc_entry NAME FOUND_IN CALLERS CALLS
proc_entry() {
    field "$1"
    printf '%-11s%s\n%27s%-11s' 'found in:' "$2" '' 'called by:'
    names "$3"
    printf '\n%27s%-11s' '' 'calls:'
    names "$4"
    printf '\n\n'
}

# unresolved_entry NAME CALLERS
unresolved_entry() {
    field "$1"
    printf 'called by: '
    names "$2"
    printf '\n\n'
}

# progress NAME LINES ...: what standard error gets for scripts without problems
progress() {
    while [ $# -gt 0 ]; do
        printf '>>Processing %s\n  %d lines\n\n' "$1" "$2"
        shift 2
    done
}

# logged NAME LINES ...: the same in Kobril.err
logged() {
    while [ $# -gt 0 ]; do
        printf '>>%s\n  %d lines\n\n' "$1" "$2"
        shift 2
    done
}

# want_scanned NAME LINES ...: standard error and Kobril.err say exactly these scripts were read
want_scanned() {
    progress "$@" >"$out/want.stderr"
    want_file stderr "$out/stderr" "$out/want.stderr"
    logged "$@" >"$out/want.log"
    want_file Kobril.err "$dir/Kobril.err" "$out/want.log"
}

# repeat TEXT BYTES: TEXT over and over, cut to BYTES
repeat() { yes -- "$1" | tr -d '\n' | head -c "$2"; }

# ---- cases ------------------------------------------------------------------------------

# A 10 MB line read in many buffers: the PLAY at its very end is still followed.
case_long_line() {
    begin long-line
    { repeat 'a1 = b2 + c3 ' "$big" && printf ' PLAY "menu"\n'; } >"$dir/main.sc"
    : >"$dir/menu.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' menu && script_entry menu main '' && procedures &&
        no_unresolved && no_unused && the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 2 menu 1
    finish
}

# A literal that runs to the end of a 10 MB file: all of it is one reference, lowercased, and
# neither the call nor the PLAY written inside it counts; its line feeds are not counted.
case_unterminated_literal() {
    begin unterminated-literal
    yes 'MENU Calc(x) PLAY menu' | head -c "$big" >"$out/body"
    { printf 'PLAY "' && cat "$out/body"; } >"$dir/main.sc"
    : >"$dir/menu.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' '' && procedures && unresolved &&
        tr 'A-Z' 'a-z' <"$out/body" && printf ' called by: main \n\n' &&
        unused && printf 'menu\n\n' && the_end; } >"$out/want.stdout"
    rm -f "$out/body"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 1
    finish
}

# QUERY without ENDQUERY passes over the rest of the script, definitions and plays included.
case_query_without_end() {
    begin query-without-end
    printf 'PROC Seen()\nQUERY\nPROC Hidden()\nPLAY "other"\nENDPROC\n' >"$dir/main.sc"
    : >"$dir/other.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' '' && procedures &&
        proc_entry 'Seen()' main '' '' && no_unresolved &&
        unused && printf 'other\n\n' && the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 6
    finish
}

# garbage SEED COUNT: COUNT pieces, each a statement fragment or one byte (NUL and 0x80-0xFF
# included, never 0x1A), from a fixed linear congruential sequence.
garbage() {
    local x=$1 count=$2 i r fmt=''
    local -a byte
    local -a piece=('PLAY ' 'READLIB ' 'AUTOLIB' ' = ' 'PROC ' 'ENDPROC' 'IMMEDIATE ' 'QUERY'
        'ENDQUERY' 'TEXT' 'ENDTEXT' '"' '"' '"' '(' ')' ';' '+' '\\\\' '\n' '\n' '\r\n' '\r'
        ' ' 'Calc' 'x.y$' 'DO_IT!' '_' 'UPPER' 'c:\\\\app\\\\' '\000' '\377')
    for ((i = 0; i < 256; i++)); do printf -v 'byte[i]' '\\%03o' "$i"; done
    byte[26]='\000'
    for ((i = 0; i < count; i++)); do
        x=$(((x * 1103515245 + 12345) & 0x7fffffff))
        r=$((x >> 8))
        if ((r % 4 == 0)); then
            fmt+=${piece[(r >> 2) % ${#piece[@]}]}
        else
            fmt+=${byte[r & 255]}
        fi
        if ((i % 2048 == 2047)); then
            printf "$fmt"
            fmt=''
        fi
    done
    printf "$fmt"
}

# Arbitrary bytes: a complete report, every message well formed and logged too, and nothing
# read after the Ctrl-Z at the end.
case_binary_garbage() {
    begin binary-garbage
    { garbage 20240229 150000 && printf '\n\032PLAY "zq7after"\n'; } >"$dir/main.sc"
    run main
    want_status 0
    local report=$out/stdout
    [ "$(head -c 31 "$report")" = $'MODULE CROSS REFERENCE\n\nSCRIPTS' ] ||
        problem "report does not begin with its title"
    local heading
    for heading in 'SCRIPTS' 'PROCEDURES' 'UNRESOLVED REFERENCES' 'UNUSED SCRIPTS'; do
        want_count stdout "$report" "$heading" 1
    done
    printf '\f\nUNUSED SCRIPTS\n--------------\n*NONE*\n\f\n' >"$out/want.tail"
    tail -c "$(stat -c %s "$out/want.tail")" "$report" | cmp -s - "$out/want.tail" ||
        problem "report does not end with an empty UNUSED SCRIPTS section and a form feed"
    grep -q -a 'zq7after' "$report" && problem "text after Ctrl-Z was read"
    local -a ends
    mapfile -t ends < <(head -n 1 "$out/stderr" && tail -n 2 "$out/stderr")
    [ "${ends[0]:-}" = '>>Processing main' ] || problem "no progress line"
    [[ ${ends[1]:-} =~ ^\ \ [0-9]+\ lines$ && ${#ends[@]} -eq 3 && -z ${ends[2]} ]] ||
        problem "no line count at the end"
    local odd
    odd=$(sed 1d "$out/stderr" | head -n -2 | grep -a -v -c -x -E \
        '  line [0-9]+ problems with ((play|readlib) expression|autolib statement)\.')
    [ "$odd" -eq 0 ] || problem "$odd stderr lines that are no problem message"
    { printf '>>main\n' && sed 1d "$out/stderr"; } >"$out/want.log"
    want_file Kobril.err "$dir/Kobril.err" "$out/want.log"
    finish
}

# A million PLAY statements, each ended by the next: one message each, in constant stack.
case_chained_play() {
    begin chained-play
    { yes 'PLAY x' | head -n "$chained" | tr '\n' ' ' && printf '\n'; } >"$dir/main.sc"
    run main
    want_status 0
    local message='  line 1 problems with play expression.'
    # The messages come between the progress line and the line count, on both streams.
    local what file first
    for what in stderr Kobril.err; do
        if [ "$what" = stderr ]; then
            file=$out/stderr first='>>Processing main'
        else
            file=$dir/Kobril.err first='>>main'
        fi
        if [ ! -f "$file" ]; then
            problem "$what missing"
            continue
        fi
        want_count "$what" "$file" "$message" "$chained"
        [ "$(wc -l <"$file")" -eq $((chained + 3)) ] || problem "$what has other lines"
        [ "$(head -n 1 "$file")" = "$first" ] || problem "$what: no progress line"
        tail -n 2 "$file" | cmp -s - <(printf '  2 lines\n\n') || problem "$what: wrong line count"
    done
    { title && script_entry main '*USER*' '' && procedures && no_unresolved && no_unused &&
        the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    finish
}

# Scripts played in ascending name order: the order that turns a plain tree into a chain.
case_many_scripts() {
    begin many-scripts
    seq -f 'PLAY "menu%06g"' 1 "$many" >"$dir/main.sc"
    (cd "$dir" && seq -f 'menu%06g.sc' 1 "$many" | xargs touch)
    run main
    want_status 0
    # main's calls wrap at 84 columns: seven names of eleven characters to a line.
    seq -f 'menu%06g' 1 "$many" | awk '
        { name[NR] = $0 }
        END {
            printf "MODULE CROSS REFERENCE\n\nSCRIPTS\n-------\n"
            printf "%-27s%-11s%s \n", "main", "called by:", "*USER*"
            printf "%-27s%-11s", " ", "calls:"
            column = 0
            for (i = 1; i <= NR; i++) {
                column += length(name[i]) + 1
                if (i > 1 && column > 84) {
                    column = length(name[i]) + 1
                    printf "\n%-38s", " "
                }
                printf "%s ", name[i]
            }
            printf "\n\n"
            for (i = 1; i <= NR; i++)
                printf "%-27s%-11s%s \n%-27s%-11s*NONE*\n\n", name[i], "called by:", "main",
                    " ", "calls:"
            printf "\f\nPROCEDURES\n----------\n\f\nUNRESOLVED REFERENCES\n"
            printf "---------------------\n*NONE*\f\nUNUSED SCRIPTS\n--------------\n*NONE*\n\f\n"
        }' >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    { progress main $((many + 1)) && seq -f 'menu%06g' 1 "$many" |
        awk '{ printf ">>Processing %s\n  1 lines\n\n", $0 }'; } >"$out/want.stderr"
    want_file stderr "$out/stderr" "$out/want.stderr"
    { logged main $((many + 1)) && seq -f 'menu%06g' 1 "$many" |
        awk '{ printf ">>%s\n  1 lines\n\n", $0 }'; } >"$out/want.log"
    want_file Kobril.err "$dir/Kobril.err" "$out/want.log"
    finish
}

# A call through a word of 100,000 letters: recorded under its first 23 letters.
case_long_call_word() {
    begin long-call-word
    { repeat 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 100000 && printf '(x)\n'; } >"$dir/main.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' '' && procedures && unresolved &&
        unresolved_entry 'Abcdefghijklmnopqrstuvw()' main && no_unused &&
        the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 2
    finish
}

# A procedure name of 10,000 letters is cut to 23: calls through the whole name and through
# another name with the same 23 letters both reach it.
case_long_proc_name() {
    begin long-proc-name
    local long
    long=$(repeat 'PqrStuVwx' 10000)
    printf 'PROC %s()\nENDPROC\n%s(1)\n%sZzz(2)\n' "$long" "$long" "${long:0:23}" >"$dir/main.sc"
    run main
    want_status 0
    local proc='Pqrstuvwxpqrstuvwxpqrst()'
    { title && script_entry main '*USER*' "$proc" && procedures &&
        proc_entry "$proc" main main '' && no_unresolved && no_unused &&
        the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 5
    finish
}

# expect_unable_to_open NAME: NAME.sc, the first script, is there but cannot be read as a file.
expect_unable_to_open() {
    want_status 1
    want_text stdout "$out/stdout" "Unable to open $1.sc\n"
    want_text stderr "$out/stderr" ''
    want_text Kobril.err "$dir/Kobril.err" ''
}

case_first_script_directory() {
    begin first-script-directory
    mkdir "$dir/main.sc"
    printf 'PLAY "menu"\n' >"$dir/main.sc/menu.sc"
    run main
    expect_unable_to_open main
    finish
}

# Permissions do not bind root, so these two run only for other users.
case_unreadable() {
    if [ "$(id -u)" -eq 0 ]; then
        skip unreadable-first-script "running as root"
        skip unreadable-played-script "running as root"
        return
    fi
    begin unreadable-first-script
    printf 'PLAY "menu"\n' >"$dir/main.sc"
    chmod 000 "$dir/main.sc"
    run main
    expect_unable_to_open main
    chmod 644 "$dir/main.sc"
    finish

    # It exists, so it is queued; the run stops when its turn comes, without a report.
    begin unreadable-played-script
    printf 'PLAY "menu"\nPLAY "report"\n' >"$dir/main.sc"
    : >"$dir/menu.sc"
    : >"$dir/report.sc"
    chmod 000 "$dir/menu.sc"
    run main
    want_status 1
    want_text stdout "$out/stdout" 'Unable to open menu.sc\n'
    want_scanned main 3
    chmod 644 "$dir/menu.sc"
    finish
}

# x.sc links to itself: it names no file, neither when played nor as the first script.
case_symlink_loop() {
    begin symlink-loop-played
    printf 'PLAY "x"\n' >"$dir/main.sc"
    ln -s x.sc "$dir/x.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' '' && procedures && unresolved &&
        unresolved_entry x main && no_unused && the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 2
    finish

    begin symlink-loop-first
    ln -s x.sc "$dir/x.sc"
    run x
    expect_unable_to_open x
    finish
}

# A current directory far beyond any DOS length: the listing still works.
deep_part=$(repeat 'long' 200)
deep_levels=26

# Goes down the long path one level at a time: the whole of it is too long for one chdir.
enter_deep() {
    local level
    for ((level = 0; level < deep_levels; level++)); do cd "$deep_part" || return 1; done
}

case_long_directory() {
    begin long-directory
    local level length
    length=$(cd "$dir" && for ((level = 0; level < deep_levels; level++)); do
        mkdir "$deep_part" && cd "$deep_part" || exit 1
    done && printf 'PLAY "menu"\n' >main.sc && : >menu.sc && : >old.sc && pwd -P | wc -c)
    if [ "${length:-0}" -le 5000 ]; then
        problem "could not build a directory path over 5000 characters"
    else
        enter=enter_deep
        run main
        enter=:
        want_status 0
        { title && script_entry main '*USER*' menu && script_entry menu main '' &&
            procedures && no_unresolved && unused && printf 'old\n\n' &&
            the_end; } >"$out/want.stdout"
        want_file stdout "$out/stdout" "$out/want.stdout"
        progress main 2 menu 1 >"$out/want.stderr"
        want_file stderr "$out/stderr" "$out/want.stderr"
        logged main 2 menu 1 >"$out/want.log"
        (cd "$dir" && enter_deep && cat Kobril.err) >"$out/log" 2>/dev/null
        want_file Kobril.err "$out/log" "$out/want.log"
    fi
    finish
}

# A folder in the way of the log: said on standard error, and the run goes on without it.
case_log_blocked() {
    begin log-blocked
    mkdir "$dir/Kobril.err"
    printf 'PLAY "menu"\nPLAY ; Calc(x)\n' >"$dir/main.sc"
    : >"$dir/menu.sc"
    run main
    want_status 0
    { title && script_entry main '*USER*' 'menu' && script_entry menu main '' && procedures &&
        no_unresolved && no_unused && the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    { printf 'Unable to open Kobril.err file\n>>Processing main\n' &&
        printf '  line 2 problems with play expression.\n  3 lines\n\n' &&
        progress menu 1; } >"$out/want.stderr"
    want_file stderr "$out/stderr" "$out/want.stderr"
    [ -d "$dir/Kobril.err" ] && [ -z "$(ls -A "$dir/Kobril.err")" ] ||
        problem "the Kobril.err folder was changed"
    finish
}

# A report that cannot be written is a failure, whether it fails at the end or in the middle.
case_report_unwritable() {
    if [ ! -c /dev/full ]; then
        skip report-to-full-device "no /dev/full"
        return
    fi
    begin report-to-full-device
    : >"$dir/main.sc"
    stdout_to=/dev/full run main
    want_status_nonzero
    { progress main 1 && printf 'Error writing report\n'; } >"$out/want.stderr"
    want_file stderr "$out/stderr" "$out/want.stderr"
    logged main 1 >"$out/want.log"
    want_file Kobril.err "$dir/Kobril.err" "$out/want.log"
    finish

    # Far more than one buffer of report: the writes fail long before the last one.
    begin large-report-to-full-device
    seq -f 'PLAY "missing%05g"' 1 5000 >"$dir/main.sc"
    stdout_to=/dev/full run main
    want_status_nonzero
    { progress main 5001 && printf 'Error writing report\n'; } >"$out/want.stderr"
    want_file stderr "$out/stderr" "$out/want.stderr"
    finish
}

# A chain of 100,000 procedures, each calling the next: the tree and the dead code walk it
# without recursion, and the deepest line of the tree is 100,000 levels down.
case_deep_call_tree() {
    begin deep-call-tree
    awk -v n="$many" 'BEGIN {
        for (i = 1; i <= n; i++) printf "PROC P%d()\n  P%d()\nENDPROC\n", i, i + 1
        printf "PROC P%d()\nENDPROC\nP1()\n", n + 1 }' >"$dir/main.sc"
    run --tree --format=json main
    want_status 0
    [ "$(grep -c '"depth": ' "$out/stdout")" -eq $((many + 2)) ] || problem "tree lines missing"
    grep -q "^    {\"depth\": $((many + 1)), \"key\": \"p$((many + 1))()\"" "$out/stdout" ||
        problem "deepest line missing"
    stdout_to=/dev/null run --tree main
    want_status 0
    run --dead main
    want_status 0
    printf '0 problem statements stand in live code and could reach some of them\n' \
        >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    # A name of 100,000 letters that names nothing: the closest names are still found.
    run "--callers=$(repeat 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 4000)" main
    want_status 1
    grep -q "the closest: main, P1(), P10()" "$out/stderr" || problem "no closest names"
    finish
}

for each in long_line unterminated_literal query_without_end binary_garbage chained_play \
    many_scripts long_call_word long_proc_name first_script_directory unreadable \
    symlink_loop long_directory log_blocked report_unwritable deep_call_tree; do
    "case_$each"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
