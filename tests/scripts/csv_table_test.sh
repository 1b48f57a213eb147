#!/bin/sh
# The result table's header line and its CSV copy, from end to end, on
# every example and every case input that sweeps: the header names as many
# columns as every row holds, --csv and the init key csv write NAME.csv
# beside the table with the header row and the table's values, and a CSV
# name that is a file the run reads is refused before anything is computed.
#
# usage: csv_table_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }
export ZEMLO_DIR="$src/data"

# Rows and header of a table against its CSV copy, by Python: "ok" or why not.
check() {
    /usr/bin/python3 - "$1" "$2" <<'PY'
import sys
out, csv = sys.argv[1], sys.argv[2]
lines = open(out).read().split('\n')
rows = [l.split() for l in lines if l.strip() and not l.startswith('#')]
heads = [l for l in lines if l.startswith('# f[Hz]')]
if len(heads) != 1:
    print('%d header lines' % len(heads)); sys.exit()
names = heads[0][2:].split()
first_row = next(i for i, l in enumerate(lines) if l.strip() and not l.startswith('#'))
if lines.index(heads[0]) > first_row:
    print('header after the first row'); sys.exit()
if any(len(r) != len(names) for r in rows):
    print('%d names, rows of %s' % (len(names), sorted(set(len(r) for r in rows)))); sys.exit()
c = [l.split(',') for l in open(csv).read().split('\n') if l]
if c[0] != names:
    print('CSV header %s' % c[0]); sys.exit()
if c[1:] != rows:
    print('CSV rows differ from the table'); sys.exit()
print('ok')
PY
}

n=0
for input in "$src"/examples/*.kes "$src"/tests/cases/report_*/*.kes "$src"/tests/cases/sweep_*/*.kes \
             "$src"/tests/cases/root_*sweep/*.kes; do
    name=$(basename "$input" .kes)
    dir="$work/$n"
    n=$((n + 1))
    mkdir -p "$dir"
    cp "$(dirname "$input")"/* "$dir"/ 2>/dev/null
    cp "$src/data/opamp.lib" "$dir"/ 2>/dev/null
    sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > "$dir/kes.ini"
    (cd "$dir" && "$kes" --noprogress --csv -s 1 "$name" > stdout 2> stderr)
    [ -f "$dir/$name.out" ] || continue
    # Runs that end without a sweep (vector fitting, errors) have no rows.
    grep -q '^ *[-0-9]' "$dir/$name.out" || continue
    [ -f "$dir/$name.csv" ] || { fail "$input: no $name.csv"; continue; }
    result=$(check "$dir/$name.out" "$dir/$name.csv")
    [ "$result" = ok ] || fail "$input: $result"
done

# The init key asks for the copy as the option does.
mkdir "$work/key" && cd "$work/key" || exit 1
cp "$src/examples/rc_lowpass.kes" .
sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > kes.ini
echo "csv 1" >> kes.ini
"$kes" -s 1 rc_lowpass > stdout 2> stderr || fail "csv key: exit status"
[ "$(check rc_lowpass.out rc_lowpass.csv)" = ok ] || fail "csv key: no proper copy"
# Without either, no copy.
rm -f rc_lowpass.csv
sed -i '/^csv 1$/d' kes.ini
"$kes" -s 1 rc_lowpass > stdout 2> stderr || fail "without csv: exit status"
[ -f rc_lowpass.csv ] && fail "a CSV copy nobody asked for"

# A CSV name that is the input itself is refused, the input kept.
mkdir "$work/same" && cd "$work/same" || exit 1
cp "$src/examples/rc_lowpass.kes" in.csv
sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > kes.ini
sum=$(cksum < in.csv)
"$kes" --csv -s 1 in.csv in.out > stdout 2> stderr && fail "CSV over the input: exit status 0"
[ "$(cksum < in.csv)" = "$sum" ] || fail "the input was overwritten by the CSV copy"
exit $failed
