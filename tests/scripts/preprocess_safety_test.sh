#!/bin/sh
# An input with variables keeps every protection of a plain input: the
# original is the input file of the run (no output may replace it, whatever
# name leads there), the expanded copy is replaced instead of written
# through a link, "rewrite same" writes the fitted values into the original
# where they are numbers and refuses before the fit where variables compute
# them, and the script's loops end with a message whatever their bounds.
#
# usage: preprocess_safety_test.sh KES_BINARY SOURCE_DIR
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

# A second-order low-pass 2/(1 + s/(w0 Q) + (s/w0)^2), f0 = 1 kHz, Q = 0.8,
# measured at 40 frequencies with a small deterministic error.
perl -e 'for $i (0..39) { $f = 10 * 1000 ** ($i / 39); $x = $f / 1000;
    ($re, $im) = (1 - $x * $x, $x / 0.8); $m = 2 / sqrt($re * $re + $im * $im);
    printf "%.12g %.12g %.12g\n", $f, 20 * log($m) / log(10) + 0.05 * sin(3 * $i),
        -atan2($im, $re) * 45 / atan2(1, 1) + 0.3 * cos(5 * $i) }' > lp.txt
cp lp.txt lp.txt.orig
# $1: the factor line, $2: the rewrite line.
input() {
    printf '# low-pass measured\n$g = 1.5\npole 1.3k 0.6\n%s\n' "$1"
    printf 'param pole0:f 100 10k\nparam pole0:q 0.1 10\nparam factor 0.1 10\n'
    printf 'fit lp.txt dbdeg abs\n%s\n' "$2"
}

# 1. rewrite same: literal values go into the original; the saved copy is
# the original; the data stay as they were.
input 'factor 1.5     # the gain' 'rewrite same' > lp.kes
cp lp.kes lp.orig
"$kes" -s 3 -n --noprogress lp > out1 2> err1
status=$?
[ "$status" = 0 ] || fail "rewrite same of an expanded input: status $status: $(tail -n 1 err1)"
cmp -s _saved.kes lp.orig || fail "the saved copy is not the original input"
grep -q '^pole .* ### fitted (name = pole0)$' lp.kes || fail "pole not rewritten: $(cat lp.kes)"
grep -q '^factor .* ### fitted$' lp.kes || fail "factor not rewritten: $(cat lp.kes)"
grep -qx '$g = 1.5' lp.kes || fail "the variable line was not kept"
cmp -s lp.txt lp.txt.orig || fail "the data file was changed"
ls | grep -q '^lp\.kes\..*\.tmp$' && fail "a temporary of the expanded file was left"
# The rewritten original, run again, starts from the fitted values.
chi=$(sed -n 's/.*Final chi^2= *\([^ ]*\).*/\1/p' out1 | tail -n 1)
"$kes" -s 3 -n -0 --noprogress lp > out1b 2> err1b || fail "the rewritten original does not run"
chib=$(sed -n 's/.*Final chi^2= *\([^ ]*\).*/\1/p' out1b | tail -n 1)
perl -e 'exit(abs($ARGV[0] - $ARGV[1]) <= 1e-5 * $ARGV[0] ? 0 : 1)' "$chi" "$chib" ||
    fail "the rewritten original gives chi^2 $chib, the fit $chi"

# 2. A fitted value computed from a variable: refused before the fit,
# nothing written.
rm -f _saved.kes
input 'factor $g' 'rewrite same' > lp.kes
cp lp.kes lp.orig
"$kes" -s 3 -n --noprogress lp > out2 2> err2
status=$?
[ "$status" = 1 ] || fail "a computed fitted value: status $status"
tail -n 1 err2 | grep -qx "\*\*\* Error: rewrite same: the fitted value 'factor' is computed from variables or in a loop of 'lp.kes'; write it there as a number, or rewrite into a new file" ||
    fail "message for a computed fitted value: $(tail -n 1 err2)"
grep -q 'Final chi' out2 && fail "the fit ran although its rewrite was refused"
cmp -s lp.kes lp.orig || fail "the input was changed by a refused rewrite"
[ ! -e _saved.kes ] || fail "a saved copy was written by a refused rewrite"

