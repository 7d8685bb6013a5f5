#!/usr/bin/env bash
# Builds the host's libFuzzer targets (clang, AddressSanitizer with LeakSanitizer) in build/fuzz,
# apart from the normal build, and runs each for a fixed time from its committed seeds in
# app/fuzz/corpus (new inputs go to build/fuzz/work, never into the repository). Fails on a crash,
# a leak, an input slower than 10 s or a run above 2 GB; the input that did it is kept in
# build/fuzz/artifacts. Prints each target's executions.
#   usage: tools/fuzz.sh [seconds per target]   (default 30)
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-30}

(
  flock 9  # one build at a time on this machine, as tools/build.sh
  [ -f build/web/index.html ] || node web/build.mjs
  cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_CXX_FLAGS="-fsanitize=address,fuzzer-no-link -fno-omit-frame-pointer" \
    -DTW_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
  cmake --build build/fuzz --target fuzz_json fuzz_request
) 9>/tmp/tillwright-build.lock

mkdir -p build/fuzz/artifacts
# Its own temporary folder (a memory file system where there is one), so saves are quick and
# nothing is left behind.
tmp=$(mktemp -d "$( [ -d /dev/shm ] && echo /dev/shm || echo /tmp )/tw-fuzz.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failed=0
for target in json request; do
  work=build/fuzz/work/$target
  mkdir -p "$work"
  echo "=== fuzz_$target for $secs s"
  if ! TMPDIR=$tmp build/fuzz/app/fuzz/fuzz_$target -max_total_time="$secs" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix=build/fuzz/artifacts/$target- "$work" "app/fuzz/corpus/$target" \
      >"$tmp/$target.out" 2>&1; then
    tail -60 "$tmp/$target.out"
    failed=1
  fi
  grep -E "^stat::(number_of_executed_units|peak_rss_mb)" "$tmp/$target.out" | sed "s/^/fuzz_$target /" || true
done
exit $failed
