#!/usr/bin/env bash
# Runs check_ale.vim in Vim with ALE and the README's configuration for it, taken from
# README.md as written, over a fresh copy of the fixture application.
# Usage: check_ale.sh KOBRIL VIM README WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kobril=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
vim=$2
readme=$3
work=$4
rm -rf "$work"
mkdir -p "$work/bin" "$work/app"
cp "$here/app/"*.sc "$work/app/"
ln -s "$kobril" "$work/bin/kobril"
# The block after the line that names ALE, between its fences.
awk '/ALE \(Debian/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >"$work/vimrc"
[ -s "$work/vimrc" ] || { echo "FAIL: no ALE configuration in $readme"; exit 1; }
export PATH="$work/bin:$PATH" HOME="$work" RESULTS="$work/results"
cd "$work/app"
# A terminal Vim with no terminal: the checks write what they find to RESULTS.
status=0
TERM=dumb timeout 120 "$vim" -N -u "$work/vimrc" -i NONE -n --not-a-term \
    -c "source $here/check_ale.vim" main.sc </dev/null >/dev/null 2>&1 || status=$?
cat "$RESULTS" 2>/dev/null || echo "FAIL: Vim wrote no results (status $status)"
grep -q '^FAIL' "$RESULTS" 2>/dev/null && exit 1
[ "$status" -eq 0 ]
