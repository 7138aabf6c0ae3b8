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
with. Each distinct (clause, start, text, features) row counts once.

XGBoost: binary:logistic, lossguide with 31 leaves, 128 rounds; the margin
(the base score folded into tree 0 as a logit) is the model's score, which
the searches compare with 2.5.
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
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#") or not line.strip():
                continue
            cols = line.rstrip("\r\n").split("\t")
            out.append((cols[2], cols[1].split("'")))
    return out


def read_rows(clauses_path, trace_dir, lookup, keep=lambda clause: True):
    clauses = read_clauses(clauses_path)
    seen = set()
    xs, ys = [], []
    with open(os.path.join(trace_dir, "exact_edge.tsv"), encoding="utf-8", newline="") as f:
        reader = csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        next(reader)
        for r in reader:
            clause, position, text = int(r[0]), int(r[3]), r[4].strip(TRIM)
            if not keep(clause):
                continue
            expected, syllables = clauses[clause]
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
    return xs, ys


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--counts", required=True)
    ap.add_argument("--train", action="append", required=True)
    ap.add_argument("--valid", action="append", default=[])
    ap.add_argument("--out-model")
    ap.add_argument("--dump")
    ap.add_argument("--rounds", type=int, default=128)
    ap.add_argument("--eta", type=float, default=0.1)
    ap.add_argument("--threads", type=int, default=2)
    args = ap.parse_args(argv)
    import numpy as np
    import xgboost as xgb

    lookup = CountLookup(args.counts)

    def load(specs, keep=lambda clause: True):
        xs, ys = [], []
        for spec in specs:
            clauses, trace = spec.rsplit(":", 1)
            x, y = read_rows(clauses, trace, lookup, keep)
            xs += x
            ys += y
        return np.array(xs, dtype=np.float64), np.array(ys, dtype=np.float64)

    # Without --valid, one training clause in ten checks the training instead.
    held = (lambda c: True) if args.valid else (lambda c: c % 10 != 9)
    x, y = load(args.train, held)
    print(f"training rows {len(y)}, correct edges {int(y.sum())}")
    d = xgb.DMatrix(x, label=y)
    evals = [(d, "train")]
    valid_specs, keep = (args.valid, lambda c: True) if args.valid else (args.train, lambda c: c % 10 == 9)
    if valid_specs:
        xv, yv = load(valid_specs, keep)
        dv = xgb.DMatrix(xv, label=yv)
        evals.append((dv, "valid"))
    unit, k, feature_count, _, integral, trees = gen.MODELS["exact_edge"]
    params = {"objective": "binary:logistic", "eval_metric": ["logloss", "auc"], "tree_method": "hist",
              "grow_policy": "lossguide", "max_leaves": k + 1, "max_depth": 0, "eta": args.eta,
              "min_child_weight": 1.0, "seed": 44, "nthread": args.threads}
    booster = xgb.train(params, d, num_boost_round=args.rounds, evals=evals, verbose_eval=32)
    for name, (xx, yy) in [("train", (x, y)), ("valid", (xv, yv))]:
        m = booster.predict(xgb.DMatrix(xx), output_margin=True)
        strong = m >= 2.5
        print(f"{name}: {int(strong.sum())} edges score 2.5 or more, {int(yy[strong].sum())} of them correct; "
              f"{int(yy.sum())} correct edges in all")
    if args.out_model:
        booster.save_model(args.out_model)
        with open(args.out_model, encoding="utf-8") as f:
            model_json = json.load(f)
        if args.dump:
            dump, _ = conv.convert_model(model_json, "exact_edge", k, integral, feature_count, None,
                                         trees_expected=trees)
            with open(args.dump, "w", encoding="utf-8", newline="\n") as f:
                json.dump(dump, f, indent=None, separators=(",", ":"))
                f.write("\n")
            print(f"wrote {args.dump}")


if __name__ == "__main__":
    main(sys.argv[1:])
