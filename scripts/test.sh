#!/usr/bin/env bash
# Installs what is missing, checks the format and runs clang-tidy (scripts/check.sh), runs the
# demo as the README says from a fresh clone (scripts/demo-check.sh), then builds and runs the whole
# test suite twice: with AddressSanitizer and UndefinedBehaviorSanitizer, then as users build it,
# and that build's tests again on a core profile context and without a display, and the browser
# job (scripts/web-test.sh). A compiler warning fails either build.
# The tests run on a private X server, never on the user's desktop: they click and type.
# KELO_JOBS, when set, bounds the jobs of every build and test run (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${KELO_JOBS:-$(nproc)} # fewer on a shared machine

scripts/check.sh
scripts/demo-check.sh

cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DKELO_SANITIZE=ON -DKELO_BUILD_BENCHMARKS=OFF \
    -DKELO_WERROR=ON
cmake --build build-sanitize -j"$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
# Thread storage is no root: see scripts/lsan.supp.
export LSAN_OPTIONS="use_tls=0:suppressions=$PWD/scripts/lsan.supp:print_suppressions=0"
# Known harmless reports in the system's stb_image: see scripts/ubsan.supp.
export UBSAN_OPTIONS="suppressions=$PWD/scripts/ubsan.supp:print_stacktrace=1:halt_on_error=1"
scripts/with-display.sh --private ctest --test-dir build-sanitize --output-on-failure -j"$jobs"

cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKELO_WERROR=ON
cmake --build build -j"$jobs"
scripts/with-display.sh --private ctest --test-dir build --output-on-failure -j"$jobs"

# The browser job: the web build's pages in headless chromium, their pictures against this build's.
scripts/web-test.sh build

# The OpenGL tests once more on a core-profile context, OpenGL 4.1 and forward compatible: the
# only kind macOS makes.
KELO_TEST_CONTEXT=core scripts/with-display.sh --private ctest --test-dir build --output-on-failure \
    -j"$jobs" --exclude-regex '^install$'

# And once more with no display at all, as on a server: the test window is headless, and the
# tests that drive a real window through the X server skip, saying so.
env -u DISPLAY -u WAYLAND_DISPLAY ctest --test-dir build --output-on-failure -j"$jobs" \
    --exclude-regex '^install$'
