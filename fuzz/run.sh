#!/usr/bin/env bash
# Builds the fuzz targets with clang and runs each for a while.
#   fuzz/run.sh [SECONDS] [TARGET...]   default: each target's CI smoke time
# Seeds: the bundled example, the test data and the target's kept regressions. New corpus
# entries go to build-fuzz/corpus/<target> (not committed).
set -euo pipefail
cd "$(dirname "$0")/.."
secs=${1:-}
shift || true
dir=${FUZZ_BUILD_DIR:-build-fuzz}
if [ ! -f "$dir/build.ninja" ]; then
  CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DKORVANE_FUZZ=ON -DKORVANE_TESTS=OFF >/dev/null
fi

# target  CI-seconds  seed folders
targets=(
  "scan_fuzz 60 examples tests/data/recognisers fuzz/regressions/scan_fuzz"
  "identify_fuzz 30 fuzz/seeds/identify_fuzz fuzz/regressions/identify_fuzz"
  "aplib_fuzz 30 fuzz/seeds/aplib_fuzz fuzz/regressions/aplib_fuzz"
  "zlib_trailer_fuzz 30 fuzz/seeds/zlib_trailer_fuzz fuzz/regressions/zlib_trailer_fuzz"
  "zip_listing_fuzz 30 tools/tests/data fuzz/regressions/zip_listing_fuzz"
  "midi_fuzz 30 fuzz/seeds/midi_fuzz fuzz/regressions/midi_fuzz"
  "pe_resources_fuzz 30 common/tests/data/pe fuzz/regressions/pe_resources_fuzz"
  "ico_fuzz 30 common/tests/data/pe fuzz/regressions/ico_fuzz"
)
want=("$@")
for line in "${targets[@]}"; do
  read -r name ci seeds <<<"$line"
  if ((${#want[@]})) && [[ ! " ${want[*]} " == *" $name "* ]]; then continue; fi
  cmake --build "$dir" --target "$name" >/dev/null
  corpus="$dir/corpus/$name"
  mkdir -p "$corpus"
  seed_dirs=()
  for s in $seeds; do [ -d "$s" ] && seed_dirs+=("$s"); done
  echo "fuzzing $name for ${secs:-$ci} s"
  log="$dir/$name.log"
  rc=0
  "$dir/fuzz/$name" -max_total_time="${secs:-$ci}" -timeout=10 -rss_limit_mb=4096 \
    -max_len=262144 -print_final_stats=1 -artifact_prefix="$dir/" \
    "$corpus" "${seed_dirs[@]}" >"$log" 2>&1 || rc=$?
  grep -E '^(stat::number_of_executed_units|Done |==[0-9]+==ERROR|SUMMARY)' "$log" || true
  if [ "$rc" -ne 0 ]; then
    tail -n 40 "$log"
    echo "fuzz target $name failed (exit $rc); the input is in $dir/" >&2
    exit 1
  fi
done
