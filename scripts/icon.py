#!/usr/bin/env python3
"""Draws the program's icon: a 16 x 16 pixel-art picture in the style of the
demo cartridge's logo (an orange "Z" with a grey shadow on a black tile),
written as a scalable SVG and as PNG files enlarged pixel for pixel.

  icon.py DIR           write zorven.svg and zorven-N.png (N = 16 ... 256) into DIR
  icon.py --check DIR   exit 1 when the files in DIR differ from the drawing
"""
import os
import struct
import sys
import zlib

# One character per pixel; the palette below gives the colours.
PICTURE = [
    "..RRRRRRRRRRRR..",
    ".RKKKKKKKKKKKKR.",
    "RKKKKKKKKKKKKKKR",
    "RKKWWWWWWWWWWKKR",
    "RKKWWWWWWWWWWGKR",
    "RKKKGGGGGWWGGGKR",
    "RKKKKKKKWWGGKKKR",
    "RKKKKKKWWGGKKKKR",
    "RKKKKKWWGGKKKKKR",
    "RKKKKWWGGKKKKKKR",
    "RKKKWWGGKKKKKKKR",
    "RKKWWWWWWWWWWKKR",
    "RKKWWWWWWWWWWGKR",
    "RKKKGGGGGGGGGGKR",
    ".RKKKKKKKKKKKKR.",
    "..RRRRRRRRRRRR..",
]
PALETTE = {
    ".": None,
    "R": (0xBC, 0xBC, 0xBC),   # frame
    "K": (0x00, 0x00, 0x00),   # tile
    "W": (0xFC, 0x98, 0x38),   # letter
    "G": (0x74, 0x74, 0x74),   # shadow
}
SIZES = (16, 32, 48, 64, 128, 256)


def png(size):
    scale = size // len(PICTURE)
    rows = []
    for line in PICTURE:
        row = bytearray()
        for ch in line:
            rgb = PALETTE[ch]
            px = bytes(rgb) + b"\xff" if rgb else b"\0\0\0\0"
            row += px * scale
        rows += [b"\0" + bytes(row)] * scale
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def svg():
    n = len(PICTURE)
    out = [f'<svg xmlns="http://www.w3.org/2000/svg" width="{n * 16}" height="{n * 16}" '
           f'viewBox="0 0 {n} {n}" shape-rendering="crispEdges">']
    for y, line in enumerate(PICTURE):
        x = 0
        while x < n:  # one rectangle per run of equal pixels
            ch = line[x]
            end = x
            while end < n and line[end] == ch:
                end += 1
            if PALETTE[ch]:
                colour = "#%02x%02x%02x" % PALETTE[ch]
                out.append(f'<rect x="{x}" y="{y}" width="{end - x}" height="1" fill="{colour}"/>')
            x = end
    out.append("</svg>")
    return ("\n".join(out) + "\n").encode()


def files():
    yield "zorven.svg", svg()
    for size in SIZES:
        yield f"zorven-{size}.png", png(size)


def main(argv):
    check = len(argv) == 3 and argv[1] == "--check"
    if len(argv) != 2 and not check:
        sys.stderr.write(__doc__)
        return 2
    folder = argv[-1]
    stale = []
    for name, data in files():
        path = os.path.join(folder, name)
        if check:
            try:
                with open(path, "rb") as f:
                    same = f.read() == data
            except OSError:
                same = False
            if not same:
                stale.append(path)
        else:
            with open(path, "wb") as f:
                f.write(data)
    for path in stale:
        print(f"{path} differs from the drawing in scripts/icon.py (run scripts/icon.py {folder})")
    return 1 if stale else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
