#!/usr/bin/env bash
# Makes a case folder whose names hold what DOT and SVG reserve, control bytes and bytes 0x80
# to 0xFF, then checks its graph with dot_check.sh.
#
#   dot_hostile.sh KOBRIL DOT WORK_ROOT
set -u
kobril=$1
dot=$2
work_root=$3
case_dir=$work_root/hostile-names
rm -rf "$case_dir"
mkdir -p "$case_dir"
cd "$case_dir" || exit 1

# Script files reached under such names, one of them from the additional scripts file only.
found=$(printf '{<b>}&amp;\001\033\177\200\351\377')
quoted='a"b]'
printf 'PLAY "%s"\r\n' "$found" >main.sc
printf 'PLAY "gone}{<\\\\x>\177\202\376"\r\n' >>main.sc
printf 'READLIB "lib"\r\nPROC Hostile()\r\n  PLAY "a<>b"\r\nENDPROC\r\nHostile()\r\n' >>main.sc
printf 'Missing_x()\r\n' >>main.sc
printf 'PLAY "main"\r\n' >"$found.sc"
printf 'PROC Lib_proc()\r\nENDPROC\r\n' >lib.sc
printf 'Lib_proc()\r\n' >"$quoted.sc"
printf '%s\r\nx"y\r\n"}{\r\n\351\376"<>\r\n' "$quoted" >list
printf 'main\nlist\n' >args
"$(dirname "$0")/dot_check.sh" "$kobril" "$dot" "$case_dir" "$work_root/run" &&
    "$(dirname "$0")/dot_check.sh" "$kobril" "$dot" "$case_dir" "$work_root/run" --focus=hostile
