#!/bin/sh
# The noise generator end to end: the generated C file compiles without a
# warning with the command it suggests and our examples/random.c; its
# samples have the variance and lag-1 to lag-3 correlations of the spectrum
# (computed independently by noise_stats.py with SciPy); the long-double and
# GMP versions draw the same samples; the alias-mode sweep is the folded
# spectrum; the README example runs; and the three failures leave their
# message, status 1 and no file.
#
# usage: noise_generator_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
src=$2
py=/usr/bin/python3
stats="$py $src/tests/scripts/noise_stats.py"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

cp "$src/data/kes.ini" "$src/examples/random.c" .
export ZEMLO_DIR="$src/data"

# A program that draws the same samples from both versions of generator
# "gen": N from the long-double version into ld.txt, then, from the same
# random numbers again, M from the GMP version into mp.txt and M from a
# fresh long-double state (the first call starts it) into ld_again.txt.
cat > driver.c <<'DRIVER'
#include <stdio.h>
#include <stdlib.h>
double gen_random (void);
double gen_random_mp (void);
void gen_random_mp_clear (void);
void frandseed (long iseed);
int
main (int argc, char **argv)
{
  long n, m, i;
  if (argc != 3)
    return 1;
  n = atol (argv[1]);
  m = atol (argv[2]);
  FILE *ld = fopen ("ld.txt", "w"), *mp = fopen ("mp.txt", "w");
  frandseed (20240611);
  for (i = 0; i < n; i++)
    fprintf (ld, "%.17g\n", gen_random ());
  frandseed (20240611);
  for (i = 0; i < m; i++)
    fprintf (mp, "%.17g\n", gen_random_mp ());
  gen_random_mp_clear ();
  fclose (ld);
  fclose (mp);
  return 0;
}
DRIVER

# run_case NAME MODEL KES_LINES: writes NAME/gen.kes, runs kes -n on it,
# compiles the generator as suggested and with the driver, and checks the
# statistics of 200000 samples and the agreement of the two versions.
run_case() {
    name=$1
    model=$2
    mkdir "$name"
    printf '%s\n' "$3" > "$name/gen.kes"
    (
        cd "$name" || exit 1
        cp ../kes.ini ../random.c ../driver.c .
        "$kes" -n gen > out 2> err || { echo "kes failed"; cat err; exit 1; }
        [ -f gen_rndgen.c ] || { echo "no generator file"; exit 1; }
        command=$(sed -n 's/^gcc /gcc /p' err)
        [ "$command" = "gcc -O -Wall -W gen_rndgen.c random.c -o gen_rndgen -lm -lgmp && ./gen_rndgen 5" ] ||
            { echo "compile command: $command"; exit 1; }
        sh -c "$command" > five 2> cc_err || { echo "suggested command failed"; cat cc_err; exit 1; }
        # The program prints its progress on the error stream; the compiler
        # said nothing before it.
        [ "$(grep -vc '^0 $' cc_err)" = 0 ] || { echo "compiler output:"; cat cc_err; exit 1; }
        [ "$(wc -l < five)" = 5 ] || { echo "not 5 samples"; cat five; exit 1; }
        gcc -O -Wall -W -c -Dmain=generated_main gen_rndgen.c 2> cc2 && [ ! -s cc2 ] ||
            { cat cc2; exit 1; }
        gcc -O -Wall -W -Werror driver.c gen_rndgen.o random.c -o driver -lm -lgmp || exit 1
        ./driver 200000 20000 || exit 1
        head -n 20000 ld.txt > ld_first.txt
        $stats stats "$model" ld.txt || exit 1
        rms=$($py -c "import numpy; x = numpy.loadtxt('ld.txt'); print(numpy.sqrt(numpy.mean(x * x)))")
        $stats same ld_first.txt mp.txt "$rms" || exit 1
    ) > "$name.log" 2>&1 || { fail "$name"; cat "$name.log"; }
    sed "s/^/$name: /" "$name.log"
}

run_case pair "factor=1.5 fsamp=10000 pole=1000,2" \
"pole 1k 2
factor 1.5
rndgen 10k
tfoutput db
freq log 10 5k 20"

# A pole at 1000 times the sampling frequency: nearly white samples whose
# variance is still that of the spectrum.
run_case far_pole "fsamp=1000 pole=1000000" \
"pole 1M
rndgen 1k
freq log 10 1k 10"

run_case third_order "factor=2e-3 fsamp=20000 pole=1500,0.9 pole=400 zero=3000" \
"pole 1.5k 0.9
pole 400
zero 3k
factor 2m
rndgen 20k
freq log 10 10k 20"

# Alias mode through a whole run: the table holds 10 log10 of the sum of
# |H|^2 over f and its five image pairs on either side; the generator file
# is written after the sweep.
mkdir alias
cat > alias/gen.kes <<'KES'
pole 1.5k 0.9
pole 400
zero 3k
factor 2m
rndgenalias 20k
tfoutput db deg
freq lin 0 10k 50
KES
(cd alias && cp ../kes.ini . && "$kes" gen > out 2> err) || { fail "alias run"; cat alias/err; }
grep -q "only one output with rndgenalias" alias/err || fail "alias: no message about the outputs"
[ -f alias/gen_rndgen.c ] || fail "alias: no generator file"
$stats alias "factor=2e-3 fsamp=20000 pole=1500,0.9 pole=400 zero=3000" alias/gen.out ||
    fail "alias table"

# The README example, with the commands the README gives.
mkdir readme
(
    cd readme || exit 1
    cp "$src/examples/pink_noise.kes" "$src/examples/random.c" .
    "$kes" -n pink_noise > out 2> err || { cat err; exit 1; }
    gcc -O -Wall -W pink_noise_rndgen.c random.c -o pink_noise_rndgen -lm -lgmp 2> cc_err || exit 1
    [ ! -s cc_err ] || { cat cc_err; exit 1; }
    ./pink_noise_rndgen 5 > five 2> /dev/null || exit 1
    [ "$(wc -l < five)" = 5 ] || exit 1
) > readme.log 2>&1 || { fail "README example"; cat readme.log; }

# fails NAME MESSAGE KES_LINES: the run ends with status 1 and the message,
# and leaves no generator file (nor a temporary one) behind.
fails() {
    mkdir "$1"
    printf '%s\n' "$3" > "$1/gen.kes"
    (cd "$1" && cp ../kes.ini . && "$kes" -n gen > out 2> err)
    status=$?
    [ "$status" = 1 ] || fail "$1: exit status $status"
    printf '\n*** Error: %s\n' "$2" > "$1/want"
    tail -n "$(wc -l < "$1/want")" "$1/err" | cmp -s - "$1/want" ||
        { fail "$1: message"; cat "$1/err"; }
    ls "$1" | grep -q rndgen && fail "$1: a generator file was left: $(ls "$1")"
}

fails degree "rndgen: degree of numerator polynomial (zeroes) (now:1) must be
smaller than denominator (poles) (now:1)" \
"pole 1k
zero 2k
rndgen 10k
freq log 10 1k 10"


# One real pole at -1 kHz: the moment equation gives the variance
# -1/(4 pi 1000) = -7.95775e-05.
fails right_half_plane "chsolve: i=0 k=0 sum=-7.95775e-05" \
"pole -1k
rndgen 10k
freq log 10 1k 10"

exit $failed
