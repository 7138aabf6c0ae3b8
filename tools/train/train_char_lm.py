#!/usr/bin/python3
"""Trains the character language model and writes the files the hosts load.

    train_char_lm.py train --data DIR --work DIR [--minutes M] [--threads 3] ...
    train_char_lm.py export --work DIR --out MODEL_DIR [--fp16]
    train_char_lm.py eval --work DIR --data DIR [--model-dir models/char_lm]
    train_char_lm.py add-rows --work DIR --model-dir models/char_lm   # an older export's graph
    train_char_lm.py add-hidden --work DIR --model-dir models/char_lm # an older export's graph
    train_char_lm.py add-token-rows --work DIR --model-dir models/char_lm # an older export's graph
    train_char_lm.py probe --data DIR --work DIR --max-steps 200 ...   # throughput only
    train_char_lm.py grow --from DIR --work NEW --layers 3 --width 160 --heads 5  # then train --resume

The model is a small causal transformer over characters (pre-norm blocks,
learned positions, output tied to the input embedding). Two kinds of
sequences are learnt, both starting with the start token at position 0:

  plain   consecutive training clauses of one document, joined by "，";
          every next character is learnt. The clauses come from running.tsv
          when the data folder has it (pseudo-text with its repeats), else
          from clauses.tsv; real documents are taken `--real-repeat` times
          an epoch, each time cut anew, pseudo-text documents once;
  repair  [context] SEP syllable tokens DRAFT draft SEP text: the draft is the
          clause with some characters swapped for homophones; only the text
          after the second SEP is learnt. This is the input the repair host
          builds, so the correction export can re-choose each character.

Training resumes from the work folder's checkpoint (--resume): weights,
optimizer state, step, tokens and the minutes already spent, so the learning
rate schedule continues where it stopped when --minutes is the same. A longer
--minutes (or --until) would otherwise jump the rate back up the cosine at
once; --new-schedule instead warms up again over --warmup steps to --lr and
decays over this run's own time (a warm restart, usually to a lower peak).
The checkpoint keeps where its schedule started, so resuming that run again
goes on with the same schedule.

Held-out perplexity is measured on the two validation splits of the data
(valid: documentation; valid-general: general text) and, with --real-split,
on the held-out real general text of the packages no training step reads
(valid_general_real.tsv), each clause scored alone after the start token, as
tools/train/char_kn_trigram.py scores them. Real documents of the general-text
packages can be taken more often than the documentation (--general-repeat).

Sequences are packed into rows of `--max-tokens` with block-diagonal causal
masks and positions restarting at 0, which is what the runtime's explicit
masks give at inference.

Export builds the ONNX graph by hand (onnx.helper) from the trained weights:
token_rows (the new tokens' rows of the embedding, which the bridge reads from
the graph file; ids in an fp16 export), positions and attention_mask, then one
past input per layer, then rows (the new tokens whose log-probabilities are
wanted) and given_hidden; logp_all,
then one present output per layer holding the keys and values of the new
tokens only; attention is the runtime's custom TrieAttention node. It also
writes the vocabulary (VIRELM01), pinyin_readings.json, runtime_manifest.json
with SHA-256 digests, and reference_scores.json: log-probabilities computed by
torch, which the bridge's test compares with what the exported graph gives.
"""
import argparse
import collections
import hashlib
import itertools
import json
import math
import os
import random
import struct
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from extract_clauses import GENERAL as GENERAL_PACKAGES  # noqa: E402

START, UNKNOWN = 0, 1
SYLLABLE_BASE = 0xE000
SEP = 0xE800
DRAFT = 0xE801
COMMA = "，"
CONTEXT_CHARS = 8


# ---------------------------------------------------------------- data

