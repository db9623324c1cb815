#!/usr/bin/env bash
# End-to-end test of `korvane-cli rip` on the bundled example file and on a zlib file.
set -u
cli=${KORVANE_CLI:?}
src=${KORVANE_SOURCE_DIR:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
export KORVANE_HOME=$tmp/home  # a fresh base folder with the default settings

out=$("$cli" rip "$src/examples/sample.bin" -o "$tmp/out" --formats png,bmp)
check "rip" "$tmp/out/Korv_00000160_.png
$tmp/out/Korv_00000847_.bmp
2 files written to $tmp/out; skipped: 0 existing, 0 over the size limit" "$out"
check "png bytes" "$(tail -c +161 "$src/examples/sample.bin" | head -c 356 | od -An -tx1)" \
  "$(od -An -tx1 "$tmp/out/Korv_00000160_.png")"

# Without --overwrite the first files stay; a size limit of 0 MB skips every find.
out=$("$cli" rip "$src/examples/sample.bin" -o "$tmp/out" --formats png,bmp | tail -1)
check "no overwrite" "0 files written to $tmp/out; skipped: 2 existing, 0 over the size limit" "$out"
out=$("$cli" rip "$src/examples/sample.bin" -o "$tmp/out" --formats png --overwrite --max-size 0 | tail -1)
check "size limit" "0 files written to $tmp/out; skipped: 0 existing, 1 over the size limit" "$out"

# A pattern with macros; one that climbs out of the folder is refused.
out=$("$cli" rip "$src/examples/sample.bin" -o "$tmp/p" --formats bmp --pattern '%size%-%offset%%extension%' | head -1)
check "pattern" "$tmp/p/654-00000847.bmp" "$out"
"$cli" rip "$src/examples/sample.bin" -o "$tmp/q" --formats bmp --pattern '../%offset%' >/dev/null 2>"$tmp/err"
check "escape status" 1 "$?"
grep -q "refusing to write '../00000847'" "$tmp/err" || { echo "FAIL escape message"; cat "$tmp/err"; fail=1; }
[ ! -e "$tmp/00000847" ] || { echo "FAIL escape wrote outside"; fail=1; }

# A zlib trailer file is unpacked before the scan, as a load does.
printf '\x78\x9c\xeb\x0c\xf0\x73\xe7\xe5\x92\xe2\x62\x60\x60\xe0\xf5\xf4\x70\x09\x62\x40\x03\x00\x48\x8e\x02\xde\x00\x00\x00\x00\x20\x00\x00\x00\x1a\x00\x00\x00\x00\x00\x00\x00' > "$tmp/packed.z"
out=$("$cli" rip "$tmp/packed.z" -o "$tmp/z" --formats png | head -1)
check "zlib rip" "$tmp/z/Korv_00000000_.png" "$out"

# Several inputs each get a folder named after the file; inputs without finds get none.
mkdir -p "$tmp/many/a" && cp "$src/examples/sample.bin" "$tmp/many/a/s.bin" && printf 'nothing' > "$tmp/many/empty.bin"
out=$("$cli" rip "$tmp/many" "$src/examples/sample.bin" -o "$tmp/m" --formats bmp -j 2 | grep -v '^[0-9]')
check "several inputs" "$tmp/m/s.bin/Korv_00000847_.bmp
$tmp/m/sample.bin/Korv_00000847_.bmp" "$out"
[ ! -e "$tmp/m/empty.bin" ] || { echo "FAIL folder for an input without finds"; fail=1; }

# Without -o the finds go to the export folder of the settings file.
out=$("$cli" rip "$src/examples/sample.bin" --formats bmp | head -1)
check "default folder" "$tmp/home/Ripped Files/Korv_00000847_.bmp" "$out"

if [ $fail -eq 0 ]; then echo "cli rip: all checks passed"; fi
exit $fail
