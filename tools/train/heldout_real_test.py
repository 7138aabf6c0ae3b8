#!/usr/bin/env python3
"""Tests of the held-out split of real general text (standard library and dpkg-deb only)."""

import json
import os
import random
import struct
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import extract_clauses as ec  # noqa: E402
import heldout_real as hr  # noqa: E402
from extract_clauses_test import mo_file  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))


def qm_file(messages):
    """A Qt .qm catalogue: a messages section of (context, source, translation)
    records; a translation of None is stored as a null translation."""
    body = b""
    for context, source, translation in messages:
        body += b"\x07" + struct.pack(">I", len(context)) + context.encode()
        body += b"\x06" + struct.pack(">I", len(source)) + source.encode()
        if translation is None:
            body += b"\x03" + struct.pack(">I", 0xFFFFFFFF)
        else:
            data = translation.encode("utf-16-be")
            body += b"\x03" + struct.pack(">I", len(data)) + data
        body += b"\x01"
    hashes = b"\x42" + struct.pack(">I", 8) + b"\0" * 8
    return ec.QM_MAGIC + hashes + b"\x69" + struct.pack(">I", len(body)) + body


def build_deb(folder, package, files):
    """A .deb of package holding files {path: bytes}, built with dpkg-deb."""
    root = tempfile.mkdtemp(dir=folder)
    os.makedirs(os.path.join(root, "DEBIAN"))
    with open(os.path.join(root, "DEBIAN", "control"), "w") as f:
        f.write(f"Package: {package}\nVersion: 1.0-1\nArchitecture: all\nMaintainer: t <t@example.org>\n"
                f"Description: fixture\n")
    for path, data in files.items():
        full = os.path.join(root, path.lstrip("/"))
        os.makedirs(os.path.dirname(full), exist_ok=True)
        with open(full, "wb") as f:
            f.write(data)
    out = os.path.join(folder, f"{package}_1.0-1_all.deb")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-Zgzip", "-b", root, out], check=True,
                   capture_output=True)
    return out


def package_folders(d, name, reserved_package=True):
    """(packages folder, reserved folder) below d; the reserved folder holds a
    small reserved package unless told otherwise."""
    packages, reserved = os.path.join(d, name), os.path.join(d, "reserved")
    os.makedirs(packages)
    os.makedirs(reserved)
    if reserved_package:
        build_deb(reserved, "gbrainy", {"/usr/share/gbrainy/a.txt": "题目".encode()})
    return packages, reserved


class QmTest(unittest.TestCase):
    def test_translations_are_read_by_record_at_any_offset(self):
        # The first translation's text starts at an odd byte offset: decoding
        # the whole file as UTF-16 would miss it.
        qm = qm_file([("Game", "Nw", "开始新的一局游戏"), ("Game", "Quit", None), ("Menu", "Ammo", "手榴弹")])
        start = qm.index("开始".encode("utf-16-be"))
        self.assertEqual(start % 2, 1)
        self.assertEqual(ec.qm_translations(qm), ["开始新的一局游戏", "手榴弹"])
        self.assertEqual(ec.document_texts("/Data/Locale/x_zh_CN.qm", qm), [("", "开始新的一局游戏\n手榴弹")])

    def test_the_reserved_index_holds_a_translation_at_an_odd_offset(self):
        qm = qm_file([("Sky", "Nw", "我记得当我上学时测量"), ("Sky", "Ok", "打开星图的窗口")])
        whole, grams = set(), set()
        ec.index_member("/usr/share/stellarium/translations/stellarium/zh_CN.qm", qm, whole, grams)
        for clause in ("我记得当我上学时测量", "当我上学时测", "请打开星图的窗"):
            self.assertTrue(ec.is_held_out(clause, whole, grams), clause)

    def test_a_file_that_is_no_catalogue_or_breaks_off_gives_what_it_holds(self):
        self.assertEqual(ec.qm_translations(b"not a catalogue"), [])
        qm = qm_file([("Game", "A", "第一句话"), ("Game", "B", "第二句话")])
        self.assertEqual(ec.qm_translations(qm[:-12]), ["第一句话"])


