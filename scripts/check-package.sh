#!/usr/bin/env bash
# Builds the release preset, makes its Debian package, and checks what the package holds: the
# unpacked kobril must give the same report of examples/app as the built one, and the man page,
# changelog and copyright must be there. lintian, where installed, must report no error and no
# warning. The same install rules are checked through cmake --install.
#
#     scripts/check-package.sh [build-folder]      (default: build/release)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/release}
case $build in
/*) ;;
*) build=$PWD/$build ;;
esac

fail() {
    echo "check-package: $*" >&2
    exit 1
}

for tool in cmake cpack dpkg dpkg-deb gzip; do
    command -v "$tool" >/dev/null || fail "$tool not found (bash .ci/deps.sh installs it)"
done

scratch=$(mktemp -d "${TMPDIR:-/tmp}/kobril-package.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

cd "$root"
cmake --preset release -B "$build"
cmake --build "$build" -j "$(nproc 2>/dev/null || echo 4)"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$scratch/out"

shopt -s nullglob
debs=("$scratch"/out/*.deb)
shopt -u nullglob
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found ${#debs[@]}"
deb=${debs[0]}
echo "check-package: $(basename "$deb")"

# The control fields.
version=$(sed -n 's/^project(kobril VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ -n "$version" ] || fail "no version in project() of CMakeLists.txt"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = kobril ] || fail "Package is '$(field Package)', not kobril"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = devel ] || fail "Section is '$(field Section)', not devel"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
[ -n "$(field Description)" ] || fail "no Description"
depends=$(field Depends)
[[ $depends == *libc6* ]] || fail "Depends '$depends' lacks libc6"
[[ $depends == *libstdc++6* ]] || fail "Depends '$depends' lacks libstdc++6"

# Exactly the program, its man page, changelog and copyright, nothing else.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $NF }' | sort >"$scratch/files"
printf '%s\n' ./usr/bin/kobril ./usr/share/doc/kobril/changelog.gz \
    ./usr/share/doc/kobril/copyright ./usr/share/man/man1/kobril.1.gz >"$scratch/files.expected"
diff -u "$scratch/files.expected" "$scratch/files" || fail "the package holds other files"

# What Debian's own checker says of it: no error, no warning (notes are shown, not failed on).
if command -v lintian >/dev/null; then
    status=0
    lintian --fail-on error,warning "$deb" >"$scratch/lintian" 2>"$scratch/lintian.err" ||
        status=$?
    cat "$scratch/lintian"
    if [ "$status" != 0 ] || grep -q '^[EW]: ' "$scratch/lintian"; then
        cat "$scratch/lintian.err" >&2
        fail "lintian reports errors or warnings on $(basename "$deb")"
    fi
    echo "check-package: lintian reports no error and no warning"
else
    echo "check-package: lintian not found, the package is not linted (bash .ci/deps.sh installs it)"
fi

unpacked=$scratch/unpacked
dpkg -x "$deb" "$unpacked"
packaged=$unpacked/usr/bin/kobril
[ -x "$packaged" ] || fail "usr/bin/kobril is not executable"
if command -v file >/dev/null; then
    [[ $(file -b "$packaged") == ELF* ]] || fail "usr/bin/kobril is not an ELF program"
fi

# The changelog's latest entry is this version, and the copyright file is the source's.
changelog_gz=$unpacked/usr/share/doc/kobril/changelog.gz
gzip -dc "$changelog_gz" | cmp - packaging/changelog ||
    fail "the packaged changelog differs from packaging/changelog"
latest=$(sed -n '1s/^kobril (\([^)]*\)).*/\1/p' packaging/changelog)
[ "$latest" = "$version" ] || fail "packaging/changelog's latest entry is '$latest', not $version"
cmp "$unpacked/usr/share/doc/kobril/copyright" packaging/copyright ||
    fail "the packaged copyright differs from packaging/copyright"
[[ $(field Maintainer) != *@localhost* ]] || fail "the Maintainer's address is at localhost"

# The man page is the source page, whole.
man_gz=$unpacked/usr/share/man/man1/kobril.1.gz
gzip -t "$man_gz" || fail "kobril.1.gz is not a sound gzip file"
gzip -dc "$man_gz" | cmp - doc/kobril.1 || fail "the packaged man page differs from doc/kobril.1"
if command -v groff >/dev/null; then
    warnings=$(gzip -dc "$man_gz" | groff -man -ww -z 2>&1)
    [ -z "$warnings" ] || fail "the packaged man page draws warnings: $warnings"
fi

# The same run of examples/app by the built and the packaged program: standard output,
# standard error, Kobril.err and status all equal. Both run in one scratch copy, so the
# unused scripts come out in the same directory order.
app=$scratch/app
cp -R examples/app "$app"
run_in_app() { # program, name of the result
    local status=0
    (cd "$app" && "$1" main >"$scratch/$2.stdout" 2>"$scratch/$2.stderr") || status=$?
    echo "$status" >"$scratch/$2.status"
    mv "$app/Kobril.err" "$scratch/$2.log" || fail "$2: no Kobril.err written"
}
run_in_app "$build/kobril" built
run_in_app "$packaged" packaged
[ "$(cat "$scratch/built.status")" = 0 ] || fail "the built kobril exited $(cat "$scratch/built.status")"
[ -s "$scratch/built.stdout" ] || fail "the built kobril wrote no report"
for part in stdout stderr log status; do
    cmp "$scratch/built.$part" "$scratch/packaged.$part" || {
        diff -u "$scratch/built.$part" "$scratch/packaged.$part" | head -n 40 >&2
        fail "the packaged kobril's $part differs from the built one's"
    }
done

# cmake --install lays out the same files under a prefix.
cmake --install "$build" --prefix "$scratch/prefix" >/dev/null
[ -x "$scratch/prefix/bin/kobril" ] || fail "cmake --install put no bin/kobril"
for installed in share/man/man1/kobril.1.gz share/doc/kobril/changelog.gz share/doc/kobril/copyright; do
    [ -f "$scratch/prefix/$installed" ] || fail "cmake --install put no $installed"
done

echo "check-package: $(basename "$deb") holds kobril $version, its man page, changelog and" \
    "copyright; its report of examples/app matches the built program's"
