#!/usr/bin/env bash
# Runs check_neovim.lua in headless Neovim over a fresh copy of the fixture application.
# Usage: check_neovim.sh KOBRIL NVIM WORK_DIR
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kobril=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
nvim=$2
work=$3
rm -rf "$work"
mkdir -p "$work"
cp "$here/app/"*.sc "$work/"
export KOBRIL="$kobril" WORK="$(cd "$work" && pwd)"
# No user configuration, no swap files, no shada: only the script.
timeout 120 "$nvim" --headless --clean -n -i NONE -c "luafile $here/check_neovim.lua" </dev/null
