#!/usr/bin/env python3
"""scripts/check_layers.py on small trees whose units reach up: each fault is
named, the includes and calls the layers allow are not, and the exit status
is 1. The calls are read from a library built from the tree here."""
import os
import subprocess
import sys
import tempfile

SCRIPT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layers.py")

TREE = {
    # allowed: the life cycle includes everything, a subsystem the machine,
    # the machine a leaf, a leaf another leaf
    "core/emu.cpp": '#include "core/emu.h"\n#include "core/state/movie.h"\n#include "core/cpu.h"\n',
    "core/emu.h": '#include "core/console.h"\n',
    "core/state/movie.cpp": '#include "core/state/movie.h"\n#include "core/ppu/ppu.h"\n',
    "core/state/movie.h": "",
    "core/ppu/ppu.h": '#include "core/state/fields.h"\n',
    "core/state/fields.h": "",
    "core/console.h": "",
    "core/files/file.cpp": '#include "core/log.h"\n',
    "core/log.h": "",
    # reaching up
    "core/cpu.cpp": '#include "core/cpu.h"\n#include "core/emu.h"\n',
    "core/cpu.h": "",
    "core/ppu/render.cpp": '#include "core/state/movie.h"\n',
    "core/log.cpp": '#include "core/log.h"\n  #  include "core/bus.h"\n',
    "core/bus.h": "",
    # a unit the layers do not know
    "core/stray.cpp": "",
}

EXPECTED = [
    "core/cpu.cpp: includes core/emu.h",
    "core/ppu/render.cpp (machine) includes core/state/movie.h (subsystems)",
    "core/log.cpp (leaves) includes core/bus.h (machine)",
    "core/stray.cpp: in no layer",
]


# Calls: the life cycle calls down (allowed), the CPU calls up into it, and
# names the cheats' reader without calling it (allowed).
CALLS = {
    "core/emu.cpp": "void CpuRun() {}\nvoid EmuPower() { CpuRun(); }\n",
    "core/cpu.cpp": ("void EmuPower();\nunsigned char CheatSubstituteRead(unsigned int);\n"
                     "void CpuPower() { EmuPower(); }\n"
                     "bool CpuIsCheat(void* f) { return f == (void*)&CheatSubstituteRead; }\n"),
    "core/cheats/cheat.cpp": "unsigned char CheatSubstituteRead(unsigned int) { return 0; }\n",
}
CALL_EXPECTED = ["core/cpu.cpp (machine) uses EmuPower(), defined in core/emu.cpp (lifecycle)"]


def Write(root, tree):
    for path, text in tree.items():
        full = os.path.join(root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "w") as f:
            f.write(text)


def Check(args, expected):
    run = subprocess.run([sys.executable, SCRIPT] + args, capture_output=True, text=True)
    faults = [line.strip() for line in run.stdout.splitlines() if line.startswith("  core/")]
    ok = run.returncode == 1 and len(faults) == len(expected)
    for want in expected:
        if not any(f.startswith(want) for f in faults):
            print(f"not reported: {want}")
            ok = False
    if not ok:
        print(f"exit status {run.returncode}; output:\n{run.stdout}{run.stderr}")
    return ok


def main():
    ok = True
    with tempfile.TemporaryDirectory() as root:
        Write(root, TREE)
        ok = Check([root], EXPECTED) and ok
    with tempfile.TemporaryDirectory() as root:
        Write(root, CALLS)
        objects = []
        for path in CALLS:
            obj = os.path.join(root, os.path.basename(path) + ".o")
            subprocess.run([os.environ.get("CXX", "c++"), "-c", os.path.join(root, path), "-o", obj], check=True)
            objects.append(obj)
        library = os.path.join(root, "libcore.a")
        subprocess.run(["ar", "rcs", library] + objects, check=True)
        ok = Check([root, "--library", library], CALL_EXPECTED) and ok
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
