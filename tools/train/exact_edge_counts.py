#!/usr/bin/env python3
"""The exact-edge model's three count tables from gold chunks of training clauses.

    /usr/bin/python3 tools/train/exact_edge_counts.py --dict dict_sc.db \
        --clauses train.tsv [--exclude traced.tsv ...] --out tools/model_tables/dumps/exact_edge_counts.json

A clause's gold chunks are the words of its segmentation into base
dictionary entries whose text is the clause's characters and whose reading is
the clause's syllables (pinyin-pro's reading in context): the fewest words,
then the largest summed weight; a span no entry covers stays single
characters, which are not chunks. Every chunk of 2 to 8 characters is one
observed edge: the pair table counts it by (query key, text), the key table by
query key, the text table by text. A pair's total is its key's count, so
count / total is the share of the key's edges that carry this text. The query
key is the chunk's syllables run together, as the engine forms it. Each table
keeps at most its ROW_LIMITS rows, those of the largest counts.

Clauses named by --exclude (the clauses whose traces train the trees) are
not counted, so the trees never see counts made from their own clauses.
A chunk of real text counts --real-weight times (2 by default), one of
pseudo-text (source pseudo-...) once, so the sampled text weighs below the
real text in every count and rate.
"""

import argparse
import json
import sqlite3
import sys
from collections import Counter

import sample_clauses as sample

FNV_PRIME = 0x100000001B3
BASIS_MASK = 0x14650FB0739D0383
MASK64 = (1 << 64) - 1
PAIR_SEED = 0x6A09E667F3BCC909
KEY_SEED = 0xBB67AE8584CAA73B
TEXT_SEED = 0x3C6EF372FE94F82B
SEPARATOR = "\u001f"
MIN_UNITS, MAX_UNITS = 2, 8
# The tables' sizes: the most frequent rows are kept.
ROW_LIMITS = {"pair": 29635, "key": 24114, "text": 29586}


def hash_units(h, text):
    """64-bit FNV-1a over the UTF-16LE bytes of text."""
    data = text.encode("utf-16-le")
    for b in data:
        h ^= b
        h = (h * FNV_PRIME) & MASK64
    return h


def hash_text_seeded(seed, text):
    return hash_units(seed ^ BASIS_MASK, text)


def load_dictionary(path):
    """{text: {reading: best weight}} for texts of MIN_UNITS..MAX_UNITS characters."""
    words = {}
    db = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    for pinyin, text, weight in db.execute("SELECT pinyin, text, weight FROM dict_base"):
        if not MIN_UNITS <= len(text) <= MAX_UNITS or any(ord(c) > 0xFFFF for c in text):
            continue
        reading = pinyin.replace("'", "").lower()
        readings = words.setdefault(text, {})
        readings[reading] = max(readings.get(reading, weight or 0), weight or 0)
    db.close()
    return words


def gold_chunks(text, syllables, words):
    """The (key, text) chunks of the segmentation described above."""
    n = len(text)
    # best[i] = (words used, -summed weight, back pointer) for text[:i]
    best = [(0, 0, -1)] + [None] * n
    for i in range(n):
        if best[i] is None:
            continue
        used, neg_w, _ = best[i]
        options = [(i + 1, 0)]
        for j in range(i + MIN_UNITS, min(n, i + MAX_UNITS) + 1):
            readings = words.get(text[i:j])
            if readings:
                key = "".join(syllables[i:j])
                if key in readings:
                    options.append((j, readings[key]))
        for j, w in options:
            cand = (used + 1, neg_w - w, i)
            if best[j] is None or cand[:2] < best[j][:2]:
                best[j] = cand
    chunks, j = [], n
    while j > 0:
        i = best[j][2]
        if j - i >= MIN_UNITS:
            chunks.append(("".join(syllables[i:j]), text[i:j]))
        j = i
    chunks.reverse()
    return chunks


def read_clauses(path, real_weight=1):
    """(text, syllables, weight, pseudo) of a clause file: the weight is
    real_weight for real text, 1 for pseudo-text."""
    for cols in sample.clause_columns(path):
        pseudo = len(cols) > 3 and sample.is_pseudo(cols[3])
        yield cols[2], cols[1].split("'"), 1 if pseudo else real_weight, pseudo


def count_tables(clauses, words):
    """Counters by (key, text), key and text over (text, syllables[, weight])."""
    pair, key, text = Counter(), Counter(), Counter()
    for clause in clauses:
        expected, syllables = clause[0], clause[1]
        weight = clause[2] if len(clause) > 2 else 1
        if len(syllables) != len(expected):
            continue
        for k, t in gold_chunks(expected, syllables, words):
            pair[(k, t)] += weight
            key[k] += weight
            text[t] += weight
    return pair, key, text


def hashed_rows(counter, seed, of_key, totals=None, limit=None):
    """Rows [hash, count(, total)] by ascending hash; with limit, only the
    limit rows of the largest counts (equal counts: the smaller hash first)."""
    rows = {}
    for item, count in counter.items():
        h = hash_text_seeded(seed, of_key(item))
        if h in rows:  # a 64-bit collision: the engine cannot tell the two apart either
            rows[h][0] += count
            if totals:
                rows[h][1] += totals(item)
            continue
        rows[h] = [count] + ([totals(item)] if totals else [])
    kept = sorted(rows)
    if limit is not None and len(kept) > limit:
        kept = sorted(sorted(kept, key=lambda h: (-rows[h][0], h))[:limit])
    return [[f"0x{h:016x}"] + rows[h] for h in kept]


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--dict", required=True)
    ap.add_argument("--clauses", action="append", required=True)
    ap.add_argument("--exclude", action="append", default=[])
    ap.add_argument("--out", required=True)
    ap.add_argument("--real-weight", type=int, default=2)
    args = ap.parse_args(argv)
    words = load_dictionary(args.dict)
    excluded = {c[0] for path in args.exclude for c in read_clauses(path)}
    clauses = [c for path in args.clauses for c in read_clauses(path, args.real_weight) if c[0] not in excluded]
    pair, key, text = count_tables(clauses, words)
    dump = {
        "pair": hashed_rows(pair, PAIR_SEED, lambda kt: kt[0] + SEPARATOR + kt[1], lambda kt: key[kt[0]],
                            ROW_LIMITS["pair"]),
        "key": hashed_rows(key, KEY_SEED, lambda k: k, limit=ROW_LIMITS["key"]),
        "text": hashed_rows(text, TEXT_SEED, lambda t: t, limit=ROW_LIMITS["text"]),
    }
    with open(args.out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(dump, f, separators=(",", ":"))
        f.write("\n")
    print(f"{len(clauses)} clauses ({sum(1 for c in clauses if c[3])} of pseudo-text), "
          f"{sum(pair.values())} weighted chunks: {len(dump['pair'])} pair rows, "
          f"{len(dump['key'])} key rows, {len(dump['text'])} text rows -> {args.out}", file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
