#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal build and an
# AddressSanitizer + UndefinedBehaviorSanitizer build. Warnings are errors in both.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
jobs=${TARROW_JOBS:-$(nproc)}   # TARROW_JOBS=4 leaves cores for other work
run() {
  local dir=$1; shift
  cmake -S "$root" -B "$dir" -G Ninja -DTARROW_WERROR=ON "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
  ctest --test-dir "$dir" --output-on-failure -j "$jobs"
}
echo "== normal build =="
run "$root/build/test" -DCMAKE_BUILD_TYPE=Debug
echo "== sanitizer build (ASan + UBSan) =="
run "$root/build/asan" -DCMAKE_BUILD_TYPE=Debug -DTARROW_SANITIZE=ON
