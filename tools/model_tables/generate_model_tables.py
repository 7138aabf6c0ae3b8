#!/usr/bin/env python3
"""Turns tree-ensemble dumps into the engine's compiled model tables.

    python3 tools/model_tables/generate_model_tables.py            # every model
    python3 tools/model_tables/generate_model_tables.py long_repair_gate
    python3 tools/model_tables/generate_model_tables.py --check    # CI: fail on a difference
    python3 tools/model_tables/generate_model_tables.py --fits exact_edge other.json  # checks only

For each model named in MODELS the dump tools/model_tables/dumps/<model>.json
is read, checked and written as src/engine/models/<unit>_data.cpp: constant
arrays in the flat layout of TkxGbdtTables (engine/models/kx_gbdt_tables.h).
Beside it goes src/engine/models/<unit>_data.h, the extern declaration of the
tables the .cpp defines; the model's own header includes it.
A trained model replaces the shipped one by replacing its dump and running
this script; no code changes.

Dump format (JSON):

    {
      "model": "long_repair_gate",
      "placeholder": false,
      "trees": [
        {
          "splits": [[feature, threshold, le, gt], ...],
          "leaves": [value, ...]
        },
        ...
      ]
    }

Within a tree, splits are numbered 0..K-1 and leaves 0..K; a child link is a
split number or -(k + 1) for leaf k, the same encoding as the compiled
tables. "feature" is the feature number, or for the long final ranker also
the name of a field of TkxLongFinalRankerFeatures (read from its header, in
record order). "threshold" and leaf values are JSON numbers (17 significant
digits keep a double exact) or C99 hexadecimal strings ("0x1.8p+1").
"placeholder": true allows fewer trees than the trained model has.

Checks (the script stops at the first fault): every tree has the model's K
splits and K + 1 leaves; the root is split 0; splits are numbered in
pre-order and leaves left to right; every split and leaf is reached exactly
once; no path of a trained tree passes more splits than the model's bound
in MAX_DEPTH; every feature number is below the model's feature count, and for the
small scorers the highest one is exactly count - 1 (the scorer's count test
then keeps every read inside the caller's vector); thresholds and leaves are
finite; the long final ranker's thresholds are +/-1.0000000180025095e-35 or
the next double above an integer or half-integer. The script prints the
counts it wrote.

The exact-edge count tables come from dumps/exact_edge_counts.json:

    {"pair": [[hash, count, total], ...], "key": [[hash, count], ...],
     "text": [[hash, count], ...]}

with hashes as unsigned 64-bit integers or "0x..." strings; rows must be
strictly ascending by hash (unsigned), counts at least 1, totals at least
their counts. They are written to
src/engine/models/kx_long_exact_edge_counts_data.cpp, declared by
src/engine/models/kx_long_exact_edge_counts_data.h (TkxExactEdgeCountTables
itself is defined in kx_long_exact_edge_lattice_ranker_model.h).
"""

import json
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
MODELS_DIR = os.path.join(ROOT, "src", "engine", "models")
DUMPS_DIR = os.path.join(HERE, "dumps")
ZERO_SPLIT = 1.0000000180025095e-35

# name: (unit, splits per tree, feature count, minimum is the count,
#        integral thresholds, trained tree count)
MODELS = {
    "one_key_completion": ("kx_one_key_completion_gbdt", 14, 22, True, False, 600),
    "tab_continuation": ("kx_tab_continuation_gbdt", 6, 25, True, False, 900),
    "short_context": ("kx_short_context_gbdt", 14, 28, True, False, 400),
    "long_choice": ("kx_long_choice_gbdt", 14, 49, True, False, 500),
    "short_context_detail": ("kx_short_context_detail_gbdt", 22, 36, True, False, 450),
    "short_with_context": ("kx_short_with_context_gbdt", 22, 28, True, False, 450),
    "long_repair_gate": ("kx_long_repair_gate_gbdt", 6, 23, True, False, 200),
    "long_choice_gate": ("kx_long_choice_gate_gbdt", 6, 43, True, False, 200),
    "exact_edge": ("kx_long_exact_edge_lattice_ranker_model", 30, 14, False, False, 128),
    "long_final_ranker": ("kx_long_complete_pool_ranker_model", 30, 89, False, True, 471),
}

