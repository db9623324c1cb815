#!/usr/bin/env bash
# Throughput of Korvane against a memchr pass and against binwalk, foremost and scalpel.
#   bench/compare.sh [MIB] [PREFIX_MIB]
# Generates a MIB-MiB file of random bytes with real files embedded every MiB and a text-like
# one (default 1024 MiB), then reports in one run: the memchr pass and Korvane's default and
# all-format scans (korvane-bench over the mapped file), the command-line scan's peak memory
# (/usr/bin/time -v), and the three other carvers on the first PREFIX_MIB MiB of the random
# file (default 64: they are slow, and throughput is what is compared).
set -euo pipefail
cd "$(dirname "$0")/.."
mib=${1:-1024}
prefix=${2:-64}
for p in binwalk foremost scalpel time; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' ||
    need+=("$p")
done
if [ -n "${need[*]:-}" ]; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get install -y -qq "${need[@]}" >/dev/null
fi

dir=${BENCH_BUILD_DIR:-build-bench}
[ -f "$dir/build.ninja" ] || cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DKORVANE_TESTS=OFF >/dev/null
cmake --build "$dir" --target korvane-bench korvane-cli >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/korvane-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$dir/bench/korvane-bench" --generate random "$work/random.bin" --mib "$mib"
"$dir/bench/korvane-bench" --generate text "$work/text.bin" --mib "$mib"
head -c $((prefix << 20)) "$work/random.bin" > "$work/prefix.bin"

echo "== Korvane and memchr over the same mapped file ($mib MiB)"
for f in random text; do
  echo "-- $f"
  "$dir/bench/korvane-bench" --file "$work/$f.bin" --repeat 2
done

echo "== Peak memory of 'korvane-cli scan --formats all' ($mib MiB random file)"
export KORVANE_HOME="$work/home"
/usr/bin/time -v "$dir/cli/korvane-cli" scan "$work/random.bin" --formats all --jsonl \
  --no-false-detections 2>"$work/time.txt" >/dev/null
grep -E 'Maximum resident|Elapsed' "$work/time.txt"

# Runs a command and prints its time and throughput over the prefix.
measure() {
  local name=$1
  shift
  local t0 t1
  t0=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  t1=$(date +%s.%N)
  awk -v n="$name" -v s="$(echo "$t1 - $t0" | bc -l)" -v m="$prefix" \
    'BEGIN { printf "%-28s %8.2f s %10.1f MiB/s\n", n, s, m / s }'
}
echo "== Other tools on the first $prefix MiB of the random file"
measure "korvane-cli scan (all)" "$dir/cli/korvane-cli" scan "$work/prefix.bin" --formats all --jsonl
measure "binwalk (signatures)" binwalk --quiet --log="$work/binwalk.log" "$work/prefix.bin"
measure "foremost (-t all)" foremost -Q -t all -o "$work/foremost" "$work/prefix.bin"
cp /etc/scalpel/scalpel.conf "$work/scalpel.conf"  # every type of its example file
sed -i -E 's/^#([[:space:]]+[a-z0-9]+[[:space:]]+[yYnN][[:space:]]+[0-9])/\1/' "$work/scalpel.conf"
measure "scalpel (all types)" scalpel -c "$work/scalpel.conf" -o "$work/scalpel" \
  "$work/prefix.bin"
