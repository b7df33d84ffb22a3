#!/usr/bin/env bash
# Runs the benchmarks on a large sample database (100,000 patients, 1,000,000
# appointments over five years) on SQLite and on a throwaway PostgreSQL.
# The SQLite sample is made once and kept in a cache folder; the server copy is
# made in every run, since the server itself is thrown away.
set -euo pipefail
build=${1:-build-bench}
admin="$build/maintenance/ambrovex-admin"
bench="$build/bench/ambrovex_bench"
cache=${AMBROVEX_BENCH_CACHE:-${TMPDIR:-/tmp}/ambrovex-bench-cache}
patients=${AMBROVEX_BENCH_PATIENTS:-100000}
appointments=${AMBROVEX_BENCH_APPOINTMENTS:-1000000}
# The schema's fingerprint is part of the name: a sample made by an older schema
# (missing a newer index, say) would measure the old program.
schema=$("$admin" ddl --engine sqlite | sha1sum | cut -c1-12)
sample="$cache/SampleDB-$patients-$appointments-$schema"
anchor=2026-06-01

mkdir -p "$cache"
if [ ! -f "$sample/ambrovex.db" ]; then
  rm -rf "$sample.tmp"
  echo "Making the SQLite sample database ($patients patients, $appointments appointments)..."
  start=$(date +%s.%N)
  "$admin" sample "$sample.tmp" --patients "$patients" --appointments "$appointments" --seed 1 --anchor "$anchor"
  end=$(date +%s.%N)
  echo "SQLite sample generated in $(echo "$end - $start" | bc) s"
  mv "$sample.tmp" "$sample"
fi

export AMBROVEX_BENCH_SQLITE="$sample"
here=$(cd "$(dirname "$0")" && pwd)
exec bash "$here/with-postgres.sh" bash -c '
  set -euo pipefail
  host=$(echo "$AMBROVEX_TEST_PG" | sed -n "s/.*host=\([^ ]*\).*/\1/p")
  port=$(echo "$AMBROVEX_TEST_PG" | sed -n "s/.*port=\([^ ]*\).*/\1/p")
  echo "Making the PostgreSQL sample database..."
  start=$(date +%s.%N)
  PGUSER=postgres "'"$admin"'" sample --server "$host:$port" --database ambrovex_bench --patients '"$patients"' \
    --appointments '"$appointments"' --seed 1 --anchor '"$anchor"'
  end=$(date +%s.%N)
  echo "PostgreSQL sample generated in $(echo "$end - $start" | bc) s"
  export AMBROVEX_BENCH_PG="host=$host port=$port user=postgres dbname=ambrovex_bench"
  "'"$bench"'" --benchmark_min_time=0.5
'
