#!/usr/bin/env python3
"""Samples clauses of a clause file (the benchmark's format) with a fixed seed
and writes them as shard files OUT.0.tsv, OUT.1.tsv, ...

    sample_clauses.py [--min-chars N] [--seed S] [--shards K] [--runs L] [--sources real|pseudo|all]
                      [--favour NAMES.txt --favour-share F] [--by-length] [--exclude FILE ...]
                      IN.tsv COUNT OUT

--sources real keeps the clauses of real documents, pseudo those of the
pseudo-text (sources named pseudo-...), all both (the default); the others
are dropped before sampling.

With --runs L it samples runs of L consecutive lines of one source instead
(the clause files keep each document's clauses in order), every clause of a
run of at least --min-chars characters, and keeps each run whole within one
shard, for `kx_conversion_bench --context-runs L`.

With --by-length, COUNT clauses of each length 2-4, 5-8, 9-14 and 15-24
characters are sampled instead (each length's clauses in file order, shuffled
in turn with one generator of the seed), so short and long clauses weigh alike
however the input is made up; a length with fewer clauses gives them all.
--exclude FILE (repeatable) leaves out every clause whose text is a clause of
FILE, so a sample keeps clear of a set it must not overlap.

With --favour NAMES.txt (source names, one a line; # starts a comment) and
--favour-share F, a share F of the sampled runs (as far as there are enough)
comes from the clauses of those sources and the rest from the others, each
part taken in the seeded shuffle's order, which the sample keeps; without it
every run has the same chance, so the sample follows the input's mix.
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


def read_names(path):
    """The source names of a file, one a line (blank lines and # comments skipped)."""
    with open(path, encoding="utf-8") as f:
        return {line.split("#", 1)[0].strip() for line in f} - {""}


def run_source(run):
    cols = run[0].rstrip("\r\n").split("\t")
    return cols[3] if len(cols) > 3 else ""


def favoured_sample(runs, names, share, wanted):
    """wanted runs of the shuffled runs: round(share * wanted) of them (at most
    as many as there are) from the named sources, the rest from the others
    (where those fall short, more of the named ones), in the shuffled order."""
    favoured = [i for i, run in enumerate(runs) if run_source(run) in names]
    others = [i for i, run in enumerate(runs) if run_source(run) not in names]
    take = min(len(favoured), int(round(share * wanted)))
    rest = min(len(others), wanted - take)
    take = min(len(favoured), wanted - rest)
    chosen = sorted(favoured[:take] + others[:rest])
    return [runs[i] for i in chosen]


LENGTHS = ((2, 4), (5, 8), (9, 14), (15, 24))


def clause_texts(path):
    """The expected texts of a clause file's clauses."""
    return {cols[2] for cols in clause_columns(path) if len(cols) >= 3}


def by_length_sample(lines, count, seed):
    """count lines of each length bucket (by the expected text), each bucket's
    lines shuffled in turn by one generator of the seed."""
    rng = random.Random(seed)
    out = []
    for low, high in LENGTHS:
        bucket = [line for line in lines if low <= len(line.split("\t")[2]) <= high]
        rng.shuffle(bucket)
        out.extend(bucket[:count])
    return out


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--min-chars", type=int, default=2)
    ap.add_argument("--seed", type=int, default=44)
    ap.add_argument("--shards", type=int, default=1)
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--sources", choices=("real", "pseudo", "all"), default="all")
    ap.add_argument("--favour", help="a file of source names, one a line, to draw --favour-share of the runs from")
    ap.add_argument("--favour-share", type=float, default=0.0)
    ap.add_argument("--by-length", action="store_true", help="COUNT clauses of each length bucket")
    ap.add_argument("--exclude", action="append", default=[], help="a clause file whose clauses are left out")
    ap.add_argument("input")
    ap.add_argument("count", type=int)
    ap.add_argument("out")
    args = ap.parse_args(argv)
    if args.favour and not 0.0 <= args.favour_share <= 1.0:
        ap.error("--favour-share is a share between 0 and 1")
    if args.by_length and (args.runs > 1 or args.favour):
        ap.error("--by-length samples single clauses without --favour")
    excluded = set()
    for path in args.exclude:
        excluded |= clause_texts(path)
    header, rows = "#typed\tsyllables\texpected\tsource\n", []
    with open(args.input, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                header = line
                continue
            cols = line.rstrip("\n").split("\t")
            if len(cols) >= 3 and cols[2] not in excluded:
                pseudo = len(cols) > 3 and is_pseudo(cols[3])
                if (args.sources == "real" and pseudo) or (args.sources == "pseudo" and not pseudo):
                    continue
                rows.append((line, len(cols[2]) >= args.min_chars, cols[3] if len(cols) > 3 else ""))
    if args.by_length:
        lines = by_length_sample([line for line, ok, _ in rows if ok], args.count, args.seed)
        for k in range(args.shards):
            with open(f"{args.out}.{k}.tsv", "w", encoding="utf-8", newline="\n") as f:
                f.write(header)
                f.writelines(lines[k::args.shards])
        print(f"{len(lines)} clauses in {args.shards} shards -> {args.out}.*.tsv", file=sys.stderr)
        return
    n = max(1, args.runs)
    runs = []
    for i in range(0, len(rows) - n + 1, n):
        run = rows[i:i + n]
        if all(ok for _, ok, _ in run) and len({source for _, _, source in run}) == 1:
            runs.append([line for line, _, _ in run])
    random.Random(args.seed).shuffle(runs)
    wanted = max(1, args.count // n) if args.count >= n else 0
    if args.favour:
        runs = favoured_sample(runs, read_names(args.favour), args.favour_share, wanted)
    else:
        runs = runs[:wanted]
    rows = [line for run in runs for line in run]
    for k in range(args.shards):
        with open(f"{args.out}.{k}.tsv", "w", encoding="utf-8", newline="\n") as f:
            f.write(header)
            for run in runs[k::args.shards]:
                f.writelines(run)
    print(f"{len(rows)} clauses in {args.shards} shards -> {args.out}.*.tsv", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
