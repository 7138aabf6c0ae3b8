#!/usr/bin/env python3
"""Pseudo-text sampled with a fixed seed from two open word n-gram models.

    pseudo_text.py sunpinyin --arpa LM.txt --pydict pydict_sc.bin --sentences N --seed S --out OUT
    pseudo_text.py libpinyin --bigrams bigram.hex --phrases DIR --sentences N --seed S --out OUT

sunpinyin: the word trigram of sunpinyin-data as `tslminfo -v -p lm_sc.t3g`
prints it (sections \\1-gram ... \\3-gram; probabilities and back-off weights,
not logarithms); a word id is the index of a NUL-separated UCS-4 string in
pydict_sc.bin, whose third header word is the offset of that string table.
Word 0 is the sentence boundary: a sentence starts after two of them and ends
at the next one. Sampling follows the back-off model exactly: from history
(u, v) a listed trigram is taken with its probability; otherwise the word is
drawn from the model of v alone, redrawn when it is one of the listed
trigrams of (u, v), and the same one level down.

libpinyin: the bigram counts of libpinyin-data's bigram.db as `db5.3_dump`
prints them (hex keys and values: a key is a phrase token, its value the
token's total count followed by (next token, count) pairs), with the phrase
texts and frequencies of the phrase files named in DIR/table.conf. A token's
top byte names its phrase file, its low 24 bits its item. Token 1 starts a
sentence; the model has no end, so a sentence takes a target length in
characters drawn from 2 to 30. The next phrase comes from the bigram counts
of the previous one, or with the model's lambda (table.conf), or when the
previous phrase has no bigrams, from the phrase frequencies.

Output lines: document, text (tab-separated), 50 sentences to a document.
The texts go through the same clause cutting and held-out filter as the real
text (extract_clauses.py --pseudo).
"""

import argparse
import bisect
import os
import random
import struct
import sys

SENTENCES_PER_DOCUMENT = 50
MAX_WORDS = 60


def cumulative(values):
    out, s = [], 0.0
    for v in values:
        s += v
        out.append(s)
    return out


def pick(rng, cum, lo, hi):
    """An index in [lo, hi) drawn by the weights whose running sums are cum
    (cum[lo - 1] taken as 0 at the segment's start)."""
    base = cum[lo - 1] if lo > 0 else 0.0
    x = base + rng.random() * (cum[hi - 1] - base)
    i = bisect.bisect_right(cum, x, lo, hi)
    return min(i, hi - 1)


# --- sunpinyin ---------------------------------------------------------------

