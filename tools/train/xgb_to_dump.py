#!/usr/bin/env python3
"""Turns an XGBoost JSON model (save_model('m.json')) into a tree dump that
tools/model_tables/generate_model_tables.py compiles into the engine.

    /usr/bin/python3 tools/train/xgb_to_dump.py model.json --model long_final_ranker \
        --out tools/model_tables/dumps/long_final_ranker.json

What changes on the way:
- XGBoost sends a row left when float32(x) < c; the engine's walk goes left
  when x <= T on the double. T is the largest double that float32 rounds
  below c: with p the float just below c and m = (p + c) / 2 (exact in
  double), T = m when p's last mantissa bit is 0 (a tie at m rounds to p),
  else the double just below m.
- For a model whose features are all integers (--integral), T becomes the
  next double above floor(T) + 0.5, the one form the engine accepts there;
  on integers it decides exactly as before.
- Splits are numbered in pre-order and leaves left to right; XGBoost's yes
  branch is the first child. Leaves are float32 widened to double.
- The base score is folded into every leaf of tree 0 (as a logit for
  binary:logistic), so the engine's plain sum is the model's margin.
- A tree with fewer than K splits is padded: its shallowest leaf (the
  leftmost of them) becomes a split whose two leaves both hold the leaf's
  value, until it has K, so the padding keeps the tree within the model's
  depth bound.
- A tree with more than K splits, or with a longer path than the model's
  depth bound (MAX_DEPTH of the generator), is an error: the engine's shape
  is fixed.

The module also walks the XGBoost model itself (walk_xgb_margin), as the
reference the engine's sums are compared with.
"""

import argparse
import json
import math
import os
import struct
import sys


class ConvertError(Exception):
    pass


def f32(x):
    """x rounded to single precision (nearest, ties to even), as a double."""
    return struct.unpack("<f", struct.pack("<f", x))[0]


def f32_bits(x):
    return struct.unpack("<I", struct.pack("<f", x))[0]


def f32_from_bits(bits):
    return struct.unpack("<f", struct.pack("<I", bits))[0]


def f32_below(c):
    """The largest float32 below the float32 c."""
    if c == 0.0:
        return -f32_from_bits(1)
    bits = f32_bits(c)
    return f32_from_bits(bits - 1) if c > 0 else f32_from_bits(bits + 1)


def le_threshold(c):
    """The largest double T with float32(x) < c exactly when x <= T."""
    c = f32(c)
    if not math.isfinite(c):
        raise ConvertError(f"split condition {c!r} is not finite")
    p = f32_below(c)
    m = (p + c) / 2.0
    if f32_bits(p) & 1 == 0:
        return m
    return math.nextafter(m, -math.inf)


def integral_threshold(t):
    """The threshold that decides like t on integers, in the integral form."""
    return math.nextafter(math.floor(t) + 0.5, math.inf)


def parse_base_score(model):
    learner = model["learner"]
    base = float(learner["learner_model_param"]["base_score"])
    objective = learner["objective"]["name"]
    if objective == "binary:logistic":
        if not 0.0 < base < 1.0:
            raise ConvertError(f"logistic base score {base!r} outside (0, 1)")
        return math.log(base / (1.0 - base)), objective
    if objective in ("binary:logitraw", "reg:squarederror", "rank:pairwise", "rank:ndcg", "rank:map"):
        return base, objective
    raise ConvertError(f"objective {objective!r} is not supported")


def xgb_trees(model):
    booster = model["learner"]["gradient_booster"]
    if booster.get("name") != "gbtree":
        raise ConvertError(f"booster {booster.get('name')!r} is not gbtree")
    trees = booster["model"]["trees"]
    info = booster["model"].get("tree_info", [0] * len(trees))
    if any(g != 0 for g in info):
        raise ConvertError("only single-output models are supported")
    for t in trees:
        if any(s != 0 for s in t.get("split_type", [])):
            raise ConvertError("categorical splits are not supported")
    return trees


def walk_xgb_leaf(tree, row):
    """The XGBoost node id the row reaches (rows hold doubles; XGBoost sees float32)."""
    left, right = tree["left_children"], tree["right_children"]
    feature, cond = tree["split_indices"], tree["split_conditions"]
    node = 0
    while left[node] != -1:
        x = row[feature[node]]
        if math.isnan(x):
            raise ConvertError("NaN feature: the engine never passes one")
        node = left[node] if f32(x) < f32(cond[node]) else right[node]
    return node


def walk_xgb_margin(model, row):
    """The model's margin for one row, summed in double in tree order, the
    base score added to tree 0's leaf: the sum the engine must reproduce."""
    base, _ = parse_base_score(model)
    total = 0.0
    for i, tree in enumerate(xgb_trees(model)):
        value = f32(tree["split_conditions"][walk_xgb_leaf(tree, row)])
        if i == 0:
            value = value + base
        total = total + value
    return total


