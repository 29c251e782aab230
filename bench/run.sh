#!/usr/bin/env bash
# Times kobril on synthetic applications against cat (the cost of reading the same files), 8
# cats in parallel, and grep (what a user might run instead), at the default jobs, --jobs=1 and
# --jobs=2; each view and query against the text run; and checks how the time grows with size.
#
#   bench/run.sh [--quick] [--runs N] [--build DIR] [--baseline KOBRIL] [--keep] [--wrapper]
#                [--no-micro] [--site-dir DIR]
#
# --quick     corpora a tenth of the size and 3 runs: a smoke run of a minute or so
# --runs N    timed runs of each command per corpus (default 5; the median is shown)
# --build DIR build the release binaries in DIR instead of the bench preset's build/bench
# --baseline KOBRIL  also time another kobril (a build of an earlier commit), run as it is and
#             with --jobs=1, against which --jobs=1 is set
# --keep      keep the generated corpora (they are written below $TMPDIR, never the repo)
# --wrapper   measure with bench/measure even where GNU time is installed
# --no-micro  skip the scan_bench micro-benchmarks at the end
# --site-dir DIR  where the site is written when timed (default: a folder in the build
#             directory, on a disk rather than the tmpfs $TMPDIR may be)
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
quick=0
runs=5
build=""
keep=0
force_wrapper=0
micro=1
baseline=""
site_dir=""
while (($#)); do
    case $1 in
    --quick) quick=1 ;;
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --keep) keep=1 ;;
    --wrapper) force_wrapper=1 ;;
    --no-micro) micro=0 ;;
    --site-dir) site_dir=$2; shift ;;
    --baseline) baseline=$(cd "$(dirname "$2")" && pwd)/$(basename "$2"); shift ;;
    *) sed -n '6,19p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
    shift
done
if ((quick)) && [[ $runs == 5 ]]; then
    runs=3
fi

# -- build ---------------------------------------------------------------------------------
if [[ -z $build ]]; then
    build=$root/build/bench
    (cd "$root" && cmake --preset bench >/dev/null)
else
    cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DKOBRIL_TESTS=OFF \
        -DKOBRIL_BENCH=ON >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null
build=$(cd "$build" && pwd) # the corpora are timed from their own folders
kobril=$build/kobril
generate=$build/bench/generate
measure_tool=$build/bench/measure
phases_tool=$build/bench/phases

use_gnu_time=0
if ((!force_wrapper)) && [[ -x /usr/bin/time ]] &&
    /usr/bin/time -f '%M' -o /dev/null true 2>/dev/null; then
    use_gnu_time=1
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kobril-bench-XXXXXX")
if ((keep)); then
    echo "corpora kept in $work"
else
    trap 'rm -rf "$work"' EXIT
fi

# -- measuring -----------------------------------------------------------------------------
# Sets wall and cpu (user and system, microseconds) and peak (kilobytes) for one run of the
# command; its output goes to the file named first.
wall=0
peak=0
cpu=0
run_measured() {
    local out=$1
    shift
    local result=$work/measure.out
    if ((use_gnu_time)); then
        local t0=${EPOCHREALTIME/./}
        /usr/bin/time -f '%M %U %S' -o "$result" "$@" >"$out" 2>/dev/null
        local t1=${EPOCHREALTIME/./}
        wall=$((t1 - t0))
        local user sys
        read -r peak user sys < <(tail -n 1 "$result")
        cpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%d", (u + s) * 1e6 }')
    else
        "$measure_tool" "$result" "$@" >"$out" 2>/dev/null
        local seconds cpu_seconds
        read -r seconds peak cpu_seconds <"$result"
        wall=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 1e6 }')
        cpu=$(awk -v s="$cpu_seconds" 'BEGIN { printf "%d", s * 1e6 }')
    fi
}

