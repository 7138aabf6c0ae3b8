#!/usr/bin/env python3
"""The small committed XGBoost models that prove the conversion.

    /usr/bin/python3 tools/train/xgb_fixture.py train   # needs python3-xgboost; rewrites testdata/train/
    /usr/bin/python3 tools/train/xgb_fixture.py emit    # writes the C++ fixture header
    /usr/bin/python3 tools/train/xgb_fixture.py emit --check   # CI: fail when the header is stale

train fits two tiny models with fixed seeds and records, for a set of probe
rows, what XGBoost itself answers (the leaf each row reaches in every tree
and the margin): an integer-feature ranker in the final ranker's form
(rank:pairwise, lossguide, 7 leaves a tree, large integers among the
features so that float32 rounding matters) and a logistic model over
doubles. The probe rows sit on and around every split condition: c, the
float just below it, the midpoint, the doubles either side of it.

emit needs no XGBoost: it converts both models with xgb_to_dump, checks
them with the table generator's own checks, walks the XGBoost JSON in
Python (walk_xgb_margin; every leaf must be the one XGBoost recorded) and
writes src/engine/models/testing/kx_xgb_fixture_tables.h: the converted
tables in the engine's flat layout, the probe rows and the Python sums. The
models' test compares the C++ evaluator's sums with those bit for bit.
"""

import json
import math
import os
import random
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools", "model_tables"))

import generate_model_tables as gen  # noqa: E402
import xgb_to_dump as conv  # noqa: E402

DATA = os.path.join(ROOT, "testdata", "train")
HEADER = os.path.join(ROOT, "src", "engine", "models", "testing", "kx_xgb_fixture_tables.h")
SPLITS = 6

# name: (integral features, feature count)
FIXTURES = {
    "integral_ranker": (True, 5),
    "logistic": (False, 4),
}


def integral_rows(rng, n):
    rows = []
    for _ in range(n):
        rows.append([float(rng.randint(-3, 3)),               # small, both signs
                     float(rng.randint(0, 40)),               # a rank
                     float(rng.randint(-6000, 0)),            # a character-LM score
                     float(rng.randint(0, 1)),                # a flag
                     float(rng.randint(-2 ** 27, 2 ** 27))])  # beyond float32's integers
    return rows


def logistic_rows(rng, n):
    return [[rng.gauss(0.0, 1.0), rng.uniform(-5.0, 5.0), rng.expovariate(0.1), rng.uniform(0.0, 1.0)]
            for _ in range(n)]


def near(c, integral):
    """Values on and around one split condition."""
    c = conv.f32(c)
    p = conv.f32_below(c)
    m = (p + c) / 2.0
    values = {c, p, m, math.nextafter(m, math.inf), math.nextafter(m, -math.inf),
              math.nextafter(c, math.inf), math.nextafter(c, -math.inf)}
    if integral:
        values = {float(v) for x in values for v in (math.floor(x), math.ceil(x), math.floor(x) - 1)}
    return sorted(values)


def probe_rows(model, base_rows, integral):
    rows = [list(r) for r in base_rows]
    for t, tree in enumerate(conv.xgb_trees(model)):
        base = base_rows[t % len(base_rows)]
        for node, left in enumerate(tree["left_children"]):
            if left == -1:
                continue
            f = tree["split_indices"][node]
            for v in near(tree["split_conditions"][node], integral):
                row = list(base)
                row[f] = v
                rows.append(row)
    return rows


def train():
    import numpy as np
    import xgboost as xgb

    os.makedirs(DATA, exist_ok=True)
    rng = random.Random(44)
    # Integral ranker: groups of 8 candidates, the label from a hidden score.
    x = integral_rows(rng, 480)
    y = [int(r[2] > -3000) + int(r[1] < 5) + int(r[3] > 0 and r[4] > 0) for r in x]
    groups = [8] * 60
    d = xgb.DMatrix(np.array(x, dtype=np.float64), label=np.array(y))
    d.set_group(groups)
    params = {"objective": "rank:pairwise", "tree_method": "hist", "grow_policy": "lossguide",
              "max_leaves": SPLITS + 1, "max_depth": 0, "eta": 0.3, "seed": 44, "nthread": 1,
              "min_child_weight": 0.5, "gamma": 1.5}
    ranker = xgb.train(params, d, num_boost_round=16)
    # Logistic over doubles.
    xl = logistic_rows(rng, 400)
    yl = [int(r[0] + 0.3 * r[1] - 0.05 * r[2] + r[3] > 0.2) for r in xl]
    dl = xgb.DMatrix(np.array(xl, dtype=np.float64), label=np.array(yl))
    logistic = xgb.train({"objective": "binary:logistic", "tree_method": "hist", "grow_policy": "lossguide",
                          "max_leaves": SPLITS + 1, "max_depth": 0, "eta": 0.3, "seed": 44, "nthread": 1,
                          "base_score": 0.3},
                         dl, num_boost_round=8)
    for name, booster, base_rows in (("integral_ranker", ranker, x[:6]), ("logistic", logistic, xl[:6])):
        path = os.path.join(DATA, f"xgb_{name}.json")
        booster.save_model(path)
        with open(path, encoding="utf-8") as f:
            model = json.load(f)
        rows = probe_rows(model, base_rows, FIXTURES[name][0])
        dm = xgb.DMatrix(np.array(rows, dtype=np.float64))
        leaves = booster.predict(dm, pred_leaf=True).astype(int).tolist()
        margins = booster.predict(dm, output_margin=True).astype(float).tolist()
        with open(os.path.join(DATA, f"xgb_{name}_probes.json"), "w", encoding="utf-8", newline="\n") as f:
            json.dump({"rows": [[v.hex() for v in r] for r in rows], "xgb_leaves": leaves,
                       "xgb_margins": margins}, f, separators=(",", ":"))
            f.write("\n")
        sizes = [sum(1 for c in t["left_children"] if c != -1) for t in conv.xgb_trees(model)]
        print(f"{name}: {len(sizes)} trees, splits per tree {sizes}, {len(rows)} probe rows")


