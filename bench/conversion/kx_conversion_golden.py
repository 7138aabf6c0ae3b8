#!/usr/bin/env python3
"""The conversion regression check: a fixed sample of clauses is typed into the
engine through the conversion benchmark (deterministic budget, with the
character model on one thread and without it), and each clause's first five
candidates are compared with the committed expected output. Any clause whose
candidates moved fails the check until the expected files are updated in the
same commit (scripts/check-conversion --update), whose message carries the
figures this prints.

  kx_conversion_golden.py check  --bench BENCH --dict DICT_SC [--golden DIR] [--mode MODE]
  kx_conversion_golden.py update --bench BENCH --dict DICT_SC [--golden DIR] [--mode MODE]
  kx_conversion_golden.py sample --dev-dir DIR [--golden DIR]

MODE is char_lm, no_char_lm or both (the default; the two run side by side).
The sample (GOLDEN/clauses.tsv) is every tenth clause of each dev file, its
first data line first; `sample` makes it again from the dev files, which only a
change of the dev files calls for.
"""
import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import threading

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_GOLDEN = os.path.join(os.path.dirname(os.path.dirname(HERE)), "testdata", "golden", "conversion")
# Each dev file and the step of its sample.
SAMPLE = [("conversion_dev.tsv", 10), ("conversion_general_dev.tsv", 10), ("conversion_chat_dev.tsv", 10)]
MODES = {
    "char_lm": ["--lm-threads", "1"],
    "no_char_lm": ["--no-char-lm"],
}
MODE_NAMES = {"char_lm": "with the character model", "no_char_lm": "without the character model"}


class GoldenError(Exception):
    pass


def sample_clauses(dev_dir):
    """The sample's lines in the clause files' format, each with its origin
    (file:line) as a fifth column."""
    lines = []
    for name, step in SAMPLE:
        with open(os.path.join(dev_dir, name), encoding="utf-8") as dev:
            data = [(n, line.rstrip("\n")) for n, line in enumerate(dev, start=1)
                    if line.strip() and not line.startswith("#")]
        for n, line in data[::step]:
            fields = line.split("\t")
            if len(fields) < 3:
                raise GoldenError(f"{name}:{n}: expected the columns typed, syllables and expected")
            source = fields[3] if len(fields) > 3 else ""
            lines.append("\t".join(fields[:3] + [source, f"{name}:{n}"]))
    return lines


def read_sample(path):
    """(origin, expected) of each clause of the sample file, in its order."""
    clauses = []
    with open(path, encoding="utf-8") as sample:
        for line in sample:
            if not line.strip() or line.startswith("#"):
                continue
            fields = line.rstrip("\n").split("\t")
            if len(fields) < 5:
                raise GoldenError(f"{path}: a clause without its origin column: {line!r}")
            clauses.append((fields[4], fields[2]))
    return clauses


def parse_per_clause(text):
    """The benchmark's per-clause lines: (expected, top-5 list) each."""
    rows = []
    for line in text.splitlines():
        if not line or line.startswith("#"):
            continue
        fields = line.split("\t")
        if len(fields) < 5:
            raise GoldenError(f"a per-clause line of fewer than five columns: {line!r}")
        rows.append((fields[0], [t for t in fields[4].split("|") if t]))
    return rows


def golden_rows(clauses, per_clause):
    """origin -> (expected, top-5 list), from the sample and the benchmark's
    lines, which come in the sample's order."""
    if len(clauses) != len(per_clause):
        raise GoldenError(f"the benchmark answered {len(per_clause)} clauses of the sample's {len(clauses)}")
    rows = {}
    for (origin, expected), (typed_expected, top) in zip(clauses, per_clause):
        if expected != typed_expected:
            raise GoldenError(f"{origin}: the benchmark typed {typed_expected}, the sample holds {expected}")
        rows[origin] = (expected, top)
    return rows


def format_golden(rows, header):
    out = [f"#{key}\t{value}" for key, value in header] + ["#origin\texpected\ttop-5"]
    out += [f"{origin}\t{expected}\t{'|'.join(top)}" for origin, (expected, top) in rows.items()]
    return "\n".join(out) + "\n"


def parse_golden(text):
    header, rows = {}, {}
    for line in text.splitlines():
        if not line:
            continue
        fields = line.split("\t")
        if line.startswith("#"):
            if len(fields) == 2:
                header[fields[0][1:]] = fields[1]
            continue
        if len(fields) != 3:
            raise GoldenError(f"an expected line of {len(fields)} columns, not 3: {line!r}")
        rows[fields[0]] = (fields[1], [t for t in fields[2].split("|") if t])
    return header, rows


def rank(expected, top):
    return top.index(expected) + 1 if expected in top else 0


def compare(before, after):
    """The clauses whose candidates moved (origin, expected, before, after;
    None where a side lacks the clause) and the figures of both sides."""
    moved = []
    for origin in list(before) + [o for o in after if o not in before]:
        old, new = before.get(origin), after.get(origin)
        if old != new:
            moved.append((origin, (old or new)[0], old[1] if old else None, new[1] if new else None))
    figures = {}
    for side, rows in (("before", before), ("after", after)):
        ranks = [rank(expected, top) for expected, top in rows.values()]
        figures[side] = (len(ranks), sum(r == 1 for r in ranks), sum(r >= 1 for r in ranks))
    won = sum(1 for o, e, old, new in moved if new and rank(e, new) == 1 and not (old and rank(e, old) == 1))
    lost = sum(1 for o, e, old, new in moved if old and rank(e, old) == 1 and not (new and rank(e, new) == 1))
    figures["won"], figures["lost"] = won, lost
    return moved, figures


