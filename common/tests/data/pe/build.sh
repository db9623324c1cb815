#!/usr/bin/env bash
# Rebuilds the PE fixtures (Debian 12: mingw-w64, binutils-mingw-w64-i686/-x86-64 and
# imagemagick for the pictures). The results are committed; the tests never run this.
set -euo pipefail
cd "$(dirname "$0")"
convert -size 16x16 xc:red -colors 16 -type Palette BMP3:red16.bmp
convert -size 32x32 gradient:blue-yellow -alpha set -channel A -evaluate set 80% +channel PNG32:grad32.png
convert -size 256x256 radial-gradient:white-green PNG32:big256.png
convert red16.bmp grad32.png big256.png main.ico
convert -size 48x48 xc:navy second.ico
convert -size 16x16 xc:orange small16.png
convert small16.png grad32.png -size 48x48 xc:purple three.ico
convert -size 5x3 xc:'#102030' -type Palette -colors 4 BMP3:pal8.bmp
convert -size 3x2 xc:'#405060' -type TrueColor BMP3:rgb24.bmp
printf 'FONTHEADER%.0s' $(seq 1 20) > font.bin          # 200 bytes: 155 skipped, 45 kept
printf 'MODHDM.K.tracker' > module.bin                # 5 skipped
printf '\x89PNG\r\n\x1a\nframe picture' > frame.bin
build() {  # compiler prefix, output, resource script or "", program source, linker options
  local cc=$1-gcc out=$2 rc=$3 objs=() entry=start
  [ "$1" = i686-w64-mingw32 ] && entry=_start  # 32-bit symbols carry a leading underscore
  if [ -n "$rc" ]; then $1-windres "$rc" -O coff -o "$out.res.o"; objs+=("$out.res.o"); fi
  $cc -Os -s -nostdlib -Wl,--entry=$entry ${5:-} -o "$out" "${4:-start.c}" "${objs[@]}"
  [ -n "$rc" ] && rm -f "$out.res.o"
  true
}
build i686-w64-mingw32 icons32.exe icons.rc
# Relocations after the resources: the writer must add a section instead of growing .rsrc.
build x86_64-w64-mingw32 icons64.exe icons.rc reloc.c -Wl,--dynamicbase
build x86_64-w64-mingw32 quorl64.exe quorl.rc
build i686-w64-mingw32 ombrix32.exe ombrix.rc
build i686-w64-mingw32 plain32.exe ""
