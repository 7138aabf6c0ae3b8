/*
 * Hands each traced model call to one installed trace object, together with a label set by the
 * code around the call. The trace pointer is shared by all threads, while the label is per thread
 * and is restored when its scope ends. With no trace installed, the tracing functions return at
 * once.
 */
#include "engine/models/kx_model_trace.h"

#include <atomic>

namespace kx {

namespace {

std::atomic<IkxModelTrace*> g_trace{nullptr};

struct TkxLabelState {
  std::u16string_view text;
  std::int32_t candidate = 0;
  std::u16string_view detail;
};

thread_local TkxLabelState t_label;

}  // namespace

void set_model_trace(IkxModelTrace* trace) { g_trace.store(trace, std::memory_order_release); }

IkxModelTrace* current_model_trace() { return g_trace.load(std::memory_order_acquire); }

// Saves the outer label so that scopes can nest; they have to end in reverse order on the same
// thread.
TkxModelTraceLabel::TkxModelTraceLabel(std::u16string_view text, std::int32_t candidate, std::u16string_view detail)
    : m_previous_text(t_label.text), m_previous_candidate(t_label.candidate), m_previous_detail(t_label.detail) {
  t_label.text = text;
  t_label.candidate = candidate;
  t_label.detail = detail;
}

TkxModelTraceLabel::~TkxModelTraceLabel() {
  t_label.text = m_previous_text;
  t_label.candidate = m_previous_candidate;
  t_label.detail = m_previous_detail;
}

void trace_model_call(TkxTracedModel model, const double* values, std::int32_t count, double sum, std::int64_t score) {
  // Loaded once, so a concurrent change to null cannot come between the test and the call.
  IkxModelTrace* trace = current_model_trace();
  if (trace == nullptr) return;
  TkxModelTraceCall call;
  call.model = model;
  call.text = t_label.text;
  call.candidate = t_label.candidate;
  call.detail = t_label.detail;
  call.values = values;
  call.count = count;
  call.sum = sum;
  call.score = score;
  trace->model_called(call);
}

void trace_labelled_model_call(TkxTracedModel model, std::u16string_view text, std::int32_t candidate,
                               const double* values, std::int32_t count, double sum) {
  if (current_model_trace() == nullptr) return;
  const TkxModelTraceLabel label(text, candidate);
  trace_model_call(model, values, count, sum, 0);
}

}  // namespace kx
