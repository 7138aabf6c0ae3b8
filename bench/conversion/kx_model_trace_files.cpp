/*
 * Turns the tree models' traced calls into tab-separated rows, one file per traced model. open()
 * has to succeed first, since it creates the files and writes their headers; set_key() then says
 * which clause and key the next rows belong to, and model_called() appends one row per call while
 * writing is enabled. Nothing is enabled until set_key() says so. set_key(), model_called() and
 * close() share m_lock, while open() takes no lock and so has to finish before calls can arrive.
 */
#include "conversion/kx_model_trace_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "common/kx_text.h"
#include "engine/models/kx_long_choice_gate_gbdt.h"
#include "engine/models/kx_long_choice_gbdt.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"
#include "engine/models/kx_long_repair_gate_gbdt.h"
#include "engine/models/kx_one_key_completion_gbdt.h"
#include "engine/models/kx_short_context_detail_gbdt.h"
#include "engine/models/kx_short_context_gbdt.h"
#include "engine/models/kx_short_with_context_gbdt.h"
#include "engine/models/kx_tab_continuation_gbdt.h"

namespace kx {

namespace {

// The longest finite result, such as -2.2250738585072014e-308, takes 24 characters, so the buffer
// has room for it and the terminating zero.
void append_number(std::string& out, double v) {
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.17g", v);
  out += buffer;
}

std::string one_line(std::u16string_view text) {
  std::u16string t(text);
  for (char16_t& c : t)
    if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
  return u8(t);
}

// The final ranker and the exact-edge model keep the layout their training
// tools read: an Int64 score and no second text.
bool has_score_column(TkxTracedModel model) {
  return model == TkxTracedModel::long_final_ranker || model == TkxTracedModel::exact_edge;
}

// Scores that stand alone rather than as one candidate of a pass.
bool each_score_is_a_call(TkxTracedModel model) {
  return model == TkxTracedModel::exact_edge || model == TkxTracedModel::long_repair_gate ||
         model == TkxTracedModel::long_choice_gate;
}

}  // namespace

std::string model_trace_file_name(TkxTracedModel model) {
  switch (model) {
    case TkxTracedModel::long_final_ranker: return "long_final_ranker.tsv";
    case TkxTracedModel::exact_edge: return "exact_edge.tsv";
    case TkxTracedModel::one_key_completion: return "one_key_completion.tsv";
    case TkxTracedModel::tab_continuation: return "tab_continuation.tsv";
    case TkxTracedModel::short_context: return "short_context.tsv";
    case TkxTracedModel::short_with_context: return "short_with_context.tsv";
    case TkxTracedModel::short_context_detail: return "short_context_detail.tsv";
    case TkxTracedModel::long_choice: return "long_choice.tsv";
    case TkxTracedModel::long_choice_gate: return "long_choice_gate.tsv";
    // Leaves the switch for the return below it, so the function ends in a return on every path;
    // without a default case a compiler can warn when a new model is not listed.
    case TkxTracedModel::long_repair_gate: break;
  }
  return "long_repair_gate.tsv";
}

// The header's v columns come from this number while a row writes trace.count values, so the two
// must agree for a model or its rows no longer fit its header.
std::int32_t model_trace_value_count(TkxTracedModel model) {
  switch (model) {
    case TkxTracedModel::long_final_ranker: return kx_long_final_ranker_field_count;
    case TkxTracedModel::exact_edge: return static_cast<std::int32_t>(std::tuple_size_v<TkxExactEdgeFeatures>);
    case TkxTracedModel::one_key_completion: return kx_one_key_completion_feature_count;
    case TkxTracedModel::tab_continuation: return kx_tab_continuation_feature_count;
    case TkxTracedModel::short_context: return kx_short_context_feature_count;
    case TkxTracedModel::short_with_context: return kx_short_with_context_feature_count;
    case TkxTracedModel::short_context_detail: return kx_short_context_detail_feature_count;
    case TkxTracedModel::long_choice: return kx_long_choice_feature_count;
    case TkxTracedModel::long_choice_gate: return kx_long_choice_gate_feature_count;
    case TkxTracedModel::long_repair_gate: break;
  }
  return kx_long_repair_gate_feature_count;
}

// Both layouts have seven fixed columns, so v0 is at index 7 in either; a value_count of 2 gives
// nine columns ending in v0 and v1.
std::string format_model_trace_header(TkxTracedModel model, std::int32_t value_count) {
  std::string out = has_score_column(model) ? "clause\tkey\tcall\tcandidate\ttext\tsum\tscore"
                                            : "clause\tkey\tcall\tcandidate\ttext\tdetail\tsum";
  for (std::int32_t i = 0; i < value_count; ++i) out += "\tv" + std::to_string(i);
  return out + "\n";
}

std::string format_model_trace_line(std::int32_t clause, std::int32_t key, std::int32_t call,
                                    const TkxModelTraceCall& trace) {
  const bool score = has_score_column(trace.model);
  std::string out = std::to_string(clause) + "\t" + std::to_string(key) + "\t" + std::to_string(call) + "\t" +
                    std::to_string(trace.candidate) + "\t" + one_line(trace.text) + "\t";
  // An empty detail still writes its tab, which keeps the sum at index 6 in this layout; with a
  // score column the sum is at index 5.
  if (!score) out += one_line(trace.detail) + "\t";
  append_number(out, trace.sum);
  if (score) out += "\t" + std::to_string(trace.score);
  for (std::int32_t i = 0; i < trace.count; ++i) {
    out += '\t';
    append_number(out, trace.values[i]);
  }
  return out + "\n";
}

bool TkxModelTraceFiles::open(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  // create_directories also returns false for a folder that already exists, so the error code is
  // what tells a failure.
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  m_dir = dir;
  for (std::int32_t i = 0; i < kx_traced_model_count; ++i) {
    const auto model = static_cast<TkxTracedModel>(i);
    std::ofstream& file = m_files[static_cast<std::size_t>(i)];
    file.open((std::filesystem::path(dir) / model_trace_file_name(model)).string(), std::ios::binary | std::ios::trunc);
    if (!file) {
      error = "cannot write the model trace in " + dir;
      return false;
    }
    file << format_model_trace_header(model, model_trace_value_count(model));
  }
  return true;
}

void TkxModelTraceFiles::set_key(std::int32_t clause, std::int32_t key, bool enabled) {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_clause = clause;
  m_key = key;
  m_enabled = enabled;
  m_calls.fill(0);
}

void TkxModelTraceFiles::model_called(const TkxModelTraceCall& trace) {
  const std::lock_guard<std::mutex> hold(m_lock);
  const auto i = static_cast<std::size_t>(trace.model);
  if (!m_enabled || i >= m_files.size()) return;
  std::int32_t& calls = m_calls[i];
  // Candidate 0 starts a new pass: candidates 0, 1, 0 get calls 1, 1, 2. The test for zero calls
  // numbers a key's first row 1 even when its candidate is not 0, so candidates 2, 3 get 1, 1.
  if (each_score_is_a_call(trace.model) || trace.candidate == 0 || calls == 0) ++calls;
  m_files[i] << format_model_trace_line(m_clause, m_key, calls, trace);
}

bool TkxModelTraceFiles::close(std::string& error) {
  const std::lock_guard<std::mutex> hold(m_lock);
  bool written = true;
  for (std::ofstream& file : m_files) {
    if (!file.is_open()) continue;
    // Closing flushes what is still buffered, so the state is read after it; a write that failed
    // earlier has left its failure set too. The other files are still closed after one has failed.
    file.close();
    written = written && !file.fail();
  }
  if (!written) {
    error = "writing the model trace in " + m_dir + " failed";
    return false;
  }
  return true;
}

}  // namespace kx
