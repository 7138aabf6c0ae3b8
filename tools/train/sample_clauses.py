#!/usr/bin/env python3
"""Samples clauses of a clause file (the benchmark's format) with a fixed seed
and writes them as shard files OUT.0.tsv, OUT.1.tsv, ...

    sample_clauses.py [--min-chars N] [--seed S] [--shards K] [--runs L] [--sources real|pseudo|all] IN.tsv COUNT OUT

--sources real keeps the clauses of real documents, pseudo those of the
pseudo-text (sources named pseudo-...), all both (the default); the others
are dropped before sampling.

With --runs L it samples runs of L consecutive lines of one source instead
(the clause files keep each document's clauses in order), every clause of a
run of at least --min-chars characters, and keeps each run whole within one
shard, for `kx_conversion_bench --context-runs L`.
"""

import argparse
import random
import sys


def clause_columns(path):
    """The tab-separated columns of each clause of a clause file (comment and
    blank lines skipped)."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            yield line.rstrip("\r\n").split("\t")


def is_pseudo(source):
    """Whether a clause's source is pseudo-text sampled from an n-gram model."""
    return source.startswith("pseudo-")


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--min-chars", type=int, default=2)
    ap.add_argument("--seed", type=int, default=44)
    ap.add_argument("--shards", type=int, default=1)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--sources", choices=("real", "pseudo", "all"), default="all")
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
            if len(cols) >= 3:
                pseudo = len(cols) > 3 and is_pseudo(cols[3])
                if (args.sources == "real" and pseudo) or (args.sources == "pseudo" and not pseudo):
                    continue
                rows.append((line, len(cols[2]) >= args.min_chars, cols[3] if len(cols) > 3 else ""))
    n = max(1, args.runs)
    runs = []
    for i in range(0, len(rows) - n + 1, n):
        run = rows[i:i + n]
        if all(ok for _, ok, _ in run) and len({source for _, _, source in run}) == 1:
            runs.append([line for line, _, _ in run])
    random.Random(args.seed).shuffle(runs)
    runs = runs[:max(1, args.count // n)] if args.count >= n else []
    rows = [line for run in runs for line in run]
    for k in range(args.shards):
        with open(f"{args.out}.{k}.tsv", "w", encoding="utf-8", newline="\n") as f:
            f.write(header)
            for run in runs[k::args.shards]:
                f.writelines(run)
    print(f"{len(rows)} clauses in {args.shards} shards -> {args.out}.*.tsv", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
