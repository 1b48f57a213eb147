#!/bin/sh
# Quiet output: with the standard output in a file (as in a batch log) no
# progress display writes backspaces; internal listings (the filter's
# roots) appear only with --verbose; the sensitivity run names its output
# as the one it measures, not as a fit's.
#
# usage: quiet_output_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }
cp "$src/data/kes.ini" "$src/data/opamp.lib" "$src"/examples/* .
# Progress every time it is looked at, so that even short runs print it.
printf 'pstep 0\n' >> kes.ini

for run in "rc_lowpass" "-s 1 rlc_resonator" "iir_lowpass" "sallen_key_sens"; do
    # shellcheck disable=SC2086
    "$kes" --nognuplot $run > out.txt 2> err.txt || fail "kes $run: $(tail -n 2 err.txt)"
    if tr -d -c '\b' < out.txt | grep -q .; then
        fail "kes $run wrote backspaces into a file"
    fi
done

"$kes" --nognuplot iir_lowpass > out.txt 2> err.txt
grep -q "re=" err.txt iir_lowpass.out && fail "the filter's roots are listed without --verbose"
"$kes" --nognuplot --verbose iir_lowpass > out.txt 2> err.txt
grep -q "re=" err.txt || fail "--verbose does not list the filter's roots"

"$kes" --nognuplot sallen_key_sens > out.txt 2> err.txt
grep -q "Using for fit" err.txt && fail "a run without a fit says 'Using for fit'"
grep -q "Using for sensitivities" err.txt || fail "the sensitivity run does not name its output"
exit $failed
