#!/usr/bin/env bash
# The test command: installs what a fresh Debian machine lacks for the tests (.ci/deps.sh, as
# root, or through sudo where there is one), then builds kobril and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer (the dev workflow).
#
#     scripts/test.sh
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "$(id -u)" = 0 ] || ! command -v sudo >/dev/null; then
    bash .ci/deps.sh </dev/null
elif ! bash .ci/deps.sh </dev/null 2>/dev/null; then
    # Something is missing and only root may install it.
    sudo bash .ci/deps.sh </dev/null
fi
cmake --workflow --preset dev
