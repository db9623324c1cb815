#!/usr/bin/env bash
# End-to-end test of `korvane-cli tool icons|replace-icon|skin-quorl|skin-ombrix|convert`.
set -u
cli=${KORVANE_CLI:?}
data=${KORVANE_SOURCE_DIR:?}/common/tests/data/pe
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
byte() { od -An -tu1 -j "$2" -N1 "$1" | tr -d ' '; }  # file, offset

# icons: four files, biggest first; a 256-pixel icon has width and height bytes 0.
cp "$data/icons32.exe" "$tmp/app.exe"
mkdir "$tmp/icons"
out=$("$cli" tool icons "$tmp/app.exe" -o "$tmp/icons")
check "icons status" 0 $?
check "icons output" "wrote $tmp/icons/256x256-app.exe-3-Icon.ico
wrote $tmp/icons/48x48-app.exe-2-Icon.ico
wrote $tmp/icons/32x32-app.exe-1-Icon.ico
wrote $tmp/icons/16x16-app.exe-0-Icon.ico" "$out"
check "256 width and height" "0 0" "$(byte "$tmp/icons/256x256-app.exe-3-Icon.ico" 6) $(byte "$tmp/icons/256x256-app.exe-3-Icon.ico" 7)"
check "48 width" 48 "$(byte "$tmp/icons/48x48-app.exe-2-Icon.ico" 6)"
out=$("$cli" tool icons "$tmp/app.exe" -o "$tmp/icons" --sizes 128,32)
check "icons sizes" "wrote $tmp/icons/32x32-app.exe-1-Icon.ico" "$out"
"$cli" tool icons "$tmp/app.exe" -o "$tmp/icons" --sizes 24 >/dev/null 2>&1
check "icons bad size status" 2 $?
err=$("$cli" tool icons "$data/plain32.exe" -o "$tmp/icons" 2>&1 >/dev/null)
check "no icon status" 1 $?
check "no icon message" "korvane-cli tool: '$data/plain32.exe' has no icon" "$err"

# replace-icon: group icon 1 and icons 1..3; the program's other resources stay.
cp "$data/icons64.exe" "$tmp/app64.exe"
out=$("$cli" tool replace-icon "$tmp/app64.exe" "$data/three.ico")
check "replace status" 0 $?
check "replace output" "replaced the icon of $tmp/app64.exe: group icon 1 and icons 1..3 (language 1033)" "$out"
if command -v wrestool >/dev/null; then
  check "replaced resources" "--type=3 --name=1 --language=1033
--type=3 --name=2 --language=1033
--type=3 --name=3 --language=1033
--type=3 --name=4 --language=1033
--type=10 --name=5 --language=1033
--type=14 --name='MAINICON' --language=1033
--type=14 --name=1 --language=1033
--type=14 --name=2 --language=1033" "$(wrestool -l "$tmp/app64.exe" | sed 's/ \[.*//')"
fi
cp "$tmp/app64.exe" "$tmp/before.exe"
printf 'not an icon' > "$tmp/bad.ico"
err=$("$cli" tool replace-icon "$tmp/app64.exe" "$tmp/bad.ico" 2>&1 >/dev/null)
check "bad icon status" 1 $?
check "bad icon message" "korvane-cli tool: '$tmp/bad.ico' is not a valid icon file: the file is no icon file (wrong header)" "$err"
cmp -s "$tmp/app64.exe" "$tmp/before.exe" || { echo "FAIL program changed by a failed replace"; fail=1; }

# skin-quorl and skin-ombrix.
mkdir "$tmp/quorl" "$tmp/ombrix"
out=$("$cli" tool skin-quorl "$data/quorl64.exe" -o "$tmp/quorl")
check "quorl status" 0 $?
check "quorl last lines" "wrote $tmp/quorl/Chip.mod
Skin Extraction Finished!, Please Check The Output Folder." "$(tail -n 2 <<<"$out")"
check "quorl files" 17 "$(ls "$tmp/quorl" | wc -l)"
cmp -s "$tmp/quorl/Patch Over.bmp" "$data/pal8.bmp" || { echo "FAIL Patch Over.bmp differs"; fail=1; }
err=$("$cli" tool skin-quorl "$data/ombrix32.exe" -o "$tmp/ombrix" 2>&1 >/dev/null)
check "quorl unsupported status" 1 $?
check "quorl unsupported message" "korvane-cli tool: Unsupported Version of Quorl!, Please dont waste your time with this file." "$err"
out=$("$cli" tool skin-ombrix "$data/ombrix32.exe" -o "$tmp/ombrix")
check "ombrix status" 0 $?
check "ombrix files" "Backup.png Chip.v2m Exit.png Frame.png Music.png Patch.png" "$(ls "$tmp/ombrix" | xargs)"
check "ombrix message" "Skin Extraction Finished, Please Check The Output Folder." "$(tail -n 1 <<<"$out")"
cmp -s "$tmp/ombrix/Frame.png" "$data/frame.bin" || { echo "FAIL Frame.png differs"; fail=1; }

# convert: the log lines, then the file written beside the picture.
cp "$data/grad32.png" "$tmp/pic.png"
out=$("$cli" tool convert "$tmp/pic.png" --to jpg --quality 50)
check "convert status" 0 $?
check "convert output" "-> Converting pic.png
-> Image Converted successfully
wrote $tmp/pic_Converted.jpg" "$out"
check "jpeg start" "255 216" "$(byte "$tmp/pic_Converted.jpg" 0) $(byte "$tmp/pic_Converted.jpg" 1)"
printf 'text' > "$tmp/notes.png"
out=$("$cli" tool convert "$tmp/notes.png" --to ico)
check "convert failure status" 1 $?
check "convert failure output" "-> Converting notes.png-> Failure, Cannot Convert Image!" "$out"
"$cli" tool convert "$tmp/pic.png" --to wmf >/dev/null 2>&1
check "convert unknown target status" 2 $?
exit $fail
