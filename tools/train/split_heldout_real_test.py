#!/usr/bin/env python3
"""Tests of the split of the held-out real general clauses into the engine's
check set and the tree trainers' held-out file (standard library only)."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import split_heldout_real as split  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402


def line(text, source="pkg"):
    return f"x\tx\t{text}\t{source}\n"


# 5 clauses of each bucket, one of 25 characters (outside every bucket) and one of 1.
LINES = ([line("字" * n + str(i)) for n in (1, 4, 8, 14) for i in range(5)] + [line("长" * 25), line("一")])


class SplitTest(unittest.TestCase):
    def test_each_bucket_gives_its_share_and_every_clause_lands_on_exactly_one_side(self):
        engine, tree = split.split(LINES, 2, 44)
        self.assertEqual([split.bucket_of(l.split("\t")[2]) for l in engine], [0, 0, 1, 1, 2, 2, 3, 3])
        self.assertEqual(sorted(engine + tree), sorted(LINES))
        self.assertFalse(set(engine) & set(tree))
        # The tree file keeps the input's order, clauses outside the buckets included.
        self.assertEqual(tree, [l for l in LINES if l not in engine])
        self.assertIn(line("长" * 25), tree)

    def test_the_seed_picks_the_set_and_a_bucket_smaller_than_its_share_goes_whole(self):
        self.assertEqual(split.split(LINES, 2, 44), split.split(LINES, 2, 44))
        self.assertNotEqual(split.split(LINES, 2, 44)[0], split.split(LINES, 2, 7)[0])
        engine, tree = split.split(LINES, 9, 44)
        self.assertEqual(len(engine), 20)
        self.assertEqual(tree, [line("长" * 25), line("一")])

    def test_the_files_keep_the_header(self):
        with tempfile.TemporaryDirectory() as d:
            src = write_clause_file(d, HEADER + "".join(LINES))
            engine, tree = os.path.join(d, "e.tsv"), os.path.join(d, "t.tsv")
            split.main([src, "--engine", engine, "--tree", tree, "--per-bucket", "1"])
            for path, count in ((engine, 4), (tree, len(LINES) - 4)):
                with open(path, encoding="utf-8") as f:
                    rows = f.readlines()
                self.assertEqual(rows[0], HEADER)
                self.assertEqual(len(rows) - 1, count)


if __name__ == "__main__":
    unittest.main()
