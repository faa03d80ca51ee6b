#!/usr/bin/env python3
"""Side-by-side frame rates of the shared demos: every runner given (and, with
--modes, each console model) runs each demo in turn, interleaved, so that the
load of a shared machine falls on all of them alike. Sound at 48000 Hz,
quality 1, as the speed targets are stated. Prints a Markdown table with the
best of --repeat runs per cell, the median per column and the ratios of the
medians to the first column.

    scripts/bench_demos.py RUNNER [RUNNER...] [--modes classic,exact]
                           [--frames 2000] [--repeat 3] [--roms DIR]
"""
import argparse
import os
import re
import statistics
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def frames_per_second(runner, game, mode, frames):
    cmd = [runner, game, "--bench", "--frames", str(frames), "--sound-rate", "48000",
           "--sound-quality", "1"] + (["--accurate"] if mode == "exact" else [])
    out = subprocess.run(cmd, capture_output=True, text=True, timeout=900).stdout
    m = re.search(r"frames/s:\s*([0-9.]+)", out)
    if not m:
        sys.exit("bench_demos: no frame rate from %s" % " ".join(cmd))
    return float(m.group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("runners", nargs="+")
    ap.add_argument("--modes", default="classic")
    ap.add_argument("--frames", type=int, default=2000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--roms", default=os.path.join(ROOT, "..", "shared", "testroms"))
    a = ap.parse_args()
    demos_dir = os.path.join(a.roms, "demos")
    demos = sorted(n for n in os.listdir(demos_dir) if n.lower().endswith(".nes"))
    columns = [(r, m) for m in a.modes.split(",") for r in a.runners]
    best = {(d, c): 0.0 for d in demos for c in columns}
    for _ in range(a.repeat):
        for d in demos:
            for c in columns:
                fps = frames_per_second(c[0], os.path.join(demos_dir, d), c[1], a.frames)
                best[(d, c)] = max(best[(d, c)], fps)
    names = ["%s %s" % (os.path.relpath(r, ROOT) if r.startswith(ROOT) else r, m) for r, m in columns]
    print("| demo | " + " | ".join(names) + " |")
    print("|---|" + "---|" * len(columns))
    for d in demos:
        print("| %s | " % d + " | ".join("%.0f" % best[(d, c)] for c in columns) + " |")
    medians = [statistics.median(best[(d, c)] for d in demos) for c in columns]
    print("| median | " + " | ".join("%.0f" % m for m in medians) + " |")
    print("| median / first column | " + " | ".join("%.2f" % (m / medians[0]) for m in medians) + " |")
    lowest = [min(best[(d, c)] / best[(d, columns[0])] for d in demos) for c in columns]
    print("| lowest per-demo ratio to first column | " + " | ".join("%.2f" % x for x in lowest) + " |")


if __name__ == "__main__":
    main()
