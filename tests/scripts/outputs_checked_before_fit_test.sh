#!/bin/sh
# Every file a fit run will write is checked against the files it reads
# before the fit starts: a name that would overwrite the data file (or
# another file of the run) ends the run at once, with status 1, before any
# fit stage runs, and the data stay as they were; a run that fails earlier
# replaces no existing file by its table.
#
# usage: outputs_checked_before_fit_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ZEMLO_DIR="$src/data"
export ZEMLO_DIR
{ cat "$src/data/kes.ini"; printf 'gnucommand true %%s\n'; } > kes.ini

perl -e 'for $i (0..29) { $f = 10 * 10000 ** ($i / 29); $x = 2 * atan2(1, 1) * 4 * $f * 1.5e-4;
    printf "%.12g %.12g %.12g\n", $f, -10 * log(1 + $x * $x) / log(10),
        -atan2($x, 1) * 45 / atan2(1, 1) }' > rc.txt
cp rc.txt rc.txt.orig

# The arguments | the last line of the input | the message.
while IFS='|' read -r args last message; do
    printf 'r r1 1k in out\nc c1 100n out gnd\nuinput in\nuoutput out:db:deg\n' > rc.kes
    printf 'param r1 100 10k\nfit rc.txt dbdeg abs\n%s\n' "$last" >> rc.kes
    # shellcheck disable=SC2086
    "$kes" -s 1 --noprogress $args > out 2> err
    status=$?
    what="'$args' with '$last'"
    [ "$status" = 1 ] || fail "$what: status $status"
    tail -n 1 err | grep -qxF "*** Error: $message" || fail "$what: $(tail -n 1 err)"
    grep -q 'Final chi' out && fail "$what: the fit ran before the refusal"
    cmp -s rc.txt rc.txt.orig || fail "$what: the data file was changed"
    rm -f rc.out rc.gnu
done <<'CASES'
rc.kes rc.out rc.txt|# plot file is the data file|output file 'rc.txt' would overwrite the data file 'rc.txt'
rc.kes rc.txt|# result table is the data file|output file 'rc.txt' would overwrite the data file 'rc.txt'
rc|eagle rc.txt|output file 'rc.txt' would overwrite the data file 'rc.txt'
rc|rewrite ./rc.txt|output file './rc.txt' would overwrite the data file 'rc.txt'
rc|rewrite rc.gnu|rewrite file 'rc.gnu' would overwrite a file of the run
rc|rewrite rc.out|rewrite file 'rc.out' would overwrite a file of the run
CASES
# A run that fails before its input has been read whole does not know the
# files the input names yet: its table of warnings replaces no existing
# file (here the data), and is written where no file was.
printf 'r r1 1k in out\nbogus line\nfit rc.txt dbdeg abs\n' > bad.kes
"$kes" bad.kes rc.txt > out 2> err
[ $? = 1 ] || fail "a bad input did not end with status 1"
cmp -s rc.txt rc.txt.orig || fail "a failed run replaced the data file by its table"
"$kes" bad.kes fresh.out > out 2> err
grep -q "^#\*\* Path to kes.ini is " fresh.out || fail "a failed run left no table of its warnings"
exit $failed
