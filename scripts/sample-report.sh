#!/usr/bin/env bash
# Prints the report of the example application in examples/app, as the built kobril writes it,
# so the README's sample is real output. With --markdown it is made ready for a code block:
# every line indented by four spaces, trailing blanks and the form feeds ending the sections
# dropped. With --format, another view (json) instead: as markdown, in a fenced json block.
#
#     scripts/sample-report.sh [--build folder] [--format text|json] [--markdown] [output-file]
#
# The build folder defaults to build/release (cmake --workflow --preset release makes it).
# The run happens in a scratch copy of examples/app, so no Kobril.err is left in the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
markdown=false
format=text
output=
while [ $# -gt 0 ]; do
    case $1 in
    --build)
        [ $# -ge 2 ] || { echo "sample-report: --build needs a folder" >&2; exit 2; }
        build=$2
        shift 2
        ;;
    --build=*) build=${1#--build=}; shift ;;
    --format)
        [ $# -ge 2 ] || { echo "sample-report: --format needs text or json" >&2; exit 2; }
        format=$2
        shift 2
        ;;
    --format=*) format=${1#--format=}; shift ;;
    --markdown) markdown=true; shift ;;
    -h | --help) sed -n '2,10s/^# \{0,1\}//p' "$0"; exit 0 ;;
    -*) echo "sample-report: unknown option $1" >&2; exit 2 ;;
    *)
        [ -z "$output" ] || { echo "sample-report: one output file only" >&2; exit 2; }
        output=$1
        shift
        ;;
    esac
done
kobril=$build/kobril
[ -x "$kobril" ] || {
    echo "sample-report: no $kobril; build it with cmake --workflow --preset release" >&2
    exit 1
}
# Made absolute before the run changes folder.
case $kobril in /*) ;; *) kobril=$PWD/$kobril ;; esac

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kobril-sample.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
cp -R "$root/examples/app" "$scratch/app"
status=0
case $format in
text | json) ;;
*) echo "sample-report: --format is text or json, not $format" >&2; exit 2 ;;
esac
(cd "$scratch/app" && "$kobril" --format="$format" main >"$scratch/report" 2>"$scratch/stderr") ||
    status=$?
if [ "$status" != 0 ]; then
    cat "$scratch/stderr" >&2
    echo "sample-report: kobril exited with status $status" >&2
    exit 1
fi
if $markdown && [ "$format" = json ]; then
    { echo '```json' && cat "$scratch/report" && echo '```'; } >"$scratch/shown"
elif $markdown; then
    sed -e '/^\f$/d' -e 's/\f//g' -e 's/^/    /' -e 's/ *$//' "$scratch/report" >"$scratch/shown"
else
    cp "$scratch/report" "$scratch/shown"
fi
if [ -n "$output" ]; then
    cp "$scratch/shown" "$output"
else
    cat "$scratch/shown"
fi
