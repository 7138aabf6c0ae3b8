// Makes the calls of a character-model call log (kx_conversion_bench
// --lm-calls FILE) again, in their order, through the host's character model
// and pinyin repair opened on a model folder of choice, and times each call:
// the same calls, with the same arguments and the memo filled the same way,
// on two models or two builds of the bridge. Nothing of the engine runs, so
// the figures are the model's cost alone.
//
//   kx_lm_call_replay_bench CALLS.tsv [--model DIR] [--against DIR] [--repeat N] [--lm-threads N] [--cpu-time]
//
// --model: a model folder holding char_lm.onnx, char_lm_vocab.bin,
// pinyin_readings.json and runtime_manifest.json (default: the char_lm beside
// this program); the call's answers are compared with the log's. --against
// names a second model folder that takes every call too, right after the
// first (then before it, in turn), so that two models are timed in the same
// moments of a loaded machine; a table for each. --repeat
// replays the whole log N times (default 1); the figures are of every pass.
// --cpu-time times each call by the processor time of this thread (the model
// runs on it with one thread) instead of the clock on the wall, which on a
// loaded machine also counts the time other processes held the core.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "conversion/kx_conversion_metrics.h"
#include "conversion/kx_lm_call_record.h"
#include "host/kx_char_lm_host.h"
#include "host/kx_lm_repair_host.h"
#include "platform/kx_known_folders.h"

namespace kx {
namespace {

struct TkxReplayOptions {
  std::string log_path;
  std::string model_dir;
  std::string against_dir;
  std::int32_t repeat = 1;
  std::int32_t threads = 1;
  bool cpu_time = false;
};

const char* const kUsage =
    "usage: kx_lm_call_replay_bench CALLS.tsv [--model DIR] [--against DIR] [--repeat N] [--lm-threads N]\n"
    "                               [--cpu-time]\n";

bool parse_options(int argc, char** argv, TkxReplayOptions& o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--model" && has_value) {
      o.model_dir = argv[++i];
    } else if (arg == "--against" && has_value) {
      o.against_dir = argv[++i];
    } else if (arg == "--repeat" && has_value) {
      o.repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--lm-threads" && has_value) {
      o.threads = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--cpu-time") {
      o.cpu_time = true;
    } else if (!arg.empty() && arg[0] != '-' && o.log_path.empty()) {
      o.log_path = arg;
    } else {
      return false;
    }
  }
  return !o.log_path.empty();
}

// A program folder whose libraries are this program's and whose char_lm is
// the chosen model folder (the hosts load both from one folder). Removed at
// the end.
class TkxReplayFolder {
 public:
  bool make(const std::string& model_dir, std::int32_t index, std::string& error) {
    const std::filesystem::path bin = program_dir();
    if (model_dir.empty()) {
      m_path = bin;
      return true;
    }
    m_path = std::filesystem::temp_directory_path() /
             ("kx_lm_replay_" + std::to_string(::getpid()) + "_" + std::to_string(index));
    m_owned = true;
    std::error_code failed;
    std::filesystem::remove_all(m_path, failed);
    std::filesystem::create_directories(m_path, failed);
    for (const char* name : {"virelune_pinyin_transformer_ort.so", "libonnxruntime.so.1"})
      if (!failed) std::filesystem::create_symlink(bin / name, m_path / name, failed);
    if (!failed)
      std::filesystem::create_directory_symlink(std::filesystem::absolute(model_dir), m_path / "char_lm", failed);
    if (failed) error = "cannot prepare " + m_path.string() + ": " + failed.message();
    return !failed;
  }
  ~TkxReplayFolder() {
    std::error_code ignored;
    if (m_owned) std::filesystem::remove_all(m_path, ignored);
  }
  std::u16string path() const { return u16(m_path.string()); }

 private:
  std::filesystem::path m_path;
  bool m_owned = false;
};

struct TkxReplayModels {
  std::shared_ptr<TkxCharLmHost> lm;
  std::shared_ptr<TkxLmRepairHost> repair;
};

std::vector<std::int32_t> int_arg(const std::map<std::string, std::string>& args, const char* name) {
  std::vector<std::int32_t> out;
  const auto it = args.find(name);
  if (it != args.end()) parse_int_list(it->second, out);
  return out;
}

