#!/bin/sh
# Builds kes and runs every test: once in a normal build (build/) and once
# in an AddressSanitizer + UndefinedBehaviorSanitizer build (build-asan/);
# in between, the library and the program are compiled with clang as well
# (build-clang/), warnings counted as errors, so that the code stays
# portable between the two compilers.  Last, each fuzz target runs for a
# minute on its seeds and its regression corpus (bench/fuzz.sh, build-fuzz/).
set -e
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure -j"$jobs")

cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS=-Werror -DBUILD_TESTING=OFF
cmake --build build-clang -j"$jobs" --target kescore kes

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DKES_SANITIZE=ON
cmake --build build-asan -j"$jobs"
(cd build-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --output-on-failure -j"$jobs")

bench/fuzz.sh 60