def read_clauses(path):
    """clauses.tsv: (split, document, clause) in document order."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) == 3:
                out.append(tuple(parts))
    return out


def read_bench(path):
    """train.tsv / valid.tsv: (syllables, text) of the clauses whose reading is one syllable per character."""
    out = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("#"):
                continue
            parts = line.rstrip("\n").split("\t")
            if len(parts) < 3:
                continue
            syl = parts[1].split("'")
            if len(syl) == len(parts[2]):
                out.append((syl, parts[2]))
    return out


def build_tables(clauses, readings_rows, min_count, extra_chars="", max_chars=0):
    """Vocabulary, readings and homophones from the training split. Every
    character of `extra_chars` (the base dictionary's common words) joins the
    vocabulary; `max_chars` caps the characters counted in the text (the
    extra ones are always kept)."""
    char_count = collections.Counter()
    for split, _, text in clauses:
        if split == "train":
            char_count.update(text)
    chars = sorted((c for c, n in char_count.items() if n >= min_count),
                   key=lambda c: (-char_count[c], ord(c)))
    if max_chars:
        chars = chars[:max_chars]
    known = set(chars)
    chars += sorted({c for c in extra_chars if c not in known and "\u3400" <= c <= "\u9fff"},
                    key=lambda c: (-char_count[c], ord(c)))
    reading_count = collections.defaultdict(collections.Counter)
    for syl, text in readings_rows:
        for s, c in zip(syl, text):
            reading_count[c][s] += 1
    syllables = sorted({s for c in reading_count for s in reading_count[c]})
    in_vocab = set(chars)
    readings = {c: [s for s, _ in reading_count[c].most_common()] for c in sorted(reading_count, key=ord)}
    homo = collections.defaultdict(collections.Counter)
    for c, cnt in reading_count.items():
        if c in in_vocab:
            for s, n in cnt.items():
                homo[s][c] += n
    homophones = {s: [c for c, _ in homo[s].most_common()] for s in syllables}
    code_points = [SEP, DRAFT] + [SYLLABLE_BASE + i for i in range(len(syllables))] + [ord(COMMA)] + [ord(c) for c in chars]
    return {"code_points": code_points, "syllables": syllables, "readings": readings,
            "homophones": homophones, "homophone_counts": {s: dict(homo[s]) for s in syllables}}


class Tokens:
    def __init__(self, tables):
        self.ids = {}
        for i, cp in enumerate(tables["code_points"]):
            self.ids.setdefault(cp, i + 2)
        self.vocab_size = len(tables["code_points"]) + 2
        self.syllable_index = {s: i for i, s in enumerate(tables["syllables"])}

    def text(self, text):
        return [self.ids.get(ord(c), UNKNOWN) for c in text]

    def cp(self, cp):
        return self.ids.get(cp, UNKNOWN)


def is_pseudo(document):
    return document.startswith("pseudo-")


def is_general(document):
    """Whether a real document is of a general-text package (games, stories)."""
    return document.split(":", 1)[0] in GENERAL_PACKAGES


def repeat_of(document, real_repeat, general_repeat):
    """How many times an epoch takes a real document."""
    return general_repeat if general_repeat and is_general(document) else real_repeat


def plain_examples(clauses, tok, rng, max_tokens, real_repeat=1, by_doc=None, pseudo_docs=None, general_repeat=0):
    """Runs of consecutive clauses of one document, cut at a random length;
    a real document `real_repeat` times (a general-text one `general_repeat`
    times when that is set), a pseudo-text document once, or, with
    `pseudo_docs`, only the pseudo-text documents named there."""
    if by_doc is None:
        by_doc = documents_of(clauses)
    out = []
    for doc, texts in by_doc.items():
        if is_pseudo(doc):
            if pseudo_docs is None or doc in pseudo_docs:
                out += plain_cuts(texts, tok, rng, max_tokens)
        else:
            for _ in range(repeat_of(doc, real_repeat, general_repeat)):
                out += plain_cuts(texts, tok, rng, max_tokens)
    return out


class PseudoRotation:
    """The pseudo-text documents an epoch takes: in turn from where the last
    epoch stopped, until their characters reach `ratio` times the real
    characters of the epoch (0: all of them every epoch). The two models'
    documents interleave, so each epoch has both."""

    def __init__(self, by_doc, ratio, real_chars):
        groups = collections.OrderedDict()
        for doc, texts in by_doc.items():
            if is_pseudo(doc):
                groups.setdefault(doc.split(":", 1)[0], []).append((doc, sum(len(t) for t in texts)))
        self.order = [d for pair in itertools.zip_longest(*groups.values()) for d in pair if d is not None]
        self.ratio, self.real_chars, self.at = ratio, real_chars, 0

    def next_epoch(self):
        if not self.ratio or not self.order:
            return None
        want, got, out = self.ratio * self.real_chars, 0, set()
        while got < want and len(out) < len(self.order):
            doc, chars = self.order[self.at % len(self.order)]
            self.at += 1
            out.add(doc)
            got += chars
        return out


def documents_of(clauses):
    by_doc = collections.OrderedDict()
    for split, doc, text in clauses:
        if split == "train":
            by_doc.setdefault(doc, []).append(text)
    return by_doc


def plain_cuts(texts, tok, rng, max_tokens):
    out = []
    i = 0
    while i < len(texts):
        limit = rng.randint(8, max_tokens - 1) if rng.random() < 0.5 else max_tokens - 1
        seq = [START]
        while i < len(texts) and len(seq) < limit:
            if len(seq) > 1:
                seq.append(tok.cp(ord(COMMA)))
            seq.extend(tok.text(texts[i]))
            i += 1
        seq = seq[:max_tokens]
        out.append((seq, 0))
    return out


def corrupt(text, syl, tables, rng, rate):
    chars = list(text)
    for k, s in enumerate(syl):
        if rng.random() >= rate:
            continue
        counts = tables["homophone_counts"].get(s)
        if not counts:
            continue
        options = [(c, n) for c, n in counts.items() if c != chars[k]]
        if not options:
            continue
        total = sum(math.sqrt(n) for _, n in options)
        r = rng.random() * total
        for c, n in options:
            r -= math.sqrt(n)
            if r <= 0:
                chars[k] = c
                break
    return "".join(chars)


def repair_examples(rows, tables, tok, rng, share, max_tokens):
    out = []
    prev = ""
    for syl, text in rows:
        keep_prev, prev = prev, text
        if rng.random() >= share:
            continue
        rate = rng.choice([0.0, 0.08, 0.15, 0.25])
        draft = corrupt(text, syl, tables, rng, rate)
        ctx = ""
        if keep_prev and rng.random() < 0.5:
            ctx = keep_prev[-rng.randint(1, CONTEXT_CHARS):]
        seq = [START] + tok.text(ctx) + [tok.cp(SEP)]
        seq += [tok.cp(SYLLABLE_BASE + tok.syllable_index[s]) for s in syl]
        seq += [tok.cp(DRAFT)] + tok.text(draft) + [tok.cp(SEP)]
        learn_from = len(seq) - 1  # the second SEP predicts the first character
        seq += tok.text(text)
        if len(seq) <= max_tokens:
            out.append((seq, learn_from))
    return out


def pack(examples, max_tokens, rng):
    """Rows of examples, first fit over the longest first among a window of open rows."""
    rng.shuffle(examples)
    examples.sort(key=lambda e: -len(e[0]))
    rows, used, open_rows = [], [], []
    for seq, learn_from in examples:
        r = next((r for r in open_rows if max_tokens - used[r] >= len(seq)), None)
        if r is None:
            rows.append([])
            used.append(0)
            r = len(rows) - 1
            open_rows.append(r)
            if len(open_rows) > 64:
                open_rows.pop(0)
        rows[r].append((seq, learn_from))
        used[r] += len(seq)
        if max_tokens - used[r] < 4 and r in open_rows:
            open_rows.remove(r)
    rng.shuffle(rows)
    return rows


def targets_of(seq, learn_from):
    """The next token each position learns, -100 where nothing is learnt:
    before `learn_from` and at the last token (there is no end token)."""
    return [-100] * learn_from + list(seq[learn_from + 1:]) + [-100]


def to_tensors(rows, max_tokens):
    """Compact arrays (int32 ids, int16 positions and segments); a batch is
    widened to int64 when it is taken."""
    import numpy as np
    import torch
    n = len(rows)
    tokens = np.zeros((n, max_tokens), dtype=np.int32)
    positions = np.zeros((n, max_tokens), dtype=np.int16)
    segment = np.full((n, max_tokens), -1, dtype=np.int16)
    targets = np.full((n, max_tokens), -100, dtype=np.int32)
    for b, row in enumerate(rows):
        at = 0
        for k, (seq, learn_from) in enumerate(row):
            L = len(seq)
            tokens[b, at:at + L] = seq
            positions[b, at:at + L] = np.arange(L)
            segment[b, at:at + L] = k
            targets[b, at:at + L] = targets_of(seq, learn_from)
            at += L
    return tuple(torch.from_numpy(a) for a in (tokens, positions, segment, targets))


# ---------------------------------------------------------------- model

LOSS_CHUNK = 256


def chunked_softmax_loss(h, w, b, targets):
    """Cross entropy of softmax(h w^T + b) against targets, mean over rows.

    The logits are made a block of rows at a time, and the gradients are
    taken in the same pass: a block of 256 × vocabulary stays in cache, where
    the whole row × vocabulary tensor (and its softmax and gradient) would go
    to memory three times. That tensor dominated a training step."""
    import torch

    class Loss(torch.autograd.Function):
        @staticmethod
        def forward(ctx, h, w, b, targets):
            n = h.shape[0]
            gh, gw, gb = torch.empty_like(h), torch.zeros_like(w), torch.zeros_like(b)
            total = h.new_zeros(())
            for s in range(0, n, LOSS_CHUNK):
                hc, tc = h[s:s + LOSS_CHUNK], targets[s:s + LOSS_CHUNK]
                z = torch.addmm(b, hc, w.t())
                top = z.amax(1, keepdim=True)
                picked = z.gather(1, tc[:, None]) - top
                p = z.sub_(top).exp_()
                norm = p.sum(1, keepdim=True)
                total += (norm.log() - picked).sum()
                p.div_(norm)
                p[torch.arange(len(tc)), tc] -= 1.0
                gh[s:s + LOSS_CHUNK] = p @ w
                gw.addmm_(p.t(), hc)
                gb += p.sum(0)
            ctx.save_for_backward(gh, gw, gb)
            ctx.n = max(n, 1)
            return total / ctx.n

        @staticmethod
        def backward(ctx, g):
            gh, gw, gb = ctx.saved_tensors
            scale = g / ctx.n
            return gh * scale, gw * scale, gb * scale, None

    return Loss.apply(h, w, b, targets)


def make_model(vocab_size, max_tokens, layers, width, heads, dropout):
    import torch
    import torch.nn as nn
    import torch.nn.functional as F

    class Block(nn.Module):
        def __init__(self):
            super().__init__()
            self.ln1 = nn.LayerNorm(width)
            self.qkv = nn.Linear(width, 3 * width)
            self.proj = nn.Linear(width, width)
            self.ln2 = nn.LayerNorm(width)
            self.fc1 = nn.Linear(width, 4 * width)
            self.fc2 = nn.Linear(4 * width, width)
            self.drop = nn.Dropout(dropout)

        def forward(self, x, mask):
            B, T, _ = x.shape
            d = width // heads
            qkv = self.qkv(self.ln1(x)).view(B, T, 3, heads, d).permute(2, 0, 3, 1, 4)
            q, k, v = qkv[0], qkv[1], qkv[2]
            att = (q @ k.transpose(-1, -2)) * (1.0 / math.sqrt(d))
            att = att.masked_fill(~mask, float("-inf")).softmax(-1)
            y = (self.drop(att) @ v).transpose(1, 2).reshape(B, T, width)
            x = x + self.drop(self.proj(y))
            return x + self.drop(self.fc2(F.gelu(self.fc1(self.ln2(x)))))

    class CharLm(nn.Module):
        def __init__(self):
            super().__init__()
            self.emb = nn.Embedding(vocab_size, width)
            self.pos = nn.Embedding(max_tokens, width)
            self.blocks = nn.ModuleList(Block() for _ in range(layers))
            self.ln_f = nn.LayerNorm(width)
            self.out_bias = nn.Parameter(torch.zeros(vocab_size))
            self.drop = nn.Dropout(dropout)
            for m in self.modules():
                if isinstance(m, (nn.Linear, nn.Embedding)):
                    nn.init.normal_(m.weight, 0.0, 0.02)
                if isinstance(m, nn.Linear) and m.bias is not None:
                    nn.init.zeros_(m.bias)
            for blk in self.blocks:
                nn.init.normal_(blk.proj.weight, 0.0, 0.02 / math.sqrt(2 * layers))
                nn.init.normal_(blk.fc2.weight, 0.0, 0.02 / math.sqrt(2 * layers))

        def hidden(self, tokens, positions, segment):
            T = tokens.shape[1]
            causal = torch.ones(T, T, dtype=torch.bool).tril()
            mask = (segment[:, :, None] == segment[:, None, :]) & causal
            x = self.drop(self.emb(tokens) + self.pos(positions))
            for blk in self.blocks:
                x = blk(x, mask[:, None])
            return self.ln_f(x)

        def forward(self, tokens, positions, segment):
            return self.hidden(tokens, positions, segment) @ self.emb.weight.t() + self.out_bias

        def loss(self, tokens, positions, segment, targets):
            """Mean next-token loss over the learnt positions; the same value
            and gradients as cross entropy over forward(), without keeping
            a row × vocabulary tensor."""
            h = self.hidden(tokens, positions, segment)
            learnt = targets != -100
            return chunked_softmax_loss(h[learnt], self.emb.weight, self.out_bias, targets[learnt])

    return CharLm()


def config_of(args, vocab_size):
    return {"vocab_size": vocab_size, "max_tokens": args.max_tokens, "layers": args.layers,
            "width": args.width, "heads": args.heads}


def load_checkpoint(work):
    import torch
    ck = torch.load(os.path.join(work, "checkpoint.pt"))
    cfg = ck["config"]
    model = make_model(cfg["vocab_size"], cfg["max_tokens"], cfg["layers"], cfg["width"], cfg["heads"], 0.0)
    model.load_state_dict(ck["model"])
    model.eval()
    with open(os.path.join(work, "tables.json"), encoding="utf-8") as f:
        tables = json.load(f)
    return model, cfg, tables, ck


def spread(texts, n):
    """n clauses evenly spaced through the list (all of them without n), so a
    sample of a split reaches every package."""
    if not n or len(texts) <= n:
        return texts
    return [texts[i * len(texts) // n] for i in range(n)]


def heldout(model, tok, texts, max_texts=None):
    """Per-character log-likelihood of held-out clauses, each from the start token."""
    import torch
    import torch.nn.functional as F
    texts = spread(texts, max_texts)
    total, count, unknown = 0.0, 0, 0
    model.eval()
    with torch.no_grad():
        for i in range(0, len(texts), 256):
            batch = [[START] + tok.text(t) for t in texts[i:i + 256]]
            T = max(len(s) for s in batch)
            tokens = torch.zeros(len(batch), T, dtype=torch.long)
            targets = torch.full((len(batch), T), -100, dtype=torch.long)
            for b, s in enumerate(batch):
                tokens[b, :len(s)] = torch.tensor(s)
                targets[b, :len(s) - 1] = torch.tensor(s[1:])
                unknown += sum(1 for x in s[1:] if x == UNKNOWN)
            positions = torch.arange(T).expand(len(batch), T)
            segment = torch.zeros(len(batch), T, dtype=torch.long)
            logits = model(tokens, positions, segment)
            loss = F.cross_entropy(logits.view(-1, logits.shape[-1]), targets.view(-1),
                                   ignore_index=-100, reduction="sum")
            total += loss.item()
            count += int((targets != -100).sum())
    model.train()
    return total / count, count, unknown


VALID_SPLITS = ("valid", "valid-general")
REAL_SPLIT = "valid-general-real"


def running_path(data):
    """The character model's text: running.tsv when the data has it."""
    path = os.path.join(data, "running.tsv")
    return path if os.path.exists(path) else os.path.join(data, "clauses.tsv")


def read_extra_chars(path):
    if not path:
        return ""
    with open(path, encoding="utf-8") as f:
        return "".join(sorted(set(f.read()) - {"\n", "\r", " ", "\t"}))


def split_texts(clauses):
    out = {split: [] for split in VALID_SPLITS}
    for split, _, text in clauses:
        if split in out:
            out[split].append(text)
    return out


def add_real_split(valid, path):
    """The held-out split of real general text (valid_general_real.tsv of
    scripts/build-training-data: the benchmark's clause format) as one more
    validation split."""
    if path:
        valid[REAL_SPLIT] = [cols[2] for cols in
                             (line.rstrip("\n").split("\t") for line in open(path, encoding="utf-8")
                              if not line.startswith("#")) if len(cols) >= 3]
    return valid


def heldout_all(model, tok, valid, max_texts=None):
    return {split: heldout(model, tok, texts, max_texts) for split, texts in valid.items() if texts}


def describe(results):
    return ", ".join(f"{split} ppl {math.exp(nll):.2f} ({n} chars, {unk} unknown)"
                     for split, (nll, n, unk) in results.items())


def seconds_until(clock, now):
    """Seconds from `now` (a time.time()) to the next HH:MM of the local
    clock: today's while it is ahead, else tomorrow's (00:20 asked at 23:00
    is 80 minutes away, not gone)."""
    hh, mm = (int(x) for x in clock.split(":"))
    t = time.localtime(now)
    for day in (t.tm_mday, t.tm_mday + 1):
        end = time.mktime((t.tm_year, t.tm_mon, day, hh, mm, 0, 0, 0, -1))
        if end > now:
            return end - now
    raise AssertionError("unreachable")


def learning_rate(peak, warmup, step, elapsed, budget, start_step=0, start_elapsed=0.0):
    """Linear warm-up over `warmup` steps, then a cosine from `peak` down to a tenth
    of it at `budget` seconds, both counted from (start_step, start_elapsed): zero
    for a schedule over the whole training, the resumed checkpoint's step and
    seconds for a schedule over one resumed run."""
    warm = min(1.0, (step - start_step + 1) / warmup)
    frac = min(1.0, max(0.0, (elapsed - start_elapsed) / max(budget - start_elapsed, 1e-9)))
    return peak * warm * (0.1 + 0.9 * 0.5 * (1 + math.cos(math.pi * frac)))


def train(args):
    import torch
    import torch.nn.functional as F
    torch.set_num_threads(args.threads)
    torch.manual_seed(args.seed)
    os.makedirs(args.work, exist_ok=True)
    log = open(os.path.join(args.work, "train.log"), "a", encoding="utf-8")

    def say(text):
        line = time.strftime("%H:%M:%S ") + text
        print(line, flush=True)
        log.write(line + "\n")
        log.flush()

    t_load = time.time()
    clauses = read_clauses(running_path(args.data))
    rows = read_bench(os.path.join(args.data, "train.tsv"))
    valid = add_real_split(split_texts(clauses), args.real_split)
    if args.limit:
        clauses = clauses[:args.limit]
        rows = rows[:args.limit]
        valid = {k: v[:200] for k, v in valid.items()}
    checkpoint = os.path.join(args.work, "checkpoint.pt")
    resuming = args.resume and os.path.exists(checkpoint)
    if resuming:
        with open(os.path.join(args.work, "tables.json"), encoding="utf-8") as f:
            tables = json.load(f)
    else:
        tables = build_tables(clauses, rows, args.min_count, read_extra_chars(args.extra_chars), args.max_chars)
        with open(os.path.join(args.work, "tables.json"), "w", encoding="utf-8") as f:
            json.dump(tables, f, ensure_ascii=False)
    tok = Tokens(tables)
    cfg = config_of(args, tok.vocab_size)
    model = make_model(tok.vocab_size, args.max_tokens, args.layers, args.width, args.heads, args.dropout)
    opt = torch.optim.AdamW(model.parameters(), lr=args.lr, betas=(0.9, 0.98), weight_decay=0.05)
    resumed, tokens_seen, spent, epoch = 0, 0, 0.0, 0
    schedule_start = (0, 0.0)
    if resuming:
        ck = torch.load(checkpoint)
        if ck["config"] != cfg:
            raise SystemExit("checkpoint of another shape: " + json.dumps(ck["config"]))
        model.load_state_dict(ck["model"])
        if ck.get("optimizer"):
            opt.load_state_dict(ck["optimizer"])
        resumed, tokens_seen = ck.get("step", 0), ck.get("tokens", 0)
        spent, epoch = ck.get("seconds", 0.0), ck.get("epoch", 0)
        # The schedule the checkpoint's run was on, unless this run starts its own
        # (--new-schedule: warm up again and decay over this run's time).
        schedule_start = (resumed, spent) if args.new_schedule else tuple(ck.get("schedule", schedule_start))
    rng = random.Random(f"{args.seed}:{resumed}")
    params = sum(p.numel() for p in model.parameters())
    say(f"vocab {tok.vocab_size} ({len(tables['syllables'])} syllables), params {params}, config {cfg}; "
        f"{len(clauses)} lines read in {time.time() - t_load:.0f} s" + (f"; resumed at step {resumed}" if resuming else ""))
    by_doc = documents_of(clauses)
    real_chars = sum(len(t) for d, ts in by_doc.items() if not is_pseudo(d) for t in ts)
    general_chars = sum(len(t) for d, ts in by_doc.items() if not is_pseudo(d) and is_general(d) for t in ts)
    epoch_real = sum(len(t) * repeat_of(d, args.real_repeat, args.general_repeat)
                     for d, ts in by_doc.items() if not is_pseudo(d) for t in ts)
    pseudo_chars = sum(len(t) for d, ts in by_doc.items() if is_pseudo(d) for t in ts)
    say(f"training text: {real_chars} real characters (x{args.real_repeat} an epoch), of them {general_chars} "
        f"general (x{args.general_repeat or args.real_repeat}), {pseudo_chars} pseudo-text"
        + (f" ({args.pseudo_ratio} x the real characters an epoch)" if args.pseudo_ratio else ""))
    rotation = PseudoRotation(by_doc, args.pseudo_ratio, epoch_real)
    rotation.at = epoch * len(rotation.next_epoch() or ()) if resuming else 0
    start = time.time()
    budget = args.minutes * 60.0
    if args.until:
        budget = spent + seconds_until(args.until, start)
    step = resumed
    last_eval = start
    done = False
    while not done:
        t_epoch = time.time()
        examples = plain_examples(None, tok, rng, args.max_tokens, args.real_repeat, by_doc, rotation.next_epoch(),
                                  args.general_repeat)
        examples += repair_examples(rows, tables, tok, rng, args.repair_share, args.max_tokens)
        packed = pack(examples, args.max_tokens, rng)
        data = to_tensors(packed, args.max_tokens)
        del examples, packed
        say(f"epoch {epoch}: {len(data[0])} rows, built in {time.time() - t_epoch:.0f} s")
        for i in range(0, len(data[0]), args.batch):
            elapsed = spent + time.time() - start
            if elapsed > budget or (args.max_steps and step - resumed >= args.max_steps):
                done = True
                break
            lr = learning_rate(args.lr, args.warmup, step, elapsed, budget, *schedule_start)
            for g in opt.param_groups:
                g["lr"] = lr
            tokens, positions, segment, targets = (t[i:i + args.batch].long() for t in data)
            loss = model.loss(tokens, positions, segment, targets)
            opt.zero_grad(set_to_none=True)
            loss.backward()
            torch.nn.utils.clip_grad_norm_(model.parameters(), 1.0)
            opt.step()
            step += 1
            tokens_seen += int((segment != -1).sum())
            if step % 50 == 0:
                run = time.time() - start
                say(f"step {step} epoch {epoch} loss {loss.item():.4f} lr {lr:.2e} tokens {tokens_seen} "
                    f"{(step - resumed) * args.batch * args.max_tokens / max(run, 1e-9):.0f} row-tokens/s "
                    f"minutes {(spent + run) / 60:.1f}/{budget / 60:.0f}")
            if time.time() - last_eval > args.eval_minutes * 60:
                last_eval = time.time()
                say("held-out (500 clauses each): " + describe(heldout_all(model, tok, valid, 500)))
                save(model, opt, cfg, args.work, step, tokens_seen, spent + time.time() - start, epoch, schedule_start)
        else:
            epoch += 1
    spent += time.time() - start
    if args.max_steps and not args.final_eval:
        run = time.time() - start
        say(f"probe: {step - resumed} steps, {tokens_seen} tokens in {run:.0f} s")
        save(model, opt, cfg, args.work, step, tokens_seen, spent, epoch, schedule_start)
        return 0
    results = heldout_all(model, tok, valid)
    say("final held-out: " + describe(results))
    summary = {"params": params, "minutes": spent / 60, "epochs": epoch, "real_repeat": args.real_repeat,
               "general_repeat": args.general_repeat,
               "heldout": {split: {"nll": nll, "ppl": math.exp(nll), "chars": n, "unknown": unk}
                           for split, (nll, n, unk) in results.items()}}
    save(model, opt, cfg, args.work, step, tokens_seen, spent, epoch, schedule_start, summary)
    return 0


def save(model, opt, cfg, work, step, tokens_seen, seconds, epoch, schedule_start=(0, 0.0), summary=None):
    import torch
    tmp = os.path.join(work, "checkpoint.pt.tmp")
    torch.save({"model": model.state_dict(), "optimizer": opt.state_dict(), "config": cfg, "step": step,
                "tokens": tokens_seen, "seconds": seconds, "epoch": epoch, "schedule": list(schedule_start),
                "summary": summary}, tmp)
    os.replace(tmp, os.path.join(work, "checkpoint.pt"))


def grown_state(old, old_cfg, cfg, seed=0):
    """The weights of a larger model (`cfg`: more layers, a wider residual
    stream with more heads of the same width) that computes what the trained
    model `old` computes, so training goes on from it instead of from scratch.

    The old weights fill the top-left of each new matrix. Every dimension the
    residual stream gains holds the mean of the old dimensions: whatever
    writes into the stream (embeddings, attention and feed-forward outputs)
    writes the mean of its old rows there. A layer norm over the wider stream
    then sees the old mean and the old variance scaled by W0/W, which its old
    gains scaled by sqrt(W0/W) undo; the new dimensions normalise to zero.
    New heads, new feed-forward units and the inputs read from the new
    dimensions start as a fresh model's do, with no way to the stream: their
    writes into it are zero, as are both writes of every added layer, which
    adds nothing until it learns to."""
    import torch
    L0, W0, H0 = old_cfg["layers"], old_cfg["width"], old_cfg["heads"]
    L, W, H = cfg["layers"], cfg["width"], cfg["heads"]
    if (cfg["vocab_size"], cfg["max_tokens"]) != (old_cfg["vocab_size"], old_cfg["max_tokens"]):
        raise SystemExit("grow: the vocabulary and positions must stay as they are")
    if L < L0 or W < W0 or W % H or W // H != W0 // H0:
        raise SystemExit(f"grow: {L} x {W} with {H} heads does not hold {L0} x {W0} with {H0} heads "
                         "(no fewer layers, no narrower stream, heads of the same width)")
    torch.manual_seed(seed)
    fresh = make_model(cfg["vocab_size"], cfg["max_tokens"], L, W, H, 0.0).state_dict()
    scale = math.sqrt(W0 / W)
    new = {}

    def stream_rows(w, b=None):
        """New rows (residual dimensions) of a writer into the stream: the mean of the old ones."""
        w[W0:] = w[:W0].mean(0, keepdim=True)
        if b is not None:
            b[W0:] = b[:W0].mean()

    for name in ("emb.weight", "pos.weight"):
        w = fresh[name].clone()
        w[:, :W0] = old[name]
        w[:, W0:] = old[name].mean(1, keepdim=True)
        new[name] = w
    new["out_bias"] = old["out_bias"].clone()

    def norm(prefix, src):
        g, b = torch.full((W,), scale), torch.zeros(W)
        g[:W0] = old[src + ".weight"] * scale
        b[:W0] = old[src + ".bias"]
        new[prefix + ".weight"], new[prefix + ".bias"] = g, b

    norm("ln_f", "ln_f")
    for i in range(L):
        p = f"blocks.{i}"
        for name in ("qkv", "proj", "fc1", "fc2"):
            new[f"{p}.{name}.weight"] = fresh[f"{p}.{name}.weight"].clone()
            new[f"{p}.{name}.bias"] = fresh[f"{p}.{name}.bias"].clone()
        qkv_w, qkv_b = new[f"{p}.qkv.weight"], new[f"{p}.qkv.bias"]
        proj_w, proj_b = new[f"{p}.proj.weight"], new[f"{p}.proj.bias"]
        fc1_w, fc1_b = new[f"{p}.fc1.weight"], new[f"{p}.fc1.bias"]
        fc2_w, fc2_b = new[f"{p}.fc2.weight"], new[f"{p}.fc2.bias"]
        if i >= L0:  # an added layer: it reads the stream but writes nothing yet
            for name in ("ln1", "ln2"):
                new[f"{p}.{name}.weight"], new[f"{p}.{name}.bias"] = torch.full((W,), scale), torch.zeros(W)
            for x in (proj_w, proj_b, fc2_w, fc2_b):
                x.zero_()
            continue
        q = f"blocks.{i}"
        norm(f"{p}.ln1", f"{q}.ln1")
        norm(f"{p}.ln2", f"{q}.ln2")
        for part in range(3):  # q, k and v: the old heads first, the new ones after
            qkv_w[part * W:part * W + W0, :W0] = old[f"{q}.qkv.weight"][part * W0:(part + 1) * W0]
            qkv_b[part * W:part * W + W0] = old[f"{q}.qkv.bias"][part * W0:(part + 1) * W0]
        proj_w[:W0, :W0] = old[f"{q}.proj.weight"]
        proj_w[:W0, W0:] = 0.0  # the new heads reach the stream only once they learn to
        proj_b[:W0] = old[f"{q}.proj.bias"]
        stream_rows(proj_w, proj_b)
        fc1_w[:4 * W0, :W0] = old[f"{q}.fc1.weight"]
        fc1_b[:4 * W0] = old[f"{q}.fc1.bias"]
        fc2_w[:W0, :4 * W0] = old[f"{q}.fc2.weight"]
        fc2_w[:W0, 4 * W0:] = 0.0
        fc2_b[:W0] = old[f"{q}.fc2.bias"]
        stream_rows(fc2_w, fc2_b)
    return new


def grow(args):
    """A work folder whose checkpoint is the model of --from grown to the
    shape of --layers/--width/--heads (grown_state); `train --resume` with the
    same shape goes on from it. Its vocabulary is the old one; the optimizer
    and the learning-rate schedule start afresh, the tokens count on from the
    old model's."""
    import torch
    if os.path.exists(os.path.join(args.work, "checkpoint.pt")):
        raise SystemExit(f"{args.work} already has a checkpoint")
    old_model, old_cfg, tables, ck = load_checkpoint(args.source)
    cfg = dict(old_cfg, layers=args.layers, width=args.width, heads=args.heads)
    state = grown_state(old_model.state_dict(), old_cfg, cfg, args.seed)
    model = make_model(cfg["vocab_size"], cfg["max_tokens"], cfg["layers"], cfg["width"], cfg["heads"], 0.0)
    model.load_state_dict(state)
    os.makedirs(args.work, exist_ok=True)
    with open(os.path.join(args.work, "tables.json"), "w", encoding="utf-8") as f:
        json.dump(tables, f, ensure_ascii=False)
    grown_from = {"work": os.path.abspath(args.source), "config": old_cfg, "step": ck.get("step"),
                  "tokens": ck.get("tokens"), "seconds": ck.get("seconds")}
    torch.save({"model": model.state_dict(), "optimizer": None, "config": cfg, "step": 0,
                "tokens": ck.get("tokens", 0), "seconds": 0.0, "epoch": ck.get("epoch", 0), "summary": None,
                "grown_from": grown_from}, os.path.join(args.work, "checkpoint.pt"))
    params = sum(p.numel() for p in model.parameters())
    print(f"grown {old_cfg['layers']} x {old_cfg['width']} -> {cfg['layers']} x {cfg['width']} "
          f"({params} parameters) from step {ck.get('step')}, {ck.get('tokens')} tokens")
    return 0


def model_from_onnx(model_dir):
    """The torch model and tables of an exported model folder: the weights are
    read back from the graph's initializers (the inverse of export_graph)."""
    import onnx
    import torch
    from onnx import numpy_helper
    m = onnx.load(os.path.join(model_dir, "char_lm.onnx"))
    w = {i.name: numpy_helper.to_array(i).astype("float32") for i in m.graph.initializer}
    for name in list(w):
        if name.endswith("_h"):
            w[name[:-2]] = w.pop(name)
    with open(os.path.join(model_dir, "reference_scores.json"), encoding="utf-8") as f:
        cfg = json.load(f)["config"]
    model = make_model(cfg["vocab_size"], cfg["max_tokens"], cfg["layers"], cfg["width"], cfg["heads"], 0.0)
    sd = {"emb.weight": w["emb"], "pos.weight": w["pos"], "ln_f.weight": w["ln_f_g"], "ln_f.bias": w["ln_f_b"],
          "out_bias": w["out_bias"]}
    for i in range(cfg["layers"]):
        p = f"blocks.{i}"
        for ln in ("ln1", "ln2"):
            sd[f"{p}.{ln}.weight"], sd[f"{p}.{ln}.bias"] = w[f"{p}.{ln}_g"], w[f"{p}.{ln}_b"]
        for lin in ("qkv", "proj", "fc1", "fc2"):
            sd[f"{p}.{lin}.weight"], sd[f"{p}.{lin}.bias"] = w[f"{p}.{lin}_w"].T, w[f"{p}.{lin}_bias"]
    model.load_state_dict({k: torch.from_numpy(v.copy()) for k, v in sd.items()})
    model.eval()
    with open(os.path.join(model_dir, "char_lm_vocab.bin"), "rb") as f:
        data = f.read()
    n = struct.unpack("<I", data[8:12])[0]
    tables = {"code_points": list(struct.unpack(f"<{n}I", data[20:20 + 4 * n])), "syllables": []}
    return model, cfg, tables


# ---------------------------------------------------------------- export

def export_graph(model, cfg, path, fp16):
    import numpy as np
    import onnx
    from onnx import TensorProto, helper, numpy_helper

    sd = {k: v.detach().numpy().astype(np.float32) for k, v in model.state_dict().items()}
    V, W, H = cfg["vocab_size"], cfg["width"], cfg["heads"]
    D = W // H
    inits, nodes = [], []

    def init(name, array):
        array = np.ascontiguousarray(array, dtype=np.float32)
        if fp16 and array.ndim >= 2:
            inits.append(numpy_helper.from_array(array.astype(np.float16), name + "_h"))
            nodes.append(helper.make_node("Cast", [name + "_h"], [name], to=TensorProto.FLOAT))
        else:
            inits.append(numpy_helper.from_array(array, name))
        return name

    def layer_norm(x, prefix, out):
        nodes.append(helper.make_node("LayerNormalization",
                                      [x, init(prefix + "_g", sd[prefix + ".weight"]),
                                       init(prefix + "_b", sd[prefix + ".bias"])],
                                      [out], axis=-1, epsilon=1e-5))
        return out

    def linear(x, prefix, out):
        w = init(prefix + "_w", sd[prefix + ".weight"].T)
        nodes.append(helper.make_node("MatMul", [x, w], [out + "_mm"]))
        nodes.append(helper.make_node("Add", [out + "_mm", init(prefix + "_bias", sd[prefix + ".bias"])], [out]))
        return out

    inputs = [
        helper.make_tensor_value_info("ids", TensorProto.INT64, [1, "T"]),
        helper.make_tensor_value_info("positions", TensorProto.INT64, [1, "T"]),
        helper.make_tensor_value_info("attention_mask", TensorProto.INT32, [1, "T", "S"]),
    ]
    outputs = [helper.make_tensor_value_info("logp_all", TensorProto.FLOAT, [1, "T", V])]
    emb = init("emb", sd["emb.weight"])
    pos = init("pos", sd["pos.weight"])
    nodes += [helper.make_node("Gather", [emb, "ids"], ["x_tok"]),
              helper.make_node("Gather", [pos, "positions"], ["x_pos"]),
              helper.make_node("Add", ["x_tok", "x_pos"], ["x0"])]
    inits += [numpy_helper.from_array(np.array(1 / math.sqrt(2), dtype=np.float32), "c_rsqrt2"),
              numpy_helper.from_array(np.array(1.0, dtype=np.float32), "c_one"),
              numpy_helper.from_array(np.array(0.5, dtype=np.float32), "c_half")]
    x = "x0"
    for i in range(cfg["layers"]):
        p = f"blocks.{i}"
        inputs.append(helper.make_tensor_value_info(f"past_{i}", TensorProto.FLOAT, [2, 1, H, "P", D]))
        outputs.append(helper.make_tensor_value_info(f"present_{i}", TensorProto.FLOAT, [2, 1, H, "T", D]))
        h = layer_norm(x, p + ".ln1", f"l{i}_ln1")
        qkv = linear(h, p + ".qkv", f"l{i}_qkv")
        nodes.append(helper.make_node("TrieAttention", [qkv, "attention_mask", f"past_{i}"],
                                      [f"l{i}_att", f"present_{i}"], domain="virelune", num_heads=H))
        a = linear(f"l{i}_att", p + ".proj", f"l{i}_proj")
        nodes.append(helper.make_node("Add", [x, a], [f"l{i}_x1"]))
        h2 = layer_norm(f"l{i}_x1", p + ".ln2", f"l{i}_ln2")
        f1 = linear(h2, p + ".fc1", f"l{i}_fc1")
        nodes += [helper.make_node("Mul", [f1, "c_rsqrt2"], [f"l{i}_g0"]),
                  helper.make_node("Erf", [f"l{i}_g0"], [f"l{i}_g1"]),
                  helper.make_node("Add", [f"l{i}_g1", "c_one"], [f"l{i}_g2"]),
                  helper.make_node("Mul", [f1, f"l{i}_g2"], [f"l{i}_g3"]),
                  helper.make_node("Mul", [f"l{i}_g3", "c_half"], [f"l{i}_gelu"])]
        f2 = linear(f"l{i}_gelu", p + ".fc2", f"l{i}_fc2")
        nodes.append(helper.make_node("Add", [f"l{i}_x1", f2], [f"x{i + 1}"]))
        x = f"x{i + 1}"
    hf = layer_norm(x, "ln_f", "ln_f_out")
    nodes += [helper.make_node("Transpose", [emb], ["emb_t"], perm=[1, 0]),
              helper.make_node("MatMul", [hf, "emb_t"], ["logits_mm"]),
              helper.make_node("Add", ["logits_mm", init("out_bias", sd["out_bias"])], ["logits"]),
              helper.make_node("LogSoftmax", ["logits"], ["logp_all"], axis=-1)]
    graph = helper.make_graph(nodes, "char_lm", inputs, outputs, inits)
    add_row_input(graph)
    add_hidden_io(graph)
    if not fp16:
        add_token_rows_input(graph)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 17), helper.make_opsetid("virelune", 1)])
    m.ir_version = 8
    m.producer_name = "virelune-train-char-lm"
    helper.set_model_props(m, {"virelune_lm_cache": "new_tokens"})
    onnx.checker.check_model(m)
    onnx.save(m, path)


