#!/usr/bin/env bash
# Starts the program on the sample database. The sample database is made when it
# is missing: a pristine copy "SampleDB.original" beside the resources (used by
# "Reset Sample Database") and the working copy "SampleDB" in the data folder.
# Without a display the program runs under a virtual X server.
set -euo pipefail
build=${1:-build}
exe="$build/app/ambrovex"
admin="$build/maintenance/ambrovex-admin"
here=$(cd "$(dirname "$0")/.." && pwd)

install_dir=${AMBROVEX_INSTALL_DIR:-$here/resources}
data_dir=${AMBROVEX_DATA_DIR:-${XDG_DATA_HOME:-$HOME/.local/share}/Ambrovex 2005}

if [ ! -f "$install_dir/SampleDB.original/ambrovex.db" ]; then
  rm -rf "$install_dir/SampleDB.original"
  "$admin" sample "$install_dir/SampleDB.original"
fi
if [ ! -f "$data_dir/SampleDB/ambrovex.db" ]; then
  mkdir -p "$data_dir"
  rm -rf "$data_dir/SampleDB"
  cp -r "$install_dir/SampleDB.original" "$data_dir/SampleDB"
  echo "Sample database ready in $data_dir/SampleDB"
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: starting under Xvfb." >&2
  exec xvfb-run -a -s "-screen 0 1280x1024x24" "$exe"
fi
exec "$exe"
