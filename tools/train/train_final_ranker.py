#!/usr/bin/env python3
"""Trains the long final ranker on model traces of the conversion benchmark.

    /usr/bin/python3 tools/train/train_final_ranker.py \
        --train CLAUSES.tsv:TRACE_DIR [--train ...] --valid CLAUSES.tsv:TRACE_DIR \
        --out-model ranker.xgb.json --dump tools/model_tables/dumps/long_final_ranker.json

Each CLAUSES.tsv:TRACE_DIR pair is a clause file and the folder that
`kx_conversion_bench CLAUSES.tsv --trace-models TRACE_DIR --trace-last-key`
wrote for it. A group is one call of the ranker at a clause's last key; a
candidate is labelled 1 when its trimmed text is the clause's expected text.
Groups without the expected text teach a pairwise ranker nothing and are left
out of training; they are what bounds any ranker (the ceiling, printed per
length bucket for every input). Groups of pseudo-text clauses (source
pseudo-...) weigh --pseudo-weight against 1 for real text.

On held-out groups it prints how often the first candidate is the expected
text in the given order, by the ranker the traces were made with (the
trace's score, ties kept in list order as the final ranking keeps them) and
by the new model.

XGBoost (python3-xgboost): rank:pairwise over the 89 fields as integers,
grow_policy=lossguide with 31 leaves (so every tree has the model's 30
splits; a shorter tree is padded by the converter), depth at most 17, 471
rounds. The seed and the thread count are fixed, so a run repeats.
"""

import argparse
import csv
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "model_tables"))

import generate_model_tables as gen  # noqa: E402
import sample_clauses as sample  # noqa: E402
import xgb_to_dump as conv  # noqa: E402

csv.field_size_limit(1 << 24)
BUCKETS = ((2, 4), (5, 8), (9, 14), (15, 24))
TRIM = "".join(chr(c) for c in range(0x21))


def bucket(n):
    for i, (lo, hi) in enumerate(BUCKETS):
        if lo <= n <= hi:
            return i
    return -1


def read_clauses(path):
    """[(expected text, source)] of a clause file."""
    return [(cols[2], cols[3] if len(cols) > 3 else "") for cols in sample.clause_columns(path)]


def read_groups(clauses_path, trace_dir, tag):
    """{(tag, clause, call): [(label, values, legacy position, traced score)]}
    at each clause's last key, the clauses' expected texts, and the keys of
    the groups of pseudo-text clauses."""
    clauses = read_clauses(clauses_path)
    expected = [text for text, _ in clauses]
    last_key = {}
    rows = []
    with open(os.path.join(trace_dir, "long_final_ranker.tsv"), encoding="utf-8", newline="") as f:
        reader = csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        next(reader)
        for r in reader:
            if len(r) != 7 + 89:
                continue  # the cut last line of a run that was stopped
            clause, key = int(r[0]), int(r[1])
            if key > last_key.get(clause, 0):
                last_key[clause] = key
            rows.append(r)
    # A run stopped before the end leaves its last clause unfinished: its
    # last traced key need not be the clause's last key.
    cut = max(last_key, default=-1) if max(last_key, default=-1) < len(expected) - 1 else None
    groups, pseudo = {}, set()
    for r in rows:
        clause, key, call, candidate = int(r[0]), int(r[1]), int(r[2]), int(r[3])
        if key != last_key[clause] or clause == cut:
            continue
        label = 1 if r[4].strip(TRIM) == expected[clause] else 0
        values = [float(v) for v in r[7:]]
        groups.setdefault((tag, clause, call), []).append((label, values, candidate, int(r[6])))
        if sample.is_pseudo(clauses[clause][1]):
            pseudo.add((tag, clause, call))
    return groups, expected, pseudo


def ceiling(groups, expected, name, into=None):
    """Clauses whose last key's ranker calls hold the expected text, and those
    where the given order already has it first, per length bucket; with into
    (from ceiling_counts()) the counts are added there as well."""
    seen = {}
    for (tag, clause, call), rows in sorted(groups.items()):
        has = any(r[0] for r in rows)
        first = min(rows, key=lambda r: r[2])[0] == 1
        s = seen.setdefault(clause, [False, False])
        s[0] = s[0] or has
        s[1] = first  # calls come in order: the key's last ranking is what is shown
    total, counts = ceiling_counts(len(expected))
    for clause, (has, first) in seen.items():
        b = bucket(len(expected[clause]))
        for c in (counts[b], total) if b >= 0 else (total,):
            c[0] += 1
            c[1] += has
            c[2] += first
    if into is not None:
        into[0][3] += len(expected)
        for mine, theirs in zip([total] + counts, [into[0]] + into[1]):
            for i in range(3):
                theirs[i] += mine[i]
    return ceiling_text(name, (total, counts))


def ceiling_counts(clauses=0):
    """Empty counts: [ranked, expected among them, first in the given order,
    clauses] over all, and one [ranked, expected, first] per length bucket."""
    return [0, 0, 0, clauses], [[0, 0, 0] for _ in BUCKETS]


def ceiling_text(name, into):
    total, counts = into
    lines = [f"{name}: {total[3]} clauses, {total[0]} reach the final ranker at their last key"]
    for label, c in [("all", total)] + [(f"{lo}-{hi}", counts[i]) for i, (lo, hi) in enumerate(BUCKETS)]:
        if c[0]:
            lines.append(f"  {label:6} ranked {c[0]:6}  expected among them {c[1]:6} ({100.0 * c[1] / c[0]:.1f}%)"
                         f"  first in the given order {c[2]:6} ({100.0 * c[2] / c[0]:.1f}%)")
    return "\n".join(lines)


