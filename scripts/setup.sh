#!/bin/sh
# Installs every Debian package kes needs to build, test and plot.
# Safe to run more than once: apt-get skips what is already installed.
set -e
if [ "$(id -u)" -ne 0 ]; then
    echo "setup.sh: run as root (it installs Debian packages)" >&2
    exit 1
fi
PACKAGES="build-essential cmake g++ clang libclang-rt-14-dev pkg-config perl
          googletest libgtest-dev libgmock-dev libbenchmark-dev
          libsuitesparse-dev liblapack-dev liblapack-doc libgmp-dev libnlopt-dev libboost-dev
          gnuplot-nox libmps-dev ngspice python3-scipy strace"
missing=""
for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
if [ -n "$missing" ]; then
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends $missing
fi
