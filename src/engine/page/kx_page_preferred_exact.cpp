/*
 * Replaces the first entry of the first page when it is a full-length text with neither an exact
 * entry nor a choice history, or a weak technical word that a neighbour outranks. The promotion
 * first leaves out the queries it does not serve, then asks whether the top may stay, and only
 * then scores entries 1 to 8 and moves the best one to the front. Until that move the page is only
 * read, so every early return leaves its order as it was.
 */
#include "engine/page/kx_page_preferred_exact.h"

#include <algorithm>
#include <iterator>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"

namespace kx {
namespace {

// The limit is inclusive: a technical word of weight 520 is still weak, one of 521 is not.
constexpr std::int32_t kWeakTechnicalWeight = 520;

bool is_full_length(const TkxPageServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  const std::u16string t = trim(c.text);
  return !t.empty() && trim_view(c.comment).empty() && e.count_text_units(t) == frame.syllable_count;
}

// Some entry at 1..8 is a full-length exact word that is no technical word or
// outweighs the technical top by 120.
bool exact_challenger_outranks_technical_top(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxCandidateList& page = frame.page;
  if (page.size() < 2) return false;
  const std::u16string top = trim(page[0].text);
  std::int32_t w = 0;
  // The lookup fills w, so it has to stay the first operand; the comparison after it reads the
  // value.
  if (!best_exact_weight_for_text(e, frame.query_key, top, frame.syllable_count, w) || w > kWeakTechnicalWeight ||
      !has_technical_term_char(top))
    return false;
  const std::size_t last = std::min<std::size_t>(page.size() - 1, 8);
  for (std::size_t i = 1; i <= last; ++i) {
    std::int32_t wi = 0;
    const std::u16string t = trim(page[i].text);
    if (!is_full_length(e, frame, page[i]) ||
        !best_exact_weight_for_text(e, frame.query_key, t, frame.syllable_count, wi))
      continue;
    // A plain exact word wins at any weight, so 380 beats a technical top of 400. A technical one
    // needs 520 against that top, and 519 is not enough.
    if (!has_technical_term_char(t) || wi >= w + 120) return true;
  }
  return false;
}

}  // namespace

bool has_technical_term_char(const std::u16string& text) {
  // The array ends with a terminating null, which the loop bound i + 1 < size leaves out, so a
  // null in the text does not count as a match.
  static constexpr char16_t kChars[] = u"氨炎痉瘤癌肼胺腈腺苄酮酯酶醇醛铵";
  for (char16_t c : text)
    for (std::size_t i = 0; i + 1 < std::size(kChars); ++i)
      if (c == kChars[i]) return true;
  return false;
}

bool is_acceptable_exact_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (frame.page.empty()) return true;
  const TkxCandidate& top = frame.page[0];
  const std::u16string t = trim(top.text);
  // A partial top, or one of another length, is not judged here and stays.
  if (t.empty() || !trim_view(top.comment).empty() || e.count_text_units(t) != frame.syllable_count) return true;
  const std::u16string& key = frame.query_key;
  // Once the top has an exact entry its choice history is not consulted; the comparison of
  // technical words alone decides.
  if (exact_lookup_has_text(e, key, t)) return !exact_challenger_outranks_technical_top(e, frame);
  TkxDictionaryProvider* provider = e.provider;
  if (e.is_latest_query_choice(t)) return true;
  if (provider && same_text_ascii_ci(trim_view(provider->get_query_latest_choice_text(key)), t)) return true;
  if (e.context_query_latest_choice_bonus(t) > 0) return true;
  if (!provider) return false;
  return provider->is_user_entry(key, t) || provider->get_query_choice_bonus(key, t) > 0;
}

bool exact_challenger_score(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int64_t& score) {
  // Callers must go by the return value: on false the score may still hold this minimum.
  score = std::numeric_limits<std::int32_t>::min();
  std::int32_t w = 0;
  const std::u16string t = trim(c.text);
  if (!is_full_length(e, frame, c) || !best_exact_weight_for_text(e, frame.query_key, t, frame.syllable_count, w))
    return false;
  score = w;
  // A weak technical word competes with its bare weight.
  if (w <= kWeakTechnicalWeight && has_technical_term_char(t)) return true;
  // The bonuses add up, and 64 bits hold the scaled sums. A word of weight 300 with a query choice
  // bonus of 2 gets 300 + 2000 + 50000000 = 50002300 and passes an unchosen word of weight 450.
  if (e.is_latest_query_choice(t)) score += 200000000;
  const std::int32_t b = e.context_query_latest_choice_bonus(t);
  if (b > 0) score += static_cast<std::int64_t>(b) * 1000 + 100000000;
  if (e.provider) {
    const std::int32_t q = e.provider->get_query_choice_bonus(frame.query_key, t);
    if (q > 0) score += static_cast<std::int64_t>(q) * 1000 + 50000000;
  }
  return true;
}

void promote_preferred_exact_over_top(const TkxPageServices& e, TkxPageFrame& frame) {
  TkxCandidateList& page = frame.page;
  if (e.paging.m_page_index != 0 || page.size() < 2 || frame.query_key.empty() || frame.syllable_count < 2) return;
  if (frame.syllable_count >= 5 && frame.exact_full_candidates.empty()) return;
  if (!e.is_full_pinyin_key(frame.query_key) || display_query_text(e).find(u'\'') != std::u16string::npos) return;
  if (is_acceptable_exact_top(e, frame)) return;
  std::int64_t best_score = 0;
  std::size_t best = 0;
  const std::size_t last = std::min<std::size_t>(page.size() - 1, 8);
  for (std::size_t i = 1; i <= last; ++i) {
    std::int64_t s = 0;
    if (!exact_challenger_score(e, frame, page[i], s)) continue;
    // Index 0 is the top itself and is not scanned, so best == 0 can mean that nothing was found
    // yet. The strict comparison keeps the earlier entry on equal scores.
    if (best == 0 || s > best_score) {
      best = i;
      best_score = s;
    }
  }
  if (best == 0) return;
  move_page_entry(frame, best, 0);
}

}  // namespace kx
