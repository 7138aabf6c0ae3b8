#!/usr/bin/env python3
"""Han clauses from the Simplified text of Debian packages, with every clause
that could come from the held-out packages removed.

    /usr/bin/python3 tools/train/extract_clauses.py --debs DIR --exclude-debs DIR \
        --out clauses.tsv --report report.json

--debs holds the .deb files of the open text; each package's Simplified files
are chosen by the path rules below and read straight out of the package (no
unpacking to disk; PDFs go through pdftotext). A clause is a maximal run of
2 to 24 Han characters. Clauses are kept once, with the first document they
were met in, and a document goes to validation or training as a whole (by a
hash of its name, one in ten to validation). Validation has two splits:
"valid" holds the documents of the documentation packages, "valid-general"
those of the general packages (game stories and help, GENERAL below) and one
pseudo-text document in PSEUDO_HELD_OUT. The game packages that train
(GAME_TRAINING) are read after the others.

--exclude-debs holds the packages whose text must never be trained on. Their
Han runs are read into memory only, never written, and a clause is dropped
when it equals one of them or shares 6 or more consecutive characters with
one. The report counts what each step kept and dropped.

--pseudo names files of pseudo-text sampled from word n-gram models
(pseudo_text.py). Their sentences are cut into clauses, deduplicated and
filtered exactly as the real text, after it; they go to training but for one
document in PSEUDO_HELD_OUT, which joins the general validation split.

Output lines: split, document, clause (UTF-8, tab-separated).
"""

import argparse
import gzip
import hashlib
import io
import json
import os
import re
import struct
import subprocess
import sys
import tarfile
import tempfile
import zipfile

HAN_RUN = re.compile(r"[\u3400-\u4dbf\u4e00-\u9fff]+")
TAG = re.compile(r"<[^>]*>")
MIN_CHARS, MAX_CHARS, OVERLAP = 2, 24, 6

# package: the member paths whose text is Simplified Chinese.
RULES = {
    "manpages-zh": r"/usr/share/man/zh_CN/",
    "texlive-lang-chinese": r"\.(pdf|tex)$",
    "libreoffice-l10n-zh-cn": r"\.mo$",
    "thunderbird-l10n-zh-cn": r"\.xpi$",
    "firefox-esr-l10n-zh-cn": r"\.xpi$",
    "installation-guide-amd64": r"/zh_CN/",
    "maint-guide-zh-cn": r"\.html$",
    "kicad-doc-zh": r"/help/zh/[^/]*\.html$",
    "gnome-user-docs": r"/help/zh_CN/.*\.page$",
    "debian-edu-doc-zh-cn": r"\.epub$",
    "debian-handbook": r"/html/zh-CN/.*\.html$",
    "freeciv-data": r"/locale/zh_CN/LC_MESSAGES/.*\.mo$",
    "kgoldrunner": r"/locale/zh_CN/LC_MESSAGES/.*\.mo$",
    "pingus-data": r"/po/zh_CN\.po$",
}
# Packages of general (not technical) text: their held-out documents form the
# general validation split.
GENERAL = {"freeciv-data", "kgoldrunner", "pingus-data"}

