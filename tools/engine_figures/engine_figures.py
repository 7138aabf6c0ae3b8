#!/usr/bin/env python3
"""Prints four figures of the candidate engine's shape.

  loop     units in the largest call loop: a unit calls another when its
           object has an undefined symbol the other's object defines (nm on
           the objects of the engine's libraries in a build tree); the loop
           is the largest strongly connected component of that graph.
  fields   data members of the lookup context (TkxCandidateBuildContext),
           counting the members of the kit's aggregates it holds, and each
           pass memo as one.
  state    source files that name TkxEngineState or reach it through the
           lookup context (ctx.engine, ctx.eng(), *ctx.engine).
  road     lines of the longest function (lambdas included) in
           src/engine/roads, tests left out.
  repeats  rows that name a pass another row of the same road file names
           (a pass k rows of one file name counts k - 1), those of them
           within one table, and the rows that run a group another row of
           the file runs too. A row's pass is the innermost function of its
           step's row maker (list_row<f>, stage_row<f>,
           page_step<key_placement<f>>) or the function its step is; a
           group is a table run as one row (group_rows<kx_..>,
           sequence_row<kx_..>). --repeats lists each repeated pass with
           its rows.

Usage: engine_figures.py [--repo DIR] [--build DIR]
The build tree defaults to DIR/build/release; its objects must be current.
"""
import argparse
import json
import os
import re
import subprocess
import sys

# The passes are one library per folder, kx_engine_passes_<folder>.
ENGINE_LIBRARIES = ("kx_engine_core", "kx_engine_kit", "kx_engine_passes", "kx_engine_roads", "kx_engine_models")
CONTEXT = "TkxCandidateBuildContext"
MEMOS = "TkxLookupPassMemos"
SOURCE_ENDINGS = (".h", ".cpp")


def engine_objects(build):
    root = os.path.join(build, "src", "CMakeFiles")
    objects = []
    libraries = [d[:-4] for d in os.listdir(root) if d.endswith(".dir")] if os.path.isdir(root) else []
    for lib in libraries:
        if lib.endswith(("_tests", "_layer_check", "_testing")):
            continue
        if not any(lib == name or lib.startswith(name + "_") for name in ENGINE_LIBRARIES):
            continue
        for dirpath, _, names in os.walk(os.path.join(root, lib + ".dir")):
            objects += [os.path.join(dirpath, n) for n in names if n.endswith(".o")]
    return sorted(objects)


def symbols(obj):
    out = subprocess.run(["nm", "--format=posix", obj], capture_output=True, text=True, check=True).stdout
    defined, undefined = set(), set()
    for line in out.splitlines():
        parts = line.split()
        if len(parts) < 2:
            continue
        name, kind = parts[0], parts[1]
        if kind == "U":
            undefined.add(name)
        elif kind in "TDBRVW":
            defined.add(name)
    return defined, undefined


