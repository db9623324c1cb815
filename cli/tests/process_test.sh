#!/usr/bin/env bash
# End-to-end test of `korvane-cli ps`, `dump`, `capture` (and `scan --pid`) against a helper
# process that holds a known picture and a layout of unreadable holes at 0x80000000.
set -u
cli=${KORVANE_CLI:?}
holder=${PICTURE_HOLDER:?}
fail=0
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"

tmp=$(mktemp -d)
"$holder" pause holes > "$tmp/holder.out" &
hp=$!
trap 'kill $hp 2>/dev/null; rm -rf "$tmp"' EXIT
for _ in $(seq 100); do [ -s "$tmp/holder.out" ] && break; sleep 0.05; done
read -r pid address size < "$tmp/holder.out"
check "helper pid" "$hp" "$pid"

out=$("$cli" ps)
contains "ps" "$(printf '%7d  picture_holder' "$hp")" "$out"

# Of each 1 MiB chunk of "16 Bit", what one read from its start delivers: 1 MiB, 512 KiB,
# nothing (a hole first), nothing (unreadable), 1 MiB less one page.
out=$("$cli" dump --pid "$hp" --range 16 --mb 1 -o "$tmp/d16.bin")
check "dump 16" "wrote 2617344 bytes to $tmp/d16.bin" "$out"

out=$("$cli" dump --pid "$hp" --range mapped -o "$tmp/all.bin")
contains "dump mapped" "map: $tmp/all.bin.map" "$out"
contains "map line" "0000000080000000 1048576 rw-p" "$(cat "$tmp/all.bin.map")"
total=$(awk '{ s += $2 } END { print s }' "$tmp/all.bin.map")
check "map covers the dump" "$(stat -c %s "$tmp/all.bin")" "$total"

out=$("$cli" capture "$holder" --mb 1 --save "$tmp/entry.bin")
contains "capture" "captured 1048576 bytes" "$out"
check "capture saved" 1048576 "$(stat -c %s "$tmp/entry.bin")"

# Once the scan command reads processes, the picture is found at its address.
out=$("$cli" scan --pid "$hp" --mapped --formats png --jsonl)
contains "scan --mapped" "\"address\":\"$address\"" "$out"
out=$("$cli" scan --pid "$hp" --mb 1 --formats png --jsonl)
contains "scan --pid" '"size":45' "$out"

sh -c 'exit 0' & gone=$!
wait $gone
expect_error "missing process" 1 "process $gone: No such process" \
  "$cli" dump --pid "$gone" --range 32 -o "$tmp/x.bin"
expect_error "uncreatable file" 1 "$tmp/no/x.bin: No such file or directory" \
  "$cli" dump --pid "$hp" --range 32 -o "$tmp/no/x.bin"
expect_error "missing program" 1 "$tmp/none: No such file or directory" "$cli" capture "$tmp/none"
expect_error "no range" 2 "no --range" "$cli" dump --pid "$hp" -o "$tmp/x.bin"
expect_error "bad range" 2 "--range must be 16, 32, all or mapped" \
  "$cli" dump --pid "$hp" --range 64 -o "$tmp/x.bin"
if [ "$(id -u)" = 0 ] && command -v setpriv > /dev/null; then
  expect_error "permission" 1 "process $hp: Permission denied" \
    setpriv --reuid=65534 --regid=65534 --clear-groups "$cli" dump --pid "$hp" --range 16 -o /dev/null
elif [ "$(id -u)" != 0 ]; then
  expect_error "permission" 1 "process 1: Permission denied" "$cli" dump --pid 1 --range 16 -o /dev/null
fi

if [ $fail -eq 0 ]; then echo "cli process commands: all checks passed"; fi
exit $fail
