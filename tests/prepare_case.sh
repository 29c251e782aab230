#!/usr/bin/env bash
# Lays out one end-to-end case folder as its run sees it, and prints the folder kobril runs in.
#
#   prepare_case.sh CASE_DIR WORK
#
# The folder is copied to WORK byte for byte, without its expected.*, args, run-in and shared;
# each line of shared names a file of tests/fixtures/ (as NAME or NAME:AS) that is copied in,
# then setup.sh, when present, runs in the copy (links, modes, odd files) and is removed. The
# folder printed is WORK, or its subfolder that run-in names.
set -u
case_dir=$1
work=$2
fixtures=$(dirname "$0")/fixtures

if [ -e "$work" ]; then
    chmod -R u+rwx "$work" 2>/dev/null
    rm -rf "$work"
fi
mkdir -p "$(dirname "$work")"
cp -a "$case_dir" "$work"
rm -f "$work"/expected.* "$work"/args "$work"/run-in "$work"/shared
if [ -f "$case_dir/shared" ]; then
    while IFS= read -r line; do
        [ -n "$line" ] || continue
        cp "$fixtures/${line%%:*}" "$work/${line#*:}" || exit 1
    done < "$case_dir/shared"
fi
if [ -f "$work/setup.sh" ]; then
    (cd "$work" && bash ./setup.sh) >&2 || { echo "setup.sh failed" >&2; exit 1; }
    rm -f "$work/setup.sh"
fi
if [ -f "$case_dir/run-in" ]; then
    echo "$work/$(head -n 1 "$case_dir/run-in")"
else
    echo "$work"
fi
