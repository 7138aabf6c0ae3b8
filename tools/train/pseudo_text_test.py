#!/usr/bin/env python3
"""Tests of the pseudo-text samplers (standard library only)."""

import io
import os
import random
import struct
import sys
import tempfile
import unittest
from collections import Counter

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import extract_clauses as ec  # noqa: E402
import pseudo_text as pt  # noqa: E402


def arpa(unigrams, bigrams, trigrams):
    """tslminfo -v -p text: unigrams (w, p, bow), bigrams (u, w, p, bow), trigrams (u, v, w, p)."""
    lines = ["\\0-gram\\1", "  0.000005000001   0.000000119583 (0,0)", f"\\1-gram\\{len(unigrams)}"]
    lines += [f"  {w}  {p!r}  {b!r} (0,0)" for w, p, b in unigrams]
    lines.append(f"\\2-gram\\{len(bigrams)}")
    lines += [f"  {u}  {w}  {p!r}  {b!r} (1,1)" for u, w, p, b in bigrams]
    lines.append(f"\\3-gram\\{len(trigrams)}")
    lines += [f"  {u}  {v}  {w}  {p!r} (1,0)" for u, v, w, p in trigrams]
    return [line + "\n" for line in lines]


class BackoffTrigramTest(unittest.TestCase):
    def frequencies(self, model, draw, n=20000):
        rng = random.Random(7)
        c = Counter(draw(model, rng) for _ in range(n))
        return {w: k / n for w, k in c.items()}

    def test_a_listed_trigram_is_not_drawn_again_through_the_back_off(self):
        # From (1, 2) the trigram lists word 3 with 0.2; the rest (0.8) backs
        # off to the bigram of 2, which would give word 3 0.9 of the time.
        # Word 3 must keep its own 0.2: the back-off redraws listed words.
        model = pt.BackoffTrigram(arpa(
            [(0, 0.1, 1.0), (1, 0.3, 1.0), (2, 0.3, 1.0), (3, 0.2, 1.0), (4, 0.1, 1.0)],
            [(2, 3, 0.9, 1.0), (2, 4, 0.1, 1.0)],
            [(1, 2, 3, 0.2)]))
        f = self.frequencies(model, lambda m, rng: m.next_word(rng, 1, 2))
        self.assertAlmostEqual(f[3], 0.2, delta=0.02)
        self.assertAlmostEqual(f[4], 0.8, delta=0.02)

    def test_unseen_history_falls_to_the_unigrams(self):
        model = pt.BackoffTrigram(arpa([(0, 0.5, 1.0), (5, 0.25, 1.0), (6, 0.25, 1.0)], [], []))
        f = self.frequencies(model, lambda m, rng: m.next_word(rng, 9, 9))
        self.assertEqual(set(f), {0, 5, 6})
        self.assertAlmostEqual(f[0], 0.5, delta=0.02)

    def test_a_sentence_runs_from_boundary_to_boundary(self):
        # After the start the model must say 5 then 6 then end.
        model = pt.BackoffTrigram(arpa(
            [(0, 0.4, 1.0), (5, 0.3, 1.0), (6, 0.3, 1.0)], [],
            [(0, 0, 5, 1.0), (0, 5, 6, 1.0), (5, 6, 0, 1.0)]))
        self.assertEqual(model.sentence(random.Random(1)), [5, 6])


class PhraseFileTest(unittest.TestCase):
    @staticmethod
    def phrase_file(items):
        """A phrase file of (text, frequency) items in the layout read_phrases reads."""
        content, offsets = b"", []
        for text, freq in items:
            offsets.append(len(content))
            content += struct.pack("<BBI", len(text), 1, freq) + b"".join(struct.pack("<I", ord(c)) for c in text)
            content += b"\x00\x00" * len(text) + struct.pack("<I", 1)
        index = b"".join(struct.pack("<I", o) for o in offsets)
        index_start = 17
        content_start = index_start + len(index) + 1
        payload = struct.pack("<4I", sum(f for _, f in items), index_start, content_start,
                              content_start + len(content)) + b"#" + index + b"#" + content
        return struct.pack("<2I", len(payload), 0) + payload

    def test_tokens_name_a_file_and_an_item(self):
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "table.conf"), "w", encoding="utf-8") as f:
                f.write("lambda parameter:0.25\n\n"
                        "default RESERVED NULL NULL NULL NOT_USED\n"
                        "default GB gb.table gb.bin gb.dbin SYSTEM_FILE\n"
                        "default OTHER NULL NULL other.bin USER_FILE\n"
                        "default MORE more.table more.bin more.dbin SYSTEM_FILE\n")
            with open(os.path.join(d, "gb.bin"), "wb") as f:
                f.write(self.phrase_file([("", 0), ("苹果", 40), ("吃", 60)]))
            with open(os.path.join(d, "more.bin"), "wb") as f:
                f.write(self.phrase_file([("喜欢", 5)]))
            files, lam = pt.phrase_files(d)
            self.assertEqual(lam, 0.25)
            self.assertEqual({k: os.path.basename(v) for k, v in files.items()}, {1: "gb.bin", 3: "more.bin"})
            self.assertEqual(pt.read_phrases(files[1]), [("", 0), ("苹果", 40), ("吃", 60)])
            # Token 1 starts every sentence; its bigram always leads to 吃
            # (0x01000002), and 吃's to 苹果 (0x01000001).
            dump = ["VERSION=3", "format=bytevalue", "HEADER=END"]
            for token, nexts in ((1, [(0x01000002, 9)]), (0x01000002, [(0x01000001, 4)])):
                dump.append(" " + struct.pack("<I", token).hex())
                dump.append(" " + (struct.pack("<I", sum(c for _, c in nexts)) +
                                   b"".join(struct.pack("<2I", t, c) for t, c in nexts)).hex())
            dump.append("DATA=END")
            bigrams = os.path.join(d, "bigram.hex")
            with open(bigrams, "w", encoding="ascii") as f:
                f.write("\n".join(dump) + "\n")
            self.assertEqual(pt.read_bigrams(bigrams)[1][0], [0x01000002])

            class Args:
                pass
            args = Args()
            args.bigrams, args.phrases, args.sentences = bigrams, d, 200
            texts = list(pt.sample_libpinyin(args, random.Random(3)))
        self.assertEqual(len(texts), 200)
        # With lambda 0.25 three starts in four follow the bigram to 吃.
        starts = Counter(t[:1] for t in texts)
        self.assertGreater(starts["吃"], 120)
        self.assertTrue(all(set(t) <= set("苹果吃喜欢") for t in texts))