# The longest root-to-leaf path a trained tree of the model may have, in
# splits (models without an entry have no bound of their own).
MAX_DEPTH = {"exact_edge": 8, "long_final_ranker": 17}


class DumpError(Exception):
    pass


def ranker_fields():
    path = os.path.join(MODELS_DIR, "kx_long_ranker_features.h")
    with open(path, encoding="utf-8") as f:
        text = f.read()
    def record(name):
        body = text[text.index(f"struct {name} {{"):]
        return body[:body.index("};")]

    # A field of a nested record (`TkxWordLmBoundaryFeatures word_lm;`) stands
    # for its fields, named `word_lm_<field>` as the trainers' columns are.
    nested = {"TkxWordLmBoundaryFeatures": re.findall(
        r"^\s*(?:std::int32_t|std::int64_t|bool)\s+(\w+)\s*=", record("TkxWordLmBoundaryFeatures"), re.M)}
    fields = []
    for kind, field in re.findall(r"^\s*(std::int32_t|std::int64_t|bool|Tkx\w+)\s+(\w+)\s*[=;]",
                                  record("TkxLongFinalRankerFeatures"), re.M):
        if kind in nested:
            fields.extend(f"{field}_{inner}" for inner in nested[kind])
        else:
            fields.append(field)
    return fields


def to_double(value, what):
    if isinstance(value, bool):
        raise DumpError(f"{what}: not a number")
    if isinstance(value, str):
        try:
            value = float.fromhex(value)
        except ValueError as exc:
            raise DumpError(f"{what}: {value!r} is not a hexadecimal double") from exc
    if not isinstance(value, (int, float)):
        raise DumpError(f"{what}: not a number")
    value = float(value)
    if not math.isfinite(value):
        raise DumpError(f"{what}: not finite")
    return value


def is_integral_split(threshold):
    if threshold in (ZERO_SPLIT, -ZERO_SPLIT):
        return True
    below = math.nextafter(threshold, -math.inf)
    return (below * 2.0).is_integer() and math.nextafter(below, math.inf) == threshold


def check_tree(index, tree, k, feature_count, integral, field_index, max_depth=None):
    splits = tree.get("splits")
    leaves = tree.get("leaves")
    if not isinstance(splits, list) or not isinstance(leaves, list):
        raise DumpError(f"tree {index}: needs 'splits' and 'leaves'")
    if len(splits) != k or len(leaves) != k + 1:
        raise DumpError(f"tree {index}: {len(splits)} splits and {len(leaves)} leaves, "
                        f"the model has {k} and {k + 1}")
    rows = []
    for n, split in enumerate(splits):
        if not isinstance(split, list) or len(split) != 4:
            raise DumpError(f"tree {index} split {n}: expected [feature, threshold, le, gt]")
        feature, threshold, le, gt = split
        if isinstance(feature, str):
            if feature not in field_index:
                raise DumpError(f"tree {index} split {n}: unknown field {feature!r}")
            feature = field_index[feature]
        if not isinstance(feature, int) or isinstance(feature, bool) or not 0 <= feature < feature_count:
            raise DumpError(f"tree {index} split {n}: feature {feature!r} outside 0..{feature_count - 1}")
        threshold = to_double(threshold, f"tree {index} split {n} threshold")
        if integral and not is_integral_split(threshold):
            raise DumpError(f"tree {index} split {n}: threshold {threshold!r} is neither a zero split "
                            f"nor the next double above an integer or half-integer")
        for link in (le, gt):
            if not isinstance(link, int) or isinstance(link, bool):
                raise DumpError(f"tree {index} split {n}: links must be integers")
        rows.append((feature, threshold, le, gt))
    values = [to_double(v, f"tree {index} leaf {i}") for i, v in enumerate(leaves)]
    # Pre-order walk: splits must be met as 0, 1, 2, ... and leaves as 0, 1, 2, ...
    next_split = 0
    next_leaf = 0
    stack = [(0, 0)]
    while stack:
        link, depth = stack.pop()
        if max_depth is not None and depth > max_depth:
            raise DumpError(f"tree {index}: a path passes {depth} splits, the model's trees have at most {max_depth}")
        if link < 0:
            if -1 - link != next_leaf:
                raise DumpError(f"tree {index}: leaf {-1 - link} met where leaf {next_leaf} belongs "
                                f"(leaves must be numbered left to right, each reached once)")
            next_leaf += 1
            continue
        if link != next_split:
            raise DumpError(f"tree {index}: split {link} met where split {next_split} belongs "
                            f"(splits must be numbered in pre-order, each reached once)")
        next_split += 1
        stack.append((rows[link][3], depth + 1))
        stack.append((rows[link][2], depth + 1))
    if next_split != k or next_leaf != k + 1:
        raise DumpError(f"tree {index}: only {next_split} splits and {next_leaf} leaves are reachable")
    return rows, values


