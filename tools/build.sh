#!/usr/bin/env bash
# Builds the page bundle (build/web), then the native host with it embedded (build/native/tillwright).
#   --windows  also the Windows host (build/windows/Tillwright.exe)
#   --tests    also the host's test programs (build/native: tw_units, tw_e2e; run them with ctest)
# Incremental; one build at a time on this machine (other calls wait for the lock).
set -euo pipefail
cd "$(dirname "$0")/.."
windows=0 tests=0
for arg in "$@"; do
  case $arg in
    --windows) windows=1 ;;
    --tests) tests=1 ;;
    *) echo "usage: tools/build.sh [--windows] [--tests]" >&2; exit 2 ;;
  esac
done
exec 9>/tmp/tillwright-build.lock
flock 9
[ -d node_modules ] || npm ci --no-audit --no-fund
node web/build.mjs
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON >/dev/null
if [ $tests = 1 ]; then
  cmake --build build/native
else
  cmake --build build/native --target tillwright
fi
if [ $windows = 1 ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
  cmake --build build/windows
fi
