#!/usr/bin/env bash
# Makes the sound effects of preview/sounds with SoX (14.4, Ogg Vorbis support): short plucked
# notes, each clip written as mono 22050 Hz Ogg Vorbis at the lowest quality setting.
# Run from this folder; the Ogg files are committed, so the build does not need SoX.
set -euo pipefail
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# clip NAME NOTE-LENGTH NOTE...: the notes one after another, with a short fade at the end.
clip() {
  local name=$1 len=$2
  shift 2
  local parts=() i=0
  for note in "$@"; do
    sox -n -r 22050 -c 1 -b 16 "$tmp/$i.wav" synth "$len" pluck "$note" vol 0.8
    parts+=("$tmp/$i.wav")
    i=$((i + 1))
  done
  sox "${parts[@]}" -C -1 "$name.ogg" fade 0 -0 0.05
}

clip welcome 0.12 C5 E5 G5 C6
clip ready 0.1 G5 G5
clip perfect 0.1 C5 E5 G5 C6 E6 G6
clip gameover 0.18 G4 E4 C4 G3
# The end-of-scan sounds rise with the number of finds they stand for.
notes=(C5 D5 E5 F5 G5 A5 B5 C6 D6 E6)
for n in 3 4 5 6 7 8 9 10 11 12; do
  clip "$n" 0.09 C5 "${notes[$((n - 3))]}"
done
clip 20 0.08 C5 E5 G5 C6 G5 C6
