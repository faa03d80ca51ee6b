#!/usr/bin/env python3
"""Runs every outside test cartridge through zorven-run and reports.

Writes docs/compatibility.md: one row per cartridge with its outcome and,
for failures, the reason recorded in tests/testroms/expected.tsv. With
--update, expected.tsv is rewritten to the outcomes of this run (reasons of
unchanged rows are kept; new failures get "bug to fix" until someone writes
a better one). The exit status is 1 when an outcome differs from the table
(and --update was not given).

    scripts/compat.py --runner build/runner/zorven-run [--jobs 8] [--update] [--pictures DIR]
"""
import argparse
import concurrent.futures
import os
import re
import shlex
import subprocess
import tempfile
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
FOLDERS = ["cpu", "ppu", "apu", "mappers", "input", "nsf", "demos", "fds"]
EXTENSIONS = (".nes", ".nsf", ".fds")
# Runner options every cartridge of a folder gets (before the row's own):
# disks boot with the built-in substitute BIOS, the real one is no part of
# the project.
FOLDER_OPTIONS = {"fds": ["--fds-bios", "builtin"]}
DEFAULT_FRAMES = 7200       # same limits as tests/testroms.cmake
DEFAULT_DEMO_FRAMES = 600
TABLE_HEADER = """# Outcome of every outside test cartridge, checked by CTest (tests/testroms.cmake).
# Columns: path (relative to the test-cartridge folder), verdict, reason for
# anything but a pass, optional further runner options ("--pal",
# "--frames 20000"). Verdicts of test cartridges: pass, fail (fail:N: its
# first failing sub-test is N), timeout, error (cannot be loaded); of
# cartridges without a verdict: runs, broken (does not run); skip: no test.
# Rewrite with scripts/compat.py --update after a change in the emulator.
"""


class Row:
    def __init__(self, path, verdict, reason="", options=""):
        self.path = path
        self.verdict = verdict
        self.reason = reason
        self.options = options   # more runner options ("--pal", "--frames 20000")


def read_table(path):
    rows = {}
    if not os.path.exists(path):
        return rows
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            fields = line.split("\t")
            if len(fields) < 2:
                print(f"{path}: bad row: {line!r}", file=sys.stderr)
                continue
            fields += [""] * (4 - len(fields))
            rows[fields[0]] = Row(fields[0], fields[1], fields[2], fields[3])
    return rows


NEW_PPU_TABLE_HEADER = """# Outcome of the PPU and MMC3 test cartridges under the cycle-stepped renderer
# (zorven-run --new-ppu), checked by CTest as testrom-new-ppu/... tests.
# Columns: path, verdict (as in expected.tsv; the options come from there).
# Rewrite with scripts/compat.py --update.
"""


ACCURATE_TABLE_HEADER = """# Outcome of the test cartridges with a verdict on the cycle-exact console
# (zorven-run --accurate, configuration key "accuracy" 1), checked by CTest as
# testrom-accurate/... tests. NSF files are left out: they always play on the
# classic console.
# Columns: path, verdict (as in expected.tsv; the options come from there),
# reason for anything but a pass. Rewrite with scripts/compat.py --update.
"""


def write_table(path, rows, header=TABLE_HEADER):
    temp = path + ".tmp"
    with open(temp, "w", encoding="utf-8") as f:
        f.write(header)
        for key in sorted(rows):
            r = rows[key]
            fields = [r.path, r.verdict, r.reason.replace("\t", " ").replace(";", ",")]
            if r.options:
                fields.append(r.options)
            f.write("\t".join(fields).rstrip("\t") + "\n")
    os.replace(temp, path)


def find_cartridges(roms):
    found = []
    for folder in FOLDERS:
        base = os.path.join(roms, folder)
        for dirpath, _, files in os.walk(base):
            for name in files:
                if name.lower().endswith(EXTENSIONS):
                    found.append(os.path.relpath(os.path.join(dirpath, name), roms))
    return sorted(found)