median() { printf '%s\n' "$@" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Per corpus: files, bytes, median wall and peak of each tool, and the parts of the serial part.
declare -A files_of bytes_of lines_of scanned_of time_of mem_of cpu_of
two_cpus=""
if command -v taskset >/dev/null && (($(nproc) >= 2)); then
    two_cpus=$(taskset -pc $$ | sed 's/.*: //' | awk -F, '{ print $1 }' | sed 's/-.*//')
    two_cpus=$two_cpus,$((two_cpus + 1))
    taskset -c "$two_cpus" true 2>/dev/null || two_cpus=""
fi

bench_corpus() {
    local shape=$1 count=$2
    local key=$shape-$count
    local dir=$work/$key
    local summary
    summary=$("$generate" "$shape" "$count" "$dir")
    read -r files_of[$key] bytes_of[$key] lines_of[$key] <<<"$summary"
    (
        cd "$dir"
        shopt -s nullglob nocaseglob
        local files=(*.sc)
        # One untimed run of each: warm page cache, and a check that kobril ran through.
        cat -- "${files[@]}" >/dev/null
        printf '%s\0' "${files[@]}" >"$work/files0"
        local per_cat=$(((${#files[@]} + 7) / 8))
        "$kobril" main >"$work/report.txt" 2>"$work/stderr.txt" ||
            { echo "kobril failed on $key" >&2; exit 1; }
        grep -c '^>>Processing' "$work/stderr.txt" >"$work/scanned"
        # kobril with the default threads, with one and with two; cat; grep; the baseline.
        local tools=(kobril kobril1 kobril2 cat cat8 grep phases)
        [[ -n $two_cpus && $shape == wide ]] && tools+=(kobril_2cpu grep_2cpu)
        [[ -n $baseline ]] && tools+=(base base1)
        local -A times peaks cpus
        local phase_record="" phase_link="" phase_report="" phase_serial="" phase_replay=""
        local phase_link_wall="" phase_report_wall=""
        local n=${#tools[@]}
        for ((r = 0; r < runs; r++)); do
            # Interleaved, and in a rotating order, so drift hits every tool alike.
            for ((i = 0; i < n; i++)); do
                local tool=${tools[(i + r) % n]}
                case $tool in
                kobril) run_measured /dev/null "$kobril" main ;;
                kobril1) run_measured /dev/null "$kobril" --jobs=1 main ;;
                kobril2) run_measured /dev/null "$kobril" --jobs=2 main ;;
                base) run_measured /dev/null "$baseline" main ;;
                base1) run_measured /dev/null "$baseline" --jobs=1 main ;;
                phases)
                    # The run's own thread: "wall record link report record-wall take replay",
                    # then the wall time of the link and the report, which run on every thread.
                    # The replay is what the run's thread alone does while the scripts are
                    # read; the rest of recording is taking the scans from the workers.
                    "$phases_tool" --split . main >"$work/phases.out" 2>/dev/null ||
                        { echo "phases failed on $key" >&2; exit 1; }
                    read -r _ p_record p_link p_report _ _ p_replay p_link_wall p_report_wall \
                        <"$work/phases.out"
                    phase_replay+="$p_replay "
                    phase_record+="$p_record "
                    phase_link+="$p_link "
                    phase_report+="$p_report "
                    phase_link_wall+="${p_link_wall:-$p_link} "
                    phase_report_wall+="${p_report_wall:-$p_report} "
                    phase_serial+="$(awk -v a="$p_record" -v b="$p_link" -v c="$p_report" \
                        'BEGIN { print a + b + c }') "
                    continue ;;
                cat) run_measured /dev/null cat -- "${files[@]}" ;;
                cat8) run_measured /dev/null xargs -0 -P 8 -n "$per_cat" -a "$work/files0" cat -- ;;
                kobril_2cpu) run_measured /dev/null taskset -c "$two_cpus" "$kobril" main ;;
                grep_2cpu)
                    run_measured "$work/grep.out" taskset -c "$two_cpus" grep -c -i -E \
                        'play|readlib|autolib|proc' -- "${files[@]}" ;;
                grep)
                    # Not /dev/null: GNU grep stops at the first match when it sees it.
                    run_measured "$work/grep.out" grep -c -i -E 'play|readlib|autolib|proc' \
                        -- "${files[@]}" ;;
                esac
                times[$tool]+="$wall "
                peaks[$tool]+="$peak "
                cpus[$tool]+="$cpu "
            done
        done
        for tool in "${tools[@]}"; do
            [[ $tool == phases ]] && continue
            # shellcheck disable=SC2086
            echo "$tool $(median ${times[$tool]}) $(median ${peaks[$tool]}) $(median ${cpus[$tool]})"
        done >"$work/medians"
        # Seconds, as microseconds like the wall times; each part's median on its own.
        # shellcheck disable=SC2086
        for part in serial record replay link report link_wall report_wall; do
            local var=phase_$part
            echo "$part $(median ${!var} | awk '{ printf "%d", $1 * 1e6 }') 0 0"
        done >>"$work/medians"
    )
    scanned_of[$key]=$(cat "$work/scanned")
    local tool t m c
    while read -r tool t m c; do
        time_of[$key:$tool]=$t
        mem_of[$key:$tool]=$m
        cpu_of[$key:$tool]=$c
    done <"$work/medians"
    rm -rf "$dir"
}