def add_row_input(graph):
    """Gives the graph a last input `rows` (int64 [R]): the new tokens whose
    log-probabilities logp_all holds ([1, R, V]), in that order. The output
    layer (width x vocabulary, most of a token's work) then runs only for the
    rows a caller reads; every row is computed as it is without the input."""
    from onnx import TensorProto, helper
    if any(i.name == "rows" for i in graph.input):
        return False
    matmul = [n for n in graph.node if n.op_type == "MatMul" and list(n.input) == ["ln_f_out", "emb_t"]]
    if len(matmul) != 1:
        raise SystemExit("the graph's output layer is not the one export_graph writes")
    matmul[0].input[0] = "ln_f_rows"
    at = list(graph.node).index(matmul[0])
    graph.node.insert(at, helper.make_node("Gather", ["ln_f_out", "rows"], ["ln_f_rows"], axis=1))
    graph.input.append(helper.make_tensor_value_info("rows", TensorProto.INT64, ["R"]))
    logp = [o for o in graph.output if o.name == "logp_all"][0]
    logp.type.tensor_type.shape.dim[1].dim_param = "R"
    return True


def add_hidden_io(graph):
    """Gives a graph with the row input a last input `given_hidden` (float
    [1, K, width]) and a last output `hidden` ([1, T, width]): the new tokens'
    states after the final layer norm, and states of tokens computed before
    given back. Rows T .. T + K - 1 of the row input name the given states, so
    a token computed before has its log-probabilities computed again from its
    kept state without running the layers; each row is computed as it is
    from a fed token."""
    from onnx import TensorProto, helper
    if any(i.name == "given_hidden" for i in graph.input):
        return False
    gather = [n for n in graph.node if n.op_type == "Gather" and list(n.input) == ["ln_f_out", "rows"]]
    if len(gather) != 1:
        raise SystemExit("the graph has no row input over the final layer norm (add-rows first)")
    emb = [t for t in graph.initializer if t.name in ("emb", "emb_h")]
    if len(emb) != 1 or len(emb[0].dims) != 2:
        raise SystemExit("the graph's embedding is not the one export_graph writes")
    width = int(emb[0].dims[1])
    at = list(graph.node).index(gather[0])
    graph.node.insert(at, helper.make_node("Concat", ["ln_f_out", "given_hidden"], ["ln_f_known"], axis=1))
    gather[0].input[0] = "ln_f_known"
    graph.node.append(helper.make_node("Identity", ["ln_f_out"], ["hidden"]))
    graph.input.append(helper.make_tensor_value_info("given_hidden", TensorProto.FLOAT, [1, "K", width]))
    graph.output.append(helper.make_tensor_value_info("hidden", TensorProto.FLOAT, [1, "T", width]))
    return True


