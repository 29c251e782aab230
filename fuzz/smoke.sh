#!/usr/bin/env bash
# Runs each fuzz target for a bounded time, replaying and extending a scratch copy of its seed
# corpus (the repo's corpus is left as it is); fails on any crash, leak, timeout or sanitizer
# report. Usage: fuzz/smoke.sh BUILD_DIR [SECONDS]   (BUILD_DIR configured with --preset fuzz)
set -euo pipefail
build=$(cd "${1:?usage: fuzz/smoke.sh BUILD_DIR [SECONDS]}" && pwd)
seconds=${2:-60}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Findings are kept in the build tree, where they outlive the scratch corpus.
findings="$build/fuzz-findings"
rm -rf "$findings"

status=0
for target in fuzz_script fuzz_additional fuzz_lsp_reader fuzz_lsp_server fuzz_queries fuzz_rename; do
    case $target in
    fuzz_script) dict=script.dict ;;
    fuzz_additional) dict=additional.dict ;;
    fuzz_lsp_reader) dict=lsp.dict ;;
    fuzz_lsp_server) dict=lsp_server.dict ;;
    fuzz_queries) dict=queries.dict ;;
    fuzz_rename) dict= ;;
    esac
    mkdir -p "$work/$target" "$findings/$target"
    cp "$here/corpus/$target/"* "$work/$target/"
    log="$findings/$target.log"
    echo "== $target: ${seconds}s"
    if (cd "$work" && "$build/fuzz/$target" -max_total_time="$seconds" -max_len=4096 \
        -timeout=10 -rss_limit_mb=2048 ${dict:+-dict="$here/$dict"} -print_final_stats=1 \
        -artifact_prefix="$findings/$target/" "$work/$target") >"$log" 2>&1; then
        grep -E '^#[0-9]+[[:space:]]+DONE|^stat::number_of_executed_units' "$log" || true
    else
        status=1
        echo "$target: FINDING (inputs in $findings/$target/, full log $log)" >&2
        grep -E -A30 'ERROR:|runtime error|kobril fuzz:' "$log" | head -60 >&2 || tail -40 "$log" >&2
    fi
done
exit $status
