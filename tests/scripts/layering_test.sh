#!/bin/sh
# The folders of src/ form layers, and every include points down:
#
#   run                  the run sequence and main
#   input   report       instruction readers; reports and plots
#   fit                  the fit
#   circuit root         circuit model and solver; root-mode model
#   common               services that know nothing of the others
#
# A file may include headers of its own folder and of the layers below it,
# never of a layer above it nor of the other folder of its own layer.  Every
# folder under src/ must have a place in this picture.  The checker is run
# first on a small tree with known faults, so that a checker that accepts
# everything cannot pass.
#
# usage: layering_test.sh KES_BINARY SOURCE_DIR
set -u
src=$2/src
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

level() {
    case $1 in
    common) echo 0 ;;
    circuit | root) echo 1 ;;
    fit) echo 2 ;;
    input | report) echo 3 ;;
    run) echo 4 ;;
    *) echo -1 ;;
    esac
}

# Prints one line per include that breaks the rule in the tree $1 (a copy of
# src/); prints nothing when the tree is layered.
violations() {
    for dir in "$1"/*/; do
        folder=$(basename "$dir")
        own=$(level "$folder")
        if [ "$own" -lt 0 ]; then
            echo "src/$folder/: a folder without a layer"
            continue
        fi
        for file in "$dir"*; do
            [ -f "$file" ] || continue
            grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" |
            while IFS= read -r line; do
                target=$(printf '%s\n' "$line" | sed 's/^[^"]*"\([^"]*\)".*/\1/')
                case $target in
                */*) to=${target%%/*} ;;
                *) echo "src/$folder/$(basename "$file"):${line%%:*}: \"$target\" names no folder"; continue ;;
                esac
                [ "$to" = "$folder" ] && continue
                theirs=$(level "$to")
                if [ "$theirs" -lt 0 ] || [ "$theirs" -ge "$own" ]; then
                    echo "src/$folder/$(basename "$file"):${line%%:*}: $folder includes $target"
                fi
            done
        done
    done
}

# The checker on known faults: an include upward, one sideways within a
# layer, one to a folder outside the picture, a folder outside the picture.
mkdir -p "$work/t/common" "$work/t/circuit" "$work/t/root" "$work/t/run" "$work/t/extra"
printf '#include "common/a.h"\n' > "$work/t/circuit/ok.cpp"
printf '#include "circuit/b.h"\n#include "common/a.h"\n' > "$work/t/run/ok.cpp"
printf '#include "circuit/b.h"\n' > "$work/t/common/up.cpp"
printf '  #  include "root/c.h"\n' > "$work/t/circuit/sideways.h"
printf '#include "nowhere/d.h"\n' > "$work/t/root/outside.cpp"
printf '#include "common/a.h"\n' > "$work/t/extra/e.cpp"
found=$(violations "$work/t")
for want in "src/common/up.cpp:1: common includes circuit/b.h" \
            "src/circuit/sideways.h:1: circuit includes root/c.h" \
            "src/root/outside.cpp:1: root includes nowhere/d.h" \
            "src/extra/: a folder without a layer"; do
    printf '%s\n' "$found" | grep -qxF "$want" || fail "the checker misses: $want"
done
[ "$(printf '%s\n' "$found" | wc -l)" -eq 4 ] || fail "the checker reports sound includes:
$found"

# The real tree.
found=$(violations "$src")
if [ -n "$found" ]; then
    fail "includes that do not point down:
$found"
fi

[ "$failed" -eq 0 ] && echo "layering: every include points down"
exit "$failed"