def largest_loop(build):
    objects = engine_objects(build)
    if not objects:
        sys.exit(f"no engine objects under {build}")
    tables = {o: symbols(o) for o in objects}
    # A weak symbol (an inline function, a template) many units define is no
    # call into one of them: only a symbol one unit defines makes an edge.
    owners = {}
    for o, (defined, _) in tables.items():
        for s in defined:
            owners.setdefault(s, []).append(o)
    edges = {o: set() for o in objects}
    for o, (_, undefined) in tables.items():
        for s in undefined:
            who = owners.get(s)
            if who and len(who) == 1 and who[0] != o:
                edges[o].add(who[0])
    # Tarjan's strongly connected components, iteratively.
    index, low, on_stack, stack, comps = {}, {}, set(), [], []
    counter = 0
    for start in objects:
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = counter
        counter += 1
        stack.append(start)
        on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter
                    counter += 1
                    stack.append(nxt)
                    on_stack.add(nxt)
                    work.append((nxt, iter(sorted(edges[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                comp = []
                while True:
                    w = stack.pop()
                    on_stack.discard(w)
                    comp.append(w)
                    if w == node:
                        break
                comps.append(comp)
    biggest = max(comps, key=len)
    return len(biggest), len(objects)


def ctags_json(paths, kinds):
    cmd = ["ctags", "--output-format=json", "--fields=+neKt", f"--c++-kinds={kinds}", "--language-force=C++", "-o", "-"]
    out = subprocess.run(cmd + paths, capture_output=True, text=True, check=True).stdout
    return [json.loads(line) for line in out.splitlines() if line.startswith("{")]


def context_fields(repo):
    kit = os.path.join(repo, "src", "engine", "kit")
    headers = sorted(os.path.join(kit, n) for n in os.listdir(kit) if n.endswith(".h"))
    members = {}
    structs = set()
    for tag in ctags_json(headers, "+ms"):
        if tag.get("kind") in ("struct", "class"):
            structs.add(tag["name"])
        if tag.get("kind") == "member" and tag.get("scopeKind") in ("struct", "class"):
            scope = tag["scope"].split("::")[-1]
            typeref = tag.get("typeref", "").split(":", 1)[-1]
            members.setdefault(scope, []).append((tag["name"], typeref))

    def count(struct, seen):
        total = 0
        for name, typeref in members.get(struct, []):
            base = re.sub(r"[\s&*]|const", "", typeref).split("::")[-1]
            if base == MEMOS:
                total += len(members.get(MEMOS, []))  # each memo one field
            elif base in structs and base in members and base not in seen and not base.endswith("Memo"):
                total += count(base, seen | {base})
            else:
                total += 1
        return total

    return count(CONTEXT, {CONTEXT})


STATE_RE = re.compile(r"\bTkxEngineState\b|\bctx\.engine\b|\bctx\.eng\(\)")


def source_files(repo, under):
    for dirpath, dirs, names in os.walk(os.path.join(repo, under)):
        dirs[:] = [d for d in dirs if not d.startswith(".")]
        for n in names:
            if n.endswith(SOURCE_ENDINGS):
                yield os.path.join(dirpath, n)


def state_files(repo):
    hits = 0
    for path in source_files(repo, "src"):
        with open(path, encoding="utf-8", errors="replace") as f:
            if STATE_RE.search(f.read()):
                hits += 1
    return hits


def longest_road_function(repo):
    paths = sorted(p for p in source_files(repo, os.path.join("src", "engine", "roads"))
                   if not p.endswith("_test.cpp") and os.sep + "testing" + os.sep not in p)
    best = (0, "", "")
    for tag in ctags_json(paths, "f"):
        if tag.get("kind") != "function" or "end" not in tag:
            continue
        lines = tag["end"] - tag["line"] + 1
        name = tag["name"] if not tag["name"].startswith("__anon") else "lambda in " + tag.get("scope", "?")
        if lines > best[0]:
            best = (lines, name, os.path.relpath(tag["path"], repo))
    return best


ROW_TABLE_RE = re.compile(r"(?:constexpr|const)\s+(?:static\s+)?([\w:<>, ]+?)\s+(\w+)\[\d*\]\s*=\s*\{")
ROW_RE = re.compile(r'\{\s*(?:\.name\s*=\s*)?("[^"]*"|k[A-Z]\w*)\s*,')


def closing_brace(text, start):
    depth = 0
    for i in range(start, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return i
    return len(text)


def row_pass(body):
    m = re.search(r"\.run\s*=\s*([^,}]+)", body)
    step = m.group(1) if m else (body.split(",", 1) + [""])[1]
    step = step.strip()
    while (m := re.match(r"(\w+)<\s*(.*)", step, re.S)):
        step = m.group(2)
    name = re.match(r"[\w:]+", step)
    return None if not name or name.group(0) in ("nullptr", "true", "false") else name.group(0)


def road_rows(path):
    """(table, row name, pass) of every row of the tables of rows in a file."""
    with open(path, encoding="utf-8") as f:
        text = f.read()
    for table in ROW_TABLE_RE.finditer(text):
        kind = table.group(1).split()[-1]
        if not kind.endswith(("Row", "Step")) and not kind.startswith("TkxRoadRow"):
            continue
        start = table.end() - 1
        body = text[start + 1:closing_brace(text, start)]
        for row in ROW_RE.finditer(body):
            step = row_pass(body[row.start() + 1:closing_brace(body, row.start())])
            if step:
                yield table.group(2), row.group(1).strip('"'), step


def pass_repeats(repo, listing):
    roads = os.path.join(repo, "src", "engine", "roads")
    extra = inside = groups = 0
    for name in sorted(os.listdir(roads)):
        if not name.endswith(".cpp") or name.endswith("_test.cpp"):
            continue
        by_pass = {}
        for table, row, step in road_rows(os.path.join(roads, name)):
            by_pass.setdefault(step, []).append((table, row))
        for step, rows in by_pass.items():
            if len(rows) < 2:
                continue
            if step.startswith("kx_"):
                groups += len(rows) - 1
                continue
            extra += len(rows) - 1
            tables = [table for table, _ in rows]
            inside += len(tables) - len(set(tables))
            if listing:
                print(f"{name} {step}: " + ", ".join(f"{table}:{row}" for table, row in rows))
    return extra, inside, groups


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--repo", default=os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
    parser.add_argument("--build")
    parser.add_argument("--repeats", action="store_true", help="list the repeated passes of the roads and stop")
    args = parser.parse_args()
    if args.repeats:
        pass_repeats(args.repo, True)
        return
    build = args.build or os.path.join(args.repo, "build", "release")
    loop, units = largest_loop(build)
    lines, name, path = longest_road_function(args.repo)
    print(f"loop    {loop} of {units} units")
    print(f"fields  {context_fields(args.repo)}")
    print(f"state   {state_files(args.repo)} files")
    print(f"road    {lines} lines ({name}, {path})")
    extra, inside, groups = pass_repeats(args.repo, False)
    print(f"repeats {extra} rows ({inside} within one table), {groups} group runs")


if __name__ == "__main__":
    main()