# Simplified translations of open games and education programs (stories,
# dialogue, game rules, tips, help for players): the member paths whose text
# is Simplified. Engine settings, encyclopaedias of chemistry and plain name
# lists are left out. A salted hash of the package name holds a third of the
# packages out for the held-out split of real general text (heldout_real.py);
# the rest are general training text like GENERAL, so no held-out clause's
# package is trained on. Of the 104 packages, 30 and about 9,600 candidate
# clauses are held out (freecol and openttd-data among them): enough for 600
# clauses of each length but the longest (465 of 15-24 characters) with at
# most a fifth of a length from one package; the other 74 add about 99,000
# characters (13,600 clauses) of real general text to training.
_MO = r"/locale/zh_CN/LC_MESSAGES/[^/]*\.mo$"
_GNOME = _MO + r"|/help/zh_CN/[^/]*/[^/]*\.page$"
_RENPY = r"/game/tl/schinese/(?!common\.)[^/]*\.rpy$"
GAME_RULES = {
    "freecol": r"/strings/FreeColMessages_zh_CN\.properties$",
    "warzone2100-data": _MO,
    "openttd-data": r"/lang/simplified_chinese\.lng$",
    "supertuxkart-data": r"/data/po/zh_CN\.po$",
    "flare-game": r"/languages/data\.zh\.po$",
    "unknown-horizons": r"/content/(lang/zh_CN/LC_MESSAGES/[^/]*\.mo|scenarios/[^/]*_zh_CN\.yaml)$",
    "lincity-ng-data": r"/locale/(gui/)?zh_CN\.po$",
    "megaglest-data": r"/lang/chinese-china\.lng$",
    "hedgewars-data": r"/Data/Locale/(hedgewars_zh_CN\.qm|zh_CN\.(lua|txt))$",
    "frozen-bubble-data": r"/locale/zh_CN\.po$",
    "minetest-data": r"/mods/[^/]*/locale/[^/]*\.zh_CN\.tr$",
    "tuxpaint-data": _MO,
    "manaplus-data": _MO + r"|/translations/help/zh_CN\.po$",
    "gnome-chess": _GNOME, "iagno": _GNOME, "gnome-tetravex": _GNOME, "gnome-robots": _GNOME,
    "gnome-nibbles": _GNOME, "tali": _GNOME, "gnome-sudoku": _GNOME, "quadrapassel": _GNOME,
    "gnome-mines": _GNOME, "gnome-mahjongg": _GNOME, "four-in-a-row": _GNOME, "swell-foop": _GNOME,
    "gnome-klotski": _GNOME, "five-or-more": _GNOME, "hitori": _GNOME, "lightsoff": _GNOME,
    "kpat": _MO, "kblackbox": _MO, "ksudoku": _MO, "knights": _MO, "kajongg": _MO, "kmahjongg": _MO,
    "kigo": _MO, "kfourinline": _MO, "kreversi": _MO, "kjumpingcube": _MO, "killbots": _MO,
    "kshisen": _MO, "khangman": _MO, "kanagram": _MO, "kwordquiz": _MO, "kbruch": _MO,
    "blinken": _MO, "artikulate": _MO, "konquest": _MO, "knavalbattle": _MO,
    # Added later under the same rule (the hash of a name does not depend on
    # the other names): visual-novel dialogue (the engine's shared interface
    # strings in common.rpy left out), an encyclopaedia and story of a
    # strategy game, Tux Paint's stamp descriptions (STAMP_TEXT), level
    # stories, and more games' and education programs' messages.
    "renpy-demo": _RENPY, "renpy-thequestion": _RENPY,
    "ufoai-misc": r"/i18n/zh_CN/LC_MESSAGES/ufoai\.mo$",
    "tuxpaint-stamps-default": r"/tuxpaint/stamps/.*\.txt$",
    "supertux-data": r"/supertux2/(levels/[^/]*|locale)/zh_CN\.po$",
    "step": _MO + r"|/locale/zh_CN/LC_MESSAGES/[^/]*\.qm$|/step/(objinfo/l10n|examples)/zh_CN/",
    "scratch": r"/scratch/locale/zh_CN\.po$",
    "minetest-mod-mobs-redo": r"/locale/[^/]*\.zh_CN\.tr$",
    "gnome-2048": _GNOME, "gnome-taquin": _GNOME,
    "morris": r"/locale/zh/LC_MESSAGES/[^/]*\.mo$",
    "peg-e": r"/translations/pege_zh\.qm$", "hexalate": r"/translations/hexalate_zh\.qm$",
    "caveexpress": r"/doc/caveexpress/[A-Z]+\.zh_CN$", "cavepacker": r"/doc/cavepacker/[A-Z]+\.zh_CN$",
    "mnemosyne": _MO, "warmux-data": _MO, "neverball-common": _MO, "xboard": _MO, "gnuchess": _MO,
    "pychess": _MO, "chromium-bsu-data": _MO, "tuxmath-data": _MO, "tuxtype-data": _MO, "atomix-data": _MO,
    "gtetrinet": _MO, "parley-data": _MO, "ktouch-data": _MO, "kturtle": _MO, "klettres-data": _MO,
    "ktuberling-data": _MO, "palapeli-data": _MO, "lskat-data": _MO, "ksirk": _MO, "kubrick": _MO,
    "kolf": _MO, "kspaceduel": _MO, "knetwalk": _MO, "bomber": _MO, "ksquares": _MO, "granatier": _MO,
    "katomic": _MO, "kiriki": _MO, "kdiamond": _MO, "picmi": _MO, "kblocks": _MO, "kbreakout": _MO,
    "kbounce": _MO, "klickety": _MO, "kmines": _MO, "ksnakeduel": _MO, "kollision": _MO, "klines": _MO,
    "kapman": _MO, "bovo": _MO,
}
GAME_SPLIT_SALT = b"virelune-real-split-1\0"


