#!/usr/bin/env bash
# Compares the README's sample report, between its markers, with scripts/sample-report.sh.
#   check_readme_sample.sh BUILD_DIR SOURCE_DIR
set -euo pipefail
build=$1
root=$2
want=$(bash "$root/scripts/sample-report.sh" --build "$build" --markdown)
have=$(sed -n '/^<!-- sample-report -->$/,/^<!-- \/sample-report -->$/p' "$root/README.md" |
    sed '1d;$d')
if [ "$want" != "$have" ]; then
    echo "README.md's sample report differs from the program's output:"
    diff <(echo "$have") <(echo "$want") || true
    exit 1
fi
