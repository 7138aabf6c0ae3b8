#!/usr/bin/env python3
"""Checks that no two test files of one test program define a file-local
function or class of the same name.

The test programs are built in unity batches (VIRELUNE_TEST_UNITY_BATCH): the
test files of a batch are one unit, and which files share one follows their
sorted names. Two definitions of one name in a batch stop the build, but a
helper of another file with other parameters only joins the overload set, and
a call can then bind to it without a word. This check reads the objects of
every test program (nm for the functions, addr2line and the objects' line
tables for the test file each comes from) and fails when a function or class
declared in an unnamed namespace is defined by two test files of the program,
whatever the batches are today.

  kx_test_local_names.py <build folder>

Exits 0 when the names are unique (or the objects carry no line tables to tell
the files apart, which it says), 1 when some are not, listing them.
"""
import collections
import json
import os
import re
import subprocess
import sys

ANON = '(anonymous namespace)::'
NAME = re.compile(r'[A-Za-z_~]\w*')


def local_name(symbol):
    """The name a test file declares in its unnamed namespace for this function
    symbol, or None: the function itself or the class it is a member of, not a
    library template instantiated over such a class."""
    path = symbol.replace(ANON, '@')
    for _ in range(8):  # template arguments, innermost first
        path = re.sub(r'<[^<>]*>', '', path)
    path = path.split('(')[0]
    if '@' not in path:
        return None
    name = NAME.match(path.rsplit('@', 1)[1])
    if not name:
        return None  # a lambda or an operator
    name = name.group(0)
    # What gtest generates for TEST, TEST_F and TEST_P.
    if name.endswith('_Test') or name.startswith('gtest_'):
        return None
    return name


def program_names(objects):
    """name -> the test files that define it, and whether line tables were seen."""
    names = collections.defaultdict(set)
    attributed = False
    for obj in objects:
        if not os.path.exists(obj):
            continue  # a program this build has not made
        out = subprocess.run(['nm', '-C', '--defined-only', obj], capture_output=True, text=True, check=True).stdout
        wanted = {}
        for line in out.splitlines():
            parts = line.split(' ', 2)
            if len(parts) != 3 or parts[1] not in 'tT':
                continue
            name = local_name(parts[2])
            if name:
                wanted.setdefault(parts[0], name)
        if not wanted:
            continue
        addresses = sorted(wanted)
        where = subprocess.run(['addr2line', '-e', obj, '-j', '.text'] + addresses, capture_output=True, text=True,
                               check=True).stdout.splitlines()
        for address, place in zip(addresses, where):
            source = place.rsplit(':', 1)[0]
            if source and source != '??':
                attributed = True
            if source.endswith('_test.cpp'):
                names[wanted[address]].add(os.path.basename(source))
    return names, attributed


def main(argv):
    if len(argv) != 2:
        print('usage: kx_test_local_names.py <build folder>', file=sys.stderr)
        return 2
    # The objects the build has now (compile_commands.json), not those an
    # earlier batch size left behind.
    try:
        with open(os.path.join(argv[1], 'compile_commands.json')) as f:
            commands = json.load(f)
    except OSError:
        print('no compile_commands.json in ' + argv[1], file=sys.stderr)
        return 2
    programs = collections.defaultdict(list)
    for c in commands:
        out = c.get('output') or (re.search(r' -o (\S+)', c.get('command', '')) or [None, ''])[1]
        m = re.search(r'CMakeFiles/(\w+_tests)\.dir/', out)
        if m and 'cmake_pch' not in out:
            programs[m.group(1)].append(os.path.join(c['directory'], out))
    clashes = 0
    attributed_any = False
    for program, objects in sorted(programs.items()):
        names, attributed = program_names(sorted(objects))
        attributed_any = attributed_any or attributed
        for name, files in sorted(names.items()):
            if len(files) > 1:
                clashes += 1
                print('%s: %s is defined in %s' % (program, name, ', '.join(sorted(files))))
    if not attributed_any:
        print('the objects carry no line tables: file-local names not checked')
        return 0
    if clashes:
        print('%d file-local names defined in more than one test file of a program: give each its own '
              'name, or put a shared one into the folder\'s testing harness (docs/building-and-testing.md)' % clashes)
        return 1
    print('file-local names of the test files: each defined by one file of its program')
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
