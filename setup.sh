#!/usr/bin/env bash
# Korvane set-up: installs what is missing (Debian 12), configures and builds.
#   ./setup.sh example   install, build and scan the bundled example file
#   ./setup.sh test      install, build and run every test
#   ./setup.sh build     install and build only
set -euo pipefail
cd "$(dirname "$0")"

# Build and test dependencies, one Debian package each.
PACKAGES=(
  build-essential cmake ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  clang libclang-rt-14-dev
  zlib1g-dev
  libsdl2-dev libsndfile1-dev libopenmpt-dev libgme-dev libasound2-dev libfluidsynth-dev
  timgm6mb-soundfont
  libpng-dev libmagick++-dev icoutils
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

BUILD_DIR=${BUILD_DIR:-build}
JOBS=${JOBS:-$(nproc)}
if [ ! -f "$BUILD_DIR/build.ninja" ]; then
  cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$BUILD_DIR" -j "$JOBS"

case "${1:-build}" in
  example)
    "$BUILD_DIR/cli/korvane-cli" scan examples/sample.bin --formats all
    ;;
  test)
    fuzz/run.sh  # a short run of every fuzz target
    ctest --test-dir "$BUILD_DIR" --output-on-failure -j "$JOBS"
    ;;
  build) ;;
  *)
    echo "usage: $0 [example|test|build]" >&2
    exit 2
    ;;
esac
