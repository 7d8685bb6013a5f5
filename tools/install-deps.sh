#!/usr/bin/env bash
# Installs what building and testing Tillwright needs on Debian 12, but only what is missing:
# the compilers and libraries of the host, clang with its fuzzer runtime, the Windows cross-compiler and Wine, Chromium for the
# browser tests, the icon tools, the installer and package tools, Node.js 20 or later, then the
# page's npm packages (npm ci, from the lock file).
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  g++ cmake ninja-build libboost-dev nlohmann-json3-dev libgtest-dev   # native host and its tests
  clang libclang-rt-14-dev                                             # the host's fuzz targets (libFuzzer)
  g++-mingw-w64-x86-64-posix mingw-w64-tools wine64                     # Tillwright.exe and its smoke test
  chromium librsvg2-bin icoutils poppler-utils                         # browser tests, icon, PDF checks
  nsis dpkg-dev lintian desktop-file-utils appstream                    # release files (tools/package.sh) and their checks
  curl ca-certificates
)

sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
apt_install() {
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "$@"
}

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -q
  apt_install "${missing[@]}"
fi

# The test runner's options and playwright-core need Node.js 20 or later. Debian 12's own nodejs is
# 18, so it is installed only where none is present, and an older one stops the set-up with a clear
# message rather than a failure halfway through the tests.
if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
  echo "installing: nodejs npm"
  $sudo apt-get update -q
  apt_install nodejs npm
fi
node_major=$(node -p 'process.versions.node.split(".")[0]')
if [ "$node_major" -lt 20 ]; then
  echo "Tillwright's build and tests need Node.js 20 or later; this machine has $(node --version)." >&2
  echo "Install Node.js 20 (with npm) and run this command again." >&2
  exit 1
fi

# npm ci replaces node_modules wholesale, so it runs only when the lock file is newer than the
# installed tree (or there is none).
if [ ! node_modules/.package-lock.json -nt package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
