/*
 * Prepares the request that lets a character language model reconsider the chosen completion, the
 * incumbent, against its rivals. The builder extends the completions with extras, scores them,
 * marks rivals that misread the typed keys, and stores a request only if some rival could displace
 * the incumbent. The syllable test behind that mark looks at every way to split a reading into one
 * syllable per character. Candidates, scores and pool share one index order, on which the
 * incumbent's index depends.
 */
#include "engine/completion/kx_completion_rerank.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_lexical.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// The longest pinyin syllables, such as zhuang, have six letters.
constexpr std::size_t kMaxSpan = 6;

// Apostrophes are dropped so that positions in the reading count typed letters only.
std::u16string plain_reading(const std::u16string& full_pinyin) {
  std::u16string out;
  for (char16_t c : ascii_lower(full_pinyin))
    if (c != u'\'') out += c;
  return out;
}

// Gives exactly one score per item from the given index on; a failed or incomplete scoring yields
// zeros for all of them, never a partial list.
TkxIntArray pool_lm_scores(const TkxPathEvidence& evidence, const TkxOneKeyCompletionList& pool, std::size_t from,
                           const std::u16string& context) {
  TkxStringArray texts;
  for (std::size_t i = from; i < pool.size(); ++i) texts.push_back(pool[i].text);
  TkxIntArray scores;
  if (!evidence.char_lm_scores(texts, scores, 2, context) || scores.size() != texts.size())
    scores.assign(texts.size(), 0);
  return scores;
}

}  // namespace

// True when the typed letters end inside a syllable in every possible split. For 你好吗 with nihaoma,
// nihaom ends within ma and gives true, while nihao ends after hao and gives false. Input that
// cannot be judged also gives false.
bool typed_prefix_cuts_syllable(std::u16string_view text, std::u16string_view reading, std::u16string_view typed) {
  const std::size_t n = text.size();
  const std::size_t m = reading.size();
  const std::size_t c = typed.size();
  if (n < 1 || c < 1 || c >= m || m < n || m > 6 * n || reading.substr(0, c) != typed) return false;
  for (char16_t ch : text)
    if (!is_cjk_ideograph_unit(ch)) return false;
  for (char16_t ch : reading)
    if (ch < u'a' || ch > u'z') return false;
  // 0 not evaluated, 1 yes, 2 no; slot s * 6 + (e - s - 1).
  std::vector<std::uint8_t> spans(6 * m, 0);
  // Remembers each answer, because both passes below ask about the same pieces. The end must lie 1
  // to 6 letters after the start to stay within the slots.
  auto span = [&](std::size_t s, std::size_t e) {
    std::uint8_t& slot = spans[s * kMaxSpan + (e - s - 1)];
    if (slot == 0) {
      const std::u16string_view piece = reading.substr(s, e - s);
      slot = (piece != u"r" && is_pinyin_syllable(piece)) ? 1 : 2;
    }
    return slot == 1;
  };
  // forward[k][p] says the first p letters form k syllables; backward[k][s] says the letters from
  // s on form k syllables.
  std::vector<std::vector<bool>> forward(n + 1, std::vector<bool>(m + 1, false));
  std::vector<std::vector<bool>> backward(n + 1, std::vector<bool>(m + 1, false));
  forward[0][0] = true;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t p = 0; p <= m; ++p) {
      if (!forward[k][p]) continue;
      for (std::size_t e = p + 1; e <= std::min(p + kMaxSpan, m); ++e)
        if (span(p, e)) forward[k + 1][e] = true;
    }
  if (!forward[n][m]) return false;
  backward[0][m] = true;
  for (std::size_t k = 0; k < n; ++k)
    for (std::size_t e = m; e >= 1; --e) {
      if (!backward[k][e]) continue;
      // The start is clamped at 0 because the unsigned subtraction would wrap around.
      for (std::size_t s = e > kMaxSpan ? e - kMaxSpan : 0; s < e; ++s)
        if (span(s, e)) backward[k + 1][s] = true;
    }
  // One split with a boundary at the typed end is enough for false: for nihao, k = 2 has ni and
  // hao before it and ma after it.
  for (std::size_t k = 1; k < n; ++k)
    if (forward[k][c] && backward[n - k][c]) return false;
  return true;
}

