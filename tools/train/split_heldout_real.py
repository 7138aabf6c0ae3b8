#!/usr/bin/env python3
"""Splits the held-out real general clauses (valid_general_real.tsv) into the
engine's check set and the tree trainers' held-out file, so that the clauses
the engine is measured on are never the ones a tree model's ship decision
was made on.

    /usr/bin/python3 tools/train/split_heldout_real.py valid_general_real.tsv \
        --engine hgen_engine_800.tsv --tree valid_general_real_tree.tsv [--per-bucket 200] [--seed 44]

The check set takes, in each length bucket (2-4, 5-8, 9-14, 15-24 characters,
in that order), the first --per-bucket clauses of the bucket's clauses
shuffled by random.Random(seed) (one generator per bucket, seeded anew); the
tree file keeps every other clause in the input's order. Both keep the
input's header line; a clause outside the buckets goes to the tree file.
"""

import argparse
import random
import sys

BUCKETS = ((2, 4), (5, 8), (9, 14), (15, 24))


def bucket_of(text):
    for i, (lo, hi) in enumerate(BUCKETS):
        if lo <= len(text) <= hi:
            return i
    return None


def split(lines, per_bucket, seed):
    """(engine lines, tree lines) of the clause lines (no header)."""
    buckets = [[] for _ in BUCKETS]
    for line in lines:
        b = bucket_of(line.rstrip("\r\n").split("\t")[2])
        if b is not None:
            buckets[b].append(line)
    engine = []
    for pool in buckets:
        pool = pool[:]
        random.Random(seed).shuffle(pool)
        engine.extend(pool[:per_bucket])
    # A clause line occurs once in the split (heldout_real.py drops repeats);
    # count them all the same, so a repeat stays on one side as often as it came.
    taken = {}
    for line in engine:
        taken[line] = taken.get(line, 0) + 1
    tree = []
    for line in lines:
        if taken.get(line, 0):
            taken[line] -= 1
        else:
            tree.append(line)
    return engine, tree


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("input")
    ap.add_argument("--engine", required=True)
    ap.add_argument("--tree", required=True)
    ap.add_argument("--per-bucket", type=int, default=200)
    ap.add_argument("--seed", type=int, default=44)
    args = ap.parse_args(argv)
    header, lines = "#typed\tsyllables\texpected\tsource\n", []
    with open(args.input, encoding="utf-8", newline="") as f:
        for line in f:
            if line.startswith("#"):
                header = line
            elif line.strip() and len(line.split("\t")) >= 3:
                lines.append(line if line.endswith("\n") else line + "\n")
    engine, tree = split(lines, args.per_bucket, args.seed)
    for path, part in ((args.engine, engine), (args.tree, tree)):
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(header)
            f.writelines(part)
    print(f"{len(engine)} clauses -> {args.engine}, {len(tree)} -> {args.tree}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