if ((quick)); then
    chain_small=500 chain_large=5000 wide_small=200 wide_large=2000 deep_size=2000
else
    chain_small=5000 chain_large=50000 wide_small=2000 wide_large=20000 deep_size=20000
fi
corpora=("chain $chain_small" "chain $chain_large" "wide $wide_small" "wide $wide_large"
    "deep $deep_size")

echo "kobril benchmark: $runs runs per command, median shown;" \
    "$( ((use_gnu_time)) && echo "peak memory by GNU time" || echo "measured by bench/measure")"
echo "commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown)," \
    "$(nproc) CPUs, $(uname -sr), locale ${LC_ALL:-${LANG:-C}}"
for c in "${corpora[@]}"; do
    echo "generating and timing $c ..." >&2
    bench_corpus $c
done

# -- report --------------------------------------------------------------------------------
echo
printf '%-12s %6s %6s %8s %7s | %8s %6s | %8s %8s | %8s %6s | %8s %6s | %6s %6s | %7s\n' \
    corpus files MB lines scanned "kobril s" MB "-j1 s" "-j2 s" "cat s" MB "grep s" MB \
    k/cat k/grep "k MB/s"
for c in "${corpora[@]}"; do
    set -- $c
    key=$1-$2
    awk -v name="$1 $2" -v files="${files_of[$key]}" -v bytes="${bytes_of[$key]}" \
        -v lines="${lines_of[$key]}" -v scanned="${scanned_of[$key]}" \
        -v tk="${time_of[$key:kobril]}" -v mk="${mem_of[$key:kobril]}" \
        -v t1="${time_of[$key:kobril1]}" -v t2="${time_of[$key:kobril2]}" \
        -v tc="${time_of[$key:cat]}" -v mc="${mem_of[$key:cat]}" \
        -v tg="${time_of[$key:grep]}" -v mg="${mem_of[$key:grep]}" 'BEGIN {
        printf "%-12s %6d %6.1f %8d %7d | %8.3f %6.1f | %8.3f %8.3f | %8.3f %6.1f | %8.3f %6.1f | %6.2f %6.2f | %7.1f\n",
            name, files, bytes / 1e6, lines, scanned, tk / 1e6, mk / 1024, t1 / 1e6, t2 / 1e6,
            tc / 1e6, mc / 1024, tg / 1e6, mg / 1024, tk / tc, tk / tg, bytes / tk
    }'
done
echo
echo "against grep, cat and 8 cats in parallel (wall time ratios), and the CPU time of each kobril"
echo "run against --jobs=1's:"
printf '%-12s %8s | %6s %6s %6s | %6s %6s %6s | %6s %6s %6s | %7s %7s\n' corpus "cat8 s" \
    k/grep j1/grep j2/grep k/cat j1/cat j2/cat k/cat8 j1/cat8 j2/cat8 "cpu k/1" "cpu 2/1"
