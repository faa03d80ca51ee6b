#!/usr/bin/env python3
"""Golden runs: fixed runs of the headless runner whose every frame and whole
sound must stay exactly as recorded.

The table tests/golden/cases.tsv holds one row per run:

    NAME  FRAMES  PICTURES  SOUND  ARGUMENTS...

ARGUMENTS are the runner's (the game first; paths relative to the project
root). PICTURES is a digest of every frame's picture (the palette and the
pixel rows of the PNG the runner writes with --png-every 1), SOUND a digest
of the samples of the WAV it writes with --wav.

    golden.py check RUNNER NAME        run one row, exit 1 when it differs
    golden.py record RUNNER [NAME...]  run rows (all by default) and write
                                       their digests into the table

Recording is done on purpose only, when a change is meant to alter the
picture or the sound: record with the runner built from the commit before
the change, check that the table is unchanged, then apply the change and
record again; the table diff is then exactly what the change alters.
Movies the rows play (tests/golden/*.zm2) are made once from the input
scripts beside them:

    zorven-run GAME --record tests/golden/NAME.zm2 --input tests/golden/NAME.input --frames N
"""
import hashlib
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLE = os.path.join(ROOT, "tests", "golden", "cases.tsv")


class Row:
    def __init__(self, fields):
        self.name, frames, self.pictures, self.sound = fields[:4]
        self.frames = int(frames)
        self.args = fields[4:]

    def line(self):
        return "\t".join([self.name, str(self.frames), self.pictures, self.sound] + self.args)


def read_table():
    header, rows = [], []
    with open(TABLE) as f:
        for line in f:
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                header.append(line)
            else:
                rows.append(Row(line.split("\t")))
    return header, rows


def unfilter(raw, width, height):
    """Pixel rows of an 8-bit palette PNG without their filter bytes."""
    out = bytearray()
    prev = bytearray(width)
    stride = width + 1
    for y in range(height):
        kind = raw[y * stride]
        row = bytearray(raw[y * stride + 1:(y + 1) * stride])
        if kind == 1:
            for x in range(1, width):
                row[x] = (row[x] + row[x - 1]) & 255
        elif kind == 2:
            for x in range(width):
                row[x] = (row[x] + prev[x]) & 255
        elif kind == 3:
            for x in range(width):
                left = row[x - 1] if x else 0
                row[x] = (row[x] + ((left + prev[x]) >> 1)) & 255
        elif kind == 4:
            for x in range(width):
                a = row[x - 1] if x else 0
                b, c = prev[x], prev[x - 1] if x else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else b if pb <= pc else c
                row[x] = (row[x] + pred) & 255
        elif kind != 0:
            raise ValueError("unknown PNG filter %d" % kind)
        out += row
        prev = row
    return bytes(out)


def picture(path):
    """The palette and pixels of a PNG picture, independent of how it was compressed."""
    data = open(path, "rb").read()
    pos, palette, idat, ihdr = 8, b"", b"", None
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            ihdr = struct.unpack(">IIBBBBB", body)
        elif kind == b"PLTE":
            palette = body
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, color = ihdr[:4]
    raw = zlib.decompress(idat)
    if depth == 8 and color == 3:
        stride = width + 1
        if all(raw[y * stride] == 0 for y in range(height)):
            pixels = b"".join(raw[y * stride + 1:(y + 1) * stride] for y in range(height))
        else:
            pixels = unfilter(raw, width, height)
        return struct.pack(">II", width, height) + palette + pixels
    # Any other layout: the decompressed rows as they are.
    return struct.pack(">IIBB", width, height, depth, color) + palette + raw


def samples(path):
    """The format and data chunks of a WAV file."""
    data = open(path, "rb").read()
    pos, out = 12, b""
    while pos + 8 <= len(data):
        kind, length = struct.unpack("<4sI", data[pos:pos + 8])
        if kind in (b"fmt ", b"data"):
            out += kind + data[pos + 8:pos + 8 + length]
        pos += 8 + length + (length & 1)
    return out


def run(runner, row):
    """Digests (pictures, sound) of one row's run, or an error text."""
    with tempfile.TemporaryDirectory(prefix="zorven-golden-") as tmp:
        frames_dir = os.path.join(tmp, "frames")
        wav = os.path.join(tmp, "sound.wav")
        home = os.path.join(tmp, "home")   # no battery save of an earlier run
        os.makedirs(home)
        env = dict(os.environ, ZORVEN_HOME=home)
        command = [runner] + row.args + ["--frames", str(row.frames), "--png-every", "1", frames_dir,
                                         "--wav", wav]
        result = subprocess.run(command, cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        if result.returncode != 0:
            return None, "%s exited with %d:\n%s" % (" ".join(command), result.returncode,
                                                    result.stdout.decode(errors="replace"))
        names = sorted(os.listdir(frames_dir))
        if len(names) != row.frames:
            return None, "%d frame pictures written, %d expected" % (len(names), row.frames)
        pictures = hashlib.sha256()
        for name in names:
            pictures.update(picture(os.path.join(frames_dir, name)))
        sound = hashlib.sha256(samples(wav))
        return (pictures.hexdigest()[:32], sound.hexdigest()[:32]), None


def main(argv):
    if len(argv) < 3 or argv[1] not in ("check", "record"):
        print(__doc__.strip(), file=sys.stderr)
        return 2
    mode, runner, names = argv[1], os.path.abspath(argv[2]), argv[3:]
    header, rows = read_table()
    known = {r.name for r in rows}
    for n in names:
        if n not in known:
            print("golden: no row %s in %s" % (n, TABLE), file=sys.stderr)
            return 2
    chosen = [r for r in rows if not names or r.name in names]
    failed = False
    for row in chosen:
        digests, error = run(runner, row)
        if error:
            print("golden: %s: %s" % (row.name, error), file=sys.stderr)
            failed = True
            continue
        pictures, sound = digests
        if mode == "record":
            row.pictures, row.sound = pictures, sound
            print("%s\t%s\t%s" % (row.name, pictures, sound))
            continue
        for what, want, got in (("pictures", row.pictures, pictures), ("sound", row.sound, sound)):
            if want != got:
                print("golden: %s: the %s differ from the recorded run (%s, recorded %s)" %
                      (row.name, what, got, want), file=sys.stderr)
                failed = True
        if not failed:
            print("golden: %s: %d frames and the sound as recorded" % (row.name, row.frames))
    if mode == "record" and not failed:
        with open(TABLE + ".new", "w") as f:
            f.write("\n".join(header + [r.line() for r in rows]) + "\n")
        os.replace(TABLE + ".new", TABLE)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
