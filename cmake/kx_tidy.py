#!/usr/bin/env python3
"""Runs clang-tidy (the checks of the top .clang-tidy) over the project's C++
units and compares the findings with the committed baseline.

  kx_tidy.py check ROOT BUILD [--all | --changed FILE...] [--jobs N]
  kx_tidy.py update ROOT BUILD [--jobs N]     # rewrite the baseline from every unit
  kx_tidy.py shrinks OLD NEW                  # the baseline may only shrink
  kx_tidy.py --self-test

The source files come on standard input, one a line relative to ROOT (the
files scripts/format covers: src/, tools/ and bench/ without the generated
tables); BUILD is a configured tree whose compile_commands.json names the
units. A test file compiles inside a unity batch, so it is checked alone with
its batch's command. A changed header is checked through a unit that includes
it: its own .cpp, else the first unit that includes it by name.

The baseline (.clang-tidy-baseline at ROOT) holds today's findings as counts:
file, check, count, tab-separated. A finding beyond its file's count for its
check fails the run and is printed in full; a count the run stays below is
reported so that the baseline can shrink (kx_tidy.py update). Counts, not lines,
so that an edit elsewhere in a file moves nothing.
"""
import collections
import concurrent.futures
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

BASELINE = ".clang-tidy-baseline"
FINDING = re.compile(r"^(/[^:\n]+):(\d+):(\d+): (warning|error): (.*?) \[([\w.,-]+)\]$", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
PCH_SUFFIX = "cmake_pch.hxx"

Finding = collections.namedtuple("Finding", "file line column check message")


# ---- the units -------------------------------------------------------------

def unity_members(path):
    """The sources a CMake unity batch includes, as absolute paths."""
    with open(path, encoding="utf-8") as f:
        return [os.path.normpath(p) for p in INCLUDE.findall(f.read()) if os.path.isabs(p)]


def clang_arguments(arguments, pch_dir):
    """A GCC command line of the tree made fit for clang-tidy: the compiler's
    own precompiled header is of GCC's format, so the header it was made from
    is copied beside the database and included instead."""
    out = []
    i = 0
    while i < len(arguments):
        a = arguments[i]
        if a == "-include" and i + 1 < len(arguments) and arguments[i + 1].endswith(PCH_SUFFIX):
            header = arguments[i + 1]
            name = os.path.basename(os.path.dirname(header)).replace(".dir", "") + "_pch.h"
            copy = os.path.join(pch_dir, name)
            if not os.path.exists(copy) and os.path.exists(header):
                with open(header, encoding="utf-8") as src, open(copy, "w", encoding="utf-8") as dst:
                    dst.write(src.read())
            out += ["-include", copy]
            i += 2
            continue
        if a != "-Winvalid-pch":
            out.append(a)
        i += 1
    return out


def unit_commands(build, tidy_dir):
    """Each checkable source (absolute path) with its compile command as an
    argument list; a unity batch's members get the batch's command."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        database = json.load(f)
    pch_dir = os.path.join(tidy_dir, "pch")
    os.makedirs(pch_dir, exist_ok=True)
    commands = {}
    batches = {}
    for entry in database:
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        if source.endswith(".hxx.cxx"):
            continue
        arguments = entry.get("arguments") or shlex.split(entry["command"])
        arguments = clang_arguments(arguments, pch_dir)
        members = unity_members(source) if "/Unity/" in source else [source]
        if "/Unity/" in source:
            batches[source] = ((entry["directory"], arguments), members)
        for member in members:
            commands.setdefault(member, (entry["directory"], [member if a == source else a for a in arguments]))
    return commands, batches


def whole_tree_units(sources, commands, batches):
    """The units of a run over every source: the test files by their unity
    batches (a batch parses the headers its files share once), the other
    sources one by one. Adds the batches' commands to commands."""
    wanted = set(sources.values())
    units = set(p for p in commands if p in wanted)
    for batch, (command, members) in batches.items():
        if members and all(m in wanted for m in members):
            units -= set(members)
            units.add(batch)
            commands[batch] = command
    return sorted(units)


def units_for(changed, sources, commands, read=None):
    """The units that check the changed files (relative paths): a unit itself,
    a header through its own .cpp or else the first unit including it."""
    read = read or (lambda path: open(path, encoding="utf-8", errors="replace").read())
    units = []
    unit_paths = sorted(p for p in commands if p in sources.values())
    includes = None
    for rel in changed:
        path = sources.get(rel)
        if path is None:
            continue
        if path in commands:
            units.append(path)
            continue
        stem = os.path.splitext(path)[0]
        own = [p for p in (stem + ".cpp", stem + "_test.cpp") if p in commands]
        if own:
            units.append(own[0])
            continue
        if includes is None:
            includes = {p: INCLUDE.findall(read(p)) for p in unit_paths}
        user = next((p for p in unit_paths if any(rel == i or rel.endswith("/" + i) for i in includes[p])), None)
        if user:
            units.append(user)
        else:
            print(f"tidy: no unit includes {rel}; not checked")
    return sorted(set(units))


# ---- running clang-tidy ------------------------------------------------------

def parse_findings(output, root, sources):
    """The findings of clang-tidy's output that lie in the given sources."""
    by_path = {path: rel for rel, path in sources.items()}
    found = set()
    for m in FINDING.finditer(output):
        rel = by_path.get(os.path.normpath(m.group(1)))
        if rel is None:
            continue
        for check in m.group(6).split(","):
            found.add(Finding(rel, int(m.group(2)), int(m.group(3)), check, m.group(5)))
    return found


def run_units(root, sources, units, commands, jobs, tidy_dir):
    """Runs clang-tidy on each unit, jobs at a time; returns (findings,
    output of every unit clang could not compile)."""
    clang_tidy = os.environ.get("KX_CLANG_TIDY", "clang-tidy")
    database_dir = os.path.join(tidy_dir, "db")
    os.makedirs(database_dir, exist_ok=True)
    entries = [{"directory": commands[u][0], "file": u, "arguments": commands[u][1]} for u in units]
    with open(os.path.join(database_dir, "compile_commands.json"), "w", encoding="utf-8") as f:
        json.dump(entries, f)

    def one(unit):
        done = subprocess.run([clang_tidy, "--quiet", "-p", database_dir, unit],
                              cwd=root, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace")
        return unit, done.stdout

    findings = set()
    broken = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        futures = [pool.submit(one, unit) for unit in units]
        for i, future in enumerate(concurrent.futures.as_completed(futures), 1):
            unit, output = future.result()
            found = parse_findings(output, root, sources)
            findings |= found
            if any(f.check == "clang-diagnostic-error" for f in found):
                broken.append((unit, output))
            if i % 50 == 0 or i == len(units):
                print(f"tidy: {i}/{len(units)} units", flush=True)
    return findings, broken


# ---- the baseline ------------------------------------------------------------

def counts(findings):
    return collections.Counter((f.file, f.check) for f in findings)


def read_baseline(text):
    baseline = collections.Counter()
    for line in text.splitlines():
        if line.strip() and not line.startswith("#"):
            file, check, count = line.split("\t")
            baseline[(file, check)] = int(count)
    return baseline


def format_baseline(counter):
    lines = ["# clang-tidy findings of the tree: file, check, count. Only shrinks (scripts/tidy --update-baseline)."]
    lines += [f"{file}\t{check}\t{n}" for (file, check), n in sorted(counter.items()) if n > 0]
    return "\n".join(lines) + "\n"


def compare(findings, baseline, checked_files):
    """(failures, shrinkable): the findings of each (file, check) whose count
    is beyond the baseline's, and the (file, check, baseline, now) the
    baseline could be lowered to, among fully checked files."""
    now = counts(findings)
    failures = []
    for key, n in sorted(now.items()):
        if n > baseline.get(key, 0):
            failures.append((key, baseline.get(key, 0),
                             sorted(f for f in findings if (f.file, f.check) == key)))
    shrinkable = [(file, check, n, now.get((file, check), 0)) for (file, check), n in sorted(baseline.items())
                  if file in checked_files and now.get((file, check), 0) < n]
    return failures, shrinkable


def grown(old, new):
    """The entries by which the new baseline exceeds the old: a count may not
    grow; a file the old one does not name (a renamed or split file) may carry
    findings as long as no check's total grows."""
    problems = []
    old_files = {file for file, _ in old}
    for (file, check), n in sorted(new.items()):
        if file in old_files and n > old.get((file, check), 0):
            problems.append(f"{file} {check}: {old.get((file, check), 0)} -> {n}")
    totals_old = collections.Counter()
    totals_new = collections.Counter()
    for (_, check), n in old.items():
        totals_old[check] += n
    for (_, check), n in new.items():
        totals_new[check] += n
    for check in sorted(totals_new):
        if totals_new[check] > totals_old[check]:
            problems.append(f"{check} in all: {totals_old[check]} -> {totals_new[check]}")
    return problems


# ---- the commands ------------------------------------------------------------

def read_sources(root):
    rels = [line.strip() for line in sys.stdin if line.strip()]
    return {rel: os.path.normpath(os.path.join(root, rel)) for rel in rels}


def command_check(root, build, args, jobs, update):
    sources = read_sources(root)
    tidy_dir = os.path.join(build, "tidy")
    commands, batches = unit_commands(build, tidy_dir)
    everything = update or args[:1] == ["--all"]
    if everything:
        units = whole_tree_units(sources, commands, batches)
        checked = set(sources)
    else:
        changed = [a for a in args[1:] if a in sources]
        units = units_for(changed, sources, commands)
        checked = {rel for rel, path in sources.items() if path in units}
    print(f"tidy: {len(units)} units on {jobs} jobs", flush=True)
    findings, broken = run_units(root, sources, units, commands, jobs, tidy_dir) if units else (set(), [])
    # clang 14 does not compile everything GCC does (a lambda capturing a
    # structured binding): such a unit's errors are findings of
    # clang-diagnostic-error, held by the baseline like the others.
    for unit, output in broken:
        print(f"tidy: clang cannot compile {os.path.relpath(unit, root)}; its other findings may be missing")
    if os.environ.get("KX_TIDY_FINDINGS"):
        with open(os.environ["KX_TIDY_FINDINGS"], "w", encoding="utf-8") as f:
            for item in sorted(findings):
                f.write(f"{item.file}:{item.line}:{item.column}\t{item.check}\t{item.message}\n")
    if update:
        with open(os.path.join(root, BASELINE), "w", encoding="utf-8") as f:
            f.write(format_baseline(counts(findings)))
        by_check = collections.Counter(f.check for f in findings)
        print(f"tidy: wrote {BASELINE}: " + ", ".join(f"{c} {n}" for c, n in sorted(by_check.items())))
        return 0
    baseline = collections.Counter()
    if os.path.exists(os.path.join(root, BASELINE)):
        with open(os.path.join(root, BASELINE), encoding="utf-8") as f:
            baseline = read_baseline(f.read())
    else:
        print(f"tidy: no {BASELINE}: every finding counts")
    failures, shrinkable = compare(findings, baseline, checked)
    for (file, check), allowed, items in failures:
        print(f"tidy: {file}: {len(items)} findings of {check}, the baseline allows {allowed}:")
        for item in items:
            print(f"  {item.file}:{item.line}:{item.column}: {item.message} [{item.check}]")
    for file, check, old, now in shrinkable:
        print(f"tidy: {file} {check}: {now} findings, the baseline holds {old}; "
              f"scripts/tidy --update-baseline lowers it")
    print(f"tidy: {len(findings)} findings in {len(units)} units, {len(failures)} beyond the baseline")
    return 1 if failures else 0


def self_test():
    failures = []

    def expect(note, ok):
        if not ok:
            failures.append(note)

    def f(file, line, check="google-explicit-constructor"):
        return Finding(file, line, 1, check, "message")

    # Findings of clang-tidy's output: only the project's files, each check of
    # a finding that names two.
    with tempfile.TemporaryDirectory() as root:
        sources = {"src/a.h": os.path.join(root, "src/a.h")}
        output = (f"{root}/src/a.h:3:5: warning: single-argument constructors must be marked explicit "
                  f"[google-explicit-constructor]\n"
                  f"{root}/src/a.h:3:5: warning: twice [bugprone-x,misc-y]\n"
                  f"/usr/include/c++/12/bits/vector.h:1:1: warning: outside [bugprone-x]\n")
        found = parse_findings(output, root, sources)
        expect("parse: the project's file only, one finding a check",
               sorted(x.check for x in found) == ["bugprone-x", "google-explicit-constructor", "misc-y"])

    # The comparison with the baseline.
    baseline = read_baseline(format_baseline(collections.Counter({("src/a.cpp", "bugprone-use-after-move"): 2})))
    two = {f("src/a.cpp", 10, "bugprone-use-after-move"), f("src/a.cpp", 20, "bugprone-use-after-move")}
    cases = [
        # note, findings, checked files, failures expected, shrinkable expected
        ("as many as the baseline", two, {"src/a.cpp"}, 0, 0),
        ("one beyond the baseline", two | {f("src/a.cpp", 30, "bugprone-use-after-move")}, {"src/a.cpp"}, 1, 0),
        ("another check of a known file", two | {f("src/a.cpp", 5)}, {"src/a.cpp"}, 1, 0),
        ("a file the baseline does not name", two | {f("src/b.cpp", 5)}, {"src/a.cpp", "src/b.cpp"}, 1, 0),
        ("fewer: the baseline can shrink", {f("src/a.cpp", 10, "bugprone-use-after-move")}, {"src/a.cpp"}, 0, 1),
        ("fewer in a file not checked: nothing to say", set(), {"src/b.cpp"}, 0, 0),
    ]
    for note, findings, checked, want_failures, want_shrinkable in cases:
        got_failures, got_shrinkable = compare(findings, baseline, checked)
        expect(f"compare: {note}", (len(got_failures), len(got_shrinkable)) == (want_failures, want_shrinkable))

    # The baseline may only shrink.
    old = collections.Counter({("src/a.cpp", "c1"): 2, ("src/b.cpp", "c1"): 1})
    grow_cases = [
        ("a lower count", {("src/a.cpp", "c1"): 1, ("src/b.cpp", "c1"): 1}, False),
        ("a higher count", {("src/a.cpp", "c1"): 3, ("src/b.cpp", "c1"): 1}, True),
        ("a known file takes a new check", {("src/a.cpp", "c1"): 2, ("src/b.cpp", "c1"): 1, ("src/a.cpp", "c2"): 1},
         True),
        ("a renamed file carries its findings", {("src/a.cpp", "c1"): 2, ("src/c.cpp", "c1"): 1}, False),
        ("a new file with findings of its own", {("src/a.cpp", "c1"): 2, ("src/b.cpp", "c1"): 1,
                                                 ("src/c.cpp", "c1"): 1}, True),
    ]
    for note, new, want in grow_cases:
        expect(f"shrinks: {note}", bool(grown(old, collections.Counter(new))) == want)

    # Units: a header through its own .cpp, else through a unit including it.
    with tempfile.TemporaryDirectory() as root:
        files = {
            "src/x/kx_a.h": "", "src/x/kx_a.cpp": '#include "x/kx_a.h"\n',
            "src/x/kx_b.h": "", "src/x/kx_c.cpp": '#include "x/kx_b.h"\n',
            "src/x/kx_lone.h": "", "src/x/kx_d_test.cpp": "",
        }
        sources = {rel: os.path.join(root, rel) for rel in files}
        commands = {sources[rel]: ("", []) for rel in files if rel.endswith(".cpp")}
        read = lambda path: files[os.path.relpath(path, root)]
        rel_units = lambda changed: [os.path.relpath(u, root) for u in units_for(changed, sources, commands, read)]
        unit_cases = [
            (["src/x/kx_a.h"], ["src/x/kx_a.cpp"]),
            (["src/x/kx_b.h"], ["src/x/kx_c.cpp"]),
            (["src/x/kx_d_test.cpp", "src/x/kx_a.cpp", "src/x/kx_a.h"], ["src/x/kx_a.cpp", "src/x/kx_d_test.cpp"]),
            (["src/x/kx_lone.h", "docs/a.md"], []),
        ]
        for changed, want in unit_cases:
            expect(f"units of {changed}", rel_units(changed) == want)

    # A run over every source takes the test files by their unity batches,
    # unless a batch holds a file the run does not cover.
    commands = {"/t/a.cpp": 1, "/t/a_test.cpp": 2, "/t/b_test.cpp": 3, "/t/gen_test.cpp": 4}
    batches = {"/b/unity_0.cxx": ("c0", ["/t/a_test.cpp", "/t/b_test.cpp"]), "/b/unity_1.cxx": ("c1", ["/t/gen_test.cpp"])}
    sources = {rel: "/t/" + rel for rel in ("a.cpp", "a_test.cpp", "b_test.cpp")}
    units = whole_tree_units(sources, commands, batches)
    expect("whole tree: batches for the test files", units == ["/b/unity_0.cxx", "/t/a.cpp"]
           and commands["/b/unity_0.cxx"] == "c0")

    # The compile command: GCC's precompiled header is replaced by its source.
    with tempfile.TemporaryDirectory() as tmp:
        pch = os.path.join(tmp, "kx_lib.dir", PCH_SUFFIX)
        os.makedirs(os.path.dirname(pch))
        with open(pch, "w") as out:
            out.write("#include <vector>\n")
        arguments = clang_arguments(["c++", "-Winvalid-pch", "-include", pch, "-c", "a.cpp"], tmp)
        expect("pch: its header included under another name",
               arguments == ["c++", "-include", os.path.join(tmp, "kx_lib_pch.h"), "-c", "a.cpp"]
               and open(arguments[2]).read() == "#include <vector>\n")

    total = len(cases) + len(grow_cases) + len(unit_cases) + 4
    for note in failures:
        print(f"FAILED: {note}")
    print(f"{total - len(failures)} of {total} cases pass")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    jobs = int(os.environ.get("KX_TIDY_JOBS") or os.cpu_count() or 2)
    args = argv[1:]
    if "--jobs" in args:
        i = args.index("--jobs")
        jobs = int(args[i + 1])
        del args[i:i + 2]
    if len(args) >= 3 and args[0] in ("check", "update"):
        return command_check(os.path.abspath(args[1]), os.path.abspath(args[2]), args[3:], jobs, args[0] == "update")
    if len(args) == 3 and args[0] == "shrinks":
        with open(args[1], encoding="utf-8") as f:
            old = read_baseline(f.read())
        with open(args[2], encoding="utf-8") as f:
            new = read_baseline(f.read())
        problems = grown(old, new)
        for problem in problems:
            print(f"tidy: the baseline may only shrink: {problem}")
        return 1 if problems else 0
    print(__doc__)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
