#!/usr/bin/env python3
"""Checks of kx_conversion_golden.py: the sample it takes of the dev files, and
that the check fails on any clause whose candidates moved and passes once the
expected files are updated. A stand-in benchmark answers from a table, so no
engine runs."""

import contextlib
import io
import json
import os
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import kx_conversion_golden as golden  # noqa: E402

# A benchmark of the real one's command line: it writes one per-clause line a
# clause of the sample, whose candidates the table in ANSWERS (beside it)
# gives, and fails for a clause the table lacks.
FAKE_BENCH = r'''#!/usr/bin/env python3
import json, os, sys
args = sys.argv[1:]
sample, out = args[0], args[args.index("--per-clause") + 1]
mode = "no_char_lm" if "--no-char-lm" in args else "char_lm"
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "answers.json"), encoding="utf-8") as f:
    answers = json.load(f)[mode]
with open(sample, encoding="utf-8") as f, open(out, "w", encoding="utf-8") as o:
    o.write("#peer\tvirelune\n")
    for line in f:
        if line.startswith("#") or not line.strip():
            continue
        expected = line.rstrip("\n").split("\t")[2]
        top = answers[expected]
        o.write("\t".join([expected, top[0] if top else "", "0", "1,2", "|".join(top)]) + "\n")
    o.write("#meta\tclauses=0\n")
'''

SAMPLE = ("#typed\tsyllables\texpected\tsource\torigin\n"
          "nihao\tni'hao\t你好\tchat\tconversion_chat_dev.tsv:2\n"
          "shijian\tshi'jian\t时间\tdoc\tconversion_dev.tsv:2\n"
          "wenjian\twen'jian\t文件\tdoc\tconversion_dev.tsv:12\n")


class SampleTest(unittest.TestCase):
    def test_every_tenth_clause_of_each_dev_file_from_its_first_with_its_origin(self):
        with tempfile.TemporaryDirectory() as dev:
            for name, _ in golden.SAMPLE:
                with open(os.path.join(dev, name), "w", encoding="utf-8") as f:
                    f.write("#typed\tsyllables\texpected\tsource\n")
                    for n in range(25):
                        f.write(f"k{n}\tk{n}\t字{n}\t{name[:4]}\n")
            lines = golden.sample_clauses(dev)
        self.assertEqual(len(lines), 3 * 3)
        self.assertEqual(lines[0], "k0\tk0\t字0\tconv\tconversion_dev.tsv:2")
        self.assertEqual(lines[1].split("\t")[4], "conversion_dev.tsv:12")
        self.assertEqual(lines[2].split("\t")[4], "conversion_dev.tsv:22")
        self.assertEqual(lines[3].split("\t")[4], "conversion_general_dev.tsv:2")


class CompareTest(unittest.TestCase):
    BEFORE = {"a:1": ("你好", ["你好", "拟好"]), "a:2": ("时间", ["实践", "时间"]), "a:3": ("文件", ["文件"])}

    def test_a_table_of_changes_and_what_they_count_as(self):
        cases = [
            # note, the rows after, the clauses moved, top-1 won, top-1 lost
            ("nothing moved", dict(self.BEFORE), [], 0, 0),
            ("the right text left the top", {**self.BEFORE, "a:1": ("你好", ["拟好", "你好"])}, ["a:1"], 0, 1),
            ("the right text came to the top", {**self.BEFORE, "a:2": ("时间", ["时间", "实践"])}, ["a:2"], 1, 0),
            ("only a lower row changed", {**self.BEFORE, "a:1": ("你好", ["你好", "你号"])}, ["a:1"], 0, 0),
            ("a clause is missing", {k: v for k, v in self.BEFORE.items() if k != "a:3"}, ["a:3"], 0, 1),
            ("a clause is new", {**self.BEFORE, "a:4": ("明天", ["明天"])}, ["a:4"], 1, 0),
        ]
        for note, after, moved_origins, won, lost in cases:
            with self.subTest(note):
                moved, figures = golden.compare(self.BEFORE, after)
                self.assertEqual([m[0] for m in moved], moved_origins)
                self.assertEqual((figures["won"], figures["lost"]), (won, lost))

    def test_the_expected_file_reads_back_as_written(self):
        text = golden.format_golden(self.BEFORE, [("golden", "conversion"), ("mode", "char_lm")])
        header, rows = golden.parse_golden(text)
        self.assertEqual(rows, self.BEFORE)
        self.assertEqual(header["mode"], "char_lm")

    def test_the_benchmark_must_answer_the_sample_clause_for_clause(self):
        clauses = [("a:1", "你好"), ("a:2", "时间")]
        with self.assertRaises(golden.GoldenError):
            golden.golden_rows(clauses, [("你好", ["你好"])])
        with self.assertRaises(golden.GoldenError):
            golden.golden_rows(clauses, [("你好", ["你好"]), ("实践", ["实践"])])


class CheckTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.golden = os.path.join(root, "golden")
        os.makedirs(self.golden)
        with open(os.path.join(self.golden, "clauses.tsv"), "w", encoding="utf-8") as f:
            f.write(SAMPLE)
        self.bench = os.path.join(root, "kx_conversion_bench")
        with open(self.bench, "w", encoding="utf-8") as f:
            f.write(FAKE_BENCH)
        os.chmod(self.bench, os.stat(self.bench).st_mode | stat.S_IXUSR)
        self.dict = os.path.join(root, "dict_sc.db")
        with open(self.dict, "wb") as f:
            f.write(b"base")
        self.answers({"你好": ["你好", "拟好"], "时间": ["时间"], "文件": ["文件", "温件"]})

    def tearDown(self):
        self.dir.cleanup()

    def answers(self, char_lm, no_char_lm=None):
        with open(os.path.join(self.dir.name, "answers.json"), "w", encoding="utf-8") as f:
            json.dump({"char_lm": char_lm, "no_char_lm": no_char_lm or char_lm}, f, ensure_ascii=False)

    def run_golden(self, command):
        out = io.StringIO()
        with contextlib.redirect_stdout(out):
            code = golden.main(["golden", command, "--bench", self.bench, "--dict", self.dict,
                                "--golden", self.golden])
        return code, out.getvalue()

    def test_a_moved_clause_fails_the_check_until_the_expected_files_are_updated(self):
        self.assertEqual(self.run_golden("update")[0], 0)
        code, report = self.run_golden("check")
        self.assertEqual(code, 0, report)

        # Without the model the right text leaves the top of one clause.
        self.answers({"你好": ["你好", "拟好"], "时间": ["时间"], "文件": ["文件", "温件"]},
                     {"你好": ["你好", "拟好"], "时间": ["实践", "时间"], "文件": ["文件", "温件"]})
        code, report = self.run_golden("check")
        self.assertEqual(code, 1, report)
        self.assertIn("conversion_dev.tsv:2 时间: 时间  ->  实践 | 时间", report)
        self.assertIn("without the character model: top-1 3 -> 2 of 3 (+0 / -1)", report)
        self.assertIn("with the character model: top-1 3 -> 3 of 3 (+0 / -0), top-5 3 -> 3; 0 clauses moved", report)

        self.assertEqual(self.run_golden("update")[0], 0)
        code, report = self.run_golden("check")
        self.assertEqual(code, 0, report)

    def test_a_benchmark_that_fails_fails_the_check(self):
        self.assertEqual(self.run_golden("update")[0], 0)
        self.answers({"你好": ["你好"]})  # the stand-in fails on the clauses it lacks
        code, report = self.run_golden("check")
        self.assertEqual(code, 1, report)
        self.assertIn("failed", report)


if __name__ == "__main__":
    unittest.main()
