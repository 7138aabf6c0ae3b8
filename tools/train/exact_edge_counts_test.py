#!/usr/bin/env python3
"""Tests of the exact-edge count tables (standard library only)."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import exact_edge_counts as ec  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402


class HashTest(unittest.TestCase):
    def test_hashes_are_the_engines(self):
        # The engine's own test vectors (hash_text_seeded, hash_text_pair_seeded).
        cases = [
            (ec.KEY_SEED, "", 0xAF02A135F757A4B8),
            (ec.KEY_SEED, "abc", 0x9A947AD8D80CF738),
            (ec.TEXT_SEED, "abc", 0x34CA5D43AFED8268),
            (ec.PAIR_SEED, "abc" + ec.SEPARATOR + "abc", 0x8E4101FF054CBE05),
        ]
        for seed, text, expected in cases:
            self.assertEqual(ec.hash_text_seeded(seed, text), expected, text)


class ChunkTest(unittest.TestCase):
    WORDS = {"我们": {"women": 900}, "喜欢": {"xihuan": 800}, "苹果": {"pingguo": 700},
             "吃苹果": {"chipingguo": 100}, "欢吃": {"huanchi": 5000}, "行人": {"xingren": 500}}

    def test_fewest_words_then_weight_and_only_exact_readings(self):
        cases = [
            ("我们喜欢吃苹果", "wo men xi huan chi ping guo", [("women", "我们"), ("xihuan", "喜欢"),
                                                              ("chipingguo", "吃苹果")]),
            # A reading that differs from the entry's is no chunk.
            ("行人", "hang ren", []),
            ("行人", "xing ren", [("xingren", "行人")]),
            ("我", "wo", []),
        ]
        for text, syllables, chunks in cases:
            self.assertEqual(ec.gold_chunks(text, syllables.split(), self.WORDS), chunks, text)

    def test_tables_count_each_chunk_once_per_table(self):
        clauses = [("我们喜欢苹果", "wo'men'xi'huan'ping'guo".split("'")),
                   ("喜欢苹果", "xi'huan'ping'guo".split("'")),
                   ("不对", ["bu"])]  # readings that do not match the characters are skipped
        pair, key, text = ec.count_tables(clauses, self.WORDS)
        self.assertEqual(pair, {("women", "我们"): 1, ("xihuan", "喜欢"): 2, ("pingguo", "苹果"): 2})
        self.assertEqual(key["xihuan"], 2)
        self.assertEqual(text["苹果"], 2)
        rows = ec.hashed_rows(pair, ec.PAIR_SEED, lambda kt: kt[0] + ec.SEPARATOR + kt[1], lambda kt: key[kt[0]])
        hashes = [int(r[0], 16) for r in rows]
        self.assertEqual(hashes, sorted(hashes))
        self.assertTrue(all(r[2] >= r[1] >= 1 for r in rows))

    def test_a_limited_table_keeps_the_largest_counts_in_hash_order(self):
        counter = {"a": 5, "b": 1, "c": 3, "d": 3, "e": 1}
        h = {t: ec.hash_text_seeded(ec.TEXT_SEED, t) for t in counter}
        rows = ec.hashed_rows(counter, ec.TEXT_SEED, lambda t: t, limit=3)
        # a and both 3s survive; of the two 1s neither does.
        self.assertEqual(sorted(int(r[0], 16) for r in rows), [int(r[0], 16) for r in rows])
        self.assertEqual({int(r[0], 16) for r in rows}, {h["a"], h["c"], h["d"]})
        tie = ec.hashed_rows(counter, ec.TEXT_SEED, lambda t: t, limit=4)
        self.assertIn(min(h["b"], h["e"]), {int(r[0], 16) for r in tie})  # equal counts: the smaller hash
        self.assertNotIn(max(h["b"], h["e"]), {int(r[0], 16) for r in tie})
        self.assertEqual(len(ec.hashed_rows(counter, ec.TEXT_SEED, lambda t: t)), 5)

    def test_real_text_weighs_more_than_pseudo_text(self):
        import tempfile
        with tempfile.TemporaryDirectory() as d:
            path = write_clause_file(d, HEADER + "xihuanpingguo\txi'huan'ping'guo\t喜欢苹果\tmanpages-zh\n"
                                     "xihuan\txi'huan\t喜欢\tpseudo-sunpinyin\n")
            clauses = list(ec.read_clauses(path, real_weight=2))
        self.assertEqual([c[2:] for c in clauses], [(2, False), (1, True)])
        pair, key, text = ec.count_tables(clauses, self.WORDS)
        self.assertEqual(pair, {("xihuan", "喜欢"): 3, ("pingguo", "苹果"): 2})
        self.assertEqual(key["xihuan"], 3)


if __name__ == "__main__":
    unittest.main()
