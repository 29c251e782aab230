#!/usr/bin/env bash
# Runs check_eglot.el in Emacs (batch) over a fresh copy of the fixture application, with the
# eglot configuration the README gives, taken from README.md as written.
# Usage: check_eglot.sh KOBRIL EMACS README WORK_DIR [CHECKS]
# CHECKS: the checks to run, a file of this folder; check_eglot.el when not given.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kobril=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
emacs=$2
readme=$3
work=$4
checks=${5:-check_eglot.el}
rm -rf "$work"
mkdir -p "$work/bin" "$work/app"
cp "$here/app/"*.sc "$work/app/"
ln -s "$kobril" "$work/bin/kobril"
# The block after "Emacs, with eglot:", between its fences.
awk '/^Emacs, with eglot:/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >"$work/readme.el"
[ -s "$work/readme.el" ] || { echo "FAIL: no eglot configuration in $readme"; exit 1; }
export PATH="$work/bin:$PATH" WORK="$work/app" README_ELISP="$work/readme.el" HOME="$work"
cd "$work/app"
timeout 120 "$emacs" --batch -l "$here/$checks" 2>&1
