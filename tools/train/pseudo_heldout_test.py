#!/usr/bin/env python3
"""Tests of the check set of one pseudo-text source's held-out clauses
(standard library only)."""

import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import pseudo_heldout as ph  # noqa: E402

RUNNING = [
    "train\tpseudo-libime:00001\t今天天气\n",
    "valid-general\tpseudo-libime:00002\t明天见\n",
    "valid-general\tpseudo-libime:00002\t今天天气\n",  # the training split holds it
    "valid-general\tpseudo-libime:00003\t明天见\n",  # a repeat: once, with its first document
    "valid-general\tpseudo-sunpinyin:00002\t吃饭了吗\n",  # another source
    "valid\tmanpages-zh:/a.1\t保存文件\n",
    "valid-general\tpseudo-libime:00003\t下班以后\n",
    "train\tmanpages-zh:/b.1\t下班以后\n",  # held by a real training document, after it
    "valid-general\tpseudo-libime:00003\t好的\n",
    "broken line\n",
]


class PseudoHeldOutTest(unittest.TestCase):
    def test_only_the_sources_held_out_clauses_no_training_split_holds_each_once(self):
        out, summary = ph.held_out(RUNNING, "pseudo-libime", "valid-web")
        self.assertEqual(out, ["valid-web\tpseudo-libime:00002\t明天见\n", "valid-web\tpseudo-libime:00003\t好的\n"])
        self.assertEqual(summary, {"held_out_lines": 5, "distinct": 4, "in_training": 2, "written": 2})

    def test_another_source_has_its_own(self):
        out, _ = ph.held_out(RUNNING, "pseudo-sunpinyin", "valid-web")
        self.assertEqual(out, ["valid-web\tpseudo-sunpinyin:00002\t吃饭了吗\n"])


if __name__ == "__main__":
    unittest.main()