def game_held_out(package):
    """Whether a game package belongs to the held-out split (one in three by
    a salted hash of its name) rather than the training text."""
    return hashlib.sha256(GAME_SPLIT_SALT + package.encode("utf-8")).digest()[0] % 3 == 0


GAME_TRAINING = {p for p in GAME_RULES if not game_held_out(p)}
RULES.update({p: GAME_RULES[p] for p in sorted(GAME_TRAINING)})
GENERAL |= GAME_TRAINING
# One pseudo-text document in this many is held out (general validation).
PSEUDO_HELD_OUT = 50
SENTENCES_PER_PSEUDO_DOCUMENT = 50  # pseudo_text.py's
# Members of a held-out package that cannot hold text; skipped unread.
MEDIA = re.compile(r"\.(png|jpe?g|gif|webp|bmp|ico|svg|ogg|oga|opus|mp3|wav|flac|ttf|otf|woff2?|"
                   r"dds|ktx|tga|xcf|blend|glb|bin)$", re.IGNORECASE)
INNER = re.compile(r"\.(ftl|properties|dtd|x?html?|xml|txt)$")


def mo_strings(data):
    """The translations of a GNU .mo catalogue."""
    magic = struct.unpack("<I", data[:4])[0]
    order = "<" if magic == 0x950412DE else ">"
    _, count, _, trans_off = struct.unpack(order + "4I", data[4:20])
    out = []
    for i in range(count):
        length, offset = struct.unpack(order + "2I", data[trans_off + 8 * i:trans_off + 8 * i + 8])
        out.append(data[offset:offset + length].decode("utf-8", "ignore"))
    return "\n".join(out)


PO_STRING = re.compile(r'^(?:msgstr(?:\[\d+\])?\s+)?"(.*)"\s*$')


def po_strings(data):
    """The translations of a gettext .po file: msgstr strings with their
    continuation lines, escapes undone."""
    out, cur, in_str = [], [], False
    for line in data.decode("utf-8", "ignore").splitlines():
        line = line.strip()
        if line.startswith("msgstr"):
            if cur:
                out.append("".join(cur))
            cur, in_str = [], True
        elif not line.startswith('"'):
            if cur:
                out.append("".join(cur))
            cur, in_str = [], False
            continue
        m = PO_STRING.match(line)
        if in_str and m:
            cur.append(m.group(1).replace("\\n", "\n").replace('\\"', '"'))
    if cur:
        out.append("".join(cur))
    return "\n".join(out)


QM_MAGIC = bytes.fromhex("3cb86418caef9c95cd211cbf60a1bddd")
QM_MESSAGES = 0x69


def qm_translations(data):
    """The translations of a Qt .qm catalogue, read record by record (a
    translation is UTF-16 big-endian and may start at any byte offset). A
    catalogue that does not parse gives what was read up to the fault."""
    out = []
    if not data.startswith(QM_MAGIC):
        return out
    pos = len(QM_MAGIC)
    while pos + 5 <= len(data):
        tag, length = data[pos], struct.unpack(">I", data[pos + 1:pos + 5])[0]
        pos += 5
        if tag == QM_MESSAGES:
            out.extend(_qm_messages(data[pos:pos + length]))
        pos += length
    return out