for c in "${corpora[@]}"; do
    set -- $c
    key=$1-$2
    awk -v name="$1 $2" -v tk="${time_of[$key:kobril]}" -v t1="${time_of[$key:kobril1]}" \
        -v t2="${time_of[$key:kobril2]}" -v tc="${time_of[$key:cat]}" \
        -v t8="${time_of[$key:cat8]}" -v tg="${time_of[$key:grep]}" \
        -v ck="${cpu_of[$key:kobril]}" -v c1="${cpu_of[$key:kobril1]}" \
        -v c2="${cpu_of[$key:kobril2]}" 'BEGIN {
        printf "%-12s %8.3f | %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | %6.2f %6.2f %6.2f | ",
            name, t8 / 1e6, tk / tg, t1 / tg, t2 / tg, tk / tc, t1 / tc, t2 / tc, tk / t8, t1 / t8,
            t2 / t8
        # CPU times under a few hundredths of a second are below what is counted.
        if (c1 >= 50000)
            printf "%7.2f %7.2f\n", ck / c1, c2 / c1
        else
            printf "%7s %7s\n", "n/a", "n/a"
    }'
done
if [[ -n $two_cpus ]]; then
    for c in "${corpora[@]}"; do
        set -- $c
        [[ $1 == wide ]] || continue
        key=$1-$2
        awk -v name="$1 $2" -v tk="${time_of[$key:kobril_2cpu]}" \
            -v tg="${time_of[$key:grep_2cpu]}" -v cpus="$two_cpus" 'BEGIN {
            printf "%-12s on CPUs %s: kobril %.3f s, grep %.3f s, kobril/grep %.2f\n",
                name, cpus, tk / 1e6, tg / 1e6, tk / tg
        }'
    done
fi

echo
echo "serial part: CPU time of the run's own thread, default jobs (bench/phases; median of each):"
echo "recording (of it the replay in queue order, its wall time), link and report; then the wall"
echo "time of the link and the report, which run on every thread:"
printf '%-12s %8s | %8s %8s %8s %8s | %8s %8s | %9s %11s\n' corpus "serial s" "record" "replay" \
    "link" "report" serial/cat serial/grep "link wall" "report wall"
for c in "${corpora[@]}"; do
    set -- $c
    key=$1-$2
    awk -v name="$1 $2" -v ts="${time_of[$key:serial]}" -v tr="${time_of[$key:record]}" \
        -v ty="${time_of[$key:replay]}" \
        -v tl="${time_of[$key:link]}" -v tp="${time_of[$key:report]}" \
        -v tlw="${time_of[$key:link_wall]}" -v tpw="${time_of[$key:report_wall]}" \
        -v tc="${time_of[$key:cat]}" -v tg="${time_of[$key:grep]}" 'BEGIN {
        printf "%-12s %8.3f | %8.3f %8.3f %8.3f %8.3f | %8.2f %8.2f | %9.3f %11.3f\n",
            name, ts / 1e6, tr / 1e6, ty / 1e6, tl / 1e6, tp / 1e6, ts / tc, ts / tg, tlw / 1e6,
            tpw / 1e6
    }'
done
if [[ -n $baseline ]]; then
    echo
    echo "baseline $baseline:"
    for c in "${corpora[@]}"; do
        set -- $c
        key=$1-$2
        awk -v name="$1 $2" -v tb="${time_of[$key:base]}" -v mb="${mem_of[$key:base]}" \
            -v tb1="${time_of[$key:base1]}" \
            -v t1="${time_of[$key:kobril1]}" -v tk="${time_of[$key:kobril]}" 'BEGIN {
            printf "  %-12s base %6.3f s %6.1f MB | -j1/base -j1 %5.2f | default/base %5.2f\n",
                name, tb / 1e6, mb / 1024, t1 / tb1, tk / tb
        }'
    done
fi

