#!/usr/bin/python3
"""An interpolated Kneser-Ney character trigram counted on the training clauses,
the yardstick of the character model's held-out perplexity.

    char_kn_trigram.py --text running.tsv --vocab tables.json [--splits valid,valid-general] [--limit N]

--text holds "split, document, clause" lines (running.tsv or clauses.tsv of
scripts/build-training-data); the "train" lines are counted and every other
split named in --splits is scored. Each clause is a sequence of its own after
the start token, as the character model scores held-out clauses, with no end
token. Characters outside the vocabulary (--vocab: the character model's
tables.json, or a VIRELM01 vocabulary file) become one unknown token, so the
two models predict the same events.

    P(c | a b) = max(C(abc) - D3, 0) / C(ab.) + D3 N(ab.) / C(ab.) P2(c | b)
    P2(c | b)  = max(N(.bc) - D2, 0) / N(.b.) + D2 N(b.) / N(.b.) P1(c)
    P1(c)      = (N(.c) + 1) / (N(..) + V)

N are Kneser-Ney continuation counts (distinct left neighbours) and, in the
back-off weights, the distinct followers; each D is n1 / (n1 + 2 n2) of its
order's count-of-counts. A history never counted falls to the order below.
Prints JSON: per split the characters, unknown characters, and perplexity.
"""
import argparse
import json
import math
import struct
import sys

import numpy as np

PAD, START, UNKNOWN = 0, 1, 2


def read_vocab(path):
    if path.endswith(".json"):
        with open(path, encoding="utf-8") as f:
            return [chr(cp) for cp in json.load(f)["code_points"]]
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"VIRELM01":
        sys.exit(f"error: {path} is neither tables.json nor a VIRELM01 vocabulary")
    n = struct.unpack("<I", data[8:12])[0]
    return [chr(cp) for cp in struct.unpack(f"<{n}I", data[20:20 + 4 * n])]


def encode(clauses, ids):
    """One int array of PAD START c1 ... cn per clause, concatenated, and the
    positions that are predicted (every character)."""
    seq, predicted = [], []
    for text in clauses:
        seq += [PAD, START]
        predicted += [False, False]
        seq += [ids.get(c, UNKNOWN) for c in text]
        predicted += [True] * len(text)
    return np.array(seq, dtype=np.int64), np.array(predicted, dtype=bool)


def discount(counts):
    n1 = int((counts == 1).sum())
    n2 = int((counts == 2).sum())
    return n1 / (n1 + 2 * n2) if n1 + n2 else 0.5


class KneserNeyTrigram:
    def __init__(self, seq, predicted, vocab_size):
        V = self.V = vocab_size
        pos = np.nonzero(predicted)[0]
        a, b, c = seq[pos - 2], seq[pos - 1], seq[pos]
        tri, self.c3 = np.unique((a * V + b) * V + c, return_counts=True)
        self.tri = tri
        self.d3 = discount(self.c3)
        # Histories ab: total count and distinct followers.
        ab = tri // V
        self.hist3, first = np.unique(ab, return_index=True)
        self.hist3_count = np.add.reduceat(self.c3, first)
        self.hist3_types = np.diff(np.append(first, len(ab)))
        # Continuation counts of bc: distinct a per (b, c).
        bc = tri % (V * V)
        self.bi, self.n_bc = np.unique(bc, return_counts=True)
        self.d2 = discount(self.n_bc)
        b_of = self.bi // V
        self.hist2, first2 = np.unique(b_of, return_index=True)
        self.hist2_count = np.add.reduceat(self.n_bc, first2)
        self.hist2_types = np.diff(np.append(first2, len(b_of)))
        # Continuation counts of c: distinct b per c.
        self.n_c = np.bincount(self.bi % V, minlength=V).astype(np.float64)
        self.n_total = float(self.n_c.sum())

    @staticmethod
    def _lookup(keys, table, values, default=0):
        i = np.searchsorted(table, keys)
        i = np.minimum(i, len(table) - 1)
        hit = table[i] == keys
        return np.where(hit, values[i], default), hit

    def logprob(self, a, b, c):
        V = self.V
        p1 = (self.n_c[c] + 1.0) / (self.n_total + V)
        n_bc, _ = self._lookup(b * V + c, self.bi, self.n_bc)
        h2_count, h2_hit = self._lookup(b, self.hist2, self.hist2_count, 1)
        h2_types, _ = self._lookup(b, self.hist2, self.hist2_types)
        p2 = np.maximum(n_bc - self.d2, 0) / h2_count + self.d2 * h2_types / h2_count * p1
        p2 = np.where(h2_hit, p2, p1)
        c3, _ = self._lookup((a * V + b) * V + c, self.tri, self.c3)
        h3_count, h3_hit = self._lookup(a * V + b, self.hist3, self.hist3_count, 1)
        h3_types, _ = self._lookup(a * V + b, self.hist3, self.hist3_types)
        p3 = np.maximum(c3 - self.d3, 0) / h3_count + self.d3 * h3_types / h3_count * p2
        p3 = np.where(h3_hit, p3, p2)
        return np.log(p3)


def score(model, seq, predicted):
    pos = np.nonzero(predicted)[0]
    lp = model.logprob(seq[pos - 2], seq[pos - 1], seq[pos])
    return float(-lp.sum()), len(pos), int((seq[pos] == UNKNOWN).sum())


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--text", required=True)
    ap.add_argument("--vocab", required=True)
    ap.add_argument("--splits", default="valid,valid-general")
    ap.add_argument("--limit", type=int, default=0, help="score N clauses evenly spaced through each split")
    args = ap.parse_args(argv)
    vocab = read_vocab(args.vocab)
    ids = {}
    for i, ch in enumerate(vocab):
        ids.setdefault(ch, i + 3)
    by_split = {}
    with open(args.text, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                by_split.setdefault(parts[0], []).append(parts[2])
    seq, predicted = encode(by_split.get("train", []), ids)
    model = KneserNeyTrigram(seq, predicted, len(vocab) + 3)
    out = {"train_chars": int(predicted.sum()), "discounts": [model.d2, model.d3]}
    for split in args.splits.split(","):
        texts = by_split.get(split, [])
        if args.limit and len(texts) > args.limit:  # as train_char_lm.py's spread
            texts = [texts[i * len(texts) // args.limit] for i in range(args.limit)]
        s, p = encode(texts, ids)
        nll, n, unknown = score(model, s, p)
        out[split] = {"chars": n, "unknown": unknown, "ppl": math.exp(nll / n) if n else None}
    print(json.dumps(out))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
