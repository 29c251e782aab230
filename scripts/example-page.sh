#!/usr/bin/env bash
# Takes screenshots of the html page of the example application in examples/app, as the built
# kobril writes it and headless chromium shows it: doc/example-page.png at 1280x900 and
# doc/example-page-narrow.png at 420x900, a phone's width; and doc/example-site.png, a page of
# its site at 1100x640, opened at a line.
#
#     scripts/example-page.sh [--build folder] [--chromium program]
#
# The build folder defaults to build/release (cmake --workflow --preset release makes it).
# The run happens in a scratch copy of examples/app, so no Kobril.err is left in the tree.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build/release
chromium=$(command -v chromium || command -v chromium-browser || command -v google-chrome || true)
while [ $# -gt 0 ]; do
    case $1 in
    --build) [ $# -ge 2 ] || { echo "example-page: --build needs a folder" >&2; exit 2; }
        build=$2; shift 2 ;;
    --build=*) build=${1#--build=}; shift ;;
    --chromium) [ $# -ge 2 ] || { echo "example-page: --chromium needs a program" >&2; exit 2; }
        chromium=$2; shift 2 ;;
    --chromium=*) chromium=${1#--chromium=}; shift ;;
    -h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
    *) echo "example-page: unknown argument $1" >&2; exit 2 ;;
    esac
done
kobril=$build/kobril
[ -x "$kobril" ] || {
    echo "example-page: no $kobril; build it with cmake --workflow --preset release" >&2
    exit 1
}
[ -n "$chromium" ] || { echo "example-page: chromium not found; use --chromium" >&2; exit 1; }
case $kobril in /*) ;; *) kobril=$PWD/$kobril ;; esac

work=$(mktemp -d "${TMPDIR:-/tmp}/kobril-page-XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R "$root/examples/app" "$work/app"
(cd "$work/app" && "$kobril" --format=html main >"$work/page.html" 2>/dev/null)
(cd "$work/app" && "$kobril" --quiet --format=site -o "$work/site" main 2>/dev/null)

# Root in CI and in containers: no sandbox, no display, no GPU; a profile of its own.
shoot() {
    timeout 60 "$chromium" --headless --no-sandbox --disable-gpu --hide-scrollbars \
        --no-first-run --user-data-dir="$work/profile" --window-size="$1" \
        --screenshot="$2" "${3:-file://$work/page.html}" >/dev/null 2>&1
    [ -s "$2" ] || { echo "example-page: chromium wrote no $2" >&2; exit 1; }
    echo "$2"
}
mkdir -p "$root/doc"
shoot 1280,900 "$root/doc/example-page.png"
shoot 420,900 "$root/doc/example-page-narrow.png"
shoot 1100,640 "$root/doc/example-site.png" "file://$work/site/src/tools.sc.html#L4"
