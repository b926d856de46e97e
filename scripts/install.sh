#!/usr/bin/env bash
# Builds Tarrow (the build of scripts/run.sh) and installs it: the program, tarrow-launcher, the
# command-line program tarrow-cli with its manual page and shell completions, the desktop entry, the
# icon and the help.
#   bash scripts/install.sh                       system-wide, into /usr/local (as root, or through sudo)
#   bash scripts/install.sh ~/.local              for yourself only, no root needed
#   bash scripts/install.sh --cli-only [prefix]   a server: tarrow-cli alone, on Qt Core (no Qt Widgets,
#                                                 fonts or desktop files needed)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cli_only=0
if [ "${1:-}" = "--cli-only" ]; then cli_only=1; shift; fi
prefix=${1:-/usr/local}
if [ "$cli_only" = 1 ]; then
  TARROW_DEPS=cli "$root/scripts/deps.sh"
  build="$root/build/cli-only"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARROW_TESTS=OFF -DTARROW_GUI=OFF >/dev/null
  cmake --build "$build" --target tarrow-cli tarrow-cli-docs
else
  "$root/scripts/build.sh" tarrow tarrow-cli tarrow-cli-docs
  build="$root/build/release"
fi
mkdir -p "$prefix" 2>/dev/null || true
SUDO=""
if [ ! -w "$prefix" ] && [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
$SUDO cmake --install "$build" --prefix "$prefix"
if [ "$cli_only" = 1 ]; then
  echo "Installed tarrow-cli into $prefix (man tarrow-cli; completion for bash, zsh and fish)."
  case ":$PATH:" in
    *":$prefix/bin:"*) ;;
    *) echo "($prefix/bin is not on your PATH: run it as $prefix/bin/tarrow-cli, or add the folder to PATH)" ;;
  esac
  exit 0
fi
echo "Installed into $prefix. Start Tarrow from the desktop's menu, or in a terminal with: tarrow-launcher"
case ":$PATH:" in
  *":$prefix/bin:"*) ;;
  *) echo "($prefix/bin is not on your PATH: start it as $prefix/bin/tarrow-launcher)" ;;
esac
