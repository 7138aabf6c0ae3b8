#!/usr/bin/env python3
"""Tests of the XGBoost-to-dump conversion (standard library only)."""

import math
import os
import random
import struct
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "model_tables"))

import generate_model_tables as gen  # noqa: E402
import xgb_fixture  # noqa: E402
import xgb_to_dump as conv  # noqa: E402


def walk_dump(dump, row, names=None):
    """The engine's walk over a dump: x <= T goes to the first child."""
    index = {n: i for i, n in enumerate(names or [])}
    total = 0.0
    for tree in dump["trees"]:
        link = 0
        while link >= 0:
            f, t, le, gt = tree["splits"][link]
            f = index.get(f, f)
            link = le if row[f] <= t else gt
        total = total + tree["leaves"][-1 - link]
    return total


def xgb_model(trees, base_score="5E-1", objective="rank:pairwise", features=3):
    return {"learner": {
        "learner_model_param": {"base_score": base_score, "num_feature": str(features)},
        "objective": {"name": objective},
        "gradient_booster": {"name": "gbtree", "model": {"trees": trees, "tree_info": [0] * len(trees)}}}}


def xgb_tree(nodes):
    """nodes: list of (feature, condition, left, right) or ('leaf', value)."""
    tree = {"left_children": [], "right_children": [], "split_indices": [], "split_conditions": []}
    for n in nodes:
        if n[0] == "leaf":
            tree["left_children"].append(-1)
            tree["right_children"].append(-1)
            tree["split_indices"].append(0)
            tree["split_conditions"].append(n[1])
        else:
            tree["split_indices"].append(n[0])
            tree["split_conditions"].append(n[1])
            tree["left_children"].append(n[2])
            tree["right_children"].append(n[3])
    return tree


def float32_samples():
    rng = random.Random(7)
    values = [0.0, -0.0, 1.0, -1.0, 0.5, 2.0 ** 24, 2.0 ** 25, -(2.0 ** 25), 1e-35, -1e-35, 1e-45, 3e38,
              16777217.0, 33554431.0, 0.1, -5110.5]
    for _ in range(3000):
        bits = rng.getrandbits(32)
        v = struct.unpack("<f", struct.pack("<I", bits))[0]
        if math.isfinite(v):
            values.append(v)
    return [conv.f32(v) for v in values]


class ThresholdTest(unittest.TestCase):
    def test_threshold_is_the_largest_double_rounding_below(self):
        for c in float32_samples():
            t = conv.le_threshold(c)
            self.assertLess(conv.f32(t), c, repr(c))
            self.assertGreaterEqual(conv.f32(math.nextafter(t, math.inf)), c, repr(c))

    def test_integral_form_decides_like_the_threshold_on_integers(self):
        cases = [0.5, 1.0, 1e-35, -1e-35, -0.5, 2.0, 3.0000002, -5110.5, 16777217.0, 33554432.0, -33554432.0,
                 214989685.0, -214989685.0, 123456789.0]
        for c in cases:
            t = conv.le_threshold(c)
            ti = conv.integral_threshold(t)
            self.assertTrue(gen.is_integral_split(ti), repr(c))
            centre = math.floor(t)
            for x in range(int(centre) - 3, int(centre) + 4):
                self.assertEqual(x <= ti, conv.f32(float(x)) < conv.f32(c), f"c={c!r} x={x}")

    def test_non_finite_condition_is_refused(self):
        with self.assertRaises(conv.ConvertError):
            conv.le_threshold(math.inf)


