#!/usr/bin/env python3
"""The conversion benchmark's figures by length from --per-clause files, for
runs split into shards or stopped early: the first N complete clauses.

    per_clause_summary.py [--first N] FILE [FILE ...]

Files are read in order and their clause lines joined; a cut last line and
the header and meta lines are skipped.
"""

import argparse
import math
import sys

BUCKETS = (("2-4", 2, 4), ("5-8", 5, 8), ("9-14", 9, 14), ("15-24", 15, 24))


def distance(a, b):
    prev = list(range(len(b) + 1))
    for i, ca in enumerate(a, 1):
        cur = [i]
        for j, cb in enumerate(b, 1):
            cur.append(min(prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + (ca != cb)))
        prev = cur
    return prev[-1]


def percentile(values, p):
    if not values:
        return 0
    v = sorted(values)
    return v[max(0, math.ceil(p / 100.0 * len(v)) - 1)]


def main(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("--first", type=int, default=0)
    ap.add_argument("files", nargs="+")
    args = ap.parse_args(argv)
    rows = []
    for path in args.files:
        with open(path, encoding="utf-8") as f:
            for line in f:
                if not line.endswith("\n"):
                    break
                cols = line.rstrip("\n").split("\t")
                if len(cols) != 5 or not cols[2].isdigit():
                    continue
                rows.append(cols)
    if args.first:
        rows = rows[:args.first]
    print("| length | clauses | top-1 | top-5 | char accuracy | key p50 ms | key p95 ms | key p99 ms |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|")
    for label, lo, hi in (("all", 0, 99),) + BUCKETS:
        sel = [r for r in rows if lo <= len(r[0]) <= hi]
        if not sel:
            continue
        top1 = sum(r[2] == "1" for r in sel)
        top5 = sum(r[2] != "0" for r in sel)
        dist = sum(distance(r[1], r[0]) for r in sel)
        chars = sum(len(r[0]) for r in sel)
        lat = [int(x) for r in sel for x in r[3].split(",") if x]
        print(f"| {label} | {len(sel)} | {100.0 * top1 / len(sel):.1f}% | {100.0 * top5 / len(sel):.1f}% | "
              f"{100.0 * (1 - dist / chars):.1f}% | {percentile(lat, 50) / 1000:.2f} | "
              f"{percentile(lat, 95) / 1000:.2f} | {percentile(lat, 99) / 1000:.2f} |")


if __name__ == "__main__":
    main(sys.argv[1:])
