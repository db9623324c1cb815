#!/usr/bin/env bash
# End-to-end test of `korvane-cli export`: the four kinds, byte for byte.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
printf 'xx\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\x0f\x10\xff' > "$tmp/data"

"$cli" export inc "$tmp/data" --offset 2 --size 17 -o "$tmp/a" >/dev/null
check "inc" "$(printf 'Const\r\n FileData : Array [1..17] of Byte=(\r\n $00, $01, $02, $03, $04, $05, $06, $07, $08, $09, $0A, $0B, $0C, $0D, $0E, $0F,\r\n $10 );\r\n' | od -c)" "$(od -c "$tmp/a.inc")"
"$cli" export pas "$tmp/data" --offset 19 --size 1 -o "$tmp/a.pas" >/dev/null
check "pas" "$(printf 'Unit FileData;\r\n\r\nInterface\r\n\r\nVar Data: Array [1..1] of Byte=(\r\n $FF );\r\n\r\nImplementation\r\n\r\nend.' | od -c)" "$(od -c "$tmp/a.pas.pas")"
"$cli" export h "$tmp/data" --offset 17 --size 99 -o "$tmp/b" >/dev/null
check "h" "$(printf 'unsigned char Data [3] = {\r\n 0x0F, 0x10, 0xFF };\r\n' | od -c)" "$(od -c "$tmp/b.h")"
out=$("$cli" export masm "$tmp/data" --offset 18 --size 2 -o "$tmp/c")
check "masm message" "wrote 2 bytes as Masm Include (INC) to $tmp/c.inc" "$out"
check "masm" "$(printf 'Dat_Length EQU 2\r\nDat_Data LABEL BYTE\r\n  db 010h,0FFh\r\n' | od -c)" "$(od -c "$tmp/c.inc")"

"$cli" export h "$tmp/data" --offset 99 --size 4 -o "$tmp/none" 2>/dev/null
check "empty status" 1 "$?"
[ ! -e "$tmp/none.h" ] || { echo "FAIL empty export wrote a file"; fail=1; }
"$cli" export c "$tmp/data" --offset 0 --size 4 -o "$tmp/x" 2>/dev/null
check "bad kind status" 2 "$?"

if [ $fail -eq 0 ]; then echo "cli export: all checks passed"; fi
exit $fail
