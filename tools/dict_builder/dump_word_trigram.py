#!/usr/bin/env python3
"""Turns the sunpinyin-data word trigram into expected word n-gram counts.

The model is printed with `tslminfo -v lm_sc.t3g` (one "\\N-gram\\count"
header per order, then lines of word ids, -ln probability, -ln back-off).
Word ids index the NUL-terminated UCS-4 strings that fill pydict_sc.bin
from the byte offset its third header word gives; id 0 is the sentence
boundary. A pseudo-corpus of TOKENS words drawn from the model holds the
pair (w1, w2) about TOKENS * P(w1) * P(w2 | w1) times and the triple
(w1, w2, w3) that times P(w3 | w1 w2); both are written for the n-grams the
model lists. Clause punctuation counts as a sentence boundary (<s> before,
</s> after), texts of other non-Han characters are left out.

    dump_word_trigram.py PYDICT_SC.BIN TSLMINFO_DUMP PAIRS.txt TRIPLES.txt [TOKENS]

Output lines: words and the count, tab-separated.
"""
import math
import struct
import sys

BOUNDARY_PUNCTUATION = set("，。；？！：…")


def load_words(path):
    data = open(path, "rb").read()
    start = struct.unpack_from("<I", data, 8)[0]
    count = (len(data) - start) // 4
    units = struct.unpack_from("<%dI" % count, data, start)
    words, current = [], []
    for u in units:
        if u == 0:
            words.append("".join(chr(c) for c in current))
            current = []
        else:
            current.append(u)
    return words


def is_han(text):
    return text != "" and all(0x4E00 <= ord(c) <= 0x9FFF or 0x3400 <= ord(c) <= 0x4DBF for c in text)


def main():
    dict_path, dump_path, pairs_path, triples_path = sys.argv[1:5]
    tokens = float(sys.argv[5]) if len(sys.argv) > 5 else 5e7
    words = load_words(dict_path)

    def text(word_id, first):
        if word_id == 0:
            return "<s>" if first else "</s>"
        w = words[word_id] if word_id < len(words) else ""
        if w in BOUNDARY_PUNCTUATION:
            return "<s>" if first else "</s>"
        return w if is_han(w) else None

    unigram = {}
    bigram = {}
    order = 0
    written_pairs = written_triples = 0
    with open(dump_path, encoding="utf-8", errors="replace") as dump, \
            open(pairs_path, "w", encoding="utf-8") as pairs, \
            open(triples_path, "w", encoding="utf-8") as triples:
        for line in dump:
            if line.startswith("\\"):
                order = int(line[1])
                continue
            f = line.split()
            if order == 1 and len(f) >= 3:
                unigram[int(f[0])] = math.exp(-float(f[1]))
            elif order == 2 and len(f) >= 3:
                a, b = int(f[0]), int(f[1])
                p = math.exp(-float(f[2]))
                bigram[(a, b)] = p
                ta, tb = text(a, True), text(b, False)
                if ta is None or tb is None or (ta == "<s>" and tb == "</s>"):
                    continue
                c = tokens * unigram.get(a, 0.0) * p
                if c > 0:
                    pairs.write("%s\t%s\t%.6g\n" % (ta, tb, c))
                    written_pairs += 1
            elif order == 3 and len(f) >= 4:
                a, b, c3 = int(f[0]), int(f[1]), int(f[2])
                p2 = bigram.get((a, b))
                if p2 is None:
                    continue
                ta, tb, tc = text(a, True), text(b, True), text(c3, False)
                # A boundary in the middle splits the triple into pairs.
                if ta is None or tb is None or tc is None or tb == "<s>":
                    continue
                c = tokens * unigram.get(a, 0.0) * p2 * math.exp(-float(f[3]))
                if c > 0:
                    triples.write("%s\t%s\t%s\t%.6g\n" % (ta, tb, tc, c))
                    written_triples += 1
    print("word trigram: %d pairs, %d triples" % (written_pairs, written_triples))


if __name__ == "__main__":
    main()
