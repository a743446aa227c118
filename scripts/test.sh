#!/usr/bin/env bash
# Installs what is missing, builds kaltex and runs every test: once in the
# normal build, once more under AddressSanitizer and UndefinedBehaviorSanitizer.
# As root, or as a user who may use sudo (see scripts/install-deps.sh).
#
# Each pass builds what it runs, the program and its tests (the benchmarks
# are built by a build folder of your own; see bench/README.md).  The
# sanitizer pass builds the program and its modules at -O1 with line tables
# and the modules' tests, whose own code is neither optimised nor
# instrumented (see CMakeLists.txt and tests/CMakeLists.txt); the program's
# tests, which start the program as a process of their own, it takes from
# the normal pass and runs against its own program.  Most tests spend part of
# their time waiting for the program they run (a terminal, a pipe, a
# signal, a file flushed to disk), so the normal pass runs twice as many at
# once as there are processors, the sanitizer pass, whose programs are
# several times slower, one more than there are processors.  The sanitizer
# pass starts its longest tests first: a new build folder takes the times
# the normal pass just measured (ctest's own record), so that no long test
# is left to run alone at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh --tests
jobs=$(nproc)
started=$SECONDS
step() { echo "== $* ($((SECONDS - started)) s)"; }

step "normal pass: configure and build"
cmake -S . -B build -DKALTEX_TESTS=ON -DKALTEX_BENCH=OFF -DKALTEX_SANITIZE=OFF >/dev/null
cmake --build build -j"$jobs"
step "normal pass: tests"
(cd build && ctest --output-on-failure --no-tests=error -j$((jobs * 2)))

step "sanitizer pass: configure and build"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cmake -S . -B build-sanitize -DKALTEX_TESTS=ON -DKALTEX_BENCH=OFF -DKALTEX_SANITIZE=ON \
  -DKALTEX_CLI_TESTS_FROM="$PWD/build/tests/kaltex_cli_tests" >/dev/null
cmake --build build-sanitize -j"$jobs"
costs=Testing/Temporary/CTestCostData.txt
if [ ! -s "build-sanitize/$costs" ] && [ -s "build/$costs" ]; then
  mkdir -p "build-sanitize/$(dirname "$costs")"
  cp "build/$costs" "build-sanitize/$costs"
fi
step "sanitizer pass: tests"
(cd build-sanitize && ctest --output-on-failure --no-tests=error -j$((jobs + 1)))
step "done"
