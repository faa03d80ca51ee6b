#!/usr/bin/env python3
"""scripts/check_layers.py on a small tree whose units reach up: each fault
is named, the includes the layers allow are not, and the exit status is 1."""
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


def main():
    with tempfile.TemporaryDirectory() as root:
        for path, text in TREE.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, "w") as f:
                f.write(text)
        run = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
    out = run.stdout
    faults = [line.strip() for line in out.splitlines() if line.startswith("  core/")]
    ok = run.returncode == 1 and len(faults) == len(EXPECTED)
    for want in EXPECTED:
        if not any(f.startswith(want) for f in faults):
            print(f"not reported: {want}")
            ok = False
    if not ok:
        print(f"exit status {run.returncode}; output:\n{out}{run.stderr}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
