#!/usr/bin/env bash
# End-to-end test of `korvane-cli settings` in a fresh base folder.
set -u
cli=${KORVANE_CLI:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export KORVANE_HOME=$home

# First use writes the default file: 117 bytes, "English", the export folder, "Logo" and the
# naming pattern.
out=$("$cli" settings)
check "status" 0 $?
size=$(stat -c %s "$home/Settings.kvs")
folder="$home/Ripped Files"
check "default size" $((117 + 7 + ${#folder} + 4 + 25)) "$size"
check "format line" "format.xm = 1" "$(grep '^format.xm ' <<<"$out")"
check "buffer size" "buffer_size = 102400" "$(grep '^buffer_size ' <<<"$out")"
check "export folder" "export_folder = $folder" "$(grep '^export_folder ' <<<"$out")"
check "column" "column.version.width = 60" "$(grep '^column.version.width ' <<<"$out")"
check "lines" 77 "$(wc -l <<<"$out")"
[ -d "$home/Formats" ] && [ -d "$home/Third-Party" ] || { echo "FAIL working folders"; fail=1; }

# A change is saved and read back.
check "set" "naming_pattern = %offset%.bin" "$("$cli" settings set naming_pattern '%offset%.bin')"
"$cli" settings set format.raw 1 >/dev/null
"$cli" settings set buffer_size 1024 >/dev/null
out=$("$cli" settings)
check "saved pattern" "naming_pattern = %offset%.bin" "$(grep '^naming_pattern ' <<<"$out")"
check "saved tick" "format.raw = 1" "$(grep '^format.raw ' <<<"$out")"
check "saved size" "buffer_size = 1024" "$(grep '^buffer_size ' <<<"$out")"

# Refusals name the problem and leave the file alone.
before=$(md5sum < "$home/Settings.kvs")
err=$("$cli" settings set buffer_size 5000 2>&1); check "size refused" 2 $?
case "$err" in *"buffer_size is one of"*) ;; *) echo "FAIL size message: $err"; fail=1 ;; esac
err=$("$cli" settings set no_such 1 2>&1); check "name refused" 2 $?
err=$("$cli" settings set scan_on_load maybe 2>&1); check "bool refused" 2 $?
check "unchanged" "$before" "$(md5sum < "$home/Settings.kvs")"

# A wrong header is a warning naming the file; the values still load.
printf 'X' | dd of="$home/Settings.kvs" bs=1 seek=0 conv=notrunc status=none
err=$("$cli" settings 2>&1 >/dev/null); check "warning status" 0 $?
case "$err" in *"warning: '$home/Settings.kvs' is not a valid settings file"*) ;;
  *) echo "FAIL header warning: $err"; fail=1 ;; esac
check "values kept" "buffer_size = 1024" "$("$cli" settings 2>/dev/null | grep '^buffer_size ')"

exit $fail