# 3. Every way an output could reach the original is refused before
# anything is written: a rewrite target of another spelling, the
# intermediate-result file and the fit log as links to it.
input 'factor 1.5' 'rewrite lp_f.kes' > lp.kes
cp lp.kes lp.orig
for how in "ln -s lp.kes lp.tmp" "ln lp.kes lp.tmp" "ln -s lp.kes zemlofit.log"; do
    rm -f lp.tmp zemlofit.log
    $how
    name=${how##* }
    "$kes" -s 3 -n --noprogress lp > out3 2> err3
    status=$?
    [ "$status" = 1 ] || fail "$how: status $status"
    tail -n 1 err3 | grep -qx "\*\*\* Error: output file '$name' would overwrite the input file 'lp.kes'" ||
        fail "$how: $(tail -n 1 err3)"
    cmp -s lp.kes lp.orig || fail "$how: the input was changed"
done
# The C code of a filter and a plot file that name the original.
while IFS='|' read -r body; do
    printf "$body" > lp.kes
    cp lp.kes lp.orig
    "$kes" lp > out3b 2> err3b
    status=$?
    [ "$status" = 1 ] || fail "'$body': status $status"
    tail -n 1 err3b | grep -qx "\*\*\* Error: output file 'lp.kes' would overwrite the input file 'lp.kes'" ||
        fail "'$body': $(tail -n 1 err3b)"
    cmp -s lp.kes lp.orig || fail "'$body': the input was changed"
done <<'CASES'
$a = 307/4096\niir 8k\na0 $a\na1 614/4096\na2 307/4096\nb0 1\nb1 -6915/4096\nb2 3000/4096\ncfile lp.kes\nfreq log 100 3k 20\n
$r = 1k\nr r1 $r in out\nc c1 100n out gnd\nuinput in\nuoutput out:db\nfreq log 10 1k 5\ngnuterm png lp.kes\n
CASES

# A rewrite target that is the original under another name is taken as
# "rewrite same", as for an input without variables.
rm -f lp.tmp zemlofit.log _saved.kes
input 'factor 1.5' 'rewrite ./lp_f.kes' > lp.kes
ln -s lp.kes lp_f.kes
cp lp.kes lp.orig
"$kes" -s 3 -n --noprogress lp > out4 2> err4
[ $? = 0 ] || fail "a rewrite target linked to the original: $(tail -n 1 err4)"
grep -qF "** 'rewrite' found identical filename. Please use 'rewrite same'." err4 ||
    fail "no message for a rewrite target linked to the original"
cmp -s _saved.kes lp.orig || fail "a rewrite target linked to the original: original not saved"
grep -q '^factor .* ### fitted$' lp.kes || fail "a rewrite target linked to the original: not rewritten"
[ -L lp_f.kes ] || fail "the link was replaced instead of the original"
rm -f lp_f.kes _saved.kes

# 4. An expanded file that is a link to another file: the link is replaced,
# the file it named is untouched.
input 'factor 1.5' '' > lp.kes
echo "measured" > meas.txt
rm -f lp.kes.expanded
ln -s meas.txt lp.kes.expanded
"$kes" -s 3 -n --noprogress lp > out5 2> err5 || fail "expanded link: $(tail -n 1 err5)"
[ "$(cat meas.txt)" = measured ] || fail "the file behind the expanded link was overwritten"
[ -f lp.kes.expanded ] && [ ! -L lp.kes.expanded ] || fail "the expanded link was not replaced"

# 5. Loops that would not end, each refused with its line and status 1.
while IFS='|' read -r text want; do
    printf "$text" > loop.kes
    timeout 60 "$kes" -n loop > out6 2> err6
    status=$?
    [ "$status" = 1 ] || fail "loop '$text': status $status"
    tail -n 1 err6 | grep -qF "*** Error: $want" || fail "loop '$text': $(tail -n 1 err6)"
done <<'CASES'
l1: for $i = 1 to 3\nl1+:\n|loop.kes line 1: loop 'l1:' has an empty body
l1: for $i = 1 to 9\nl2: for $j = 1 to 9\nl2+:\nl1+:\n|loop.kes line 2: loop 'l2:' has an empty body
l1: for $i = 1e20 to 2e20 step 1\nr r1 1 a b\nl1+:\n|loop.kes line 1: loop step 1 does not change $i = 1e+20
l1: for $i = 1 to 2 step 1e-30\nr r1 1 a b\nl1+:\n|loop.kes line 1: loop step 1e-30 does not change $i = 1
l1: for $i = 1 to 1e9\nl2: for $j = 1 to 0\nr r1 1 a b\nl2+:\nl1+:\n|loop.kes line 1: runaway loop: more than 200000 loop passes
l1: for $i = 1 to 1e9\n$x = 1\nl1+:\n|loop.kes line 2: runaway loop: more than 100000 lines
CASES
long=$(perl -e 'print "x" x 400')
printf 'l1: for $i = 1 to 1e9\n# %s\nl1+:\n' "$long" > loop.kes
timeout 60 "$kes" -n loop > out7 2> err7
[ $? = 1 ] || fail "a loop of long lines was not refused"
tail -n 1 err7 | grep -qF "*** Error: loop.kes line 2: runaway loop: more than 16777216 bytes" ||
    fail "a loop of long lines: $(tail -n 1 err7)"

# The script reads its input in blocks: a line beyond 65536 characters is
# refused by its number, whatever follows.
{ printf '$a = 1\nr r1 $a x y\n# '; perl -e 'print "x" x 70000'; printf '\nr r2 1 x y\n'; } > wide.kes
timeout 60 "$kes" -n wide > out8 2> err8
[ $? = 1 ] || fail "an overlong line after a variable was not refused"
tail -n 1 err8 | grep -qxF "*** Error: wide.kes line 3: longer than 65536 characters" ||
    fail "an overlong line: $(tail -n 1 err8 | cut -c1-200)"
exit $failed
