#!/usr/bin/python3
"""Builds small character models in the bridge's runtime form for the tests.

    kx_make_char_lm.py model OUT_DIR --chars TEXT [--layers N] [--heads H]
        [--head-size D] [--max-tokens T] [--seed S] [--bias id=value,...]
        [--zero-output] [--row-input] [--hidden-io] [--tied] [--token-rows]
        [--variant NAME]
    kx_make_char_lm.py op OUT_FILE --heads H [--num-heads-attr N]
    kx_make_char_lm.py batch LIST_FILE   (one "model ..." or "op ..." per line)

A model is embedding -> (qkv projection -> TrieAttention -> projection,
added back) per layer -> output projection -> log-softmax. With
--zero-output the output projection is zero, so every row is the
log-softmax of the output bias (all equal without --bias). With --row-input
the graph takes a last input `rows` and computes the output for those new
tokens only, as the shipped model's graph does. With --hidden-io (and
--row-input) it also takes a last input `given_hidden` of states given back,
whose rows follow the new tokens' in the row input, and gives the new tokens'
states as a last output `hidden`, as the shipped graph does. With --tied the
output projection is the embedding's transpose. With --token-rows the first
input is `token_rows` (float [1, T, width]), the new tokens' rows of the
embedding, instead of their ids, as the shipped graph takes them. "op" writes a
graph of one TrieAttention node. Variants break one thing a loader checks.
"""
import argparse
import shlex
import struct
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper, numpy_helper


def tensor(name, array):
    return numpy_helper.from_array(np.asarray(array, dtype=np.float32), name)


def write_vocab(path, chars, max_tokens):
    cps = [ord(c) for c in chars]
    with open(path, "wb") as f:
        f.write(b"VIRELM01")
        f.write(struct.pack("<III", len(cps), max_tokens, len(cps) + 2))
        for cp in cps:
            f.write(struct.pack("<I", cp))


def finish(graph, path, metadata="new_tokens"):
    model = helper.make_model(
        graph, opset_imports=[helper.make_opsetid("", 13), helper.make_opsetid("virelune", 1)])
    model.ir_version = 8
    if metadata is not None:
        helper.set_model_props(model, {"virelune_lm_cache": metadata})
    onnx.save(model, path)


