#!/usr/bin/env bash
# Times the site (--format=site) of the wide 20,000 application against the text report, and
# weighs it against the scripts: the site is to be at most 4 times their size and written in
# at most 3 times the report's time, at the default jobs.
#
#   bench/site.sh [--runs N] [--build DIR] [--count N] [--keep]
#
# --runs N    timed runs of each command (default 7; medians are shown), interleaved
# --build DIR the release build to time (default build/bench, built by the bench preset)
# --count N   scripts of the wide application (default 20000)
# --keep      keep the corpus and the site (written below $TMPDIR, never the repo)
#
# Three commands are timed: the text report into a file, the site into a new folder, and the
# site over the site of the run before (which it replaces, removing the old one). Each starts
# after a sync, as a run starts after the last one's files reached the disk: deleting pages the
# kernel is still writing back waits for the writes.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
runs=7
build=""
count=20000
keep=0
while (($#)); do
    case $1 in
    --runs) runs=$2; shift ;;
    --build) build=$2; shift ;;
    --count) count=$2; shift ;;
    --keep) keep=1 ;;
    *) sed -n '5,11p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//' >&2; exit 2 ;;
    esac
    shift
done
if [[ -z $build ]]; then
    build=$root/build/bench
    (cd "$root" && cmake --preset bench >/dev/null)
fi
cmake --build "$build" -j 8 >/dev/null
build=$(cd "$build" && pwd)
kobril=$build/kobril
work=$(mktemp -d "${TMPDIR:-/tmp}/kobril-site-bench-XXXXXX")
if ((!keep)); then
    trap 'rm -rf "$work"' EXIT
fi
"$build/bench/generate" wide "$count" "$work/app" >/dev/null
cd "$work/app"
script_bytes=$(cat -- *.sc *.SC 2>/dev/null | wc -c)

# Seconds of wall time of one command.
seconds() {
    local start end
    sync
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || { echo "site bench: $* failed" >&2; exit 1; }
    end=$(date +%s.%N)
    echo "$end - $start" | bc
}
median() { sort -g | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

"$kobril" --quiet --format=site -o "$work/warm" main >/dev/null 2>&1
"$kobril" --quiet -o "$work/report.txt" main >/dev/null 2>&1
text_times=() fresh_times=() replace_times=()
for ((r = 0; r < runs; r++)); do
    rm -rf "$work/fresh"
    text_times+=("$(seconds "$kobril" --quiet -o "$work/report.txt" main)")
    fresh_times+=("$(seconds "$kobril" --quiet --format=site -o "$work/fresh" main)")
    replace_times+=("$(seconds "$kobril" --quiet --format=site -o "$work/warm" main)")
done
text=$(printf '%s\n' "${text_times[@]}" | median)
fresh=$(printf '%s\n' "${fresh_times[@]}" | median)
replace=$(printf '%s\n' "${replace_times[@]}" | median)
site_bytes=$(du -sb "$work/fresh" | cut -f1)
index_bytes=$(wc -c <"$work/fresh/index.html")
pages=$(find "$work/fresh/src" -name '*.html' | wc -l)

printf 'wide %d: %d scripts, %d bytes; %d pages\n' "$count" "$(ls | grep -ci '\.sc$')" \
    "$script_bytes" "$pages"
printf 'site %d bytes (index %d): %.2f times the scripts (at most 4)\n' "$site_bytes" \
    "$index_bytes" "$(echo "$site_bytes / $script_bytes" | bc -l)"
printf 'text report %.3f s; site %.3f s new, %.3f s over the last site (medians of %d)\n' \
    "$text" "$fresh" "$replace" "$runs"
printf 'site / text: %.2f new, %.2f over the last site (at most 3)\n' \
    "$(echo "$fresh / $text" | bc -l)" "$(echo "$replace / $text" | bc -l)"
