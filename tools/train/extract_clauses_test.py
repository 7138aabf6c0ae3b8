#!/usr/bin/env python3
"""Tests of the clause extraction and the held-out filter (standard library only)."""

import io
import os
import re
import struct
import sys
import unittest
import zipfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import extract_clauses as ec  # noqa: E402


def mo_file(pairs):
    """A little-endian GNU .mo catalogue of (msgid, msgstr) pairs."""
    ids = b"".join(k.encode() + b"\0" for k, _ in pairs)
    strs = b"".join(v.encode() + b"\0" for _, v in pairs)
    n = len(pairs)
    header = 28
    orig_tab, trans_tab = header, header + 8 * n
    data_start = trans_tab + 8 * n
    out = struct.pack("<7I", 0x950412DE, 0, n, orig_tab, trans_tab, 0, 0)
    offset, table = data_start, b""
    for k, _ in pairs:
        table += struct.pack("<2I", len(k.encode()), offset)
        offset += len(k.encode()) + 1
    trans = b""
    str_offset = data_start + len(ids)
    for _, v in pairs:
        trans += struct.pack("<2I", len(v.encode()), str_offset)
        str_offset += len(v.encode()) + 1
    return out + table + trans + ids + strs


class FilterTest(unittest.TestCase):
    def index_of(self, page):
        whole, grams = set(), set()
        chars = ec.index_member("/usr/share/doc/held/page.html", page.encode(), whole, grams)
        self.assertEqual(chars, sum(len(r) for r in ec.runs(ec.TAG.sub(" ", page))))
        return whole, grams

    def test_rule_cases(self):
        whole, grams = self.index_of("点击<b>下一步</b>和安装按钮。若 n 为奇数，则返回。打开文件")
        cases = [
            ("打开文件", True, "equal to a held-out run"),
            ("下一步和安装", True, "joined across markup"),
            ("若为奇数", True, "joined across a Latin word"),
            ("点击下一步和安装按钮", True, "equal to the joined run"),
            ("我们点击下一步和", True, "shares 6 characters"),
            ("点击下一步", False, "a 5-character piece of a run is neither equal nor 6 long"),
            ("文件", False, "part of a run but not equal to one"),
            ("安装按钮则返回", False, "no run crosses the full stop"),
        ]
        for clause, held, why in cases:
            self.assertEqual(ec.is_held_out(clause, whole, grams), held, f"{clause}: {why}")


