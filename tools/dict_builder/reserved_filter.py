#!/usr/bin/env python3
"""Drops every training clause that could come from a reserved package, so the
dictionary never counts their text, whatever filter the training data had.

    reserved_filter.py --clauses clauses.tsv --reserved-debs DIR --out running_text.tsv
    reserved_filter.py --clauses clauses.tsv --reserved-debs DIR --dump running_text.tsv.gz

--clauses holds lines "split<TAB>document<TAB>clause" (scripts/build-training-data).
--reserved-debs holds the .deb files of the reserved packages: their Han runs
are read into memory only, read the same three ways as the training filter
reads its held-out packages, and a clause is dropped when it equals one of them
or shares 6 consecutive characters with one. With --out the kept lines are
written as they were read. With --dump only what the dictionary builder reads
is kept, gzip-compressed the same way on every run (no name, no time): the
real text's training clauses and the validation clauses, each document cut to
the package it is from ("train<TAB>manpages-zh<TAB>clause"), in the order
read. A summary goes to standard output.
"""

import argparse
import gzip
import io
import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "train"))
import extract_clauses  # noqa: E402


def filter_clauses(lines, whole, grams):
    """(kept lines, dropped count) of clause lines against a reserved index."""
    kept, dropped = [], 0
    for line in lines:
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 3:
            continue
        if extract_clauses.is_held_out(fields[2], whole, grams):
            dropped += 1
            continue
        kept.append("\t".join(fields) + "\n")
    return kept, dropped


def dump_lines(kept):
    """The kept lines the dictionary builder counts or checks against: real
    training text (pseudo-text, "pseudo-..." documents, is left out: the
    builder counts the word models it was sampled from) and the validation
    split, each document cut to its package."""
    out = []
    for line in kept:
        split, document, clause = line.rstrip("\n").split("\t")
        if split == "valid" or (split == "train" and not document.startswith("pseudo-")):
            out.append(f"{split}\t{document.split(':', 1)[0]}\t{clause}\n")
    return out


def write_dump(path, lines):
    """gzip of the lines with no file name and time 0, so one input gives one
    file byte for byte."""
    buf = io.BytesIO()
    with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=buf, mtime=0) as z:
        z.write("".join(lines).encode("utf-8"))
    tmp = path + ".tmp"
    with open(tmp, "wb") as out:
        out.write(buf.getvalue())
    os.replace(tmp, path)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--clauses", required=True)
    ap.add_argument("--reserved-debs", required=True)
    dest = ap.add_mutually_exclusive_group(required=True)
    dest.add_argument("--out")
    dest.add_argument("--dump")
    args = ap.parse_args(argv)
    debs = sorted(os.path.join(args.reserved_debs, f) for f in os.listdir(args.reserved_debs) if f.endswith(".deb"))
    if not debs:
        sys.exit("error: no reserved packages found; refusing to pass unfiltered text to the dictionary")
    whole, grams, chars = extract_clauses.held_out_index(debs)
    with open(args.clauses, encoding="utf-8") as f:
        kept, dropped = filter_clauses(f, whole, grams)
    summary = {"reserved_packages": [extract_clauses.package_of(d) for d in debs], "reserved_han_chars": chars,
               "kept": len(kept), "dropped": dropped}
    if args.dump:
        lines = dump_lines(kept)
        write_dump(args.dump, lines)
        summary["dumped"] = len(lines)
    else:
        tmp = args.out + ".tmp"
        with open(tmp, "w", encoding="utf-8", newline="\n") as out:
            out.writelines(kept)
        os.replace(tmp, args.out)
    print(json.dumps(summary))


if __name__ == "__main__":
    main(sys.argv[1:])
