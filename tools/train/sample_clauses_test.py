#!/usr/bin/env python3
"""Tests of the clause sampler the tree trainers draw their traced clauses
with (standard library only)."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)

import sample_clauses as sample  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402


def clause_file(folder, sources):
    """A clause file with, per (source, count), count clauses of that source in
    document order; each clause's text names its source and number."""
    return write_clause_file(folder, HEADER + "".join(f"ab\ta'b\t{source}{i:03d}\t{source}\n"
                                                       for source, count in sources for i in range(count)))


def sampled(folder, args):
    sample.main(args + [os.path.join(folder, "out")])
    rows = []
    k = 0
    while os.path.exists(os.path.join(folder, f"out.{k}.tsv")):
        with open(os.path.join(folder, f"out.{k}.tsv"), encoding="utf-8") as f:
            rows.append([line.rstrip("\n").split("\t") for line in f if not line.startswith("#")])
        k += 1
    return rows


class FavourTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        self.input = clause_file(self.folder, [("manual", 400), ("game", 40), ("pseudo-lm", 160)])
        self.names = os.path.join(self.folder, "names.txt")
        with open(self.names, "w", encoding="utf-8") as f:
            f.write("# general text\ngame\n\n")

    def tearDown(self):
        self.dir.cleanup()

    def test_the_favoured_sources_take_their_share_of_whole_runs(self):
        shards = sampled(self.folder, ["--runs", "4", "--shards", "2", "--favour", self.names,
                                       "--favour-share", "0.25", self.input, "80"])
        rows = [r for shard in shards for r in shard]
        self.assertEqual(len(rows), 80)
        self.assertEqual(sum(r[3] == "game" for r in rows), 20)
        for shard in shards:  # every run is 4 consecutive clauses of one source, kept within its shard
            for i in range(0, len(shard), 4):
                run = shard[i:i + 4]
                self.assertEqual(len({r[3] for r in run}), 1)
                numbers = [int(r[2][-3:]) for r in run]
                self.assertEqual(numbers, list(range(numbers[0], numbers[0] + 4)))

    def test_a_share_beyond_the_favoured_runs_takes_them_all_and_fills_up_with_the_others(self):
        for share, count, game in ((1.0, 80, 40), (0.5, 200, 40), (0.0, 80, 0)):
            with self.subTest(share=share):
                rows = sampled(self.folder, ["--runs", "4", "--favour", self.names, "--favour-share", str(share),
                                             self.input, str(count)])[0]
                self.assertEqual(len(rows), count)
                self.assertEqual(sum(r[3] == "game" for r in rows), game)

    def test_without_favour_the_sample_is_the_seeded_shuffle_whatever_the_names(self):
        plain = sampled(self.folder, ["--runs", "4", "--seed", "45", self.input, "80"])[0]
        again = sampled(self.folder, ["--runs", "4", "--seed", "45", self.input, "80"])[0]
        other = sampled(self.folder, ["--runs", "4", "--seed", "46", self.input, "80"])[0]
        self.assertEqual(plain, again)
        self.assertNotEqual(plain, other)
        # The favoured sample keeps the shuffle's order: its other runs are the plain sample's first ones.
        favoured = sampled(self.folder, ["--runs", "4", "--seed", "45", "--favour", self.names, "--favour-share",
                                         "0.25", self.input, "80"])[0]
        others = [r for r in favoured if r[3] != "game"]
        self.assertEqual(others, [r for r in plain if r[3] != "game"][:len(others)])

    def test_a_share_outside_zero_to_one_is_refused(self):
        with self.assertRaises(SystemExit):
            sampled(self.folder, ["--favour", self.names, "--favour-share", "1.5", self.input, "8"])


class ByLengthTest(unittest.TestCase):
    """Samples with as many clauses of each length, clear of the sets they must not overlap."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.folder = self.dir.name
        # 30 clauses of each length 2, 6, 10 and 20, and 3 of 30 characters
        # (beyond every bucket); the text is the length's letter and a number.
        lines = []
        for length, count in ((2, 30), (6, 30), (10, 30), (20, 30), (30, 3)):
            for i in range(count):
                text = chr(ord("a") + length % 26) + f"{i:02d}" + "x" * (length - 3) if length > 2 else f"{i:02d}"
                lines.append(f"ab\ta'b\t{text}\tdoc{length}\n")
        self.input = write_clause_file(self.folder, HEADER + "".join(lines))

    def tearDown(self):
        self.dir.cleanup()

    def test_each_length_gives_its_count_and_a_short_one_gives_all_it_has(self):
        for count, per_length in ((5, 5), (40, 30)):
            with self.subTest(count=count):
                rows = sampled(self.folder, ["--by-length", self.input, str(count)])[0]
                lengths = [len(r[2]) for r in rows]
                self.assertEqual([lengths.count(n) for n in (2, 6, 10, 20, 30)], [per_length] * 4 + [0])

    def test_the_sample_repeats_with_its_seed_and_splits_into_shards(self):
        one = sampled(self.folder, ["--by-length", "--seed", "61", self.input, "5"])[0]
        self.assertEqual(one, sampled(self.folder, ["--by-length", "--seed", "61", self.input, "5"])[0])
        self.assertNotEqual(one, sampled(self.folder, ["--by-length", "--seed", "62", self.input, "5"])[0])
        shards = sampled(self.folder, ["--by-length", "--seed", "61", "--shards", "3", self.input, "5"])
        self.assertEqual(sorted(map(tuple, one)), sorted(tuple(r) for shard in shards for r in shard))

    def test_excluded_clauses_stay_out_and_others_take_their_place(self):
        first = sampled(self.folder, ["--by-length", "--seed", "61", self.input, "5"])[0]
        excluded = write_clause_file(self.folder, HEADER + "".join("\t".join(r) + "\n" for r in first), "x.tsv")
        second = sampled(self.folder, ["--by-length", "--seed", "61", "--exclude", excluded, self.input, "5"])[0]
        self.assertEqual(len(second), 20)
        self.assertFalse({r[2] for r in first} & {r[2] for r in second})

    def test_runs_or_favour_with_lengths_are_refused(self):
        for extra in (["--runs", "4"], ["--favour", self.input, "--favour-share", "0.5"]):
            with self.subTest(extra=extra), self.assertRaises(SystemExit):
                sampled(self.folder, ["--by-length"] + extra + [self.input, "5"])


if __name__ == "__main__":
    unittest.main()
