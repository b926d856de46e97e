#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and any named on the command
# line (only what is missing), and shows apt's own output while it works: a fresh machine takes a few minutes.
# The fonts are the desktop fonts the layout test draws every window with; desktop-file-utils checks the
# desktop entry; bash-completion, zsh and fish are the shells whose completion the tests drive. TARROW_DEPS=cli: only what the server build of tarrow-cli needs (no fonts, image plugins or
# desktop tools; Debian's Qt development package still brings the Qt libraries themselves, which
# tarrow-cli does not link).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libzip-dev libarchive-dev libunarr-dev)
if [ "${TARROW_DEPS:-}" != cli ]; then
  packages+=(qt6-image-formats-plugins zip unzip libarchive-tools
             fonts-dejavu-core fonts-noto-core fonts-cantarell desktop-file-utils
             bash-completion zsh fish)
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
