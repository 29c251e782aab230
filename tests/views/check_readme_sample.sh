#!/usr/bin/env bash
# Compares a README sample, between its markers, with scripts/sample-report.sh: the report
# (<!-- sample-report -->) or, given json, the JSON view (<!-- sample-json -->).
#   check_readme_sample.sh BUILD_DIR SOURCE_DIR [text|json]
set -euo pipefail
build=$1
root=$2
format=${3:-text}
marker=sample-report
[ "$format" = text ] || marker=sample-$format
want=$(bash "$root/scripts/sample-report.sh" --build "$build" --format "$format" --markdown)
have=$(sed -n "/^<!-- $marker -->\$/,/^<!-- \\/$marker -->\$/p" "$root/README.md" | sed '1d;$d')
if [ -z "$have" ]; then
    echo "README.md has no sample between <!-- $marker --> and <!-- /$marker -->"
    exit 1
fi
if [ "$want" != "$have" ]; then
    echo "README.md's $format sample differs from the program's output:"
    diff <(echo "$have") <(echo "$want") || true
    exit 1
fi