def cpp_double(v):
    text = repr(v)
    if "e" not in text and "." not in text and "inf" not in text:
        text += ".0"
    return text


# With --check nothing is written: each generated file is compared with the
# one in the tree and every difference is listed.
CHECK = False
DIFFERENCES = []


def stored_text(path):
    """The file's text with its line ends as stored; None when it cannot be read."""
    try:
        with open(path, encoding="utf-8", newline="") as f:
            return f.read()
    except OSError:
        return None


def write_text(path, text):
    with open(path, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)


def write_lines(path, lines):
    text = "\n".join(lines) + "\n"
    if CHECK:
        if stored_text(path) != text:
            DIFFERENCES.append(os.path.relpath(path, ROOT))
        return
    write_text(path, text)


def emit_array(out, ctype, name, values, per_line, storage="const"):
    out.append(f"{storage} {ctype} {name}[] = {{")
    for i in range(0, len(values), per_line):
        out.append("    " + ", ".join(values[i:i + per_line]) + ",")
    out.append("};")


def check_dump(name, dump, path):
    """Every check of one model's dump; the checked trees as (rows, values)."""
    _, k, feature_count, minimum_is_count, integral, trained_trees = MODELS[name]
    if dump.get("model") != name:
        raise DumpError(f"{path}: 'model' is {dump.get('model')!r}, expected {name!r}")
    trees = dump.get("trees")
    if not isinstance(trees, list) or not trees:
        raise DumpError(f"{path}: no trees")
    placeholder = bool(dump.get("placeholder", False))
    if not placeholder and len(trees) != trained_trees:
        raise DumpError(f"{path}: {len(trees)} trees, the trained model has {trained_trees}")
    fields = ranker_fields() if name == "long_final_ranker" else []
    if name == "long_final_ranker" and len(fields) != feature_count:
        raise DumpError(f"TkxLongFinalRankerFeatures has {len(fields)} fields, expected {feature_count}")
    field_index = {f: i for i, f in enumerate(fields)}
    checked = [check_tree(t, tree, k, feature_count, integral, field_index,
                          None if placeholder else MAX_DEPTH.get(name)) for t, tree in enumerate(trees)]
    highest = max((row[0] for rows, _ in checked for row in rows), default=-1)
    if minimum_is_count and highest + 1 != feature_count:
        raise DumpError(f"{path}: the highest feature read is {highest}; the scorer's minimum of "
                        f"{feature_count} must be the highest feature read plus one")
    return checked


