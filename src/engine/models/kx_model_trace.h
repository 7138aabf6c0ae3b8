#pragma once
// An observer of the tree models' inputs, for the offline training tools: a
// benchmark installs one, and every score of a tree model (the long final
// ranker, the exact-edge model and the small table-driven scorers) hands it
// the values the trees walked and the result. The caller names the candidate
// with a TkxModelTraceLabel around the score call, or the chooser that builds
// the vector names it itself with trace_labelled_model_call; the engine never
// installs a trace, and with none installed a score costs one extra atomic
// load.
#include <cstdint>
#include <string_view>

namespace kx {

enum class TkxTracedModel : std::uint8_t {
  long_final_ranker,
  exact_edge,
  one_key_completion,
  tab_continuation,
  short_context,
  short_with_context,
  short_context_detail,
  long_choice,
  long_repair_gate,
  long_choice_gate,
};

inline constexpr std::int32_t kx_traced_model_count = 10;

struct TkxModelTraceCall {
  TkxTracedModel model = TkxTracedModel::long_final_ranker;
  // The candidate's text and a number the caller gives it: for the final
  // ranker its index in the list it ranks (0 starts a new ranking), for the
  // exact-edge model the chunk's start syllable, for the small scorers the
  // candidate's place in the chooser's pass (0 starts a pass), for the repair
  // gate the rewrite pass, for the long top gate the pick's place in the
  // choice's pass. Empty and 0 without a label.
  std::u16string_view text;
  std::int32_t candidate = 0;
  // A second text the caller names: for the repair gate the draft the
  // rewrite would replace, for the long top gate the incumbent the pick
  // would replace; empty otherwise.
  std::u16string_view detail;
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
  TkxModelTraceLabel(std::u16string_view text, std::int32_t candidate, std::u16string_view detail = {});
  ~TkxModelTraceLabel();
  TkxModelTraceLabel(const TkxModelTraceLabel&) = delete;
  TkxModelTraceLabel& operator=(const TkxModelTraceLabel&) = delete;

 private:
  std::u16string_view m_previous_text;
  std::int32_t m_previous_candidate = 0;
  std::u16string_view m_previous_detail;
};

// Hands one score to the installed trace, under the current label; nothing
// without a trace.
void trace_model_call(TkxTracedModel model, const double* values, std::int32_t count, double sum, std::int64_t score);

// The same under a label of its own, for a chooser that scores its
// candidates one by one; nothing without a trace.
void trace_labelled_model_call(TkxTracedModel model, std::u16string_view text, std::int32_t candidate,
                               const double* values, std::int32_t count, double sum);

}  // namespace kx