def pydict_words(path):
    with open(path, "rb") as f:
        data = f.read()
    offset = struct.unpack("<I", data[8:12])[0]
    words, cur = [], []
    for (v,) in struct.iter_unpack("<I", data[offset:offset + (len(data) - offset) // 4 * 4]):
        if v == 0:
            words.append("".join(cur))
            cur = []
        else:
            cur.append(chr(v))
    return words


class BackoffTrigram:
    def __init__(self, lines):
        self.uni_w, self.uni_p, self.uni_bow = [], [], {}
        self.bi_w, self.bi_p, self.bi_rows, self.bi_bow = [], [], {}, {}
        self.tri_w, self.tri_p, self.tri_rows = [], [], {}
        section = None
        for line in lines:
            if line.startswith("\\"):
                section = line.split("-gram")[0].lstrip("\\")
                continue
            f = line.split()
            if section == "1" and len(f) >= 3:
                w = int(f[0])
                self.uni_w.append(w)
                self.uni_p.append(float(f[1]))
                self.uni_bow[w] = float(f[2])
            elif section == "2" and len(f) >= 4:
                u, w = int(f[0]), int(f[1])
                row = self.bi_rows.get(u)
                self.bi_rows[u] = (row[0], len(self.bi_w) + 1) if row else (len(self.bi_w), len(self.bi_w) + 1)
                self.bi_w.append(w)
                self.bi_p.append(float(f[2]))
                self.bi_bow[(u, w)] = float(f[3])
            elif section == "3" and len(f) >= 4:
                key = (int(f[0]), int(f[1]))
                row = self.tri_rows.get(key)
                self.tri_rows[key] = (row[0], len(self.tri_w) + 1) if row else (len(self.tri_w), len(self.tri_w) + 1)
                self.tri_w.append(int(f[2]))
                self.tri_p.append(float(f[3]))
        self.uni_cum = cumulative(self.uni_p)
        self.bi_cum = self._segment_sums(self.bi_p, self.bi_rows)
        self.tri_cum = self._segment_sums(self.tri_p, self.tri_rows)
        self.bi_sets = {}
        self.tri_sets = {}

    @staticmethod
    def _segment_sums(p, rows):
        cum = [0.0] * len(p)
        for lo, hi in rows.values():
            s = 0.0
            for i in range(lo, hi):
                s += p[i]
                cum[i] = s
        return cum

    @staticmethod
    def _segment_pick(rng, w, p, cum, lo, hi):
        """A word of the segment, or None for the mass left to the back-off."""
        x = rng.random()
        if x >= cum[hi - 1]:
            return None
        i = bisect.bisect_right(cum, x, lo, hi)
        return w[min(i, hi - 1)]

    def _listed(self, sets, rows, words, key):
        s = sets.get(key)
        if s is None:
            lo, hi = rows[key]
            s = sets[key] = frozenset(words[lo:hi])
        return s

    def next_bigram(self, rng, v):
        row = self.bi_rows.get(v)
        if row:
            w = self._segment_pick(rng, self.bi_w, self.bi_p, self.bi_cum, *row)
            if w is not None:
                return w
            listed = self._listed(self.bi_sets, self.bi_rows, self.bi_w, v)
        else:
            listed = ()
        while True:
            w = self.uni_w[pick(rng, self.uni_cum, 0, len(self.uni_w))]
            if w not in listed:
                return w

    def next_word(self, rng, u, v):
        row = self.tri_rows.get((u, v))
        if row:
            w = self._segment_pick(rng, self.tri_w, self.tri_p, self.tri_cum, *row)
            if w is not None:
                return w
            listed = self._listed(self.tri_sets, self.tri_rows, self.tri_w, (u, v))
        else:
            listed = ()
        while True:
            w = self.next_bigram(rng, v)
            if w not in listed:
                return w

    def sentence(self, rng):
        u = v = 0
        out = []
        for _ in range(MAX_WORDS):
            w = self.next_word(rng, u, v)
            if w == 0:
                break
            out.append(w)
            u, v = v, w
        return out


def sample_sunpinyin(args, rng):
    words = pydict_words(args.pydict)
    with open(args.arpa, encoding="utf-8") as f:
        model = BackoffTrigram(f)
    for _ in range(args.sentences):
        yield "".join(words[w] if w < len(words) else " " for w in model.sentence(rng))


# --- libpinyin ---------------------------------------------------------------

def phrase_files(directory):
    """{library index: phrase file} from table.conf's default lines, in order."""
    files, index = {}, 0
    with open(os.path.join(directory, "table.conf"), encoding="utf-8") as f:
        lines = f.read().splitlines()
    lam = None
    for line in lines:
        f = line.split()
        if line.startswith("lambda parameter:"):
            lam = float(line.split(":", 1)[1])
        if f and f[0] == "default":
            if len(f) > 3 and f[3] != "NULL" and f[3].endswith(".bin"):
                files[index] = os.path.join(directory, f[3])
            index += 1
    return files, lam


def read_phrases(path):
    """[(text, frequency)] by item index of one phrase file: an 8-byte header,
    then the total frequency, the offsets of the item index and the items and
    their end, a separator byte, the index (one u32 offset per item) and the
    items (u8 characters, u8 readings, u32 frequency, UCS-4 text, readings of
    2 bytes per character and a u32 count each)."""
    with open(path, "rb") as f:
        data = f.read()
    _, index_start, content_start, _ = struct.unpack("<4I", data[8:24])
    base = 8
    count = (content_start - index_start - 1) // 4
    offsets = struct.unpack(f"<{count}I", data[base + index_start:base + index_start + 4 * count])
    out = []
    for off in offsets:
        p = base + content_start + off
        if p + 6 > len(data):
            out.append(("", 0))
            continue
        length, _readings, freq = struct.unpack("<BBI", data[p:p + 6])
        chars = struct.unpack(f"<{length}I", data[p + 6:p + 6 + 4 * length]) if length else ()
        out.append(("".join(chr(c) for c in chars), freq))
    return out


def read_bigrams(path):
    """{token: (next tokens, running sums of their counts)} from db5.3_dump's
    hex output."""
    with open(path, encoding="ascii") as f:
        lines = [line.strip() for line in f]
    body = lines[lines.index("HEADER=END") + 1:]
    out = {}
    for key_hex, value_hex in zip(body[0::2], body[1::2]):
        if key_hex == "DATA=END" or len(key_hex) != 8:
            continue
        token = struct.unpack("<I", bytes.fromhex(key_hex))[0]
        value = bytes.fromhex(value_hex)
        pairs = struct.unpack(f"<{(len(value) - 4) // 4}I", value[4:4 + (len(value) - 4) // 8 * 8])
        nexts = list(pairs[0::2])
        out[token] = (nexts, cumulative([float(c) for c in pairs[1::2]]))
    return out


def sample_libpinyin(args, rng):
    files, lam = phrase_files(args.phrases)
    if lam is None:
        sys.exit("error: no lambda parameter in table.conf")
    texts = {}
    uni_tokens, uni_freq = [], []
    for library, path in sorted(files.items()):
        for item, (text, freq) in enumerate(read_phrases(path)):
            if not text:
                continue
            token = (library << 24) | item
            texts[token] = text
            if freq > 0:
                uni_tokens.append(token)
                uni_freq.append(float(freq))
    uni_cum = cumulative(uni_freq)
    bigrams = read_bigrams(args.bigrams)
    for _ in range(args.sentences):
        target = rng.randint(2, 30)
        prev, out, units = 1, [], 0
        while units < target and len(out) < MAX_WORDS:
            row = bigrams.get(prev)
            token = None
            if row and rng.random() >= lam:
                nexts, cum = row
                token = nexts[pick(rng, cum, 0, len(nexts))]
            if token not in texts:
                token = uni_tokens[pick(rng, uni_cum, 0, len(uni_tokens))]
            out.append(texts[token])
            units += len(texts[token])
            prev = token
        yield "".join(out)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("model", choices=("sunpinyin", "libpinyin"))
    ap.add_argument("--arpa")
    ap.add_argument("--pydict")
    ap.add_argument("--bigrams")
    ap.add_argument("--phrases")
    ap.add_argument("--sentences", type=int, required=True)
    ap.add_argument("--seed", type=int, default=44)
    ap.add_argument("--out", required=True)
    args = ap.parse_args(argv)
    rng = random.Random(f"{args.model}:{args.seed}")
    sample = sample_sunpinyin if args.model == "sunpinyin" else sample_libpinyin
    written = 0
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        for i, text in enumerate(sample(args, rng)):
            text = text.replace("\t", " ").replace("\n", " ")
            out.write(f"pseudo-{args.model}:{i // SENTENCES_PER_DOCUMENT:05d}\t{text}\n")
            written += 1
    print(f"{args.model}: {written} sentences -> {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
