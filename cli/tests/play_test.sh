#!/usr/bin/env bash
# End-to-end test of `korvane-cli play`: renders real files to WAV and checks each is as long
# as asked (or as the sound) and not silent; plays one file on SDL's dummy driver.
set -u
cli=${KORVANE_CLI:?}
src=${KORVANE_SOURCE_DIR:?}
data=$src/tests/data/recognisers
export SDL_AUDIODRIVER=${SDL_AUDIODRIVER:-dummy}
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
source "$(dirname "${BASH_SOURCE[0]}")/../../tests/lib.sh"
frames() { echo $((($(stat -c %s "$1") - 44) / 4)); }  # 16-bit stereo after a 44-byte header
rate() { od -An -tu4 -j24 -N4 "$1" | tr -d ' '; }
audible() {  # some sample byte other than 00 / ff (quiet noise) in the data
  if od -An -tx1 -v -j44 "$1" | tr ' ' '\n' | grep -qvE '^(00|ff|)$'; then echo yes; else echo no; fi
}
render() {  # name, expected frames, expected rate, play arguments...
  local name=$1 want=$2 hz=$3
  shift 3
  local out="$tmp/$name.wav"
  if ! "$cli" play "$@" --render "$out" >"$tmp/$name.log" 2>&1; then
    printf 'FAIL %s: exit status\n' "$name"; cat "$tmp/$name.log"; fail=1; return
  fi
  check "$name frames" "$want" "$(frames "$out")"
  check "$name rate" "$hz" "$(rate "$out")"
  check "$name audible" yes "$(audible "$out")"
}

# A looping stream fills the time asked for; the module too (it lasts longer).
render wav 44100 44100 "$data/sox_tone.wav" --seconds 1
render mod 88200 44100 "$data/tecnoballz_high-score.mod" --seconds 2
render spc 32000 32000 "$src/preview/sounds/music.spc" --seconds 1

# A find inside other bytes, named by its identification.
{ head -c 100 /dev/zero; cat "$data/sox_tone.ogg"; head -c 50 /dev/zero; } >"$tmp/holder.bin"
render find 22050 44100 "$tmp/holder.bin" --offset 100 --size "$(stat -c %s "$data/sox_tone.ogg")" \
  --seconds 0.5

# An SPC find is 66048 bytes, whatever its size: one cut short fails the read.
head -c 60000 "$src/preview/sounds/music.spc" >"$tmp/short.spc"
out=$("$cli" play "$tmp/short.spc" --render "$tmp/x.wav" 2>&1)
check "short spc" "1 korvane-cli play: Stream read error" "$? $out"

# Bytes nothing reads.
head -c 3000 /dev/zero | tr '\0' 'Z' >"$tmp/junk.ogg"
"$cli" play "$tmp/junk.ogg" --render "$tmp/y.wav" >/dev/null 2>&1
check "junk" 1 "$?"

# A MIDI song whose first track starts with running status does not play.
printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\3\0\74\100' >"$tmp/broken.mid"
out=$("$cli" play "$tmp/broken.mid" --render "$tmp/z.wav" 2>&1)
check "broken midi" "1 MIDI Read Error: Broken File (cmd < 128)
korvane-cli play: the MIDI song does not play" "$? $out"

# A one-second note through FluidSynth, when a General MIDI sound font is installed.
if [ -e /usr/share/sounds/sf2/default-GM.sf2 ] || [ -n "${KORVANE_SOUNDFONT:-}" ]; then
  # 96 ticks a quarter, 500 ms a quarter: note on, 192 ticks later note off, end of track.
  printf 'MThd\0\0\0\6\0\0\0\1\0\140MTrk\0\0\0\15\0\220\74\144\201\100\200\74\0\0\377\57\0' \
    >"$tmp/note.mid"
  # The song ends about 2 s after its last event (the player's final idle turns).
  "$cli" play "$tmp/note.mid" --render "$tmp/note.wav" --seconds 1.5 >/dev/null 2>&1
  check "midi frames" 66150 "$(frames "$tmp/note.wav")"
  check "midi audible" yes "$(audible "$tmp/note.wav")"
else
  echo "skipped: no General MIDI sound font"
fi

# Live playback on the dummy driver ends with the sound.
out=$("$cli" play "$data/sox_tone.voc" --seconds 0.5 2>&1)
check "live" "0 playing with the audio library" "$? $out"
out=$("$cli" play "$src/preview/sounds/music.spc" --seconds 0.3 2>&1)
check "live spc" "0 playing with the SPC player" "$? $out"

if [ "$fail" -eq 0 ]; then echo "play end-to-end: all passed"; fi
exit "$fail"
