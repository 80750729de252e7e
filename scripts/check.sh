#!/usr/bin/env bash
# The checks CI makes beside the tests: the folders of source/ included only from above
# (scripts/check-layers.sh), every tracked C++ file as clang-format writes it with the
# .clang-format at the root, and no clang-tidy finding on any source (scripts/tidy.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-layers.sh
git ls-files '*.cpp' '*.hpp' '*.h' | xargs clang-format --dry-run --Werror
scripts/tidy.sh
