#!/usr/bin/env python3
"""Cuts held-out Simplified Chinese clauses from the zh_CN manual pages.

Reads every manual page under MAN_DIR (gzip-compressed roff), drops request
lines and escapes, splits the text at every character that is not BMP Han
and keeps the distinct runs of MIN to MAX characters. Every STEP-th run in
sorted order is written, one a line, so the set is stable from build to
build. The character models are never counted from these pages.

    held_out_sentences.py MAN_DIR OUT.txt [COUNT]
"""
import gzip
import os
import re
import sys

MIN_CHARS, MAX_CHARS = 4, 24
ESCAPE = re.compile(r"\\(f[BIRP1-4]|f\(..|\(..|\*.|s[-+]?\d|.)")
NOT_HAN = re.compile(r"[^\u4e00-\u9fff]+")


def runs_of(text):
    for line in text.split("\n"):
        if line.startswith(".") or line.startswith("'"):
            continue
        for run in NOT_HAN.split(ESCAPE.sub(" ", line)):
            if MIN_CHARS <= len(run) <= MAX_CHARS:
                yield run


def main():
    man_dir, out_path = sys.argv[1], sys.argv[2]
    count = int(sys.argv[3]) if len(sys.argv) > 3 else 3000
    runs = set()
    for root, _dirs, files in os.walk(man_dir):
        for name in files:
            if not name.endswith(".gz"):
                continue
            try:
                text = gzip.open(os.path.join(root, name)).read().decode("utf-8")
            except (OSError, UnicodeDecodeError):
                continue
            runs.update(runs_of(text))
    ordered = sorted(runs)
    step = max(1, len(ordered) // count)
    chosen = ordered[::step][:count]
    with open(out_path, "w", encoding="utf-8") as out:
        for run in chosen:
            out.write(run + "\n")
    print("held-out sentences: %d of %d" % (len(chosen), len(ordered)))


if __name__ == "__main__":
    main()
