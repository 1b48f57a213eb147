#!/bin/sh
# Two fits with "rewrite same" at the same time, 100 times over: two inputs
# of one folder each end with their own rewritten circuit and their own
# saved copy; two runs of one input leave it rewritten, with the text the
# replacing run read as the saved copy (the original, when both read it).
# Every run ends with status 0.
#
# usage: rewrite_race_test.sh KES_BINARY SOURCE_DIR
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
perl -e 'for $i (0..39) { $f = 10 * 1000 ** ($i / 39); $x = $f / 1000;
    ($re, $im) = (1 - $x * $x, $x / 0.8); $m = 2 / sqrt($re * $re + $im * $im);
    printf "%.12g %.12g %.12g\n", $f, 20 * log($m) / log(10) + 0.05 * sin(3 * $i),
        -atan2($im, $re) * 45 / atan2(1, 1) + 0.3 * cos(5 * $i) }' > lp.txt
# $1: a comment line that tells the inputs apart.
input() {
    printf '# %s\npole 1.3k 0.6\nfactor 1.5\nparam pole0:f 100 10k\n' "$1"
    printf 'param pole0:q 0.1 10\nparam factor 0.1 10\nfit ../lp.txt dbdeg abs\nrewrite same\n'
}
input "circuit a" > a.orig
input "circuit b" > b.orig
run() { (cd "$1" && "$kes" -s 3 -n --noprogress "$2" > "$2.stdout" 2> "$2.stderr"; echo $? > "$2.status"); }

# The first and the second rewrite of input a, one run after the other.
mkdir seq
cp a.orig seq/a.kes
(cd seq && "$kes" -s 3 -n --noprogress a > /dev/null 2>&1) || fail "first sequential run failed"
cp seq/a.kes first.kes
(cd seq && "$kes" -s 3 -n --noprogress a > /dev/null 2>&1) || fail "second sequential run failed"
cp seq/a.kes second.kes
cmp -s first.kes second.kes && fail "the second rewrite cannot be told from the first"

trial=1
while [ $trial -le 100 ]; do
    # Two inputs in one folder.
    rm -rf two one
    mkdir two one
    cp a.orig two/a.kes
    cp b.orig two/b.kes
    run two a &
    run two b &
    # Two runs of one input.
    cp a.orig one/a.kes
    (cd one && "$kes" -s 3 -n --noprogress a > 1.stdout 2> 1.stderr; echo $? > 1.status) &
    (cd one && "$kes" -s 3 -n --noprogress a > 2.stdout 2> 2.stderr; echo $? > 2.status) &
    wait
    for f in two/a.status two/b.status one/1.status one/2.status; do
        [ "$(cat $f)" = 0 ] || fail "trial $trial: $f is $(cat $f)"
    done
    for x in a b; do
        grep -qx "# circuit $x" two/$x.kes || fail "trial $trial: $x.kes does not hold circuit $x"
        grep -q '### fitted (name = pole0)' two/$x.kes || fail "trial $trial: $x.kes not rewritten"
        cmp -s two/${x}_saved.kes $x.orig || fail "trial $trial: ${x}_saved.kes is not the original"
    done
    # Both runs read the original (the input is its first rewrite, the
    # saved copy the original), or one ran after the other (the input is
    # the second rewrite, the saved copy the first).
    if cmp -s one/a.kes first.kes; then
        cmp -s one/_saved.kes a.orig || fail "trial $trial: one input: the original was lost"
    elif cmp -s one/a.kes second.kes; then
        cmp -s one/_saved.kes first.kes || fail "trial $trial: one input: the saved copy is not the text the run read"
    else
        fail "trial $trial: one input: neither the first nor the second rewrite"
    fi
    ls two one | grep -E '\.(kes|out|gnu)\.[A-Za-z0-9]{6}$' && fail "trial $trial: temporary files left"
    [ $failed = 0 ] || break
    trial=$((trial + 1))
done
exit $failed
