#!/usr/bin/env python3
"""Tests of how the trainers read benchmark traces (standard library only)."""

import json
import math
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import exact_edge_counts as counts  # noqa: E402
import train_exact_edge as edge  # noqa: E402
import train_final_ranker as ranker  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402

CLAUSES = (HEADER +
           "woxihuanchipingguo\two'xi'huan'chi'ping'guo\t我喜欢吃苹果\tx\n"
           "nihao\tni'hao\t你好\tx\n"
           "pingguo\tping'guo\t苹果\tpseudo-sunpinyin\n")


def trace_line(clause, key, call, candidate, text, values, score=0):
    return "\t".join([str(clause), str(key), str(call), str(candidate), text, "0", str(score)] +
                     [repr(float(v)) for v in values]) + "\n"


class RankerTraceTest(unittest.TestCase):
    def test_groups_are_the_last_keys_calls_labelled_by_the_expected_text(self):
        with tempfile.TemporaryDirectory() as d:
            clauses = write_clause_file(d, CLAUSES)
            v = [0] * 89
            with open(os.path.join(d, "long_final_ranker.tsv"), "w", encoding="utf-8") as f:
                f.write("clause\tkey\tcall\tcandidate\ttext\tsum\tscore\n")
                f.write(trace_line(0, 17, 1, 0, "我喜欢吃苹果", v))   # an earlier key: not a group
                f.write(trace_line(0, 18, 1, 0, "我喜欢持平过", v))
                f.write(trace_line(0, 18, 1, 1, " 我喜欢吃苹果 ", v))  # trimmed before comparing
                f.write(trace_line(0, 18, 2, 0, "我喜欢持平过", v))
                f.write(trace_line(1, 5, 1, 0, "你号", v))
                f.write(trace_line(2, 7, 1, 0, "平过", v))
                f.write(trace_line(2, 7, 1, 1, "苹果", v))
            groups, expected, pseudo = ranker.read_groups(clauses, d, "t")
        self.assertEqual(sorted(groups), [("t", 0, 1), ("t", 0, 2), ("t", 1, 1), ("t", 2, 1)])
        self.assertEqual(pseudo, {("t", 2, 1)})
        self.assertEqual([r[0] for r in groups[("t", 0, 1)]], [0, 1])
        self.assertEqual([r[0] for r in groups[("t", 0, 2)]], [0])
        report = ranker.ceiling(groups, expected, "c")
        # Clause 0 has the text in one of its last key's calls, clause 1 in none;
        # neither shows it first after its last call.
        self.assertIn("all    ranked      3  expected among them      2 (66.7%)  first in the given order      0", report)
        x, y, sizes, weights = ranker.to_matrix(groups, False, lambda key: 0.5 if key in pseudo else 1.0)
        # Only the calls that hold the expected text and a rival; the
        # pseudo-text clause's group weighs less.
        self.assertEqual(sizes, [2, 2])
        self.assertEqual(weights, [1.0, 0.5])

    def test_traced_scores_rank_with_ties_in_list_order(self):
        v = [0.0] * 89
        rows = [(0, v, 0, 5), (1, v, 1, 5), (0, v, 2, 3)]
        groups = {("t", 0, 1): rows, ("t", 1, 1): [(1, v, 0, -2), (0, v, 1, 4)]}
        # The tie of the first group goes to the earlier candidate, which is
        # wrong; the second group's higher score is wrong too.
        self.assertEqual(ranker.top1(groups, lambda rows: [r[3] for r in rows]), (0, 2))
        groups[("t", 1, 1)][0] = (1, v, 0, 9)
        self.assertEqual(ranker.top1(groups, lambda rows: [r[3] for r in rows]), (1, 2))


class EdgeTraceTest(unittest.TestCase):
    def test_labels_by_place_and_counts_recomputed(self):
        with tempfile.TemporaryDirectory() as d:
            clauses = write_clause_file(d, CLAUSES)
            table = {"pair": [[f"0x{counts.hash_text_seeded(counts.PAIR_SEED, 'pingguo' + counts.SEPARATOR + '苹果'):016x}", 3, 4]],
                     "key": [[f"0x{counts.hash_text_seeded(counts.KEY_SEED, 'pingguo'):016x}", 4]],
                     "text": [[f"0x{counts.hash_text_seeded(counts.TEXT_SEED, '苹果'):016x}", 9]]}
            for name in table:
                table[name].sort(key=lambda r: int(r[0], 16))
            path = os.path.join(d, "counts.json")
            with open(path, "w", encoding="utf-8") as f:
                json.dump(table, f)
            v = [7.0] * 14
            with open(os.path.join(d, "exact_edge.tsv"), "w", encoding="utf-8") as f:
                f.write("clause\tkey\tcall\tcandidate\ttext\tsum\tscore\n")
                f.write(trace_line(0, 18, 1, 4, "苹果", v))
                f.write(trace_line(0, 18, 2, 4, "苹果", v))      # the same edge again: counted once
                f.write(trace_line(0, 18, 3, 3, "持平过", v))    # wrong text at its place
                f.write(trace_line(0, 18, 4, 1, "喜欢吃", v))    # right text, right place
                f.write(trace_line(0, 18, 5, 0, "喜欢", v))      # right text, wrong place
            xs, ys, info = edge.read_rows(clauses, d, edge.CountLookup(path))
        self.assertEqual(ys, [1, 0, 1, 0])
        self.assertEqual(info, [(False, 0.0)] * 4)
        self.assertEqual(xs[0][10:14], [math.log(4.0), 0.75, math.log(5.0), math.log(10.0)])
        self.assertEqual(xs[1][10:14], [0.0, 0.0, 0.0, 0.0])
        self.assertEqual(xs[0][:10], [7.0] * 10)


class AucTest(unittest.TestCase):
    def test_cases(self):
        cases = [
            ([0.1, 0.2, 0.3, 0.4], [0, 0, 1, 1], 1.0, "every positive above every negative"),
            ([0.4, 0.3, 0.2, 0.1], [0, 0, 1, 1], 0.0, "every positive below"),
            ([0.5, 0.5, 0.5, 0.5], [0, 1, 0, 1], 0.5, "all tied counts half"),
            ([0.1, 0.5, 0.5, 0.9], [0, 1, 0, 1], 0.875, "one tied pair of four pairs"),
        ]
        for scores, labels, want, why in cases:
            self.assertAlmostEqual(edge.auc(scores, labels), want, msg=why)


if __name__ == "__main__":
    unittest.main()
