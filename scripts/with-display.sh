#!/usr/bin/env bash
# Runs a command on an X display: the current one, or a private Xvfb server when there is none.
# With --private, always on a private server, started for the command and stopped after it: the
# tests' synthetic clicks and keys must never reach the user's desktop.
#
#   scripts/with-display.sh [--private] COMMAND [ARGUMENT...]
set -euo pipefail
if [ "${1:-}" = --private ]; then
    shift
    unset WAYLAND_DISPLAY
elif [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi
exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
