#!/usr/bin/env python3
"""A held-out split of real general text: Han clauses from the Simplified
Chinese translations of open Debian games and education programs that no
training step reads (tools/train/sources.txt, role "valid-real": the third of
extract_clauses.GAME_RULES that its salted hash of the package name holds
out; the other packages are training text, role "open-real").

    /usr/bin/python3 tools/train/heldout_real.py --debs DIR --exclude-debs DIR \
        --train train.tsv [--train running.tsv] --out clauses.tsv --report report.json

--debs holds the .deb files of the held-out-only packages; each package's
Simplified files are chosen by RULES and read straight out of the package.
Clauses are cut as for the training text (extract_clauses.py: maximal runs of
2 to 24 Han characters) and dropped when a reserved package (--exclude-debs,
read into memory only) holds them or shares a 6-character run with them, when
a training file (--train: clause lines whose third column is the clause) holds
them, or when an earlier package gave them. The rest are sampled by length
bucket: in each bucket the candidates are ordered by a salted hash of the
clause, and at most PER_BUCKET are taken with at most PACKAGE_SHARE of them
from one package, so every package and every length is represented and the
same input always gives the same split.

Output lines: "valid-general-real", document, clause (UTF-8, tab-separated),
for clauses_to_pinyin.js. The report counts per package and bucket what each
step kept and dropped.
"""

import argparse
import hashlib
import json
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import extract_clauses as ec  # noqa: E402

SPLIT = "valid-general-real"
BUCKETS = ((2, 4), (5, 8), (9, 14), (15, 24))
PER_BUCKET = 600
PACKAGE_SHARE = 0.2
SALT = b"virelune-heldout-real-1\0"

# The held-out third of the game packages (extract_clauses.GAME_RULES, split
# by a salted hash of the package name); the other two thirds are training text.
RULES = {p: rule for p, rule in ec.GAME_RULES.items() if ec.game_held_out(p)}


def bucket_of(clause):
    for i, (lo, hi) in enumerate(BUCKETS):
        if lo <= len(clause) <= hi:
            return i
    return None


def training_clauses(paths):
    """The third column of every line of the training files (the clause of
    "split, document, clause" lines and the expected text of the benchmark's
    "typed, syllables, expected, source" lines)."""
    seen = set()
    for path in paths:
        with open(path, encoding="utf-8") as f:
            for line in f:
                fields = line.rstrip("\n").split("\t")
                if len(fields) >= 3 and not line.startswith("#"):
                    seen.add(fields[2])
    return seen


def candidates(package_docs, whole, grams, trained, report):
    """(package, document, clause) of every clause that may be held out, in
    the order met; package_docs yields (package, [(document, text)])."""
    out, seen = [], set()
    for package, documents in package_docs:
        counts = {"documents": 0, "runs": 0, "in_length": 0, "duplicate": 0, "reserved": 0, "trained": 0,
                  "candidates": 0}
        for document, text in documents:
            counts["documents"] += 1
            for clause in ec.runs(text):
                counts["runs"] += 1
                if bucket_of(clause) is None:
                    continue
                counts["in_length"] += 1
                if clause in seen:
                    counts["duplicate"] += 1
                    continue
                seen.add(clause)
                if ec.is_held_out(clause, whole, grams):
                    counts["reserved"] += 1
                    continue
                if clause in trained:
                    counts["trained"] += 1
                    continue
                counts["candidates"] += 1
                out.append((package, document, clause))
        report["packages"][package] = counts
    return out


def _order(clause):
    return hashlib.sha256(SALT + clause.encode("utf-8")).digest()


def sample(cands, per_bucket=PER_BUCKET, share=PACKAGE_SHARE):
    """Per bucket, up to per_bucket clauses in salted-hash order, at most
    ceil(share * per_bucket) from one package; answers them in bucket order."""
    cap = -(-int(round(share * per_bucket * 1000)) // 1000)
    taken = []
    for b in range(len(BUCKETS)):
        pool = sorted((c for c in cands if bucket_of(c[2]) == b), key=lambda c: _order(c[2]))
        per_package, chosen = {}, []
        for c in pool:
            if len(chosen) == per_bucket:
                break
            if per_package.get(c[0], 0) < cap:
                per_package[c[0]] = per_package.get(c[0], 0) + 1
                chosen.append(c)
        taken.extend(chosen)
    return taken


def deb_documents(debs):
    """(package, [(document, text)]) of each .deb that RULES names, sorted by file."""
    for deb in debs:
        package = ec.package_of(deb)
        if package in ec.RULES:
            sys.exit(f"error: {package} is a training package and cannot be held out")
        rule = RULES.get(package)
        if rule is None:
            print(f"warning: {package} has no rule; skipped", file=sys.stderr)
            continue
        docs = []
        for name, data in ec.members(deb):
            if re.search(rule, name):
                for _, text in ec.document_texts(name, data):
                    docs.append((f"{package}:{name}", text))
        yield package, docs


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--debs", required=True)
    ap.add_argument("--exclude-debs", required=True)
    ap.add_argument("--train", action="append", default=[], help="a training clause file (repeatable)")
    ap.add_argument("--out", required=True)
    ap.add_argument("--report", required=True)
    ap.add_argument("--per-bucket", type=int, default=PER_BUCKET)
    args = ap.parse_args(argv)

    overlap = set(RULES) & (set(ec.RULES) | ec.GENERAL)
    if overlap:
        sys.exit(f"error: {sorted(overlap)} are training packages and cannot be held out")
    held = sorted(os.path.join(args.exclude_debs, f) for f in os.listdir(args.exclude_debs) if f.endswith(".deb"))
    if not held:
        sys.exit("error: no reserved packages found; refusing to build an unfiltered split")
    if not args.train:
        sys.exit("error: no training clause file given (--train)")
    whole, grams, held_chars = ec.held_out_index(held)
    trained = training_clauses(args.train)
    report = {"reserved_packages": [os.path.basename(d) for d in held], "reserved_han_chars": held_chars,
              "training_clauses": len(trained), "per_bucket": args.per_bucket, "package_share": PACKAGE_SHARE,
              "packages": {}}
    debs = sorted(os.path.join(args.debs, f) for f in os.listdir(args.debs) if f.endswith(".deb"))
    cands = candidates(deb_documents(debs), whole, grams, trained, report)
    taken = sample(cands, args.per_bucket)
    names = [f"{lo}-{hi}" for lo, hi in BUCKETS]
    report["candidates_by_bucket"] = {n: sum(1 for c in cands if bucket_of(c[2]) == i) for i, n in enumerate(names)}
    report["taken_by_bucket"] = {n: sum(1 for c in taken if bucket_of(c[2]) == i) for i, n in enumerate(names)}
    by_package = {}
    for package, _, clause in taken:
        row = by_package.setdefault(package, {n: 0 for n in names})
        row[names[bucket_of(clause)]] += 1
    report["taken_by_package"] = dict(sorted(by_package.items()))
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        for package, document, clause in taken:
            out.write(f"{SPLIT}\t{document}\t{clause}\n")
    with open(args.report, "w", encoding="utf-8", newline="\n") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(json.dumps({"candidates": report["candidates_by_bucket"], "taken": report["taken_by_bucket"]}),
          file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
