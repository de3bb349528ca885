#!/usr/bin/env bash
# Qt's corresponding source for a Windows release:
#   qt-source.sh QT_PREFIX OUT.tar.xz
# QT_PREFIX is the installed Qt for Windows in its cache folder
# (scripts/windows.sh): beside it, src/ holds the Debian source package it
# was built from and qt-build-recipe.txt how it was built. OUT.tar.xz gets,
# in a folder of its name: the .dsc, the original and the Debian tarball,
# each checked against the .dsc's SHA-256 sums and sizes before it goes in,
# the recipe (BUILD-RECIPE.txt, under a permissive licence of its own) and
# the tool-chain file it names.
set -euo pipefail
qt=$1 out=$2
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
fail() { echo "qt-source: $*" >&2; exit 1; }

cache=$(dirname "$(readlink -f "$qt")")
src=$cache/src
recipe=$cache/qt-build-recipe.txt
mapfile -t dscs < <(find "$src" -maxdepth 1 -name 'qt6-base_*.dsc' | sort)
[ ${#dscs[@]} -eq 1 ] || fail "not exactly one qt6-base .dsc in $src: ${dscs[*]:-none}"
dsc=${dscs[0]}
[ -f "$recipe" ] || fail "no build recipe at $recipe (scripts/windows.sh build writes it)"

# check_dsc DSC DIR: every file of the .dsc's Checksums-Sha256 in DIR, with
# its sum and size; prints their names.
check_dsc() {
  local dsc=$1 dir=$2 listed
  listed=$(sed -n '/^Checksums-Sha256:/,/^[^ ]/{/^ /p}' "$dsc")
  [ -n "$listed" ] || fail "$dsc has no Checksums-Sha256"
  while read -r sum size file; do
    [ -f "$dir/$file" ] || fail "$file, named in $(basename "$dsc"), is missing"
    [ "$(stat -L -c %s "$dir/$file")" = "$size" ] || fail "$file: size differs from $(basename "$dsc")"
    [ "$(sha256sum "$dir/$file" | cut -d' ' -f1)" = "$sum" ] || fail "$file: SHA-256 differs from $(basename "$dsc")"
    echo "$file"
  done <<<"$listed"
}

listed=$(check_dsc "$dsc" "$src")
mapfile -t files <<<"$listed"
[ ${#files[@]} -ge 2 ] || fail "$(basename "$dsc") lists ${#files[@]} file(s)"

name=$(basename "$out" .tar.xz)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/$name"
cp "$dsc" "${files[@]/#/$src/}" "$work/$name/"
cp "$recipe" "$work/$name/BUILD-RECIPE.txt"
cp "$here/../../cmake/mingw-w64-x86_64.cmake" "$work/$name/"
rm -f "$out"
# The tarballs inside are compressed already: the lightest xz setting.
XZ_OPT=-0 tar -C "$work" --sort=name --owner=0 --group=0 --numeric-owner --mtime=@0 -cJf "$out.tmp" "$name"
# What a receiver unpacks: the same files, the same sums.
mkdir "$work/check"
tar -C "$work/check" -xJf "$out.tmp"
check_dsc "$work/check/$name/$(basename "$dsc")" "$work/check/$name" >/dev/null
mv "$out.tmp" "$out"
echo "Qt source: $out ($(basename "$dsc") and ${#files[@]} files, sums checked; BUILD-RECIPE.txt)"
