#!/usr/bin/env python3
"""Checks of reserved_filter.py: what a reserved package's text takes out of
the clauses the dictionary counts."""

import gzip
import os
import sys
import tempfile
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


class DumpTest(unittest.TestCase):
    KEPT = [
        "train\tmanpages-zh:/usr/share/man/zh_CN/man1/ls.1.gz\t列出目录内容\n",
        "train\tpseudo-sunpinyin:00012\t我们的书\n",          # sampled from a word model the builder counts
        "valid\tkicad-doc-zh:/usr/share/doc/kicad/a.html\t原理图编辑器\n",
        "valid-general\tpseudo-libpinyin:00049\t今天天气很好\n",  # not read by the builder
        "train\tfreeciv-data:/usr/share/freeciv/nation.ruleset\t城市的人民\n",
    ]

    def test_the_dump_keeps_what_the_builder_reads_with_each_document_cut_to_its_package(self):
        self.assertEqual(reserved_filter.dump_lines(self.KEPT), [
            "train\tmanpages-zh\t列出目录内容\n",
            "valid\tkicad-doc-zh\t原理图编辑器\n",
            "train\tfreeciv-data\t城市的人民\n",
        ])

    def test_a_pseudo_source_gives_its_first_training_lines_that_pass_the_filter(self):
        whole, grams = set(), set()
        extract_clauses.index_member("usr/share/games/x/help.html", "怪物从洞穴里爬了出来".encode("utf-8"), whole, grams)
        running = [
            "train\tmanpages-zh:/a.1\t列出目录内容\n",
            "train\tpseudo-libime:00000\t今天天气很好\n",
            "valid-general\tpseudo-libime:00049\t明天见\n",     # held out: never counted
            "train\tpseudo-libime:00001\t看见怪物从洞穴里爬\n",  # shares 6 with the reserved text
            "train\tpseudo-sunpinyin:00000\t我们的书\n",        # another source
            "train\tpseudo-libime:00001\t今天天气很好\n",        # repeats stay: they are the model's counts
            "train\tpseudo-libime:00002\t下班以后\n",
        ]
        lines, dropped = reserved_filter.pseudo_lines(running, "pseudo-libime", 2, whole, grams)
        self.assertEqual(lines, ["train\tpseudo-libime\t今天天气很好\n"] * 2)
        self.assertEqual(dropped, 1)
        lines, _ = reserved_filter.pseudo_lines(running, "pseudo-libime", 10, whole, grams)
        self.assertEqual(lines[-1], "train\tpseudo-libime\t下班以后\n")
        self.assertEqual(len(lines), 3)

    def test_one_input_gives_one_dump_byte_for_byte_and_it_reads_back(self):
        lines = reserved_filter.dump_lines(self.KEPT)
        with tempfile.TemporaryDirectory() as d:
            a, b = os.path.join(d, "a.tsv.gz"), os.path.join(d, "b.tsv.gz")
            reserved_filter.write_dump(a, lines)
            reserved_filter.write_dump(b, lines)
            with open(a, "rb") as fa, open(b, "rb") as fb:
                data = fa.read()
                self.assertEqual(data, fb.read())
            # The header holds neither a file name (flag 8) nor a time.
            self.assertEqual(data[3] & 0x08, 0)
            self.assertEqual(data[4:8], b"\0\0\0\0")
            with gzip.open(b, "rt", encoding="utf-8") as z:
                self.assertEqual(z.read(), "".join(lines))
            self.assertEqual(sorted(os.listdir(d)), ["a.tsv.gz", "b.tsv.gz"])  # no temporary file left


if __name__ == "__main__":
    unittest.main()