def convert_tree(tree, k, integral, leaf_offset, pad_split, feature_names=None, max_depth=None):
    """One XGBoost tree as a dump tree of exactly k splits; also the map from
    XGBoost leaf node ids to dump leaf numbers (a padded leaf maps to its
    first copy)."""
    left, right = tree["left_children"], tree["right_children"]
    feature, cond = tree["split_indices"], tree["split_conditions"]

    # The tree as nested lists first: ["leaf", value, xgb id] or
    # ["split", feature, threshold, le, gt]; the yes branch (x < c) is le.
    def build(node):
        if left[node] == -1:
            return ["leaf", f32(cond[node]) + leaf_offset, node]
        t = le_threshold(cond[node])
        if integral:
            t = integral_threshold(t)
        f = feature[node]
        return ["split", feature_names[f] if feature_names else f, t, build(left[node]), build(right[node])]

    root = build(0)

    def leaves_by_depth(node, depth, out):
        if node[0] == "leaf":
            out.append((depth, node))
        else:
            leaves_by_depth(node[3], depth + 1, out)
            leaves_by_depth(node[4], depth + 1, out)
        return out

    found = leaves_by_depth(root, 0, [])
    n_splits = len(found) - 1
    deepest = max(d for d, _ in found)
    if n_splits > k:
        raise ConvertError(f"a tree has {n_splits} splits, the model's trees have {k}")
    if max_depth is not None and deepest > max_depth:
        raise ConvertError(f"a tree has a path through {deepest} splits, the model's trees have at most {max_depth}")
    # Padding: the shallowest leaf (the leftmost of them) becomes a neutral
    # split over two copies of its value, so the padding never lengthens the
    # tree's longest path while a shallower leaf is left.
    while n_splits < k:
        depth, leaf = min(found, key=lambda e: e[0])
        if max_depth is not None and depth >= max_depth:
            raise ConvertError(f"a tree of {n_splits} splits cannot be padded to {k} within depth {max_depth}")
        value, node_id = leaf[1], leaf[2]
        first, second = ["leaf", value, node_id], ["leaf", value, None]
        leaf[:] = ["split", pad_split[0], pad_split[1], first, second]
        found = leaves_by_depth(root, 0, [])
        n_splits += 1

    # Numbering: splits in pre-order, leaves left to right.
    splits, leaves, leaf_of_node = [], [], {}

    def visit(node):
        if node[0] == "leaf":
            if node[2] is not None:
                leaf_of_node[node[2]] = len(leaves)
            leaves.append(node[1])
            return -len(leaves)
        index = len(splits)
        splits.append(None)
        le = visit(node[3])
        gt = visit(node[4])
        splits[index] = [node[1], node[2], le, gt]
        return index

    visit(root)
    return {"splits": splits, "leaves": leaves}, leaf_of_node


def convert_model(model, name, k, integral, expected_features=None, feature_names=None, pad_split=None,
                  trees_expected=None, max_depth=None):
    base, objective = parse_base_score(model)
    trees = xgb_trees(model)
    if trees_expected is not None and len(trees) != trees_expected:
        raise ConvertError(f"{len(trees)} trees, the model has {trees_expected}")
    n_features = int(model["learner"]["learner_model_param"]["num_feature"])
    if expected_features is not None and n_features != expected_features:
        raise ConvertError(f"{n_features} features, the model reads {expected_features}")
    if feature_names is not None and len(feature_names) != n_features:
        raise ConvertError("feature names do not match the feature count")
    if pad_split is None:
        pad_split = [feature_names[0] if feature_names else 0,
                     math.nextafter(0.5, math.inf) if integral else 0.0]
    out, leaf_maps = [], []
    for i, tree in enumerate(trees):
        dump_tree, leaf_map = convert_tree(tree, k, integral, base if i == 0 else 0.0, pad_split, feature_names,
                                           max_depth)
        out.append(dump_tree)
        leaf_maps.append(leaf_map)
    return {"model": name, "placeholder": False, "source": {"objective": objective, "base_score": base},
            "trees": out}, leaf_maps


def write_dump(dump, path):
    """Writes a tree dump as the tables are generated from it: compact JSON on
    one line."""
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        json.dump(dump, f, indent=None, separators=(",", ":"))
        f.write("\n")


def main(argv):
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "model_tables"))
    import generate_model_tables as gen  # noqa: E402

    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("xgb_json")
    ap.add_argument("--model", required=True, choices=sorted(gen.MODELS))
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    unit, k, feature_count, _, integral, trained = gen.MODELS[args.model]
    with open(args.xgb_json, encoding="utf-8") as f:
        model = json.load(f)
    names = gen.ranker_fields() if args.model == "long_final_ranker" else None
    try:
        dump, _ = convert_model(model, args.model, k, integral, feature_count, names, trees_expected=trained,
                                max_depth=gen.MAX_DEPTH.get(args.model))
    except ConvertError as exc:
        sys.exit(f"error: {exc}")
    write_dump(dump, args.out)
    print(f"{args.model}: {len(dump['trees'])} trees of {k} splits -> {args.out}")


if __name__ == "__main__":
    main(sys.argv[1:])