RUNS_OUTCOMES = ("runs", "broken")   # cartridges without a verdict


def both_renderers(path):
    """PPU, MMC3 and Disk System cartridges run under the cycle-stepped renderer too."""
    return (path.startswith("ppu/") or path.startswith("fds/") or
            (path.startswith("mappers/") and "mmc3" in path.lower()))


def on_accurate(path, row):
    """Every cartridge with a verdict also runs on the cycle-exact console (not NSF files)."""
    return not is_runs_kind(path, row) and not path.startswith("nsf/")


def mode_of(path, row):
    """The recorded outcome (a missing row expects a pass, or that a demo runs)."""
    if row is not None:
        return row.verdict
    return "runs" if path.startswith("demos/") else "pass"


def kind(outcome):
    """pass, fail, timeout, error, runs or broken ("fail:3" is a fail)."""
    return outcome.split(":")[0]


def matches(recorded, outcome):
    """A recorded "fail" accepts any failure; "fail:3" only sub-test 3."""
    return recorded == outcome or (recorded == "fail" and kind(outcome) == "fail")


def is_runs_kind(path, row):
    return mode_of(path, row) in RUNS_OUTCOMES


def run_one(runner, roms, path, row, pictures, new_ppu=False, accurate=False):
    runs_kind = is_runs_kind(path, row)
    options = FOLDER_OPTIONS.get(path.split("/")[0], []).copy()
    options += shlex.split(row.options) if row is not None and row.options else []
    if new_ppu:
        options = ["--new-ppu"] + options
        pictures = ""
    if accurate:
        options = ["--accurate"] + options
        pictures = ""
    if runs_kind:
        cmd = [runner, "--frames", str(DEFAULT_DEMO_FRAMES)]
        if pictures:
            # The last frame, for a person to look at: these have no verdict.
            name = os.path.splitext(path)[0].replace("/", "_") + ".png"
            cmd += ["--png", os.path.join(pictures, name)]
    else:
        cmd = [runner, "--blargg", "--frames", str(DEFAULT_FRAMES)]
    # The row's options come last: a --frames there overrides the default.
    cmd += options + [os.path.join(roms, path)]
    start = time.monotonic()
    # A fresh base directory per cartridge: no battery save from an earlier
    # run can feed the verdict, and nothing lands in the user's folder.
    with tempfile.TemporaryDirectory(prefix="zorven-compat-") as home:
        env = dict(os.environ, ZORVEN_HOME=home)
        try:
            p = subprocess.run(cmd, capture_output=True, text=True, errors="replace", timeout=300, env=env)
        except subprocess.TimeoutExpired:
            return path, "error", "the runner took longer than 300 s", 300.0
    seconds = time.monotonic() - start
    out = p.stdout
    if runs_kind:
        if p.returncode == 0:
            return path, "runs", "", seconds
        return path, "broken", last_line(p.stderr) or f"exit status {p.returncode}", seconds
    m = re.search(r"^verdict: (passed|failed|time-out)(.*)$", out, re.M)
    if not m:
        return path, "error", last_line(p.stderr) or f"exit status {p.returncode}", seconds
    outcome = {"passed": "pass", "failed": "fail", "time-out": "timeout"}[m.group(1)]
    code = re.match(r", code (\d+)", m.group(2))
    if outcome == "fail" and code:
        outcome = f"fail:{code.group(1)}"   # the first failing sub-test
    text = out[: m.start()].strip()
    return path, outcome, summarize(text), seconds


def first_line(text):
    for line in text.splitlines():
        line = line.strip()
        if line:
            return line
    return ""


