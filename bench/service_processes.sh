#!/usr/bin/env bash
# Runs bench_service_processes on SQLite and on a throwaway PostgreSQL cluster of this
# machine (tests/service/pg-cluster: loopback only, fsync on), stopped and removed at the end.
# Run by hand:
#   bench/service_processes.sh [BUILD_DIR] [BENCHMARK_OPTION...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-build/test}" && pwd)
shift || true
bench="$build/bench/bench_service_processes"
[[ -x $bench ]] || { echo "build $bench first" >&2; exit 1; }

state=$(mktemp -d)
trap '"$root/tests/service/pg-cluster" stop "$state"; rm -rf "$state"' EXIT
"$root/tests/service/pg-cluster" start "$state" >&2
url=$(cat "$state/url")
psql "$url" -qc "CREATE DATABASE bench_load"
TP_BENCH_POSTGRESQL=${url/\/postgres\?//bench_load?} "$bench" "$@"
