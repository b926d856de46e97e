#!/usr/bin/env bash
# Builds Tarrow (the build of scripts/run.sh) and installs it: the program, tarrow-launcher, the
# command-line program tarrow-cli, the desktop entry, the icon and the help.
#   bash scripts/install.sh            system-wide, into /usr/local (as root, or through sudo)
#   bash scripts/install.sh ~/.local   for yourself only, no root needed
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
prefix=${1:-/usr/local}
"$root/scripts/build.sh" tarrow tarrow-cli
mkdir -p "$prefix" 2>/dev/null || true
SUDO=""
if [ ! -w "$prefix" ] && [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO cmake --install "$root/build/release" --prefix "$prefix"
echo "Installed into $prefix. Start Tarrow from the desktop's menu, or in a terminal with: tarrow-launcher"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "($prefix/bin is not on your PATH: start it as $prefix/bin/tarrow-launcher)" ;;
esac
