#!/usr/bin/env bash
# The browser job of the test command: builds the web build (scripts/web.sh), takes the native
# pictures from the desktop build in $1 (default: build), then runs every page in headless chromium
# (web/test.mjs): the engine's test suites that make sense in WebGL2 must pass, the demo's first
# frame, a Tiled map and the text page must equal the native pictures, and bad input must show its
# message. Skipped, saying so, where chromium cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
native=${1:-build}
build=${KELO_WEB_BUILD:-$PWD/build-web}

if ! command -v chromium >/dev/null && ! scripts/install-deps.sh chromium; then
    echo "SKIPPED: the browser tests need chromium, which could not be installed"
    exit 0
fi
KELO_WEB_TESTS=ON scripts/web.sh --build-only

pictures=$build/native
mkdir -p "$pictures"
"$native/examples/tiled" assets/maps/isometric.tmx --screenshot "$pictures/tiled.png"
"$native/examples/text" --screenshot "$pictures/text.png"
# The demo has no picture of its own to save: its window is read off a private screen its size.
xvfb-run -a -s "-screen 0 360x360x24" bash -c '
    "$1" >"$2/demo.log" & demo=$!
    until grep -q "Render Loop Begin" "$2/demo.log"; do sleep 0.2; done
    sleep 1
    scripts/screenshot.py "$2/demo.png"
    kill "$demo"' _ "$native/source/main/isometric" "$pictures"

export NODE_PATH=
node web/test.mjs "$build/kelo" "$pictures" "$build/node/node_modules"
