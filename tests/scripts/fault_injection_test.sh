#!/bin/sh
# A fit with "rewrite same" and "rewrite samebetter", with every file-system
# call the run makes failing in turn (strace's fault injection): a full disk
# (ENOSPC; EIO for close) or the process killed (SIGKILL) at the n-th call.
# Whatever happens, the input is the old or the new text (and when it is the
# new one, the saved copy is the old), the data are untouched, the result
# table is the earlier one or a whole new one (or, after a run that ended
# with status 1, the table of that run's messages), and a run that could
# not write something asked for ends with status 1.
#
# usage: fault_injection_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
command -v strace > /dev/null 2>&1 || { echo "strace is missing"; exit 1; }
# In a sanitizer build the injected faults also hit the sanitizer runtime's
# own writes (it probes memory through a pipe), whose failure ends the run
# with status 0 before kes has done anything: only the plain build counts.
if [ "${KES_SANITIZED:-0}" = 1 ]; then
    echo "skipped in the sanitizer build"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
ZEMLO_DIR="$src/data"
export ZEMLO_DIR
TMPDIR="$work/tmp"
export TMPDIR
mkdir tmp run
{ cat "$src/data/kes.ini"; printf 'gnucommand true %%s\n'; } > run/kes.ini

# A second-order low-pass measured at 40 frequencies.
perl -e 'for $i (0..39) { $f = 10 * 1000 ** ($i / 39); $x = $f / 1000;
    ($re, $im) = (1 - $x * $x, $x / 0.8); $m = 2 / sqrt($re * $re + $im * $im);
    printf "%.12g %.12g %.12g\n", $f, 20 * log($m) / log(10) + 0.05 * sin(3 * $i),
        -atan2($im, $re) * 45 / atan2(1, 1) + 0.3 * cos(5 * $i) }' > lp.txt
printf 'OLD TABLE\n' > old.out

# Puts the folder back as it was before a run.
reset_run() {
    find run -mindepth 1 ! -name kes.ini -exec rm -rf {} + 2>/dev/null
    rm -rf tmp/*
    cp lp.txt run/lp.txt
    cp old.kes run/lp.kes
    cp old.out run/lp.out
}
# What makes a table whole: its rows (lines that are not comments) and its
# last line (the end of the report).  A run may add warnings (an init file
# that could not be opened and was found elsewhere) and still be whole.
table_rows() { printf '%s %s\n' "$(grep -cv '^#' "$1")" "$(tail -n 1 "$1")"; }
run_kes() { (cd run && "$@" "$kes" -s 3 --noprogress lp > ../stdout 2> ../stderr) 2> /dev/null; }

for mode in same samebetter; do
    printf 'pole 1.3k 0.6\nfactor 1.5\nparam pole0:f 100 10k\nparam pole0:q 0.1 10\n' > old.kes
    printf 'param factor 0.1 10\nfit lp.txt dbdeg abs\nrewrite %s\n' "$mode" >> old.kes

    # The run without faults: the new text and the whole table.
    reset_run
    run_kes || { fail "$mode: the run without faults failed: $(tail -n 1 stderr)"; continue; }
    cp run/lp.kes new.kes
    cp run/lp.out new.out
    cmp -s new.kes old.kes && fail "$mode: the input was not rewritten"
    rows=$(table_rows new.out)

    for call in openat write fsync close rename unlink fchmod; do
        reset_run
        (cd run && strace -f -qq -o ../calls -e trace=$call "$kes" -s 3 --noprogress lp \
            > /dev/null 2>&1)
        count=$(wc -l < calls)
        fault=ENOSPC
        [ "$call" = close ] && fault=EIO
        for how in error=$fault signal=KILL; do
            n=1
            while [ "$n" -le "$count" ]; do
                reset_run
                run_kes strace -f -qq -o /dev/null -e trace=$call -e inject=$call:$how:when=$n 2> /dev/null
                status=$?
                what="$mode, $call #$n of $count, $how: status $status"
                if cmp -s run/lp.kes new.kes; then
                    cmp -s run/_saved.kes old.kes || fail "$what: new input, but the saved copy is not the old one"
                elif ! cmp -s run/lp.kes old.kes; then
                    fail "$what: the input is neither the old nor the new text"
                fi
                cmp -s run/lp.txt lp.txt || fail "$what: the data file was changed"
                # A run that failed leaves the table of its warnings.
                if ! cmp -s run/lp.out old.out && [ "$status" != 1 ]; then
                    [ -f run/lp.out ] && [ "$(table_rows run/lp.out)" = "$rows" ] ||
                        fail "$what: the table is neither the earlier one nor whole"
                fi
                if [ "$status" = 0 ]; then
                    cmp -s run/lp.kes new.kes || fail "$what: exit 0 without the rewrite"
                    cmp -s run/lp.out old.out && fail "$what: exit 0 without the table"
                fi
                n=$((n + 1))
            done
        done
    done
done
exit $failed