def load(name):
    with open(os.path.join(DATA, f"xgb_{name}.json"), encoding="utf-8") as f:
        model = json.load(f)
    with open(os.path.join(DATA, f"xgb_{name}_probes.json"), encoding="utf-8") as f:
        probes = json.load(f)
    rows = [[float.fromhex(v) for v in r] for r in probes["rows"]]
    return model, rows, probes["xgb_leaves"], probes["xgb_margins"]


def check_against_xgboost(model, rows, xgb_leaves, xgb_margins):
    """The Python walk must reach XGBoost's own leaves; its double sum must
    agree with XGBoost's float32 margin to float32 precision."""
    trees = conv.xgb_trees(model)
    for r, row in enumerate(rows):
        for t, tree in enumerate(trees):
            if conv.walk_xgb_leaf(tree, row) != xgb_leaves[r][t]:
                raise conv.ConvertError(f"row {r} tree {t}: the walk and XGBoost reach different leaves")
        ours = conv.walk_xgb_margin(model, row)
        if abs(ours - xgb_margins[r]) > 1e-5 * max(1.0, abs(ours)):
            raise conv.ConvertError(f"row {r}: margin {ours!r} against XGBoost's {xgb_margins[r]!r}")


def converted(name):
    integral, n = FIXTURES[name]
    model, rows, xgb_leaves, xgb_margins = load(name)
    check_against_xgboost(model, rows, xgb_leaves, xgb_margins)
    dump, leaf_maps = conv.convert_model(model, name, SPLITS, integral, n)
    checked = [gen.check_tree(t, tree, SPLITS, n, integral, {}) for t, tree in enumerate(dump["trees"])]
    sums = [conv.walk_xgb_margin(model, row) for row in rows]
    return checked, rows, sums


def array(out, ctype, name, values, per_line):
    gen.emit_array(out, ctype, name, values, per_line, "inline constexpr")


def emit(check):
    out = [
        "#pragma once",
        "// Generated by tools/train/xgb_fixture.py from testdata/train/xgb_*.json. Do not edit.",
        "// Two small XGBoost models converted to the engine's tables, probe rows on and",
        "// around their split conditions, and each row's margin as the Python walk of the",
        "// XGBoost model sums it (double, tree order, base score with tree 0).",
        "#include <cstdint>",
        "",
        "#include \"engine/models/kx_gbdt_tables.h\"",
        "",
        "namespace kx::testing {",
        "",
    ]
    for name in FIXTURES:
        checked, rows, sums = converted(name)
        k = SPLITS
        roots, features, thresholds, le, gt, leaves = [], [], [], [], [], []
        highest = -1
        for t, (splits, values) in enumerate(checked):
            roots.append(str(t * k))
            for f, thr, a, b in splits:
                highest = max(highest, f)
                features.append(str(f))
                thresholds.append(gen.cpp_double(thr))
                le.append(str(a + t * k if a >= 0 else a - t * (k + 1)))
                gt.append(str(b + t * k if b >= 0 else b - t * (k + 1)))
            leaves.extend(gen.cpp_double(v) for v in values)
        p = f"xgb_{name}"
        array(out, "std::int32_t", f"{p}_roots", roots, 16)
        array(out, "std::uint8_t", f"{p}_feature", features, 24)
        array(out, "double", f"{p}_threshold", thresholds, 4)
        array(out, "std::int32_t", f"{p}_next_le", le, 16)
        array(out, "std::int32_t", f"{p}_next_gt", gt, 16)
        array(out, "double", f"{p}_leaf", leaves, 4)
        n = len(checked)
        out.append(f"inline constexpr TkxGbdtTables {p}_tables = {{{n}, {highest + 1}, {n * k}, {n * (k + 1)}, "
                   f"{p}_roots, {p}_feature, {p}_threshold, {p}_next_le, {p}_next_gt, {p}_leaf}};")
        width = FIXTURES[name][1]
        out.append(f"inline constexpr std::int32_t {p}_width = {width};")
        out.append(f"inline constexpr std::int32_t {p}_row_count = {len(rows)};")
        array(out, "double", f"{p}_rows", [gen.cpp_double(v) for r in rows for v in r], width)
        array(out, "double", f"{p}_sums", [gen.cpp_double(s) for s in sums], 4)
        out.append("")
    out.append("}  // namespace kx::testing")
    text = "\n".join(out) + "\n"
    if check:
        if gen.stored_text(HEADER) != text:
            sys.exit(f"error: {os.path.relpath(HEADER, ROOT)} is stale; run tools/train/xgb_fixture.py emit")
        print("xgb fixture header is current")
        return
    gen.write_text(HEADER, text)
    print(f"wrote {os.path.relpath(HEADER, ROOT)}")


def main(argv):
    if argv[:1] == ["train"]:
        train()
    elif argv[:1] == ["emit"]:
        try:
            emit("--check" in argv[1:])
        except (conv.ConvertError, gen.DumpError) as exc:
            sys.exit(f"error: {exc}")
    else:
        sys.exit(__doc__)


if __name__ == "__main__":
    main(sys.argv[1:])
