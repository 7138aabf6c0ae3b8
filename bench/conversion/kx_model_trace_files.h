#pragma once
// The conversion benchmark's model trace: the tree models' inputs written as
// tab-separated files for the training tools. One file per model, named
// after it (long_final_ranker.tsv, exact_edge.tsv, short_context.tsv, ...,
// long_repair_gate.tsv); after a header line, one line per scored candidate.
// The final ranker and the exact-edge model write
//
//   clause  key  call  candidate  text  sum  score  v0 ... v(n-1)
//
// and the small table-driven scorers
//
//   clause  key  call  candidate  text  detail  sum  v0 ... v(n-1)
//
// clause is the 0-based clause of the run, key the number of keys typed so
// far, call the model's call within that key (from 1; a ranking or a
// chooser's pass counts once however many candidates it scores, every
// exact-edge score and every repair-gate verdict once), candidate the
// caller's number (the final ranker's list index, the chunk's start
// syllable, the candidate's place in a chooser's pass, the repair pass),
// text the candidate, detail a second text (the repair gate's draft), sum
// the trees' sum, score the ranker's Int64 score (0 for the exact-edge
// model) and v the values the trees read. Numbers are written with 17
// significant digits, so each reads back as the same double; tabs and line
// breaks inside texts become spaces.
#include <array>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>

#include "engine/models/kx_model_trace.h"

namespace kx {

std::string model_trace_file_name(TkxTracedModel model);
std::int32_t model_trace_value_count(TkxTracedModel model);
std::string format_model_trace_header(TkxTracedModel model, std::int32_t value_count);
std::string format_model_trace_line(std::int32_t clause, std::int32_t key, std::int32_t call,
                                    const TkxModelTraceCall& trace);

class TkxModelTraceFiles final : public IkxModelTrace {
 public:
  // Creates dir when missing and every model's file in it, replacing earlier ones.
  bool open(const std::string& dir, std::string& error);
  // Where the next calls belong; with enabled false they are not written.
  void set_key(std::int32_t clause, std::int32_t key, bool enabled);
  void model_called(const TkxModelTraceCall& trace) override;
  // Flushes and closes the files; false when a write failed.
  bool close(std::string& error);

 private:
  std::mutex m_lock;
  std::array<std::ofstream, kx_traced_model_count> m_files;
  std::array<std::int32_t, kx_traced_model_count> m_calls{};
  std::string m_dir;
  bool m_enabled = false;
  std::int32_t m_clause = 0;
  std::int32_t m_key = 0;
};

}  // namespace kx
