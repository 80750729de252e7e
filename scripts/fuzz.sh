#!/usr/bin/env bash
# Fuzzes a loader: installs clang if missing, builds the fuzz target in build-fuzz/, writes its
# seeds and runs it for the given time on several processes.
#     scripts/fuzz.sh [SECONDS=600] [PROCESSES=4] [TARGET=picturedecoder|tiledmap|asepritesheet]
# The corpus grows in build-fuzz/corpus-TARGET; inputs that crash, time out or run out of memory
# land in build-fuzz/crashes-TARGET, and the last line counts those this run found.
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
    # No input may take more than 10 s under the sanitizers. A picture within the budget
    # (256 MiB decoded) may take a gigabyte or more with the decoder's working copies and the
    # sanitizers' own: each process may take 3 GB before it counts as out of memory.
    limits=(-rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=10)
    ;;
tiledmap)
    cmake --build build-fuzz -j"$(nproc)" --target tiledmap_fuzz
    scripts/make-maps.py --seeds build-fuzz/seeds-tiledmap
    limits=(-rss_limit_mb=2048 -timeout=30 -max_len=16384)
    ;;
asepritesheet)
    cmake --build build-fuzz -j"$(nproc)" --target asepritesheet_fuzz
    mkdir -p build-fuzz/seeds-asepritesheet
    cp fuzz/seeds/asepritesheet/*.json build-fuzz/seeds-asepritesheet/
    limits=(-rss_limit_mb=2048 -timeout=10 -max_len=65536)
    ;;
*)
    echo "unknown target $target" >&2
    exit 2
    ;;
esac
stamp=$(mktemp)
trap 'rm -f "$stamp"' EXIT

# The known harmless reports are suppressed (scripts/ubsan.supp); any other ends the input's run
# as a crash.
export UBSAN_OPTIONS="suppressions=$PWD/scripts/ubsan.supp:print_stacktrace=1:halt_on_error=1"
"build-fuzz/fuzz/${target}_fuzz" -fork="$processes" -max_total_time="$seconds" \
    "${limits[@]}" -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 \
    -artifact_prefix="$crashes/" "$corpus" "build-fuzz/seeds-$target"

count() { find "$crashes" -name "$1-*" -newer "$stamp" | wc -l; }
echo "findings: $(count crash) crashes, $(count timeout) timeouts, $(count oom) out of memory"
