// Small list rules of the final candidate pipeline.
#include "engine/finishing/kx_finishing_list_rules.h"

#include <algorithm>

#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_pipeline_frame.h"

namespace kx {

using namespace pipeline_terms;

// The comment is not looked at, so a partial with a blank text goes too.
void drop_blank_text_candidates(TkxCandidateList& list) {
  std::erase_if(list, [](const TkxCandidate& c) { return trim_view(c.text).empty(); });
}

void filter_short_two_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                          std::int32_t& removed) {
  if (list.empty()) return;
  TkxCandidateList exact;
  // With no entries to compare against, every complete text that is not a user word would fail the
  // pair test, so the list is left untouched.
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact) || exact.empty()) return;
  const auto is_exact_pair = [&](const TkxCandidate& c) {
    for (const TkxCandidate& entry : exact)
      if (entry.is_complete() && length_of(ctx, entry) == 2 && same_text(entry.text, c.text)) return true;
    return false;
  };
  TkxCandidateList kept;
  kept.reserve(list.size());
  for (TkxCandidate& c : list) {
    bool drop = trim_view(c.text).empty();
    // Length is tested first, so a user word of three characters goes as well, and the exact
    // entries are scanned only for two-character texts that are not user words.
    if (!drop && c.is_complete()) drop = length_of(ctx, c) != 2 || (!is_user_word(c) && !is_exact_pair(c));
    if (drop) {
      ++removed;
      continue;
    }
    kept.push_back(std::move(c));
  }
  // The kept candidates were moved out in the loop, so the old list holds moved-from entries until
  // it is replaced here.
  list = std::move(kept);
}

// Builds the partial from the first syllable's exact entries, then either inserts it or, when the
// list already has the same text and comment, moves the listed one and discards the new one.
void place_single_char_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  if (list.empty() || ctx.syllable_count <= 1 || !list.front().is_complete() || !key_is_full_pinyin(ctx)) return;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (syllables.size() <= 1) return;
  const TkxStringArray chars = reading.split_text_units(trim(list.front().text));
  if (chars.size() <= 1 || reading.count_text_units(chars.front()) != 1) return;
  const std::u16string head = chars.front();
  std::u16string rest;
  // For nihaoma the first syllable is left out and the comment becomes haoma.
  for (std::size_t i = 1; i < syllables.size(); ++i) rest += syllables[i].text;

  TkxCandidateList first_exact;
  lookup_exact_full_pinyin_cached(ctx, syllables.front().text, first_exact);
  // The first matching entry in lookup order wins; without one the first syllable does not list
  // this character and nothing is offered.
  const TkxCandidate* entry = nullptr;
  for (const TkxCandidate& c : first_exact)
    if (c.is_complete() && c.text == head && reading.count_text_units(c.text) == 1) {
      entry = &c;
      break;
    }
  if (!entry) return;
  TkxCandidate partial = *entry;
  partial.comment = rest;
  const std::int32_t top_score = list.front().score;
  // A new partial must score below the top: 9000 against a top of 500 becomes 436.
  if (partial.score >= top_score) partial.score = top_score - 64;
  // The weight is measured against the top's score, not the top's weight, and falls to the
  // partial's score, already capped if it had to be.
  if (partial.has_dict_weight && partial.dict_weight >= top_score) partial.dict_weight = partial.score;

  // The slot right after the first multi-character partial, else index 1.
  std::int32_t anchor = -1;
  // Index 0 is the complete top, so the search starts behind it.
  for (std::size_t i = 1; i < list.size(); ++i)
    if (!list[i].is_complete() && length_of(ctx, list[i]) > 1) {
      anchor = static_cast<std::int32_t>(i);
      break;
    }
  std::int32_t existing = -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text(list[i].text, head) && same_text(list[i].comment, rest)) {
      existing = static_cast<std::int32_t>(i);
      break;
    }
  if (existing < 0) {
    // With a one-entry list the target is 1, which equals the size, so the partial is appended.
    const std::size_t target = anchor >= 0 ? static_cast<std::size_t>(anchor) + 1 : 1;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(target, list.size())), std::move(partial));
    return;
  }
  // The listed candidate keeps its own score and weight; the cap above applies only to a newly
  // inserted one.
  TkxCandidate moved = std::move(list[static_cast<std::size_t>(existing)]);
  list.erase(list.begin() + existing);
  // After the removal the anchor shifts down when it stood behind the moved one.
  if (anchor > existing) --anchor;
  // With the moved candidate at 1 and the anchor at 3, the removal brings the anchor to 2, and the
  // target is 3 again.
  const std::size_t target = anchor >= 0 ? static_cast<std::size_t>(anchor) + 1 : 1;
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(std::min(target, list.size())), std::move(moved));
}

void ensure_strongest_single_char_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count != 1 || !key_is_full_pinyin(ctx)) return;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  // Points into exact, which must stay unchanged until the candidate is copied. The strict
  // comparison lets the earlier entry win a tie.
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && !trim_view(c.text).empty() && length_of(ctx, c) == 1 &&
        (!best || c.weight() > best->weight()))
      best = &c;
  if (!best) return;
  const std::int32_t at = find_complete(list, best->text);
  // Index 8 is the ninth place, the last one that counts as visible.
  if (at >= 0 && at <= 8) return;
  if (at < 0) {
    TkxCandidate c = *best;
    c.comment.clear();
    // A longer list keeps its top, but a single entry gives way and becomes second.
    list.insert(list.begin() + (list.size() == 1 ? 0 : 1), std::move(c));
    return;
  }
  // Here the index is at least 9, so index 1 still exists after the removal.
  TkxCandidate moved = std::move(list[static_cast<std::size_t>(at)]);
  list.erase(list.begin() + at);
  list.insert(list.begin() + 1, std::move(moved));
}

void drop_penalized_complete_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* provider = provider_of(ctx);
  if (!provider || ctx.lookup_key.empty() || list.empty()) return;
  std::erase_if(list, [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    if (!c.is_complete() || text.empty()) return false;
    // The penalty is asked first: an entry without a positive one stays whatever its source. Being
    // a base entry does not save a penalised user word.
    if (provider->get_candidate_penalty(ctx.lookup_key, text) <= 0) return false;
    return is_user_word(c) || !provider->is_base_entry(ctx.lookup_key, text);
  });
}

void filter_one_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count != 1) return;
  TkxDictionaryProvider* provider = provider_of(ctx);
  // Stays empty without a provider or key; then no multi-character word counts as listed.
  TkxCandidateList lookup;
  bool evidence = false;
  if (provider && !ctx.lookup_key.empty()) {
    timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup(ctx.lookup_key, lookup); });
    for (const TkxCandidate& c : lookup)
      if (c.is_complete() && length_of(ctx, c) > 1) evidence = true;
  }
  // Has to be settled before the removal, over the whole list. Without a complete single character
  // all complete words stay, listed or not; partials go in either case, so a list of partials ends
  // up empty.
  bool single_present = false;
  for (const TkxCandidate& c : list)
    if (c.is_complete() && length_of(ctx, c) == 1) single_present = true;
  const auto listed = [&](const TkxCandidate& c) {
    for (const TkxCandidate& entry : lookup)
      if (entry.is_complete() && same_text(entry.text, c.text)) return true;
    return false;
  };
  std::erase_if(list, [&](const TkxCandidate& c) {
    if (!c.is_complete()) return true;
    const bool keep = length_of(ctx, c) == 1 || !single_present || (evidence && listed(c));
    return !keep;
  });
}

}  // namespace kx
