#!/usr/bin/env bash
# Makes a sample game folder (with stand-in game programs), a saved-maps folder with a few map archives,
# a demos folder and a download cache, and starts Tarrow configured for them. Nothing of a real game is
# touched. The collection lives in ${TARROW_SAMPLE:-~/.cache/tarrow-sample}; delete it to start afresh.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/deps.sh"
cmake -S "$root" -B "$root/build/sample" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/sample" --target tarrow tarrow_make_sample
sample=${TARROW_SAMPLE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarrow-sample}
program=$("$root/build/sample/tools/tarrow_make_sample" "$sample")
cd "$program"
exec "$root/build/sample/src/tarrow" "$@"
