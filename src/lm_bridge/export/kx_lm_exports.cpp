// The C interface of the bridge library virelune_pinyin_transformer_ort.
#include <cmath>
#include <cstdint>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "lm_bridge/export/kx_lm_exports.h"

#include "lm_bridge/kx_lm_call.h"
#include "lm_bridge/kx_lm_continue.h"
#include "lm_bridge/kx_lm_correct.h"
#include "lm_bridge/kx_lm_model.h"
#include "lm_bridge/kx_lm_score.h"
#include "platform/kx_cpu_state.h"
#include "platform/kx_text_codec.h"

// C linkage keeps the name unmangled and default visibility keeps the symbol exported even when
// the library is built with hidden symbols, so a lookup by name finds it.
#define KX_LM_EXPORT extern "C" __attribute__((visibility("default")))

using namespace kx::lm;

namespace {

// Runs first in the calls that take an error buffer, so text from an earlier call cannot be
// mistaken for this one's. A null buffer or a capacity below 1 is left alone.
void clear_error(char16_t* error_text, int capacity) {
  if (error_text != nullptr && capacity >= 1) error_text[0] = 0;
}

std::u16string_view view(const char16_t* text) {
  if (text == nullptr) return {};
  std::size_t n = 0;
  while (text[n] != 0) ++n;
  return {text, n};
}

// An empty text is refused like a null one. It reads count entries, so the array and the count
// must have been checked before.
bool texts_present(const char16_t* const* texts, int count) {
  for (int i = 0; i < count; ++i)
    if (texts[i] == nullptr || texts[i][0] == 0) return false;
  return true;
}

bool score_arguments_ok(void* handle, const char16_t* const* texts, int count, int min_count, const float* out_logp) {
  // The order matters: texts_present comes last because it reads the array, which is sound only
  // after the null and range checks. With count 5, a min_count of 0 or 6 is refused.
  return handle != nullptr && texts != nullptr && out_logp != nullptr && count >= 1 && count <= 256 && min_count >= 1 &&
         min_count <= count && texts_present(texts, count);
}

// Token lists of each draft position's allowed characters.
bool build_allowed(const TkxLmModel& model, const char16_t* draft, const std::uint32_t* code_points,
                   const std::int32_t* offsets, std::vector<std::vector<std::int64_t>>& allowed) {
  // offsets needs one entry more than the draft has tokens, and position i owns the code points
  // from offsets[i] up to, but not including, offsets[i + 1]. With offsets {0, 2, 5}, position 0
  // takes code points 0 and 1 and position 1 takes 2 to 4.
  const std::size_t n = tokenize_text(model, draft).size();
  allowed.assign(n, {});
  for (std::size_t i = 0; i < n; ++i) {
    const std::int32_t begin = offsets[i];
    const std::int32_t end = offsets[i + 1];
    for (std::int32_t k = begin; k < end; ++k) {
      // Characters outside the model's vocabulary are dropped, so a position can end up with an
      // empty list.
      const auto it = model.token_ids.find(code_points[k]);
      if (it != model.token_ids.end()) allowed[i].push_back(it->second);
    }
  }
  return true;
}

int copy_correction(int result, const std::u16string& text, float gain, char16_t* out_text, int out_capacity,
                    float* out_gain) {
  // Only 1 carries a correction. Other results pass through with the gain unwritten and the text
  // as the caller left it.
  if (result != 1) return result;
  // Checked before the first write, so a buffer that is too small keeps its earlier content. Three
  // units of text need a capacity of 4, for the terminator.
  if (static_cast<std::size_t>(out_capacity) < text.size() + 1) return -1;
  for (std::size_t i = 0; i < text.size(); ++i) out_text[i] = text[i];
  out_text[text.size()] = 0;
  *out_gain = gain;
  return 1;
}

// Runs one scoring call of score_texts_core under the call guard, with the
// trie's node budget (1024 when max_nodes is not positive).
template <typename Score>
int run_scoring_call(void* handle, int max_nodes, int timeout_ms, char16_t* error_text, int capacity, Score score) {
  // The cast relies on score_arguments_ok having refused a null handle already.
  auto& model = *static_cast<TkxLmModel*>(handle);
  const int nodes = max_nodes <= 0 ? 1024 : max_nodes;
  return run_guarded_call(model, timeout_ms, error_text, capacity, "character LM scoring failed",
                          [&](const OrtRunOptions* options) { return score(model, nodes, options); });
}

}  // namespace

