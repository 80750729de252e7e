#!/usr/bin/env bash
# Installs what is missing, builds the demo and runs it from the project root.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)" --target isometric
exec scripts/with-display.sh build/source/main/isometric
