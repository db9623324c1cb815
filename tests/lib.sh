# Helpers of the end-to-end shell tests; each test sources this file and sets fail=0 first.
# check NAME EXPECTED ACTUAL: reports a difference and marks the test failed.
check() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
