#!/usr/bin/env bash
# Draws the call graph of examples/app into doc/example-graph.svg.
#
#   scripts/example-graph.sh [KOBRIL]
#
# Without KOBRIL it builds the release binary first (build/release). kobril runs on a copy of
# the example, so its Kobril.err stays out of the source tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
if [ $# -ge 1 ]; then
    kobril=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
else
    (cd "$root" && cmake --preset release >/dev/null && cmake --build --preset release >/dev/null)
    kobril=$root/build/release/kobril
fi
command -v dot >/dev/null || { echo "example-graph.sh: dot (graphviz) is not installed" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -a "$root/examples/app" "$work/app"
(cd "$work/app" && "$kobril" --format=dot --quiet main) >"$work/graph.gv"
mkdir -p "$root/doc"
dot -Tsvg "$work/graph.gv" -o "$root/doc/example-graph.svg"
echo "wrote $root/doc/example-graph.svg"