def _qm_messages(m):
    out, pos = [], 0
    while pos < len(m):
        tag = m[pos]
        pos += 1
        if tag == 1:  # end of a message
            continue
        if tag == 5:  # an obsolete 4-byte field
            pos += 4
            continue
        if tag not in (2, 3, 4, 6, 7, 8) or pos + 4 > len(m):
            break  # unknown record: the rest cannot be read
        length = struct.unpack(">I", m[pos:pos + 4])[0]
        pos += 4
        if tag == 3:
            if length == 0xFFFFFFFF:  # a null translation
                continue
            out.append(m[pos:pos + length].decode("utf-16-be", "ignore"))
        pos += length
    return out


def qm_strings(data):
    """The text of a Qt .qm catalogue for the held-out index: its translations
    record by record, then the whole file read as UTF-16 (big-endian), so a
    catalogue that does not parse is still read."""
    return "\n".join(qm_translations(data)) + "\n" + data.decode("utf-16-be", "ignore")


def pdf_text(data):
    with tempfile.NamedTemporaryFile(suffix=".pdf") as f:
        f.write(data)
        f.flush()
        r = subprocess.run(["pdftotext", "-q", "-enc", "UTF-8", f.name, "-"], capture_output=True, check=False)
        return r.stdout.decode("utf-8", "ignore")


def texts_of_member(name, data, tag=" "):
    """(document suffix, text) pairs of one package member; markup becomes tag."""
    if name.endswith(".gz"):
        try:
            data = gzip.decompress(data)
        except OSError:
            return []
        name = name[:-3]
    if name.endswith(".mo"):
        return [("", mo_strings(data))]
    if name.endswith(".po"):
        return [("", po_strings(data))]
    if name.endswith(".qm"):
        return [("", qm_strings(data))]
    if name.endswith(".pdf"):
        return [("", pdf_text(data))]
    if name.endswith((".xpi", ".epub", ".jar", ".zip")):
        out = []
        with zipfile.ZipFile(io.BytesIO(data)) as z:
            for inner in sorted(z.namelist()):
                if INNER.search(inner):
                    out.append(("!" + inner, TAG.sub(tag, z.read(inner).decode("utf-8", "ignore"))))
        return out
    return [("", TAG.sub(tag, data.decode("utf-8", "ignore")))]


# Tux Paint's stamp descriptions: one file per stamp, the English text on the
# first line, then a "locale.utf8=text" line per language, Japanese and the
# Traditional locales among them.
STAMP_TEXT = re.compile(r"/tuxpaint/stamps/.*\.txt$")
STAMP_LOCALE = "zh_CN.utf8="


def stamp_description(data):
    """The Simplified lines of a Tux Paint stamp description."""
    return "\n".join(line[len(STAMP_LOCALE):] for line in data.decode("utf-8", "ignore").splitlines()
                     if line.startswith(STAMP_LOCALE))


def document_texts(name, data):
    """(document suffix, text) pairs of a member read as text to learn or hold
    out: as texts_of_member, but a Qt catalogue by its records only (reading
    the whole file as UTF-16 as well is for the reserved index, where a stray
    clause only drops more), and a stamp description by its Simplified lines
    only (the reserved index reads every line)."""
    if name.endswith(".qm"):
        return [("", "\n".join(qm_translations(data)))]
    if STAMP_TEXT.search(name):
        return [("", stamp_description(data))]
    return texts_of_member(name, data)


def package_of(deb):
    return os.path.basename(deb).split("_")[0]


def members(deb):
    """(path, bytes) of the regular files of a .deb, read from dpkg-deb's stream."""
    proc = subprocess.Popen(["dpkg-deb", "--fsys-tarfile", deb], stdout=subprocess.PIPE)
    with tarfile.open(fileobj=proc.stdout, mode="r|") as tar:
        for m in tar:
            if m.isfile():
                yield m.name.lstrip("."), tar.extractfile(m).read()
    proc.wait()


def runs(text):
    return HAN_RUN.findall(text)


