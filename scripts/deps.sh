#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the benchmarks need, and any named on the command
# line (only what is missing), and shows apt's own output while it works: a fresh machine takes a few minutes.
# The fonts are the desktop fonts the layout test draws every window with; desktop-file-utils checks the
# desktop entry; bash-completion, zsh and fish are the shells whose completion the tests drive. TARROW_DEPS=cli: only what the server build of tarrow-cli needs (no fonts, image plugins or
# desktop tools; Debian's Qt development package still brings the Qt libraries themselves, which
# tarrow-cli does not link).
set -euo pipefail
packages=(cmake ninja-build g++ pkg-config qt6-base-dev libzip-dev libarchive-dev libunarr-dev zlib1g-dev
          libsquish-dev libpng-dev)
if [ "${TARROW_DEPS:-}" != cli ]; then
  packages+=(qt6-image-formats-plugins zip unzip libarchive-tools python3
             fonts-dejavu-core fonts-noto-core fonts-cantarell desktop-file-utils
             bash-completion zsh fish)
fi
packages+=("$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# apt-get, waiting while another program holds apt's or dpkg's lock (the system's own daily update, an
# installation in another terminal) instead of failing at once: up to TARROW_APT_WAIT seconds (600).
# dpkg's own lock is waited for by apt itself; the package lists' lock (apt-get update) is not, so a
# refusal naming a lock is tried again every few seconds.
apt_get() {
  local waited=0 limit="${TARROW_APT_WAIT:-600}" log rc
  log=$(mktemp)
  while :; do
    rc=0
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout="$limit" "$@" 2>"$log" || rc=$?
    if ((rc != 0)) && grep -qiE 'could not get lock|unable to (acquire|lock)' "$log" && ((waited < limit)); then
      if ((waited == 0)); then
        echo "Another program is using apt ($(grep -m1 -io 'held by process.*' "$log" || echo 'its lock is held'));" \
             "waiting up to $limit seconds for it to finish..." >&2
      fi
      sleep 5
      waited=$((waited + 5))
      continue
    fi
    cat "$log" >&2
    rm -f "$log"
    return "$rc"
  done
}

if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  apt_get update
  apt_get install -y --no-install-recommends "${missing[@]}"
fi
