#!/bin/bash
# Sweep speed of kes against ngspice on the same circuits.
#
# Usage: bench/sweep_vs_ngspice.sh [kes-binary [source-dir]]
#        (defaults: build/kes and the directory above this script)
#
# Generates RC ladders of about 10, 50 and 100 nodes and a chain of 25
# active low-pass stages on OP27 op-amps, sweeps each over 1e3, 1e4 and 1e5
# log-spaced frequencies (1 Hz to 100 kHz) with kes and with ngspice in
# batch mode on the equivalent netlist (the op-amp as its single-pole gain
# with the extra pole of the library entry), and prints the CPU time per
# frequency point of each and the ratio kes/ngspice.  Both programs write
# magnitude and phase of the last node for every point to a file.
#
# A second table compares the noise sweep of the 50- and 100-node ladders,
# every resistor noisy, with their transfer-function sweep: the noise at the
# last node as one sum column ("sum"), and with a column for every resistor
# as well ("columns"), the latter against a transfer-function sweep with as
# many columns (the magnitude at every node), since writing the table then
# costs as much as the analysis.  One transposed solve per frequency serves
# all sources, so noise should cost no more per point than the transfer
# function.  ngspice's .noise on the same netlist is timed for reference.
#
# Each run is repeated and the fastest counts, which keeps the figures
# usable on a machine that is busy with other work.  Environment: REPEAT
# (default 3), POINTS (default "1001 10001 100001"; each less one must be a
# multiple of 5, the number of decades).
#
# A third table times the solver alone on the same circuits (bench/
# engine_bench, found beside the kes binary or named by ENGINE_BENCH):
# fill, refactor, solve and the solution's check per point, without output,
# next to the arithmetic floor of the elimination, the complex multiply-adds
# of one refactorisation and one solve at the rate this machine does them.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
kes=$(realpath "${1:-$here/../build/kes}")
src=$(realpath "${2:-$here/..}")
engine=${ENGINE_BENCH:-$(dirname "$kes")/bench/engine_bench}
repeat=${REPEAT:-3}
points_list=${POINTS:-"1001 10001 100001"}

for tool in ngspice "$kes"; do
    command -v "$tool" > /dev/null || { echo "sweep_vs_ngspice: $tool not found" >&2; exit 1; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

# kes with the shipped settings, but no plot window at the end.
sed 's/^gnucommand.*/gnucommand true %s/' "$src/data/kes.ini" > kes.ini
export ZEMLO_DIR="$src/data"

# The circuits, each written as a kes input and an ngspice netlist from one
# description.  ladder N: resistors of 1 kOhm between nodes n0 .. nN, 100 nF
# from every second node to ground.
# The outputs of the kes input: "tf" the magnitude and phase of the last
# node, "tfall" the magnitude of every node, "noisesum" the noise at the
# last node from every resistor as one column, "noisecols" the same with a
# column for every resistor as well.
write_ladder() {  # name nodes points [outputs]
    local name=$1 nodes=$2 points=$3 outputs=${4:-tf} last=$(($2 - 1)) i
    {
        for ((i = 1; i <= last; i++)); do echo "r r$i 1k n$((i - 1)) n$i"; done
        for ((i = 2; i <= last; i += 2)); do echo "c c$i 100n n$i gnd"; done
        echo "uinput n0"
        echo "freq log 1 100k $((points - 1))"
        case $outputs in
        tf) echo "uoutput n$last:db:deg" ;;
        tfall) echo "uoutput all:abs" ;;
        noisesum) echo "noisy allr"; echo "noise n$last sum" ;;
        noisecols) echo "noise n$last allr sum" ;;
        esac
    } > "$name.kes"
    {
        echo "* $name"
        echo "V1 n0 0 DC 0 AC 1"
        for ((i = 1; i <= last; i++)); do echo "R$i n$((i - 1)) n$i 1k"; done
        for ((i = 2; i <= last; i += 2)); do echo "C$i n$i 0 100n"; done
        case $outputs in
        noise*) ngspice_noise_control "$points" "n$last" ;;
        *) ngspice_control "$points" "n$last" ;;
        esac
    } > "$name.cir"
}

