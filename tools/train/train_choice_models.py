#!/usr/bin/env python3
"""Trains the small tree models the character model feeds, on model traces of
the conversion benchmark typed with the character model loaded.

    /usr/bin/python3 tools/train/train_choice_models.py \
        --train CLAUSES.tsv:TRACE_DIR [--train ...] [--valid CLAUSES.tsv:TRACE_DIR ...] \
        [--model short_context ...] [--work DIR] [--dumps tools/model_tables/dumps] [--min-groups 200]

Each CLAUSES.tsv:TRACE_DIR pair is a clause file and the folder that
`kx_conversion_bench CLAUSES.tsv --trace-models TRACE_DIR` wrote for it (every
key traced). After k keys of a clause the typed letters reach into its first
S(k) syllables; the target is the first S(k) characters of the expected text,
what a page for those keys should show first.

Labels, one per traced row (a row is one candidate of one chooser call):

- short_context, short_with_context, short_context_detail (the short first
  page, its pass without and with left context) and long_choice (the long
  first page's top): the candidate whose trimmed text is the target is right.
  A call is a group; rank:pairwise.
- one_key_completion: the completion is right when the clause's expected text
  begins with it; of the right ones the longest is the one to offer, so only
  it is labelled 1. A call is a group; rank:pairwise.
- tab_continuation: the proposal (top text with the continuation) is right
  when the expected text begins with it; binary:logistic, so the model's sum
  is the log-odds the chooser turns into its probability.
- long_repair_gate: the rewrite is right when it has more characters in
  place than the draft it would replace, both compared with the start of the
  expected text as long as the draft; binary:logistic, accepted at a sum of
  0.0 or more.
- long_choice_gate (the long top gate: may the long choice's pick take the
  top from the incumbent?): 1 when the pick is the target, 0 when the
  incumbent is; a verdict where neither is teaches nothing and is left out.
  binary:logistic, the pick let through at a sum of 0.0 or more. Its traces
  must come from text the character model never read (its validation
  splits): on its own training text the model's evidence looks surer than it
  is on a user's text, which is what the gate is to learn.

A ranking group without a right candidate, or with one candidate, teaches a
pairwise ranker nothing and is left out. The --valid pairs are held out: clauses
of documents that no training clause comes from (the validation split of the
training data); without them one clause in ten (clause number % 10 == 9 within
each input) is held out. The figures compare the order of the traced (shipped)
model with the trained one on the held-out calls. A model with fewer than
--min-groups training groups with a right candidate (rows labelled 1, for
the binary ones) is not written and
stays as it is, and so does one that does not beat the shipped model on the
held-out clauses (more of its first choices right; for the repair gate, more
verdicts right), or that is worse than it on one held-out split (the --valid
files are split by name: valid.K.tsv documentation, validgeneral.K.tsv real
general text), unless --ship-unproven. That is the whole decision: a written
dump ships as it is (its source records the held-out figures it won by), and a
figure of any dev file has no say in it.

XGBoost (python3-xgboost): hist, lossguide with K + 1 leaves for the model's
K splits, the model's tree count, one thread and a fixed seed, so a run
repeats. The small scorers' tables must read their last feature (the
scorer's count test relies on it): when no trained tree splits on it, the
last tree is replaced by a neutral tree on that feature whose leaves are 0.
"""

import argparse
import csv
import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "model_tables"))

import generate_model_tables as gen  # noqa: E402
import sample_clauses as sample  # noqa: E402
import xgb_to_dump as conv  # noqa: E402

csv.field_size_limit(1 << 24)
TRIM = "".join(chr(c) for c in range(0x21))

RANKED = ("short_context", "short_with_context", "short_context_detail", "long_choice", "one_key_completion")
BINARY = ("tab_continuation", "long_repair_gate", "long_choice_gate")
MODELS = RANKED + BINARY
# Most used first: the order in which a run with little time trains them.
ORDER = ("short_context", "one_key_completion", "short_with_context", "short_context_detail", "long_choice",
         "long_repair_gate", "long_choice_gate", "tab_continuation")