def add_token_rows_input(graph):
    """Replaces the graph's first input `ids` (int64 [1, T]) by `token_rows`
    (float [1, T, width]): the new tokens' rows of the embedding, which the
    caller reads from the graph file itself instead of the runtime gathering
    them from its own copy. The output layer keeps the embedding it
    multiplies by, now its one consumer, so the runtime holds it only in the
    form it packs; every row is computed as it is from the ids. The
    embedding must be single precision (its rows are read as they are
    stored)."""
    from onnx import TensorProto, helper
    if any(i.name == "token_rows" for i in graph.input):
        return False
    gather = [n for n in graph.node if n.op_type == "Gather" and list(n.input) == ["emb", "ids"]]
    emb = [t for t in graph.initializer if t.name == "emb"]
    if len(gather) != 1 or len(emb) != 1 or len(emb[0].dims) != 2 or emb[0].data_type != TensorProto.FLOAT:
        raise SystemExit("the graph does not gather a single-precision embedding by ids as export_graph writes")
    if graph.input[0].name != "ids":
        raise SystemExit("the graph's first input is not ids")
    out = gather[0].output[0]
    graph.node.remove(gather[0])
    for node in graph.node:
        for k, name in enumerate(node.input):
            if name == out:
                node.input[k] = "token_rows"
    width = int(emb[0].dims[1])
    rows = helper.make_tensor_value_info("token_rows", TensorProto.FLOAT, [1, "T", width])
    graph.input.remove(graph.input[0])
    graph.input.insert(0, rows)
    return True


