#!/usr/bin/env bash
# The sprite batch at 1280 x 720 on the desktop and in headless chromium, and the downloads'
# sizes: run after scripts/web.sh and a desktop build in $1 (default: build).
#     scripts/web-bench.sh [BUILD] [SECONDS]
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
seconds=${2:-5}
build=${KELO_WEB_BUILD:-$PWD/build-web}

echo "desktop:"
scripts/with-display.sh --private "$native/bench/web/sprites_bench" "$seconds" | tee "$build/bench-native.txt"
echo "browser:"
NODE_PATH= node web/bench.mjs "$build/kelo" "bench/web/sprites_bench.html?arg=$seconds" \
    "$build/node/node_modules" | tee "$build/bench-web.txt"
paste "$build/bench-native.txt" "$build/bench-web.txt" |
    awk '{ printf "%s %s browser/desktop %.2f\n", $1, $2, $7 / $3 }'
echo "downloads (wasm + js + data, gzip -9):"
for program in source/main/isometric examples/text examples/tiled examples/map; do
    echo "  $(basename "$program"): $(cat "$build/kelo/$program".{wasm,js,data} | gzip -9 | wc -c) bytes"
done
