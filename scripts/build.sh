#!/usr/bin/env bash
# Installs what is missing and builds the program (Release, in build/release): the one build that
# scripts/run.sh, scripts/sample.sh and scripts/install.sh share.
#   bash scripts/build.sh [target ...]    (default: tarrow)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_TESTS=OFF >/dev/null
cmake --build "$root/build/release" --target "${@:-tarrow}"
