#!/usr/bin/env bash
# Fuzzes a loader: installs clang if missing, builds the fuzz target in build-fuzz/, writes its
# seeds and runs it for the given time on several processes.
#     scripts/fuzz.sh [SECONDS=600] [PROCESSES=4] [TARGET=picturedecoder|tiledmap]
# The corpus grows in build-fuzz/corpus-TARGET; inputs that crash land in build-fuzz/crashes-TARGET.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
processes=${2:-4}
target=${3:-picturedecoder}
scripts/install-deps.sh clang libclang-rt-14-dev

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_BUILD_TESTS=OFF -DKELO_BUILD_DEMO=OFF -DKELO_BUILD_BENCHMARKS=OFF
corpus=build-fuzz/corpus-$target
crashes=build-fuzz/crashes-$target
mkdir -p "$corpus" "$crashes"
case $target in
picturedecoder)
    cmake --build build-fuzz -j"$(nproc)" --target picturedecoder_fuzz picturedecoder_seeds
    build-fuzz/fuzz/picturedecoder_seeds build-fuzz/seeds-picturedecoder
    # Pictures up to the size limit may claim a gigabyte or more by design: each process may
    # take 3 GB before it counts as out of memory.
    limits=(-rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=60)
    ;;
tiledmap)
    cmake --build build-fuzz -j"$(nproc)" --target tiledmap_fuzz
    scripts/make-maps.py --seeds build-fuzz/seeds-tiledmap
    limits=(-rss_limit_mb=2048 -timeout=30 -max_len=16384)
    ;;
*)
    echo "unknown target $target" >&2
    exit 2
    ;;
esac

exec "build-fuzz/fuzz/${target}_fuzz" -fork="$processes" -max_total_time="$seconds" \
    "${limits[@]}" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -artifact_prefix="$crashes/" "$corpus" "build-fuzz/seeds-$target"
