/*
 * Decides whether a completion may be offered for a typed prefix and computes its rank. Hard
 * exclusions come first, then evidence tests that differ for long and short completions, and only
 * an admitted completion gets a nonzero rank written.
 */
#include "engine/core/kx_prefix_completion_policy.h"

#include <algorithm>

namespace kx {
namespace {

// Layer kind of a completion that only continues vertically (never offered).
constexpr std::int32_t kVerticalOnlyLayer = 4;

}  // namespace

bool evaluate_prefix_completion(const TkxOneKeyCompletion& c, std::int32_t typed_syllables,
                                std::int32_t completion_units, bool prefix_is_candidate, bool long_completion,
                                std::int64_t& rank) {
  rank = 0;
  const std::int32_t a = typed_syllables;
  const std::int32_t b = completion_units;
  if (c.source != okcs_base_exact || c.text.empty() || a <= 1 || b < a || c.vertical_layer_kind == kVerticalOnlyLayer)
    return false;

  const bool corpus_ok = c.corpus_score >= 40;
  const bool path_ok = c.path_score >= 120 && c.source_count >= 2;
  const bool full_exact = b == a && c.popularity_prior >= 480 && c.source_count >= 2 && c.vertical_layer_kind == 0;

  if (long_completion) {
    if (!c.has_popularity_prior || !(corpus_ok || path_ok)) return false;
    // Layer 0 gets by with a prior of 120; other layers need 480 and two sources.
    if (c.vertical_layer_kind == 0) {
      if (c.popularity_prior < 120) return false;
    } else if (c.popularity_prior < 480 || c.source_count < 2) {
      return false;
    }
  } else if (c.has_popularity_prior && !corpus_ok && !path_ok && !full_exact) {
    if (!prefix_is_candidate || c.vertical_layer_kind != 0) return false;
  }

  // Weight 700, prior 500, corpus 60 and path 150 with 2 of 4 units typed give 700 + 500 + 60 +
  // 150 - 48 = 1362.
  std::int64_t value = std::max<std::int64_t>(c.weight, 0) + std::clamp<std::int64_t>(c.popularity_prior, 0, 1000) +
                       std::clamp<std::int64_t>(c.corpus_score, 0, 400) +
                       std::clamp<std::int64_t>(c.path_score, 0, 400) -
                       24 * std::max<std::int64_t>(std::int64_t(b) - a, 0);
  if (prefix_is_candidate) value += 400;
  // Uses the unclamped prior, widened first so the product cannot overflow 32 bits.
  if (long_completion) value += 100000 * static_cast<std::int64_t>(c.popularity_prior);
  rank = value;
  return true;
}

}  // namespace kx