class PseudoClausesTest(unittest.TestCase):
    def test_pseudo_text_is_filtered_and_trains_only(self):
        whole, grams = set(), set()
        ec.index_member("/usr/share/doc/held/page.html", "点击下一步和安装按钮".encode(), whole, grams)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "pseudo.txt")
            with open(path, "w", encoding="utf-8") as f:
                f.write("pseudo-sunpinyin:00000\t我们点击下一步和，今天天气很好。\n"
                        "pseudo-sunpinyin:00000\t打开文件，新的句子\n"
                        "pseudo-libpinyin:00000\t新的句子和打开的门\n")
            report = {"packages": {}}
            sink = ec.ClauseSink(whole, grams, report)
            out = io.StringIO()
            sink.take("manual", [("manual:a", "valid", "打开文件")], out)
            for package, documents in ec.pseudo_documents(path):
                sink.take(package, documents, out)
        lines = [line.split("\t") for line in out.getvalue().splitlines()]
        self.assertEqual([(s, c) for s, _, c in lines],
                         [("valid", "打开文件"), ("train", "今天天气很好"), ("train", "新的句子"), ("train", "新的句子和打开的门")])
        self.assertEqual(report["packages"]["pseudo-sunpinyin"]["held_out"], 1)   # shares 6 characters
        self.assertEqual(report["packages"]["pseudo-sunpinyin"]["duplicate"], 1)  # the real clause came first
        self.assertEqual(sink.totals["kept"], 4)
        self.assertEqual(report["packages"]["pseudo-sunpinyin"]["documents"], 1)

    def test_running_text_keeps_repeats_and_the_clause_file_its_first_documents(self):
        whole, grams = set(), set()
        ec.index_member("/usr/share/doc/held/page.html", "点击下一步和安装按钮".encode(), whole, grams)
        sink = ec.ClauseSink(whole, grams, {"packages": {}})
        out, running = io.StringIO(), io.StringIO()
        sink.take("manual", [("manual:a", "train", "打开文件，打开文件")], ec.Tee(out, running))
        docs = [("pseudo-sunpinyin:00000", "train", "今天天气很好，打开文件"),
                ("pseudo-sunpinyin:00001", "train", "今天天气很好，我们点击下一步和，新的门"),
                ("pseudo-sunpinyin:00002", "train", "新的门，新的门")]
        sink.take("pseudo-sunpinyin", docs, out, running, clause_documents=1)
        clauses = [line.split("\t")[2] for line in out.getvalue().splitlines()]
        self.assertEqual(clauses, ["打开文件", "今天天气很好"])  # real text once, pseudo from document 0 only
        self.assertEqual([line.split("\t")[2] for line in running.getvalue().splitlines()],
                         ["打开文件", "今天天气很好", "打开文件", "今天天气很好", "新的门", "新的门", "新的门"])

    def test_one_pseudo_document_in_fifty_is_held_out(self):
        splits = [ec.pseudo_split_of(f"pseudo-sunpinyin:{i:05d}") for i in range(5000)]
        self.assertEqual(splits, [ec.pseudo_split_of(f"pseudo-sunpinyin:{i:05d}") for i in range(5000)])
        self.assertTrue(60 <= splits.count("valid-general") <= 140, splits.count("valid-general"))
        self.assertEqual(set(splits), {"train", "valid-general"})


class PydictTest(unittest.TestCase):
    def test_word_ids_index_the_string_table(self):
        table = b"".join(b"".join(struct.pack("<I", ord(c)) for c in w) + b"\0\0\0\0" for w in ["", "，", "苹果"])
        header = struct.pack("<4I", 3, 0, 16 + 8, 0) + b"\xff" * 8
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "pydict.bin")
            with open(path, "wb") as f:
                f.write(header + table)
            self.assertEqual(pt.pydict_words(path), ["", "，", "苹果"])


if __name__ == "__main__":
    unittest.main()
