# The outcome counting of the shell test scripts (sourced, not run): `check NAME COMMAND...` runs
# the command and prints "ok" or "FAIL" with the name; `finish` prints "N passed, N failed" and
# exits non-zero when any check failed.
passed=0 failed=0
check() {
  local name=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok   $name"
  else failed=$((failed + 1)); echo "FAIL $name"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}
