#!/usr/bin/env python3
"""Writes music.spc, the About tune: a 66048-byte SPC image of a small SPC700 program that
plays a looping 16-note melody on voice 0 with a one-block BRR sine wave.

Memory map: program at $0200, sample directory at $0300 (DIR = 3), the BRR block at $0400,
pitch tables at $0500 (low bytes) and $0520 (high bytes). Timer 0 ticks at 62.5 Hz; each
note lasts 12 ticks (192 ms).
"""
import struct

NOTES = [523.25, 659.26, 783.99, 659.26, 698.46, 880.00, 1046.50, 880.00,
         783.99, 987.77, 1174.66, 987.77, 1046.50, 783.99, 659.26, 523.25]


def program():
    code = bytearray()
    def emit(*b):
        code.extend(b)
    emit(0x8F, 0x00, 0xF1)          # mov $F1,#$00   timers off
    emit(0x8F, 0x80, 0xFA)          # mov $FA,#$80   timer 0: 8000 Hz / 128
    emit(0x8F, 0x01, 0xF1)          # mov $F1,#$01   timer 0 on
    emit(0xCD, 0x00)                # mov x,#0
    nxt = len(code)
    emit(0x8F, 0x02, 0xF2)          # mov $F2,#$02   voice 0 pitch, low byte
    emit(0xF5, 0x00, 0x05)          # mov a,$0500+x
    emit(0xC4, 0xF3)                # mov $F3,a
    emit(0x8F, 0x03, 0xF2)          # mov $F2,#$03   high byte
    emit(0xF5, 0x20, 0x05)          # mov a,$0520+x
    emit(0xC4, 0xF3)                # mov $F3,a
    emit(0x8F, 0x4C, 0xF2)          # mov $F2,#$4C   key on voice 0
    emit(0x8F, 0x01, 0xF3)          # mov $F3,#$01
    emit(0x8F, 0x0C, 0x00)          # mov $00,#12    ticks per note
    emit(0xE4, 0xFD)                # mov a,$FD      drop ticks already counted
    wait = len(code)
    emit(0xE4, 0xFD)                # mov a,$FD
    emit(0xF0, (wait - (len(code) + 2)) & 0xFF)   # beq wait
    emit(0x8B, 0x00)                # dec $00
    emit(0xD0, (wait - (len(code) + 2)) & 0xFF)   # bne wait
    emit(0x3D)                      # inc x
    emit(0xC8, len(NOTES))          # cmp x,#16
    emit(0xD0, (nxt - (len(code) + 2)) & 0xFF)    # bne next
    emit(0xCD, 0x00)                # mov x,#0
    emit(0x2F, (nxt - (len(code) + 2)) & 0xFF)    # bra next
    return bytes(code)


def brr_sine():
    nibbles = [0, 3, 5, 6, 7, 6, 5, 3, 0, -3, -5, -6, -7, -6, -5, -3]
    block = bytearray([0xB3])       # shift 11, filter 0, loop, end
    for i in range(0, 16, 2):
        block.append(((nibbles[i] & 15) << 4) | (nibbles[i + 1] & 15))
    return bytes(block)


def main():
    ram = bytearray(0x10000)
    code = program()
    ram[0x0200:0x0200 + len(code)] = code
    ram[0x0300:0x0304] = struct.pack('<HH', 0x0400, 0x0400)
    brr = brr_sine()
    ram[0x0400:0x0400 + len(brr)] = brr
    for i, f in enumerate(NOTES):
        p = round(f * 16 * 4096 / 32000)   # 16 samples per period at 32 kHz
        ram[0x0500 + i] = p & 0xFF
        ram[0x0520 + i] = p >> 8

    dsp = bytearray(128)
    dsp[0x00] = dsp[0x01] = 0x60    # voice 0 volume
    dsp[0x04] = 0                   # source 0
    dsp[0x05] = 0x8F                # ADSR on, fastest attack
    dsp[0x06] = 0xE0 | 0x11         # full sustain level, slow release
    dsp[0x0C] = dsp[0x1C] = 0x60    # main volume
    dsp[0x5D] = 0x03                # sample directory at $0300
    dsp[0x6C] = 0x20                # echo writes off, not muted
    dsp[0x6D] = 0xFF

    head = bytearray(0x100)
    head[0:33] = b'SNES-SPC700 Sound File Data v0.30'
    head[0x21:0x25] = bytes([26, 26, 26, 30])
    head[0x25:0x2C] = struct.pack('<HBBBBB', 0x0200, 0, 0, 0, 0x02, 0xEF)
    def text(at, size, s):
        b = s.encode('ascii')[:size]
        head[at:at + len(b)] = b
    text(0x2E, 32, 'Korvane About Tune')
    text(0x4E, 32, 'Korvane')
    text(0x7E, 32, 'made by the Korvane project')
    text(0xA9, 3, '60')
    text(0xAC, 5, '5000')
    text(0xB1, 32, 'Korvane project')

    image = bytes(head) + bytes(ram) + bytes(dsp) + bytes(64) + bytes(64)
    assert len(image) == 66048
    with open('music.spc', 'wb') as f:
        f.write(image)


if __name__ == '__main__':
    main()
