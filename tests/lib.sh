# Helpers of the end-to-end shell tests; each test sources this file and sets fail=0 first.
# check NAME EXPECTED ACTUAL: reports a difference and marks the test failed.
check() {
  if [ "$2" != "$3" ]; then
    printf 'FAIL %s\n--- expected\n%s\n--- actual\n%s\n' "$1" "$2" "$3"
    fail=1
  fi
}
# contains NAME FRAGMENT TEXT: the text must hold the fragment.
contains() {
  case "$3" in *"$2"*) ;; *) printf 'FAIL %s: no "%s" in\n%s\n' "$1" "$2" "$3"; fail=1 ;; esac
}
# expect_error NAME STATUS FRAGMENT COMMAND...: the command exits with STATUS and its error
# output holds FRAGMENT.
expect_error() {
  local name=$1 status=$2 fragment=$3
  shift 3
  local err rc
  err=$("$@" 2>&1 >/dev/null)
  rc=$?
  check "$name status" "$status" "$rc"
  contains "$name message" "$fragment" "$err"
}
