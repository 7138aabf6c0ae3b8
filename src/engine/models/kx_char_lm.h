#pragma once
// The character language model as the engine and the host's workers see it:
// one basic interface (readiness and whole-text scores) and three optional
// capabilities a holder asks for by identity. The model may be absent: a
// holder keeps a possibly empty reference and then makes no model decision.
//
// Contract of every operation: out arrays are cleared first and filled only
// on success; a failure answers -1 with every out array empty, never a
// partial answer. Log-probabilities are natural logarithms in floats;
// -1.0e30 stands for "no probability".
//
// The routines that put the model to work beside the ones declared here:
// kx_char_lm_text.h (partial character, next character, greedy extension,
// best text), kx_char_lm_continuation.h (the continuation chooser
// kx_char_lm_choose_continuation with TkxCharLmContinuation, and the
// completion tuning), kx_char_lm_short.h (the short first-page rerank
// choose_short_candidate_with_char_lm with TkxCharLmShortCandidate).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/models/kx_gbdt_tables.h"
#include "engine/models/kx_long_choice_gate_gbdt.h"

namespace kx {

// The absence of a probability (a query character outside the vocabulary,
// an empty query character, a model without query support).
inline constexpr float kx_char_lm_no_logp = -1.0e30f;

class IkxCharLm {
 public:
  static constexpr const char* kInterfaceId = "{6B0F3C2E-7A51-4D0B-9C1E-2F5D8A4B7E13}";
  virtual ~IkxCharLm() = default;
  // False while the model is not loaded (asking may start the load).
  virtual bool char_lm_ready() = 0;
  // Scores the texts in order after the context; answers how many leading
  // texts were scored (at least min_count) with one log-probability each, or
  // -1 with logp empty.
  virtual std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts,
                                   std::int32_t min_count, std::int32_t max_nodes, std::vector<float>& logp) = 0;
};

// The top_k most likely next characters after the texts that next_texts
// names (indices into texts); request j's list fills entries j * top_k to
// j * top_k + top_k - 1, empty strings past the last available character.
class IkxCharLmNext {
 public:
  static constexpr const char* kInterfaceId = "{9D3A6E21-5B7C-4F08-A1E4-3C6B2D8F0A57}";
  virtual ~IkxCharLmNext() = default;
  virtual std::int32_t score_texts_next(const std::u16string& context, const std::vector<std::u16string>& texts,
                                        std::int32_t min_count, std::int32_t max_nodes,
                                        const std::vector<std::int32_t>& next_texts, std::int32_t top_k,
                                        std::vector<float>& logp, std::vector<std::u16string>& next_chars,
                                        std::vector<float>& next_logp) = 0;
};

// The log-probabilities of given characters after the texts that
// next_texts names: query_logp[j * query_count + k] for query_chars at the
// same index.
class IkxCharLmQuery {
 public:
  static constexpr const char* kInterfaceId = "{2C7E5A93-4D18-4B6F-8E3A-91F0B6D47C25}";
  virtual ~IkxCharLmQuery() = default;
  virtual std::int32_t score_texts_query(const std::u16string& context, const std::vector<std::u16string>& texts,
                                         std::int32_t min_count, std::int32_t max_nodes,
                                         const std::vector<std::int32_t>& next_texts,
                                         const std::vector<std::u16string>& query_chars, std::int32_t query_count,
                                         std::vector<float>& logp, std::vector<float>& query_logp) = 0;
};

// The model's continuation of text after context: at most max_chars
// characters (a surrogate pair kept together), one log-probability each.
class IkxCharLmContinue {
 public:
  static constexpr const char* kInterfaceId = "{4E8B2D71-93C6-4A5F-B0E2-7D1C5A9F3E68}";
  virtual ~IkxCharLmContinue() = default;
  virtual std::int32_t continue_text(const std::u16string& context, const std::u16string& text, std::int32_t max_chars,
                                     std::vector<std::u16string>& chars, std::vector<float>& logp) = 0;
};

