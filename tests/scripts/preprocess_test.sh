#!/bin/sh
# The hand-off to the preprocessing script: an input line that needs
# preprocessing replaces kes by the configured interpreter, which receives
# the script and every argument of the run (more than 20 here), found
# through PATH when given as a bare name; a failed start is a clear fatal
# error with exit status 1.
#
# usage: preprocess_test.sh KES_BINARY SOURCE_DIR
set -u
kes=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failed=0
fail() { echo "FAIL: $*"; failed=1; }

mkdir bin
# A stand-in for the interpreter: writes its arguments, one per line.
cat > bin/fakeperl <<'SH'
#!/bin/sh
for a in "$@"; do printf '%s\n' "$a"; done > args.txt
exit 0
SH
chmod +x bin/fakeperl

printf 'r r0 1k a b\nloop1: r r$i 1k a b\n' > loop.kes
# The scripts, found in the working directory like the init file.
: > "my script.pl"
: > pkes

# 1. Bare command name, found through PATH; 25 options before the input.
printf 'perlcommand fakeperl\nkesperl my script.pl\n' > kes.ini
opts=""
i=0
while [ $i -lt 25 ]; do opts="$opts --noprogress"; i=$((i + 1)); done
# shellcheck disable=SC2086
PATH="$work/bin:$PATH" "$kes" $opts loop.kes > out1 2> err1
status=$?
[ "$status" = 0 ] || fail "exit status $status of the handed-over run"
{
    echo "my script.pl"
    i=0
    while [ $i -lt 25 ]; do echo "--noprogress"; i=$((i + 1)); done
    echo "loop.kes"
} > want.txt
if ! cmp -s want.txt args.txt; then
    fail "arguments passed to the script differ"
    diff want.txt args.txt
fi
grep -q "Input file seems to need preprocessing, calling perl" err1 ||
    fail "no preprocessing warning"

# 2. An interpreter that cannot be started.
rm -f args.txt
printf 'perlcommand %s/no/such/perl\n' "$work" > kes.ini
"$kes" loop.kes > out2 2> err2
status=$?
[ "$status" = 1 ] || fail "exit status $status when the interpreter is missing"
tail -n 1 err2 | grep -qx "\*\*\* Error: could not call PERL ('$work/no/such/perl')" ||
    fail "message for a missing interpreter: $(tail -n 1 err2)"

# 3. A run started by the script must not call it again.
printf 'perlcommand fakeperl\n' > kes.ini
PATH="$work/bin:$PATH" "$kes" --perl1 loop.kes > out3 2> err3
status=$?
[ "$status" = 1 ] || fail "exit status $status with --perl1"
[ ! -f args.txt ] || fail "the script was started again under --perl1"
tail -n 1 err3 | grep -qx "\*\*\* Error: kes was already called by perl, preprocessing error" ||
    fail "message under --perl1: $(tail -n 1 err3)"

exit $failed
