#!/usr/bin/env bash
# Fuzzes a loader: installs clang if missing, builds the fuzz target in build-fuzz/, writes its
# seeds and runs it for the given time on several processes.
#     scripts/fuzz.sh [SECONDS=600] [PROCESSES=4]
#                     [TARGET=picturedecoder|tiledmap|tiledworld|asepritesheet|text]
# The corpus grows in build-fuzz/corpus-TARGET; inputs that crash, time out or run out of memory
# land in build-fuzz/crashes-TARGET, and the last line counts those this run found. KELO_JOBS,
# when set, bounds the build's jobs (default: every processor).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
processes=${2:-4}
target=${3:-picturedecoder}
jobs=${KELO_JOBS:-$(nproc)} # fewer on a shared machine
scripts/install-deps.sh clang libclang-rt-14-dev

cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKELO_FUZZ=ON -DKELO_BUILD_TESTS=OFF -DKELO_BUILD_DEMO=OFF -DKELO_BUILD_BENCHMARKS=OFF
corpus=build-fuzz/corpus-$target
crashes=build-fuzz/crashes-$target
mkdir -p "$corpus" "$crashes"
case $target in
picturedecoder)
    cmake --build build-fuzz -j"$jobs" --target picturedecoder_fuzz picturedecoder_seeds
    build-fuzz/fuzz/picturedecoder_seeds build-fuzz/seeds-picturedecoder
    # No input may take more than 10 s under the sanitizers. A picture within the budget
    # (256 MiB decoded) may take a gigabyte or more with the decoder's working copies and the
    # sanitizers' own: each process may take 3 GB before it counts as out of memory.
    limits=(-rss_limit_mb=3072 -malloc_limit_mb=3072 -timeout=10)
    ;;
tiledmap | tiledworld)
    # TMX and JSON maps; worlds with a project file and their maps.
    cmake --build build-fuzz -j"$jobs" --target "${target}_fuzz"
    scripts/make-maps.py --seeds build-fuzz/seeds-all
    mkdir -p "build-fuzz/seeds-$target"
    if [ "$target" = tiledworld ]; then
        cp build-fuzz/seeds-all/*.world.seed "build-fuzz/seeds-$target/"
    else
        find build-fuzz/seeds-all -name '*.seed' ! -name '*.world.seed' -exec cp {} "build-fuzz/seeds-$target/" \;
    fi
    limits=(-rss_limit_mb=2048 -timeout=30 -max_len=32768)
    ;;
asepritesheet)
    cmake --build build-fuzz -j"$jobs" --target asepritesheet_fuzz
    mkdir -p build-fuzz/seeds-asepritesheet
    cp fuzz/seeds/asepritesheet/*.json build-fuzz/seeds-asepritesheet/
    limits=(-rss_limit_mb=2048 -timeout=10 -max_len=65536)
    ;;
text)
    cmake --build build-fuzz -j"$jobs" --target text_fuzz
    # Fonts start with an even byte, texts with an odd one and three bytes of format.
    seeds=build-fuzz/seeds-text
    mkdir -p "$seeds"
    for font in Lycian Lydian Ogham; do
        { printf '\0'; cat "/usr/share/fonts/truetype/noto/NotoSans$font-Regular.ttf"; } >"$seeds/$font"
    done
    printf '\1\40\60\1AVAWAY office, \xd7\xa9\xd7\x9c\xd7\x95\xd7\x9d 123 (\xd7\x90)' >"$seeds/bidi"
    printf '\3\20\0\2\xd8\xb3\xd9\x84\xd8\xa7\xd9\x85 \xe0\xa4\xa8\xe0\xa4\xae\xe0\xa4\xb8\xe0\xa5\x8d\xe0\xa4\xa4\xe0\xa5\x87' >"$seeds/scripts"
    printf '\5\60\30\0\xe4\xbd\xa0\xe5\xa5\xbd\xe3\x80\x82\xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd\n\xe0\xb8\xaa\xe0\xb8\xa7\xe0\xb8\xb1\xff\xc3' >"$seeds/wrap"
    # A process's first input also loads the chain's fonts: 3 s under the sanitizers alone.
    limits=(-rss_limit_mb=2048 -timeout=30 -max_len=16384)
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
