#!/usr/bin/env bash
# End-to-end test of `korvane-cli identify`.
set -u
cli=${KORVANE_CLI:?}
src=${KORVANE_SOURCE_DIR:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'RIFF\x24\x00\x00\x00WAVEfmt \x10\x00' > "$tmp/a.wav"
printf 'program Demo\r\nbegin end.' > "$tmp/nosemi.dpr"
printf 'MZ\x00' > "$tmp/tiny.exe"

out=$("$cli" identify --json "$tmp/a.wav" "$tmp/nosemi.dpr" "$src/tools/tests/data/sample.zip")
check "json" "{\"file\":\"$tmp/a.wav\",\"description\":\"Windows Wave (WAV)\",\"extension\":\".wav\"}
{\"file\":\"$tmp/nosemi.dpr\",\"description\":\"\",\"extension\":\"\"}
{\"file\":\"$src/tools/tests/data/sample.zip\",\"description\":\"Zipped File (ZIP)\",\"extension\":\".zip\"}" "$out"

out=$("$cli" identify "$tmp/tiny.exe" "$tmp/nosemi.dpr")
check "text" "$tmp/tiny.exe: Application  [.exe]
$tmp/nosemi.dpr: (not identified)" "$out"

# A missing file is reported; the others are still identified.
out=$("$cli" identify "$tmp/missing" "$tmp/a.wav" 2>"$tmp/err")
rc=$?
check "missing status" 1 "$rc"
check "missing others" "$tmp/a.wav: Windows Wave (WAV)  [.wav]" "$out"
grep -q "cannot open '$tmp/missing'" "$tmp/err" || { echo "FAIL missing message"; fail=1; }
"$cli" identify >/dev/null 2>&1
check "no file status" 2 "$?"

if [ $fail -eq 0 ]; then echo "cli identify: all checks passed"; fi
exit $fail