class Clause:
    def __init__(self, typed, syllables, expected):
        self.expected = expected
        self.starts = []
        pos = 0
        for s in syllables.split("'"):
            if s:
                self.starts.append(pos)
                pos += len(s)
        self.letters = pos
        self.typed = typed

    def target(self, keys):
        """The expected text's characters whose syllables the first `keys` letters reach into."""
        reached = sum(1 for start in self.starts if start < keys)
        return self.expected[:reached]


def read_clauses(path):
    return [Clause(cols[0], cols[1], cols[2]) for cols in sample.clause_columns(path)]


def matches(text, reference):
    return sum(1 for a, b in zip(text, reference) if a == b)


def label_rows(model, clause, key, rows):
    """Labels (0/1) of one call's rows, each row (candidate, text, detail, sum, values)."""
    target = clause.target(key)
    texts = [r[1].strip(TRIM) for r in rows]
    if model in ("short_context", "short_with_context", "short_context_detail", "long_choice"):
        return [1 if t == target else 0 for t in texts]
    if model == "one_key_completion":
        right = [len(t) if t and clause.expected.startswith(t) else -1 for t in texts]
        best = max(right)
        return [1 if best > 0 and r == best else 0 for r in right]
    if model == "tab_continuation":
        return [1 if t and clause.expected.startswith(t) else 0 for t in texts]
    if model == "long_choice_gate":
        # None: neither text is the target.
        out = []
        for r, t in zip(rows, texts):
            incumbent = r[2].strip(TRIM)
            out.append(1 if t == target else 0 if incumbent == target else None)
        return out
    if model == "long_repair_gate":
        out = []
        for r, t in zip(rows, texts):
            draft = r[2].strip(TRIM)
            reference = clause.expected[:len(draft)]
            out.append(1 if matches(t, reference) > matches(draft, reference) else 0)
        return out
    raise ValueError(model)


def read_calls(model, clauses_path, trace_dir, tag):
    """[(tag, clause, key, call, rows, labels)] for every traced call of model."""
    clauses = read_clauses(clauses_path)
    path = os.path.join(trace_dir, model + ".tsv")
    if not os.path.exists(path):
        return []
    count = gen.MODELS[model][2]
    calls = {}
    last_clause = -1
    with open(path, encoding="utf-8", newline="") as f:
        reader = csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE)
        header = next(reader)
        if header[:7] != ["clause", "key", "call", "candidate", "text", "detail", "sum"]:
            raise SystemExit(f"{path}: not a small scorer's trace")
        for r in reader:
            if len(r) != 7 + count:
                continue  # the cut last line of a run that was stopped
            clause, key, call = int(r[0]), int(r[1]), int(r[2])
            last_clause = max(last_clause, clause)
            row = (int(r[3]), r[4], r[5], float(r[6]), [float(v) for v in r[7:]])
            calls.setdefault((clause, key, call), []).append(row)
    # A run stopped before the end leaves its last clause unfinished.
    cut = last_clause if last_clause < len(clauses) - 1 else None
    out = []
    for (clause, key, call), rows in sorted(calls.items()):
        if clause == cut:
            continue
        labels = label_rows(model, clauses[clause], key, rows)
        # A row without a label (a gate's verdict where neither text is
        # right) is left out.
        kept = [(r, l) for r, l in zip(rows, labels) if l is not None]
        if kept:
            out.append((tag, clause, key, call, [r for r, _ in kept], [l for _, l in kept]))
    return out


def held_out(call, by_document):
    """by_document: the held-out calls are those of the --valid pairs (tag "v..."); else one clause in ten."""
    return call[0].startswith("v") if by_document else call[1] % 10 == 9


def split_name(clauses_path):
    """The held-out split a --valid clause file belongs to: its name without the
    shard number (valid.3.tsv and valid.tsv are "valid", validgeneral.0.tsv is
    "validgeneral")."""
    name = os.path.basename(clauses_path)
    if name.endswith(".tsv"):
        name = name[:-4]
    head, dot, tail = name.rpartition(".")
    return head if dot and tail.isdigit() else name


def split_calls(calls):
    """The held-out calls by split (the part of their tag after the colon), in
    the order the splits first appear."""
    out = {}
    for call in calls:
        out.setdefault(call[0].partition(":")[2], []).append(call)
    return out


