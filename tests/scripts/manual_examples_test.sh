#!/bin/sh
# Every example of the reference manual is a file in examples/, and each
# runs and writes what the manual says (manual_examples.py).
#
# usage: manual_examples_test.sh KES_BINARY SOURCE_DIR
exec /usr/bin/python3 "$(dirname "$0")/manual_examples.py" "$@"
