#!/usr/bin/env bash
# Opens a script of a large application in a real editor with the README's configuration for
# it, taken from README.md as written: prints how long the script's diagnostics and its first
# definition take from the opening, and checks that both come and that the additional scripts
# file was taken.
# Usage: check_large.sh neovim|eglot|ale KOBRIL EDITOR README WORK_DIR [APP_DIR SCRIPT]
# Without APP_DIR, an application of 3,000 scripts is generated (generate_app.py) and its
# batch01.sc, reached only through extra.lst, is opened; with it (bench/generate's wide 20,000,
# say), SCRIPT of APP_DIR is opened and only the figures are printed.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
editor=$1
kobril=$(cd "$(dirname "$2")" && pwd)/$(basename "$2")
program=$3
readme=$(cd "$(dirname "$4")" && pwd)/$(basename "$4")
work=$5
rm -rf "$work"
mkdir -p "$work/bin"
ln -s "$kobril" "$work/bin/kobril"
if [ $# -ge 7 ]; then
    app=$(cd "$6" && pwd)
    script=$7
    checks=0
else
    app=$work/app
    python3 "$here/generate_app.py" 3000 "$app" >/dev/null
    script=batch01.sc
    checks=1
fi
# The README's block after the line that names the editor, between its fences.
snippet() {
    awk -v start="$1" '$0 ~ start { found = 1; next }
         found && /^```/ { if (inside) exit; inside = 1; next }
         inside { print }' "$readme"
}
export PATH="$work/bin:$PATH" HOME="$work" APP="$app" SCRIPT="$script" CHECKS="$checks"
export RESULTS="$work/results"
cd "$app"
status=0
case $editor in
neovim)
    snippet '^Neovim 0\.7' >"$work/init.lua"
    [ -s "$work/init.lua" ] || { echo "FAIL: no Neovim 0.7 configuration in $readme"; exit 1; }
    timeout 300 "$program" --headless -n -i NONE -u "$work/init.lua" \
        -c "luafile $here/check_large_neovim.lua" </dev/null >/dev/null 2>&1 || status=$?
    ;;
eglot)
    snippet '^Emacs, with eglot:' >"$work/readme.el"
    [ -s "$work/readme.el" ] || { echo "FAIL: no eglot configuration in $readme"; exit 1; }
    README_ELISP="$work/readme.el" timeout 300 "$program" --batch \
        -l "$here/check_large_eglot.el" >/dev/null 2>&1 || status=$?
    ;;
ale)
    snippet 'ALE \(Debian' >"$work/vimrc"
    [ -s "$work/vimrc" ] || { echo "FAIL: no ALE configuration in $readme"; exit 1; }
    TERM=dumb timeout 300 "$program" -N -u "$work/vimrc" -i NONE -n --not-a-term \
        -c "source $here/check_large_ale.vim" </dev/null >/dev/null 2>&1 || status=$?
    ;;
*)
    echo "FAIL: no editor $editor"
    exit 1
    ;;
esac
cat "$RESULTS" 2>/dev/null || echo "FAIL: $editor wrote no results (status $status)"
grep -q '^FAIL' "$RESULTS" 2>/dev/null && exit 1
[ "$status" -eq 0 ]
