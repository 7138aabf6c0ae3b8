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
  kx_engine_state_users.py --self-test               # the rules on small trees

The check fails, naming the files,
- when a production file under src/ (not a test, not under a testing folder,
  not in src/engine/core or src/engine/roads) names the state and is not on
  the list: a new user of the whole state;
- when a file on the list no longer names it or is gone: take it off the list
  (--write), so that the list stays the count of what is left;
- when a production file outside the core and the roads includes the whole
  state's header (engine/core/kx_engine_state.h), itself or through any chain
  of includes (a core header included for a helper counts): a pass that
  cannot name the state must not see its declaration either; the same holds
  for core's kx_engine_pass_reach.h, the parts a pass may reach, which every
  build context includes;
- when a service header of the core (the services a pass is handed:
  SERVICE_HEADERS) names the state, reaches its header through its includes,
  or declares a constructor of one parameter that is not explicit: a service
  is made from the record of a pass's reach, holds no state of its own and
  converts from nothing;
- when the list is not sorted or repeats a line;
- when the repository's history shows a commit, after the list's first one,
  that left the list longer than it found it (a file renamed on the list keeps
  its length; read with git when the source folder is a work tree, left out,
  and said so, when it is not).
`--write` only ever drops lines: it refuses when a new user would join.
"""
import collections
import os
import re
import subprocess
import sys

LIST = 'src/engine/kx_engine_state_users.txt'
EXEMPT = ('src/engine/core/', 'src/engine/roads/')
NAME = re.compile(r'\bTkxEngineState\b')
STATE_HEADER = 'engine/core/kx_engine_state.h'
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.MULTILINE)
# The core's header of the parts a pass may reach, which the build context
# includes: held to the rule of the files outside the core.
CONTRACT_HEADERS = ('src/engine/core/kx_engine_pass_reach.h',)
# The core's headers of the services a pass is handed: made from the record of
# a pass's reach, they neither hold the state nor convert from it (nor from
# anything else, implicitly), and reach its header through no include.
SERVICE_HEADERS = (
    'src/engine/core/kx_engine_completion_parts.h',
    'src/engine/core/kx_engine_long_search_services.h',
    'src/engine/core/kx_engine_page_services.h',
    'src/engine/core/kx_engine_ranking_services.h',
)
CLASS = re.compile(r'^\s*(?:class|struct)\s+(\w+)\b[^;]*\{', re.MULTILINE)


def production_files(root):
    """Every production file under src/ outside the core and the roads."""
    found = []
    for folder, dirs, files in os.walk(os.path.join(root, 'src')):
        dirs[:] = sorted(d for d in dirs if d != 'testing')
        for name in sorted(files):
            if not name.endswith(('.h', '.cpp')) or name.endswith('_test.cpp'):
                continue
            path = os.path.relpath(os.path.join(folder, name), root).replace(os.sep, '/')
            if not path.startswith(EXEMPT):
                found.append(path)
    return found


def quoted_includes(root, path):
    """The quoted includes of a file (paths below src/), none when it is gone."""
    try:
        with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
            return INCLUDE.findall(f.read())
    except OSError:
        return []


def chain_to_state(root, path, includes_of):
    """The shortest chain of includes from path to the whole state's header,
    [] when none leads there (path is a file's path from the repository's
    top; includes_of caches each file's includes)."""
    def includes(p):
        if p not in includes_of:
            includes_of[p] = quoted_includes(root, p)
        return includes_of[p]

    came_from = {path: None}
    queue = collections.deque([path])
    while queue:
        current = queue.popleft()
        for include in includes(current):
            if include == STATE_HEADER:
                chain = [include]
                while current != path:
                    chain.insert(0, current[len('src/'):])
                    current = came_from[current]
                return chain
            following = 'src/' + include
            if following not in came_from:
                came_from[following] = current
                queue.append(following)
    return []


def files_reaching_state(root):
    """(file, chain of includes) for each production file outside the core and
    the roads, and each contract header of the core, whose includes reach the
    whole state's header."""
    memo = {}
    found = []
    files = production_files(root) + [p for p in CONTRACT_HEADERS if os.path.exists(os.path.join(root, p))]
    for path in files:
        chain = chain_to_state(root, path, memo)
        if chain:
            found.append((path, chain))
    return found


def strip_comments(text):
    """The text without its // and /* */ comments."""
    text = re.sub(r'/\*.*?\*/', ' ', text, flags=re.DOTALL)
    return re.sub(r'//[^\n]*', '', text)


def implicit_constructors(text):
    """The declarations of the constructors of one parameter (or whose other
    parameters all have defaults) that are not explicit, for each class the
    text defines; copy and move constructors are not conversions."""
    code = strip_comments(text)
    found = []
    for name in CLASS.findall(code):
        pattern = re.compile(r'(^|[;{}:]\s*)((?:explicit\s+)?(?:constexpr\s+)?)' + name + r'\s*\(([^()]*)\)\s*(?=[:{;=]|noexcept)',
                             re.MULTILINE)
        for m in pattern.finditer(code):
            if 'explicit' in m.group(2):
                continue
            params = [p.strip() for p in m.group(3).split(',') if p.strip()]
            if not params or params == ['void']:
                continue
            if any('=' not in p for p in params[1:]):
                continue
            first = re.sub(r'\s+', ' ', params[0])
            if re.fullmatch(r'(const )?' + name + r' ?&{1,2} ?\w*', first):
                continue
            found.append(name + '(' + ', '.join(params) + ')')
    return found


def service_faults(root, headers=SERVICE_HEADERS):
    """(header, what is wrong) for each service header that names the state,
    reaches its header through its includes, or converts implicitly."""
    memo = {}
    faults = []
    for path in headers:
        try:
            with open(os.path.join(root, path), encoding='utf-8', errors='replace') as f:
                text = f.read()
        except OSError:
            faults.append((path, 'is gone: take it off SERVICE_HEADERS in cmake/kx_engine_state_users.py'))
            continue
        if NAME.search(strip_comments(text)):
            faults.append((path, 'names TkxEngineState: make the service of the parts the reach names '
                                 '(TkxPassReach) and keep no state'))
        chain = chain_to_state(root, path, memo)
        if chain:
            faults.append((path, 'sees the whole state through its includes (' + ' -> '.join(chain) + ')'))
        for constructor in implicit_constructors(text):
            faults.append((path, 'converts implicitly through ' + constructor + ': make the constructor explicit'))
    return faults


def production_users(root):
    users = []
    for path in production_files(root):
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


def write_tree(root, files):
    """Writes {path: text} under root, making the folders."""
    for path, text in files.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), 'w', encoding='utf-8') as f:
            f.write(text)