echo
echo "targets:"
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit) ? "met" : "MISSED" }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

wl=wide-$wide_large
r=$(ratio "${time_of[$wl:kobril]}" "${time_of[$wl:grep]}")
echo "  wide $wide_large kobril/grep  $r  (default jobs, $(nproc) CPUs: <= 1.00)  $(verdict "$r" 1.0)"
r=$(ratio "${time_of[$wl:kobril2]}" "${time_of[$wl:grep]}")
echo "  wide $wide_large kobril --jobs=2 /grep  $r  (<= 2.00)  $(verdict "$r" 2.0)"
if [[ -n $baseline ]]; then
    r=$(ratio "${time_of[$wl:kobril1]}" "${time_of[$wl:base1]}")
    echo "  wide $wide_large kobril --jobs=1 / baseline  $r  (no slower: <= 1.10)  $(verdict "$r" 1.1)"
fi
r=$(ratio "${time_of[$wl:kobril]}" "${time_of[$wl:cat]}")
echo "  wide $wide_large kobril/cat   $r  (<= 3.00)  $(verdict "$r" 3.0)"
r=$(ratio "${time_of[$wl:kobril]}" "${time_of[$wl:cat8]}")
echo "  wide $wide_large kobril/8 parallel cat  $r  (<= 1.50)  $(verdict "$r" 1.5)"
for k in chain-$chain_large deep-$deep_size; do
    r=$(ratio "${time_of[$k:kobril]}" "${time_of[$k:grep]}")
    echo "  ${k/-/ } kobril/grep  $r  (default jobs: <= 1.00)  $(verdict "$r" 1.0)"
done
if [[ -n $two_cpus ]]; then
    r=$(ratio "${time_of[$wl:kobril_2cpu]}" "${time_of[$wl:grep_2cpu]}")
    echo "  wide $wide_large kobril/grep on two CPUs  $r  (<= 1.30)  $(verdict "$r" 1.3)"
fi
for c in "${corpora[@]}"; do
    set -- $c
    k=$1-$2
    for tool in kobril kobril2; do
        r=$(ratio "${time_of[$k:$tool]}" "${time_of[$k:kobril1]}")
        [[ $tool == kobril ]] && what="default" || what="--jobs=2"
        echo "  $1 $2 $what / --jobs=1 wall  $r  (never slower: <= 1.00)  $(verdict "$r" 1.0)"
    done
done
for k in chain-$chain_large deep-$deep_size; do
    if ((${cpu_of[$k:kobril1]:-0} > 0)); then
        r=$(ratio "${cpu_of[$k:kobril]}" "${cpu_of[$k:kobril1]}")
        echo "  ${k/-/ } default CPU / --jobs=1 CPU  $r  (<= 1.30)  $(verdict "$r" 1.3)"
    fi
done
s=$(awk -v t="${time_of[$wl:serial]}" 'BEGIN { printf "%.3f", t / 1e6 }')
echo "  wide $wide_large serial part  $s s  (<= 0.100)  $(verdict "$s" 0.1)"
s=$(awk -v t="${time_of[$wl:replay]}" 'BEGIN { printf "%.3f", t / 1e6 }')
echo "  wide $wide_large replay in queue order  $s s  (<= 0.100)  $(verdict "$s" 0.1)"
for shape in chain deep; do
    large=${shape}_large
    [[ $shape == deep ]] && large=deep_size
    k=$shape-${!large}
    r=$(awk -v t="${time_of[$k:kobril]}" -v b="${bytes_of[$k]}" -v tw="${time_of[$wl:kobril]}" \
        -v bw="${bytes_of[$wl]}" 'BEGIN { printf "%.2f", (t / b) / (tw / bw) }')
    echo "  $shape ${!large} per-byte cost / wide $wide_large, default jobs  $r  (<= 1.20)" \
        " $(verdict "$r" 1.2)"