KX_LM_EXPORT void* kx_lm_create(const char16_t* model_dir, int threads, char16_t* error_text, int capacity) {
  clear_error(error_text, capacity);
  if (model_dir == nullptr || model_dir[0] == 0) {
    copy_error_message("missing character LM directory", error_text, capacity);
    return nullptr;
  }
  // Declared outside the block so that the message outlives the guard and the exception it was
  // copied from.
  std::string message;
  {
    kx::TkxFloatGuard float_guard;
    try {
      // Ownership passes to the caller, who gives it back through kx_lm_destroy. No exception may
      // cross the C boundary, hence the catch-all below.
      return create_lm_model(kx::utf16_to_utf8(view(model_dir)), threads).release();
    } catch (const TkxLmError& e) {
      message = e.what();
    } catch (...) {
    }
  }
  // The message stays empty when something other than a TkxLmError was thrown, for example on
  // exhausted memory; the general text then stands in.
  copy_error_message(message.empty() ? "character LM initialization failed" : message, error_text, capacity);
  return nullptr;
}

// Null is accepted, so a failed creation needs no special case in the caller. No other call,
// kx_lm_stop included, may still be using the handle, since the model is freed here.
KX_LM_EXPORT void kx_lm_destroy(void* handle) {
  if (handle == nullptr) return;
  kx::TkxFloatGuard float_guard;
  delete static_cast<TkxLmModel*>(handle);
}

KX_LM_EXPORT void kx_lm_stop(void* handle) {
  if (handle == nullptr) return;
  // The model is dereferenced here, so the handle has to stay alive until this returns.
  kx::lm::stop_running_call(*static_cast<TkxLmModel*>(handle));
}

KX_LM_EXPORT int kx_lm_score(void* handle, const char16_t* context, const char16_t* const* texts, int count,
                             int min_count, int max_nodes, float* out_logp, int timeout_ms, char16_t* error_text,
                             int capacity) {
  clear_error(error_text, capacity);
  if (!score_arguments_ok(handle, texts, count, min_count, out_logp)) return -1;
  return run_scoring_call(handle, max_nodes, timeout_ms, error_text, capacity,
                          [&](TkxLmModel& model, int nodes, const OrtRunOptions* options) {
                            // The zero counts and null outputs ask the shared scoring core for the
                            // texts' scores alone, without next-character results.
                            return score_texts_core(model, context, texts, count, min_count, nodes, out_logp, options,
                                                    nullptr, 0, 0, nullptr, nullptr, 0, nullptr, nullptr);
                          });
}

KX_LM_EXPORT int kx_lm_score_next(void* handle, const char16_t* context, const char16_t* const* texts, int count,
                                  int min_count, int max_nodes, float* out_logp, const std::int32_t* next_indices,
                                  int next_count, int top_k, std::uint32_t* out_next_code_points, float* out_next_logp,
                                  int timeout_ms, char16_t* error_text, int capacity) {
  clear_error(error_text, capacity);
  if (!score_arguments_ok(handle, texts, count, min_count, out_logp)) return -1;
  if (next_count < 0 || next_count > count) return -1;
  if (next_count >= 1 && (next_indices == nullptr || out_next_code_points == nullptr || out_next_logp == nullptr ||
                          top_k < 1 || top_k > 32))
    return -1;
  // The checks on top_k are skipped when next_count is 0, so a stray value is neutralised here:
  // next_count 0 with top_k 500 is accepted and reaches the core as 0.
  if (next_count == 0) top_k = 0;
  return run_scoring_call(handle, max_nodes, timeout_ms, error_text, capacity,
                          [&](TkxLmModel& model, int nodes, const OrtRunOptions* options) {
                            return score_texts_core(model, context, texts, count, min_count, nodes, out_logp, options,
                                                    next_indices, next_count, top_k, out_next_code_points,
                                                    out_next_logp, 0, nullptr, nullptr);
                          });
}

