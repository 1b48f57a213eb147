#!/bin/sh
# Fit benchmarks: the 10-parameter op-amp filter (fit_bench, built with the
# program) and the root-mode problem against SciPy's least_squares.
#
# Usage: bench/fit_bench.sh [build-dir [source-dir]]
#        (defaults: build/ and the directory above this script)
# Environment: REPEAT (default 3), passed to fit_bench.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
src=$(cd "${2:-$here/..}" && pwd)

"$build/bench/fit_bench" "$src" 2>/dev/null
echo

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > "$work/kes.ini"
ZEMLO_DIR="$src/data" /usr/bin/python3 "$here/fit_root_vs_scipy.py" "$build/kes" "$work"
