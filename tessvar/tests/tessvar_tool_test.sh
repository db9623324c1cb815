#!/usr/bin/env bash
# End-to-end test of the `tessvar FILE...` front end.
set -u
tool=${TESSVAR:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf '123456789' > "$tmp/check.txt"
printf 'OggS\x00\x02' > "$tmp/a.ogg"
printf 'program X\r\n' > "$tmp/x.dpr"

out=$("$tool" "$tmp/check.txt" "$tmp/a.ogg" "$tmp/x.dpr")
check "lines" "$tmp/check.txt: Text File (TXT), .txt, 9 bytes, CRC-32 CBF43926
$tmp/a.ogg: Ogg Vorbis (OGG), .ogg, 6 bytes, CRC-32 $(printf 'OggS\x00\x02' | gzip -c | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)
$tmp/x.dpr: (not identified), 11 bytes, CRC-32 $(printf 'program X\r\n' | gzip -c | tail -c8 | od -An -tx4 -N4 | tr -d ' ' | tr a-f A-F)" "$out"

out=$("$tool" "$tmp/missing" "$tmp/check.txt")
rc=$?
check "missing status" 1 "$rc"
check "missing line" "$tmp/missing: File not found!.
$tmp/check.txt: Text File (TXT), .txt, 9 bytes, CRC-32 CBF43926" "$out"

"$tool" >/dev/null 2>&1
check "usage status" 2 "$?"
exit $fail
