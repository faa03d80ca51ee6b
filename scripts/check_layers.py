#!/usr/bin/env python3
"""The layers of core/: checks that no unit includes a header of a layer above
its own, and prints the picture.

    scripts/check_layers.py [ROOT] [--library LIB]

ROOT defaults to the project root. With --library (the built
libzorven_core.a) it also checks the calls: no object of a layer uses a
function defined by an object of a layer above it.

From the top down:

  lifecycle   core/emu.*: power, reset, the frame loop, loading and closing
  subsystems  boards, input, save states and movies, cheats, scripts,
              network play, the iNES and NES 2.0 loaders
  machine     CPU, bus, PPU and renderers, sound, the cycle-exact console,
              the hooks' switchboard, what the bus sees of cheats
  leaves      the console's shared state, logging, files, the host driver,
              shared memory, picture and palette output, the declaration-only
              headers (hooks, state fields, a movie's mode)

A unit may include headers of its own layer and of the layers below it. A
unit below the life cycle that has to tell it something does it through a
program hook (core/hooks.h), never by including core/emu.h. Exits with 1
and names every include (and call) that reaches up.
"""
import os
import re
import subprocess
import sys

LAYERS = ["leaves", "machine", "subsystems", "lifecycle"]

# Single files first (the longest matching prefix wins), then folders.
PLACES = {
    "core/emu.": "lifecycle",
    "core/boards/": "subsystems",
    "core/input/": "subsystems",
    "core/state/": "subsystems",
    "core/cheats/": "subsystems",
    "core/lua/": "subsystems",
    "core/netplay/": "subsystems",
    "core/ines": "subsystems",
    "core/nes20.": "subsystems",
    "core/cpu.": "machine",
    "core/bus.": "machine",
    "core/ppu/": "machine",
    "core/sound/": "machine",
    "core/exact/": "machine",
    "core/hooks.cpp": "machine",
    "core/cheats/pages.": "machine",
    "core/console.": "leaves",
    "core/log.": "leaves",
    "core/host.": "leaves",
    "core/shm.": "leaves",
    "core/hooks.h": "leaves",
    "core/files/": "leaves",
    "core/boards/chip_slots.": "leaves",
    "core/boards/mmc5_ppu.h": "leaves",
    "core/ppu/video.": "leaves",
    "core/ppu/font.": "leaves",
    "core/ppu/png.": "leaves",
    "core/ppu/palette.": "leaves",
    "core/state/fields.h": "leaves",
    "core/state/movie_mode.h": "leaves",
    "core/input/autofire.h": "leaves",
    "core/state/autosave.h": "leaves",
}

# Functions a lower layer may name without calling them.
NAMED_NOT_CALLED = {
    # the CPU loop compares a bus reader with it to answer the read in place
    "CheatSubstituteRead(unsigned int)",
}

INCLUDE = re.compile(r'^\s*#\s*include\s+"(core/[^"]+)"', re.M)


def LayerOf(path):
    best = None
    for prefix, layer in PLACES.items():
        if path.startswith(prefix) and (best is None or len(prefix) > len(best[0])):
            best = (prefix, layer)
    return best[1] if best else None


def Units(root):
    for folder, _, files in os.walk(os.path.join(root, "core")):
        for name in sorted(files):
            if name.endswith((".cpp", ".h")):
                full = os.path.join(folder, name)
                yield os.path.relpath(full, root).replace(os.sep, "/"), full


def CallFaults(library, sources):
    """Functions an object uses that an object of a higher layer defines."""
    listing = subprocess.run(["nm", "-A", "-C", library], capture_output=True, text=True).stdout
    defined, used = {}, {}
    for line in listing.splitlines():
        m = re.match(r"[^:]*:([^:]+\.o):\s*(?:[0-9a-f]+)?\s+([A-Za-z])\s+(.*)$", line)
        if not m:
            continue
        obj, kind, name = m.groups()
        if kind == "U":
            used.setdefault(obj, set()).add(name)
        elif kind in "TW":
            defined.setdefault(name, obj)
    faults = []
    for obj, names in sorted(used.items()):
        user = sources.get(obj)
        for name in sorted(names):
            owner = sources.get(defined.get(name))
            if not user or not owner or name in NAMED_NOT_CALLED:
                continue
            lo, hi = LayerOf(user), LayerOf(owner)
            if lo and hi and LAYERS.index(hi) > LAYERS.index(lo):
                faults.append(f"{user} ({lo}) uses {name}, defined in {owner} ({hi})")
    return faults


def main():
    args = sys.argv[1:]
    library = None
    if "--library" in args:
        at = args.index("--library")
        library = args[at + 1]
        del args[at:at + 2]
    root = args[0] if args else os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    faults = []
    members = {layer: [] for layer in LAYERS}
    reaches = {layer: set() for layer in LAYERS}
    units = sorted(Units(root))
    everything = [path for path, _ in units]
    for path, full in units:
        layer = LayerOf(path)
        if layer is None:
            faults.append(f"{path}: in no layer (add it to PLACES in scripts/check_layers.py)")
            continue
        members[layer].append(path)
        with open(full, encoding="utf-8") as f:
            text = f.read()
        for header in INCLUDE.findall(text):
            target = LayerOf(header)
            if target is None:
                faults.append(f"{path}: includes {header}, which is in no layer")
                continue
            if header == "core/emu.h" and not path.startswith("core/emu."):
                faults.append(f"{path}: includes core/emu.h (only the life cycle does; use the small headers)")
            elif LAYERS.index(target) > LAYERS.index(layer):
                faults.append(f"{path} ({layer}) includes {header} ({target}), a layer above it")
            elif target != layer:
                reaches[layer].add(target)

    if library:
        sources = {os.path.basename(p) + ".o": p for p in everything if p.endswith(".cpp")}
        faults += CallFaults(library, sources)

    print("Layers of core/, from the top:")
    for layer in reversed(LAYERS):
        # A folder wholly in the layer is named once, the rest file by file.
        folders = sorted({p.rsplit("/", 1)[0] + "/" for p in members[layer]})
        shown = []
        for folder in folders:
            inside = [p for p in members[layer] if p.rsplit("/", 1)[0] + "/" == folder]
            whole = folder != "core/" and all(LayerOf(p) == layer for p in everything
                                              if p.startswith(folder))
            shown += [folder[len("core/"):]] if whole else [p[len("core/"):] for p in inside]
        below = ", ".join(t for t in reversed(LAYERS) if t in reaches[layer]) or "only its own layer"
        print(f"  {layer:<11} {len(members[layer]):3} files, includes {below}")
        line = "             "
        for name in shown:
            if len(line) + len(name) > 78:
                print(line)
                line = "             "
            line += " " + name
        print(line)
    if faults:
        print(f"\n{len(faults)} include(s) against the layers:")
        for fault in faults:
            print("  " + fault)
        return 1
    print("\nNo unit includes a header of a layer above its own" +
          (", nor uses a function defined above it." if library else "."))
    return 0


if __name__ == "__main__":
    sys.exit(main())