def last_line(text):
    lines = [line.strip() for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def summarize(text):
    """The test's own message, on one line."""
    words = " ".join(line.strip() for line in text.splitlines() if line.strip())
    return words[:160]


def md_escape(text):
    return text.replace("|", "\\|")


def shown_path(arg):
    """Paths inside the checkout or at the test-cartridge folder, as relative ones."""
    if not os.path.exists(arg):
        return arg
    full = os.path.realpath(arg)
    roms = os.path.realpath(os.path.join(ROOT, "..", "shared", "testroms"))
    if full == roms:
        return "../shared/testroms"
    if full.startswith(os.path.realpath(ROOT) + os.sep):
        return os.path.relpath(full, os.path.realpath(ROOT))
    return arg


def git_revision():
    try:
        out = subprocess.run(["git", "-C", ROOT, "rev-parse", "--short", "HEAD"],
                             capture_output=True, text=True, timeout=10)
        return out.stdout.strip()
    except (OSError, subprocess.SubprocessError):
        return ""


def write_report(path, results, rows, command, new_ppu_results, accurate_results=(), accurate_rows=None):
    by_folder = {}
    for cart, outcome, _, _ in results:
        by_folder.setdefault(cart.split("/")[0], []).append(kind(outcome))
    lines = ["# Compatibility with the outside test cartridges", "",
             "Every cartridge under `../shared/testroms` run through `zorven-run --blargg`",
             "(demos and cartridges without a verdict: run for their frame limit; the disks in",
             "`fds/` boot with `--fds-bios builtin`). Produced by",
             "", "    " + command, "",
             f"on commit {git_revision() or '(unknown)'}.", "",
             "Outcomes: **pass** / **fail** (the cartridge's own verdict), **timeout** (no verdict",
             "within the frame limit), **error** (the runner could not load it); for cartridges",
             "without a verdict: **runs** (ran its frames without error) or **broken**.",
             "Reasons come from `tests/testroms/expected.tsv`, which CTest checks (label `testrom`):",
             "when a change in the emulator changes an outcome, run `scripts/compat.py --update`",
             "and commit the table (and this page) with the change.",
             "", "| folder | pass | fail | timeout | error | runs | broken |", "|---|---|---|---|---|---|---|"]
    kinds = ["pass", "fail", "timeout", "error", "runs", "broken"]
    totals = [0] * len(kinds)
    for folder in FOLDERS:
        outcomes = by_folder.get(folder, [])
        counts = [outcomes.count(k) for k in kinds]
        totals = [a + b for a, b in zip(totals, counts)]
        lines.append(f"| {folder} | " + " | ".join(str(c) for c in counts) + " |")
    lines.append("| **all** | " + " | ".join(f"**{c}**" for c in totals) + " |")
    lines += ["", "| cartridge | outcome | reason | test's message |", "|---|---|---|---|"]
    for cart, outcome, message, _ in results:
        row = rows.get(cart)
        reason = row.reason if row is not None and outcome != "pass" else ""
        if row is not None and not matches(row.verdict, outcome):
            reason = (reason + " " if reason else "") + f"(recorded: {row.verdict})"
        shown = message if kind(outcome) in ("fail", "timeout", "error", "broken") else ""
        lines.append(f"| {md_escape(cart)} | {outcome} | {md_escape(reason)} | {md_escape(shown)} |")
    if new_ppu_results:
        classic = {cart: outcome for cart, outcome, _, _ in results}
        same = sum(1 for cart, outcome, _, _ in new_ppu_results if classic.get(cart) == outcome)
        lines += ["", "## The two renderers", "",
                  "The PPU, MMC3 and Disk System cartridges also run under the cycle-stepped renderer",
                  "(`zorven-run --new-ppu`, configuration key \"newppu\"); "
                  f"{same} of {len(new_ppu_results)} have the same outcome under both "
                  "(CTest checks these against `tests/testroms/expected_new_ppu.tsv`).",
                  "By design the cycle-stepped renderer ignores greyscale and colour emphasis,",
                  "runs 262 lines on PAL games too, starts its frame at VBlank (one line before",
                  "the classic one), raises the NMI 20 dots after VBlank (12 in the classic",
                  "renderer) and writes a tile's eight pixels, with their sprite 0 hits, once",
                  "the tile is fetched, so hit and flag timings move by up to a tile.", "",
                  "| cartridge | classic | cycle-stepped | cycle-stepped message |", "|---|---|---|---|"]
        for cart, outcome, message, _ in new_ppu_results:
            shown = message if kind(outcome) in ("fail", "timeout", "error", "broken") else ""
            lines.append(f"| {md_escape(cart)} | {classic.get(cart, '')} | {outcome} | {md_escape(shown)} |")
    if accurate_results:
        classic = {cart: outcome for cart, outcome, _, _ in results}
        passed = sum(1 for _, outcome, _, _ in accurate_results if outcome == "pass")
        classic_passed = sum(1 for cart, _, _, _ in accurate_results if classic.get(cart) == "pass")
        lines += ["", "## The cycle-exact console", "",
                  "Every cartridge with a verdict (NSF files aside, which always play on the classic",
                  "console) also runs on the cycle-exact console (`zorven-run --accurate`, configuration",
                  f"key \"accuracy\" 1; see `docs/accuracy.md`): {passed} of {len(accurate_results)} pass there,",
                  f"{classic_passed} of the same cartridges pass on the classic console.",
                  "CTest checks these against `tests/testroms/expected_accurate.tsv`, which also holds",
                  "the reason for each one left failing.", "",
                  "| cartridge | classic | cycle-exact | reason | cycle-exact message |", "|---|---|---|---|---|"]
        for cart, outcome, message, _ in accurate_results:
            shown = message if kind(outcome) in ("fail", "timeout", "error", "broken") else ""
            row = (accurate_rows or {}).get(cart)
            reason = row.reason if row is not None and outcome != "pass" else ""
            lines.append(f"| {md_escape(cart)} | {classic.get(cart, '')} | {outcome} | {md_escape(reason)} | "
                         f"{md_escape(shown)} |")
    skipped = [r for r in rows.values() if r.verdict == "skip"]
    if skipped:
        lines += ["", "Not run here:", ""]
        lines += [f"- {md_escape(r.path)}: {md_escape(r.reason)}" for r in sorted(skipped, key=lambda r: r.path)]
    temp = path + ".tmp"
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(temp, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    os.replace(temp, path)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--runner", default=os.environ.get("ZORVEN_RUNNER", os.path.join(ROOT, "build", "runner", "zorven-run")))
    ap.add_argument("--roms", default=os.path.join(ROOT, "..", "shared", "testroms"))
    ap.add_argument("--table", default=os.path.join(ROOT, "tests", "testroms", "expected.tsv"))
    ap.add_argument("--new-ppu-table", default=os.path.join(ROOT, "tests", "testroms", "expected_new_ppu.tsv"))
    ap.add_argument("--accurate-table", default=os.path.join(ROOT, "tests", "testroms", "expected_accurate.tsv"))
    ap.add_argument("--output", default=os.path.join(ROOT, "docs", "compatibility.md"))
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 4)
    ap.add_argument("--update", action="store_true", help="rewrite expected.tsv to this run's outcomes")
    ap.add_argument("--filter", default="", help="only cartridges whose path contains this text")
    ap.add_argument("--pictures", default="", help="folder for the last frame of each cartridge without a verdict")
    args = ap.parse_args()

    if not os.access(args.runner, os.X_OK):
        print(f"compat.py: no runner at {args.runner} (give --runner)", file=sys.stderr)
        return 2
    if not os.path.isdir(args.roms):
        print(f"compat.py: no test cartridges at {args.roms}", file=sys.stderr)
        return 2
    rows = read_table(args.table)
    carts = [c for c in find_cartridges(args.roms) if args.filter in c]
    carts = [c for c in carts if not (c in rows and rows[c].verdict == "skip")]

    results = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        futures = [pool.submit(run_one, args.runner, args.roms, c, rows.get(c), args.pictures) for c in carts]
        new_ppu_futures = [pool.submit(run_one, args.runner, args.roms, c, rows.get(c), "", True)
                           for c in carts if both_renderers(c)]
        accurate_futures = [pool.submit(run_one, args.runner, args.roms, c, rows.get(c), "", False, True)
                            for c in carts if on_accurate(c, rows.get(c))]
        for fut in concurrent.futures.as_completed(futures):
            results.append(fut.result())
        new_ppu_results = sorted(f.result() for f in new_ppu_futures)
        accurate_results = sorted(f.result() for f in accurate_futures)
    results.sort()

    new_ppu_rows = read_table(args.new_ppu_table)
    changed = 0
    for cart, outcome, message, seconds in new_ppu_results:
        row = new_ppu_rows.get(cart)
        recorded = row.verdict if row is not None else None
        if recorded is not None and not matches(recorded, outcome):
            changed += 1
            print(f"{outcome:8} {seconds:6.1f}s  {cart} under --new-ppu   (recorded: {recorded})")
    accurate_rows = read_table(args.accurate_table) if os.path.exists(args.accurate_table) else {}
    for cart, outcome, message, seconds in accurate_results:
        row = accurate_rows.get(cart)
        recorded = row.verdict if row is not None else None
        if recorded is None or not matches(recorded, outcome):
            changed += 1
            print(f"{outcome:8} {seconds:6.1f}s  {cart} under --accurate   (recorded: {recorded})")
    for cart, outcome, message, seconds in results:
        row = rows.get(cart)
        recorded = mode_of(cart, row)
        mark = "" if matches(recorded, outcome) else f"   (recorded: {recorded})"
        if mark:
            changed += 1
        print(f"{outcome:8} {seconds:6.1f}s  {cart}{mark}")

    command = " ".join(["scripts/compat.py"] + [shown_path(a) for a in sys.argv[1:]])
    if args.update:
        for cart, outcome, message, _ in results:
            row = rows.get(cart)
            if row is None:
                row = rows[cart] = Row(cart, outcome)
                row.reason = "" if outcome in ("pass", "runs") else "bug to fix"
            elif row.verdict != outcome:
                keeps_reason = (outcome == "runs" or (outcome == "broken" and row.verdict == "runs") or
                                (kind(outcome) == "fail" and kind(row.verdict) == "fail"))
                row.verdict = outcome
                if outcome == "pass":
                    row.reason = ""
                elif not keeps_reason or not row.reason:
                    row.reason = row.reason if keeps_reason else "bug to fix"
        write_table(args.table, rows)
        if new_ppu_results:
            fresh = {cart: Row(cart, outcome) for cart, outcome, _, _ in new_ppu_results}
            if args.filter:
                new_ppu_rows.update(fresh)
                fresh = new_ppu_rows
            write_table(args.new_ppu_table, fresh, NEW_PPU_TABLE_HEADER)
        if accurate_results:
            fresh = {}
            for cart, outcome, _, _ in accurate_results:
                old = accurate_rows.get(cart)
                keep = old is not None and old.reason and kind(old.verdict) == kind(outcome) and outcome != "pass"
                fresh[cart] = Row(cart, outcome, old.reason if keep else ("" if outcome == "pass" else "bug to fix"))
            if args.filter:
                accurate_rows.update(fresh)
                fresh = accurate_rows
            write_table(args.accurate_table, fresh, ACCURATE_TABLE_HEADER)
            accurate_rows = fresh
    default_output = os.path.join(ROOT, "docs", "compatibility.md")
    if args.filter and os.path.abspath(args.output) == default_output:
        print("compat.py: --filter runs only some cartridges: docs/compatibility.md left as it is "
              "(give --output to write the partial report)")
    else:
        write_report(args.output, results, rows, command, new_ppu_results, accurate_results, accurate_rows)
    print(f"{len(results)} cartridges, {changed} differ from {os.path.relpath(args.table, ROOT)}")
    # Like the CTest run: a difference the table does not record yet is a failure.
    return 1 if changed and not args.update else 0


if __name__ == "__main__":
    sys.exit(main())