def write_manifest(out, fp16):
    files = ["char_lm.onnx", "char_lm_vocab.bin", "pinyin_readings.json"]
    manifest = {
        "format": 1,
        "files": {name: sha256(os.path.join(out, name)) for name in files},
        "quantization": "fp16-weights" if fp16 else "none",
        "correction_context_chars": CONTEXT_CHARS,
    }
    with open(os.path.join(out, "runtime_manifest.json"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2)
        f.write("\n")


def edit_exported_graph(model_dir, edit, what):
    """Applies a graph edit (a function that changes the graph and answers
    whether it did) to an exported model folder's graph, its weights
    untouched, and writes the manifest's digests again."""
    import onnx
    path = os.path.join(model_dir, "char_lm.onnx")
    m = onnx.load(path)
    if not edit(m.graph):
        print(f"{path} already has the {what}")
        return 0
    onnx.checker.check_model(m)
    onnx.save(m, path)
    with open(os.path.join(model_dir, "runtime_manifest.json"), encoding="utf-8") as f:
        fp16 = json.load(f).get("quantization") == "fp16-weights"
    write_manifest(model_dir, fp16)
    print(f"{path}: {what} added")
    return 0


def add_rows(args):
    """Gives an exported model folder's graph the row input (add_row_input)."""
    return edit_exported_graph(args.model_dir, add_row_input, "row input")


def add_hidden(args):
    """Gives an exported model folder's graph the hidden-state input and
    output (add_hidden_io)."""
    return edit_exported_graph(args.model_dir, add_hidden_io, "hidden-state input")


def add_token_rows(args):
    """Gives an exported model folder's graph the embedding's rows as its
    first input instead of the token ids (add_token_rows_input)."""
    return edit_exported_graph(args.model_dir, add_token_rows_input, "token-row input")


def write_vocab(path, code_points, max_tokens):
    with open(path, "wb") as f:
        f.write(b"VIRELM01")
        f.write(struct.pack("<III", len(code_points), max_tokens, len(code_points) + 2))
        for cp in code_points:
            f.write(struct.pack("<I", cp))


def write_readings(path, tables):
    doc = {
        "syllables": tables["syllables"],
        "tokens": {"syllable_base": SYLLABLE_BASE, "sep": SEP, "draft": DRAFT},
        "readings": tables["readings"],
        "homophones": tables["homophones"],
    }
    with open(path, "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False, separators=(",", ":"), sort_keys=False)
        f.write("\n")


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


REFERENCE_TEXTS = ["安装所提供的网络服务", "系统", "文件的权限", "这是一个测试", "请输入密码后按回车"]


def reference_scores(model, tok):
    """Sum of log-probabilities of each text after the start token, as torch computes it."""
    import torch
    out = []
    with torch.no_grad():
        for text in REFERENCE_TEXTS:
            seq = [START] + tok.text(text)
            t = torch.tensor([seq])
            logits = model(t, torch.arange(len(seq))[None], torch.zeros_like(t))
            logp = torch.log_softmax(logits[0], -1)
            out.append({"text": text, "logp": float(sum(logp[k, seq[k + 1]] for k in range(len(seq) - 1)))})
    return out


def export(args):
    model, cfg, tables, ck = load_checkpoint(args.work)
    tok = Tokens(tables)
    os.makedirs(args.out, exist_ok=True)
    export_graph(model, cfg, os.path.join(args.out, "char_lm.onnx"), args.fp16)
    write_vocab(os.path.join(args.out, "char_lm_vocab.bin"), tables["code_points"], cfg["max_tokens"])
    write_readings(os.path.join(args.out, "pinyin_readings.json"), tables)
    write_manifest(args.out, args.fp16)
    info = {"config": cfg, "step": ck.get("step"), "tokens": ck.get("tokens"), "summary": ck.get("summary"),
            "reference": reference_scores(model, tok)}
    with open(os.path.join(args.out, "reference_scores.json"), "w", encoding="utf-8") as f:
        json.dump(info, f, ensure_ascii=False, indent=1)
        f.write("\n")
    print(json.dumps(info, ensure_ascii=False))
    return 0


def evaluate(args):
    """Held-out perplexity of the work folder's checkpoint, or of an exported
    model folder (--model-dir), on both validation splits."""
    import torch
    torch.set_num_threads(args.threads)
    if args.model_dir:
        model, cfg, tables = model_from_onnx(args.model_dir)
    else:
        model, cfg, tables, _ = load_checkpoint(args.work)
    tok = Tokens(tables)
    valid = add_real_split(split_texts(read_clauses(running_path(args.data))), args.real_split)
    results = heldout_all(model, tok, valid, args.limit or None)
    print(json.dumps({split: {"chars": n, "unknown": unk, "nll": nll, "ppl": math.exp(nll)}
                      for split, (nll, n, unk) in results.items()}))
    return 0


def parse_args(argv):
    ap = argparse.ArgumentParser()
    ap.add_argument("command",
                    choices=["train", "export", "eval", "add-rows", "add-hidden", "add-token-rows", "grow"])
    ap.add_argument("--data", default="")
    ap.add_argument("--work", required=True)
    ap.add_argument("--out", default="")
    ap.add_argument("--from", dest="source", default="", help="grow: the work folder of the model to grow")
    ap.add_argument("--minutes", type=float, default=60)
    ap.add_argument("--until", default="", help="HH:MM local time instead of --minutes")
    ap.add_argument("--eval-minutes", type=float, default=5, help="held-out check and checkpoint this often")
    ap.add_argument("--threads", type=int, default=3)
    ap.add_argument("--seed", type=int, default=45)
    ap.add_argument("--layers", type=int, default=3)
    ap.add_argument("--width", type=int, default=160)
    ap.add_argument("--heads", type=int, default=5)
    ap.add_argument("--max-tokens", type=int, default=144)
    ap.add_argument("--dropout", type=float, default=0.1)
    ap.add_argument("--lr", type=float, default=3e-3)
    ap.add_argument("--batch", type=int, default=16)
    ap.add_argument("--min-count", type=int, default=3)
    ap.add_argument("--max-chars", type=int, default=0, help="at most this many characters from the text")
    ap.add_argument("--extra-chars", default="", help="a file whose characters all join the vocabulary")
    ap.add_argument("--real-repeat", type=int, default=1, help="real documents taken this many times an epoch")
    ap.add_argument("--general-repeat", type=int, default=0,
                    help="real documents of the general-text packages taken this many times an epoch "
                         "(0: as --real-repeat)")
    ap.add_argument("--real-split", default="",
                    help="valid_general_real.tsv: the held-out real general text, scored as one more split")
    ap.add_argument("--pseudo-ratio", type=float, default=0,
                    help="pseudo-text characters an epoch per real one, in turn through the documents (0: all)")
    ap.add_argument("--max-steps", type=int, default=0, help="stop after this many steps (a throughput probe)")
    ap.add_argument("--final-eval", action="store_true", help="with --max-steps: measure held-out at the end")
    ap.add_argument("--model-dir", default="", help="eval: an exported model folder instead of the checkpoint")
    ap.add_argument("--repair-share", type=float, default=0.2)
    ap.add_argument("--warmup", type=int, default=50, help="steps of linear warm-up")
    ap.add_argument("--resume", action="store_true", help="start from the work folder's checkpoint")
    ap.add_argument("--new-schedule", action="store_true",
                    help="with --resume: warm up again to --lr and decay over this run's time alone, "
                         "instead of going on with the schedule over all the minutes")
    ap.add_argument("--limit", type=int, default=0, help="first N clauses only (a quick trial)")
    ap.add_argument("--fp16", action="store_true")
    return ap.parse_args(argv)


def main(argv):
    args = parse_args(argv)
    # Every pool at the same bound: torch's own, OpenMP's and OpenBLAS's
    # (which otherwise starts one thread per core). Set before torch loads.
    for name in ("OMP_NUM_THREADS", "OPENBLAS_NUM_THREADS"):
        os.environ[name] = str(args.threads)
    return {"train": train, "export": export, "eval": evaluate, "add-rows": add_rows, "add-hidden": add_hidden,
            "add-token-rows": add_token_rows, "grow": grow}[args.command](args)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
