#!/usr/bin/env bash
# End-to-end test of `korvane-cli scan` on the bundled example file.
set -u
cli=${KORVANE_CLI:?}
src=${KORVANE_SOURCE_DIR:?}
fail=0
home=$(mktemp -d)
export KORVANE_HOME=$home  # a fresh base folder: default settings, no user formats
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"

out=$("$cli" scan "$src/examples/sample.bin" --formats png,bmp,13,iff --jsonl)
check "jsonl finds" '{"offset":160,"type":"Portable Network Graphics (PNG)","title":"-","extension":".png","size":356,"version":0,"width":0,"height":0}
{"offset":847,"type":"Windows Bitmap (BMP)","title":"-","extension":".bmp","size":654,"version":0,"width":20,"height":10}
{"offset":1713,"type":"JPEG File Interchange (JPG)","title":"-","extension":".jpg","size":744,"version":0,"width":0,"height":0}
{"offset":2781,"type":"Interchange File Format (IFF)","title":"-","extension":".iff","size":472,"version":0,"width":0,"height":0}' "$out"

# A start offset past the first two finds, a tiny default size and the table output.
out=$("$cli" scan "$src/examples/sample.bin" --formats png,bmp --start-offset 161 | head -1)
check "table header" "Offset    Type                  Extension  Size      Title  Version  Width  Height" "$out"

# A rejected candidate is printed with its own keys, in the order it occurred.
tmp=$(mktemp)
trap 'rm -rf "$tmp" "$home"' EXIT
printf '\x00\x01\x02\x03\x04\x05\x06\x07JFIF\x00\xe9................................' > "$tmp"
out=$("$cli" scan "$tmp" --formats jpg --false-detections --jsonl)
check "rejection" '{"offset":2,"type":"JPEG File Interchange (JPG)","title":"-","extension":".jpg","size":0,"rejected":true}' "$out"

expect_error "missing file" 1 "cannot open '/nonexistent/x.bin': No such file or directory" \
  "$cli" scan /nonexistent/x.bin

# Several inputs: a folder's files in name order, each line naming its file; a file that cannot
# be read is reported and the others are still scanned, in input order, with several jobs.
mkdir -p "$home/in/b" && cp "$src/examples/sample.bin" "$home/in/b/x.bin" && cp "$tmp" "$home/in/a.bin"
out=$("$cli" scan "$home/in" /nonexistent/y.bin "$src/examples/sample.bin" --formats bmp,png --jsonl \
  -j 3 2>"$home/err" | cut -d, -f1,2)
check "several files" "{\"file\":\"$home/in/b/x.bin\",\"offset\":160
{\"file\":\"$home/in/b/x.bin\",\"offset\":847
{\"file\":\"$src/examples/sample.bin\",\"offset\":160
{\"file\":\"$src/examples/sample.bin\",\"offset\":847" "$out"
check "several files error" "korvane-cli scan: cannot open '/nonexistent/y.bin': No such file or directory" "$(cat "$home/err")"
out=$("$cli" scan /nonexistent/y.bin "$src/examples/sample.bin" >/dev/null 2>&1; echo $?)
check "several files status" 1 "$out"
expect_error "bad option" 2 "unknown option '--bogus'" "$cli" scan "$src/examples/sample.bin" --bogus
expect_error "bad format" 2 "unknown format '.xyz'" "$cli" scan "$src/examples/sample.bin" --formats xyz
expect_error "bad number" 2 "must be an integer" "$cli" scan "$src/examples/sample.bin" --start-offset 1x
expect_error "no file" 2 "no file to scan" "$cli" scan

if [ $fail -eq 0 ]; then echo "cli scan: all checks passed"; fi
exit $fail
