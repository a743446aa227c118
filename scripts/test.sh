#!/usr/bin/env bash
# Installs what is missing, builds kaltex and runs every test: once in the
# normal build, once more under AddressSanitizer and UndefinedBehaviorSanitizer.
#
# Each pass builds what it runs: the normal pass also builds the benchmarks
# (so that they keep building), the sanitizer pass only the program and the
# tests: the program and its modules at -O1 with line tables, the tests' own
# code without optimisation (see CMakeLists.txt).  Most tests spend their
# time waiting for the program they run (a terminal, a pipe, a signal), so
# the normal pass runs twice as many at once as there are processors; the
# sanitizer pass, whose programs are several times slower, one per processor.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs=$(nproc)
test_jobs=$((jobs * 2))

cmake -S . -B build -DKALTEX_TESTS=ON -DKALTEX_BENCH=ON -DKALTEX_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
(cd build && ctest --output-on-failure --no-tests=error -j"$test_jobs")

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-sanitize -DKALTEX_TESTS=ON -DKALTEX_BENCH=OFF -DKALTEX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j"$jobs")