def figures_line(mode, figures):
    n0, top1_0, top5_0 = figures["before"]
    n1, top1_1, top5_1 = figures["after"]
    return (f"{MODE_NAMES[mode]}: top-1 {top1_0} -> {top1_1} of {n1} (+{figures['won']} / -{figures['lost']}), "
            f"top-5 {top5_0} -> {top5_1}" + ("" if n0 == n1 else f" (the expected file holds {n0} clauses)"))


def sha256(path):
    digest = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


def run_header(bench, dictionary, mode, clauses):
    header = [("golden", "conversion"), ("clauses", str(len(clauses))), ("budget", "deterministic"), ("mode", mode),
              ("dict_sc.db", sha256(dictionary))]
    model = os.path.join(os.path.dirname(bench), "char_lm", "char_lm.onnx")
    if mode == "char_lm" and os.path.exists(model):
        header.append(("char_lm.onnx", sha256(model)))
    return header


def run_bench(bench, dictionary, sample_path, mode):
    with tempfile.TemporaryDirectory(prefix="kx_golden_") as work:
        per_clause = os.path.join(work, "per_clause.tsv")
        command = [bench, sample_path, "--dict", dictionary, "--budget", "deterministic",
                   "--per-clause", per_clause] + MODES[mode]
        result = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        if result.returncode != 0:
            raise GoldenError(f"{' '.join(command)} failed ({result.returncode}):\n{result.stdout}")
        with open(per_clause, encoding="utf-8") as f:
            return parse_per_clause(f.read())


def run_modes(args, modes, clauses, sample_path):
    """Runs the benchmark once per mode, side by side."""
    results, errors = {}, []

    def one(mode):
        try:
            results[mode] = golden_rows(clauses, run_bench(args.bench, args.dict, sample_path, mode))
        except GoldenError as e:
            errors.append(f"{MODE_NAMES[mode]}: {e}")

    threads = [threading.Thread(target=one, args=(mode,)) for mode in modes]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    if errors:
        raise GoldenError("\n".join(errors))
    return results


def report_moved(mode, moved):
    for origin, expected, old, new in moved:
        show = lambda top: "(no line)" if top is None else " | ".join(top) or "(nothing)"
        print(f"  {MODE_NAMES[mode]}, {origin} {expected}: {show(old)}  ->  {show(new)}")


def check_or_update(args, update):
    sample_path = os.path.join(args.golden, "clauses.tsv")
    for path, what in ((args.bench, "the conversion benchmark"), (args.dict, "the base dictionary")):
        if not os.path.exists(path):
            raise GoldenError(f"{path} is missing ({what}; scripts/check-conversion builds both)")
    clauses = read_sample(sample_path)
    modes = list(MODES) if args.mode == "both" else [args.mode]
    results = run_modes(args, modes, clauses, sample_path)
    failed = False
    for mode in modes:
        path = os.path.join(args.golden, f"expected_{mode}.tsv")
        header, before = ({}, {})
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                header, before = parse_golden(f.read())
        moved, figures = compare(before, results[mode])
        print(figures_line(mode, figures) + f"; {len(moved)} clauses moved")
        if update:
            with open(path, "w", encoding="utf-8") as f:
                f.write(format_golden(results[mode], run_header(args.bench, args.dict, mode, clauses)))
            continue
        for key, value in run_header(args.bench, args.dict, mode, clauses):
            if key in ("dict_sc.db", "char_lm.onnx") and header.get(key) not in (None, value):
                print(f"  note: {key} is not the one the expected output was made with")
        if moved:
            failed = True
            report_moved(mode, moved)
    if failed:
        print("The candidates of these clauses moved. If the change means them to, run "
              "scripts/check-conversion --update and commit the expected files with the figures above.")
    return 1 if failed else 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["check", "update", "sample"])
    parser.add_argument("--bench", help="the kx_conversion_bench program (of an optimised tree)")
    parser.add_argument("--dict", help="the simplified base dictionary, dict_sc.db")
    parser.add_argument("--golden", default=DEFAULT_GOLDEN, help="the folder of the sample and the expected files")
    parser.add_argument("--mode", default="both", choices=["both"] + list(MODES))
    parser.add_argument("--dev-dir", help="the folder of the dev files (for sample)")
    args = parser.parse_args(argv[1:])
    try:
        if args.command == "sample":
            if not args.dev_dir:
                parser.error("sample needs --dev-dir")
            lines = sample_clauses(args.dev_dir)
            steps = ", ".join(f"every {step}th of {name}" for name, step in SAMPLE)
            with open(os.path.join(args.golden, "clauses.tsv"), "w", encoding="utf-8") as f:
                f.write(f"# The conversion check's sample: {steps}, from its first clause on "
                        "(bench/conversion/kx_conversion_golden.py sample).\n"
                        "#typed\tsyllables\texpected\tsource\torigin\n" + "\n".join(lines) + "\n")
            print(f"{len(lines)} clauses")
            return 0
        if not args.bench or not args.dict:
            parser.error(f"{args.command} needs --bench and --dict")
        return check_or_update(args, args.command == "update")
    except GoldenError as e:
        print(e)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