std::vector<std::u16string> text_arg(const std::map<std::string, std::string>& args, const char* name) {
  std::vector<std::u16string> out;
  const auto it = args.find(name);
  if (it != args.end()) parse_text_list(it->second, out);
  return out;
}

// Makes one logged call again; answers its result, or INT32_MIN for a kind
// it does not know.
std::int32_t replay_call(TkxReplayModels& m, const TkxLmCallRecord& r) {
  const auto args = parse_lm_call_args(r.args);
  std::vector<float> logp, extra;
  std::vector<std::u16string> chars;
  if (r.kind == "score") return m.lm->score_texts(r.context, r.texts, r.min_count, r.max_nodes, logp);
  if (r.kind == "next") {
    const auto top = int_arg(args, "top_k");
    return m.lm->score_texts_next(r.context, r.texts, r.min_count, r.max_nodes, int_arg(args, "next"),
                                  top.empty() ? 0 : top[0], logp, chars, extra);
  }
  if (r.kind == "query") {
    const auto count = int_arg(args, "query_count");
    return m.lm->score_texts_query(r.context, r.texts, r.min_count, r.max_nodes, int_arg(args, "next"),
                                   text_arg(args, "query"), count.empty() ? 0 : count[0], logp, extra);
  }
  if (r.kind == "continue" && r.texts.size() == 1)
    return m.lm->continue_text(r.context, r.texts[0], r.max_nodes, chars, logp);
  std::u16string out, aligned;
  float gain = 0.0F;
  if (r.kind == "correct_long" && r.texts.size() >= 2) {
    const auto floor_it = args.find("floor");
    const float floor = floor_it != args.end() ? std::strtof(floor_it->second.c_str(), nullptr) : 0.0F;
    const std::vector<std::u16string> candidates(r.texts.begin() + 2, r.texts.end());
    std::vector<float> gains;
    return m.repair->correct_long(r.texts[0], r.texts[1], r.context, candidates, r.min_count, floor, out, aligned, gain,
                                  gains);
  }
  if (r.kind == "correct_short" && r.texts.size() == 2)
    return m.repair->correct_short_phrase(r.texts[0], r.texts[1], r.context, out, aligned, gain);
  if (r.kind == "repair" && r.texts.size() == 2) {
    const auto document = text_arg(args, "document");
    double ratio = 0.0;
    return m.repair->try_repair(r.texts[0], r.texts[1], document.empty() ? u"" : document[0], r.context, out, aligned,
                                ratio)
               ? 1
               : 0;
  }
  return INT32_MIN;
}

// Microseconds on the chosen clock.
std::int64_t now_us(bool cpu_time) {
  if (cpu_time) {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1000000 + t.tv_nsec / 1000;
  }
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

struct TkxKindFigures {
  std::vector<std::int64_t> us;
  std::int64_t differing = 0;
};

std::string ms(std::int64_t us) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%.3f", static_cast<double>(us) / 1000.0);
  return buffer;
}

void print_table(const std::map<std::string, TkxKindFigures>& kinds) {
  std::cout << "| kind | calls | p50 ms | p95 ms | p99 ms | mean ms | total s | answers unlike the log |\n"
            << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
  TkxKindFigures all;
  const auto row = [](const std::string& name, const TkxKindFigures& f) {
    std::int64_t total = 0;
    for (const std::int64_t v : f.us) total += v;
    const std::int64_t mean = f.us.empty() ? 0 : total / static_cast<std::int64_t>(f.us.size());
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", static_cast<double>(total) / 1e6);
    std::cout << "| " << name << " | " << f.us.size() << " | " << ms(percentile(f.us, 50)) << " | "
              << ms(percentile(f.us, 95)) << " | " << ms(percentile(f.us, 99)) << " | " << ms(mean) << " | " << seconds
              << " | " << f.differing << " |\n";
  };
  for (const auto& [name, f] : kinds) {
    row(name, f);
    all.us.insert(all.us.end(), f.us.begin(), f.us.end());
    all.differing += f.differing;
  }
  row("all", all);
}

