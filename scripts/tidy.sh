#!/usr/bin/env bash
# Runs clang-tidy over the project's sources, with the checks of .clang-tidy.
# Files that include <source_location> are left out: clang 14 cannot parse the standard library's
# version of that header, which needs a compiler builtin it lacks.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
mapfile -t files < <(git ls-files '*.cpp' | xargs grep -L 'source_location' | grep -v '^fuzz/')
run-clang-tidy -p build -quiet "${files[@]}"
