#!/usr/bin/env bash
# Runs check_neovim_editing.lua in headless Neovim with the README's Neovim 0.7 configuration,
# taken from README.md as written, over a fresh copy of the fixture application.
# Usage: check_neovim_editing.sh KOBRIL NVIM README WORK_DIR [CHECK_LUA]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
kobril=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
nvim=$2
readme=$3
work=$4
check=${5:-check_neovim_editing.lua}
rm -rf "$work"
mkdir -p "$work/bin" "$work/app"
cp "$here/app/"*.sc "$work/app/"
ln -s "$kobril" "$work/bin/kobril"
# The block after "Neovim 0.7", between its fences.
awk '/^Neovim 0\.7/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >"$work/init.lua"
[ -s "$work/init.lua" ] || { echo "FAIL: no Neovim 0.7 configuration in $readme"; exit 1; }
# And the block that defines the code lens's command on the client's side.
awk '/^Neovim runs a code lens/ { found = 1; next }
     found && /^```/ { if (inside) exit; inside = 1; next }
     inside { print }' "$readme" >>"$work/init.lua"
grep -q kobril.showCallers "$work/init.lua" || { echo "FAIL: no kobril.showCallers in $readme"; exit 1; }
export PATH="$work/bin:$PATH" WORK="$work/app"
cd "$work/app"
# The README's configuration as the user's, no swap files, no shada.
timeout 120 "$nvim" --headless -n -i NONE -u "$work/init.lua" \
    -c "luafile $here/$check" </dev/null
