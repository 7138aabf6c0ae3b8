#!/usr/bin/env python3
"""Tests of how the small scorers' trainer reads and labels benchmark traces
(standard library only)."""

import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "model_tables"))

import generate_model_tables as gen  # noqa: E402
import train_choice_models as choice  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402

CLAUSES = (HEADER +
           "woxihuanchipingguo\two'xi'huan'chi'ping'guo\t我喜欢吃苹果\tx\n"
           "xianzai\txi'an'zai\t西安在\tx\n"
           "nihao\tni'hao\t你好\tx\n")


def row(text, detail=""):
    return (0, text, detail, 0.0, [])


class TargetTest(unittest.TestCase):
    def test_the_target_is_what_the_typed_letters_reach_into(self):
        c = choice.Clause("woxihuanchipingguo", "wo'xi'huan'chi'ping'guo", "我喜欢吃苹果")
        for keys, target in [(1, "我"), (2, "我"), (3, "我喜"), (4, "我喜"), (5, "我喜欢"), (18, "我喜欢吃苹果")]:
            self.assertEqual(c.target(keys), target, keys)
        # The syllables column, not a guess from the letters, says where one ends.
        self.assertEqual(choice.Clause("xianzai", "xi'an'zai", "西安在").target(3), "西安")


class LabelTest(unittest.TestCase):
    def test_each_model_labels_its_right_candidate(self):
        c = choice.Clause("woxihuanchipingguo", "wo'xi'huan'chi'ping'guo", "我喜欢吃苹果")
        cases = [
            # The page for the keys typed: the candidate that is exactly the target, trimmed.
            ("short_context", 5, ["我喜欢", " 我喜欢 ", "我喜", "我洗"], [1, 1, 0, 0]),
            ("short_with_context", 3, ["我喜", "我喜欢"], [1, 0]),
            ("long_choice", 18, ["我喜欢持平过", "我喜欢吃苹果"], [0, 1]),
            # One-key completion: the longest completion the sentence begins with.
            ("one_key_completion", 3, ["我喜", "我喜欢", "我洗欢", "我喜欢吃苹果啊"], [0, 1, 0, 0]),
            ("one_key_completion", 3, ["我洗", "卧"], [0, 0]),
            # Continuation: every proposal the sentence begins with.
            ("tab_continuation", 8, ["我喜欢吃", "我喜欢持", "我喜欢吃苹果"], [1, 0, 1]),
        ]
        for model, keys, texts, labels in cases:
            self.assertEqual(choice.label_rows(model, c, keys, [row(t) for t in texts]), labels, (model, texts))

    def test_a_rewrite_is_right_only_with_more_characters_in_place_than_its_draft(self):
        c = choice.Clause("woxihuanchipingguo", "wo'xi'huan'chi'ping'guo", "我喜欢吃苹果")
        rows = [row("我喜欢吃苹果", "我喜欢持平过"),   # the draft fixed
                row("我喜欢吃平过", "我喜欢持平过"),   # one more in place
                row("我喜欢持苹过", "我喜欢吃平过"),   # as many in place: no gain
                row("卧喜欢吃平过", "我喜欢吃平过"),   # one fewer
                row("我喜欢吃", "我喜欢持")]           # a draft of the keys so far
        self.assertEqual(choice.label_rows("long_repair_gate", c, 18, rows), [1, 1, 0, 0, 1])

    def test_a_long_top_verdict_is_labelled_by_which_of_pick_and_incumbent_is_meant(self):
        c = choice.Clause("woxihuanchipingguo", "wo'xi'huan'chi'ping'guo", "我喜欢吃苹果")
        rows = [row("我喜欢吃苹果", "我喜欢持平过"),   # the pick is meant
                row("我喜欢持平过", " 我喜欢吃苹果"),  # the incumbent is
                row("我喜欢吃平过", "我喜欢持平过"),   # neither: no label, however close
                row("我喜欢吃", "我喜欢持")]           # at the keys typed so far
        self.assertEqual(choice.label_rows("long_choice_gate", c, 18, rows), [1, 0, None, None])
        self.assertEqual(choice.label_rows("long_choice_gate", c, 11, rows[3:]), [1])


def trace_line(clause, key, call, candidate, text, values, detail=""):
    return "\t".join([str(clause), str(key), str(call), str(candidate), text, detail, "0.5"] +
                     [repr(float(v)) for v in values]) + "\n"