class ExtractTest(unittest.TestCase):
    def test_runs_are_maximal_han_runs(self):
        self.assertEqual(ec.runs("打开 file 文件，好。a我b"), ["打开", "文件", "好", "我"])

    def test_members_of_each_kind(self):
        mo = mo_file([("Open", "打开文件"), ("Save", "保存文件")])
        self.assertEqual(ec.texts_of_member("/x/a.mo", mo)[0][1].split("\n"), ["打开文件", "保存文件"])
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w") as z:
            z.writestr("browser/a.ftl", "menu = 打开新的标签页\n")
            z.writestr("icon.png", "不读图片")
        texts = ec.texts_of_member("/x/lang.xpi", buf.getvalue())
        self.assertEqual([name for name, _ in texts], ["!browser/a.ftl"])
        self.assertIn("打开新的标签页", texts[0][1])
        import gzip
        page = gzip.compress("<p>显示<b>帮助</b>信息</p>".encode())
        self.assertEqual(ec.runs(ec.texts_of_member("/man/zh_CN/man1/ls.1.gz", page)[0][1]), ["显示", "帮助", "信息"])

    def test_split_is_by_document_and_repeats(self):
        docs = [f"pkg:/doc/{i}.html" for i in range(400)]
        splits = [ec.split_of(d) for d in docs]
        self.assertEqual(splits, [ec.split_of(d) for d in docs])
        self.assertTrue(20 <= splits.count("valid") <= 70, splits.count("valid"))

    def test_po_translations_and_qt_catalogues(self):
        po = ('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n'
              '#: level1\nmsgid "Save the pingus"\nmsgstr "拯救企鹅"\n\n'
              'msgid "Two lines"\nmsgstr ""\n"第一行\\n"\n"第二行"\n')
        text = ec.texts_of_member("/po/zh_CN.po", po.encode())[0][1]
        self.assertEqual(ec.runs(text), ["拯救企鹅", "第一行", "第二行"])
        self.assertNotIn("Save", text)
        # A Qt catalogue's strings are UTF-16 between binary fields: a held-out
        # one must still filter a clause sharing 6 characters with it.
        qm = b"\x3c\xb8\x64\x18\x00\x00\x00\x0e" + "打开星图的窗口".encode("utf-16-be") + b"\x00\x00"
        whole, grams = set(), set()
        ec.index_member("/usr/share/stellarium/translations/zh_CN.qm", qm, whole, grams)
        self.assertTrue(ec.is_held_out("请打开星图的窗", whole, grams))

    def test_general_packages_hold_out_into_their_own_split(self):
        docs = [f"pkg:/doc/{i}.html" for i in range(400)]
        self.assertEqual([ec.split_of(d, True) for d in docs],
                         [{"valid": "valid-general"}.get(ec.split_of(d), "train") for d in docs])

    def test_stamp_descriptions_give_their_simplified_lines_only(self):
        # English first, then one line per locale: Japanese and Traditional
        # lines are Han too and must not be learnt as Simplified text.
        stamp = ("A red fox.\nja.utf8=赤い狐。\nzh_TW.utf8=一隻紅色的狐狸。\n"
                 "zh_CN.utf8=一只红色的狐狸。\nzh_CN@pinyin.utf8=yi zhi\nzu.utf8=Impungushe.\n").encode()
        name = "/usr/share/tuxpaint/stamps/animals/mammals/fox.txt"
        self.assertEqual([ec.runs(t) for _, t in ec.document_texts(name, stamp)], [["一只红色的狐狸"]])
        # The reserved index reads every line; another package's .txt is read whole.
        self.assertEqual(ec.runs(ec.texts_of_member(name, stamp)[0][1]), ["赤", "狐", "一隻紅色的狐狸", "一只红色的狐狸"])
        self.assertEqual(ec.runs(ec.document_texts("/usr/share/doc/game/README.txt", stamp)[0][1]),
                         ["赤", "狐", "一隻紅色的狐狸", "一只红色的狐狸"])

    def test_visual_novel_translations_give_the_translated_lines(self):
        # A translation file keeps each original line as a comment (or an
        # "old" string) beside the translated one.
        rpy = ('translate schinese start_1:\n\n    # e "Hello, {b}world{/b}!"\n    e "你好，{b}世界{/b}！"\n\n'
               'translate schinese strings:\n    old "Start"\n    new "开始游戏"\n').encode()
        self.assertEqual(ec.runs(ec.document_texts("/game/tl/schinese/script.rpy", rpy)[0][1]),
                         ["你好", "世界", "开始游戏"])

    def test_rules_of_added_packages_take_simplified_members_only(self):
        cases = [
            ("renpy-demo", "/usr/share/games/renpy/demo/game/tl/schinese/tutorial_atl.rpy", True),
            ("renpy-demo", "/usr/share/games/renpy/demo/game/tl/schinese/common.rpy", False),
            ("renpy-thequestion", "/usr/share/games/renpy/the_question/game/tl/tchinese/script.rpy", False),
            ("supertux-data", "/usr/share/games/supertux2/levels/world1/zh_CN.po", True),
            ("supertux-data", "/usr/share/games/supertux2/levels/world1/zh_TW.po", False),
            ("tuxpaint-stamps-default", "/usr/share/tuxpaint/stamps/animals/amphibians/frog.txt", True),
            ("tuxpaint-stamps-default", "/usr/share/tuxpaint/stamps/animals/amphibians/frog.png", False),
            ("step", "/usr/share/step/objinfo/l10n/zh_CN/box.html", True),
            ("step", "/usr/share/step/objinfo/l10n/zh_TW/box.html", False),
            ("ksirk", "/usr/share/locale/zh_CN/LC_MESSAGES/ksirk.mo", True),
            ("ksirk", "/usr/share/doc/HTML/zh_CN/ksirk/index.docbook", False),
        ]
        for package, path, taken in cases:
            self.assertEqual(bool(re.search(ec.GAME_RULES[package], path)), taken, f"{package}: {path}")

    def test_media_members_of_reserved_packages_are_skipped(self):
        self.assertTrue(ec.MEDIA.search("/usr/share/games/wesnoth/images/map.PNG"))
        self.assertFalse(ec.MEDIA.search("/usr/share/locale/zh_CN/LC_MESSAGES/wesnoth.mo"))


if __name__ == "__main__":
    unittest.main()