// Asks a model reference for an optional capability; an empty reference or
// a model without the capability gives an empty reference. The result
// shares ownership with the model.
template <typename TCapability>
std::shared_ptr<TCapability> query_char_lm(const std::shared_ptr<IkxCharLm>& model) {
  return std::dynamic_pointer_cast<TCapability>(model);
}

// One candidate of a one-key completion rerank request, in pool order;
// text trimmed, pool_rank 1-based.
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

// Evidence of one long pool candidate for the character-LM top re-pick,
// recorded by the long final ranking.
using TkxCharLmLongEvidence = std::array<double, 30>;

// One whole-sentence candidate of the long candidate choice.
struct TkxCharLmLongCandidate {
  std::u16string text;
  std::int32_t rank = 0;  // 1-based final ranking rank; 0 when none
  bool has_evidence = false;
  TkxCharLmLongEvidence evidence{};
};

// The number of characters of a text: a high surrogate followed by a low
// surrogate counts once, every other code unit (a lone surrogate too) once.
std::int32_t count_char_lm_units(std::u16string_view text);

// Picks the one-key completion among candidates with the character LM and
// the one-key completion model. True when candidates were scored and chosen
// holds the pick (possibly the incumbent); False, with chosen = incumbent,
// when nothing was scored (no model, not ready, fewer than 2 candidates, a
// failed first batch).
bool choose_one_key_rerank_candidate(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                     const std::vector<TkxCharLmCompletionCandidate>& candidates,
                                     std::int32_t incumbent, std::int32_t typed_units, std::int32_t& chosen);

// The same with the one-key completion model's tables given.
bool choose_one_key_rerank_candidate(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& context,
                                     const std::vector<TkxCharLmCompletionCandidate>& candidates,
                                     std::int32_t incumbent, std::int32_t typed_units, const TkxGbdtTables& model,
                                     std::int32_t& chosen);

// Picks the top and the runner-up whole-sentence candidate of a long query
// (texts of exactly expected_units characters, the incumbent first) with
// the character LM and the long choice model. True with both texts set
// (trimmed, never empty) when a choice was made; False with both empty.
bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of);
bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of,
                                        const TkxGbdtTables& model);

// What the long choice knew of its pick and of the incumbent when it picked
// another sentence than the incumbent, for the long top gate
// (kx_long_choice_gate_gbdt.h) that decides whether the pick may take the top.
struct TkxLongChoiceOverrule {
  bool differs = false;  // a full-length incumbent was scored and another sentence picked
  TkxLongChoiceGateFeatures features{};
};

// The gate's features of the pick against the incumbent: the two texts, the
// long choice's features and sums of each, the texts' characters, the pick's
// place in the choice's pass and the word frequency of each whole text.
TkxLongChoiceGateFeatures long_choice_gate_features(const std::u16string& pick_text,
                                                    const std::u16string& incumbent_text,
                                                    const std::array<double, 49>& pick,
                                                    const std::array<double, 49>& incumbent, double pick_sum,
                                                    double incumbent_sum, std::int32_t units, std::int32_t pick_place,
                                                    std::int32_t pick_frequency, std::int32_t incumbent_frequency);

// The same choice, with the gate's features of its pick left in overrule
// (differs false when the pick is the incumbent or there was none).
bool choose_long_candidate_with_char_lm(const std::shared_ptr<IkxCharLm>& char_lm, const std::u16string& left_context,
                                        const std::vector<TkxCharLmLongCandidate>& pool,
                                        const std::u16string& incumbent_text, std::int32_t expected_units,
                                        std::u16string& best_text, std::u16string& second_text,
                                        const std::function<std::int32_t(const std::u16string&)>& frequency_of,
                                        const TkxGbdtTables& model, TkxLongChoiceOverrule* overrule);

// Whether challenger may take incumbent's place; reads only the integer and
// Boolean fields.
bool can_displace_one_key_incumbent(const TkxCharLmCompletionCandidate& challenger,
                                    const TkxCharLmCompletionCandidate& incumbent);

}  // namespace kx
