#!/usr/bin/python3
"""Checks of the character model's training sequences and file writers that
need no torch: the repair sequence is the input the repair host builds, the
learnt targets, the packing and the vocabulary header; with torch present,
the training loss against plain cross entropy."""
import os
import random
import struct
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import train_char_lm as t  # noqa: E402
from testing.clause_file import HEADER, write_clause_file  # noqa: E402

CLAUSES = [("train", "d1", "安装系统"), ("train", "d1", "系统设置"), ("train", "d2", "西安"),
           ("valid", "d3", "先")]
READINGS = [(["an", "zhuang", "xi", "tong"], "安装系统"), (["xi", "tong", "she", "zhi"], "系统设置"),
            (["xi", "an"], "西安"), (["xian"], "先")]


class SequencesTest(unittest.TestCase):
    def setUp(self):
        self.tables = t.build_tables(CLAUSES, READINGS, 1)
        self.tok = t.Tokens(self.tables)

    def test_vocabulary_reserves_the_repair_symbols_and_keeps_frequent_characters(self):
        cps = self.tables["code_points"]
        self.assertEqual(cps[:2], [t.SEP, t.DRAFT])
        self.assertEqual(self.tables["syllables"], sorted(self.tables["syllables"]))
        self.assertIn(t.SYLLABLE_BASE + len(self.tables["syllables"]) - 1, cps)
        chars = "".join(chr(c) for c in cps[3 + len(self.tables["syllables"]):])
        self.assertEqual(chars, "安系统置装西设")  # most frequent first, ties by code point
        self.assertNotIn(ord("先"), cps)  # validation text is not counted
        self.assertEqual(self.tok.text("先"), [t.UNKNOWN])
        self.assertEqual(self.tables["homophones"]["xi"], ["系", "西"])

    def test_repair_sequence_is_the_hosts_model_input_then_the_text(self):
        rows = [(["an", "zhuang"], "安装")]
        [(seq, learn_from)] = t.repair_examples(rows, self.tables, self.tok, random.Random(1), 1.0, 144)
        syl = [self.tok.cp(t.SYLLABLE_BASE + self.tok.syllable_index[s]) for s in ("an", "zhuang")]
        self.assertEqual(seq[0], t.START)
        sep = self.tok.cp(t.SEP)
        first = seq.index(sep)
        self.assertEqual(seq[first + 1:first + 3], syl)
        self.assertEqual(seq[first + 3], self.tok.cp(t.DRAFT))
        self.assertEqual(seq[learn_from], sep)
        self.assertEqual(seq[learn_from + 1:], self.tok.text("安装"))
        targets = t.targets_of(seq, learn_from)
        self.assertEqual(len(targets), len(seq))
        self.assertEqual([x for x in targets if x != -100], self.tok.text("安装"))

    def test_corruption_keeps_length_and_readings(self):
        rng = random.Random(3)
        for _ in range(50):
            draft = t.corrupt("系统设置", ["xi", "tong", "she", "zhi"], self.tables, rng, 1.0)
            self.assertEqual(len(draft), 4)
            self.assertIn(draft[0], self.tables["homophones"]["xi"])

    def test_plain_sequences_join_one_documents_clauses(self):
        ex = t.plain_examples(CLAUSES, self.tok, random.Random(0), 144)
        texts = sorted("".join(chr(self.tables["code_points"][i - 2]) for i in seq[1:]) for seq, _ in ex)
        self.assertEqual(texts, ["安装系统，系统设置", "西安"])
        self.assertTrue(all(seq[0] == t.START and lf == 0 for seq, lf in ex))

    def test_packing_keeps_every_sequence_within_a_row(self):
        rng = random.Random(5)
        ex = [([0] * rng.randint(2, 60), 0) for _ in range(300)]
        rows = t.pack(list(ex), 144, rng)
        self.assertEqual(sum(len(r) for r in rows), 300)
        self.assertTrue(all(sum(len(s) for s, _ in r) <= 144 for r in rows))

    def test_dictionary_characters_join_the_vocabulary_after_the_counted_ones(self):
        tables = t.build_tables(CLAUSES, READINGS, 1, extra_chars="雾笺安\nab", max_chars=2)
        chars = "".join(chr(c) for c in tables["code_points"][3 + len(tables["syllables"]):])
        self.assertEqual(chars, "安系笺雾")  # the two most frequent, then the extra Han ones not yet in

    def test_real_documents_repeat_and_pseudo_text_does_not(self):
        clauses = CLAUSES + [("train", "pseudo-sunpinyin:00000", "系统")]
        ex = t.plain_examples(clauses, self.tok, random.Random(0), 144, real_repeat=3)
        texts = sorted("".join(chr(self.tables["code_points"][i - 2]) for i in seq[1:]) for seq, _ in ex)
        self.assertEqual(texts, ["安装系统，系统设置"] * 3 + ["系统"] + ["西安"] * 3)

    def test_general_text_documents_take_their_own_repeat(self):
        clauses = [("train", "manpages-zh:/a", "安装系统"), ("train", "warzone2100-data:/b", "西安"),
                   ("train", "pseudo-sunpinyin:00000", "系统"), ("valid", "freeciv-data:/c", "先")]
        for general_repeat, want in ((0, 2), (5, 5)):
            ex = t.plain_examples(clauses, self.tok, random.Random(0), 144, real_repeat=2,
                                  general_repeat=general_repeat)
            texts = sorted("".join(chr(self.tables["code_points"][i - 2]) for i in seq[1:]) for seq, _ in ex)
            self.assertEqual(texts, ["安装系统"] * 2 + ["系统"] + ["西安"] * want)

    def test_the_real_split_file_joins_the_validation_splits(self):
        with tempfile.TemporaryDirectory() as d:
            path = write_clause_file(d, HEADER + "xian\txian\t先\tfreecol\n"
                                     "anzhuang\tan'zhuang\t安装\topenttd-data\n", "real.tsv")
            valid = t.add_real_split(t.split_texts(CLAUSES), path)
        self.assertEqual(valid, {"valid": ["先"], "valid-general": [], t.REAL_SPLIT: ["先", "安装"]})
        self.assertEqual(t.add_real_split({"valid": []}, ""), {"valid": []})

    def test_vocabulary_file_header(self):
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "v.bin")
            t.write_vocab(path, [0x4E00, 0xE000], 144)
            data = open(path, "rb").read()
        self.assertEqual(data[:8], b"VIRELM01")
        self.assertEqual(struct.unpack("<IIIII", data[8:28]), (2, 144, 4, 0x4E00, 0xE000))