done
for shape in chain wide; do
    small=${shape}_small large=${shape}_large
    s=$shape-${!small} l=$shape-${!large}
    size=$(ratio "${!large}" "${!small}")
    limit=$(awk -v s="$size" 'BEGIN { printf "%.2f", 1.5 * s }')
    r=$(ratio "${time_of[$l:kobril]}" "${time_of[$s:kobril]}")
    echo "  $shape ${!small} -> ${!large}: time x$r for size x$size" \
        "(bytes x$(ratio "${bytes_of[$l]}" "${bytes_of[$s]}"); <= x$limit)  $(verdict "$r" "$limit")"
done
d=deep-$deep_size
r=$(ratio "${mem_of[$d:kobril]}" "${mem_of[$wl:kobril]}")
echo "  deep $deep_size peak memory / wide $wide_large peak memory  $r" \
    "(no stack growth with depth: <= 1.20)  $(verdict "$r" 1.2)"
for tool in kobril kobril1 kobril2; do
    mb=$(awk -v k="${mem_of[$wl:$tool]}" 'BEGIN { printf "%.1f", k / 1024 }')
    echo "  wide $wide_large peak memory, $tool  $mb MB  (<= 80 MB)  $(verdict "$mb" 80)"
done
if ((quick)); then
    echo "  (quick run: sizes a tenth of the targets', figures indicative only)"
fi

# -- views ---------------------------------------------------------------------------------
# Every view and a few queries of the large wide corpus against its text report: wall time and
# peak memory, interleaved runs, medians. The site is written on a disk (the build directory,
# or --site-dir), not only on the tmpfs that $TMPDIR may be.
echo
echo "views and queries (wide $wide_large) against the text run:"
views_dir=$work/views-wide-$wide_large
"$generate" wide "$wide_large" "$views_dir" >/dev/null
[[ -n $site_dir ]] || site_dir=$build/site-bench
site_dir=$(mkdir -p "$(dirname "$site_dir")" && cd "$(dirname "$site_dir")" && pwd)/$(basename "$site_dir")
rm -rf "$site_dir" "$work/site-tmp"
view_names=(text json dot html tree tags dead callers site site_tmp)
declare -A view_times view_peaks
(
    cd "$views_dir"
    "$kobril" main >/dev/null 2>&1
    for ((r = 0; r < runs; r++)); do
        n=${#view_names[@]}
        for ((i = 0; i < n; i++)); do
            v=${view_names[(i + r) % n]}
            case $v in
            text) run_measured /dev/null "$kobril" main ;;
            json | dot | html | tags) run_measured /dev/null "$kobril" --format=$v main ;;
            tree) run_measured /dev/null "$kobril" --tree main ;;
            dead) run_measured /dev/null "$kobril" --dead main ;;
            callers) run_measured /dev/null "$kobril" --callers=lib001 main ;;
            site) run_measured /dev/null "$kobril" --format=site -o "$site_dir" main ;;
            site_tmp) run_measured /dev/null "$kobril" --format=site -o "$work/site-tmp" main ;;
            esac
            echo "$v $wall $peak"
        done
    done >"$work/view-runs"
)
while read -r v t m; do
    view_times[$v]+="$t "
    view_peaks[$v]+="$m "
done <"$work/view-runs"
rm -rf "$views_dir" "$site_dir" "$work/site-tmp"
# shellcheck disable=SC2086
text_time=$(median ${view_times[text]})
# shellcheck disable=SC2086
text_peak=$(median ${view_peaks[text]})
printf '  %-10s %8s %8s %8s %8s\n' view "wall s" "MB" "wall/text" "peak/text"
for v in "${view_names[@]}"; do
    # shellcheck disable=SC2086
    t=$(median ${view_times[$v]})
    # shellcheck disable=SC2086
    m=$(median ${view_peaks[$v]})
    label=$v
    [[ $v == site ]] && label="site ($(stat -f -c %T "$(dirname "$site_dir")"))"
    [[ $v == site_tmp ]] && label="site ($(stat -f -c %T "$work"))"
    awk -v v="$label" -v t="$t" -v m="$m" -v tt="$text_time" -v tm="$text_peak" 'BEGIN {
        printf "  %-10s %8.3f %8.1f %8.2f %8.2f\n", v, t / 1e6, m / 1024, t / tt, m / tm
    }'
    [[ $v == text ]] && continue
    limit=1.3
    [[ $v == site* ]] && limit=3.0
    r=$(ratio "$t" "$text_time")
    rp=$(ratio "$m" "$text_peak")
    echo "    target: wall/text <= $limit $(verdict "$r" "$limit"); peak/text <= 1.20 $(verdict "$rp" 1.2)"