class TreeTest(unittest.TestCase):
    def test_short_and_lone_trees_are_padded_to_the_shape_and_keep_their_values(self):
        short = xgb_tree([(0, 0.5, 1, 2), ("leaf", -0.25), (1, 3.0, 3, 4), ("leaf", 0.125), ("leaf", 0.75)])
        lone = xgb_tree([("leaf", 0.0625)])
        model = xgb_model([short, lone], base_score="0")
        dump, leaf_maps = conv.convert_model(model, "m", 5, True, 3, max_depth=3)
        for t, tree in enumerate(dump["trees"]):
            gen.check_tree(t, tree, 5, 3, True, {}, max_depth=3)
        # The short tree's shallow leaf (node 1) takes the three padding
        # splits as a balanced subtree of four copies; nodes 3 and 4 follow.
        self.assertEqual(leaf_maps[0], {1: 0, 3: 4, 4: 5})
        self.assertEqual(dump["trees"][0]["leaves"][:4], [-0.25] * 4)
        self.assertEqual(leaf_maps[1], {0: 0})
        rng = random.Random(3)
        for _ in range(200):
            row = [float(rng.randint(-2, 5)) for _ in range(3)]
            self.assertEqual(walk_dump(dump, row), conv.walk_xgb_margin(model, row), row)

    def test_padding_never_deepens_a_tree_that_has_a_shallower_leaf(self):
        # A chain down the right side: its one shallow leaf takes the padding.
        chain = xgb_tree([(0, 0.5, 1, 2), ("leaf", 0.1), (1, 0.5, 3, 4), ("leaf", 0.2), (2, 0.5, 5, 6),
                          ("leaf", 0.3), ("leaf", 0.4)])
        cases = [  # (splits, depth bound, longest path expected, or None: refused)
            (3, 3, 3), (5, 3, 3), (6, 3, 3), (7, 3, 3), (8, 3, None), (8, 4, 4), (2, 8, None)]
        for k, bound, longest in cases:
            model = xgb_model([chain], base_score="0")
            if longest is None:
                with self.assertRaises(conv.ConvertError, msg=(k, bound)):
                    conv.convert_model(model, "m", k, False, 3, max_depth=bound)
                continue
            dump, _ = conv.convert_model(model, "m", k, False, 3, max_depth=bound)
            tree = dump["trees"][0]
            gen.check_tree(0, tree, k, 3, False, {}, max_depth=longest)
            with self.assertRaises(gen.DumpError, msg=(k, bound)):
                gen.check_tree(0, tree, k, 3, False, {}, max_depth=longest - 1)
            for row in ([0.0, 0.0, 0.0], [1.0, 0.0, 1.0], [1.0, 1.0, 0.0], [1.0, 1.0, 1.0]):
                self.assertEqual(walk_dump(dump, row), conv.walk_xgb_margin(model, row), (k, row))

    def test_tree_deeper_than_the_bound_is_refused(self):
        chain = xgb_tree([(0, 0.5, 1, 2), ("leaf", 0.1), (1, 0.5, 3, 4), ("leaf", 0.2), ("leaf", 0.3)])
        conv.convert_model(xgb_model([chain]), "m", 2, False, 3, max_depth=2)
        with self.assertRaises(conv.ConvertError):
            conv.convert_model(xgb_model([chain]), "m", 2, False, 3, max_depth=1)

    def test_tree_larger_than_the_shape_is_refused(self):
        tree = xgb_tree([(0, 0.5, 1, 2), ("leaf", 0.1), (1, 0.5, 3, 4), ("leaf", 0.2), ("leaf", 0.3)])
        with self.assertRaises(conv.ConvertError):
            conv.convert_model(xgb_model([tree]), "m", 1, False, 3)

    def test_base_score_goes_into_tree_zero(self):
        tree = xgb_tree([(2, 1.5, 1, 2), ("leaf", -0.5), ("leaf", 0.5)])
        cases = [("binary:logistic", "3E-1", math.log(0.3 / 0.7)), ("rank:pairwise", "5E-1", 0.5),
                 ("reg:squarederror", "2E0", 2.0)]
        for objective, base, offset in cases:
            model = xgb_model([tree, tree], base_score=base, objective=objective)
            dump, _ = conv.convert_model(model, "m", 1, False, 3)
            self.assertEqual(dump["trees"][0]["leaves"], [-0.5 + offset, 0.5 + offset], objective)
            self.assertEqual(dump["trees"][1]["leaves"], [-0.5, 0.5], objective)
        with self.assertRaises(conv.ConvertError):
            conv.convert_model(xgb_model([tree], objective="multi:softmax"), "m", 1, False, 3)

    def test_wrong_feature_count_is_refused(self):
        tree = xgb_tree([(0, 0.5, 1, 2), ("leaf", 0.1), ("leaf", 0.2)])
        with self.assertRaises(conv.ConvertError):
            conv.convert_model(xgb_model([tree], features=4), "m", 1, False, 3)


class FixtureTest(unittest.TestCase):
    def test_walks_reach_xgboosts_leaves_and_the_dump_sums_equal_the_walk(self):
        for name, (integral, width) in xgb_fixture.FIXTURES.items():
            model, rows, xgb_leaves, xgb_margins = xgb_fixture.load(name)
            xgb_fixture.check_against_xgboost(model, rows, xgb_leaves, xgb_margins)
            dump, _ = conv.convert_model(model, name, xgb_fixture.SPLITS, integral, width)
            for row in rows:
                self.assertEqual(walk_dump(dump, row), conv.walk_xgb_margin(model, row), name)

    def test_some_probe_rows_change_sides_at_the_converted_thresholds(self):
        # The probes are only worth something if rows straddle each condition.
        model, rows, _, _ = xgb_fixture.load("logistic")
        tree = conv.xgb_trees(model)[0]
        f, c = tree["split_indices"][0], conv.f32(tree["split_conditions"][0])
        sides = {conv.f32(r[f]) < c for r in rows}
        self.assertEqual(sides, {True, False})


if __name__ == "__main__":
    unittest.main()
