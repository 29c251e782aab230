#!/usr/bin/env bash
# Runs kobril on one fixture folder and compares standard output, standard error, Kobril.err
# and the exit status byte for byte with the folder's expected.* files.
#
#   run_golden.sh KOBRIL CASE_DIR WORK_ROOT [OPTION]
#
# OPTION (such as --jobs=1) is put before the case's arguments, when it has any: every case
# must give the same bytes however many threads read its scripts.
# The folder is laid out in WORK_ROOT/<case> by prepare_case.sh (shared fixtures, setup.sh)
# and kobril runs there (or in the subfolder named by the file run-in), with the arguments
# listed one per line in args, standard input closed.
# expected.log absent means Kobril.err must not be created; with -C DIR or --directory=DIR
# among the arguments it is looked for in DIR, and one in the start folder is a failure.
# With -o FILE or --output=FILE, expected.output is compared with FILE (absent: FILE must not
# be a file), and a temporary file left beside FILE is a failure.
# KOBRIL_ACCEPT=1 rewrites the expected files instead of comparing.
set -u
kobril=$1
case_dir=$2
work_root=$3
extra=${4:-}
name=$(basename "$case_dir")
work=$work_root/$name

run_dir=$(bash "$(dirname "$0")/prepare_case.sh" "$case_dir" "$work") || exit 1

args=()
if [ -f "$case_dir/args" ]; then
    mapfile -t args < "$case_dir/args"
fi

# The file and the folder the options name, as kobril reads them, up to "--".
output_arg=
directory_arg=
for ((i = 0; i < ${#args[@]}; i++)); do
    arg=${args[i]}
    case $arg in
    --) break ;;
    --output=*) output_arg=${arg#--output=} ;;
    --output | -o) i=$((i + 1)); output_arg=${args[i]:-} ;;
    -o?*) output_arg=${arg#-o} ;;
    --directory=*) directory_arg=${arg#--directory=} ;;
    --directory | -C) i=$((i + 1)); directory_arg=${args[i]:-} ;;
    -C?*) directory_arg=${arg#-C} ;;
    esac
done
from_run_dir() {
    case $1 in
    /*) echo "$1" ;;
    *) echo "$run_dir/$1" ;;
    esac
}

out=$work_root/$name.out
mkdir -p "$out"
rm -f "$out"/*
run_args=("${args[@]}")
if [ -n "$extra" ] && [ ${#args[@]} -gt 0 ]; then
    run_args=("$extra" "${args[@]}")
fi
(cd "$run_dir" && exec "$kobril" "${run_args[@]}" </dev/null >"$out/stdout" 2>"$out/stderr")
echo $? >"$out/status"
log_dir=$run_dir
failed=0
if [ -n "$directory_arg" ]; then
    log_dir=$(from_run_dir "$directory_arg")
    if [ -e "$run_dir/Kobril.err" ] && [ -d "$log_dir" ] &&
        [ "$(cd "$log_dir" && pwd -P)" != "$(cd "$run_dir" && pwd -P)" ]; then
        echo "--- Kobril.err written in the start folder, not in $directory_arg"
        failed=1
    fi
fi
if [ -f "$log_dir/Kobril.err" ]; then
    cp "$log_dir/Kobril.err" "$out/log"
fi
if [ -n "$output_arg" ]; then
    output_path=$(from_run_dir "$output_arg")
    if [ -f "$output_path" ]; then
        cp "$output_path" "$out/output"
    fi
    for left in "$(dirname "$output_path")"/.kobril-??????; do
        if [ -e "$left" ]; then
            echo "--- temporary file left: $left"
            failed=1
        fi
    done
fi

if [ "${KOBRIL_ACCEPT:-0}" = 1 ]; then
    for part in stdout stderr status log output; do
        if [ -e "$out/$part" ]; then
            cp "$out/$part" "$case_dir/expected.$part"
        else
            rm -f "$case_dir/expected.$part"
        fi
    done
    echo "accepted $name"
    exit 0
fi

for part in stdout stderr status log output; do
    want=$case_dir/expected.$part
    got=$out/$part
    if [ ! -e "$want" ] && [ ! -e "$got" ]; then
        continue
    fi
    if [ ! -e "$want" ]; then
        echo "--- $part: produced, but no expected.$part"
        failed=1
    elif [ ! -e "$got" ]; then
        echo "--- $part: expected, but not produced"
        failed=1
    elif ! cmp -s "$want" "$got"; then
        echo "--- $part differs"
        diff -u "$want" "$got" | cat -A | head -n 80
        failed=1
    fi
done
exit $failed
