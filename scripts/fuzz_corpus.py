#!/usr/bin/env python3
"""Writes the kept seed inputs of the fuzz targets into fuzz/corpus/<target>/.

    scripts/fuzz_corpus.py [RUNNER]

The seeds are small pieces derived from the outside test cartridges in
../shared/testroms (never whole copies of them: a header and one bank of a
game, the start of a music file or a disk side) and the damaged files that
once got past a reader (a short iNES image, packed images, a movie of another
version, a board state with a shift count out of range, a sound chip held in
reset with a damaged resampler). RUNNER (default build/runner/zorven-run) is
used to take the board states whose fields the board-state seeds edit.
scripts/fuzz_smoke.sh starts every target from these files (and the few
seeds it writes itself from the built demo cartridge). Run this again when a
target's input layout changes; it replaces the folders it writes.
"""
import gzip
import io
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
roms = os.path.join(root, "..", "shared", "testroms")
corpus = os.path.join(root, "fuzz", "corpus")
runner = sys.argv[1] if len(sys.argv) > 1 else os.path.join(root, "build", "runner", "zorven-run")
written = {}


def seed(target, name, data):
    folder = os.path.join(corpus, target)
    if target not in written:
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        written[target] = 0
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)
    written[target] += len(data)


def rom(path):
    with open(os.path.join(roms, path), "rb") as f:
        return f.read()


# ---- fuzz_load: byte 0 the case (0 file, 2 memory, 4 gzip, 8 zip, 12
# "zip|member"), byte 1 the patch split (no patch here).
def one_bank(image):
    """The header cut to one 16 KiB PRG bank (the last, with the vectors) and
    CHR RAM: the cartridge's board and start-up code, a fraction of its size."""
    prg = image[4] * 16384
    header = bytearray(image[:16])
    header[4], header[5] = 1, 0
    header[6] &= 0xFB   # no trainer
    return bytes(header) + image[16 + prg - 16384:16 + prg]


games = [("mmc1", "mappers/MMC1_A12/mmc1_a12.nes"), ("mmc3", "mappers/mmc3_test/1-clocking.nes"),
         ("mmc5", "mappers/mmc5test/mmc5test.nes"), ("vrc2", "mappers/m22chrbankingtest/0-127.nes"),
         ("nrom", "cpu/nestest/nestest.nes")]
for name, path in games:
    try:
        seed("fuzz_load", name, b"\x00\x00" + one_bank(rom(path)))
    except (OSError, IndexError):
        print(f"fuzz_corpus.py: {path} is missing; no seed from it", file=sys.stderr)
# A file shorter than its header says (it loads with a warning).
seed("fuzz_load", "short", b"\x00\x00" + b"NES\x1a\x02\x01\x00\x00" + bytes(8) + bytes(range(100)))
# Packed images: gzip and zip members of a few MiB of zeros behind a header
# (small files that unpack large: the readers' limit is on the way).
zeros = b"NES\x1a\x01\x00" + bytes(10) + bytes(3 << 20)
seed("fuzz_load", "gzip-large", b"\x04\x00" + gzip.compress(zeros, 9))
buffer = io.BytesIO()
with zipfile.ZipFile(buffer, "w", zipfile.ZIP_DEFLATED, compresslevel=9) as z:
    z.writestr("GAME.NES", zeros)
    z.writestr("game.nes", zeros[:16 + 16384])
seed("fuzz_load", "zip-member", b"\x0c\x00" + buffer.getvalue())

# ---- fuzz_nsf: the file after its "NESM" $1A mark, cut to the header and
# the first 4 KiB of code.
for name, path in [("engine", "nsf/dnsf2_enginetest3.nsf"), ("implied", "nsf/nes_instr_test/nsf_singles/01-implied.nsf")]:
    try:
        data = rom(path)
        seed("fuzz_nsf", name, data[5:128 + 4096])
    except OSError:
        print(f"fuzz_corpus.py: {path} is missing; no seed from it", file=sys.stderr)

# ---- fuzz_fds: byte 0 (bit 0 the header, bits 1-3 sides - 1), then side 0
# after its first 15 bytes, here its first 8 KiB.
try:
    disk = rom("fds/fdsirqtests.fds")
    side = disk[16:]
    seed("fuzz_fds", "irq-tests", b"\x00" + side[15:15 + 8192])
except OSError:
    print("fuzz_corpus.py: fds/fdsirqtests.fds is missing; no seed from it", file=sys.stderr)

# ---- fuzz_movie: a movie of another version, a binary movie, a file that
# is no movie, and header lines with odd values.
frame = b"|0|........|........||\n"
seed("fuzz_movie", "version-4", b"version 4\nemuVersion 20003\n" + frame)
seed("fuzz_movie", "binary", b"version 3\nport0 1\nport1 1\nbinary 1\n|" + bytes([0, 0x81, 0]) * 8)
seed("fuzz_movie", "no-movie", bytes(range(256)))
seed("fuzz_movie", "long-comment", b"version 3\ncomment " + b"x" * 4000 + b"\nsavestate base64:AAAA\n" + frame)

