#include "conversion/kx_model_trace_files.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "common/kx_text.h"
#include "engine/models/kx_long_complete_pool_ranker_model.h"
#include "engine/models/kx_long_exact_edge_lattice_ranker_model.h"

namespace kx {

namespace {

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

}  // namespace

std::string model_trace_file_name(TkxTracedModel model) {
  return model == TkxTracedModel::long_final_ranker ? "long_final_ranker.tsv" : "exact_edge.tsv";
}

std::string format_model_trace_header(TkxTracedModel, std::int32_t value_count) {
  std::string out = "clause\tkey\tcall\tcandidate\ttext\tsum\tscore";
  for (std::int32_t i = 0; i < value_count; ++i) out += "\tv" + std::to_string(i);
  return out + "\n";
}

std::string format_model_trace_line(std::int32_t clause, std::int32_t key, std::int32_t call,
                                    const TkxModelTraceCall& trace) {
  std::string out = std::to_string(clause) + "\t" + std::to_string(key) + "\t" + std::to_string(call) + "\t" +
                    std::to_string(trace.candidate) + "\t" + one_line(trace.text) + "\t";
  append_number(out, trace.sum);
  out += "\t" + std::to_string(trace.score);
  for (std::int32_t i = 0; i < trace.count; ++i) {
    out += '\t';
    append_number(out, trace.values[i]);
  }
  return out + "\n";
}

bool TkxModelTraceFiles::open(const std::string& dir, std::string& error) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) {
    error = "cannot create " + dir + ": " + ec.message();
    return false;
  }
  m_dir = dir;
  const auto path = [&](TkxTracedModel m) { return (std::filesystem::path(dir) / model_trace_file_name(m)).string(); };
  m_ranker.open(path(TkxTracedModel::long_final_ranker), std::ios::binary | std::ios::trunc);
  m_edge.open(path(TkxTracedModel::exact_edge), std::ios::binary | std::ios::trunc);
  if (!m_ranker || !m_edge) {
    error = "cannot write the model trace in " + dir;
    return false;
  }
  m_ranker << format_model_trace_header(TkxTracedModel::long_final_ranker, kx_long_final_ranker_field_count);
  m_edge << format_model_trace_header(TkxTracedModel::exact_edge,
                                      static_cast<std::int32_t>(std::tuple_size_v<TkxExactEdgeFeatures>));
  return true;
}

void TkxModelTraceFiles::set_key(std::int32_t clause, std::int32_t key, bool enabled) {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_clause = clause;
  m_key = key;
  m_enabled = enabled;
  m_ranker_calls = 0;
  m_edge_calls = 0;
}

void TkxModelTraceFiles::model_called(const TkxModelTraceCall& trace) {
  const std::lock_guard<std::mutex> hold(m_lock);
  if (!m_enabled) return;
  if (trace.model == TkxTracedModel::long_final_ranker) {
    if (trace.candidate == 0 || m_ranker_calls == 0) ++m_ranker_calls;
    m_ranker << format_model_trace_line(m_clause, m_key, m_ranker_calls, trace);
  } else {
    ++m_edge_calls;
    m_edge << format_model_trace_line(m_clause, m_key, m_edge_calls, trace);
  }
}

bool TkxModelTraceFiles::close(std::string& error) {
  const std::lock_guard<std::mutex> hold(m_lock);
  m_ranker.close();
  m_edge.close();
  if (!m_ranker || !m_edge) {
    error = "writing the model trace in " + m_dir + " failed";
    return false;
  }
  return true;
}

}  // namespace kx
