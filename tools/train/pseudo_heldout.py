#!/usr/bin/env python3
"""The held-out clauses of one pseudo-text source, as a check set of its own.

    /usr/bin/python3 tools/train/pseudo_heldout.py running.tsv SOURCE SPLIT OUT.tsv

running.tsv holds lines "split<TAB>document<TAB>clause" (extract_clauses.py
--running): every clause of every sentence, repeats included, each in the
split of its document. The output takes the clauses of SOURCE's documents
(document names "SOURCE:...") in the general validation split, each once, in
the order met, and leaves out every clause that the training split holds
(of any source), so a check on them is a check on text no model trained on.
Lines out: "SPLIT<TAB>document<TAB>clause", for clauses_to_pinyin.js. A summary
goes to standard output.
"""

import json
import sys

HELD_OUT_SPLIT = "valid-general"


def held_out(lines, source, split):
    """(output lines, summary) of the running text's lines."""
    trained, kept, order = set(), {}, []
    met = 0
    for line in lines:
        fields = line.rstrip("\n").split("\t")
        if len(fields) != 3:
            continue
        part, document, clause = fields
        if part == "train":
            trained.add(clause)
        elif part == HELD_OUT_SPLIT and document.split(":", 1)[0] == source:
            met += 1
            if clause not in kept:
                kept[clause] = document
                order.append(clause)
    out = [f"{split}\t{kept[c]}\t{c}\n" for c in order if c not in trained]
    return out, {"held_out_lines": met, "distinct": len(order), "in_training": len(order) - len(out),
                 "written": len(out)}


def main(argv):
    if len(argv) != 4:
        sys.exit("usage: pseudo_heldout.py running.tsv SOURCE SPLIT OUT.tsv")
    running, source, split, out_path = argv
    with open(running, encoding="utf-8") as f:
        out, summary = held_out(f, source, split)
    with open(out_path, "w", encoding="utf-8", newline="\n") as f:
        f.writelines(out)
    print(json.dumps({source: summary}))


if __name__ == "__main__":
    main(sys.argv[1:])
