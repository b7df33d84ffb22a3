#!/usr/bin/env bash
# Starts the program. On its first start it makes the sample database itself.
# Without a display the program runs under a virtual X server.
set -euo pipefail
build=${1:-build}
exe="$build/app/ambrovex"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$exe"
fi
exec "$exe"
