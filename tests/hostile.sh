#!/usr/bin/env bash
# Large and hostile inputs, generated on the fly in a folder of their own under WORK_DIR.
# Each case runs the real binary and checks what it reports (exit status, the report, the
# messages, Kobril.err), not only that it survives.
#
#   hostile.sh KOBRIL WORK_DIR
#
# Needs bash and coreutils only. HOSTILE_CASES="signals out_of_memory" runs those cases alone;
# the limit cases are skipped where kobril cannot run under ulimit -v (sanitizer builds).
# Prints one line per case and "N passed, M failed" at the end;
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

# The site of scripts no page may fail on: a 10 MB line, a literal running to the end of 10 MB
# of lines, binary garbage, a 100,000-letter call. Each page has one line element per line of
# its script, and nothing of a script becomes markup.
case_site_of_hostile_text() {
    begin site-of-hostile-text
    { repeat 'a1 <b> c3 ' "$big" && printf ' PLAY "menu"\n'; } >"$dir/main.sc"
    { printf 'PLAY "' && yes '<i>x</i> Calc(y)' | head -c "$big"; } >"$dir/menu.sc"
    { garbage 20240229 150000 && printf '\n'; } >"$dir/junk.sc"
    { repeat 'W' 100000 && printf '(1)\n'; } >"$dir/word.sc"
    printf 'PLAY "menu" PLAY "junk" PLAY "word"\n' >>"$dir/main.sc"
    run --quiet --format=site -o "$out/site" main
    want_status 0
    local script page size lines shown
    for script in main menu junk word; do
        page=$out/site/src/$script.sc.html
        [ -s "$page" ] || { problem "no page of $script"; continue; }
        # What the scanner reads: the bytes before the first Ctrl-Z, whose last line counts
        # without a line feed too.
        size=$(LC_ALL=C grep -a -b -o -m 1 $'\x1a' "$dir/$script.sc" | head -n 1 | cut -d: -f1)
        lines=$(head -c "${size:-$(stat -c %s "$dir/$script.sc")}" "$dir/$script.sc" |
            LC_ALL=C awk 'END { print NR }')
        shown=$(grep -a -c '^<p id=L' "$page")
        [ "$shown" -eq "$lines" ] || problem "$script: $shown lines shown of $lines"
    done
    grep -a -q '<b> c3' "$out/site/src/main.sc.html" && problem "a script's <b> became markup"
    grep -a -q '<i>x' "$out/site/src/menu.sc.html" && problem "a script's <i> became markup"
    # A literal over 600,000 lines names one long script: its link is written once, not on
    # every line.
    local site_bytes script_bytes
    site_bytes=$(du -sb "$out/site" | cut -f1)
    script_bytes=$(cat "$dir"/{main,menu,junk,word}.sc | wc -c)
    [ "$site_bytes" -le $((8 * script_bytes)) ] ||
        problem "the site is $site_bytes bytes for $script_bytes of scripts"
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

# With --full-names the same words are kept whole: a call of 100,000 letters, and a procedure
# of 90,000 reached through its whole name only, in the report and in every view.
case_long_names_full() {
    begin long-names-full
    local call proc long
    { repeat 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 100000 && printf '(x)\n'; } >"$dir/main.sc"
    long=$(repeat 'PqrStuVwx' 90000)
    printf 'PROC CLOSED %s(a)\nENDPROC\n%s(1)\n%sZzz(2)\n' "$long" "$long" "${long:0:23}" \
        >>"$dir/main.sc"
    run --full-names main
    want_status 0
    call="A$(repeat 'bcdefghijklmnopqrstuvwxyza' 99999)()"
    proc="P$(repeat 'qrstuvwxp' 89999)()"
    { title && script_entry main '*USER*' "$proc" && procedures &&
        proc_entry "$proc" main main '' && unresolved && unresolved_entry "$call" main &&
        unresolved_entry 'Pqrstuvwxpqrstuvwxpqrstzzz()' main && no_unused &&
        the_end; } >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_scanned main 6
    local format kept
    for format in json dot tags html; do
        stdout_to=$out/view.$format run --full-names --quiet --format=$format main
        want_status 0
        # Graphviz takes no string past 16,384 bytes: the graph cuts its labels shorter.
        kept=${proc%()}
        [ "$format" = dot ] && kept=${kept:0:15000}
        grep -a -q -F -e "$kept" -- "$out/view.$format" ||
            problem "the $format view lacks the whole procedure name"
    done
    if command -v python3 >/dev/null; then
        python3 -c 'import json, sys; json.load(open(sys.argv[1], encoding="utf-8"))' \
            "$out/view.json" || problem "the JSON view does not parse"
    fi
    finish
}

# A 2 MB line of definitions: every one is tagged, by a pattern that holds a bounded part of
# the line, and the tags file stays a small multiple of the script.
case_definitions_on_one_line() {
    begin definitions-on-one-line
    local size=$((2 * 1024 * 1024))
    repeat 'PROC Ab PROC Cd ' "$size" >"$dir/main.sc"
    printf '\n' >>"$dir/main.sc"
    stdout_to=$dir/tags run --format=tags main
    want_status 0
    local defs
    defs=$(grep -a -o 'PROC [A-Za-z]*' "$dir/main.sc" | grep -c -v 'PROC $')
    want_count tags "$dir/tags" '' 0
    local lines longest
    lines=$(grep -a -c -v '^!_' "$dir/tags")
    [ "$lines" -eq $((defs + 1)) ] || problem "$lines tags for $defs definitions and a script"
    longest=$(awk '{ if (length($0) > n) n = length($0) } END { print n }' "$dir/tags")
    [ "$longest" -le 160 ] || problem "a tag line of $longest bytes"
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
    # Past a fixed depth a text line says its depth instead of growing its indentation: the
    # text tree grows with the chain, not with its square.
    run --tree main
    want_status 0
    local size
    size=$(wc -c <"$out/stdout")
    [ "$size" -lt $(((many + 2) * 200)) ] || problem "text tree of $size bytes"
    grep -q "^ *(depth $((many + 1))) P$((many + 1))()  main.sc:$((3 * many + 1))\$" \
        "$out/stdout" || problem "deepest text line missing"
    run --dead main
    want_status 0
    printf '0 dead entries and 0 unused script files; 0 problem statements stand in live code and could reach some of the dead\n' \
        >"$out/want.stdout"
    want_file stdout "$out/stdout" "$out/want.stdout"
    # A name of 4,000 letters that names nothing: the closest names are still found, and the
    # message shows the name cut.
    run "--callers=$(repeat 'ABCDEFGHIJKLMNOPQRSTUVWXYZ' 4000)" main
    want_status 1
    grep -q "the closest: main, P1(), P10()" "$out/stderr" || problem "no closest names"
    [ "$(wc -c <"$out/stderr")" -lt 1000 ] || problem "the name is not cut in the message"
    grep -q "^kobril: no entry named 'ABCDEFGHIJ.*…'" "$out/stderr" || problem "no cut name"
    finish
}

# ---- faults around the run: descriptors, signals, odd logs, limits -----------------------

# reference ARGS...: a run of the case's application as it is, into $out/want.*: what every
# run under a fault must still give. Its Kobril.err is kept as want.log.
reference() {
    (cd "$dir" && exec "$kobril" "$@" </dev/null >"$out/want.stdout" 2>"$out/want.stderr")
    [ $? -eq 0 ] || problem "the reference run failed"
    cp "$dir/Kobril.err" "$out/want.log" 2>/dev/null || problem "the reference run wrote no log"
}

# Each of descriptors 0, 1 and 2 closed at start: none of them is taken by the log or the
# output file, which come out as in a run with all three open.
case_closed_descriptors() {
    begin closed-descriptors
    printf 'PLAY x\r\n%.0s' $(seq 3000) >"$dir/main.sc"
    reference -o report.txt main
    mv "$dir/report.txt" "$out/want.report"
    local fd
    for fd in 0 1 2; do
        rm -f "$dir/report.txt" "$dir/Kobril.err"
        (cd "$dir" && exec </dev/null >"$out/stdout" 2>"$out/stderr" && eval "exec $fd>&-" &&
            exec "$kobril" -o report.txt main)
        status=$?
        want_status 0
        want_file "report.txt ($fd closed)" "$dir/report.txt" "$out/want.report"
        want_file "Kobril.err ($fd closed)" "$dir/Kobril.err" "$out/want.log"
        [ "$fd" -eq 1 ] || want_text "stdout.$fd" "$out/stdout" ''
        [ "$fd" -eq 2 ] || want_file "stderr ($fd closed)" "$out/stderr" "$out/want.stderr"
    done
    # Without -o the report goes where a closed standard output goes: nowhere, not the log.
    rm -f "$dir/Kobril.err"
    (cd "$dir" && exec "$kobril" main </dev/null >&- 2>"$out/stderr")
    status=$?
    want_status 0
    want_file "Kobril.err (1 closed, no -o)" "$dir/Kobril.err" "$out/want.log"
    want_file "stderr (1 closed, no -o)" "$out/stderr" "$out/want.stderr"
    finish
}

# A signal in the middle of a run removes the temporary output file and ends the run with
# that signal; the earlier output is kept. The run cannot end by itself: its progress goes to
# a pipe that nothing reads, so the signal always comes while it runs.
case_signals() {
    local signal number
    for signal in TERM:15 INT:2 HUP:1 PIPE:13 XFSZ:25 XCPU:24; do
        number=${signal#*:}
        signal=${signal%:*}
        begin "signal-$signal"
        seq -f 'PLAY "m%05g"' 1 10000 >"$dir/main.sc"
        (cd "$dir" && seq -f 'm%05g.sc' 1 10000 | xargs touch)
        printf 'earlier\n' >"$dir/report.txt"
        mkfifo "$dir/progress"
        exec 3<>"$dir/progress"
        # Job control on: a background job of a script otherwise starts with SIGINT ignored.
        set -m
        (cd "$dir" && exec "$kobril" -o report.txt main </dev/null >/dev/null 2>progress) &
        local pid=$!
        set +m
        local tries=0
        while ! compgen -G "$dir/.kobril-??????" >/dev/null && [ $tries -lt 600 ]; do
            sleep 0.1
            tries=$((tries + 1))
        done
        if [ $tries -ge 600 ]; then
            problem "no temporary file appeared"
            kill -s KILL "$pid" 2>/dev/null
        fi
        kill -s "$signal" "$pid"
        { wait "$pid"; } 2>/dev/null
        status=$?
        exec 3<&-
        want_status $((128 + number))
        compgen -G "$dir/.kobril-*" >/dev/null && problem "temporary file left"
        want_text report.txt "$dir/report.txt" 'earlier\n'
        finish
    done
}

# An output file that grows past the file size limit: the run dies of that signal, as it
# would without -o, and leaves neither a temporary file nor a changed earlier output.
case_output_size_limit() {
    begin output-size-limit
    seq -f 'PLAY "missing%05g"' 1 5000 >"$dir/main.sc"
    printf 'earlier\n' >"$dir/report.txt"
    { (cd "$dir" && ulimit -f 16 &&
        exec "$kobril" --quiet -o report.txt main </dev/null >"$out/stdout" 2>"$out/stderr"); } \
        2>/dev/null
    status=$?
    want_status $((128 + 25))
    compgen -G "$dir/.kobril-*" >/dev/null && problem "temporary file left"
    want_text report.txt "$dir/report.txt" 'earlier\n'
    finish
}

# A Kobril.err that is no regular file is a log that cannot be opened: a pipe is never waited
# on, a device never written; a link to a regular file is followed, as always.
case_log_not_a_file() {
    local kind
    for kind in pipe device; do
        begin "log-is-a-$kind"
        printf 'PLAY "menu"\n' >"$dir/main.sc"
        : >"$dir/menu.sc"
        if [ $kind = pipe ]; then mkfifo "$dir/Kobril.err"; else ln -s /dev/null "$dir/Kobril.err"; fi
        (cd "$dir" && exec timeout 60 "$kobril" --quiet main </dev/null >"$out/stdout" \
            2>"$out/stderr")
        status=$?
        want_status 0
        { title && script_entry main '*USER*' menu && script_entry menu main '' && procedures &&
            no_unresolved && no_unused && the_end; } >"$out/want.stdout"
        want_file stdout "$out/stdout" "$out/want.stdout"
        want_text stderr "$out/stderr" 'Unable to open Kobril.err file\n'
        if [ $kind = pipe ]; then
            [ -p "$dir/Kobril.err" ] || problem "the pipe was replaced"
        else
            [ "$(readlink "$dir/Kobril.err")" = /dev/null ] || problem "the link was replaced"
        fi
        finish
    done

    begin log-through-link
    printf 'PLAY "menu"\n' >"$dir/main.sc"
    : >"$dir/menu.sc"
    printf 'an older log, longer than the new one\n%.0s' $(seq 10) >"$dir/old.log"
    ln -s old.log "$dir/Kobril.err"
    run --quiet main
    want_status 0
    want_text stderr "$out/stderr" ''
    logged main 2 menu 1 >"$out/want.log"
    want_file old.log "$dir/old.log" "$out/want.log"
    [ -L "$dir/Kobril.err" ] || problem "the link was replaced"
    finish
}

# A log that cannot be written in full is said once and fails the run, but the report is
# still written whole. The log is cut by a file size limit, which pipes do not have.
case_log_write_fails() {
    begin log-write-fails
    seq -f 'PLAY "m%04g"' 1 200 >"$dir/main.sc"
    (cd "$dir" && seq -f 'm%04g.sc' 1 200 | xargs touch)
    reference --quiet main
    rm -f "$dir/Kobril.err"
    { (cd "$dir" && ulimit -f 1 && trap '' XFSZ &&
        "$kobril" --quiet main </dev/null 2>&1 >&3 3>&-
        echo $? >"$out/status") | cat >"$out/stderr"; } 3>&1 | cat >"$out/stdout"
    status=$(cat "$out/status")
    want_status 1
    want_file stdout "$out/stdout" "$out/want.stdout"
    want_text stderr "$out/stderr" 'Error writing Kobril.err\n'
    local size
    size=$(stat -c %s "$dir/Kobril.err")
    [ "$size" -eq 1024 ] && cmp -s -n 1024 "$dir/Kobril.err" "$out/want.log" ||
        problem "Kobril.err is not the first 1024 bytes of the log"
    finish
}

# A run under a limit that takes longer than this hangs: said, not waited for.
limit_run_time=60

# Whether kobril runs at all under a limit of the address space: a sanitizer's shadow
# memory does not fit under any.
runs_under_limits() {
    { (ulimit -v 4000000 && exec "$kobril" --version) >/dev/null 2>&1; } 2>/dev/null
}

# begin_under_limits NAME: begins the case NAME, or skips it where kobril cannot run under a
# limit (false then).
begin_under_limits() {
    if ! runs_under_limits; then
        skip "$1" "kobril cannot run under ulimit -v (a sanitizer build)"
        return 1
    fi
    begin "$1"
}

# runs_within LIMIT ARGS...: kobril ARGS main under ulimit -v LIMIT (KB) ends with status 0
# and the reference report.
runs_within() {
    local limit=$1
    shift
    (cd "$dir" && ulimit -v "$limit" &&
        exec timeout "$limit_run_time" "$kobril" --quiet "$@" main </dev/null >"$out/stdout" \
            2>"$out/stderr")
    status=$?
    [ $status -eq 0 ] && cmp -s "$out/stdout" "$out/want.stdout"
}

# least_limit LOW HIGH ARGS...: the least limit, to 2%, under which runs_within holds.
least_limit() {
    local low=$1 high=$2 middle
    shift 2
    while [ $((high - low)) -gt $((high / 50)) ]; do
        middle=$(((low + high) / 2))
        if runs_within "$middle" "$@"; then high=$middle; else low=$middle; fi
    done
    echo "$high"
}

# The fan of the issue that showed it: 300 scripts, each playing 60.
write_fan() {
    seq -f 'PLAY "s%03g"' 1 300 >"$dir/main.sc"
    local i
    for i in $(seq -f '%03g' 1 300); do
        seq -f "PLAY \"s${i}_%02g\"" 1 60 >"$dir/s$i.sc"
    done
    (cd "$dir" && for i in $(seq -f '%03g' 1 300); do seq -f "s${i}_%02g.sc" 1 60; done |
        xargs touch)
}

# Threads fit in the address space one thread needs: the default number of threads, and more
# than the processors, run to the same report under a few times what --jobs=1 needs.
case_memory_limit() {
    begin_under_limits memory-limit-threads || return
    write_fan
    reference --quiet --jobs=1 main
    local serial limit try
    serial=$(least_limit 1000 4000000 --jobs=1)
    limit=$((3 * serial))
    echo "     --jobs=1 runs in ${serial} KB of address space; the default is tried in ${limit} KB"
    for try in 1 2 3 4 5; do
        runs_within "$limit" || problem "default jobs, try $try: status $status"
    done
    runs_within "$limit" --jobs=999 || problem "--jobs=999: status $status"
    finish
}

# out_of_memory_or_whole LIMIT ARGS...: under ulimit -v LIMIT, kobril -o report.txt ARGS main
# either writes the reference report or says "out of memory" with status 1, the earlier
# report kept and no temporary file left. Never a crash.
out_of_memory_or_whole() {
    local limit=$1
    shift
    printf 'earlier\n' >"$dir/report.txt"
    (cd "$dir" && ulimit -v "$limit" &&
        exec timeout "$limit_run_time" "$kobril" --quiet -o report.txt "$@" main </dev/null \
            >"$out/stdout" 2>"$out/stderr")
    status=$?
    local outcome
    if [ $status -eq 0 ] && [ ! -s "$out/stdout" ] && cmp -s "$dir/report.txt" "$out/want.stdout"
    then
        outcome=whole
    elif [ $status -eq 1 ] && cmp -s "$dir/report.txt" <(printf 'earlier\n') &&
        { cmp -s "$out/stdout" <(printf 'out of memory\n') ||
            { [ ! -s "$out/stdout" ] && cmp -s "$out/stderr" <(printf 'out of memory\n'); }; }
    then
        outcome=said
    else
        problem "under ${limit} KB with $*: status $status, $(head -c 80 "$out/stdout")"
        return
    fi
    compgen -G "$dir/.kobril-*" >/dev/null && problem "under ${limit} KB with $*: temporary left"
}

# start_limit ARGS...: the least limit, to 100 KB, under which kobril --version ARGS runs: what
# the program needs to start at all, its arguments included.
start_limit() {
    (cd "$dir" && low=1000 high=100000 && while [ $((high - low)) -gt 100 ]; do
        middle=$(((low + high) / 2))
        if (ulimit -v $middle && exec "$kobril" --version "$@") >/dev/null 2>&1; then
            high=$middle
        else
            low=$middle
        fi
    done && echo $high)
}

# Running out of memory anywhere, on any thread, is said: limits from the least that starts
# the program to what the run needs, a fan of scripts and a 10 MB line.
case_out_of_memory() {
    begin_under_limits out-of-memory-said || return
    write_fan
    reference --quiet main
    local floor serial limit step
    floor=$(start_limit)
    serial=$(least_limit "$floor" 4000000 --jobs=1)
    step=$(((serial - floor) / 20 + 1))
    for ((limit = floor; limit < serial + 4 * step; limit += step)); do
        out_of_memory_or_whole "$limit"
        out_of_memory_or_whole "$limit" --jobs=2
    done
    rm -f "$dir"/*.sc
    { repeat 'a1 = b2 + c3 ' "$big" && printf ' PLAY "menu"\n'; } >"$dir/main.sc"
    : >"$dir/menu.sc"
    reference --quiet main
    serial=$(least_limit "$floor" 4000000 --jobs=1)
    step=$(((serial - floor) / 10 + 1))
    for ((limit = floor; limit < serial + 2 * step; limit += step)); do
        out_of_memory_or_whole "$limit" --jobs=1
    done
    finish
}

# A view on standard output is one whole document or nothing, even when memory runs out while
# the command line is read: a focus of 100,000 bytes, the name of the one procedure.
case_out_of_memory_view() {
    begin_under_limits out-of-memory-view || return
    local long
    long=$(repeat 'Abcdefgh' 100000)
    printf 'PROC %s()\nENDPROC\n' "$long" >"$dir/main.sc"
    local args=(--quiet --full-names --format=json "--focus=$long" main)
    reference "${args[@]}"
    local floor limit
    floor=$(start_limit "${args[@]}")
    for ((limit = floor; limit < floor + 3000; limit += 50)); do
        (cd "$dir" && ulimit -v "$limit" &&
            exec timeout "$limit_run_time" "$kobril" "${args[@]}" </dev/null >"$out/stdout" \
                2>"$out/stderr")
        status=$?
        if [ $status -eq 0 ]; then
            cmp -s "$out/stdout" "$out/want.stdout" ||
                problem "under ${limit} KB: status 0 without the whole document"
        elif [ $status -ne 1 ] || [ -s "$out/stdout" ] ||
            ! cmp -s "$out/stderr" <(printf 'out of memory\n'); then
            problem "under ${limit} KB: status $status, stdout $(head -c 40 "$out/stdout")"
        fi
    done
    finish
}

all_cases='long_line unterminated_literal query_without_end binary_garbage site_of_hostile_text chained_play
    many_scripts long_call_word long_proc_name long_names_full definitions_on_one_line
    first_script_directory unreadable symlink_loop long_directory log_blocked report_unwritable
    closed_descriptors signals output_size_limit log_not_a_file log_write_fails memory_limit out_of_memory
    out_of_memory_view deep_call_tree'
# HOSTILE_CASES picks some by name, such as the limit cases for a build without sanitizers.
for each in ${HOSTILE_CASES:-$all_cases}; do
    "case_$each"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