class HiddenStateGraphTest(unittest.TestCase):
    """The graph edit that gives states back: the output layer reads the new
    tokens' states and the given ones in one list, the edit is made once,
    and a graph without the row input is refused."""

    def graph(self, with_rows=True):
        from onnx import TensorProto, helper, numpy_helper
        import numpy as np
        nodes = [helper.make_node("LayerNormalization", ["x", "g", "b"], ["ln_f_out"], axis=-1)]
        head = "ln_f_out"
        inputs = [helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, "T", 4])]
        if with_rows:
            nodes.append(helper.make_node("Gather", ["ln_f_out", "rows"], ["ln_f_rows"], axis=1))
            inputs.append(helper.make_tensor_value_info("rows", TensorProto.INT64, ["R"]))
            head = "ln_f_rows"
        nodes += [helper.make_node("Transpose", ["emb"], ["emb_t"], perm=[1, 0]),
                  helper.make_node("MatMul", [head, "emb_t"], ["logits"]),
                  helper.make_node("LogSoftmax", ["logits"], ["logp_all"], axis=-1)]
        inits = [numpy_helper.from_array(np.zeros((6, 4), np.float32), "emb"),
                 numpy_helper.from_array(np.ones(4, np.float32), "g"),
                 numpy_helper.from_array(np.zeros(4, np.float32), "b")]
        outputs = [helper.make_tensor_value_info("logp_all", TensorProto.FLOAT, [1, "R", 6])]
        return helper.make_graph(nodes, "g", inputs, outputs, inits)

    def test_the_output_layer_reads_new_and_given_states_in_one_list(self):
        try:
            import onnx
        except ImportError:
            self.skipTest("python3-onnx is not installed")
        g = self.graph()
        self.assertTrue(t.add_hidden_io(g))
        self.assertEqual([i.name for i in g.input][-2:], ["rows", "given_hidden"])
        self.assertEqual([d.dim_value for d in g.input[-1].type.tensor_type.shape.dim][::2], [1, 4])
        self.assertEqual(g.output[-1].name, "hidden")
        by_output = {o: n for n in g.node for o in n.output}
        self.assertEqual(list(by_output["hidden"].input), ["ln_f_out"])
        concat = by_output["ln_f_known"]
        self.assertEqual((concat.op_type, list(concat.input)), ("Concat", ["ln_f_out", "given_hidden"]))
        self.assertEqual(list(by_output["ln_f_rows"].input), ["ln_f_known", "rows"])
        # Each node after the ones it reads.
        made = {i.name for i in g.input} | {i.name for i in g.initializer}
        for n in g.node:
            self.assertTrue(set(n.input) <= made, n.name)
            made |= set(n.output)
        self.assertFalse(t.add_hidden_io(g))
        self.assertEqual(sum(n.op_type == "Concat" for n in g.node), 1)
        onnx.checker.check_model(onnx.helper.make_model(g))

    def test_a_graph_without_the_row_input_is_refused(self):
        try:
            import onnx  # noqa: F401
        except ImportError:
            self.skipTest("python3-onnx is not installed")
        with self.assertRaises(SystemExit):
            t.add_hidden_io(self.graph(with_rows=False))


