#!/usr/bin/env python3
"""Checks that the engine's pass folders include each other in one order.

The passes are one library per folder (kx_engine_passes_<folder>), made of the
folders named in src/engine/kx_engine_pass_order.txt, lowest first, each on the
folders before it: a production file of a pass
folder (not a test, not under a testing folder) may include the headers of its
own folder and of the folders before it in the list, and of the kit, core and
models below them all, never a header of a folder after it, nor of the roads.
The list file also names, one `allow <file> <header>` line each, the includes
against that order that are still there; that part only shrinks: a listed
include that is gone fails the check until its line is taken off.

  kx_engine_pass_order.py <source folder>

Exits 0 when every include keeps the order, 1 naming each one that does not.
"""
import os
import re
import sys

LIST = 'src/engine/kx_engine_pass_order.txt'
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/(\w+)/([\w.]+)"')
BELOW = {'core', 'kit', 'models'}


def read_list(root):
    order, allowed = [], set()
    with open(os.path.join(root, LIST), encoding='utf-8') as f:
        for number, line in enumerate(f, 1):
            words = line.split('#', 1)[0].split()
            if not words:
                continue
            if words[0] == 'allow' and len(words) == 3:
                allowed.add((words[1], words[2]))
            elif len(words) == 1:
                order.append(words[0])
            else:
                raise SystemExit(f'{LIST}:{number}: neither a folder nor "allow <file> <header>": {line.strip()}')
    return order, allowed


def includes_against_order(root, order):
    rank = {folder: i for i, folder in enumerate(order)}
    found = []
    engine = os.path.join(root, 'src', 'engine')
    for folder in order:
        path = os.path.join(engine, folder)
        if not os.path.isdir(path):
            raise SystemExit(f'{LIST} names {folder}, which is not a folder of src/engine')
        for name in sorted(os.listdir(path)):
            if not name.endswith(('.h', '.cpp')) or name.endswith('_test.cpp'):
                continue
            source = f'src/engine/{folder}/{name}'
            with open(os.path.join(path, name), encoding='utf-8', errors='replace') as f:
                for line in f:
                    m = INCLUDE.match(line)
                    if not m or m.group(1) == folder or m.group(1) in BELOW:
                        continue
                    target = m.group(1)
                    if target not in rank or rank[target] > rank[folder]:
                        found.append((source, f'src/engine/{target}/{m.group(2)}'))
    return found


def main(argv):
    if len(argv) != 2:
        print(__doc__)
        return 2
    root = argv[1]
    order, allowed = read_list(root)
    engine = os.path.join(root, 'src', 'engine')
    unlisted = sorted(d for d in os.listdir(engine)
                      if os.path.isdir(os.path.join(engine, d)) and d not in order and d not in BELOW | {'roads'})
    found = includes_against_order(root, order)
    new = [pair for pair in found if pair not in allowed]
    gone = sorted(pair for pair in allowed if pair not in found)
    failed = False
    if unlisted:
        failed = True
        print(f'{LIST} does not place these engine folders: ' + ', '.join(unlisted))
    if new:
        failed = True
        print('These includes go against the pass folders\' order (' + ' < '.join(order) + '): move what both '
              'need down (to the kit, or to the lower folder), or reverse the call:\n  ' +
              '\n  '.join(f'{s} includes {t}' for s, t in new))
    if gone:
        failed = True
        print(f'These includes allowed by {LIST} are gone: take their lines off:\n  ' +
              '\n  '.join(f'allow {s} {t}' for s, t in gone))
    if not failed:
        print(f'the {len(order)} pass folders include each other in one order'
              + (f', but for {len(allowed)} allowed includes' if allowed else ''))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
