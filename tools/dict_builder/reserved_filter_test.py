#!/usr/bin/env python3
"""Checks of reserved_filter.py: what a reserved package's text takes out of
the clauses the dictionary counts."""

import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import reserved_filter  # noqa: E402
import extract_clauses  # noqa: E402  (put on the path by reserved_filter)


class FilterTest(unittest.TestCase):
    def test_a_clause_equal_to_a_reserved_run_or_sharing_six_characters_goes(self):
        whole, grams = set(), set()
        # A reserved member's text, its markup dropped as the training filter reads it.
        extract_clauses.index_member("usr/share/games/x/help.html",
                                     "怪物<b>从</b>洞穴里爬了出来。魔法".encode("utf-8"), whole, grams)
        lines = [
            "train\tmanpages-zh:a\t魔法\n",                      # a whole reserved run
            "train\tmanpages-zh:a\t看见怪物从洞穴里爬出\n",       # shares 怪物从洞穴里
            "valid\tkicad-doc-zh:b\t洞穴里爬了出来\n",            # shares 6 in the validation split too
            "train\tmanpages-zh:a\t物从洞穴里的\n",               # shares only 5: stays
            "train\tpseudo-sunpinyin:1\t我们的书\n",
            "a line without three fields\n",
        ]
        kept, dropped = reserved_filter.filter_clauses(lines, whole, grams)
        self.assertEqual(kept, ["train\tmanpages-zh:a\t物从洞穴里的\n", "train\tpseudo-sunpinyin:1\t我们的书\n"])
        self.assertEqual(dropped, 3)


if __name__ == "__main__":
    unittest.main()
