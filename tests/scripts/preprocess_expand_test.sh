#!/bin/sh
# Preprocessing end to end: kes hands an input file with variables and loops
# to the preprocessing script, which expands it and runs kes again.  The
# result must be the one of the same circuit written out by hand; errors in
# the script name the line and end with status 1; the input is never
# changed; an expanded file that still needs preprocessing stops with the
# "already called" error instead of looping.
#
# usage: preprocess_expand_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# kes as a user calls it, the script found through ZEMLO_DIR, and a plot
# command of the init file that notes the plot file it was asked to draw;
# a gnuplot in PATH that must not be used instead.
mkdir bin
ln -s "$kes" bin/kes
cat > bin/plotter <<'SH'
#!/bin/sh
printf '%s\n' "$*" >> gnuplot.calls
SH
cat > bin/gnuplot <<'SH'
#!/bin/sh
printf '%s\n' "$*" >> path-gnuplot.calls
SH
chmod +x bin/plotter bin/gnuplot
PATH="$work/bin:$PATH"
export PATH
ZEMLO_DIR="$src/data"
export ZEMLO_DIR
{ cat "$src/data/kes.ini"; printf 'gnucommand plotter %%s\n'; } > kes.ini

# Data rows of a result table (no comment lines).
rows() { grep -v '^#' "$1"; }

# 1. A ladder built by a loop, with values computed from variables.
cat > ladder.kes <<'KES'
# three RC sections; the capacitors grow from section to section
$n = 3
$r = 4.7k
$fc = 2k
$c = 1/(2*pi*$r*$fc)          # 16.93 nF
sec1: for $i = 1 to $n
r r$i $r n${$i-1} n$i
c c$i ${$c*$i} n$i gnd
sec1+:
uinput n0 0
uoutput n$n:db:deg n1:re:im
freq log 10 1M 30
KES
cat > hand.kes <<'KES'
r r1 4700 n0 n1
c c1 16.9313769247n n1 gnd
r r2 4700 n1 n2
c c2 33.8627538493n n2 gnd
r r3 4700 n2 n3
c c3 50.794130774n n3 gnd
uinput n0 0
uoutput n3:db:deg n1:re:im
freq log 10 1M 30
KES
cp ladder.kes ladder.orig
kes -s 1 ladder > out1 2> err1
status=$?
[ "$status" = 0 ] || fail "expanded run ended with status $status: $(tail -n 2 err1)"
grep -q "Input file seems to need preprocessing, calling perl" err1 || fail "no hand-over warning"
cmp -s ladder.kes ladder.orig || fail "the input file was changed"
[ -f ladder.kes.expanded ] || fail "no expanded file next to the input"
[ -f ladder.out ] && [ -f ladder.gnu ] || fail "result table or plot file not named after the input"
grep -qx "ladder.gnu" gnuplot.calls 2>/dev/null || fail "the plot was not drawn by the gnucommand"
[ ! -f path-gnuplot.calls ] || fail "the plot was drawn by the gnuplot in PATH"
kes -s 1 hand > out2 2> err2 || fail "hand-written circuit failed: $(tail -n 2 err2)"
rows ladder.out > ladder.rows
rows hand.out > hand.rows
[ "$(wc -l < ladder.rows)" -eq 31 ] || fail "expected 31 rows, got $(wc -l < ladder.rows)"
perl "$src/tests/cases/compare.pl" hand.rows ladder.rows 1e-9 || fail "expanded and hand-written results differ"

# 2. Explicit result table name and options pass through the hand-over.
rm -f gnuplot.calls
kes -s 1 -n ladder.kes table.txt > out3 2> err3 || fail "two-argument run failed: $(tail -n 2 err3)"
[ -f table.txt ] || fail "explicit result table not written"
grep -q "Option 'no plot' set." table.txt || fail "option -n did not reach the expanded run"
[ ! -f gnuplot.calls ] || fail "plot drawn although -n was given"

# 3. Errors of the script name the line, end with status 1, change nothing.
printf 'r r1 1k a b\n$x = 2 *\nr r2 $y a b\n' > bad.kes
cp bad.kes bad.orig
kes bad > out4 2> err4
[ $? = 1 ] || fail "a bad expression did not end with status 1"
grep -q "bad.kes line 2: expression ends too early" err4 || fail "bad expression message: $(cat err4)"
cmp -s bad.kes bad.orig || fail "the input file was changed by a failed expansion"
printf 'r r1 $undefined a b\n' > undef.kes
kes undef > out5 2> err5
[ $? = 1 ] || fail "an undefined variable did not end with status 1"
grep -q "undef.kes line 1: undefined variable '\$undefined'" err5 || fail "undefined variable message: $(cat err5)"
printf 'l1: for $i = 1 to 1e9\nr r$i 1 a b\nl1+:\n' > runaway.kes
kes runaway > out6 2> err6
[ $? = 1 ] || fail "a runaway loop did not end with status 1"
grep -q "runaway loop" err6 || fail "runaway loop message: $(cat err6)"

# 4. An expanded line that still looks like a loop label.
printf 'r r1 1k a gnd\n${1+2}: r r2 1k a gnd\nuinput a\nuoutput a\nfreq lin 1 2 1\n' > again.kes
kes again > out7 2> err7
[ $? = 1 ] || fail "a second preprocessing did not end with status 1"
tail -n 1 err7 | grep -qx "\*\*\* Error: kes was already called by perl, preprocessing error" ||
    fail "message of a second preprocessing: $(tail -n 1 err7)"

# 5. The comment markers of the init file are comments for the script too,
# and the plot file's name reaches the plot command as one word, whatever
# it holds.
{ cat kes.ini; printf 'comment %%\n'; } > marked.ini
cat > marked.kes <<'KES'
% this filter costs $5 to build
$r = 1k
r r1 $r in out     % the $-sign here is comment text as well
c c1 100n out gnd
uinput in
uoutput out
freq log 10 100k 4
KES
rm -f gnuplot.calls
kes --initfile marked.ini -s 1 marked.kes "it's; touch pwned.out" "it's; touch pwned.gnu" \
    > out8 2> err8
status=$?
[ "$status" = 0 ] || fail "comment markers: status $status: $(tail -n 2 err8)"
[ -f "it's; touch pwned.out" ] || fail "comment markers: no result table"
grep -qx "it's; touch pwned.gnu" gnuplot.calls 2>/dev/null ||
    fail "plot file name not passed as one word: $(cat gnuplot.calls 2>/dev/null)"
[ ! -e pwned.out ] && [ ! -e pwned.gnu ] || fail "the plot file name ran a command"

# 6. An expanded file that is the input under another name (a hard link or a
# symbolic link called "<input>.expanded") is refused; the input is kept.
for link in "ln" "ln -s"; do
    rm -f linked.kes linked.kes.expanded
    cp ladder.orig linked.kes
    $link linked.kes linked.kes.expanded
    kes -n linked.kes > out9 2> err9
    status=$?
    [ "$status" = 1 ] || fail "$link: an expanded file linked to the input: status $status"
    tail -n 1 err9 | grep -qx "\*\*\* Error: pkes: the expanded file 'linked.kes.expanded' would replace the input file" ||
        fail "$link: message for an expanded file linked to the input: $(tail -n 1 err9)"
    cmp -s linked.kes ladder.orig || fail "$link: the input file was changed through its link"
done

exit $failed
