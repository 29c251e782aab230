#!/usr/bin/env bash
# Draws the call graph of one case folder with the real dot and checks it against the report.
#
#   dot_check.sh KOBRIL DOT CASE_DIR WORK_ROOT [OPTION]...
#
# The folder is prepared as run_golden.sh does (shared fixtures, setup.sh, run-in, args). kobril
# runs twice there: for the text report, and with --format=dot and the OPTIONs (--focus=,
# --depth=, --direction=). dot -Tsvg must exit 0 with nothing on standard error, and the SVG
# must have the nodes and edges the report's lists give. The case's own --format, --output,
# --focus, --depth and --direction are left out of both runs. A case without a report must write no graph either.
# Exit 77 (skipped) for a case without arguments, whose run is the usage text.
set -u
kobril=$1
dot=$2
case_dir=$3
work_root=$4
shift 4
views=$(dirname "$0")
name=$(basename "$case_dir")$(printf '%s' "$*" | tr -c 'A-Za-z0-9' '_')
work=$work_root/$name

if [ ! -s "$case_dir/args" ]; then
    echo "no arguments: the usage text, no graph"
    exit 77
fi

# A question's answer is no view: the case has no graph.
if grep -q -E -e '^--(callers|callees|references|definition|dead|tree)(=|$)' "$case_dir/args"; then
    echo "a question, answered instead of a view: no graph"
    exit 77
fi

run_dir=$(bash "$views/../prepare_case.sh" "$case_dir" "$work") || exit 1
mapfile -t case_args < "$case_dir/args"
# The case's own choice of view, output file and focus gives way to this test's.
args=()
skip_next=0
options_end=0
for arg in "${case_args[@]}"; do
    if [ "$skip_next" = 1 ]; then
        skip_next=0
        continue
    fi
    if [ "$options_end" = 0 ]; then
        case $arg in
        --) options_end=1 ;;
        --format | --output | -o | --focus | --depth | --direction)
            skip_next=1
            continue
            ;;
        --format=* | --output=* | -o?* | --focus=* | --depth=* | --direction=*) continue ;;
        esac
    fi
    args+=("$arg")
done

out=$work_root/$name.out
rm -rf "$out"
mkdir -p "$out"
(cd "$run_dir" && exec "$kobril" "${args[@]}" </dev/null >"$out/report" 2>/dev/null)
text_status=$?
# A script whose read failed is said on standard output before the text report; beside the
# graph it is said on standard error.
awk 'begun || $0 != "Error reading stream" { begun = 1; print }' "$out/report" >"$out/report.only"
mv "$out/report.only" "$out/report"
(cd "$run_dir" && exec "$kobril" --format=dot "$@" "${args[@]}" </dev/null >"$out/graph.gv" \
    2>"$out/kobril.stderr")
dot_status=$?

if ! head -n 1 "$out/report" | grep -q '^MODULE CROSS REFERENCE$'; then
    if [ "$dot_status" != "$text_status" ] || grep -q digraph "$out/graph.gv"; then
        echo "no report (status $text_status), but the graph run gave status $dot_status:"
        cat "$out/graph.gv" "$out/kobril.stderr"
        exit 1
    fi
    echo "no report (status $text_status), and no graph"
    exit 0
fi
if [ "$dot_status" != 0 ]; then
    echo "kobril --format=dot $* exited with status $dot_status:"
    cat "$out/graph.gv" "$out/kobril.stderr"
    exit 1
fi

"$dot" -Tsvg "$out/graph.gv" -o "$out/graph.svg" 2>"$out/dot.stderr"
status=$?
if [ "$status" != 0 ] || [ -s "$out/dot.stderr" ]; then
    echo "dot -Tsvg $out/graph.gv exited with status $status:"
    cat "$out/dot.stderr"
    exit 1
fi
python3 "$views/dot_count.py" "$out/report" "$out/graph.svg" "$@"