# stages K: inverting first-order low-passes in a chain, 10 kOhm in, 10 kOhm
# parallel 1 nF in the feedback, op-amp OP27 (a0 1.8M, gbw 8 MHz, extra pole
# 16 MHz in the library).
write_opamp_chain() {  # name stages points
    local name=$1 stages=$2 points=$3 i prev
    {
        prev=in
        for ((i = 1; i <= stages; i++)); do
            echo "r ri$i 10k $prev m$i"
            echo "r rf$i 10k m$i o$i"
            echo "c cf$i 1n m$i o$i"
            echo "op op$i OP27 gnd m$i o$i"
            prev=o$i
        done
        echo "uinput in"
        echo "freq log 1 100k $((points - 1))"
        echo "uoutput o$stages:db:deg"
    } > "$name.kes"
    {
        echo "* $name"
        echo ".subckt op27 p m o"
        echo "G1 0 a p m 1"
        echo "R1 a 0 1.8Meg"
        echo "C1 a 0 $(awk 'BEGIN { printf "%.15g", 1 / (2 * atan2(0, -1) * 8e6) }')"
        echo "E1 b 0 a 0 1"
        echo "R2 b c 1"
        echo "C2 c 0 $(awk 'BEGIN { printf "%.15g", 1 / (2 * atan2(0, -1) * 16e6) }')"
        echo "E2 o 0 c 0 1"
        echo ".ends"
        echo "V1 in 0 DC 0 AC 1"
        prev=in
        for ((i = 1; i <= stages; i++)); do
            echo "Ri$i $prev m$i 10k"
            echo "Rf$i m$i o$i 10k"
            echo "Cf$i m$i o$i 1n"
            echo "X$i 0 m$i o$i op27"
            prev=o$i
        done
        ngspice_control "$points" "o$stages"
    } > "$name.cir"
}

ngspice_control() {  # points node
    echo ".control"
    echo "set noaskquit"
    echo "ac dec $((($1 - 1) / 5)) 1 100k"
    echo "wrdata $work/ngspice.out vdb($2) vp($2)"
    echo ".endc"
    echo ".end"
}

# The ngspice noise analysis at the same frequencies, all resistors noisy.
ngspice_noise_control() {  # points node
    echo ".options temp=25.01"
    echo ".control"
    echo "set noaskquit"
    echo "noise v($2) V1 dec $((($1 - 1) / 5)) 1 100k"
    echo "setplot noise1"
    echo "wrdata $work/ngspice.out onoise_spectrum"
    echo ".endc"
    echo ".end"
}

# Fastest CPU time (user + system, seconds) of `repeat` runs of a command.
# ngspice ends batch runs that only write data with status 1, so the status
# is not judged here; the callers check the files written instead.
best_time() {
    local best="" t i
    for ((i = 0; i < repeat; i++)); do
        { TIMEFORMAT='%3U %3S'; time "$@" > run.log 2>&1 || true; } 2> time.txt
        t=$(tail -1 time.txt | awk '{ print $1 + $2 }')
        if [ -z "$best" ] || awk -v a="$t" -v b="$best" 'BEGIN { exit !(a < b) }'; then
            best=$t
        fi
    done
    echo "$best"
}

# CPU time of a kes run on $1.kes, whose table must have $2 rows.
kes_time() {  # name points
    local t rows
    rm -f "$1.out"
    t=$(best_time "$kes" -f kes.ini "$1.kes")
    rows=$(grep -vc '^#' "$1.out" 2> /dev/null || true)
    if [ "${rows:-0}" -ne "$2" ]; then
        echo "sweep_vs_ngspice: kes wrote ${rows:-no} rows for $1, not $2:" >&2
        tail -5 run.log >&2
        exit 1
    fi
    echo "$t"
}

declare -A tf_time

printf "%-14s %8s %8s %12s %12s %8s\n" circuit unknowns points "kes us/pt" "ngspice us/pt" ratio
for points in $points_list; do
    for circuit in "ladder10 ladder 11" "ladder50 ladder 51" "ladder100 ladder 101" "opamp25 opamp 25"; do
        set -- $circuit
        name=$1
        if [ "$2" = ladder ]; then
            write_ladder "$name" "$3" "$points"
            unknowns=$(( ($3 - 1) + ($3 - 1) / 2 + $3 + 1 ))
        else
            write_opamp_chain "$name" "$3" "$points"
            unknowns=$(( 4 * $3 + 2 * $3 + 1 + 1 ))
        fi
        rm -f "$name.out" ngspice.out
        tk=$(kes_time "$name" "$points")
        tf_time[$name:$points]=$tk
        tn=$(best_time ngspice -b "$name.cir")
        # ngspice rounds its points per decade; its own count is the divisor.
        nrows=$(wc -l < ngspice.out 2> /dev/null || echo 0)
        if [ "$nrows" -lt "$points" ]; then
            echo "sweep_vs_ngspice: ngspice wrote $nrows rows for $name:" >&2
            tail -5 run.log >&2
            exit 1
        fi
        awk -v c="$name" -v u="$unknowns" -v p="$points" -v q="$nrows" -v k="$tk" -v n="$tn" 'BEGIN {
            printf "%-14s %8d %8d %12.2f %12.2f %8.2f\n", c, u, p, 1e6 * k / p, 1e6 * n / q, (n > 0 ? (k / p) / (n / q) : 0)
        }'
    done
