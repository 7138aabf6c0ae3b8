#!/usr/bin/env python3
"""Writes the placeholder dumps that ship until trained models replace them.

    python3 tools/model_tables/make_placeholder_dumps.py
    python3 tools/model_tables/generate_model_tables.py
    python3 tools/model_tables/make_placeholder_dumps.py exact_edge /tmp/exact_edge.json  # one model

Placeholders keep the engine's order as it stands without a model: each one
is a short ensemble of staircase trees over the feature that carries the
baseline order (the incumbent flag, a display index, a list rank), with
leaves falling as that rank grows, so the incumbent or the first candidate
always scores highest and ties only fall beyond the staircase. The repair
gate rejects every rewrite (all leaves negative) and the exact-edge model
scores every edge 0.0, below the 2.5 at which any of its uses begins; the
long top gate lets every pick of the long choice through (all leaves 0.0). Every
tree still has the model's full shape: splits that are not needed for the
staircase split on the model's highest feature into two equal leaves.
"""

import json
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DUMPS_DIR = os.path.join(HERE, "dumps")
ZERO_SPLIT = 1.0000000180025095e-35


def above(x):
    """The next double above x (k + 0.5 raised, as the trained trees store it)."""
    return math.nextafter(x, math.inf)


class TreeBuilder:
    def __init__(self):
        self.splits = []
        self.leaves = []

    def leaf(self, value):
        self.leaves.append(value)
        return -len(self.leaves)

    def split(self, feature, threshold, build_le, build_gt):
        index = len(self.splits)
        self.splits.append(None)
        le = build_le()
        gt = build_gt()
        self.splits[index] = [feature, threshold, le, gt]
        return index


def staircase(b, feature, thresholds, values, lo, hi):
    """A balanced tree over leaves lo..hi: value i for thresholds[i-1] < v <= thresholds[i]."""
    if lo == hi:
        return b.leaf(values[lo])
    mid = (lo + hi) // 2
    return b.split(feature, thresholds[mid],
                   lambda: staircase(b, feature, thresholds, values, lo, mid),
                   lambda: staircase(b, feature, thresholds, values, mid + 1, hi))


def neutral(b, feature, threshold, value, count):
    """count splits on feature whose sides all give value."""
    if count == 0:
        return b.leaf(value)
    return b.split(feature, threshold, lambda: b.leaf(value), lambda: neutral(b, feature, threshold, value, count - 1))


def staircase_tree(k, feature, thresholds, values, pad_feature, pad_threshold):
    """Staircase first, the remaining splits as a neutral chain after its last leaf."""
    b = TreeBuilder()
    pad = k - len(thresholds)
    assert pad >= 0 and len(values) == len(thresholds) + 1
    last = len(values) - 1

    def build(lo, hi):
        if lo == hi:
            if lo == last:
                return neutral(b, pad_feature, pad_threshold, values[lo], pad)
            return b.leaf(values[lo])
        mid = (lo + hi) // 2
        return b.split(feature, thresholds[mid], lambda: build(lo, mid), lambda: build(mid + 1, hi))

    build(0, last)
    return {"splits": b.splits, "leaves": b.leaves}


def rank_steps(first_rank, count, step):
    """Thresholds just above r + 0.5 for the ranks first_rank .. first_rank + count - 1
    and leaves that fall by step per rank, 0.0 up to first_rank."""
    thresholds = [above(r + 0.5) for r in range(first_rank, first_rank + count)]
    values = [-step * i for i in range(count + 1)]
    return thresholds, values


def write_dump(path, name, trees):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump({"model": name, "placeholder": True, "trees": trees}, f, indent=None)
        f.write("\n")


def placeholder_trees():
    """The placeholder ensemble of every model, by model name."""
    out = {}

    def write(name, trees):
        out[name] = trees

    # One-key completion rerank: feature 3 is 1.0 for the incumbent, feature 2
    # ln(pool rank). The incumbent scores 1.0; every other entry scores below
    # 0, falling with its pool rank, so the incumbent is never displaced.
    b = TreeBuilder()
    ranks = [math.log(r + 0.5) for r in range(1, 12)]
    b.split(3, ZERO_SPLIT,
            lambda: staircase(b, 2, ranks, [-0.01 * (i + 1) for i in range(12)], 0, 11),
            lambda: neutral(b, 21, 0.0, 1.0, 2))
    write("one_key_completion", [{"splits": b.splits, "leaves": b.leaves}])

    # Continuation chooser: feature 13 is ln(max(1, tail rank)); the better
    # tail rank gets the higher probability, ties keep the first offered.
    ranks = [math.log(r + 0.5) for r in range(1, 5)]
    write("tab_continuation", [staircase_tree(6, 13, ranks, [0.4, 0.3, 0.2, 0.1, 0.0], 24, 0.0)])

    # Short first-page rerank: feature 6 is the display index i (0 = current
    # top); scores fall with i, so the page keeps its order.
    index_steps = [above(i + 0.5) for i in range(0, 7)]
    index_values = [-0.01 * i for i in range(8)]
    write("short_context", [staircase_tree(14, 6, index_steps, index_values, 27, 0.0)])
    write("short_with_context", [staircase_tree(22, 6, index_steps, index_values, 27, 0.0)])
    write("short_context_detail", [staircase_tree(22, 6, index_steps, index_values, 35, 0.0)])

    # Long candidate choice: feature 7 marks the incumbent, which scores 1.0;
    # the others fall with feature 6, ln(rank + 1), so the best-ranked one is
    # the runner-up.
    b = TreeBuilder()
    ranks = [math.log(r + 1.5) for r in range(1, 12)]
    b.split(7, 0.5,
            lambda: staircase(b, 6, ranks, [-0.01 * (i + 1) for i in range(12)], 0, 11),
            lambda: neutral(b, 48, 0.0, 1.0, 2))
    write("long_choice", [{"splits": b.splits, "leaves": b.leaves}])

    # Repair gate: every rewrite sums below 0.0 and is rejected.
    write("long_repair_gate", [staircase_tree(6, 22, [], [-1.0], 22, 0.0)])

    # Long top gate: every pick sums to 0.0 and is let through, so the long
    # choice decides alone.
    write("long_choice_gate", [staircase_tree(6, 42, [], [0.0], 42, 0.0)])

    # Exact-edge model: every edge scores 0.0.
    write("exact_edge", [staircase_tree(30, 1, [], [0.0], 1, above(1.5))])

    # Long final ranker: four staircases over legacy_rank, 30 ranks each, so
    # the score falls strictly with the rank up to rank 121 (10^5 per rank
    # after scaling) and the final ranking keeps the order it was given.
    trees = []
    for block in range(4):
        thresholds, values = rank_steps(1 + 30 * block, 30, 0.001)
        trees.append(staircase_tree(30, "legacy_rank", thresholds, values, "legacy_rank", above(0.5)))
    write("long_final_ranker", trees)
    return out


def main(argv):
    # With a model name and a path, that model's placeholder alone goes there.
    trees = placeholder_trees()
    if argv:
        name, path = argv
        write_dump(path, name, trees[name])
        return
    os.makedirs(DUMPS_DIR, exist_ok=True)
    for name, model_trees in trees.items():
        write_dump(os.path.join(DUMPS_DIR, name + ".json"), name, model_trees)

    # Exact-edge count tables: empty, so features 10 to 13 are 0.
    with open(os.path.join(DUMPS_DIR, "exact_edge_counts.json"), "w", encoding="utf-8", newline="\n") as f:
        json.dump({"pair": [], "key": [], "text": []}, f)
        f.write("\n")


if __name__ == "__main__":
    main(sys.argv[1:])
