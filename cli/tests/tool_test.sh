#!/usr/bin/env bash
# End-to-end test of `korvane-cli tool split` and `korvane-cli tool swf-extract`.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# split: parts as even as possible, joined back by the shell script and equal to the file.
head -c 10007 /dev/urandom > "$tmp/data.bin"
mkdir "$tmp/parts"
out=$("$cli" tool split "$tmp/data.bin" -o "$tmp/parts" -n 4 --join shell)
check "split status" 0 $?
check "split output" "wrote $tmp/parts/data.bin_1.spf
wrote $tmp/parts/data.bin_2.spf
wrote $tmp/parts/data.bin_3.spf
wrote $tmp/parts/data.bin_4.spf
wrote $tmp/parts/Merge data.bin.sh" "$out"
check "part sizes" "2502 2502 2502 2501" "$(for k in 1 2 3 4; do stat -c %s "$tmp/parts/data.bin_$k.spf"; done | xargs)"
sh "$tmp/parts/Merge data.bin.sh" >/dev/null
cmp -s "$tmp/data.bin" "$tmp/parts/data.bin" || { echo "FAIL joined file differs"; fail=1; }

"$cli" tool split "$tmp/data.bin" -o "$tmp/parts" -n 2 --join batch >/dev/null
check "batch script" "$(printf 'copy "data.bin_1.spf" "data.bin"\r\ncopy /b "data.bin"+"data.bin_2.spf"\r\n')" \
  "$(sed -n '7,8p' "$tmp/parts/Merge data.bin.bat")"

err=$("$cli" tool split "$tmp/missing" -o "$tmp/parts" -n 2 2>&1 >/dev/null)
check "split missing status" 1 $?
check "split missing message" "korvane-cli tool: $tmp/missing, The File Could not be found!." "$err"

# swf-extract: details and the movie byte for byte.
le32() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $((($1 >> 8) & 255)))\\x$(printf %02x $((($1 >> 16) & 255)))\\x$(printf %02x $((($1 >> 24) & 255)))"; }
{ printf 'CWS'; head -c 3069 /dev/urandom; } > "$tmp/movie.swf"
{ printf 'MZ'; head -c 998 /dev/zero; cat "$tmp/movie.swf"; le32 $((0xFA123456)); le32 3072; } > "$tmp/player.exe"
out=$("$cli" tool swf-extract "$tmp/player.exe" --details -o "$tmp/out.swf")
check "swf status" 0 $?
check "swf details" "Signature: CWS
Data Size: 3 KB
From Offset: 1000
To Offset: 4072
wrote $tmp/out.swf" "$out"
cmp -s "$tmp/movie.swf" "$tmp/out.swf" || { echo "FAIL extracted movie differs"; fail=1; }

err=$("$cli" tool swf-extract "$tmp/data.bin" -o "$tmp/none.swf" 2>&1 >/dev/null)
check "not a projector status" 1 $?
check "not a projector message" "korvane-cli tool: \"$tmp/data.bin\" is not a projector" "$err"
[ -e "$tmp/none.swf" ] && { echo "FAIL output created for a non-projector"; fail=1; }

"$cli" tool nonsense >/dev/null 2>&1
check "unknown tool status" 2 $?
exit $fail
