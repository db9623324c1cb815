#!/usr/bin/env bash
# End-to-end test of `korvane-cli unpack` with a zlib trailer file and an aPLib file.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# 32 bytes (a PNG signature and IHDR header, then zeros) deflated, then the 16-byte trailer.
printf '\x78\x9c\xeb\x0c\xf0\x73\xe7\xe5\x92\xe2\x62\x60\x60\xe0\xf5\xf4\x70\x09\x62\x40\x03\x00\x48\x8e\x02\xde\x00\x00\x00\x00\x20\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00' > "$tmp/pic.z"
# "ababa" packed behind the AP32 header.
printf '\x41\x50\x33\x32\x18\x00\x00\x00\x05\x00\x00\x00\x50\x0a\xa4\x25\x05\x00\x00\x00\x94\x6f\x34\xd7\x61\x6c\x62\x05\x00' > "$tmp/text.ap"

out=$("$cli" unpack zlib "$tmp/pic.z" -o "$tmp")
check "zlib" "unpacked 32 bytes to $tmp/pic.z_UnPacked.png (Portable Network Graphics (PNG))" "$out"
out=$("$cli" unpack aplib "$tmp/text.ap" -o "$tmp")
check "aplib" "unpacked 5 bytes to $tmp/text.ap_UnPacked.txt (Text File (TXT))" "$out"
check "aplib bytes" "ababa" "$(cat "$tmp/text.ap_UnPacked.txt")"

# The wrong tool writes nothing.
"$cli" unpack aplib "$tmp/pic.z" -o "$tmp" 2>"$tmp/err"
check "wrong type status" 1 "$?"
[ ! -e "$tmp/pic.z_UnPacked" ] || { echo "FAIL wrong type wrote a file"; fail=1; }

# A damaged zlib stream (U one larger than the data) is an error naming the file, no output.
printf '\x78\x9c\xeb\x0c\xf0\x73\xe7\xe5\x92\xe2\x62\x60\x60\xe0\xf5\xf4\x70\x09\x62\x40\x03\x00\x48\x8e\x02\xde\x00\x00\x00\x00\x21\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00' > "$tmp/bad.z"
"$cli" unpack zlib "$tmp/bad.z" -o "$tmp" 2>"$tmp/err"
check "damaged status" 1 "$?"
grep -q "bad.z" "$tmp/err" || { echo "FAIL damaged message"; cat "$tmp/err"; fail=1; }
[ ! -e "$tmp/bad.z_UnPacked" ] || { echo "FAIL damaged left a file"; fail=1; }

# Damaged aPLib data leave an empty file and fail.
printf '\x41\x50\x33\x32\x18\x00\x00\x00\x05\x00\x00\x00\x50\x0a\xa4\x25\x05\x00\x00\x00\x94\x6f\x34\xd7\x61\x6c\x62\x05\x01' > "$tmp/bad.ap"
"$cli" unpack aplib "$tmp/bad.ap" -o "$tmp" 2>/dev/null
check "aplib damaged status" 1 "$?"
check "aplib damaged size" 0 "$(stat -c %s "$tmp/bad.ap_UnPacked")"

if [ $fail -eq 0 ]; then echo "cli unpack: all checks passed"; fi
exit $fail
