#!/usr/bin/env python3
"""Keeps the code quoted in docs/*.md the code of the tree.

A document quotes a marked region of a source file with a comment line before
a fenced block:

    <!-- excerpt: src/engine/sorting/kx_sorting_short_scoring.cpp pass -->
    ```cpp
    ...the region's lines...
    ```

and the source marks the region with two comment lines of its own:

    // [excerpt pass] quoted in docs/adding-a-pass.md
    ...
    // [excerpt end]

The check fails, naming the document and the region, when a block is not its
region's text (its common indentation removed), when a region or its file is
missing, or when a region is marked twice in its file.

  kx_doc_excerpts.py ROOT            # check every document of ROOT/docs
  kx_doc_excerpts.py ROOT --write    # write each block from its region
  kx_doc_excerpts.py --self-test
"""
import difflib
import os
import re
import sys
import tempfile
import textwrap

QUOTE = re.compile(r"^<!-- excerpt: (\S+) (\S+) -->$")
FENCE = re.compile(r"^```")


class ExcerptError(Exception):
    pass


def region(root, path, name):
    """The region's lines, their common indentation removed."""
    full = os.path.join(root, path)
    if not os.path.isfile(full):
        raise ExcerptError(f"{path} does not exist")
    with open(full, encoding="utf-8") as f:
        lines = f.read().split("\n")
    starts = [i for i, line in enumerate(lines) if line.strip().startswith(f"// [excerpt {name}]")]
    if not starts:
        raise ExcerptError(f"{path} marks no region {name} (// [excerpt {name}] ... // [excerpt end])")
    if len(starts) > 1:
        raise ExcerptError(f"{path} marks the region {name} {len(starts)} times")
    for end in range(starts[0] + 1, len(lines)):
        if lines[end].strip() == "// [excerpt end]":
            return textwrap.dedent("\n".join(lines[starts[0] + 1:end])).split("\n")
    raise ExcerptError(f"{path}: the region {name} has no // [excerpt end]")


def quotes(lines):
    """(quote line index, path, name, first and past-last line of the block's text) of each quote."""
    found = []
    for i, line in enumerate(lines):
        m = QUOTE.match(line.strip())
        if not m:
            continue
        open_fence = i + 1
        if open_fence >= len(lines) or not FENCE.match(lines[open_fence]):
            raise ExcerptError(f"line {i + 1}: the excerpt of {m.group(1)} {m.group(2)} is not followed by a ``` block")
        close = next((k for k in range(open_fence + 1, len(lines)) if FENCE.match(lines[k])), None)
        if close is None:
            raise ExcerptError(f"line {i + 1}: the block of {m.group(1)} {m.group(2)} is not closed")
        found.append((i, m.group(1), m.group(2), open_fence + 1, close))
    return found


def check_document(root, doc, write):
    """The problems of one document (empty when it is right); with write, the
    blocks are written from their regions first."""
    with open(doc, encoding="utf-8") as f:
        lines = f.read().split("\n")
    problems = []
    try:
        found = quotes(lines)
    except ExcerptError as e:
        return [f"{doc}: {e}"]
    for i, path, name, first, past in reversed(found):
        try:
            want = region(root, path, name)
        except ExcerptError as e:
            problems.append(f"{doc}:{i + 1}: {e}")
            continue
        have = lines[first:past]
        if have == want:
            continue
        if write:
            lines[first:past] = want
            continue
        diff = "\n".join(difflib.unified_diff(have, want, f"{doc} ({path} {name})", path, lineterm=""))
        problems.append(f"{doc}:{i + 1}: the quote of {path} {name} is not the code:\n{diff}")
    if write:
        with open(doc, "w", encoding="utf-8") as f:
            f.write("\n".join(lines))
    return problems


def check_tree(root, write=False):
    docs_dir = os.path.join(root, "docs")
    problems = []
    for base, _, names in os.walk(docs_dir):
        for name in sorted(names):
            if name.endswith(".md"):
                problems += check_document(root, os.path.join(base, name), write)
    return problems


def self_test():
    source = ("int before;\n"
              "  // [excerpt pass] quoted in docs/a.md\n"
              "  bool pass() {\n"
              "    return true;\n"
              "  }\n"
              "  // [excerpt end]\n"
              "int after;\n")
    good = "text\n<!-- excerpt: src/a.cpp pass -->\n```cpp\nbool pass() {\n  return true;\n}\n```\nmore\n"
    cases = [
        # note, the source, the document, whether it passes
        ("the block is the region, its indentation removed", source, good, True),
        ("a changed line", source, good.replace("return true", "return false"), False),
        ("a region the source no longer marks", source.replace("[excerpt pass]", "[excerpt other]"), good, False),
        ("a region marked twice", source + "// [excerpt pass]\n// [excerpt end]\n", good, False),
        ("a region without its end", source.replace("// [excerpt end]", ""), good, False),
        ("a quote without its block", source, "<!-- excerpt: src/a.cpp pass -->\ntext\n", False),
        ("a quote of a missing file", source, good.replace("src/a.cpp", "src/b.cpp"), False),
    ]
    failures = 0
    for note, src, doc, passes in cases:
        with tempfile.TemporaryDirectory() as root:
            os.makedirs(os.path.join(root, "src"))
            os.makedirs(os.path.join(root, "docs"))
            with open(os.path.join(root, "src", "a.cpp"), "w", encoding="utf-8") as f:
                f.write(src)
            with open(os.path.join(root, "docs", "a.md"), "w", encoding="utf-8") as f:
                f.write(doc)
            if (not check_tree(root)) != passes:
                print(f"FAILED: {note}")
                failures += 1
    # --write mends a changed block, and the check then passes.
    with tempfile.TemporaryDirectory() as root:
        os.makedirs(os.path.join(root, "src"))
        os.makedirs(os.path.join(root, "docs"))
        with open(os.path.join(root, "src", "a.cpp"), "w", encoding="utf-8") as f:
            f.write(source)
        with open(os.path.join(root, "docs", "a.md"), "w", encoding="utf-8") as f:
            f.write(good.replace("return true", "return false"))
        check_tree(root, write=True)
        with open(os.path.join(root, "docs", "a.md"), encoding="utf-8") as f:
            written = f.read()
        if check_tree(root) or written != good:
            print("FAILED: --write takes the block from the region")
            failures += 1
    print(f"{len(cases) + 1 - failures} of {len(cases) + 1} cases pass")
    return 1 if failures else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) not in (2, 3) or (len(argv) == 3 and argv[2] != "--write"):
        print(__doc__)
        return 2
    problems = check_tree(argv[1], write=len(argv) == 3)
    for problem in problems:
        print(problem)
    if problems:
        print(f"{sys.argv[0]} {argv[1]} --write takes each quote from its region again.")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
