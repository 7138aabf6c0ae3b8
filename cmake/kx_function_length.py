#!/usr/bin/env python3
"""Checks that no function of the project's C++ sources is longer than 150
lines, from the first line of its head to its closing brace.

  kx_function_length.py <source folder> [--limit N]   # the check (src, bench and tools)
  kx_function_length.py --self-test

A long function is split into named steps or helpers of its file, or, where
it is a series of ordered rules, into a table of named rules (as the key rules
of kx_engine_keys.cpp). A table of data is no function: an initializer at
namespace or class scope is not counted, whatever its length.

The reading is lexical, not a compiler's: comments, string and character
literals (raw strings too) and preprocessor lines are blanked first; then a
brace at namespace or class scope opens a function body when what precedes it
since the last declaration is a function head: a closing parenthesis (the
parameters, noexcept(...), a test macro's arguments), a qualifier after them
(const, override, final, noexcept, mutable, try), a trailing return type, or
a constructor's member initializers. Everything inside a body (lambdas, local
classes) belongs to the function. Exits 1 and lists each function over the
limit, longest first.
"""
import os
import re
import sys

SUFFIXES = ('.h', '.hpp', '.cpp', '.cc')
FOLDERS = ('src', 'bench', 'tools')
LIMIT = 150

SCOPE_HEAD = re.compile(r'(?:^|[\s;}>])(?:namespace|class|struct|union|enum)\b[^()]*$|\bextern\s*$')
ACCESS_LABEL = re.compile(r'^\s*(?:public|private|protected)\s*:(?!:)')
QUALIFIER_END = re.compile(r'\b(?:const|override|final|noexcept|mutable|try|volatile)\s*$|&&?\s*$')


LEXEMES = re.compile(
    r'(?:u8|u|U|L)?R"([^()\\\s]{0,16})\(.*?\)\1"'  # a raw string
    r'|//[^\n]*'  # a line comment
    r'|/\*.*?\*/'  # a block comment
    r'|"(?:\\.|[^"\\\n])*"'  # a string
    r"|(?:u8|u|U|L)?(?<![0-9A-Fa-f])'(?:\\.|[^'\\\n])*'"  # a character (a quote after a digit separates digits)
    r'|(?m:^[ \t]*#(?:[^\n]*\\\n)*[^\n]*)',  # a preprocessor line and its continuations
    re.DOTALL)


def blank(text):
    """The text with comments, literals and preprocessor lines turned to
    spaces, line breaks kept."""
    return LEXEMES.sub(lambda m: re.sub(r'[^\n]', ' ', m.group()), text)


def top_level_colon_after_parameters(head):
    """Whether a single ':' follows the first top-level ')' of the head (a
    constructor's member initializers)."""
    depth = 0
    closed = False
    i = 0
    while i < len(head):
        c = head[i]
        if c in '([':
            depth += 1
        elif c in ')]':
            depth -= 1
            if depth == 0 and c == ')':
                closed = True
        elif c == ':' and depth == 0 and closed:
            if head.startswith('::', i):
                i += 2
                continue
            return True
        i += 1
    return False


def classify(head):
    """'scope', 'function', 'member' (a brace of a member initializer) or
    'data' for the head before a brace at namespace or class scope."""
    h = ' '.join(head.split())
    if SCOPE_HEAD.search(h) or h == '':
        return 'scope' if (SCOPE_HEAD.search(h) or h == '') else 'data'
    if top_level_colon_after_parameters(h) and not re.search(r'(?<![=!<>])=(?!=)', h.split(':', 1)[0]):
        # Foo::Foo(int a) : m_a{a}, m_b(2) {  -- the body follows a ')' or a '}'.
        return 'function' if h.endswith((')', '}')) or QUALIFIER_END.search(h) else 'member'
    if 'operator' in h and ')' in h:
        return 'function'
    if re.search(r'(?<![=!<>])=(?![=])', h):
        return 'data'
    if h.endswith(')') or QUALIFIER_END.search(h):
        return 'function' if ')' in h else 'data'
    if '->' in h and ')' in h:
        return 'function'
    return 'data'


