#!/usr/bin/env python3
"""Dumps the word-pair counts of the libpinyin data package to text.

Output lines: first word TAB second word TAB count; the first word is <s> for
a pair at a sentence start. Phrase tokens carry their table in the top byte
(1 GB characters, 2 GBK characters, 3 open-gram phrases, 4 merged phrases)
and the item index below; a table file is an 8-byte chunk header, a header
whose fifth and sixth words give the content start and end, an offset table
from byte 0x19, and items of: text length (1 byte), reading count (1 byte),
frequency (4 bytes), the text as UCS-4, then the readings.

    dump_word_bigrams.py DATA_DIR OUT.txt   (needs db5.3_dump)
"""
import struct
import subprocess
import sys

TABLES = {1: "gb_char.bin", 2: "gbk_char.bin", 3: "opengram.bin", 4: "merged.bin"}
SENTENCE_START = 1


def load_phrases(path):
    data = open(path, "rb").read()
    start = 8 + struct.unpack_from("<I", data, 0x10)[0]
    end = 8 + struct.unpack_from("<I", data, 0x14)[0]
    count = (start - 0x19) // 4
    offsets = struct.unpack_from("<%dI" % count, data, 0x19)
    phrases = {}
    for index, offset in enumerate(offsets):
        pos = start + offset
        if pos + 6 > end:
            continue
        length = data[pos]
        if length == 0 or length > 16 or pos + 6 + 4 * length > end:
            continue
        chars = struct.unpack_from("<%dI" % length, data, pos + 6)
        if all(0 < c < 0x110000 for c in chars):
            phrases[index] = "".join(chr(c) for c in chars)
    return phrases


def main():
    data_dir, out_path = sys.argv[1], sys.argv[2]
    tables = {k: load_phrases(data_dir + "/" + v) for k, v in TABLES.items()}

    def word(token):
        if token == SENTENCE_START:
            return "<s>"
        return tables.get(token >> 24, {}).get(token & 0xFFFFFF)

    dump = subprocess.run(["db5.3_dump", data_dir + "/bigram.db"], capture_output=True, text=True, check=True)
    lines = dump.stdout.split("\n")
    i = lines.index("HEADER=END") + 1
    written = 0
    with open(out_path, "w", encoding="utf-8") as out:
        while i + 1 < len(lines) and lines[i].startswith(" "):
            key = bytes.fromhex(lines[i].strip())
            value = bytes.fromhex(lines[i + 1].strip())
            i += 2
            if len(key) != 4 or len(value) < 4:
                continue
            first = word(struct.unpack("<I", key)[0])
            if first is None:
                continue
            for j in range((len(value) - 4) // 8):
                token, count = struct.unpack_from("<II", value, 4 + 8 * j)
                second = word(token)
                if second is None or count <= 0:
                    continue
                out.write("%s\t%s\t%d\n" % (first, second, count))
                written += 1
    print("word pairs: %d" % written)


if __name__ == "__main__":
    main()