KX_LM_EXPORT int kx_lm_score_next_query(void* handle, const char16_t* context, const char16_t* const* texts, int count,
                                        int min_count, int max_nodes, float* out_logp, const std::int32_t* next_indices,
                                        int next_count, int query_count, const std::uint32_t* query_code_points,
                                        float* out_query_logp, int timeout_ms, char16_t* error_text, int capacity) {
  clear_error(error_text, capacity);
  if (!score_arguments_ok(handle, texts, count, min_count, out_logp)) return -1;
  if (next_count < 0 || next_count > count) return -1;
  // The query arrays may be null when no next position is asked for; otherwise 1 to 64 code points
  // are required.
  if (next_count >= 1 && (next_indices == nullptr || query_code_points == nullptr || out_query_logp == nullptr ||
                          query_count < 1 || query_count > 64))
    return -1;
  // As with top_k in kx_lm_score_next, an unchecked count must not reach the core.
  if (next_count == 0) query_count = 0;
  return run_scoring_call(handle, max_nodes, timeout_ms, error_text, capacity,
                          [&](TkxLmModel& model, int nodes, const OrtRunOptions* options) {
                            // top_k is passed as 0 with null outputs, so this call asks for the
                            // given code points' scores and not for a best-k list. The two forms
                            // are never combined by these exports.
                            return score_texts_core(model, context, texts, count, min_count, nodes, out_logp, options,
                                                    next_indices, next_count, 0, nullptr, nullptr, query_count,
                                                    query_code_points, out_query_logp);
                          });
}

KX_LM_EXPORT int kx_lm_continue(void* handle, const char16_t* context, const char16_t* prefix, int max_chars,
                                char16_t* out_text, int out_capacity, float* out_logp, int timeout_ms,
                                char16_t* error_text, int capacity) {
  clear_error(error_text, capacity);
  // A character outside the basic plane takes two UTF-16 units, so the buffer must hold 2 *
  // max_chars units and the terminator: 11 units for 5 characters, 65 for the maximum of 32. The
  // copy after the run relies on this check.
  if (handle == nullptr || prefix == nullptr || out_text == nullptr || out_logp == nullptr || max_chars < 1 ||
      max_chars > 32 || out_capacity < 2 * max_chars + 1)
    return -1;
  // Leaves a terminated empty string behind if the run fails.
  out_text[0] = 0;
  auto& model = *static_cast<TkxLmModel*>(handle);
  std::u16string text;
  std::vector<float> logp;
  const int r = run_guarded_call(model, timeout_ms, error_text, capacity, "character LM continuation failed",
                                 [&](const OrtRunOptions* options) {
                                   return continue_text_core(model, context, prefix, max_chars, text, logp, options);
                                 });
  if (r < 0) return -1;
  for (std::size_t i = 0; i < text.size(); ++i) out_text[i] = text[i];
  out_text[text.size()] = 0;
  // r counts the values in out_logp, not the text's units; the two differ once a character takes a
  // surrogate pair.
  for (int i = 0; i < r; ++i) out_logp[i] = logp[i];
  return r;
}

