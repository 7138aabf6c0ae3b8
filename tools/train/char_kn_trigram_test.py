#!/usr/bin/python3
"""Checks of the counted Kneser-Ney character trigram: it is a distribution
for every history (seen, seen only as a shorter history, unseen), it prefers
what it counted, and the unknown token takes characters outside the
vocabulary."""
import os
import sys
import unittest

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import char_kn_trigram as kn  # noqa: E402

VOCAB = list("安装系统设置文件打开")
TRAIN = ["安装系统", "系统设置", "打开文件", "安装文件", "打开系统设置"]


class KneserNeyTest(unittest.TestCase):
    def setUp(self):
        self.ids = {c: i + 3 for i, c in enumerate(VOCAB)}
        seq, predicted = kn.encode(TRAIN, self.ids)
        self.model = kn.KneserNeyTrigram(seq, predicted, len(VOCAB) + 3)

    def total(self, a, b):
        c = np.arange(self.model.V, dtype=np.int64)
        lp = self.model.logprob(np.full_like(c, a), np.full_like(c, b), c)
        return float(np.exp(lp).sum())

    def test_every_history_is_a_distribution(self):
        i = self.ids
        histories = [(kn.PAD, kn.START), (kn.START, i["安"]), (i["安"], i["装"]),  # counted
                     (i["文"], i["装"]),  # "装" seen as a history, never after "文"
                     (i["件"], i["件"]),  # "件" never a history
                     (kn.UNKNOWN, kn.UNKNOWN)]
        for a, b in histories:
            self.assertAlmostEqual(self.total(a, b), 1.0, places=9, msg=(a, b))

    def test_counted_continuation_wins(self):
        i = self.ids
        a, b = np.array([i["安"]] * 2), np.array([i["装"]] * 2)
        lp = self.model.logprob(a, b, np.array([i["系"], i["设"]]))
        self.assertGreater(lp[0], lp[1])

    def test_unknown_characters_share_one_token(self):
        seq, predicted = kn.encode(["安装雾笺"], self.ids)
        self.assertEqual(list(seq[predicted]), [self.ids["安"], self.ids["装"], kn.UNKNOWN, kn.UNKNOWN])
        nll, n, unknown = kn.score(self.model, seq, predicted)
        self.assertEqual((n, unknown), (4, 2))
        self.assertTrue(np.isfinite(nll))

    def test_discount_from_count_of_counts(self):
        self.assertAlmostEqual(kn.discount(np.array([1, 1, 1, 2, 5])), 3 / (3 + 2))


if __name__ == "__main__":
    unittest.main()
