#!/usr/bin/env bash
# The README's first command as a new user runs it: scripts/demo.sh in a fresh clone of what is
# committed, with no display, no input and a bounded time. Passes when the demo reaches its render
# loop and is still drawing a few seconds later. The demo, its X server and the clone are gone
# afterwards, whatever happened.
#
#   scripts/demo-check.sh [SECONDS]   (for the install and the build; 1800 unless told)
set -euo pipefail
cd "$(dirname "$0")/.."
limit=${1:-1800}
folder=$(mktemp -d)
demo=

finish() {
    if [ -n "$demo" ]; then
        # The whole session: the script, xvfb-run, its server and the demo. Terminated first, so
        # that the server removes its lock and socket.
        kill -TERM -- -"$demo" 2>/dev/null || true
        for _ in $(seq 50); do
            kill -0 -- -"$demo" 2>/dev/null || break
            sleep 0.1
        done
        kill -KILL -- -"$demo" 2>/dev/null || true
    fi
    rm -rf "$folder"
}
trap finish EXIT

fail() {
    echo "demo-check: $1; scripts/demo.sh wrote:" >&2
    tail -n 40 "$folder/out" >&2
    exit 1
}

git clone --quiet . "$folder/kelo"
# A session of its own, to stop it with everything it started; xvfb-run's files go in the folder.
TMPDIR=$folder setsid env -u DISPLAY -u WAYLAND_DISPLAY "$folder/kelo/scripts/demo.sh" \
    >"$folder/out" 2>&1 </dev/null &
demo=$!

deadline=$((SECONDS + limit))
until grep -qx 'Render Loop Begin !' "$folder/out"; do
    kill -0 "$demo" 2>/dev/null || fail "the demo ended before its render loop"
    [ $SECONDS -lt $deadline ] || fail "no render loop after $limit s"
    sleep 1
done
sleep 3
kill -0 "$demo" 2>/dev/null || fail "the demo ended within 3 s of its render loop"
echo "demo-check: scripts/demo.sh reached the render loop in a fresh clone"
