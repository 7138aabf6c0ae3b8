#!/usr/bin/env python3
"""Writes a user-words file of N words taken from a base dictionary's own
words (dict_sc.db): the multi-character words of the most common readings
first, one "text,pinyin,count" line each, counts spread over 1..50 as a
user's learned words are. The benchmark of keys on a large profile imports
it (bench/conversion/kx_user_dict_bench.cpp).

  make_user_words.py BASE_DICT.db OUT.txt [--words 200000]
"""
import argparse
import sqlite3
import sys


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("dictionary")
    parser.add_argument("out")
    parser.add_argument("--words", type=int, default=200000)
    args = parser.parse_args()

    db = sqlite3.connect(f"file:{args.dictionary}?mode=ro", uri=True)
    rows = db.execute(
        "SELECT pinyin, text FROM dict_base WHERE length(text) BETWEEN 2 AND 6 "
        "GROUP BY pinyin, text ORDER BY MAX(weight) DESC, pinyin, text"
    )
    def usable(pinyin, text):
        reading = pinyin.strip().lower()
        if not reading or any(not (c.isascii() and (c.isalpha() or c == "'")) for c in reading):
            return None
        if "," in text or "\t" in text:
            return None
        return reading

    def count_of(n):
        # Deterministic counts: most words seen a few times, some often.
        return 1 + (n * 7919) % 50 if n % 5 == 0 else 1 + n % 4

    written = 0
    seen = set()
    common = []
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        for pinyin, text in rows:
            if written >= args.words:
                break
            reading = usable(pinyin, text)
            if reading is None:
                continue
            if len(common) < 2000 and len(text) == 2:
                common.append((reading, text))
            seen.add((reading, text))
            out.write(f"{text},{reading},{count_of(written)}\n")
            written += 1
        for first in common:
            for second in common:
                if written >= args.words:
                    break
                reading, text = first[0] + second[0], first[1] + second[1]
                if (reading, text) in seen:
                    continue
                seen.add((reading, text))
                out.write(f"{text},{reading},{count_of(written)}\n")
                written += 1
            if written >= args.words:
                break
    if written < args.words:
        print(f"only {written} words in {args.dictionary}", file=sys.stderr)
    print(f"{written} words written to {args.out}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
