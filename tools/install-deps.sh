#!/usr/bin/env bash
# Installs what building and testing Tillwright needs on Debian 12, but only what is missing:
# the compilers and libraries of the host, the Windows cross-compiler and Wine, Chromium for the
# browser tests, the icon tools, Node.js, then the page's npm packages (npm ci, from the lock file).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build libboost-dev nlohmann-json3-dev libgtest-dev   # native host and its tests
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64                     # Tillwright.exe and its smoke test
  chromium librsvg2-bin icoutils poppler-utils                         # browser tests, icon, PDF checks
  curl ca-certificates
)
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci replaces node_modules wholesale, so it runs only when the lock file is newer than the
# installed tree (or there is none).
if [ ! node_modules/.package-lock.json -nt package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