class SampleTest(unittest.TestCase):
    def test_buckets_and_package_share_hold_and_order_does_not_matter(self):
        rng = random.Random(7)
        cands = []
        for package, count in (("big", 400), ("small", 30), ("mid", 80)):
            for i in range(count):
                n = rng.choice((3, 6, 11, 20))
                cands.append((package, f"{package}:doc", "".join(chr(0x4e00 + rng.randrange(2000)) for _ in range(n))))
        taken = hr.sample(cands, per_bucket=50, share=0.5)
        for b in range(len(hr.BUCKETS)):
            in_bucket = [c for c in taken if hr.bucket_of(c[2]) == b]
            self.assertLessEqual(len(in_bucket), 50)
            self.assertLessEqual(sum(1 for c in in_bucket if c[0] == "big"), 25)
            self.assertGreater(len(in_bucket), 25)  # the other packages fill the rest
        self.assertEqual([hr.bucket_of(c[2]) for c in taken], sorted(hr.bucket_of(c[2]) for c in taken))
        shuffled = list(cands)
        rng.shuffle(shuffled)
        self.assertEqual(hr.sample(shuffled, per_bucket=50, share=0.5), taken)

    def test_lengths_outside_the_clause_range_have_no_bucket(self):
        self.assertEqual([hr.bucket_of("字" * n) for n in (1, 2, 4, 5, 8, 9, 14, 15, 24, 25)],
                         [None, 0, 0, 1, 1, 2, 2, 3, 3, None])


