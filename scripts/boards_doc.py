#!/usr/bin/env python3
"""Writes docs/boards.md from the selection tables in core/boards/board_list.cpp.

For every iNES number and UNIF name of the tables it names the init, the
family (the comment heading the rows in board_list.cpp), the source file that
defines the init, and the test files that name the init; then the numbers and
names of the full catalogue that no table holds yet.

  python3 scripts/boards_doc.py           rewrite docs/boards.md
  python3 scripts/boards_doc.py --check   exit 1 when docs/boards.md is stale

A board whose init is preceded by a comment line containing "Unverified"
(in its own source file) is marked as such, and the text of those lines is
listed under "Unverified details".
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TABLES = os.path.join("core", "boards", "board_list.cpp")
OUTPUT = os.path.join("docs", "boards.md")
TEST_DIRS = [os.path.join("tests", "boards"), os.path.join("tests", "core")]
BOUNDS_TEST = "tests/boards/board_bounds_test.cpp"

# The catalogue: every number and name the system is to accept.
CATALOGUE_BOARD_LIST = [
    0, 1, 2, 3, 4, 5, 7, 11, 12, 13, 19, 28, 30, 31, 37, 43, 44, 45, 47, 49, 52, 57, 58, 60, 66, 70, 74, 78, 87, 88,
    90, 93, 94, 95, 105, 107, 112, 113, 114, 115, 116, 117, 118, 119, 132, 133, 137, 138, 139, 140, 141,
    143, 144, 145, 146, 147, 148, 149, 150, 152, 154, 155, 160, 163, 164, 165, 180, 181, 182, 183, 184,
    185, 186, 187, 188, 189, 191, 192, 194, 195, 198, 199, 200, 205, 206, 208, 209, 210, 211, 215, 216,
    217, 218, 219, 220, 221, 222, 226, 235, 240, 243, 245, 249, 250, 254, 111, 53, 233, 236]
# Numbers that name no board: the loader routes or refuses them (the reason).
NO_BOARD = {220: "names no real board: the loader runs the images known under it as NES 2.0 302 (KS-7057) "
                 "or 263 (KOF97) and refuses any other"}
NO_BOARD_UNIF = {"C-N22M": "refused with that reason: no public description of its registers exists"}
CATALOGUE_OLD_STYLE = [
    6, 8, 9, 10, 15, 16, 17, 18, 21, 22, 23, 24, 25, 26, 27, 32, 33, 34, 40, 41, 42, 46, 48, 50, 51, 59,
    61, 62, 64, 65, 67, 68, 69, 71, 72, 73, 75, 76, 77, 79, 80, 82, 83, 85, 86, 89, 91, 92, 96, 97, 99,
    151, 153, 156, 157, 166, 167, 193, 201, 202, 203, 204, 207, 212, 213, 214, 225, 227, 228, 229, 230,
    231, 232, 234, 241, 242, 244, 246, 255]
CATALOGUE_UNIF = [
    "SAROM", "SBROM", "SCROM", "SEROM", "SGROM", "SKROM", "SLROM", "SL1ROM", "SNROM", "SOROM",
    "HKROM", "TGROM", "TR1ROM", "TEROM", "TFROM", "TLROM", "TKROM", "TSROM", "TLSROM", "TKSROM",
    "TQROM", "TVROM", "H2288", "KOF97", "SL1632", "SHERO", "8237", "FK23C", "603-5052", "SuperHIK8in1",
    "Super24in1SC03", "EWROM", "EKROM", "ELROM", "ETROM", "ANROM", "CPROM", "CNROM", "MHROM", "UNROM",
    "SUNSOFT_UNROM", "A65AS", "GK-192", "D1038", "CC-21", "NROM", "NROM-128", "NROM-256", "RROM",
    "RROM-128", "TC-U01-1.5M", "Sachen-8259A", "Sachen-8259B", "Sachen-8259C", "Sachen-8259D",
    "Sachen-74LS374N", "Sachen-74LS374NA", "SA-016-1M", "SA-72007", "SA-72008", "SA-0036", "SA-0037",
    "SA-NROM", "TEK90", "MARIO1-MALEE2", "8157", "T-262", "C-N22M", "EDU2000", "Supervision16in1",
    "NovelDiamond9999999in1", "42in1ResetSwitch", "64in1NoRepeat", "13in1JY110", "70in1", "70in1B",
    "22211", "DREAMTECH01", "KONAMI-QTAI", "KS7057"]


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as f:
        return f.read()


def table_body(text, name):
    """The initializer of `const ... name[] = { ... };` with its line comments."""
    m = re.search(r"\b" + re.escape(name) + r"\[\]\s*=\s*\{", text)
    if not m:
        sys.exit("boards_doc: %s: table %s not found" % (TABLES, name))
    end = text.find("\n};", m.end())
    return text[m.end():end]


def parse_nes2_rows(body):
    """NES 2.0 rows in order as (number, submapper, init, family)."""
    rows = []
    family = ""
    row_re = re.compile(r"\{\s*(-?\d+)\s*,\s*(-?\d+)\s*,\s*(\w+)\s*,\s*(\d+)\s*\}")
    for line in body.splitlines():
        stripped = line.strip()
        if stripped.startswith("//"):
            family = stripped[2:].strip()
            continue
        for m in row_re.finditer(line):
            if m.group(3) == "nullptr":
                continue
            rows.append((int(m.group(1)), int(m.group(2)), m.group(3), family))
    return rows


def parse_rows(body, numbered):
    """Rows in order as (key, init, flags, family); family is the last comment line."""
    rows = []
    family = ""
    row_re = (re.compile(r"\{\s*(-?\d+)\s*,\s*(\w+)\s*\}") if numbered
              else re.compile(r"\{\s*\"([^\"]*)\"\s*,\s*(\w+)\s*,\s*(\d+)\s*\}"))
    for line in body.splitlines():
        stripped = line.strip()
        if stripped.startswith("//"):
            family = stripped[2:].strip()
            continue
        for m in row_re.finditer(line):
            if m.group(2) == "nullptr":
                continue
            key = int(m.group(1)) if numbered else m.group(1)
            flags = 0 if numbered else int(m.group(3))
            rows.append((key, m.group(2), flags, family))
    return rows


def source_files(top, exts):
    out = []
    for d, _, files in os.walk(os.path.join(ROOT, top)):
        for f in sorted(files):
            if os.path.splitext(f)[1] in exts:
                out.append(os.path.relpath(os.path.join(d, f), ROOT).replace(os.sep, "/"))
    return sorted(out)


def find_definitions(inits):
    """init -> (file, unverified notes) for every init defined under core/boards."""
    found = {}
    for path in source_files(os.path.join("core", "boards"), {".cpp"}):
        lines = read(path).splitlines()
        for i, line in enumerate(lines):
            # A function, or a row of a board-defining macro such as LATCH_BOARD(Name, ...).
            m = re.match(r"(?:void (\w+)\((?:CartInfo\*|\))|[A-Z][A-Z0-9_]*\((\w+)\s*,)", line)
            name = m and (m.group(1) or m.group(2))
            if not name or name not in inits:
                continue
            j = i
            while j > 0 and lines[j - 1].lstrip().startswith("//"):
                j -= 1
            # Each "Unverified" line with the comment lines that continue it.
            notes = []
            for line in lines[j:i]:
                text = line.strip()[2:].strip()
                if "Unverified" in text:
                    notes.append(re.sub(r"^Unverified:?\s*", "", text))
                elif notes and not notes[-1].endswith("."):
                    notes[-1] += " " + text
            found[name] = (path, notes)
    return found


def find_tests(inits, old_numbers):
    """init -> test files naming it (the bounds sweep names none: it covers all).
    An old-style init also counts as named where a test selects its number
    through the framework with OldStyle<N> (tests/boards/bank_table.h)."""
    texts = {}
    for d in TEST_DIRS:
        for path in source_files(d, {".cpp"}):
            texts[path] = read(path)
    out = {}
    for init in inits:
        alternatives = [r"\b" + re.escape(init) + r"\b"]
        alternatives += [r"\bOldStyle<%d>" % n for n in old_numbers.get(init, [])]
        pat = re.compile("|".join(alternatives))
        out[init] = [p for p, t in sorted(texts.items()) if pat.search(t)]
    return out


def family_of(family, path):
    return family if family else os.path.splitext(os.path.basename(path))[0]


def render():
    text = read(TABLES)
    ines = parse_rows(table_body(text, "board_list"), True)
    unif = parse_rows(table_body(text, "unif_board_list"), False)
    old = parse_rows(table_body(text, "old_style_table"), True)
    nes2 = parse_nes2_rows(table_body(text, "nes2_board_list"))
    own_subs = [tuple(int(x) for x in m.groups()) for m in
                re.finditer(r"\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(\d+)\s*\}", table_body(text, "nes2_submappers"))]
    renumbered = [(int(a), int(b), int(c), int(d), e) for a, b, c, d, e in re.findall(
        r'\{\s*(\d+)\s*,\s*(\d+)\s*,\s*(-?\d+)\s*,\s*(\d+)\s*,\s*"((?:[^"\\]|\\.)*)"\s*\}',
        table_body(text, "nes2_renumbered"))]
    errors = []
    seen = {}
    for table, rows in (("board_list", ines), ("old_style_table", old)):
        for key, _, _, _ in rows:
            if key in seen:
                errors.append("iNES %d is in %s and %s" % (key, seen[key], table))
            seen[key] = table
    names = [r[0] for r in unif]
    for n in set(names):
        if names.count(n) > 1:
            errors.append("UNIF name %s is listed %d times" % (n, names.count(n)))
    inits = {r[1] for r in ines + unif + old} | {r[2] for r in nes2}
    defs = find_definitions(inits)
    for init in sorted(inits - set(defs)):
        errors.append("%s is not defined under core/boards" % init)
    if errors:
        sys.exit("boards_doc: " + "; ".join(errors))
    old_numbers = {}
    for key, init, _, _ in old:
        old_numbers.setdefault(init, []).append(key)
    tests = find_tests(inits, old_numbers)

    def tests_cell(init):
        named = tests[init]
        return ", ".join("`%s`" % t for t in named) if named else "bounds sweep only"

    def status(init):
        return " (unverified)" if defs[init][1] else ""

    out = []
    out.append("# Boards")
    out.append("")
    out.append("Generated by `scripts/boards_doc.py` from the selection tables in "
               "`core/boards/board_list.cpp`; do not edit by hand. After changing the tables run "
               "`python3 scripts/boards_doc.py`; the CTest check `boards_doc` fails while this file is stale.")
    out.append("")
    out.append("Every board listed here is also swept by `%s` (images smaller than the board expects, "
               "every PRG and CHR page stays inside memory) and thrown arbitrary programs by the fuzz "
               "targets `fuzz/fuzz_boards.cpp` (iNES) and `fuzz/fuzz_unif.cpp` (UNIF). The tests column "
               "names the test files that pin the board's own behaviour." % BOUNDS_TEST)
    out.append("")
    built_ines = sorted([r + ("board list",) for r in ines] + [r + ("old-style",) for r in old],
                        key=lambda r: r[0])
    out.append("## iNES numbers (%d built)" % len(built_ines))
    out.append("")
    out.append("| Number | Table | Family | Init | File | Tests |")
    out.append("|---|---|---|---|---|---|")
    for key, init, _, family, table in built_ines:
        out.append("| %d | %s | %s | `%s`%s | `%s` | %s |" % (
            key, table, family_of(family, defs[init][0]), init, status(init), defs[init][0], tests_cell(init)))
    out.append("")
    out.append("## UNIF names (%d built)" % len(unif))
    out.append("")
    out.append("Flags: 1 forces four-screen mirroring, 2 gives 16 KiB of CHR RAM to an image without CHR.")
    out.append("")
    out.append("| Name | Flags | Family | Init | File | Tests |")
    out.append("|---|---|---|---|---|---|")
    for key, init, flags, family in sorted(unif, key=lambda r: r[0].lower()):
        out.append("| %s | %d | %s | `%s`%s | `%s` | %s |" % (
            key, flags, family_of(family, defs[init][0]), init, status(init), defs[init][0], tests_cell(init)))
    out.append("")
    out.append("## NES 2.0 numbers and submappers (%d rows)" % len(nes2))
    out.append("")
    out.append("NES 2.0 images select these inits by their 12-bit number and submapper (submapper \"any\": "
               "every submapper without a row of its own); every other number and submapper selects the "
               "iNES row above. An unknown submapper runs as submapper 0 with a notice.")
    out.append("")
    out.append("| NES 2.0 | Submapper | Family | Init | iNES number | UNIF names |")
    out.append("|---|---|---|---|---|---|")
    for number, sub, init, family in sorted(nes2, key=lambda r: (r[0], r[1])):
        ines_keys = ", ".join(str(k) for k, i, _, _ in ines + old if i == init) or "-"
        unif_keys = ", ".join(k for k, i, _, _ in unif if i == init) or "-"
        out.append("| %d | %s | %s | `%s`%s | %s | %s |" % (
            number, "any" if sub < 0 else str(sub), family_of(family, defs[init][0]), init, status(init),
            ines_keys, unif_keys))
    out.append("")
    out.append("Submappers the number's own board tells apart (or that act as submapper 0 by definition): %s." %
               ", ".join("%d.%d" % (n, a) if a == b else "%d.%d-%d.%d" % (n, a, n, b) for n, a, b in own_subs))
    out.append("")
    out.append("Submappers that are old names of other boards, or that no board here runs:")
    out.append("")
    for number, sub, becomes, becomes_sub, notice in renumbered:
        target = "refused" if becomes < 0 else "runs as %d.%d" % (becomes, becomes_sub)
        out.append("- %d.%d (%s): %s." % (number, sub, target, notice))
    out.append("")
    out.append("## Unverified details")
    out.append("")
    out.append("What each board marked unverified takes as given without a source to confirm it "
               "(the `Unverified:` comments above its init).")
    out.append("")
    out.append("| Init | Guessed |")
    out.append("|---|---|")
    for init in sorted(i for i in inits if defs[i][1]):
        out.append("| `%s` | %s |" % (init, "; ".join(n.rstrip(".").replace("|", "\\|") for n in defs[init][1]) + "."))
    out.append("")
    out.append("## Not built yet")
    out.append("")
    built_numbers = {r[0] for r in built_ines}
    missing_list = [n for n in CATALOGUE_BOARD_LIST if n not in built_numbers and n not in NO_BOARD]
    missing_old = [n for n in CATALOGUE_OLD_STYLE if n not in built_numbers]
    missing_unif = [n for n in CATALOGUE_UNIF if n not in set(names) and n not in NO_BOARD_UNIF]

    def listing(items):
        return ", ".join(str(i) for i in items) if items else "none"

    out.append("- iNES numbers of the board list (%d): %s." % (len(missing_list), listing(missing_list)))
    out.append("- iNES numbers of the old-style table (%d): %s." % (len(missing_old), listing(missing_old)))
    out.append("- UNIF names (%d): %s." % (len(missing_unif), listing(missing_unif)))
    for n, why in sorted(NO_BOARD.items()):
        out.append("- iNES %d %s." % (n, why))
    for n, why in sorted(NO_BOARD_UNIF.items()):
        out.append("- UNIF %s: %s." % (n, why))
    extra = sorted(n for n in built_numbers if n not in CATALOGUE_BOARD_LIST + CATALOGUE_OLD_STYLE)
    extra += sorted(n for n in names if n not in CATALOGUE_UNIF)
    if extra:
        out.append("- Built but outside the catalogue: %s." % listing(extra))
    out.append("")
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--check", action="store_true", help="fail when docs/boards.md is not current")
    args = ap.parse_args()
    doc = render()
    path = os.path.join(ROOT, OUTPUT)
    if args.check:
        try:
            current = read(OUTPUT)
        except OSError:
            current = None
        if current != doc:
            sys.stderr.write("docs/boards.md is stale: run python3 scripts/boards_doc.py and commit it\n")
            return 1
        return 0
    tmp = path + ".tmp"
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(doc)
    os.replace(tmp, path)
    return 0


if __name__ == "__main__":
    sys.exit(main())