done

if ((micro)) && [[ -x $build/bench/scan_bench ]]; then
    echo
    echo "scan_bench (scripts in memory):"
    min_time=$( ((quick)) && echo 0.1 || echo 0.5)
    "$build/bench/scan_bench" --benchmark_min_time="$min_time" 2>&1 | sed -n '/^BM_\|^Bench\|^---/p'
fi

# -- html page -----------------------------------------------------------------------------
# The page of the large wide corpus against its text report, and the seconds headless chromium
# takes to load it and to apply a keystroke of a name typed into the filter box (the slowest
# and the median, each up to the frame after the one that applies it).
echo
echo "html page (wide $wide_large):"
html_dir=$work/html-wide-$wide_large
"$generate" wide "$wide_large" "$html_dir" >/dev/null
(cd "$html_dir" && "$kobril" main >"$work/html-report.txt" 2>/dev/null &&
    "$kobril" --format=html main >"$work/page.html" 2>/dev/null) ||
    { echo "kobril --format=html failed on wide $wide_large" >&2; exit 1; }
rm -rf "$html_dir"
text_bytes=$(wc -c <"$work/html-report.txt")
html_bytes=$(wc -c <"$work/page.html")
r=$(ratio "$html_bytes" "$text_bytes")
echo "  page $(awk -v b="$html_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB," \
    "text report $(awk -v b="$text_bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB:" \
    "page/text $r  (< 3.00)  $(verdict "$r" 2.999)"
chromium=$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)
if [[ -n $chromium ]] && command -v python3 >/dev/null; then
    if times=$(python3 "$root/tests/views/check_html.py" - "$chromium" - load "$work/page.html"); then
        read -r load_s key_s median_s start_s <<<"$times"
        echo "  headless chromium: page loaded in $load_s s; filter keystroke $median_s s" \
            "typical, $key_s s slowest (browser started in $start_s s)"
    else
        echo "  headless chromium: the page could not be loaded"
    fi
else
    echo "  headless chromium: chromium or python3 not found, load not timed"
fi

# -- html page of a million problems ---------------------------------------------------------
# A script of a million statements kobril cannot resolve: the page lists the first 10,000 of
# them, so it stays small and loads quickly however many there are.
echo
echo "html page (1000000 problems):"
problems_dir=$work/html-problems
mkdir -p "$problems_dir"
awk 'BEGIN { for (i = 0; i < 1000000; i++) print "PLAY x" }' >"$problems_dir/main.sc"
(cd "$problems_dir" && "$kobril" --format=html main >"$work/problems.html" 2>/dev/null) ||
    { echo "kobril --format=html failed on a million problems" >&2; exit 1; }
rm -rf "$problems_dir"
problems_bytes=$(wc -c <"$work/problems.html")
problems_mb=$(awk -v b="$problems_bytes" 'BEGIN { printf "%.1f", b / 1e6 }')
echo "  page $problems_mb MB  (< 20 MB)  $(verdict "$problems_mb" 19.999)"
if [[ -n $chromium ]] && command -v python3 >/dev/null; then
    if times=$(python3 "$root/tests/views/check_html.py" - "$chromium" - load "$work/problems.html"); then
        read -r load_s key_s median_s start_s <<<"$times"
        echo "  headless chromium: page loaded in $load_s s  (< 10 s)  $(verdict "$load_s" 9.999)"
    else
        echo "  headless chromium: the page could not be loaded"
    fi
fi