# Breaks between clauses in the joined reading of held-out text.
PUNCTUATION = re.compile(r"[\u3000-\u303f\uff00-\uff0f\uff1a-\uff20\uff3b-\uff40\uff5b-\uff65"
                         r"!-/:-@\[-`{-~\u2010-\u2027\u2030-\u205e]+")
NOT_HAN = re.compile(r"[^\u3400-\u4dbf\u4e00-\u9fff]+")


def joined_segments(text):
    """The text cut at punctuation, each piece with everything but Han removed."""
    return [NOT_HAN.sub("", piece) for piece in PUNCTUATION.split(text)]


def held_out_index(debs):
    """Every Han run of the held-out packages and the set of their 6-grams, in
    memory. Text is read three ways, since a clause may have been cut from it
    with its markup, spaces or Latin words dropped (下一步<b>和</b>安装 gives
    下一步和安装, 若 n 为奇数 gives 若为奇数): markup as a break, markup as
    nothing, and every non-Han character dropped between punctuation marks.
    The 6-grams come from the last reading, which holds those of the others."""
    whole, grams, chars = set(), set(), 0
    for deb in debs:
        for name, data in members(deb):
            if not MEDIA.search(name):
                chars += index_member(name, data, whole, grams)
    return whole, grams, chars


def index_member(name, data, whole, grams):
    """Adds one held-out member's runs and 6-grams; answers its Han characters."""
    chars = 0
    for _, text in texts_of_member(name, data, " "):
        for run in runs(text):
            chars += len(run)
            whole.add(run)
    for _, text in texts_of_member(name, data, ""):
        whole.update(runs(text))
        for piece in joined_segments(text):
            if len(piece) >= MIN_CHARS:
                whole.add(piece)
            for i in range(len(piece) - OVERLAP + 1):
                grams.add(piece[i:i + OVERLAP])
    return chars


def is_held_out(clause, whole, grams):
    if clause in whole:
        return True
    return any(clause[i:i + OVERLAP] in grams for i in range(len(clause) - OVERLAP + 1))


def split_of(document, general=False):
    if hashlib.sha256(document.encode("utf-8")).digest()[0] % 10 != 0:
        return "train"
    return "valid-general" if general else "valid"


def pseudo_split_of(document):
    h = int.from_bytes(hashlib.sha256(document.encode("utf-8")).digest()[:4], "big")
    return "valid-general" if h % PSEUDO_HELD_OUT == 0 else "train"


class Tee:
    def __init__(self, *files):
        self.files = files

    def write(self, text):
        for f in self.files:
            f.write(text)


class ClauseSink:
    """Cuts documents into clauses and keeps each clause once, unless the
    held-out index holds it; counts per package into the report."""

    def __init__(self, whole, grams, report):
        self.whole, self.grams, self.report = whole, grams, report
        self.seen = set()
        self.dropped = set()  # clauses the held-out index holds
        self.passed = set()  # clauses it does not hold, met after the clause documents
        self.totals = {"runs": 0, "in_length": 0, "duplicate": 0, "held_out": 0, "kept": 0, "train": 0, "valid": 0,
                       "valid-general": 0}

    def take(self, package, documents, out, running=None, clause_documents=None):
        """Writes the kept clauses of (document, split, text) triples as
        "split, document, clause" lines. With `running`, every clause the
        filter lets through is also written there, repeats included (running
        text, for the character model); with `clause_documents`, only the
        first that many documents give clauses to `out`."""
        counts = {"documents": 0, "runs": 0, "in_length": 0, "duplicate": 0, "held_out": 0, "kept": 0}
        if running is not None:
            counts["running"] = 0
        names = set()
        for document, split, text in documents:
            names.add(document)
            to_out = clause_documents is None or len(names) <= clause_documents
            for clause in runs(text):
                counts["runs"] += 1
                if not MIN_CHARS <= len(clause) <= MAX_CHARS:
                    continue
                counts["in_length"] += 1
                if clause in self.seen or clause in self.passed:
                    if running is not None and clause not in self.dropped:
                        running.write(f"{split}\t{document}\t{clause}\n")
                        counts["running"] += 1
                    counts["duplicate"] += 1
                    continue
                if is_held_out(clause, self.whole, self.grams):
                    self.seen.add(clause)
                    self.dropped.add(clause)
                    counts["held_out"] += 1
                    continue
                if running is not None:
                    running.write(f"{split}\t{document}\t{clause}\n")
                    counts["running"] += 1
                if not to_out:
                    self.passed.add(clause)
                    continue
                self.seen.add(clause)
                counts["kept"] += 1
                self.totals[split] += 1
                out.write(f"{split}\t{document}\t{clause}\n")
        counts["documents"] = len(names)
        self.report["packages"][package] = counts
        for k in ("runs", "in_length", "duplicate", "held_out", "kept"):
            self.totals[k] += counts[k]
        print(f"{package}: {counts}", file=sys.stderr)