def self_test():
    """The rules on small trees: what counts as a user, an include of the
    state and a contract header that reaches it."""
    import tempfile
    state = '#include "engine/core/kx_engine_state.h"\n'
    cases = [
        # (what the case shows, {path: text}, (users, files reaching the state with their chains))
        ('a pass that names the state is a user',
         {'src/engine/spans/kx_a.cpp': 'void f(TkxEngineState& e);\n'}, (['src/engine/spans/kx_a.cpp'], [])),
        ('a longer name is not the state',
         {'src/engine/spans/kx_a.cpp': 'TkxEngineStateView v;\n'}, ([], [])),
        ('core, roads, tests and testing folders may name it and include it',
         {'src/engine/core/kx_a.h': 'struct TkxEngineState;\n' + state, 'src/engine/roads/kx_b.cpp': state,
          'src/engine/spans/kx_c_test.cpp': 'TkxEngineState e;\n' + state,
          'src/engine/kit/testing/kx_d.h': 'TkxEngineState e;\n' + state}, ([], [])),
        ('a pass that includes the state itself',
         {'src/engine/chain/kx_a.cpp': state}, ([], [('src/engine/chain/kx_a.cpp', ['engine/core/kx_engine_state.h'])])),
        ('a kit header that reaches it through a core header',
         {'src/engine/kit/kx_kit_a.h': '#include "engine/core/kx_b.h"\n', 'src/engine/core/kx_b.h': state},
         ([], [('src/engine/kit/kx_kit_a.h', ['engine/core/kx_b.h', 'engine/core/kx_engine_state.h'])])),
        ('two steps through the kit, past a cycle',
         {'src/engine/spans/kx_a.cpp': '#include "engine/kit/kx_kit_b.h"\n',
          'src/engine/kit/kx_kit_b.h': '#include "engine/spans/kx_a.cpp"\n#include "engine/core/kx_c.h"\n',
          'src/engine/core/kx_c.h': state},
         ([], [('src/engine/kit/kx_kit_b.h', ['engine/core/kx_c.h', 'engine/core/kx_engine_state.h']),
               ('src/engine/spans/kx_a.cpp', ['engine/kit/kx_kit_b.h', 'engine/core/kx_c.h',
                                              'engine/core/kx_engine_state.h'])])),
        ('the record of the parts is held to the rule though it is core',
         {'src/engine/core/kx_engine_pass_reach.h': '#include "engine/core/kx_d.h"\n', 'src/engine/core/kx_d.h': state},
         ([], [('src/engine/core/kx_engine_pass_reach.h', ['engine/core/kx_d.h', 'engine/core/kx_engine_state.h'])])),
        ('a commented-out or angle-bracket include leads nowhere',
         {'src/engine/kit/kx_kit_a.h': '// #include "engine/core/kx_engine_state.h"\n#include <engine/core/kx_engine_state.h>\n'},
         ([], [])),
        ('a file of another deliverable counts too',
         {'src/host/kx_h.cpp': '#include "engine/core/kx_e.h"\n', 'src/engine/core/kx_e.h': state},
         ([], [('src/host/kx_h.cpp', ['engine/core/kx_e.h', 'engine/core/kx_engine_state.h'])])),
    ]
    failures = 0
    for note, files, expected in cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            got = (production_users(root), files_reaching_state(root))
            if got != expected:
                failures += 1
                print(f'{note}: expected {expected}, got {got}')
    service = 'src/engine/core/kx_engine_x_services.h'
    service_cases = [
        # (what the case shows, {path: text}, faults as (path, the fault's first words))
        ('services made of the reach, explicitly, pass',
         {service: '#include "engine/core/kx_engine_pass_reach.h"\n// Never made of TkxEngineState.\nclass TkxXServices {\n public:\n'
                   '  explicit TkxXServices(const TkxPassReach& reach);\n  TkxXServices(const TkxXServices&) = default;\n'
                   '  TkxXServices(const TkxPassReach& a, int b);\n};\n',
          'src/engine/core/kx_engine_pass_reach.h': ''}, []),
        ('a service that converts from the state',
         {service: 'class TkxXServices {\n public:\n  TkxXServices(TkxEngineState& e);  // NOLINT\n};\n'},
         [(service, 'names TkxEngineState'), (service, 'converts implicitly through TkxXServices(TkxEngineState& e)')]),
        ('a service that converts from anything else, or with defaults after the first',
         {service: 'struct TkxXServices {\n  TkxXServices(const TkxPassReach& r, int limit = 3) : m(r) {}\n};\n'},
         [(service, 'converts implicitly through TkxXServices(const TkxPassReach& r, int limit = 3)')]),
        ('a service that holds the state',
         {service: 'class TkxXServices {\n  TkxEngineState* m_engine;\n};\n'},
         [(service, 'names TkxEngineState')]),
        ('a service that sees the state through a core header',
         {service: '#include "engine/core/kx_y.h"\n', 'src/engine/core/kx_y.h': state},
         [(service, 'sees the whole state through its includes')]),
        ('a service header that is gone', {}, [(service, 'is gone')]),
    ]
    for note, files, expected in service_cases:
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, files)
            got = [(path, fault) for path, fault in service_faults(root, (service,))]
            matched = len(got) == len(expected) and all(
                g[0] == e[0] and g[1].startswith(e[1]) for g, e in zip(got, expected))
            if not matched:
                failures += 1
                print(f'{note}: expected {expected}, got {got}')
    print('self-test:', 'failed' if failures else 'passed')
    return 1 if failures else 0


def main(argv):
    if len(argv) == 2 and argv[1] == '--self-test':
        return self_test()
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
    for path, chain in files_reaching_state(root):
        failed = True
        print(f'{path} sees the whole state through its includes ({" -> ".join(chain)}): include the headers of '
              'the parts it reads (engine/core/kx_engine_pass_reach.h names them all) and declare what takes the '
              'state with its forward declaration (engine/core/kx_engine_state_types.h)')
    for path, fault in service_faults(root):
        failed = True
        print(f'{path} {fault}')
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