std::vector<TkxLmCallRecord> read_calls(const std::string& path, std::int64_t& unreadable) {
  std::vector<TkxLmCallRecord> calls;
  std::ifstream in(path, std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    TkxLmCallRecord r;
    std::int32_t count = 0;
    if (parse_lm_call_line(line, r, count) && count == static_cast<std::int32_t>(r.texts.size()))
      calls.push_back(std::move(r));
    else if (line.rfind("clause\t", 0) != 0)
      ++unreadable;
  }
  return calls;
}

// One model the calls are made on: its folder, its hosts and its figures.
struct TkxReplaySide {
  std::string model_dir;
  TkxReplayFolder folder;
  TkxReplayModels m;
  std::map<std::string, TkxKindFigures> kinds;
};

bool open_side(TkxReplaySide& side, std::int32_t index, std::int32_t threads) {
  std::string error;
  if (!side.folder.make(side.model_dir, index, error)) {
    std::cerr << error << "\n";
    return false;
  }
  std::u16string load_line;
  const auto keep_line = [&load_line](const std::u16string& line) { load_line = line; };
  side.m.lm = TkxCharLmHost::create(side.folder.path(), false, threads, 0, keep_line);
  if (!side.m.lm->char_lm_ready()) {
    std::cerr << "the character model did not load: " << u8(side.m.lm->last_error()) << "\n";
    return false;
  }
  side.m.repair = std::make_shared<TkxLmRepairHost>(side.folder.path(), false, keep_line);
  if (!side.m.repair->ready()) {
    std::cerr << "the pinyin repair did not load: " << u8(side.m.repair->last_error()) << "\n";
    return false;
  }
  return true;
}

// Makes one call on one side and keeps its time; false for a kind not replayed.
bool time_call(TkxReplaySide& side, const TkxLmCallRecord& r, bool cpu_time) {
  const std::int64_t start = now_us(cpu_time);
  const std::int32_t result = replay_call(side.m, r);
  const std::int64_t us = now_us(cpu_time) - start;
  if (result == INT32_MIN) return false;
  TkxKindFigures& f = side.kinds[r.kind];
  f.us.push_back(us);
  if (result != r.result) ++f.differing;
  return true;
}

int run(const TkxReplayOptions& o) {
  std::int64_t unreadable = 0;
  const std::vector<TkxLmCallRecord> calls = read_calls(o.log_path, unreadable);
  if (calls.empty()) {
    std::cerr << "no calls read from " << o.log_path << "\n";
    return 1;
  }
  std::vector<std::unique_ptr<TkxReplaySide>> sides;
  for (const std::string& dir : {o.model_dir, o.against_dir}) {
    if (!sides.empty() && dir.empty()) break;
    sides.push_back(std::make_unique<TkxReplaySide>());
    sides.back()->model_dir = dir;
    if (!open_side(*sides.back(), static_cast<std::int32_t>(sides.size()), o.threads)) return 1;
  }
  std::int64_t unknown = 0;
  for (std::int32_t pass = 0; pass < o.repeat; ++pass)
    for (std::size_t i = 0; i < calls.size(); ++i)
      // Two models take each call in turn, first the one, then the other.
      for (std::size_t k = 0; k < sides.size(); ++k) {
        TkxReplaySide& side = *sides[(i + k) % sides.size()];
        if (!time_call(side, calls[i], o.cpu_time) && k == 0) ++unknown;
      }
  std::cout << "Replay of " << calls.size() << " calls of " << o.log_path << " (" << o.repeat << " passes), "
            << o.threads << " threads" << (o.cpu_time ? ", calls timed by this thread's processor time" : "")
            << (sides.size() > 1 ? ", each call made on both models in turn" : "");
  if (unreadable > 0) std::cout << "; " << unreadable << " lines not read";
  if (unknown > 0) std::cout << "; " << unknown << " calls of kinds not replayed";
  std::cout << "\n";
  for (const auto& side : sides) {
    std::cout << "\n"
              << (side->model_dir.empty() ? std::string("the model beside the program") : side->model_dir) << ":\n\n";
    print_table(side->kinds);
  }
  return 0;
}

}  // namespace
}  // namespace kx

int main(int argc, char** argv) {
  kx::TkxReplayOptions options;
  if (!kx::parse_options(argc, argv, options)) {
    std::cerr << kx::kUsage;
    return 2;
  }
  return kx::run(options);
}