class TokenRowsGraphTest(unittest.TestCase):
    """The graph edit that feeds the tokens' rows: the first input becomes
    token_rows and reaches what the gathered rows reached, the output layer
    keeps the embedding, and the edit is made once."""

    def graph(self, emb_type=None):
        from onnx import TensorProto, helper, numpy_helper
        import numpy as np
        inputs = [helper.make_tensor_value_info("ids", TensorProto.INT64, [1, "T"]),
                  helper.make_tensor_value_info("positions", TensorProto.INT64, [1, "T"])]
        nodes = [helper.make_node("Gather", ["emb", "ids"], ["x_tok"]),
                 helper.make_node("Gather", ["pos", "positions"], ["x_pos"]),
                 helper.make_node("Add", ["x_tok", "x_pos"], ["x0"]),
                 helper.make_node("Transpose", ["emb"], ["emb_t"], perm=[1, 0]),
                 helper.make_node("MatMul", ["x0", "emb_t"], ["logits"])]
        emb = np.arange(24, dtype=np.float32).reshape(6, 4)
        inits = [numpy_helper.from_array(emb.astype(emb_type) if emb_type else emb, "emb"),
                 numpy_helper.from_array(np.ones((8, 4), np.float32), "pos")]
        outputs = [helper.make_tensor_value_info("logits", TensorProto.FLOAT, [1, "T", 6])]
        return helper.make_graph(nodes, "g", inputs, outputs, inits)

    def test_the_first_input_is_the_rows_and_the_output_layer_keeps_the_embedding(self):
        try:
            import onnx
        except ImportError:
            self.skipTest("python3-onnx is not installed")
        g = self.graph()
        self.assertTrue(t.add_token_rows_input(g))
        self.assertEqual([i.name for i in g.input], ["token_rows", "positions"])
        dims = g.input[0].type.tensor_type.shape.dim
        self.assertEqual((dims[0].dim_value, dims[1].dim_param, dims[2].dim_value), (1, "T", 4))
        by_output = {o: n for n in g.node for o in n.output}
        self.assertEqual(list(by_output["x0"].input), ["token_rows", "x_pos"])
        self.assertEqual(list(by_output["emb_t"].input), ["emb"])
        self.assertFalse(any(n.op_type == "Gather" and "emb" in n.input for n in g.node))
        self.assertEqual(sorted(i.name for i in g.initializer), ["emb", "pos"])
        self.assertFalse(t.add_token_rows_input(g))
        onnx.checker.check_model(onnx.helper.make_model(g))

    def test_an_embedding_not_in_single_precision_is_refused(self):
        try:
            import numpy as np
        except ImportError:
            self.skipTest("numpy is not installed")
        try:
            import onnx  # noqa: F401
        except ImportError:
            self.skipTest("python3-onnx is not installed")
        with self.assertRaises(SystemExit):
            t.add_token_rows_input(self.graph(np.float16))