def ship_verdict(base, trained, splits):
    """Why a trained model does not ship, or "" when it does: it must beat the
    shipped model on the held-out calls as a whole and lose to it on no
    held-out split (documentation, real general text), so that a model that wins
    one kind of text by losing the other stays out. splits: name -> {"shipped",
    "trained"}."""
    if trained <= base:
        return "the trained model is no better than the shipped one on the held-out clauses"
    worse = [name for name, f in splits.items() if f["trained"] < f["shipped"]]
    if worse:
        return "the trained model is worse than the shipped one on the held-out " + ", ".join(worse) + " clauses"
    return ""


def usable_group(call):
    labels = call[5]
    return len(labels) >= 2 and any(labels)


def to_matrix(model, calls):
    import numpy as np
    xs, ys, sizes = [], [], []
    for call in calls:
        if model in RANKED and not usable_group(call):
            continue
        for row, label in zip(call[4], call[5]):
            xs.append(row[4])
            ys.append(label)
        sizes.append(len(call[4]))
    return np.array(xs, dtype=np.float64).reshape(len(xs), gen.MODELS[model][2]), np.array(ys, dtype=np.float64), sizes


def first_best(scores):
    """Index of the highest score, the earliest on ties (as every chooser breaks them)."""
    best = 0
    for i, s in enumerate(scores):
        if s > scores[best]:
            best = i
    return best


def figures(model, calls, predict):
    """Held-out figures of the traced (shipped) model and the trained one."""
    if model in RANKED or model == "tab_continuation":
        groups = [c for c in calls if any(c[5])]
        base = sum(c[5][first_best([r[3] for r in c[4]])] for c in groups)
        trained = sum(c[5][first_best(predict(c[4]))] for c in groups)
        return f"{len(groups)} calls with a right candidate: first by the shipped model {base}, " \
               f"by the trained one {trained}", base, trained
    rows = [(r, l) for c in calls for r, l in zip(c[4], c[5])]
    sums = predict([r for r, _ in rows])
    right = sum(l for _, l in rows)

    def decide(values):
        accepted = [l for v, (_, l) in zip(values, rows) if v >= 0.0]
        return len(accepted), sum(accepted), sum(1 for v, (_, l) in zip(values, rows) if (v >= 0.0) == (l == 1))

    a0, g0, c0 = decide([r[3] for r, _ in rows])
    a1, g1, c1 = decide(sums)
    return f"{len(rows)} verdicts, {right} right rewrites: shipped accepts {a0} ({g0} right), " \
           f"{c0} verdicts correct; trained accepts {a1} ({g1} right), {c1} correct", c0, c1


def neutral_tree(k, feature):
    splits = [[feature, 0.0, -(i + 1), i + 1 if i + 1 < k else -(k + 1)] for i in range(k)]
    return {"splits": splits, "leaves": [0.0] * (k + 1)}