def package_documents(deb, rule):
    """(document, split, text) of the members of a package that its rule names."""
    package = package_of(deb)
    for name, data in members(deb):
        if re.search(rule, name):
            for suffix, text in document_texts(name, data):
                document = f"{package}:{name}{suffix}"
                yield document, split_of(document, package in GENERAL), text


def pseudo_documents(path):
    """(package, [(document, split, text)]) of a pseudo-text file, one package
    per document prefix in file order. One document in PSEUDO_HELD_OUT goes
    to the general validation split, the rest trains."""
    groups = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            document, _, text = line.rstrip("\n").partition("\t")
            groups.setdefault(document.split(":", 1)[0], []).append((document, pseudo_split_of(document), text))
    return list(groups.items())


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--debs", required=True)
    ap.add_argument("--exclude-debs", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--report", required=True)
    ap.add_argument("--pseudo", action="append", default=[],
                    help="lines 'document<TAB>text' of pseudo-text (pseudo_text.py)")
    ap.add_argument("--pseudo-clause-sentences", type=int, default=0,
                    help="only the first N sentences of each pseudo-text file give clauses to --out (0: all)")
    ap.add_argument("--running", default="",
                    help="also write the running text: the real clauses as in --out, the pseudo-text's with repeats")
    args = ap.parse_args(argv)

    held = sorted(os.path.join(args.exclude_debs, f) for f in os.listdir(args.exclude_debs) if f.endswith(".deb"))
    if not held:
        sys.exit("error: no held-out packages found; refusing to build unfiltered training text")
    whole, grams, held_chars = held_out_index(held)
    report = {"held_out_packages": [os.path.basename(d) for d in held], "held_out_han_chars": held_chars,
              "held_out_runs": len(whole), "held_out_6grams": len(grams), "packages": {}}

    sink = ClauseSink(whole, grams, report)
    running = open(args.running, "w", encoding="utf-8", newline="\n") if args.running else None
    with open(args.out, "w", encoding="utf-8", newline="\n") as out:
        # The game packages come after the others, so a clause both hold
        # keeps the document (and split) it had before they were added.
        debs = sorted(os.path.join(args.debs, f) for f in os.listdir(args.debs) if f.endswith(".deb"))
        for deb in sorted(debs, key=lambda d: package_of(d) in GAME_TRAINING):
            rule = RULES.get(package_of(deb))
            if rule is not None:
                # Real text is deduplicated in the running text too: manuals
                # repeat their boilerplate hundreds of times.
                sink.take(package_of(deb), package_documents(deb, rule), Tee(out, running) if running else out)
        # Real text first, so a clause that both have counts as real text.
        for path in args.pseudo:
            for package, documents in pseudo_documents(path):
                limit = None
                if args.pseudo_clause_sentences:
                    limit = -(-args.pseudo_clause_sentences // SENTENCES_PER_PSEUDO_DOCUMENT)
                print(f"{package}: clauses from the first {limit} documents", file=sys.stderr)
                sink.take(package, documents, out, running, limit)
    if running is not None:
        running.close()
    report["totals"] = sink.totals
    with open(args.report, "w", encoding="utf-8", newline="\n") as f:
        json.dump(report, f, indent=1, ensure_ascii=False)
        f.write("\n")
    print(json.dumps(sink.totals), file=sys.stderr)


if __name__ == "__main__":
    main(sys.argv[1:])
