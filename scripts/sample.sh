#!/usr/bin/env bash
# Makes a sample game folder (with stand-in game programs), a saved-maps folder with a few map archives,
# a demos folder and a download cache, and starts Tarrow configured for them. Nothing of a real game is
# touched. The collection lives in ${TARROW_SAMPLE:-~/.cache/tarrow-sample}; delete it to start afresh.
# Uses the same build as scripts/run.sh (build/release).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" tarrow tarrow_make_sample
sample=${TARROW_SAMPLE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarrow-sample}
program=$("$root/build/release/tools/tarrow_make_sample" "$sample")
cd "$program"
exec "$root/build/release/src/tarrow" "$@"
