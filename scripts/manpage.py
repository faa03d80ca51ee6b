#!/usr/bin/env python3
"""Manual pages from their sources in dist/man/NAME.md (a small Markdown).

  manpage.py SOURCE OUTPUT VERSION      write the roff page (gzip when OUTPUT ends in .gz)
  manpage.py --check SOURCE -- PROGRAM [ARGS...]
                                        compare the page's options with what
                                        `PROGRAM ARGS` prints (its --help)

Source form: a first line "# NAME SECTION", "## HEADING" for sections,
paragraphs of text, "- " list items, indented blocks shown as typed, and in
the OPTIONS section one line "`-option ARG`" per option followed by lines
starting with ": " that describe it. Inline: **bold**, *italic*, `literal`.
"""
import gzip
import re
import subprocess
import sys

OPTION_LINE = re.compile(r"^`(-[^`]*)`\s*$")


def escape(text):
    text = text.replace("\\", "\\e")
    return text


def inline(text):
    text = escape(text)
    text = re.sub(r"`([^`]+)`", lambda m: "\\fB" + m.group(1).replace("-", "\\-") + "\\fR", text)
    text = re.sub(r"\*\*([^*]+)\*\*", lambda m: "\\fB" + m.group(1).replace("-", "\\-") + "\\fR", text)
    text = re.sub(r"\*([^*]+)\*", r"\\fI\1\\fR", text)
    if text.startswith(".") or text.startswith("'"):
        text = "\\&" + text
    return text


def option_roff(spec):
    name, _, args = spec.partition(" ")
    out = "\\fB" + name.replace("-", "\\-") + "\\fR"
    if args:
        out += " \\fI" + escape(args).replace("-", "\\-") + "\\fR"
    return out


def to_roff(lines, version):
    title = lines[0].split()
    if len(title) != 3 or title[0] != "#":
        raise SystemExit("the first line must be '# NAME SECTION'")
    out = ['.TH "%s" "%s" "" "Zorven %s" "Zorven"' % (title[1].upper(), title[2], version)]
    in_block = False
    for line in lines[1:]:
        if line.startswith("    ") or (in_block and not line.strip()):
            if not in_block:
                out += [".RS 4", ".nf"]
                in_block = True
            out.append(inline(line[4:]) if line.strip() else "")
            continue
        if in_block:
            while out and out[-1] == "":
                out.pop()
            out += [".fi", ".RE"]
            in_block = False
        if line.startswith("## "):
            out.append(".SH " + line[3:].upper())
        elif OPTION_LINE.match(line):
            out += [".TP", option_roff(OPTION_LINE.match(line).group(1))]
        elif line.startswith(": "):
            out.append(inline(line[2:]))
        elif line.startswith("- "):
            out += [".IP \\(bu 2", inline(line[2:])]
        elif not line.strip():
            if out[-1] != ".PP" and not out[-1].startswith(".SH"):
                out.append(".PP")
        else:
            out.append(inline(line.strip()))
    if in_block:
        out += [".fi", ".RE"]
    return "\n".join(out) + "\n"


def page_options(lines):
    """The (option, argument) pairs of the OPTIONS section."""
    found, section = [], None
    for line in lines:
        if line.startswith("## "):
            section = line[3:].strip().upper()
        elif section == "OPTIONS" and OPTION_LINE.match(line):
            name, _, args = OPTION_LINE.match(line).group(1).partition(" ")
            found.append((name, args))
    return found


def help_options(text):
    """Option lines of a --help text: two blanks, the option, then its
    argument words (upper case: FILE, K DIR, ADDR[:LEN], FILE...)."""
    found = []
    for line in text.splitlines():
        m = re.match(r"^  (-[-\w]+)((?: [A-Z][A-Z0-9:._|\[\]]*)*)(?: |$)", line)
        if m:
            found.append((m.group(1), m.group(2).strip()))
    return found


def check(source, command):
    with open(source, encoding="utf-8") as f:
        page = page_options(f.read().splitlines())
    run = subprocess.run(command, capture_output=True, text=True, timeout=60)
    if run.returncode != 0:
        print(f"{' '.join(command)} exited with {run.returncode}")
        return 1
    helped = help_options(run.stdout)
    problems = []
    for name, args in helped:
        if (name, args) not in page:
            problems.append(f"--help lists '{name} {args}'".rstrip() + f", {source} does not")
    for name, args in page:
        if (name, args) not in helped:
            problems.append(f"{source} lists '{name} {args}'".rstrip() + ", --help does not")
    if not helped:
        problems.append("no options found in the --help text")
    for p in problems:
        print(p)
    return 1 if problems else 0


def main(argv):
    if len(argv) >= 5 and argv[1] == "--check" and argv[3] == "--":
        return check(argv[2], argv[4:])
    if len(argv) != 4:
        sys.stderr.write(__doc__)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        roff = to_roff(f.read().splitlines(), argv[3]).encode()
    if argv[2].endswith(".gz"):
        with open(argv[2], "wb") as raw, gzip.GzipFile(fileobj=raw, mode="wb", mtime=0, filename="") as z:
            z.write(roff)
    else:
        with open(argv[2], "wb") as f:
            f.write(roff)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