class UntilTest(unittest.TestCase):
    def test_a_clock_time_is_the_next_one_to_come(self):
        import time

        def at(day, hh, mm):
            return time.mktime((2026, 12, day, hh, mm, 0, 0, 0, -1))
        for now, clock, minutes in [
            (at(19, 10, 0), "12:30", 150),        # later today
            (at(19, 23, 7), "00:20", 73),         # after midnight: tomorrow, not gone
            (at(31, 23, 50), "00:15", 25),        # into the next month and year
            (at(19, 12, 30), "12:29", 24 * 60 - 1),
        ]:
            self.assertAlmostEqual(t.seconds_until(clock, now) / 60, minutes, places=6, msg=(clock, minutes))

class ScheduleTest(unittest.TestCase):
    def test_warm_up_then_cosine_to_a_tenth_counted_from_the_schedules_start(self):
        peak, warmup = 1e-4, 100
        whole = (0, 0.0, 3600.0)
        resumed = (2343, 3480.0, 3480.0 + 4200.0)  # a checkpoint of 58 minutes, 70 more
        for (start_step, start_s, budget), step, elapsed, share in [
            (whole, 0, 0.0, 0.01),                 # first step of the warm-up
            (whole, 49, 0.0, 0.5),
            (whole, 99, 0.0, 1.0),                 # warmed up: the peak
            (whole, 500, 1800.0, 0.55),            # half the time: half-way down the cosine
            (whole, 900, 3600.0, 0.1),             # the end: a tenth
            (whole, 950, 4000.0, 0.1),             # past the budget it stays there
            (resumed, 2343, 3480.0, 0.01),         # the resumed run warms up again
            (resumed, 2442, 3480.0, 1.0),
            (resumed, 3000, 3480.0 + 2100.0, 0.55),
            (resumed, 4000, 3480.0 + 4200.0, 0.1),
        ]:
            self.assertAlmostEqual(t.learning_rate(peak, warmup, step, elapsed, budget, start_step, start_s),
                                   peak * share, delta=peak * 1e-3, msg=(start_step, step, elapsed))

    def test_going_on_with_a_longer_budget_jumps_while_a_new_schedule_starts_low(self):
        end_of_last = t.learning_rate(3e-4, 200, 2342, 3480.0, 3480.0)
        self.assertAlmostEqual(end_of_last, 3e-5)
        self.assertGreater(t.learning_rate(3e-4, 200, 2343, 3480.0, 7680.0), 5 * end_of_last)
        self.assertLess(t.learning_rate(1e-4, 100, 2343, 3480.0, 7680.0, 2343, 3480.0), end_of_last)


    def test_a_resumed_run_keeps_the_schedule_it_was_on(self):
        try:
            import torch
        except ImportError:
            self.skipTest("no torch")
        with tempfile.TemporaryDirectory() as d:
            data, work = os.path.join(d, "data"), os.path.join(d, "work")
            os.makedirs(data)
            with open(os.path.join(data, "clauses.tsv"), "w", encoding="utf-8") as f:
                f.writelines(f"{s}\t{doc}\t{text}\n" for s, doc, text in CLAUSES * 4)
            write_clause_file(data, HEADER + "".join(f"{''.join(syl)}\t{chr(39).join(syl)}\t{text}\td1\n"
                                                     for syl, text in READINGS), "train.tsv")

            def run(*more):
                args = t.parse_args(["train", "--data", data, "--work", work, "--max-steps", "2", "--layers", "1",
                                     "--width", "8", "--heads", "2", "--max-tokens", "16", "--batch", "2",
                                     "--threads", "1", "--min-count", "1", *more])
                self.assertEqual(t.train(args), 0)
                ck = torch.load(os.path.join(work, "checkpoint.pt"))
                return ck["step"], ck["seconds"], ck["schedule"]
            self.assertEqual(run()[2], [0, 0.0])                  # a new run: the schedule of all its minutes
            self.assertEqual(run("--resume")[2], [0, 0.0])        # resumed: the same schedule goes on
            step, seconds, _ = run("--resume")
            _, _, started = run("--resume", "--new-schedule")     # a schedule of its own from here
            self.assertEqual(started, [step, seconds])
            self.assertEqual(run("--resume")[2], started)         # and resuming that run again keeps it