def generate_model(name):
    unit, k = MODELS[name][:2]
    path = os.path.join(DUMPS_DIR, name + ".json")
    with open(path, encoding="utf-8") as f:
        dump = json.load(f)
    placeholder = bool(dump.get("placeholder", False))
    checked = check_dump(name, dump, path)
    trees = dump["trees"]

    roots, features, thresholds, next_le, next_gt, leaves = [], [], [], [], [], []
    highest = -1
    for t, (rows, values) in enumerate(checked):
        base_node = t * k
        base_leaf = t * (k + 1)
        roots.append(str(base_node))
        for feature, threshold, le, gt in rows:
            highest = max(highest, feature)
            features.append(str(feature))
            thresholds.append(cpp_double(threshold))
            next_le.append(str(le + base_node if le >= 0 else le - base_leaf))
            next_gt.append(str(gt + base_node if gt >= 0 else gt - base_leaf))
        leaves.extend(cpp_double(v) for v in values)
    minimum = highest + 1

    prefix = f"kx_{name}"
    banner = [
        "// Generated by tools/model_tables/generate_model_tables.py from",
        f"// tools/model_tables/dumps/{name}.json. Do not edit; replace the dump and rerun.",
    ]
    header = ["#pragma once"] + banner + [
        "#include \"engine/models/kx_gbdt_tables.h\"",
        "",
        "namespace kx {",
        "",
        f"extern const TkxGbdtTables {prefix}_tables;",
        "",
        "}  // namespace kx",
    ]
    out = banner + [
        f"#include \"engine/models/{unit}_data.h\"",
        "",
        "#include <cstdint>",
        "",
        "namespace kx {",
        "",
        "namespace {",
        "",
    ]
    emit_array(out, "std::int32_t", f"{prefix}_roots", roots, 16)
    emit_array(out, "std::uint8_t", f"{prefix}_feature", features, 24)
    emit_array(out, "double", f"{prefix}_threshold", thresholds, 4)
    emit_array(out, "std::int32_t", f"{prefix}_next_le", next_le, 16)
    emit_array(out, "std::int32_t", f"{prefix}_next_gt", next_gt, 16)
    emit_array(out, "double", f"{prefix}_leaf", leaves, 4)
    out += [
        "",
        "}  // namespace",
        "",
        f"extern const TkxGbdtTables {prefix}_tables = {{",
        f"    {len(trees)}, {minimum}, {len(trees) * k}, {len(trees) * (k + 1)},",
        f"    {prefix}_roots, {prefix}_feature, {prefix}_threshold,",
        f"    {prefix}_next_le, {prefix}_next_gt, {prefix}_leaf,",
        "};",
        "",
        "}  // namespace kx",
    ]
    write_lines(os.path.join(MODELS_DIR, unit + "_data.h"), header)
    target = os.path.join(MODELS_DIR, unit + "_data.cpp")
    write_lines(target, out)
    kind = "placeholder" if placeholder else "trained"
    print(f"{name}: {len(trees)} trees ({kind}), {len(trees) * k} splits, {len(trees) * (k + 1)} leaves, "
          f"minimum {minimum} features -> {os.path.relpath(target, ROOT)}")


def to_hash(value, what):
    if isinstance(value, str):
        value = int(value, 16) if value.lower().startswith("0x") else int(value)
    if not isinstance(value, int) or isinstance(value, bool) or not 0 <= value < 2 ** 64:
        raise DumpError(f"{what}: not an unsigned 64-bit hash")
    return value


def check_count_table(name, rows, with_total):
    width = 3 if with_total else 2
    checked = []
    previous = -1
    for i, row in enumerate(rows):
        if not isinstance(row, list) or len(row) != width:
            raise DumpError(f"{name} row {i}: expected {width} values")
        h = to_hash(row[0], f"{name} row {i}")
        if h <= previous:
            raise DumpError(f"{name} row {i}: hashes must be strictly ascending")
        previous = h
        counts = row[1:]
        for c in counts:
            if not isinstance(c, int) or isinstance(c, bool) or not 1 <= c <= 2 ** 31 - 1:
                raise DumpError(f"{name} row {i}: counts must be 32-bit integers of at least 1")
        if with_total and counts[1] < counts[0]:
            raise DumpError(f"{name} row {i}: total below count")
        checked.append((h, counts))
    return checked