def functions(text):
    """(length in lines, first line, name) of each function body."""
    text = blank(text)
    line_of = []
    line = 1
    for c in text:
        line_of.append(line)
        if c == '\n':
            line += 1
    found = []
    stack = []  # 'scope', 'data', 'member', 'block' or ('function', first line, name)
    head_start = 0
    for m in re.finditer(r'[{};]', text):
        c, pos = m.group(), m.start()
        in_body = any(frame != 'scope' for frame in stack)
        if c == ';':
            if not in_body:
                head_start = pos + 1
            continue
        if c == '{':
            if in_body:
                stack.append('block')
                continue
            head = text[head_start:pos]
            # An access label of a class body is no part of what follows it.
            label = ACCESS_LABEL.match(head)
            while label:
                head_start += label.end()
                head = head[label.end():]
                label = ACCESS_LABEL.match(head)
            kind = classify(head)
            if kind == 'function':
                first = head_start + (len(head) - len(head.lstrip()))
                names = re.findall(r'((?:[~\w:]*operator\s*[^\s(]+)|[~\w:]+)\s*\(', ' '.join(head.split()))
                stack.append(('function', line_of[min(first, len(text) - 1)], names[0] if names else '?'))
            else:
                stack.append(kind)
            if kind != 'member':
                head_start = pos + 1
            continue
        # '}'
        if not stack:
            head_start = pos + 1
            continue
        frame = stack.pop()
        if isinstance(frame, tuple):
            found.append((line_of[pos] - frame[1] + 1, frame[1], frame[2]))
        if frame != 'member' and not any(f != 'scope' for f in stack):
            head_start = pos + 1
    return found


def long_functions(root, limit):
    rows = []
    for folder in FOLDERS:
        for base, dirs, files in os.walk(os.path.join(root, folder)):
            dirs[:] = sorted(d for d in dirs if not d.startswith(('build', '.')))
            for name in sorted(files):
                if not name.endswith(SUFFIXES):
                    continue
                path = os.path.join(base, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    text = f.read()
                for length, first, function in functions(text):
                    if length > limit:
                        rows.append((length, os.path.relpath(path, root), first, function))
    return sorted(rows, key=lambda r: (-r[0], r[1], r[2]))


def self_test():
    body = lambda n: ''.join(f'  x += {i};\n' for i in range(n))
    cases = [
        ('a plain function: head and closing brace count', 'int f(int x) {\n' + body(3) + '  return x;\n}\n',
         [(6, 1, 'f')]),
        ('braces in comments, strings, characters and raw strings',
         'void g() {\n  // }\n  /* { */ const char* s = "}{";\n  char c = \'{\';\n'
         '  auto r = R"x(})x";\n}\n', [(6, 1, 'g')]),
        ('a lambda and a local class belong to their function',
         'void h() {\n  auto l = [](int a) {\n    return a;\n  };\n  struct Local { int f() { return 1; } };\n}\n',
         [(6, 1, 'h')]),
        ('a table of data is no function', 'constexpr Row rows[] = {\n  {"a", 1},\n  {"b", 2},\n};\n', []),
        ('namespaces, classes and their member functions',
         'namespace kx {\nclass A : public B {\n public:\n  int f() const {\n    return 1;\n  }\n'
         '  std::function<void()> m_f{};\n  int m_x{0};\n};\n}  // namespace kx\n',
         [(3, 4, 'f')]),
        ('a constructor with braced member initializers',
         'A::A(int a)\n    : m_a{a},\n      m_b(a) {\n  go();\n}\nB::B() : m_c(1), m_d{2} {\n  go();\n}\n',
         [(5, 1, 'A::A'), (3, 6, 'B::B')]),
        ('qualifiers, noexcept, a trailing return type and a test macro',
         'auto f() -> int {\n  return 1;\n}\nvoid g() noexcept(true) {\n}\nvoid h() && {\n}\n'
         'TEST_F(Suite, Name) {\n  run();\n}\n',
         [(3, 1, 'f'), (2, 4, 'g'), (2, 6, 'h'), (3, 8, 'TEST_F')]),
        ('an operator and a preprocessor line with a brace',
         '#define OPEN {\nbool operator==(const A& a, const A& b) {\n  return true;\n}\n', [(3, 2, 'operator==')]),
        ('a digit separator is no quote', 'int k() {\n  return 1\'000;\n}\n', [(3, 1, 'k')]),
        ('prefixed characters', 'char16_t m() {\n  return u\'{\' + U\'}\' + L\'{\';\n}\n', [(3, 1, 'm')]),
    ]
    failed = 0
    for note, text, expected in cases:
        got = functions(text)
        if got != expected:
            print(f'self-test: {note}: got {got}, expected {expected}')
            failed += 1
    # The limit: a function of exactly the limit passes, one line more fails.
    for lines, over in ((LIMIT, False), (LIMIT + 1, True)):
        text = 'void f() {\n' + body(lines - 2) + '}\n'
        if (functions(text)[0][0] > LIMIT) != over:
            print(f'self-test: a function of {lines} lines is {"not " if over else ""}over the limit')
            failed += 1
    print('self-test: ' + ('failed' if failed else 'passed'))
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ['--self-test']:
        return self_test()
    if len(argv) not in (2, 4) or (len(argv) == 4 and argv[2] != '--limit'):
        print(__doc__)
        return 2
    limit = int(argv[3]) if len(argv) == 4 else LIMIT
    rows = long_functions(argv[1], limit)
    for length, path, first, name in rows:
        print(f'{path}:{first}: {name} is {length} lines (at most {limit})')
    if rows:
        print(f'{len(rows)} functions over {limit} lines: split them into named steps, helpers or a table of rules')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