class ChunkedLossTest(unittest.TestCase):
    def test_value_and_gradients_are_cross_entropys_over_several_blocks(self):
        try:
            import torch
            import torch.nn.functional as F
        except ImportError:
            self.skipTest("no torch")
        gen = torch.Generator().manual_seed(3)
        rows = t.LOSS_CHUNK * 2 + 37  # two whole blocks and a short one
        h = torch.randn(rows, 16, generator=gen, dtype=torch.float64, requires_grad=True)
        w = torch.randn(50, 16, generator=gen, dtype=torch.float64, requires_grad=True)
        b = torch.randn(50, generator=gen, dtype=torch.float64, requires_grad=True)
        targets = torch.randint(0, 50, (rows,), generator=gen)
        got = t.chunked_softmax_loss(h, w, b, targets) * 3.0
        got.backward()
        mine = [x.grad.clone() for x in (h, w, b)]
        for x in (h, w, b):
            x.grad = None
        want = F.cross_entropy(h @ w.t() + b, targets) * 3.0
        want.backward()
        self.assertAlmostEqual(got.item(), want.item(), places=10)
        for g, x in zip(mine, (h, w, b)):
            self.assertTrue(torch.allclose(g, x.grad, atol=1e-12))

    def test_the_models_loss_skips_unlearnt_positions(self):
        try:
            import torch
            import torch.nn.functional as F
        except ImportError:
            self.skipTest("no torch")
        torch.manual_seed(5)
        model = t.make_model(30, 12, 1, 8, 2, 0.0)
        tokens = torch.randint(0, 30, (3, 12))
        positions = torch.arange(12).expand(3, 12)
        segment = torch.zeros(3, 12, dtype=torch.long)
        targets = torch.randint(0, 30, (3, 12))
        targets[:, :4] = -100
        want = F.cross_entropy(model(tokens, positions, segment).view(-1, 30), targets.view(-1), ignore_index=-100)
        self.assertAlmostEqual(model.loss(tokens, positions, segment, targets).item(), want.item(), places=5)



