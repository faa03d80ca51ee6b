#!/usr/bin/env python3
"""Host instructions per frame by subsystem, for the "where the time goes"
table of docs/performance.md.

    scripts/time_by_subsystem.py [--build DIR] [--roms DIR] [GAME ...]

Each game (a path, or "demo" for the built-in demo; default: the demo,
demos/max-300.nes, demos/rastesam4.nes and
demos/quantum_disco_brothers_by_wAMMA.nes of the test cartridge folder) runs
under callgrind for 100 and for 600 frames with sound at 48000 Hz, quality 1;
the self cost of every function, grouped by the directory of its source file,
is differenced and divided by 500, so start-up and loading drop out. Needs
valgrind (callgrind_annotate)."""
import argparse
import collections
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

ROWS = ['CPU', 'picture (core/ppu)', 'sound (core/sound)', 'boards (core/boards)', 'memset', 'memcpy',
        'rest of core', 'other']


def subsystem(path, function):
    path = '/' + path   # callgrind_annotate shortens paths under the current directory
    if '/include/' in path and re.search(r'Fir|Filter|Render|Apu|Sound', function):
        return 'sound (core/sound)'
    if '/include/' in path and re.search(r'Ppu|Draw|Tile|Sprite', function):
        return 'picture (core/ppu)'
    if path.endswith('core/cpu.cpp'):
        return 'CPU'
    for part, row in (('/core/ppu/', 'picture (core/ppu)'), ('/core/sound/', 'sound (core/sound)'),
                      ('/core/boards/', 'boards (core/boards)')):
        if part in path:
            return row
    if 'memset' in path or 'memset' in function:
        return 'memset'
    if 'memmove' in path or 'memcpy' in function:
        return 'memcpy'
    return 'rest of core' if '/core/' in path else 'other'


def grouped(out_file):
    text = subprocess.run(['callgrind_annotate', '--inclusive=no', '--auto=no', '--threshold=100', out_file],
                          capture_output=True, text=True, check=True).stdout
    counts = collections.Counter()
    for line in text.splitlines():
        m = re.match(r'\s*([\d,]+)\s+(?:\([^)]*\)\s+)?(\S.*?):(.*)$', line)
        if not m or 'PROGRAM TOTALS' in line:
            continue
        counts[subsystem(m.group(2), m.group(3))] += int(m.group(1).replace(',', ''))
    return counts


def run(runner, game, frames, directory):
    out = os.path.join(directory, '%s.%d' % (os.path.basename(game or 'demo'), frames))
    args = ['valgrind', '--tool=callgrind', '--callgrind-out-file=' + out, runner]
    if game:
        args.append(game)
    args += ['--frames', str(frames), '--sound-rate', '48000', '--sound-quality', '1']
    subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    return grouped(out)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument('--build', default=os.path.join(root, 'build'))
    parser.add_argument('--roms', default=os.path.join(root, '..', 'shared', 'testroms'))
    parser.add_argument('games', nargs='*')
    a = parser.parse_args()
    games = a.games or ['demo'] + [os.path.join(a.roms, 'demos', g) for g in
                                   ('max-300.nes', 'rastesam4.nes', 'quantum_disco_brothers_by_wAMMA.nes')]
    games = ['' if g == 'demo' else g for g in games]
    runner = os.path.join(a.build, 'runner', 'zorven-run')
    with tempfile.TemporaryDirectory() as directory, ThreadPoolExecutor(max_workers=4) as pool:
        jobs = [(pool.submit(run, runner, g, 100, directory), pool.submit(run, runner, g, 600, directory))
                for g in games]
        per_frame = [{k: (long.result()[k] - short.result()[k]) / 500 for k in ROWS} for short, long in jobs]
    names = [os.path.basename(g) if g else 'built-in demo' for g in games]
    print('| subsystem | ' + ' | '.join(names) + ' |')
    print('|---|' + '---|' * len(names))
    for k in ROWS:
        print('| %s | %s |' % (k, ' | '.join('%.0f k' % (p[k] / 1000) for p in per_frame)))
    print('| total | %s |' % ' | '.join('%.3f M' % (sum(p.values()) / 1e6) for p in per_frame))
    return 0


if __name__ == '__main__':
    sys.exit(main())