# ---- fuzz_cheat: upper-case addresses of $C000-$CFFF beside the "C" prefix.
seed("fuzz_cheat", "c-addresses", b"C435:98:lives\nC010:05:07:note\nC0010:05:07:compare\nSC435:98:rom\n"
     b"SC:C435:98:7f:both\n:C435:01\nC10:05:07\n")

# ---- fuzz_board_state: bytes 0-1 the iNES number, then (offset, value)
# edits from the start of the state's extra section.
with open(os.path.join(root, "core", "boards", "board_list.cpp")) as f:
    source = f.read()
tables = source[source.index("board_list[]"):source.index("unif_board_list[]")]
tables += source[source.index("old_style_table[]"):]
numbers = sorted({int(n) for n in re.findall(r"\{(\d+), \w+\}", tables)})
for number in numbers:
    seed("fuzz_board_state", f"board-{number}", struct.pack("<H", number))


def fuzz_image(mapper):
    """The board-state target's own image (fuzz/fuzz_board_state.cpp)."""
    header = bytearray(b"NES\x1a" + bytes(12))
    header[4] = 2
    header[5] = 0 if mapper == 73 else 2
    header[6] = (mapper & 0x0F) << 4
    header[7] = mapper & 0xF0
    prg = bytearray([0xEA]) * 32768
    program = bytes([0xA9, 0x03, 0x8D, 0x00, 0x80, 0xA9, 0x30, 0x8D, 0x10, 0x90, 0xA9, 0x41, 0x8D, 0x30, 0x90,
                     0xA9, 0x20, 0x8D, 0x10, 0x90, 0xA9, 0x19, 0x8D, 0x30, 0x90, 0xA9, 0x02, 0x8D, 0x02, 0xF0,
                     0x8D, 0x01, 0xF0, 0x8D, 0x00, 0xF0, 0x8D, 0x00, 0xC0, 0x4C, 0x00, 0xE0])
    for bank in range(0, len(prg), 8192):
        prg[bank:bank + len(program)] = program
        prg[bank + 0x1FFA:bank + 0x2000] = bytes([0x00, 0xE0]) * 3
    chr_ = b"" if mapper == 73 else bytes(i >> 10 for i in range(16384))
    return bytes(header) + bytes(prg) + chr_


def extra_section(mapper):
    """The chunks of the board's extra section: {tag: offset of the data from
    the section's start}, from a state the runner takes of the image."""
    with tempfile.TemporaryDirectory() as tmp:
        game, state = os.path.join(tmp, "fuzz.nes"), os.path.join(tmp, "s.zvs")
        with open(game, "wb") as f:
            f.write(fuzz_image(mapper))
        env = dict(os.environ, ZORVEN_HOME=tmp)
        subprocess.run([runner, "--frames", "3", "--save-state", state, game], check=True, env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(state, "rb") as f:
            data = f.read()
    total, packed = struct.unpack("<I", data[4:8])[0], struct.unpack("<I", data[12:16])[0]
    body = data[16:16 + total] if packed == 0xFFFFFFFF else zlib.decompress(data[16:16 + packed])
    at = 0
    while at + 5 <= len(body):
        kind, length = body[at], struct.unpack("<I", body[at + 1:at + 5])[0]
        if kind == 16:
            chunks, c = {}, at + 5
            while c + 8 <= at + 5 + length:
                tag, n = body[c:c + 4].rstrip(b"\0").decode(), struct.unpack("<I", body[c + 4:c + 8])[0]
                chunks[tag] = c + 8 - (at + 5)
                c += 8 + n
            return chunks
        at += 5 + length
    raise SystemExit(f"fuzz_corpus.py: no board fields in the state of board {mapper}")


def edits(pairs):
    return b"".join(struct.pack("<HB", offset, value) for offset, value in pairs)


if os.access(runner, os.X_OK):
    # MMC1 with its serial port's count past the register width.
    mmc1 = extra_section(1)
    seed("fuzz_board_state", "mmc1-shift-count", struct.pack("<H", 1) + edits([(mmc1["BFRS"], 0xFF)]))
    # VRC7 with the sound chip's reset line held ($E000 bit 6, control byte
    # 11 of the registers) and the resampler's position and tap count far
    # out of range.
    vrc7 = extra_section(85)
    frac = vrc7["VC7S"]
    taps = frac + 8
    seed("fuzz_board_state", "vrc7-held-resampler", struct.pack("<H", 85) +
         edits([(vrc7["MPBY"] + 11, 0x40)] + [(frac + i, 0xFF) for i in range(8)] +
               [(taps, 0x00), (taps + 1, 0xFF), (taps + 2, 0xFF), (taps + 3, 0x7F)]))
else:
    print(f"fuzz_corpus.py: {runner} is missing; no board-state cases", file=sys.stderr)

for target in sorted(written):
    print(f"fuzz/corpus/{target}: {written[target]} bytes")
print(f"total {sum(written.values())} bytes")
