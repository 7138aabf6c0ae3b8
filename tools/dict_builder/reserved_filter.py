#!/usr/bin/env python3
"""Drops every training clause that could come from a reserved package, so the
dictionary never counts their text, whatever filter the training data had.

    reserved_filter.py --clauses clauses.tsv --reserved-debs DIR --out running_text.tsv

--clauses holds lines "split<TAB>document<TAB>clause" (scripts/build-training-data).
--reserved-debs holds the .deb files of the reserved packages: their Han runs
are read into memory only, read the same three ways as the training filter
reads its held-out packages, and a clause is dropped when it equals one of them
or shares 6 consecutive characters with one. The kept lines are written as
they were read; a summary goes to standard output.
"""

import argparse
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


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--clauses", required=True)
    ap.add_argument("--reserved-debs", required=True)
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    debs = sorted(os.path.join(args.reserved_debs, f) for f in os.listdir(args.reserved_debs) if f.endswith(".deb"))
    if not debs:
        sys.exit("error: no reserved packages found; refusing to pass unfiltered text to the dictionary")
    whole, grams, chars = extract_clauses.held_out_index(debs)
    with open(args.clauses, encoding="utf-8") as f:
        kept, dropped = filter_clauses(f, whole, grams)
    tmp = args.out + ".tmp"
    with open(tmp, "w", encoding="utf-8", newline="\n") as out:
        out.writelines(kept)
    os.replace(tmp, args.out)
    print(json.dumps({"reserved_packages": [extract_clauses.package_of(d) for d in debs], "reserved_han_chars": chars,
                      "kept": len(kept), "dropped": dropped}))


if __name__ == "__main__":
    main(sys.argv[1:])
