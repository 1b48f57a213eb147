#!/bin/sh
# The requests answered without a run: --help (and -h) lists every option
# the program accepts, one line each, and where the manual is; --version
# prints the version the banner carries.  Both exit with status 0, print
# nothing on the error stream and neither read nor write a file, whatever
# else the command line holds.
#
# usage: help_version_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# Each request, alone and among other arguments (an input file that does
# not exist, an option of a run): exit 0, empty error stream, no file made.
run_alone() {
    name=$1
    shift
    mkdir run && cd run || exit 1
    "$kes" "$@" > "../$name" 2> ../err
    status=$?
    cd .. || exit 1
    [ "$status" = 0 ] || fail "'kes $*': exit status $status"
    [ -s err ] && fail "'kes $*' wrote to stderr: $(cat err)"
    [ -n "$(ls -A run)" ] && fail "'kes $*' wrote files: $(ls -A run)"
    rm -rf run
}
run_alone help.txt --help
run_alone h.txt -h
run_alone help_in_run.txt -n --help missing.kes
run_alone version.txt --version
run_alone version_in_run.txt -e missing.kes --version

# -h and --help print the same text.
cmp -s help.txt h.txt || fail "-h and --help differ"
cmp -s help.txt help_in_run.txt || fail "--help among other arguments differs"
cmp -s version.txt version_in_run.txt || fail "--version among other arguments differs"

# Every long option the parser knows is listed, each on a line of its own.
# The parser's table is read from the source, so that an option added
# without a help line fails here.
opts=$(sed -n 's/^ *{"\([a-z0-9]*\)", [a-z_]*_argument.*/\1/p' "$src/src/run/run.cpp" | grep -v '^perl1$')
[ -n "$opts" ] || fail "no options found in the parser's table"
for o in $opts; do
    n=$(grep -c -- "--$o\\b" help.txt)
    [ "$n" = 1 ] || fail "option --$o is on $n lines of --help"
    # The line holds that one long option only.
    line=$(grep -- "--$o\\b" help.txt)
    m=$(printf '%s\n' "$line" | grep -o -- '--[a-z0-9]*' | wc -l)
    [ "$m" = 1 ] || fail "the help line of --$o names $m long options: $line"
done
# And every option the help names is accepted by the parser.
for o in $(grep -o -- '--[a-z0-9]*' help.txt | sort -u); do
    printf '%s\n' "$opts" | grep -qx -- "${o#--}" || fail "--help names $o, which the parser does not know"
done
grep -q "docs/manual.md" help.txt || fail "--help does not say where the manual is"
grep -q "man kes" help.txt || fail "--help does not name the man page"

# The version: the number in the version header, the same as in the banner.
want=$(sed -n 's/.*kVersion = "\([^"]*\)".*/\1/p' "$src/src/common/version.h")
[ -n "$want" ] || fail "no version in version.h"
head -n 1 version.txt | grep -q "^kes $want\\b" || fail "--version prints '$(head -n 1 version.txt)', expected kes $want"
"$kes" > /dev/null 2> banner.txt
grep -q "simulation $want " banner.txt || fail "the banner does not carry version $want"

exit $failed
