#!/usr/bin/env python3
"""Frame-loop speed: zorven-run --bench on the built-in demo and on every
NROM (mapper 0) cartridge of the outside test set, one at a time, picture on,
sound off. Prints a Markdown table (the "Frame loop" section of
docs/performance.md is made from it).

    scripts/bench_frames.py --runner build/runner/zorven-run [--frames 10000] [--repeat 3]

Each figure is the best of --repeat runs, which filters out the moments the
machine was busy with something else.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def nrom_cartridges(roms):
    found = []
    for dirpath, _, files in os.walk(roms):
        for name in files:
            if not name.lower().endswith(".nes"):
                continue
            path = os.path.join(dirpath, name)
            with open(path, "rb") as f:
                header = f.read(16)
            if len(header) == 16 and header[:4] == b"NES\x1a":
                mapper = (header[6] >> 4) | (header[7] & 0xF0)
                if mapper == 0:
                    found.append(os.path.relpath(path, roms))
    return sorted(found)


def bench(runner, game, frames):
    cmd = [runner, "--bench", "--frames", str(frames)] + ([game] if game else [])
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=600).stdout
    fps = float(re.search(r"^frames/s: ([\d.]+)", out, re.M).group(1))
    ns = float(re.search(r"^ns/cycle: ([\d.]+)", out, re.M).group(1))
    return fps, ns


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runner", default=os.path.join(ROOT, "build", "runner", "zorven-run"))
    ap.add_argument("--roms", default=os.path.join(ROOT, "..", "shared", "testroms"))
    ap.add_argument("--frames", type=int, default=10000)
    ap.add_argument("--repeat", type=int, default=3)
    args = ap.parse_args()
    if not os.access(args.runner, os.X_OK):
        print(f"bench_frames.py: no runner at {args.runner}", file=sys.stderr)
        return 2

    games = [("built-in demo", "")]
    games += [(c, os.path.join(args.roms, c)) for c in nrom_cartridges(args.roms)]
    print("| cartridge | frames/s | ns per CPU cycle | million CPU cycles/s |")
    print("|---|---|---|---|")
    all_fps = []
    for label, path in games:
        runs = [bench(args.runner, path, args.frames) for _ in range(max(1, args.repeat))]
        fps, ns = max(runs, key=lambda r: r[0])
        all_fps.append(fps)
        print(f"| {label} | {fps:.0f} | {ns:.2f} | {1000 / ns:.0f} |", flush=True)
    print()
    print(f"{len(games)} cartridges: frames/s lowest {min(all_fps):.0f}, median "
          f"{statistics.median(all_fps):.0f}, highest {max(all_fps):.0f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