def to_matrix(groups, keep_without_positive, weight_of=lambda key: 1.0):
    """Rows, labels, group sizes and one weight per group, groups in key order."""
    import numpy as np
    xs, ys, sizes, weights = [], [], [], []
    for key in sorted(groups):
        rows = groups[key]
        if not keep_without_positive and not any(r[0] for r in rows):
            continue
        if len(rows) < 2 and not keep_without_positive:
            continue
        for r in rows:
            xs.append(r[1])
            ys.append(r[0])
        sizes.append(len(rows))
        weights.append(weight_of(key))
    return np.array(xs, dtype=np.float64), np.array(ys, dtype=np.float64), sizes, weights


def top1(groups, scores_of):
    """Groups with a positive whose best-scored candidate is a positive."""
    hit = n = 0
    for key in sorted(groups):
        rows = groups[key]
        if not any(r[0] for r in rows):
            continue
        scores = scores_of(rows)
        best = max(range(len(rows)), key=lambda i: (scores[i], -rows[i][2]))
        hit += rows[best][0]
        n += 1
    return hit, n


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--train", action="append", required=True)
    ap.add_argument("--valid", action="append", default=[])
    ap.add_argument("--ceiling-only", action="store_true")
    ap.add_argument("--out-model")
    ap.add_argument("--dump")
    ap.add_argument("--rounds", type=int, default=471)
    ap.add_argument("--eta", type=float, default=0.05)
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--min-child-weight", type=float, default=5.0)
    ap.add_argument("--pseudo-weight", type=float, default=0.5)
    ap.add_argument("--reg-lambda", type=float, default=1.0)
    ap.add_argument("--objective", default="rank:pairwise", choices=("rank:pairwise", "rank:ndcg", "rank:map"))
    ap.add_argument("--tune", action="store_true",
                    help="hold out one training clause in five instead of --valid, to choose settings")
    args = ap.parse_args(argv)

    pseudo = set()

    def load(specs, prefix):
        groups, together = {}, ceiling_counts()
        for i, spec in enumerate(specs):
            clauses, trace = spec.rsplit(":", 1)
            g, expected, p = read_groups(clauses, trace, f"{prefix}{i}")
            print(ceiling(g, expected, spec, together))
            groups.update(g)
            pseudo.update(p)
        if len(specs) > 1:
            print(ceiling_text("together", together))
        return groups

    train = load(args.train, "t")
    valid = load(args.valid, "v")
    if args.ceiling_only:
        return
    import numpy as np
    import xgboost as xgb

    if args.tune:
        valid = {k: v for k, v in train.items() if k[1] % 5 == 4}
        train = {k: v for k, v in train.items() if k[1] % 5 != 4}
    elif not valid:
        # One clause in ten of the training traces checks the training instead.
        valid = {k: v for k, v in train.items() if k[1] % 10 == 9}
        train = {k: v for k, v in train.items() if k[1] % 10 != 9}
    def weight_of(key):
        return args.pseudo_weight if key in pseudo else 1.0

    x, y, sizes, weights = to_matrix(train, False, weight_of)
    print(f"training on {len(sizes)} groups ({sum(1 for w in weights if w != 1.0)} of pseudo-text), "
          f"{len(y)} candidates, {int(y.sum())} positives")
    d = xgb.DMatrix(x, label=y)
    d.set_group(sizes)
    d.set_weight(weights)
    evals = [(d, "train")]
    if valid:
        xv, yv, sv, _ = to_matrix(valid, False)
        dv = xgb.DMatrix(xv, label=yv)
        dv.set_group(sv)
        evals.append((dv, "valid"))
    unit, k, feature_count, _, integral, trees = gen.MODELS["long_final_ranker"]
    params = {"objective": args.objective, "eval_metric": "ndcg@1", "tree_method": "hist",
              "grow_policy": "lossguide", "max_leaves": k + 1, "max_depth": gen.MAX_DEPTH["long_final_ranker"],
              "eta": args.eta,
              "min_child_weight": args.min_child_weight, "reg_lambda": args.reg_lambda, "subsample": 0.8,
              "colsample_bytree": 0.8, "seed": 44, "nthread": args.threads}
    booster = xgb.train(params, d, num_boost_round=args.rounds, evals=evals, verbose_eval=50)
    for name, groups in (("train", train), ("valid", valid)):
        if not groups:
            continue
        base = top1(groups, lambda rows: [-r[2] for r in rows])
        traced = top1(groups, lambda rows: [r[3] for r in rows])
        # One prediction over every row, then looked up per group.
        keys = sorted(groups)
        margins = booster.predict(xgb.DMatrix(np.array([r[1] for key in keys for r in groups[key]],
                                                       dtype=np.float64)), output_margin=True).tolist()
        by_row, at = {}, 0
        for key in keys:
            for r in groups[key]:
                by_row[id(r)] = margins[at]
                at += 1
        model = top1(groups, lambda rows: [by_row[id(r)] for r in rows])
        print(f"{name}: first in the given order {base[0]}/{base[1]}, by the traced ranker {traced[0]}/{traced[1]}, "
              f"by the model {model[0]}/{model[1]}")
    if args.out_model:
        booster.save_model(args.out_model)
        with open(args.out_model, encoding="utf-8") as f:
            model_json = json.load(f)
        if args.dump:
            dump, _ = conv.convert_model(model_json, "long_final_ranker", k, integral, feature_count,
                                         gen.ranker_fields(), trees_expected=trees,
                                         max_depth=gen.MAX_DEPTH["long_final_ranker"])
            conv.write_dump(dump, args.dump)
            print(f"wrote {args.dump}")


if __name__ == "__main__":
    main(sys.argv[1:])
