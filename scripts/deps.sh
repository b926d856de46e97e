#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need (only what is missing).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libzip-dev libarchive-dev libunarr-dev
          qt6-image-formats-plugins zip unzip libarchive-tools)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
