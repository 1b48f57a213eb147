#!/bin/sh
# Every file a fit run writes under a fixed name (the result table, the plot
# file, the intermediate result, the fit log, the EAGLE script, the saved
# copy and the input of "rewrite same") may already exist as a symbolic
# link that someone else planted: the run never writes through it, so the
# file the link names keeps its content.
#
# usage: planted_links_test.sh KES_BINARY SOURCE_DIR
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
# The intermediate result is written at every improvement.
{ cat "$src/data/kes.ini"; printf 'printtime -1\ngnucommand true %%s\n'; } > kes.ini

# An RC low-pass, R = 1.5k, C = 100n, measured in dB and degrees.
perl -e 'for $i (0..29) { $f = 10 * 10000 ** ($i / 29); $x = 2 * atan2(1, 1) * 4 * $f * 1.5e-4;
    printf "%.12g %.12g %.12g\n", $f, -10 * log(1 + $x * $x) / log(10),
        -atan2($x, 1) * 45 / atan2(1, 1) }' > rc.txt
cat > rc.kes <<'KES'
r r1 1k in out
c c1 100n out gnd
uinput in
uoutput out:db:deg
param r1 100 10k
fit rc.txt dbdeg abs
eagle rc.scr
rewrite same
KES
cp rc.kes rc.orig
cp rc.txt rc.txt.orig

for name in rc.out rc.gnu rc.tmp zemlofit.log rc.scr _saved.kes; do
    printf 'not yours\n' > "victim-$name"
    ln -s "victim-$name" "$name"
done
"$kes" -s 1 --noprogress rc > out 2> err
status=$?
[ "$status" = 0 ] || fail "status $status: $(tail -n 1 err)"
for name in rc.out rc.gnu rc.tmp zemlofit.log rc.scr _saved.kes; do
    [ "$(cat "victim-$name")" = "not yours" ] || fail "written through the link $name"
done
# The files that are replaced whole are regular files now; the log, which
# is only appended to, is refused with a message and stays a link.
for name in rc.out rc.gnu rc.tmp rc.scr _saved.kes; do
    [ -f "$name" ] && [ ! -L "$name" ] || fail "$name was not replaced by a new file"
done
grep -qF "** Couldn't open 'zemlofit.log' with mode 'a'" err || fail "no message for the linked log"
cmp -s _saved.kes rc.orig || fail "the saved copy is not the input the run read"
grep -q '^r r1 .* ### fitted$' rc.kes || fail "the input was not rewritten"
grep -q '^VALUE r1 ' rc.scr || fail "no EAGLE script"
grep -q '^r r1 ' rc.tmp || fail "no intermediate result"
cmp -s rc.txt rc.txt.orig || fail "the data file was changed"

# The input itself as a link: the rewrite replaces the link by the new
# text; the file it named keeps the text the run read.
rm -f _saved.kes
cp rc.orig real.kes
rm -f rc.kes
ln -s real.kes rc.kes
"$kes" -s 1 -n --noprogress rc > out2 2> err2
status=$?
[ "$status" = 0 ] || fail "linked input: status $status: $(tail -n 1 err2)"
cmp -s real.kes rc.orig || fail "the file behind the linked input was changed"
grep -q '^r r1 .* ### fitted$' rc.kes || fail "linked input: not rewritten"
cmp -s _saved.kes rc.orig || fail "linked input: the saved copy is not the input"

# No temporary is left behind.
ls | grep -E '\.[A-Za-z0-9]{6}$' && fail "temporary files left behind"
exit $failed
