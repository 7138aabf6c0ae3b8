#!/usr/bin/env python3
"""Checks that the files of a layer include no header of a folder above it.

  kx_include_layers.py --src <src folder> --layer <folder> --may <folder...> [--stamp <file>]
  kx_include_layers.py --self-test

Every file below <src>/<layer> (.h, .cpp, .h.in) is read, and every quoted
include whose first part names a folder of <src> ("common/kx_text.h" names
src/common) must name one of the --may folders. Includes in angle brackets
(the system's, Qt's, fcitx5's) and quoted ones of no folder of <src> are not
this check's business; an include inside a comment is still read, since a
commented-out include is one edit away from a real one.

Exits 0 and touches the stamp when the layer is clean; exits 1 and lists each
file, line and include when it is not.
"""
import argparse
import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
SUFFIXES = ('.h', '.cpp', '.h.in')


def upward_includes(src, layer, may):
    """(path, line number, include) for each include of a folder of src that
    the layer may not include."""
    folders = {name for name in os.listdir(src) if os.path.isdir(os.path.join(src, name))}
    allowed = set(may)
    found = []
    for root, dirs, files in os.walk(os.path.join(src, layer)):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SUFFIXES):
                continue
            path = os.path.join(root, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    match = INCLUDE.match(line)
                    if not match:
                        continue
                    first = match.group(1).split('/')[0]
                    if first in folders and first not in allowed:
                        found.append((os.path.relpath(path, src), number, match.group(1)))
    return found


def self_test():
    """The rule on a small tree: what counts as upward and what does not."""
    cases = [
        # (file below src/platform, its text, upward includes expected)
        ('kx_a.h', '#include "platform/kx_b.h"\n#include <vector>\n', []),
        ('kx_a.cpp', '#include "common/kx_text.h"\n', [('platform/kx_a.cpp', 1, 'common/kx_text.h')]),
        ('qt/kx_q.cpp', '  #  include "tray/qt/kx_w.h"\n', [('platform/qt/kx_q.cpp', 1, 'tray/qt/kx_w.h')]),
        ('kx_c.h', '// #include "host/kx_h.h"\n', []),  # not at the line's start
        ('kx_d.h', '#include "testfrontend_public.h"\n#include "nowhere/kx_x.h"\n', []),
        ('kx_e.h.in', '\n\n#include "ipc/kx_ipc_client.h"\n', [('platform/kx_e.h.in', 3, 'ipc/kx_ipc_client.h')]),
        ('kx_f.txt', '#include "common/kx_text.h"\n', []),  # not a source file
    ]
    failures = 0
    for file, text, expected in cases:
        with tempfile.TemporaryDirectory() as src:
            for folder in ('platform', 'platform/qt', 'common', 'tray', 'host', 'ipc'):
                os.makedirs(os.path.join(src, folder), exist_ok=True)
            with open(os.path.join(src, 'platform', file), 'w', encoding='utf-8') as f:
                f.write(text)
            got = upward_includes(src, 'platform', ['platform'])
            if got != expected:
                failures += 1
                print(f'{file}: expected {expected}, got {got}')
    print('self-test:', 'failed' if failures else 'passed')
    return 1 if failures else 0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--src')
    parser.add_argument('--layer')
    parser.add_argument('--may', nargs='*', default=[])
    parser.add_argument('--stamp')
    parser.add_argument('--self-test', action='store_true')
    args = parser.parse_args()
    if args.self_test:
        return self_test()
    if not args.src or not args.layer:
        parser.error('--src and --layer are needed')
    found = upward_includes(args.src, args.layer, [args.layer] + args.may)
    if found:
        may = ', '.join(sorted(set([args.layer] + args.may)))
        print(f'src/{args.layer} may include only {may}; these files include a folder above it:')
        for path, number, include in found:
            print(f'  src/{path}:{number}: #include "{include}"')
        return 1
    if args.stamp:
        os.makedirs(os.path.dirname(args.stamp), exist_ok=True)
        with open(args.stamp, 'w', encoding='utf-8') as f:
            f.write('clean\n')
    return 0


if __name__ == '__main__':
    sys.exit(main())
