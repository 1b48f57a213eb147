#!/bin/sh
# Runs kes on one end-to-end case and compares what it wrote with what the
# case expects.
#
# usage: run_case.sh KES_BINARY CASE_DIR DATA_DIR
#
# A case directory holds:
#   cmd              the arguments of the run, as shell words (one line)
#   env              optional: shell assignments or unsets made before the run
#   *.kes, ...       the input files, copied into a scratch directory first
#   expected/        for every file here, the file of the same name written
#                    by the run must match it; "stdout" and "stderr" stand
#                    for the two streams, "status" holds the exit status
#                    (0 when absent)
# The banner's login, host and time, the time-of-day seed and the timing
# line are masked before comparing; numbers are compared with a relative
# tolerance of 1e-9, everything else exactly.  The shipped kes.ini and
# opamp.lib are copied next to the input unless the case brings its own, so
# that the paths the run reports do not depend on where the tree lives; the
# run finds the program as "kes" on its PATH, as a user would.
set -u
kes=$1
case_dir=$2
data_dir=$3
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -R "$case_dir"/. "$work"/
rm -rf "$work/expected"
cd "$work" || exit 1
for f in kes.ini opamp.lib; do
    [ -e "$f" ] || [ ! -f "$data_dir/$f" ] || cp "$data_dir/$f" .
done
kes_dir=$(cd "$(dirname "$kes")" && pwd)

status=0
export ZEMLO_DIR="$data_dir"
[ -f env ] && . ./env
eval "set -- $(cat cmd)"
PATH="$kes_dir:$PATH" kes "$@" > stdout 2> stderr || status=$?

expected_status=0
[ -f "$case_dir/expected/status" ] && expected_status=$(cat "$case_dir/expected/status")
failed=0
if [ "$status" != "$expected_status" ]; then
    echo "exit status $status, expected $expected_status"
    failed=1
fi

for want in "$case_dir"/expected/*; do
    [ -f "$want" ] || continue
    name=$(basename "$want")
    [ "$name" = status ] && continue
    if [ ! -f "$name" ]; then
        echo "missing output file: $name"
        failed=1
        continue
    fi
    if ! perl "$here/compare.pl" "$want" "$name"; then
        failed=1
    fi
done
if [ "$failed" != 0 ]; then
    echo "---- stdout"; cat stdout
    echo "---- stderr"; cat stderr
fi
exit $failed
