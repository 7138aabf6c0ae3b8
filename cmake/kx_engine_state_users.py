#!/usr/bin/env python3
"""Checks that the list of production files that still name the whole engine
state (`TkxEngineState`) outside the engine's core and roads only shrinks.

A pass is moving to a narrow contract (the lookup's facts read-only, the
services it reads, the list it works on): a file that no longer needs the
whole state leaves the list, and no file joins it. The list is
src/engine/kx_engine_state_users.txt, one path a line (from the repository's
top), sorted.

  kx_engine_state_users.py <source folder>           # the check
  kx_engine_state_users.py <source folder> --write   # rewrite the list after a file left it

The check fails, naming the files,
- when a production file under src/ (not a test, not under a testing folder,
  not in src/engine/core or src/engine/roads) names the state and is not on
  the list: a new user of the whole state;
- when a file on the list no longer names it or is gone: take it off the list
  (--write), so that the list stays the count of what is left;
- when the list is not sorted or repeats a line;
- when the repository's history shows a commit, after the list's first one,
  that left the list longer than it found it (a file renamed on the list keeps
  its length; read with git when the source folder is a work tree, left out,
  and said so, when it is not).
`--write` only ever drops lines: it refuses when a new user would join.
"""
import os
import re
import subprocess
import sys

LIST = 'src/engine/kx_engine_state_users.txt'
EXEMPT = ('src/engine/core/', 'src/engine/roads/')
NAME = re.compile(r'\bTkxEngineState\b')


def production_users(root):
    users = []
    for folder, dirs, files in os.walk(os.path.join(root, 'src')):
        dirs[:] = sorted(d for d in dirs if d != 'testing')
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')) or name.endswith('_test.cpp'):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
            if path.startswith(EXEMPT):
                continue
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                if NAME.search(f.read()):
                    users.append(path)
    return sorted(users)


def read_list(root):
    with open(os.path.join(root, LIST), encoding='utf-8') as f:
        return [line.strip() for line in f if line.strip() and not line.startswith('#')]


def header(root):
    with open(os.path.join(root, LIST), encoding='utf-8') as f:
        return [line for line in f if line.startswith('#')]


def commits_that_grew_the_list(root):
    """The commits after the list's first one that left it longer than they
    found it (a file renamed on the list keeps its length), each with the
    number of lines it added; None when there is no git history to read."""
    try:
        log = subprocess.run(['git', '-C', root, 'log', '--reverse', '--format=@@commit %h', '-p', '--unified=0',
                              '--', LIST], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    grown = []
    commits = []
    for line in log.splitlines():
        if line.startswith('@@commit '):
            commits.append([line.split()[1], 0])
            continue
        if len(commits) < 2 or line.startswith(('+++', '---')):
            continue
        entry = line[1:].strip()
        if not entry or entry.startswith('#'):
            continue
        if line.startswith('+'):
            commits[-1][1] += 1
        elif line.startswith('-'):
            commits[-1][1] -= 1
    for commit, net in commits[1:]:
        if net > 0:
            grown.append((commit, net))
    return grown


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    root = argv[1]
    users = production_users(root)
    listed = read_list(root)
    new = [p for p in users if p not in listed]
    gone = [p for p in listed if p not in users]
    if len(argv) > 2 and argv[2] == '--write':
        if new:
            print('not written: files that are not on the list name TkxEngineState:\n  ' + '\n  '.join(new))
            return 1
        with open(os.path.join(root, LIST), 'w', encoding='utf-8') as f:
            f.writelines(header(root))
            f.writelines(p + '\n' for p in users)
        print(f'{LIST}: {len(users)} files ({len(gone)} left it)')
        return 0

    failed = False
    if new:
        failed = True
        print('These production files name TkxEngineState and are not on ' + LIST + ': give the pass the facts, '
              'services and list it works on instead of the whole state:\n  ' + '\n  '.join(new))
    if gone:
        failed = True
        print('These files on ' + LIST + ' no longer name TkxEngineState (or are gone): take them off '
              '(cmake/kx_engine_state_users.py <source folder> --write):\n  ' + '\n  '.join(gone))
    if listed != sorted(set(listed)):
        failed = True
        print(LIST + ' is not sorted or repeats a line')
    grown = commits_that_grew_the_list(root)
    if grown is None:
        print('no git history here: whether the list only shrank is not checked')
    elif grown:
        failed = True
        print('The list only shrinks, but these commits made it longer:\n  ' +
              '\n  '.join(f'{c} (+{n})' for c, n in grown))
    if not failed:
        print(f'{len(users)} production files outside the engine\'s core and roads name TkxEngineState')
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