done

# The engine alone on the same inputs (those of the last point count):
# fill, refactor with the kept order, solve and its check against the
# matrix, no output values; beside the arithmetic floor of the elimination
# (its complex multiply-adds per point at this machine's rate).  "engine"
# solves blocks of frequencies at once, as the sweep does, with each width
# of vector loops the processor has (only the one KES_SIMD names, when
# set; "off": no blocks); "single" one frequency after another, as a fit's
# evaluation does.  "floor" is the multiply-adds at the single solve's
# rate, "lanefloor" at the rate of the lane kernels of that width, and
# "eng/lane" the engine against the latter (all in us per point).
if [ -x "$engine" ]; then
    echo
    echo "The engine alone (fill, refactor, solve and its check; no output; us per point), against the arithmetic floors"
    printf "%-14s %-7s %8s %10s %10s %10s %10s %10s %10s %10s\n" circuit width points "kes us/pt" \
        "engine" "single" "floor" "lanefloor" "eng/lane" "madds/pt"
    points=${points_list##* }
    for name in ladder10 ladder50 ladder100 opamp25; do
        # The fastest of the runs for every width.
        declare -A best=()
        widths=""
        for ((i = 0; i < repeat; i++)); do
            while read -r width rest; do
                case " $widths " in *" $width "*) ;; *) widths="$widths $width" ;; esac
                if [ -z "${best[$width]:-}" ] ||
                    awk -v a="${rest%% *}" -v b="${best[$width]%% *}" 'BEGIN { exit !(a < b) }'; then
                    best[$width]=$rest
                fi
            done < <(REPEAT=1 "$engine" "$name.kes" "$points")
        done
        for width in $widths; do
            set -- ${best[$width]}
            awk -v c="$name" -v w="$width" -v p="$points" -v k="${tf_time[$name:$points]}" -v e="$1" -v f="$2" -v m=$(($3 + $4)) -v s="${6:-0}" -v l="${7:-0}" 'BEGIN {
                printf "%-14s %-7s %8d %10.2f %10.2f %10.2f %10.2f %10.2f %10.2f %10d\n", c, w, p, 1e6 * k / p, e, s, f, l, (l > 0 ? e / l : 0), m
            }'
        done
        unset best
    done
else
    echo
    echo "(no engine table: $engine not found)"
fi

echo
echo "Noise sweeps, every resistor noisy, against the transfer-function sweep of the same circuit"
printf "%-14s %-9s %8s %12s %12s %8s %14s\n" circuit noise points "tf us/pt" "noise us/pt" ratio \
    "ngspice us/pt"
for points in $points_list; do
    for spec in "ladder50 51" "ladder100 101"; do
        set -- $spec
        name=$1
        for kind in sum columns; do
            if [ $kind = sum ]; then
                ttf=${tf_time[$name:$points]}
                write_ladder "${name}_noise" "$2" "$points" noisesum
            else
                write_ladder "${name}_tfall" "$2" "$points" tfall
                ttf=$(kes_time "${name}_tfall" "$points")
                write_ladder "${name}_noise" "$2" "$points" noisecols
            fi
            tn=$(kes_time "${name}_noise" "$points")
            rm -f ngspice.out
            ts=$(best_time ngspice -b "${name}_noise.cir")
            nrows=$(wc -l < ngspice.out 2> /dev/null || echo 0)
            if [ "$nrows" -lt "$points" ]; then
                echo "sweep_vs_ngspice: ngspice wrote $nrows noise rows for $name:" >&2
                tail -5 run.log >&2
                exit 1
            fi
            awk -v c="$name" -v k="$kind" -v p="$points" -v q="$nrows" -v a="$ttf" -v b="$tn" -v s="$ts" 'BEGIN {
                printf "%-14s %-9s %8d %12.2f %12.2f %8.2f %14.2f\n", c, k, p, 1e6 * a / p, 1e6 * b / p, (a > 0 ? b / a : 0), 1e6 * s / q
            }'
        done
    done
done