void build_one_key_rerank_request(const TkxCompletionServices& services, const TkxOneKeyCompletionList& completions,
                                  const TkxIntArray& lm_scores, const std::u16string& lm_context,
                                  std::int32_t incumbent, std::int32_t typed_units,
                                  const std::u16string& extras_prefix) {
  TkxOneKeyCompletionState& state = *services.completion;
  // Reset first, so each early return leaves no request marked as present.
  state.m_has_one_key_rerank_request = false;
  const TkxModelAttachment& models = *services.pass.models;
  if (!models.m_char_lm || !models.m_char_lm_short_enabled || completions.empty() || incumbent < 0 ||
      incumbent >= static_cast<std::int32_t>(completions.size()))
    return;
  TkxOneKeyCompletionList pool = completions;
  // The incumbent's index and the given scores stay valid only if the extras come after the
  // original completions.
  append_one_key_completion_extras(services.provider(), extras_prefix, pool);
  if (pool.size() < 2) return;

  TkxIntArray scores;
  // Given scores are reused when there is one per completion, and only the extras are scored anew;
  // otherwise the whole pool is.
  if (lm_scores.size() == completions.size()) {
    scores = lm_scores;
    if (pool.size() > completions.size()) {
      const TkxIntArray more = pool_lm_scores(services.evidence, pool, completions.size(), lm_context);
      scores.insert(scores.end(), more.begin(), more.end());
    }
  } else {
    scores = pool_lm_scores(services.evidence, pool, 0, lm_context);
  }

  std::vector<TkxCharLmCompletionCandidate> candidates;
  for (std::size_t i = 0; i < pool.size(); ++i) {
    const TkxOneKeyCompletion& p = pool[i];
    TkxCharLmCompletionCandidate c;
    c.text = trim(p.text);
    // Ranks start at 1, while the incumbent is an index from 0.
    c.pool_rank = static_cast<std::int32_t>(i) + 1;
    c.weight = p.weight;
    c.popularity_prior = p.popularity_prior;
    c.corpus_score = p.corpus_score;
    c.source_count = p.source_count;
    c.prefix_anchored = p.prefix_anchored;
    c.feedback_count = p.feedback_count;
    c.feedback_reject_count = p.feedback_reject_count;
    c.vertical_layer_kind = p.vertical_layer_kind;
    c.engine_lm_score = scores[i];
    candidates.push_back(std::move(c));
  }

  const TkxEngineConfig& config = *services.mode;
  const std::u16string& typed = state.m_one_key_completion_query_prefix;
  const auto inc = static_cast<std::size_t>(incumbent);
  // The mark makes sense only if keys stand for themselves, without active fuzzy rules, and the
  // incumbent does not break a syllable itself. Prefix-anchored rivals are exempt.
  if (config.pinyin_input_scheme == pis_full_pinyin &&
      (!config.fuzzy_pinyin_enabled || config.fuzzy_pinyin_rules.empty()) &&
      !typed_prefix_cuts_syllable(trim(pool[inc].text), plain_reading(pool[inc].full_pinyin), typed)) {
    for (std::size_t i = 0; i < pool.size(); ++i)
      if (i != inc && !pool[i].prefix_anchored)
        candidates[i].misreads_typed_keys =
            typed_prefix_cuts_syllable(trim(pool[i].text), plain_reading(pool[i].full_pinyin), typed);
  }

  bool challenger = false;
  for (std::size_t j = 0; j < candidates.size() && !challenger; ++j)
    challenger = j != inc && can_displace_one_key_incumbent(candidates[j], candidates[inc]);
  // Without a possible challenger the model could not change the choice.
  if (!challenger) return;

  TkxOneKeyRerankRequest request;
  request.query_prefix = typed;
  request.context = completion_raw_left_context(*services.left_context);
  request.typed_units = typed_units;
  request.incumbent = incumbent;
  request.incumbent_text = completions[inc].text;
  request.incumbent_pinyin = completions[inc].full_pinyin;
  request.candidates = std::move(candidates);
  state.m_one_key_rerank_request = std::move(request);
  // The pool is kept beside the request in candidate order, so an index into one also fits the
  // other.
  state.m_one_key_rerank_pool = std::move(pool);
  state.m_has_one_key_rerank_request = true;
}

}  // namespace kx