class GrowTest(unittest.TestCase):
    """A grown model starts from what the trained one computes."""

    def setUp(self):
        try:
            import torch
        except ImportError:
            self.skipTest("no torch")
        self.torch = torch
        torch.manual_seed(7)
        self.old_cfg = {"vocab_size": 40, "max_tokens": 16, "layers": 2, "width": 16, "heads": 2}
        self.old = t.make_model(40, 16, 2, 16, 2, 0.0)
        with torch.no_grad():  # far from the initial values, with stream means away from zero
            for p in self.old.parameters():
                p.add_(torch.randn_like(p) * 0.3)
            self.old.emb.weight.add_(0.5)
        self.old.eval()

    def grown(self, layers, width, heads, seed=1):
        cfg = dict(self.old_cfg, layers=layers, width=width, heads=heads)
        model = t.make_model(40, 16, layers, width, heads, 0.0)
        model.load_state_dict(t.grown_state(self.old.state_dict(), self.old_cfg, cfg, seed))
        model.eval()
        return model

    def test_grown_models_give_the_old_log_probabilities(self):
        torch = self.torch
        tokens = torch.randint(0, 40, (3, 16))
        positions = torch.tensor([list(range(9)) + list(range(7))] * 3)
        segment = torch.tensor([[0] * 9 + [1] * 7] * 3)  # two packed sequences a row
        with torch.no_grad():
            want = torch.log_softmax(self.old(tokens, positions, segment), -1)
            # (layers, width, heads): deeper only, wider only (a head more), both
            for shape in [(2, 16, 2), (3, 16, 2), (2, 24, 3), (4, 32, 4)]:
                got = torch.log_softmax(self.grown(*shape)(tokens, positions, segment), -1)
                # equal up to the layer norms' epsilon, which the wider stream sees scaled
                self.assertLess((got - want).abs().max().item(), 2e-3, shape)

    def test_the_added_parts_can_learn(self):
        torch = self.torch
        model = self.grown(3, 24, 3)
        tokens = torch.randint(0, 40, (2, 16))
        positions = torch.arange(16).expand(2, 16)
        segment = torch.zeros(2, 16, dtype=torch.long)
        model.loss(tokens, positions, segment, torch.randint(0, 40, (2, 16))).backward()
        blocks = model.blocks
        # the writes into the stream that start at zero get gradients: the new heads', the
        # new units' and the added layer's
        self.assertGreater(blocks[0].proj.weight.grad[:16, 16:].abs().sum().item(), 0)
        self.assertGreater(blocks[1].fc2.weight.grad[:16, 64:].abs().sum().item(), 0)
        self.assertGreater(blocks[2].proj.weight.grad.abs().sum().item(), 0)
        self.assertGreater(blocks[2].fc2.weight.grad.abs().sum().item(), 0)
        # the new dimensions of the stream differ once their inputs do: no copies that
        # would learn alike
        g = model.emb.weight.grad[:, 16:]
        self.assertGreater((g[:, 0] - g[:, 1]).abs().sum().item(), 0)

    def test_shapes_that_do_not_hold_the_old_model_are_refused(self):
        sd = self.old.state_dict()
        for change in [{"layers": 1}, {"width": 8, "heads": 1}, {"width": 24, "heads": 2},
                       {"vocab_size": 41}, {"max_tokens": 32}]:
            with self.assertRaises(SystemExit, msg=change):
                t.grown_state(sd, self.old_cfg, dict(self.old_cfg, **change))

    def test_grow_writes_a_checkpoint_that_training_resumes(self):
        torch = self.torch
        with tempfile.TemporaryDirectory() as d:
            src, dst = os.path.join(d, "old"), os.path.join(d, "new")
            os.makedirs(src)
            tables = t.build_tables(CLAUSES, READINGS, 1)
            with open(os.path.join(src, "tables.json"), "w", encoding="utf-8") as f:
                import json
                json.dump(tables, f)
            cfg = dict(self.old_cfg, vocab_size=t.Tokens(tables).vocab_size)
            old = t.make_model(cfg["vocab_size"], 16, 2, 16, 2, 0.0)
            torch.save({"model": old.state_dict(), "optimizer": None, "config": cfg, "step": 900,
                        "tokens": 123456, "seconds": 60.0, "epoch": 2}, os.path.join(src, "checkpoint.pt"))
            args = t.parse_args(["grow", "--from", src, "--work", dst, "--layers", "3", "--width", "24",
                           "--heads", "3", "--max-tokens", "16"])
            self.assertEqual(t.grow(args), 0)
            ck = torch.load(os.path.join(dst, "checkpoint.pt"))
            self.assertEqual(ck["config"], dict(cfg, layers=3, width=24, heads=3))
            self.assertEqual((ck["step"], ck["tokens"], ck["seconds"], ck["epoch"]), (0, 123456, 0.0, 2))
            self.assertEqual(ck["grown_from"]["step"], 900)
            model, _, grown_tables, _ = t.load_checkpoint(dst)
            self.assertEqual(grown_tables["code_points"], tables["code_points"])
            with self.assertRaises(SystemExit):  # never over a run already there
                t.grow(args)


if __name__ == "__main__":
    unittest.main()
