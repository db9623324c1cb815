#!/usr/bin/env bash
# Rebuilds sample.bin: small pictures and a sound made with ImageMagick, libjpeg-turbo-progs,
# netpbm and sox, embedded between blocks of pseudo-random bytes at odd offsets.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
convert -size 24x16 gradient:red-blue pic.png
convert -size 20x10 xc:green -depth 8 BMP3:pic.bmp
convert -size 32x32 gradient:yellow-black pic.ppm
cjpeg -quality 80 pic.ppm > pic.jpg
ppmtoilbm pic.ppm > pic.iff
sox -n -r 8000 -b 16 -c 1 tone.wav synth 0.1 sine 440
python3 - "$here/sample.bin" <<'PY'
import random, sys
rng = random.Random(2026)
out = bytearray()
for name in ["pic.png", "pic.bmp", "pic.jpg", "pic.iff", "tone.wav"]:
    out += bytes(rng.randrange(256) for _ in range(rng.randrange(100, 400)) )
    out += open(name, "rb").read()
out += bytes(rng.randrange(256) for _ in range(333))
open(sys.argv[1], "wb").write(out)
PY