class EndToEndTest(unittest.TestCase):
    def test_fixture_packages_give_filtered_held_out_clauses_only(self):
        with tempfile.TemporaryDirectory() as d:
            real, reserved = package_folders(d, "real", reserved_package=False)
            mo = mo_file([("New game", "开始新游戏"), ("Tip", "骑士可以越过其他棋子"),
                          ("Lore", "怪物从洞穴里爬了出来"), ("Save", "保存文件"), ("Again", "开始新游戏"),
                          ("One", "好"), ("Long", "这" * 25)])
            build_deb(real, "kblackbox", {"/usr/share/locale/zh_CN/LC_MESSAGES/kblackbox.mo": mo,
                                          "/usr/share/locale/zh_TW/LC_MESSAGES/kblackbox.mo":
                                              mo_file([("x", "開始新遊戲")])})
            build_deb(real, "flare-game", {"/usr/share/games/flare/mods/x/languages/data.zh.po":
                                           'msgid "Grenade"\nmsgstr "手榴弹很好用"\n'.encode()})
            build_deb(reserved, "crawl-common", {"/usr/share/crawl/dat/descript/monsters.txt":
                                                 "看见怪物从洞穴里爬出".encode()})
            train = write_clause_file(d, HEADER + "baocunwenjian\tbao'cun'wen'jian\t保存文件\tx\n", "train.tsv")
            out, report = os.path.join(d, "clauses.tsv"), os.path.join(d, "report.json")
            hr.main(["--debs", real, "--exclude-debs", reserved, "--train", train, "--out", out,
                     "--report", report])
            with open(out, encoding="utf-8") as f:
                lines = [line.rstrip("\n").split("\t") for line in f]
            self.assertEqual(sorted(line[2] for line in lines), sorted(["骑士可以越过其他棋子", "开始新游戏", "手榴弹很好用"]))
            self.assertEqual({line[0] for line in lines}, {"valid-general-real"})
            self.assertIn("kblackbox:/usr/share/locale/zh_CN/LC_MESSAGES/kblackbox.mo", [line[1] for line in lines])
            with open(report, encoding="utf-8") as f:
                counts = json.load(f)["packages"]["kblackbox"]
            # 怪物从洞穴里... shares six characters with the reserved text; 保存文件 is trained on.
            self.assertEqual((counts["reserved"], counts["trained"], counts["duplicate"]), (1, 1, 1))

    def test_no_training_rule_or_folder_reads_a_held_out_package(self):
        with tempfile.TemporaryDirectory() as d:
            debs, reserved = package_folders(d, "debs")
            build_deb(debs, "kblackbox", {"/usr/share/locale/zh_CN/LC_MESSAGES/kblackbox.mo":
                                          mo_file([("Tip", "骑士可以越过其他棋子")])})
            out, report = os.path.join(d, "clauses.tsv"), os.path.join(d, "report.json")
            ec.main(["--debs", debs, "--exclude-debs", reserved, "--out", out, "--report", report])
            with open(out, encoding="utf-8") as f:
                self.assertEqual(f.read(), "")

    def test_a_training_package_is_refused(self):
        with tempfile.TemporaryDirectory() as d:
            real, reserved = package_folders(d, "real")
            build_deb(real, "warzone2100-data", {"/usr/share/games/warzone2100/locale/zh_CN/LC_MESSAGES/w.mo":
                                                 mo_file([("Tip", "骑士可以越过其他棋子")])})
            train = write_clause_file(d, HEADER, "train.tsv")
            with self.assertRaises(SystemExit) as stop:
                hr.main(["--debs", real, "--exclude-debs", reserved, "--train", train,
                         "--out", os.path.join(d, "o.tsv"), "--report", os.path.join(d, "r.json")])
            self.assertIn("training package", str(stop.exception))

    def test_the_game_packages_split_by_package_into_training_and_held_out(self):
        self.assertEqual(set(hr.RULES) | ec.GAME_TRAINING, set(ec.GAME_RULES))
        self.assertFalse(set(hr.RULES) & ec.GAME_TRAINING)
        self.assertTrue(ec.GAME_TRAINING <= set(ec.RULES) and ec.GAME_TRAINING <= ec.GENERAL)
        self.assertTrue(len(ec.GAME_RULES) // 4 <= len(hr.RULES) <= len(ec.GAME_RULES) // 2)

    def test_a_training_game_package_is_general_text_read_after_the_others(self):
        with tempfile.TemporaryDirectory() as d:
            debs, reserved = package_folders(d, "debs")
            # hedgewars-data sorts before manpages-zh, yet the clause both hold
            # keeps the manual's document; the catalogue is read by its records.
            build_deb(debs, "hedgewars-data", {"/usr/share/games/hedgewars/Data/Locale/hedgewars_zh_CN.qm":
                                               qm_file([("Ammo", "Gr", "手榴弹很好用"), ("Menu", "Ok", "保存文件")])})
            build_deb(debs, "manpages-zh", {"/usr/share/man/zh_CN/man1/a.1": "保存文件".encode()})
            out, report = os.path.join(d, "clauses.tsv"), os.path.join(d, "report.json")
            ec.main(["--debs", debs, "--exclude-debs", reserved, "--out", out, "--report", report])
            with open(out, encoding="utf-8") as f:
                lines = {line.split("\t")[2].strip(): line.split("\t")[1] for line in f}
            self.assertEqual(lines["保存文件"], "manpages-zh:/usr/share/man/zh_CN/man1/a.1")
            self.assertTrue(lines["手榴弹很好用"].startswith("hedgewars-data:"))
            self.assertEqual(len(lines), 2)

    def test_the_pinned_sources_and_the_rules_name_the_same_held_out_packages(self):
        roles = {}
        with open(os.path.join(HERE, "sources.txt"), encoding="utf-8") as f:
            for line in f:
                fields = line.split()
                if fields and not line.startswith("#"):
                    roles.setdefault(fields[0], []).append(fields)
        real = {fields[1].split("=")[0] for fields in roles["valid-real"]}
        self.assertEqual(real, set(hr.RULES))
        for fields in roles["valid-real"]:
            self.assertRegex(fields[2], r"^[0-9a-f]{64}$", fields[1])
        open_real = {fields[1].split("=")[0] for fields in roles["open-real"]}
        self.assertEqual(open_real, ec.GAME_TRAINING)
        for fields in roles["open-real"]:
            self.assertRegex(fields[2], r"^[0-9a-f]{64}$", fields[1])
        trained = {fields[1].split("=")[0] for role in ("open", "open-real", "held-out", "ngram")
                   for fields in roles[role]}
        self.assertFalse(real & trained)
        self.assertFalse(real & (set(ec.RULES) | ec.GENERAL))


if __name__ == "__main__":
    unittest.main()
