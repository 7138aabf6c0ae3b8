#!/usr/bin/env python3
"""Trains the exact-edge model's trees on model traces of the conversion benchmark.

    /usr/bin/python3 tools/train/train_exact_edge.py --counts tools/model_tables/dumps/exact_edge_counts.json \
        --train CLAUSES.tsv:TRACE_DIR [--train ...] [--valid CLAUSES.tsv:TRACE_DIR] \
        --out-model edge.xgb.json --dump tools/model_tables/dumps/exact_edge.json

A traced exact-edge score names its chunk text and start syllable; the chunk
is labelled 1 when the clause's expected text has that text at that place.
The traces may have been made with other count tables: features 10 to 13 are
computed again from --counts exactly as the engine computes them (the same
hashes, the same formulas), so the trees learn from the tables they ship
with. Each distinct (clause, start, text, features) row counts once; rows of
pseudo-text clauses (source pseudo-...) weigh --pseudo-weight against 1.

On held-out rows it prints the area under the ROC curve and how many edges
score 2.5 or more (and how many of those are right), for the model the
traces were made with (the trace's sum) and for the new one.

XGBoost: binary:logistic, lossguide with 31 leaves and paths of at most 8
splits, 128 rounds; the margin (the base score folded into tree 0 as a
logit) is the model's score, which the searches compare with 2.5.
"""

import argparse
import bisect
import csv
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "model_tables"))

import exact_edge_counts as counts_mod  # noqa: E402
import generate_model_tables as gen  # noqa: E402
import sample_clauses as sample  # noqa: E402
import xgb_to_dump as conv  # noqa: E402

csv.field_size_limit(1 << 24)
TRIM = "".join(chr(c) for c in range(0x21))


class CountLookup:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            dump = json.load(f)
        self.tables = {}
        for name in ("pair", "key", "text"):
            rows = dump.get(name, [])
            self.tables[name] = ([int(r[0], 16) if isinstance(r[0], str) else r[0] for r in rows],
                                 [r[1:] for r in rows])

    def find(self, name, h):
        hashes, values = self.tables[name]
        i = bisect.bisect_left(hashes, h)
        return values[i] if i < len(hashes) and hashes[i] == h else None

    def features(self, key, text):
        """Features 10 to 13 as build_exact_edge_features makes them."""
        pair = self.find("pair", counts_mod.hash_text_seeded(counts_mod.PAIR_SEED, key + counts_mod.SEPARATOR + text))
        c, t = (pair[0], pair[1]) if pair else (0, 0)
        k = self.find("key", counts_mod.hash_text_seeded(counts_mod.KEY_SEED, key))
        x = self.find("text", counts_mod.hash_text_seeded(counts_mod.TEXT_SEED, text))
        k = k[0] if k else 0
        x = x[0] if x else 0
        return [math.log(float(c) + 1.0), float(c) / float(t) if t > 0 else 0.0,
                math.log(float(k) + 1.0), math.log(float(x) + 1.0)]


def read_clauses(path):
    return [(cols[2], cols[1].split("'"), len(cols) > 3 and sample.is_pseudo(cols[3]))
            for cols in sample.clause_columns(path)]


def read_rows(clauses_path, trace_dir, lookup, keep=lambda clause: True):
    """Feature rows, labels and per row (from pseudo-text, the traced sum)."""
    clauses = read_clauses(clauses_path)
    seen = set()
    xs, ys, info = [], [], []
    with open(os.path.join(trace_dir, "exact_edge.tsv"), encoding="utf-8", newline="") as f:
        reader = csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        next(reader)
        for r in reader:
            clause, position, text = int(r[0]), int(r[3]), r[4].strip(TRIM)
            if not keep(clause):
                continue
            expected, syllables, pseudo = clauses[clause]
            values = [float(v) for v in r[7:]]
            units = len(text)
            if len(syllables) != len(expected) or position + units > len(syllables):
                continue
            key = "".join(syllables[position:position + units])
            values[10:14] = lookup.features(key, text)
            ident = (clause, position, text, tuple(values))
            if ident in seen:
                continue
            seen.add(ident)
            xs.append(values)
            ys.append(1 if expected[position:position + units] == text else 0)
            info.append((pseudo, float(r[5])))
    return xs, ys, info


