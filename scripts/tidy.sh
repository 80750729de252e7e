#!/usr/bin/env bash
# Runs clang-tidy 15 with the checks of .clang-tidy over every tracked C++ source, on all
# processors (KELO_JOBS of them when set); fails on any finding, and on a source it has no compile command for.
# The compile commands come from build-tidy/, configured with clang and every target on, the fuzz
# target included (it needs clang). clang-tidy 15 parses libstdc++ 12's <source_location>, which
# clang-tidy 14 cannot.
#     scripts/tidy.sh [FILE...]    (default: every tracked .cpp)
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${KELO_JOBS:-$(nproc)} # fewer on a shared machine

cmake -S . -B build-tidy -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_BUILD_TESTS=ON -DKELO_BUILD_DEMO=ON -DKELO_BUILD_BENCHMARKS=ON \
    -DKELO_BUILD_EXAMPLES=ON >/dev/null

if [ $# -gt 0 ]; then
    files=("$@")
else
    mapfile -t files < <(git ls-files '*.cpp')
fi

# The install test's consumer is built by its own project against the installed package; it is
# checked with the flags its CMakeLists.txt gives it, the build tree's include root standing for the
# installed headers.
consumer=tests/install/consumer/main.cpp
listed=()
checkConsumer=false
for file in "${files[@]}"; do
    if [ "$file" = "$consumer" ]; then
        checkConsumer=true
    elif grep -q "\"file\": \"$PWD/$file\"" build-tidy/compile_commands.json; then
        listed+=("$PWD/$file")
    else
        echo "tidy: no compile command for $file" >&2
        exit 1
    fi
done

# clang-tidy's count of the compiler warnings it hid, from headers outside the project, is noise.
quiet() { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
status=0
if [ ${#listed[@]} -gt 0 ]; then
    printf '%s\n' "${listed[@]}" |
        xargs -P "$jobs" -n 1 clang-tidy-15 -p build-tidy --quiet 2>&1 | quiet || status=1
fi
if $checkConsumer; then
    clang-tidy-15 --quiet "$consumer" -- -std=c++20 -Ibuild-tidy/include -isystem /usr/include/stb \
        -DPICTURE='"picture.png"' 2>&1 | quiet || status=1
fi
exit $status
