#!/usr/bin/env bash
# Installs what is missing, builds the program and starts it. The program keeps its settings and its
# map database in the folder it starts in: by default ~/.local/share/tarrow (override with TARROW_HOME).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/build.sh" tarrow
data=${TARROW_HOME:-${XDG_DATA_HOME:-$HOME/.local/share}/tarrow}
mkdir -p "$data"
cd "$data"
exec "$root/build/release/src/tarrow" "$@"
