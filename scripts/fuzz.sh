#!/usr/bin/env bash
# Fuzzes the picture decoder: installs clang if missing, builds the fuzz target in build-fuzz/,
# writes the seed pictures and runs the target for the given time on several processes.
#     scripts/fuzz.sh [SECONDS=600] [PROCESSES=4]
# The corpus grows in build-fuzz/corpus; inputs that crash land in build-fuzz/crashes.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
processes=${2:-4}
scripts/install-deps.sh clang libclang-rt-14-dev

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_BUILD_TESTS=OFF -DKELO_BUILD_DEMO=OFF -DKELO_BUILD_BENCHMARKS=OFF
cmake --build build-fuzz -j"$(nproc)" --target picturedecoder_fuzz picturedecoder_seeds
build-fuzz/fuzz/picturedecoder_seeds build-fuzz/seeds
mkdir -p build-fuzz/corpus build-fuzz/crashes

# Pictures up to the size limit may claim a gigabyte or more by design: each process may take 3 GB
# before it counts as out of memory.
exec build-fuzz/fuzz/picturedecoder_fuzz -fork="$processes" -max_total_time="$seconds" \
    -rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=60 -ignore_crashes=1 -ignore_ooms=1 \
    -ignore_timeouts=1 -artifact_prefix=build-fuzz/crashes/ build-fuzz/corpus build-fuzz/seeds
