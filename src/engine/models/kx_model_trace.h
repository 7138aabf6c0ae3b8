#pragma once
// An observer of the tree models' inputs, for the offline training tools: a
// benchmark installs one, and every score of the long final ranker and the
// exact-edge model hands it the values the trees walked and the result.
// The caller names the candidate with a TkxModelTraceLabel around the score
// call; the engine never installs a trace, and with none installed a score
// costs one extra atomic load.
#include <cstdint>
#include <string_view>

namespace kx {

enum class TkxTracedModel : std::uint8_t {
  long_final_ranker,
  exact_edge,
};

struct TkxModelTraceCall {
  TkxTracedModel model = TkxTracedModel::long_final_ranker;
  // The candidate's text and a number the caller gives it: for the final
  // ranker its index in the list it ranks (0 starts a new ranking), for the
  // exact-edge model the chunk's start syllable. Empty and 0 without a label.
  std::u16string_view text;
  std::int32_t candidate = 0;
  // What the trees read: count values, in feature order.
  const double* values = nullptr;
  std::int32_t count = 0;
  // The ensemble's sum and, for the final ranker, the Int64 score made of it.
  double sum = 0.0;
  std::int64_t score = 0;
};

class IkxModelTrace {
 public:
  virtual ~IkxModelTrace() = default;
  virtual void model_called(const TkxModelTraceCall& call) = 0;
};

// Installs trace process-wide (nullptr removes it). The trace must outlive
// its installation and be safe to call from every thread that scores.
void set_model_trace(IkxModelTrace* trace);
IkxModelTrace* current_model_trace();

// Names the candidate of the score calls made on this thread while it lives.
class TkxModelTraceLabel {
 public:
  TkxModelTraceLabel(std::u16string_view text, std::int32_t candidate);
  ~TkxModelTraceLabel();
  TkxModelTraceLabel(const TkxModelTraceLabel&) = delete;
  TkxModelTraceLabel& operator=(const TkxModelTraceLabel&) = delete;

 private:
  std::u16string_view m_previous_text;
  std::int32_t m_previous_candidate = 0;
};

// Hands one score to the installed trace, under the current label; nothing
// without a trace.
void trace_model_call(TkxTracedModel model, const double* values, std::int32_t count, double sum,
                      std::int64_t score);

}  // namespace kx