def build_model(args):
    chars = args.chars
    v = len(chars) + 2
    h, d = args.heads, args.head_size
    e = h * d
    rng = np.random.default_rng(args.seed)
    scale = args.scale

    def rand(*shape):
        return rng.normal(0.0, scale, size=shape)

    names = ["ids", "positions", "attention_mask"]
    if args.variant == "bad-mask-name":
        names[2] = "mask"
    inputs = [
        helper.make_tensor_value_info(names[0], TensorProto.INT64, [1, "T"]),
        helper.make_tensor_value_info(names[1], TensorProto.INT64, [1, "T"]),
        helper.make_tensor_value_info(names[2], TensorProto.INT32, [1, "T", "S"]),
    ]
    out_v = v + 1 if args.variant == "bad-vocab-dim" else v
    outputs = [helper.make_tensor_value_info("logp_all", TensorProto.FLOAT, [1, "T", out_v])]
    emb_name = "emb_words" if args.variant == "renamed-emb" else "emb"
    emb = rand(v, e)
    inits = [tensor("pos", rand(args.max_tokens, e))]
    nodes = []
    if args.variant == "double-emb":
        # Stored in double precision, cast to single in the graph.
        inits.append(numpy_helper.from_array(np.asarray(emb, dtype=np.float64), "emb"))
        emb_name = "emb_single"
        nodes.append(helper.make_node("Cast", ["emb"], [emb_name], to=TensorProto.FLOAT))
    else:
        inits.append(tensor(emb_name, emb))
    if args.token_rows:
        inputs[0] = helper.make_tensor_value_info("token_rows", TensorProto.FLOAT, [1, "T", e])
        x_tok = "token_rows"
    else:
        nodes.append(helper.make_node("Gather", [emb_name, names[0]], ["x_tok"]))
        x_tok = "x_tok"
    nodes += [
        helper.make_node("Gather", ["pos", names[1]], ["x_pos"]),
        helper.make_node("Add", [x_tok, "x_pos"], ["x0"]),
    ]
    x = "x0"
    for i in range(args.layers):
        inputs.append(helper.make_tensor_value_info(f"past_{i}", TensorProto.FLOAT, [2, 1, h, "P", d]))
        outputs.append(helper.make_tensor_value_info(f"present_{i}", TensorProto.FLOAT, [2, 1, h, "T", d]))
        inits += [tensor(f"wqkv_{i}", rand(e, 3 * e)), tensor(f"wo_{i}", rand(e, e))]
        nodes += [
            helper.make_node("MatMul", [x, f"wqkv_{i}"], [f"qkv_{i}"]),
            helper.make_node("TrieAttention", [f"qkv_{i}", names[2], f"past_{i}"], [f"att_{i}", f"present_{i}"],
                             domain="virelune", num_heads=h),
            helper.make_node("MatMul", [f"att_{i}", f"wo_{i}"], [f"proj_{i}"]),
            helper.make_node("Add", [x, f"proj_{i}"], [f"x{i + 1}"]),
        ]
        x = f"x{i + 1}"
    bias = np.zeros(v)
    if args.bias:
        for item in args.bias.split(","):
            k, val = item.split("=")
            bias[int(k)] = float(val)
    wout = np.zeros((e, v)) if args.zero_output else rand(e, v)
    inits.append(tensor("bout", bias))
    if args.tied:
        nodes.append(helper.make_node("Transpose", [emb_name], ["wout"], perm=[1, 0]))
    else:
        inits.append(tensor("wout", wout))
    if args.row_input:
        # The rows of logp_all are the new tokens the input names.
        inputs.append(helper.make_tensor_value_info("rows", TensorProto.INT64, ["R"]))
        outputs[0] = helper.make_tensor_value_info("logp_all", TensorProto.FLOAT, [1, "R", out_v])
        if args.hidden_io:
            # States given back follow the new tokens' before the rows are taken.
            inputs.append(helper.make_tensor_value_info("given_hidden", TensorProto.FLOAT, [1, "K", e]))
            outputs.append(helper.make_tensor_value_info("hidden", TensorProto.FLOAT, [1, "T", e]))
            nodes += [helper.make_node("Identity", [x], ["hidden"]),
                      helper.make_node("Concat", [x, "given_hidden"], [x + "_known"], axis=1)]
            nodes.append(helper.make_node("Gather", [x + "_known", "rows"], [x + "_rows"], axis=1))
        else:
            nodes.append(helper.make_node("Gather", [x, "rows"], [x + "_rows"], axis=1))
        x = x + "_rows"
    nodes += [
        helper.make_node("MatMul", [x, "wout"], ["logits_raw"]),
        helper.make_node("Add", ["logits_raw", "bout"], ["logits"]),
        helper.make_node("LogSoftmax", ["logits"], ["logp_all"], axis=-1),
    ]
    graph = helper.make_graph(nodes, "char_lm", inputs, outputs, inits)
    metadata = {"no-metadata": None, "other-metadata": "full_sequence"}.get(args.variant, "new_tokens")
    finish(graph, f"{args.out}/char_lm.onnx", metadata)
    write_vocab(f"{args.out}/char_lm_vocab.bin", chars, args.max_tokens)


def build_op(args):
    h = args.heads
    attr = args.num_heads_attr if args.num_heads_attr is not None else h
    inputs = [
        helper.make_tensor_value_info("qkv", TensorProto.FLOAT, [1, "T", "W"]),
        helper.make_tensor_value_info("mask", TensorProto.INT32, [1, "T", "S"]),
        helper.make_tensor_value_info("past", TensorProto.FLOAT, None),
    ]
    outputs = [
        helper.make_tensor_value_info("out", TensorProto.FLOAT, None),
        helper.make_tensor_value_info("present", TensorProto.FLOAT, None),
    ]
    node = helper.make_node("TrieAttention", ["qkv", "mask", "past"], ["out", "present"], domain="virelune",
                            num_heads=attr)
    finish(helper.make_graph([node], "trie_attention", inputs, outputs), args.out)


def parse(argv):
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["model", "op", "batch"])
    parser.add_argument("out")
    parser.add_argument("--chars", default="")
    parser.add_argument("--layers", type=int, default=1)
    parser.add_argument("--heads", type=int, default=2)
    parser.add_argument("--head-size", type=int, default=8)
    parser.add_argument("--max-tokens", type=int, default=64)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--scale", type=float, default=0.5)
    parser.add_argument("--bias", default="")
    parser.add_argument("--zero-output", action="store_true")
    parser.add_argument("--row-input", action="store_true")
    parser.add_argument("--hidden-io", action="store_true")
    parser.add_argument("--tied", action="store_true")
    parser.add_argument("--token-rows", action="store_true")
    parser.add_argument("--variant", default="")
    parser.add_argument("--num-heads-attr", type=int)
    return parser.parse_args(argv)


def build(args):
    if args.kind == "model":
        build_model(args)
    elif args.kind == "op":
        build_op(args)
    else:
        # Many graphs for one start of the interpreter.
        with open(args.out, encoding="utf-8") as f:
            for line in f:
                if line.strip():
                    build(parse(shlex.split(line)))


def main():
    build(parse(sys.argv[1:]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
