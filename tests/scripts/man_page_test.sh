#!/bin/sh
# The man page: installed by cmake --install into share/man/man1 (here
# under a scratch DESTDIR), shown by man -l from the install tree, and
# naming every option that --help lists.
#
# usage: man_page_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
build=$(cd "$(dirname "$kes")" && pwd)

DESTDIR="$work/root" cmake --install "$build" --prefix /opt/kes > "$work/install.log" 2>&1 ||
    fail "cmake --install: $(tail -n 3 "$work/install.log")"
page="$work/root/opt/kes/share/man/man1/kes.1"
[ -s "$page" ] || fail "no man page at share/man/man1/kes.1"
[ -s "$work/root/opt/kes/share/doc/kes/manual.md" ] || fail "the manual is not installed"
MANWIDTH=80 man -l "$page" > "$work/page.txt" 2> "$work/man.err" || fail "man -l failed: $(cat "$work/man.err")"
for section in NAME SYNOPSIS DESCRIPTION OPTIONS FILES; do
    grep -q "^$section" "$work/page.txt" || fail "the man page has no $section section"
done
# man warns about roff it cannot format.
[ -s "$work/man.err" ] && fail "man -l warned: $(cat "$work/man.err")"
for o in $("$kes" --help | grep -o -- '--[a-z0-9]*' | sort -u); do
    grep -q -- "$o" "$work/page.txt" || fail "the man page does not name $o"
done
exit $failed
