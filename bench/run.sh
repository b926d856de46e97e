#!/usr/bin/env bash
# Builds the benchmarks (Release, build/bench), makes their data in a temporary folder and runs every
# operation beside the standard tool that does the same job; prints a table of medians and ratios.
#   bash bench/run.sh [rounds, default 5] [--only install,cli,uninstall,zip,rar,files,update,startup,cache,save,scan,refill,redirect]
# Set TARROW_BENCH_DATA to a folder to keep the data (about 2.5 GB) between runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh" pigz   # pigz: the redirect row's peer
command -v /usr/bin/time >/dev/null || { SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"; $SUDO apt-get install -y -qq time >/dev/null; }
rounds=${1:-5}
shift || true
build="$root/build/bench"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_BENCH=ON -DTARROW_TESTS=OFF >/dev/null
cmake --build "$build" --target tarrow_bench bench_run bench_extract
if [ -n "${TARROW_BENCH_DATA:-}" ]; then
  data=$TARROW_BENCH_DATA
else
  data=$(mktemp -d "${TMPDIR:-/tmp}/tarrow-bench.XXXXXX")
  trap 'rm -rf "$data"' EXIT
fi
"$build/bench/tarrow_bench" --data "$data" --rounds "$rounds" "$@"