def generate_counts():
    path = os.path.join(DUMPS_DIR, "exact_edge_counts.json")
    with open(path, encoding="utf-8") as f:
        dump = json.load(f)
    tables = {
        "pair": check_count_table("pair", dump.get("pair", []), True),
        "key": check_count_table("key", dump.get("key", []), False),
        "text": check_count_table("text", dump.get("text", []), False),
    }
    banner = [
        "// Generated by tools/model_tables/generate_model_tables.py from",
        "// tools/model_tables/dumps/exact_edge_counts.json. Do not edit; replace the dump and rerun.",
    ]
    header = ["#pragma once"] + banner + [
        "",
        "namespace kx {",
        "",
        "// Defined in engine/models/kx_long_exact_edge_lattice_ranker_model.h.",
        "struct TkxExactEdgeCountTables;",
        "",
        "extern const TkxExactEdgeCountTables kx_exact_edge_count_tables;",
        "",
        "}  // namespace kx",
    ]
    out = banner + [
        "#include \"engine/models/kx_long_exact_edge_counts_data.h\"",
        "",
        "#include <cstdint>",
        "",
        "#include \"engine/models/kx_long_exact_edge_lattice_ranker_model.h\"",
        "",
        "namespace kx {",
        "",
        "namespace {",
        "",
    ]
    spans = []
    for name, rows in tables.items():
        # An empty table still needs an array to point at; its span is empty.
        hashes = [f"0x{h:016X}ull" for h, _ in rows] or ["0"]
        emit_array(out, "std::uint64_t", f"exact_edge_{name}_hashes", hashes, 4)
        counts = [str(c[0]) for _, c in rows] or ["0"]
        emit_array(out, "std::int32_t", f"exact_edge_{name}_counts", counts, 12)
        if name == "pair":
            totals = [str(c[1]) for _, c in rows] or ["0"]
            emit_array(out, "std::int32_t", "exact_edge_pair_totals", totals, 12)
        spans.append((name, len(rows)))
    out += ["", "}  // namespace", "", "extern const TkxExactEdgeCountTables kx_exact_edge_count_tables = {"]
    n = dict(spans)
    out.append(f"    {{exact_edge_pair_hashes, {n['pair']}}}, {{exact_edge_pair_counts, {n['pair']}}}, "
               f"{{exact_edge_pair_totals, {n['pair']}}},")
    out.append(f"    {{exact_edge_key_hashes, {n['key']}}}, {{exact_edge_key_counts, {n['key']}}},")
    out.append(f"    {{exact_edge_text_hashes, {n['text']}}}, {{exact_edge_text_counts, {n['text']}}},")
    out += ["};", "", "}  // namespace kx"]
    write_lines(os.path.join(MODELS_DIR, "kx_long_exact_edge_counts_data.h"), header)
    target = os.path.join(MODELS_DIR, "kx_long_exact_edge_counts_data.cpp")
    write_lines(target, out)
    print(f"exact_edge_counts: {n['pair']} pair rows, {n['key']} key rows, {n['text']} text rows -> "
          f"{os.path.relpath(target, ROOT)}")


def main(argv):
    global CHECK
    if argv[:1] == ["--fits"]:
        # --fits MODEL FILE: whether that dump passes the model's checks (nothing is written).
        name, path = argv[1:3]
        try:
            with open(path, encoding="utf-8") as f:
                check_dump(name, json.load(f), path)
        except DumpError as exc:
            sys.exit(f"{name}: {exc}")
        return
    if "--check" in argv:
        CHECK = True
        argv = [a for a in argv if a != "--check"]
    names = argv or list(MODELS) + ["exact_edge_counts"]
    try:
        for name in names:
            if name == "exact_edge_counts":
                generate_counts()
            elif name in MODELS:
                generate_model(name)
            else:
                raise DumpError(f"unknown model {name!r}; known: {', '.join(MODELS)}, exact_edge_counts")
    except DumpError as exc:
        sys.exit(f"error: {exc}")
    if CHECK and DIFFERENCES:
        sys.exit("error: generated tables differ from their dumps (run "
                 "tools/model_tables/generate_model_tables.py and commit): " + ", ".join(DIFFERENCES))


if __name__ == "__main__":
    main(sys.argv[1:])
