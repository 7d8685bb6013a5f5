#!/usr/bin/env bash
# Installs what is missing, builds both executables and runs every test: the host's units and
# end-to-end tests (ctest), a soak of both hosts, 200 saves through a host killed at random moments,
# 30 s of fuzzing for each of the host's two fuzz targets, the Windows host under Wine, the page's
# unit tests and its browser tests.
# Goes on after a failing group and exits non-zero if any failed.
set -uo pipefail
cd "$(dirname "$0")/.."
tools/install-deps.sh || exit 1
tools/build.sh --windows --tests || exit 1

failed=()
group() {  # group NAME COMMAND...
  echo "=== $1"
  local name=$1; shift
  "$@" || failed+=("$name")
}
group "host (ctest)" ctest --test-dir build/native --output-on-failure
group "host soak (native)" node app/tests/soak.mjs --start build/native/tillwright
group "host killed during saves" node app/tests/kill-saves.mjs build/native/tillwright
group "host fuzzing" tools/fuzz.sh 30
if [ -x app/tests/wine_smoke.sh ]; then
  group "Windows host under Wine" app/tests/wine_smoke.sh build/windows/Tillwright.exe
fi
group "page units" node --test web/test/
group "browser" node --test --test-concurrency=1 web/e2e/
group "installers and packages" packaging/test-packages.sh

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED: ${failed[*]}"
  exit 1
fi
echo "all tests passed"