def train_model(model, calls, args):
    import numpy as np
    import xgboost as xgb

    unit, k, count, _, integral, trees = gen.MODELS[model]
    by_document = bool(args.valid)
    train = [c for c in calls if not held_out(c, by_document)]
    valid = [c for c in calls if held_out(c, by_document)]
    x, y, sizes = to_matrix(model, train)
    units = len(sizes) if model in RANKED else int(y.sum())
    print(f"{model}: {len(calls)} traced calls; training on {len(sizes)} groups, {len(y)} rows, "
          f"{int(y.sum())} labelled 1; {len(valid)} held-out calls")
    if units < args.min_groups or y.sum() == 0 or y.sum() == len(y):
        print(f"{model}: too few {'groups with a right candidate' if model in RANKED else 'rows labelled 1'} "
              f"({units} < {args.min_groups} or one label only); left as it is")
        return None
    d = xgb.DMatrix(x, label=y)
    params = {"tree_method": "hist", "grow_policy": "lossguide", "max_leaves": k + 1, "max_depth": 0,
              "eta": args.eta, "min_child_weight": args.min_child_weight, "subsample": 0.8,
              "colsample_bytree": 0.8, "seed": 45, "nthread": 1, "lambda": 1.0}
    if model in RANKED:
        d.set_group(sizes)
        params.update({"objective": "rank:pairwise", "eval_metric": "ndcg@1"})
    else:
        params.update({"objective": "binary:logistic", "eval_metric": "logloss"})
    booster = xgb.train(params, d, num_boost_round=trees)

    def predict(rows):
        if not rows:
            return []
        m = np.array([r[4] for r in rows], dtype=np.float64).reshape(len(rows), count)
        return booster.predict(xgb.DMatrix(m), output_margin=True).tolist()

    for name, part in (("training", train), ("held-out", valid)):
        text, base, trained = figures(model, part, predict)
        print(f"{model}: {name}: {text}")
    held_out_figures = {"calls": len(valid), "shipped": base, "trained": trained}
    splits = {}
    by_split = split_calls(valid)
    if len(by_split) > 1:  # the figures of each held-out split, which the decision reads too
        for split, part in by_split.items():
            text, split_base, split_trained = figures(model, part, predict)
            print(f"{model}: held-out {split}: {text}")
            splits[split] = {"calls": len(part), "shipped": split_base, "trained": split_trained}
        held_out_figures["splits"] = splits
    verdict = ship_verdict(base, trained, splits)
    if verdict and not args.ship_unproven:
        print(f"{model}: {verdict}; left as it is")
        return None
    path = os.path.join(args.work, model + ".xgb.json")
    booster.save_model(path)
    with open(path, encoding="utf-8") as f:
        model_json = json.load(f)
    dump, _ = conv.convert_model(model_json, model, k, integral, count, None, trees_expected=trees)
    highest = max(s[0] for t in dump["trees"] for s in t["splits"])
    if highest < count - 1:
        dump["trees"][-1] = neutral_tree(k, count - 1)
        print(f"{model}: no tree reads feature {count - 1}; the last tree is a neutral one on it")
    dump["source"]["rows"] = len(y)
    dump["source"]["groups"] = len(sizes)
    # What the decision to ship was made on: the held-out calls alone.
    dump["source"]["held_out"] = held_out_figures
    conv.write_dump(dump, os.path.join(args.dumps, model + ".json"))
    print(f"{model}: wrote {os.path.join(args.dumps, model + '.json')}")
    return model


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--train", action="append", required=True)
    ap.add_argument("--valid", action="append", default=[],
                    help="CLAUSES.tsv:TRACE_DIR of held-out documents (repeatable)")
    ap.add_argument("--model", action="append", choices=MODELS)
    ap.add_argument("--work", default=".")
    ap.add_argument("--dumps", default=os.path.join(HERE, "..", "model_tables", "dumps"))
    ap.add_argument("--min-groups", type=int, default=100)
    ap.add_argument("--eta", type=float, default=0.03)
    ap.add_argument("--min-child-weight", type=float, default=2.0)
    ap.add_argument("--labels-only", action="store_true", help="print the label counts, train nothing")
    ap.add_argument("--ship-unproven", action="store_true",
                    help="write a model even when it does not beat the shipped one on the held-out clauses")
    args = ap.parse_args(argv)
    os.makedirs(args.work, exist_ok=True)
    written = []
    for model in [m for m in ORDER if not args.model or m in args.model]:
        calls = []
        for i, pair in enumerate(args.train):
            clauses, trace = pair.rsplit(":", 1)
            calls.extend(read_calls(model, clauses, trace, f"t{i}"))
        for i, pair in enumerate(args.valid):
            clauses, trace = pair.rsplit(":", 1)
            calls.extend(read_calls(model, clauses, trace, f"v{i}:{split_name(clauses)}"))
        if args.labels_only:
            rows = sum(len(c[4]) for c in calls)
            ones = sum(sum(c[5]) for c in calls)
            print(f"{model}: {len(calls)} calls, {rows} rows, {ones} labelled 1, "
                  f"{sum(1 for c in calls if usable_group(c))} calls with a right candidate")
            continue
        if train_model(model, calls, args):
            written.append(model)
    if written:
        print("trained: " + " ".join(written))


if __name__ == "__main__":
    main(sys.argv[1:])
