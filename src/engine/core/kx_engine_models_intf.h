#pragma once
// The character language model as the engine sees it. The engine host owns the
// model and attaches it to each engine; the engine holds shared references and
// never loads or frees a model itself. The scoring routines over this
// interface live with the learned models.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/models/kx_char_lm.h"

namespace kx {

// Evidence of one long pool candidate for the character-LM top re-pick.
using TkxCharLmLongEvidence = std::array<double, 30>;

// One pool entry of a one-key rerank request.
struct TkxCharLmCompletionCandidate {
  std::u16string text;
  std::int32_t pool_rank = 0;
  std::int32_t weight = 0;
  std::int32_t popularity_prior = 0;
  std::int32_t corpus_score = 0;
  std::int32_t engine_lm_score = 0;
  std::int32_t source_count = 0;
  bool prefix_anchored = false;
  std::int32_t feedback_count = 0;
  std::int32_t feedback_reject_count = 0;
  std::int32_t vertical_layer_kind = 0;
  bool misreads_typed_keys = false;
};

}  // namespace kx
