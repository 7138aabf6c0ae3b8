#!/usr/bin/env python3
"""Samples clauses of a clause file (the benchmark's format) with a fixed seed
and writes them as shard files OUT.0.tsv, OUT.1.tsv, ...

    sample_clauses.py [--min-chars N] [--seed S] [--shards K] IN.tsv COUNT OUT
"""

import argparse
import random
import sys


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--min-chars", type=int, default=2)
    ap.add_argument("--seed", type=int, default=44)
    ap.add_argument("--shards", type=int, default=1)
    ap.add_argument("input")
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    args = ap.parse_args(argv)
    header, rows = "#typed\tsyllables\texpected\tsource\n", []
    with open(args.input, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                header = line
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 3 and len(cols[2]) >= args.min_chars:
                rows.append(line)
    random.Random(args.seed).shuffle(rows)
    rows = rows[:args.count]
    for k in range(args.shards):
        with open(f"{args.out}.{k}.tsv", "w", encoding="utf-8", newline="\n") as f:
            f.write(header)
            f.writelines(rows[k::args.shards])
    print(f"{len(rows)} clauses in {args.shards} shards -> {args.out}.*.tsv", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
