#!/usr/bin/env bash
# A short run of every fuzz target (fuzz/fuzz_*.cpp) from a small seed
# corpus, for CI:
#
#   scripts/fuzz_smoke.sh [BUILD_DIR] [SECONDS]
#
# BUILD_DIR is a fuzz build (default build-fuzz; see docs/fuzzing.md) in
# which the targets are already built (ninja -C build-fuzz fuzz_targets);
# SECONDS is the time given to each target (default 15). Fails when a target
# is missing or when a run ends in anything but the time running out (a
# crash, a sanitizer report, a leak, a time-out or out-of-memory on one
# input); the input that failed is kept in BUILD_DIR/fuzz-smoke/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:-$root/build-fuzz}" && pwd)"
seconds="${2:-15}"
out="$build/fuzz-smoke"
rm -rf "$out"
mkdir -p "$out"
demo="$build/demo/demo.nes"
[ -f "$demo" ] || { echo "fuzz_smoke.sh: $demo is missing (build the fuzz targets first)" >&2; exit 2; }

# Seeds: the kept corpus of each target (fuzz/corpus/<target>/, written by
# scripts/fuzz_corpus.py: small pieces of the outside test cartridges and
# damaged files that once got past a reader), copied so that the run's new
# inputs do not land in the checkout, and below, inputs in each target's
# layout (see the comment at the top of each target) made from the built
# demo cartridge. A target without either starts from an empty corpus.
for kept in "$root"/fuzz/corpus/*/; do
  [ -d "$kept" ] || continue
  target="$(basename "$kept")"
  mkdir -p "$out/$target/corpus"
  cp "$kept"* "$out/$target/corpus/"
done
python3 - "$out" "$demo" <<'EOF'
import gzip, os, struct, sys
out, demo = sys.argv[1], open(sys.argv[2], "rb").read()

def seed(target, name, data):
    os.makedirs(os.path.join(out, target, "corpus"), exist_ok=True)
    with open(os.path.join(out, target, "corpus", name), "wb") as f:
        f.write(data)

# fuzz_load: the demo from memory, from a file and gzipped, and the demo
# with an IPS patch after it. The patch starts where byte 1 splits the input
# (255: after the first N - ceil(N / 256) bytes of the N that follow), so
# its record is made as long as puts the split right after the image.
seed("fuzz_load", "demo-memory", b"\x02\x00" + demo)
seed("fuzz_load", "demo-file", b"\x00\x00" + demo)
seed("fuzz_load", "demo-gz", b"\x04\x00" + gzip.compress(demo))
for k in range(1, 1000):
    patch = b"PATCH" + b"\x00\x70\x10" + struct.pack(">H", k) + b"\xea" * k + b"EOF"
    n = len(demo) + len(patch)
    if n - (n + 255) // 256 == len(demo):
        seed("fuzz_load", "demo-ips", b"\x01\xff" + demo + patch)
        break
else:
    sys.exit("fuzz_smoke.sh: no patch length fits the split")

# fuzz_boards: a program that writes the board registers in a loop (byte 0
# picks the board from the selection tables).
program = bytes([
    0xA9, 0x80, 0x8D, 0x00, 0x80,        # LDA #$80 / STA $8000 (MMC1 reset)
    0xA2, 0x00,                          # LDX #$00
    0x8E, 0x00, 0x80, 0x8E, 0x01, 0x80,  # STX $8000 / STX $8001
    0x8E, 0x00, 0xA0, 0x8E, 0x01, 0xC0,  # STX $A000 / STX $C001
    0x8E, 0x00, 0xE0, 0x8E, 0x01, 0xE0,  # STX $E000 / STX $E001
    0x8E, 0x00, 0x60, 0xE8,              # STX $6000 / INX
    0xD0, 0xE7,                          # BNE to the STX $8000
    0x4C, 0x00, 0x80,                    # JMP $8000
])
for index, flags in [(0, 0), (1, 0), (1, 3), (5, 4)]:
    seed("fuzz_boards", f"board-{index}-{flags}", bytes([index, flags]) + program)

# fuzz_state: a whole saved state, stored and packed, and one with a few edits.
seed("fuzz_state", "stored", b"\x01")
seed("fuzz_state", "packed", b"\x03")
seed("fuzz_state", "edited", b"\x01\x00\x00" + b"\x40\x00\x00\x41\x00\xff")

# fuzz_movie: a text movie with its header and two frames.
seed("fuzz_movie", "text", b"version 3\nemuVersion 20003\nrerecordCount 5\npalFlag 0\nromFilename game\n"
     b"romChecksum base64:AAECAwQFBgcICQoLDA0ODw==\nguid 04030201-0605-0807-0A09-0B0C0D0E0F10\n"
     b"fourscore 0\nport0 1\nport1 1\nport2 0\ncomment author Somebody\n"
     b"|0|R......A|........||\n|1|.L.U.S..|........||\n")

# fuzz_cheat: a cheat file with every prefix and a bad line, and a code of each form.
seed("fuzz_cheat", "file", b"0300:05:lives\nS9000:aa:rom\nSC:0010:ff:7f:off\n:S0300:05:bad\n\r\n")
for code in [b"SXIOPO", b"GOSSIPEN", b"00001234", b"$c123:ff:7f"]:
    seed("fuzz_cheat", "code-" + code.decode().replace("$", "").replace(":", "-"), code)

# fuzz_config: a configuration with text, number and list-like keys.
seed("fuzz_config", "config", b"# configuration\nrecent_files[0] /games/a.nes\nsoundrate 44100\n"
     b"soundquality 1\nwinsizemulx 3\nntsctint 56\n\"palyo\" 0\n\"odstates\" /tmp/states\n")

# fuzz_devices: a few port and expansion devices (bytes 0 and 1), a line of
# device words, then strobes, reads of both ports and frame updates.
words = b"1:aim=100,120 1:trigger 2:aim=30 2:mat=3 x:key=10 x:button=2 x:barcode=4901234567894\n"
accesses = bytes([0x01, 0x00] + [0x40] * 8 + [0x80] * 8 + [0xC0] + [0x01, 0x00] + [0x40, 0x80] * 4 + [0xC0])
for ports, expansion in [(1, 1), (2, 5), (3, 9), (0x11, 2), (0x24, 12)]:
    seed("fuzz_devices", f"devices-{ports:02x}-{expansion:02x}", bytes([ports, expansion]) + words + accesses)

# fuzz_tools: a text hooker table (byte 0 even) and a TAS project (odd).
seed("fuzz_tools", "table", b"\x00" + b"05=x\r\n0B=maru\n1C=tenten\n2F=\x82\xa9\n[selections]\ntitle=A@@\n"
     b"[words]\nXY=1\nXYZ=2\n")
seed("fuzz_tools", "project", b"\x01" + b"version 3\nport0 1\nport1 1\ntasMarker 3 base64:YWJj\n"
     b"tasBranch 1 base64:YQ== base64:fDB8Li4uLi4uLi58Li4uLi4uLi58fAo= base64:AAAA\n|0|........|........||\n")

# fuzz_state_delta: two alike states to code (moved by three bytes, the
# older one longer), and a delta to read with a run of most kinds.
older = bytes(range(64)) * 8 + b"tail"
newer = bytes(range(3, 64)) + bytes(range(64)) * 7 + bytes(3)
seed("fuzz_state_delta", "code", b"\x01" + struct.pack("<H", len(older)) + older + newer)
runs = b"\x00\x08" + b"\x01\x04" + b"\x03\x10\x05" + b"\x04\x03abc"
delta = struct.pack("<III", 31, 300, 0) + runs
seed("fuzz_state_delta", "read", b"\x00" + struct.pack("<H", 300) + bytes(range(256)) + bytes(44) + delta)

# fuzz_board_state: every board's state unchanged is in the kept corpus;
# here one with a few edits.
seed("fuzz_board_state", "edited", b"\x01\x00" + b"\x00\x00\xff" + b"\x10\x00\x80")

# fuzz_condition: breakpoint conditions with every operand kind and operator.
for i, text in enumerate([b"A == #80 && $[X + #200] != #1", b"(P >= #8000 || C) && $0300 / #2 - Y * #3 < N",
                          b"$[$[#10] + #1] <= Z + V + U + B + D + I"]):
    seed("fuzz_condition", f"condition-{i}", text)

# fuzz_nl: a name file with names, comments, a range, a continuation line
# and invalid lines.
seed("fuzz_nl", "names", b"$0010#playerX#Player X position\r\n\n$c000#lower#\n$0300/2#table#shared\n"
     b"$0400#long#first\n\\second\n$C000#reset\nC000#x#\n$C000/1G#x#\n")
seed("fuzz_watch", "list", b"| |\n0300 max|hp\nX0010 word\n!0300 |\nx30G bad\n0301 a b c\n\n")
seed("fuzz_table", "table", b"41=A\n0D=RET\n5=x\n\n20= \n")
seed("fuzz_table", "bad", b"41=A\nG1=x\n")

# fuzz_unif: the demo's PRG and CHR as chunks, under the first few board names.
def chunk(tag, body):
    return tag + struct.pack("<I", len(body)) + body
prg, chr_ = demo[16:16 + 32768], demo[16 + 32768:16 + 32768 + 8192]
for pick in (0, 0x80 | 1, 5):
    seed("fuzz_unif", f"board-{pick:02x}", bytes([pick]) + chunk(b"PRG0", prg) + chunk(b"CHR0", chr_))

# fuzz_nsf: the file after its "NESM" $1A mark: a song whose init sets a
# pulse tone and whose play counts, plain, bank-switched, PAL and with each
# expansion chip bit.
def nsf(chips=0, banks=bytes(8), video=0):
    header = bytes([1, 3, 1]) + struct.pack("<HHH", 0x8000, 0x8000, 0x8010)
    header += b"Seed".ljust(32, b"\0") + b"Zorven".ljust(32, b"\0") + b"2026".ljust(32, b"\0")
    header += struct.pack("<H", 16639) + banks + struct.pack("<H", 19997) + bytes([video, chips]) + bytes(4)
    code = bytes([0xA9, 0xBF, 0x8D, 0x00, 0x40, 0xA9, 0xFD, 0x8D, 0x02, 0x40,
                  0xA9, 0x00, 0x8D, 0x03, 0x40, 0x60, 0xEE, 0x00, 0x02, 0x60])
    return header + code + bytes(4096 * 2 - len(code))
seed("fuzz_nsf", "plain", nsf())
seed("fuzz_nsf", "banked-pal", nsf(banks=bytes([0, 1, 0, 1, 0, 1, 0, 1]), video=1))
for bit in range(6):
    seed("fuzz_nsf", f"chip-{bit}", nsf(chips=1 << bit))

# fuzz_fds: side 0 after its first 15 bytes (the rest of the disk
# information block, the file amount, the boot files: vectors and a program
# that calls LoadFiles), with and without the header, one and two sides.
info = bytes([0x5A]) + b"ZRV " + bytes(5) + bytes([0]) + bytes(56 - 15 - 11)
program = bytes([0xA9, 0xA5, 0x8D, 0x00, 0x03, 0x20, 0xF8, 0xE1, 0x30, 0x60, 0x3A, 0x60,
                 0x4C, 0x0C, 0x60]) + bytes(0x30 - 15) + bytes([0xFF] * 10) + bytes([0xFF])
def disk_file(number, file_id, name, address, data):
    return (bytes([3, number, file_id]) + name.ljust(8).encode() +
            struct.pack("<HHB", address, len(data), 0) + bytes([4]) + data)
body = info + bytes([2, 2]) + disk_file(0, 0, "VEC", 0xDFF6, bytes([0, 0x60] * 5)) + disk_file(1, 0, "MAIN", 0x6000, program)
for first in (0x00, 0x01, 0x03):
    seed("fuzz_fds", f"disk-{first:02x}", bytes([first]) + body)

# fuzz_net_server: a login, pads, a command and a chat line, fed in chunks.
login = struct.pack("<I", 97 + 5) + bytes(96) + b"\x02" + b"alice"
seed("fuzz_net_server", "session", b"\x03" + login + b"\x01\x02" + b"\xff\x00" + struct.pack("<I", 0) + b"\x01"
     + b"\xff\x00" + struct.pack("<I", 2) + b"\x90hi" + b"\x05\x06")
# fuzz_net_client: a command, a chat line, a packed cheat file, the end.
import zlib
text = b"S 0300:05:Lives\n"
packed = struct.pack("<I", len(text)) + zlib.compress(text)
seed("fuzz_net_client", "frame", bytes(4) + b"\x01" + struct.pack("<I", 2) + b"\x90hi"
     + struct.pack("<I", len(packed)) + b"\x82" + packed + b"\x11\x22\x33\x44\x00")

# fuzz_gd: a 2 x 3 truecolour image placed across the overlay's corner, and
# one with a transparent pixel at the origin.
def gd(w, h, pixels):
    return b"\xff\xfe" + struct.pack(">HH", w, h) + b"\x01\xff\xff\xff\xff" + b"".join(pixels)
seed("fuzz_gd", "corner", struct.pack(">hh", 254, -1) + gd(2, 3, [b"\x00\xff\x00\x00"] * 6))
seed("fuzz_gd", "alpha", struct.pack(">hh", 0, 0) + gd(1, 2, [b"\x7f\x00\x00\x00", b"\x00\x10\x20\x30"]))
EOF

# The targets run side by side, each in its own folder (they work in their
# own folders under /tmp; crash files land in the current folder).
targets=()
failed=0
for source in "$root"/fuzz/fuzz_*.cpp; do
  target="$(basename "$source" .cpp)"
  program="$build/fuzz/$target"
  if [ ! -x "$program" ]; then
    echo "fuzz_smoke.sh: $program is missing (ninja -C $build fuzz_targets)" >&2
    failed=1
    continue
  fi
  dir="$out/$target"
  mkdir -p "$dir/corpus"
  (cd "$dir" && status=0 && "$program" corpus -max_total_time="$seconds" -max_len=70000 -timeout=20 \
     -rss_limit_mb=4096 -print_final_stats=1 >log 2>&1 || status=$?; echo "$status" >status) &
  targets+=("$target")
done
wait
for target in "${targets[@]}"; do
  dir="$out/$target"
  if [ "$(cat "$dir/status")" = 0 ]; then
    runs="$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -n 1)"
    echo "fuzz smoke: $target ${seconds}s, ${runs:-?} inputs, no failure"
  else
    echo "fuzz smoke: $target FAILED (exit status $(cat "$dir/status")); its log ends:" >&2
    tail -n 40 "$dir/log" >&2
    ls "$dir" | grep -E '^(crash|leak|timeout|oom|slow-unit)-' | sed "s|^|  kept: $dir/|" >&2 || true
    failed=1
  fi
done
exit "$failed"