namespace {
// Common body of both correction exports: it checks the arguments, turns characters into token
// ids, runs the correction under the guard and copies the results out. with_candidates decides
// whether the candidate arguments are looked at; without it they are neither checked nor passed
// on.
int correct_export(void* handle, const char16_t* context, const char16_t* draft, const std::uint32_t* allowed_cps,
                   const std::int32_t* allowed_offsets, int width, const char16_t* const* candidates,
                   int candidate_count, int keep, float floor, float* candidate_gains, bool with_candidates,
                   char16_t* out_text, int out_capacity, float* out_gain, int timeout_ms, char16_t* error_text,
                   int capacity) {
  clear_error(error_text, capacity);
  if (handle == nullptr || draft == nullptr || allowed_cps == nullptr || allowed_offsets == nullptr ||
      out_text == nullptr || out_gain == nullptr || width < 1 || width > 16 || out_capacity < 2)
    return -1;
  // With a candidate_count of 0 both arrays may be null.
  if (with_candidates &&
      (candidate_count < 0 || (candidate_count >= 1 && (candidates == nullptr || candidate_gains == nullptr))))
    return -1;
  out_text[0] = 0;
  auto& model = *static_cast<TkxLmModel*>(handle);
  std::vector<std::vector<std::int64_t>> allowed;
  std::vector<std::vector<std::int64_t>> candidate_ids;
  // This preparation runs outside run_guarded_call, so it needs its own catch to keep exceptions,
  // such as a failed allocation, inside the library.
  try {
    build_allowed(model, draft, allowed_cps, allowed_offsets, allowed);
    if (with_candidates)
      for (int k = 0; k < candidate_count; ++k) {
        std::vector<std::int64_t> ids = tokenize_text(model, candidates[k]);
        for (const auto id : ids)
          if (id == kUnknownToken) {
            // A candidate with one unknown token loses its whole list but is still appended below,
            // so that entry k keeps matching candidates[k]. If the second of three has an unknown
            // character, the lists are ids, empty, ids.
            ids.clear();
            break;
          }
        candidate_ids.push_back(std::move(ids));
      }
  } catch (...) {
    copy_error_message("character LM correction failed", error_text, capacity);
    return -1;
  }
  std::u16string text;
  float gain = 0.0F;
  std::vector<float> gains;
  const int r = run_guarded_call(
      model, timeout_ms, error_text, capacity, "character LM correction failed", [&](const OrtRunOptions* options) {
        // Without candidates, the core gets null lists, a keep of 0 and a floor of minus infinity,
        // which no gain can fall below.
        return correct_text_core(model, context, draft, allowed, width, text, gain, options,
                                 with_candidates ? &candidate_ids : nullptr, with_candidates ? keep : 0,
                                 with_candidates ? &gains : nullptr,
                                 with_candidates ? floor : -std::numeric_limits<float>::infinity());
      });
  // Gains are also delivered when r is 0, that is, without a corrected text. Entries that the core
  // returned no gain for become NaN, so three candidates with two gains leave the third as NaN.
  // After a negative result the array is untouched.
  if (r >= 0 && with_candidates)
    for (int k = 0; k < candidate_count; ++k)
      candidate_gains[k] =
          static_cast<std::size_t>(k) < gains.size() ? gains[k] : std::numeric_limits<float>::quiet_NaN();
  // This can still answer -1 for a short buffer after the candidate gains have been written.
  return copy_correction(r, text, gain, out_text, out_capacity, out_gain);
}
}  // namespace

KX_LM_EXPORT int kx_lm_correct(void* handle, const char16_t* context, const char16_t* draft,
                               const std::uint32_t* allowed_code_points, const std::int32_t* allowed_offsets, int width,
                               char16_t* out_text, int out_capacity, float* out_gain, int timeout_ms,
                               char16_t* error_text, int capacity) {
  // The zeros and nulls are placeholders that correct_export ignores because with_candidates is
  // false.
  return correct_export(handle, context, draft, allowed_code_points, allowed_offsets, width, nullptr, 0, 0, 0.0F,
                        nullptr, false, out_text, out_capacity, out_gain, timeout_ms, error_text, capacity);
}

KX_LM_EXPORT int kx_lm_correct_with(void* handle, const char16_t* context, const char16_t* draft,
                                    const std::uint32_t* allowed_code_points, const std::int32_t* allowed_offsets,
                                    int width, const char16_t* const* candidates, int candidate_count, int keep,
                                    float floor, float* candidate_gains, char16_t* out_text, int out_capacity,
                                    float* out_gain, int timeout_ms, char16_t* error_text, int capacity) {
  // with_candidates is true even for a candidate_count of 0, so keep and floor still reach the
  // core, along with an empty candidate list.
  return correct_export(handle, context, draft, allowed_code_points, allowed_offsets, width, candidates,
                        candidate_count, keep, floor, candidate_gains, true, out_text, out_capacity, out_gain,
                        timeout_ms, error_text, capacity);
}
