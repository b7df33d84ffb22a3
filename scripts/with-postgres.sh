#!/usr/bin/env bash
# Starts a throwaway PostgreSQL 15 on 127.0.0.1 (free port, data in a temporary
# folder), runs the given command with AMBROVEX_TEST_PG set, and always stops and
# removes the server afterwards. The command's exit code is returned.
set -uo pipefail

pgbin=/usr/lib/postgresql/15/bin
if [ ! -x "$pgbin/initdb" ]; then
  echo "PostgreSQL 15 server binaries not found in $pgbin" >&2
  exit 1
fi

work=$(mktemp -d /tmp/ambrovex-pg.XXXXXX)
chmod 755 "$work"
port=$(python3 - <<'PY' 2>/dev/null || echo $((20000 + RANDOM % 20000))
import socket
s = socket.socket()
s.bind(("127.0.0.1", 0))
print(s.getsockname()[1])
s.close()
PY
)

as_pg() {
  if [ "$(id -u)" -eq 0 ]; then
    chown -R postgres:postgres "$work"
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cleanup() {
  as_pg "$pgbin/pg_ctl" -D "$work/data" -m immediate stop >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT INT TERM

as_pg "$pgbin/initdb" -D "$work/data" -U postgres -A trust -E UTF8 --locale=C.UTF-8 >"$work/initdb.log" 2>&1 \
  || { cat "$work/initdb.log" >&2; exit 1; }
as_pg "$pgbin/pg_ctl" -D "$work/data" -l "$work/server.log" -w -t 60 start \
  -o "-p $port -k $work -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=200" \
  >/dev/null || { cat "$work/server.log" >&2; exit 1; }

"$pgbin/psql" -q -h 127.0.0.1 -p "$port" -U postgres -d postgres \
  -c "CREATE DATABASE ambrovex_test TEMPLATE template0 ENCODING 'UTF8'" >/dev/null || exit 1
export AMBROVEX_TEST_PG="host=127.0.0.1 port=$port user=postgres dbname=ambrovex_test"
export AMBROVEX_REQUIRE_PG=1
echo "PostgreSQL test server on 127.0.0.1:$port"
"$@"
