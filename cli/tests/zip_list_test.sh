#!/usr/bin/env bash
# End-to-end test of `korvane-cli zip-list` on a small archive made with Python's zipfile.
set -u
cli=${KORVANE_CLI:?}
src=${KORVANE_SOURCE_DIR:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
zip=$src/tools/tests/data/sample.zip

out=$("$cli" zip-list "$zip")
check "list" "$(printf 'Row\tName\tSize\tPacked\tMethod\tData\n1\thello.txt\t21\t21\tStored\t47\n2\tpacked.txt\t550\t19\tImploding\t108\n3\tdir/inner.txt\t1\t1\tStored\t170\n4\t../evil.txt\t1\t1\tStored\t212')" "$out"

mkdir "$tmp/in"
out=$("$cli" zip-list "$zip" --extract 1 -o "$tmp/in")
check "extract" "extracted $tmp/in/hello.txt" "$out"
check "extracted bytes" "Hello, stored world!" "$(cat "$tmp/in/hello.txt")"
for row in 2 3 4; do
  "$cli" zip-list "$zip" --extract $row -o "$tmp/in" 2>"$tmp/err"
  check "refused $row" 1 "$?"
done
grep -q "refusing to extract '../evil.txt'" "$tmp/err" || { echo "FAIL refusal message"; fail=1; }
[ ! -e "$tmp/evil.txt" ] || { echo "FAIL wrote outside"; fail=1; }

if [ $fail -eq 0 ]; then echo "cli zip-list: all checks passed"; fi
exit $fail
