#!/usr/bin/env bash
# Builds the page bundle (build/web), then the native host with it embedded (build/native/tillwright);
# with --windows also the Windows host (build/windows/Tillwright.exe). Incremental; one build at a time.
set -euo pipefail
cd "$(dirname "$0")/.."
exec 9>/tmp/tillwright-build.lock
flock 9
[ -d node_modules ] || npm ci --no-audit --no-fund
node web/build.mjs
cmake -S . -B build/native -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/native
if [ "${1:-}" = --windows ]; then
  cmake -S . -B build/windows -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
  cmake --build build/windows
fi
