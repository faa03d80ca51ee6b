#!/usr/bin/env python3
"""Writes the images the board speed figures of docs/performance.md use.

Each image runs the same program: wait two frames, start the board's
interrupt counter, turn background and sprites on, then spin in a loop that
reads and writes RAM. Only the board (and so its hooks) differs.

  python3 scripts/bench_boards.py DIR
  valgrind --tool=callgrind build/runner/zorven-run --frames 300 DIR/m90_cycles.nes
"""
import os
import sys

# name: (iNES number, register writes that start the counter)
IMAGES = {
    "mmc3": (4, [(0xC000, 0x20), (0xC001, 0), (0xE001, 0)]),
    "m90_cycles": (90, [(0xC006, 0), (0xC001, 0x40), (0xC005, 0), (0xC003, 0)]),
    "m90_lines": (90, [(0xC006, 0), (0xC001, 0x41), (0xC005, 0), (0xC003, 0)]),
    "m90_ppu_address": (90, [(0xC006, 0), (0xC001, 0x42), (0xC005, 0), (0xC003, 0)]),
    "m16": (16, [(0x600B, 0xFF), (0x600C, 0xFF), (0x600A, 1)]),
    "m6": (6, [(0x4502, 0), (0x4503, 0)]),
    "m42": (42, [(0xE002, 2)]),
    "m43": (43, [(0x4122, 1)]),
    "m96": (96, []),
    "m117": (117, [(0xC000, 0x20), (0xE000, 1)]),
    "m163_split": (163, [(0x5300, 4), (0x5000, 0x80)]),
}


def image(mapper, writes):
    prg = bytearray([0xEA]) * (128 * 1024)
    prog = bytearray([0x78, 0xD8, 0xA2, 0xFF, 0x9A,               # SEI CLD LDX #$FF TXS
                      0x2C, 0x02, 0x20, 0x10, 0xFB,               # wait for VBlank
                      0x2C, 0x02, 0x20, 0x10, 0xFB])              # twice
    for address, value in writes:
        prog += bytes([0xA9, value, 0x8D, address & 0xFF, address >> 8])
    prog += bytes([0xA9, 0x08, 0x8D, 0x00, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20])
    here = 0xE000 + len(prog)
    prog += bytes([0xA5, 0x00, 0xE6, 0x01, 0x4C, here & 0xFF, here >> 8])   # LDA $00 INC $01 JMP
    for bank in range(16):
        at = bank * 8192
        prg[at:at + len(prog)] = prog
        prg[at + 0x1FFC] = 0x00
        prg[at + 0x1FFD] = 0xE0
    chr_rom = bytes((i * 7 + (i >> 10)) & 0xFF for i in range(64 * 1024))
    header = b"NES\x1a" + bytes([8, 8, (mapper & 15) << 4, mapper & 0xF0]) + bytes(8)
    return header + bytes(prg) + chr_rom


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    os.makedirs(sys.argv[1], exist_ok=True)
    for name, (mapper, writes) in IMAGES.items():
        with open(os.path.join(sys.argv[1], name + ".nes"), "wb") as f:
            f.write(image(mapper, writes))


if __name__ == "__main__":
    main()
