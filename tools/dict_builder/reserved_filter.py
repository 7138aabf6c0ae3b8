#!/usr/bin/env python3
"""Drops every training clause that could come from a reserved package, so the
dictionary never counts their text, whatever filter the training data had.

    reserved_filter.py --clauses clauses.tsv --reserved-debs DIR --out running_text.tsv
    reserved_filter.py --clauses clauses.tsv --reserved-debs DIR --dump running_text.tsv.gz \
        [--running running.tsv --pseudo-source pseudo-libime --pseudo-lines N]

--clauses holds lines "split<TAB>document<TAB>clause" (scripts/build-training-data).
--reserved-debs holds the .deb files of the reserved packages: their Han runs
are read into memory only, read the same three ways as the training filter
reads its held-out packages, and a clause is dropped when it equals one of them
or shares 6 consecutive characters with one. With --out the kept lines are
written as they were read. With --dump only what the dictionary builder reads
is kept, gzip-compressed the same way on every run (no name, no time): the
real text's training clauses and the validation clauses, each document cut to
the package it is from ("train<TAB>manpages-zh<TAB>clause"), in the order
read. With --pseudo-source, the dump also takes the first --pseudo-lines
training lines of that pseudo-text source in the running text (--running,
extract_clauses.py's: every sentence's clauses with their repeats), filtered
the same way, as "train<TAB>SOURCE<TAB>clause" after the real text: the
builder counts them as pieces of text without sentence marks. A summary goes
to standard output.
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


def pseudo_lines(lines, source, count, whole, grams):
    """(dump lines, dropped count) of the first `count` training lines of one
    pseudo-text source in the running text that the reserved index lets through."""
    out, dropped = [], 0
    for line in lines:
        if len(out) >= count:
            break
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 3 or fields[0] != "train" or fields[1].split(":", 1)[0] != source:
            continue
        if extract_clauses.is_held_out(fields[2], whole, grams):
            dropped += 1
            continue
        out.append(f"train\t{source}\t{fields[2]}\n")
    return out, dropped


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
    ap.add_argument("--running", help="running text of extract_clauses.py, for --pseudo-source")
    ap.add_argument("--pseudo-source", help="a pseudo-text source whose training lines join the dump")
    ap.add_argument("--pseudo-lines", type=int, default=0, help="how many of its lines (the first)")
    args = ap.parse_args(argv)
    if args.pseudo_source and not (args.dump and args.running and args.pseudo_lines > 0):
        sys.exit("error: --pseudo-source needs --dump, --running and --pseudo-lines")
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
        if args.pseudo_source:
            with open(args.running, encoding="utf-8") as f:
                extra, extra_dropped = pseudo_lines(f, args.pseudo_source, args.pseudo_lines, whole, grams)
            lines += extra
            summary["pseudo"] = {"source": args.pseudo_source, "kept": len(extra), "dropped": extra_dropped}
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
