#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (in build/fuzz) and runs each for a set time, at most four at a
# time, over a working copy of its seed corpus (fuzz/corpus/<target>/).
#   bash scripts/fuzz.sh [seconds per target, default 600] [target ...]
# Crashes are kept in build/fuzz/artifacts/<target>/; each target's log is build/fuzz/logs/<target>.log.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-600}
shift || true
"$root/scripts/deps.sh" clang libclang-rt-14-dev

build="$root/build/fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTARROW_FUZZ=ON -DTARROW_TESTS=OFF >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  targets=(fuzz_records fuzz_settings fuzz_cacheindex fuzz_depscan fuzz_zip fuzz_rar fuzz_7z fuzz_umod fuzz_packages fuzz_catalogue fuzz_uz2)
fi
cmake --build "$build" -j4 --target "${targets[@]}"

mkdir -p "$build/logs"
run_one() {
  local t=$1
  mkdir -p "$build/corpus/$t" "$build/artifacts/$t"
  cp -n "$root/fuzz/corpus/$t/"* "$build/corpus/$t/" 2>/dev/null || true
  # Qt's own warnings about odd inputs are noise here. libarchive asks for absurd allocations on some
  # damaged RAR 5 headers and copes when malloc says no; AddressSanitizer must say no instead of stopping.
  QT_LOGGING_RULES="*=false" ASAN_OPTIONS=allocator_may_return_null=1 "$build/fuzz/$t" "$build/corpus/$t" -max_total_time="$seconds" -timeout=20 \
    -rss_limit_mb=2048 -max_len=65536 -print_final_stats=1 -artifact_prefix="$build/artifacts/$t/" \
    >"$build/logs/$t.log" 2>&1
  local rc=$?
  local found
  found=$(find "$build/artifacts/$t" -type f | wc -l)
  printf '%-16s exit %s, %s finding(s), %s\n' "$t" "$rc" "$found" \
    "$(grep -E '^stat::number_of_executed_units' "$build/logs/$t.log" | awk '{print $2 " runs"}')"
}
export -f run_one
export build root seconds
printf '%s\n' "${targets[@]}" | xargs -P 4 -I{} bash -c 'run_one {}'