def auc(scores, labels):
    """Area under the ROC curve, ties counted half."""
    pairs = sorted(zip(scores, labels))
    pos = sum(labels)
    neg = len(labels) - pos
    if not pos or not neg:
        return float("nan")
    rank_sum, i = 0.0, 0
    while i < len(pairs):
        j = i
        while j < len(pairs) and pairs[j][0] == pairs[i][0]:
            j += 1
        mid = (i + j + 1) / 2.0  # the mean 1-based rank of the tied run
        rank_sum += mid * sum(l for _, l in pairs[i:j])
        i = j
    return (rank_sum - pos * (pos + 1) / 2.0) / (pos * neg)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--counts", required=True)
    ap.add_argument("--train", action="append", required=True)
    ap.add_argument("--valid", action="append", default=[])
    ap.add_argument("--out-model")
    ap.add_argument("--dump")
    ap.add_argument("--rounds", type=int, default=128)
    ap.add_argument("--eta", type=float, default=0.2)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--pseudo-weight", type=float, default=0.5)
    args = ap.parse_args(argv)
    import numpy as np
    import xgboost as xgb

    lookup = CountLookup(args.counts)

    def load(specs, keep=lambda clause: True):
        xs, ys, info = [], [], []
        for i, spec in enumerate(specs):
            clauses, trace = spec.rsplit(":", 1)
            x, y, n = read_rows(clauses, trace, lookup, lambda c, i=i: keep((i, c)))
            xs += x
            ys += y
            info += n
        return np.array(xs, dtype=np.float64), np.array(ys, dtype=np.float64), info

    # Without --valid, one training clause in ten checks the training instead.
    held = (lambda c: True) if args.valid else (lambda c: c[1] % 10 != 9)
    x, y, info = load(args.train, held)
    weights = [args.pseudo_weight if pseudo else 1.0 for pseudo, _ in info]
    print(f"training rows {len(y)} ({sum(1 for p, _ in info if p)} of pseudo-text), correct edges {int(y.sum())}")
    d = xgb.DMatrix(x, label=y, weight=weights)
    evals = [(d, "train")]
    valid_specs, keep = (args.valid, lambda c: True) if args.valid else (args.train, lambda c: c[1] % 10 == 9)
    if valid_specs:
        xv, yv, info_v = load(valid_specs, keep)
        dv = xgb.DMatrix(xv, label=yv)
        evals.append((dv, "valid"))
    unit, k, feature_count, _, integral, trees = gen.MODELS["exact_edge"]
    params = {"objective": "binary:logistic", "eval_metric": ["logloss", "auc"], "tree_method": "hist",
              "grow_policy": "lossguide", "max_leaves": k + 1, "max_depth": gen.MAX_DEPTH["exact_edge"],
              "eta": args.eta,
              "min_child_weight": 1.0, "seed": 44, "nthread": args.threads}
    booster = xgb.train(params, d, num_boost_round=args.rounds, evals=evals, verbose_eval=32)
    for name, (xx, yy, nn) in [("train", (x, y, info)), ("valid", (xv, yv, info_v))]:
        m = booster.predict(xgb.DMatrix(xx), output_margin=True)
        traced = np.array([t for _, t in nn], dtype=np.float64)
        for who, scores in (("traced model", traced), ("new model", m)):
            strong = scores >= 2.5
            print(f"{name}, {who}: AUC {auc(scores.tolist(), yy.astype(int).tolist()):.4f}; "
                  f"{int(strong.sum())} edges score 2.5 or more, {int(yy[strong].sum())} of them correct; "
                  f"{int(yy.sum())} correct edges in all")
    if args.out_model:
        booster.save_model(args.out_model)
        with open(args.out_model, encoding="utf-8") as f:
            model_json = json.load(f)
        if args.dump:
            dump, _ = conv.convert_model(model_json, "exact_edge", k, integral, feature_count, None,
                                         trees_expected=trees, max_depth=gen.MAX_DEPTH["exact_edge"])
            conv.write_dump(dump, args.dump)
            print(f"wrote {args.dump}")


if __name__ == "__main__":
    main(sys.argv[1:])
