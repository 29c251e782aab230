#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks for building and testing kobril.
# Only missing packages are installed, and only when running as root.
set -euo pipefail
# Build and unit tests; the fuzz targets (clang); the views' readers (graphviz, a browser,
# ctags, vim); the man page lint (groff); the package check (dpkg-dev for dpkg-shlibdeps, file,
# lintian); the language server's JSON library and the editors its tests drive as clients
# (nlohmann-json3-dev, neovim, Emacs with eglot, Vim with ALE).
packages=(cmake g++ make libgtest-dev clang libclang-rt-dev clang-format
    graphviz chromium universal-ctags vim groff python3 dpkg-dev file lintian nlohmann-json3-dev
    neovim emacs-nox elpa-eglot vim-ale)
missing=()
for p in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null) || status=
    [ "$status" = "install ok installed" ] || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" != 0 ]; then
        echo "missing packages: ${missing[*]} (install them as root)" >&2
        exit 1
    fi
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -q
    apt-get install -y -q "${missing[@]}"
fi
