#!/bin/sh
# Builds the libFuzzer targets with clang (build-fuzz/) and runs each one
# for SECONDS seconds on its seed corpus (the examples and the end-to-end
# cases) and its committed regression corpus (tests/fuzz/regression/), with
# a dictionary made from the keyword table.  New inputs the fuzzer keeps go
# to build-fuzz/corpus/<target>; a crash, leak, hang or sanitizer report is
# written to build-fuzz/findings/ and makes the script fail.
#
#   bench/fuzz.sh SECONDS [TARGET...]
#       targets: input init_file opamp_library data_file run pkes
#
# "run" runs whole runs in process (set-up, fit, rewrite, root mode, digital
# filters, vector fitting, sweep and files) on input files in a scratch
# folder; "pkes" is the mutation harness of the preprocessing script
# (tests/fuzz/pkes_mutate.pl), which needs no build.
#
# Prints each target's executions and coverage (libFuzzer's final stats).
#
# The regression corpus holds, per target, inputs of at most 512 bytes that
# reach, beside the seeds, nearly every edge the long runs reached; it is made
# from a run's corpus by merging it into a folder that holds the seeds:
#   T=build-fuzz/tests/fuzz/input_fuzz; mkdir m; cp build-fuzz/seeds/input/* m/
#   $T -merge=1 -use_counters=0 -max_len=512 m build-fuzz/corpus/input
# and keeping what the merge added.
set -e
cd "$(dirname "$0")/.."
src=$(pwd)
seconds=${1:?usage: bench/fuzz.sh SECONDS [TARGET...]}
shift
targets=${*:-input init_file opamp_library data_file run pkes}
build=$src/build-fuzz
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DKES_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
for t in $targets; do
    [ "$t" = pkes ] || cmake --build "$build" -j"$jobs" --target "${t}_fuzz"
done

# Seeds: the files of each kind that the examples and the cases hold.
seeds=$build/seeds
seed_files() {
    case $1 in
    input | run | pkes) find examples tests/cases -name '*.kes' -o -name '*.KES' ;;
    init_file) echo data/kes.ini; find examples tests/cases -name '*.ini' ;;
    opamp_library) echo data/opamp.lib; find examples tests/cases -name '*.lib' ;;
    data_file) find examples tests/cases -name '*.dat' ;;
    esac
}
for t in $targets; do
    rm -rf "${seeds:?}/$t"
    mkdir -p "$seeds/$t"
    n=0
    for f in $(seed_files "$t"); do
        n=$((n + 1))
        cp "$f" "$seeds/$t/$n"
    done
done

# The dictionary: every keyword of the input language, the keys of the
# library and the init file, and words the readers look for.
dict=$build/kes.dict
{
    sed -n 's/^ *{"\([a-z0-9_]*\)",.*/"\1"/p' src/input/keyword_table.cpp
    sed -n 's/^ *[RTI](\("[a-z0-9_]*"\),.*/\1/p; s/^ *Key{\("[a-z0-9_]*"\),.*/\1/p' \
        src/common/init_file.cpp
    for w in name a0 gbw un uc in ic delay umax imax sr pole zero lin log gnd \
             reim dbdeg absdeg db abs min max end abs rel semi sdev file 1e999 -1e308 \
             1k 1meg 1u 1n 1p '=' '$' '{' '}' '"' ':'; do
        printf '"%s"\n' "$w" | sed 's/"\("\)"/"\\""/'
    done
} | sort -u > "$dict.$$"
mv "$dict.$$" "$dict"

mkdir -p "$build/findings"
status=0
for t in $targets; do
    if [ "$t" = pkes ]; then
        echo "== pkes: ${seconds}s"
        perl tests/fuzz/pkes_mutate.pl data/pkes "$seconds" "$build/findings" "$seeds"/pkes/* ||
            status=1
        continue
    fi
    corpus=$build/corpus/$t
    mkdir -p "$corpus" "tests/fuzz/regression/$t"
    log=$build/$t.log
    echo "== $t: ${seconds}s"
    if ! "$build/tests/fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=4096 \
        -dict="$dict" -close_fd_mask=3 -print_final_stats=1 \
        -artifact_prefix="$build/findings/$t-" \
        "$corpus" "$seeds/$t" "$src/tests/fuzz/regression/$t" > "$log" 2>&1; then
        status=1
        echo "$t: FINDING (see $log and $build/findings/)"
        grep -m3 -E "ERROR|SUMMARY|runtime error" "$log" || true
    fi
    grep -E "^stat::number_of_executed_units|^stat::peak_rss_mb" "$log" || true
    grep -E "^#[0-9]+[[:space:]]+(DONE|INITED)" "$log" | tail -1 || true
done
exit $status