class ReadCallsTest(unittest.TestCase):
    def test_calls_are_grouped_and_an_unfinished_last_clause_is_dropped(self):
        with tempfile.TemporaryDirectory() as d:
            clauses = write_clause_file(d, CLAUSES)
            v = [0] * 28
            with open(os.path.join(d, "short_context.tsv"), "w", encoding="utf-8") as f:
                f.write("\t".join(["clause", "key", "call", "candidate", "text", "detail", "sum"] +
                                  [f"v{i}" for i in range(28)]) + "\n")
                f.write(trace_line(0, 5, 1, 0, "我喜欢", v))
                f.write(trace_line(0, 5, 1, 1, "我洗", v))
                f.write(trace_line(0, 5, 2, 0, "我洗", v))       # a second pass of the same key
                f.write(trace_line(1, 3, 1, 0, "西安", v))
                f.write(trace_line(1, 3, 1, 1, "先", [0] * 5))   # a cut line
                f.write(trace_line(1, 4, 1, 0, "西安", v))       # the run stopped in clause 1
            calls = choice.read_calls("short_context", clauses, d, "t")
        self.assertEqual([(c[1], c[2], c[3], [r[1] for r in c[4]], c[5]) for c in calls],
                         [(0, 5, 1, ["我喜欢", "我洗"], [1, 0]), (0, 5, 2, ["我洗"], [0])])
        self.assertEqual(calls[0][4][0][3], 0.5)
        self.assertTrue(choice.usable_group(calls[0]))
        self.assertFalse(choice.usable_group(calls[1]))  # one candidate, no right one

    def test_verdicts_without_a_label_are_left_out(self):
        with tempfile.TemporaryDirectory() as d:
            clauses = write_clause_file(d, CLAUSES)
            count = gen.MODELS["long_choice_gate"][2]
            with open(os.path.join(d, "long_choice_gate.tsv"), "w", encoding="utf-8") as f:
                f.write("\t".join(["clause", "key", "call", "candidate", "text", "detail", "sum"] +
                                  [f"v{i}" for i in range(count)]) + "\n")
                f.write(trace_line(0, 5, 1, 1, "我喜欢", [0] * count, "我洗欢"))   # the pick is meant
                f.write(trace_line(0, 5, 2, 1, "卧喜欢", [0] * count, "我洗欢"))   # neither
                f.write(trace_line(0, 5, 3, 1, "卧喜欢", [0] * count, "我喜欢"))   # the incumbent is
                f.write(trace_line(1, 3, 1, 1, "西安", [0] * count, "先"))         # the last clause, unfinished
            calls = choice.read_calls("long_choice_gate", clauses, d, "t")
        self.assertEqual([(c[3], [r[1] for r in c[4]], c[5]) for c in calls],
                         [(1, ["我喜欢"], [1]), (3, ["卧喜欢"], [0])])

    def test_a_trace_of_the_other_layout_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            clauses = write_clause_file(d, CLAUSES)
            with open(os.path.join(d, "long_choice.tsv"), "w", encoding="utf-8") as f:
                f.write("clause\tkey\tcall\tcandidate\ttext\tsum\tscore\n")
            with self.assertRaises(SystemExit):
                choice.read_calls("long_choice", clauses, d, "t")


class HeldOutTest(unittest.TestCase):
    def test_the_validation_documents_are_held_out_whole_else_one_clause_in_ten(self):
        calls = [("t0", 9, 1, 1, [], []), ("t1", 19, 1, 1, [], []), ("t0", 8, 1, 1, [], []),
                 ("v0", 8, 1, 1, [], []), ("v1", 0, 1, 1, [], [])]
        # With validation documents no training clause is held out, and every validation one is.
        self.assertEqual([choice.held_out(c, True) for c in calls], [False, False, False, True, True])
        self.assertEqual([choice.held_out(c, False) for c in calls[:3]], [True, True, False])

    def test_a_validation_file_names_its_split_without_the_shard_number(self):
        for path, split in (("/w/choice/valid.3.tsv", "valid"), ("validgeneral.0.tsv", "validgeneral"),
                            ("/w/valid.tsv", "valid"), ("/w/valid_general_real_tree.tsv", "valid_general_real_tree"),
                            ("/w/v.2024.x.tsv", "v.2024.x")):
            self.assertEqual(choice.split_name(path), split, path)
        calls = [("v0:valid", 0, 1, 1, [], []), ("v1:validgeneral", 0, 1, 1, [], []),
                 ("v2:valid", 3, 1, 1, [], [])]
        self.assertEqual({k: [c[1] for c in v] for k, v in choice.split_calls(calls).items()},
                         {"valid": [0, 3], "validgeneral": [0]})

    def test_a_model_ships_only_when_it_wins_overall_and_loses_on_no_split(self):
        def splits(*pairs):
            return {name: {"shipped": b, "trained": t} for name, b, t in pairs}
        for base, trained, parts, ships in (
                (100, 101, splits(("valid", 60, 61), ("validgeneral", 40, 40)), True),   # wins one, holds the other
                (100, 110, splits(("valid", 60, 72), ("validgeneral", 40, 38)), False),  # general text pays for it
                (100, 110, splits(("valid", 60, 58), ("validgeneral", 40, 52)), False),  # documentation pays for it
                (100, 100, splits(("valid", 60, 60), ("validgeneral", 40, 40)), False),  # a tie keeps the shipped one
                (100, 99, {}, False),
                (100, 101, {}, True)):                                                    # one split only
            verdict = choice.ship_verdict(base, trained, parts)
            self.assertEqual(verdict == "", ships, (base, trained, parts, verdict))
        self.assertIn("validgeneral", choice.ship_verdict(100, 110, splits(("valid", 60, 72),
                                                                          ("validgeneral", 40, 38))))


class NeutralTreeTest(unittest.TestCase):
    def test_the_neutral_tree_has_the_models_shape_reads_the_last_feature_and_adds_nothing(self):
        for model in choice.MODELS:
            _, k, count, _, integral, _ = gen.MODELS[model]
            tree = choice.neutral_tree(k, count - 1)
            rows, leaves = gen.check_tree(0, tree, k, count, integral, {})
            self.assertEqual({r[0] for r in rows}, {count - 1}, model)
            self.assertEqual(set(leaves), {0.0}, model)


if __name__ == "__main__":
    unittest.main()
