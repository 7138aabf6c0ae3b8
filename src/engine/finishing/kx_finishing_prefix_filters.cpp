// Candidate filters of the prefix-partial fast path.
#include "engine/finishing/kx_finishing_prefix_filters.h"

#include <array>

#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// One key with its answer in both scripts. The views point into string literals, so they stay
// valid for the whole run.
struct TkxWhereRow {
  std::u16string_view key;
  std::u16string_view simplified;
  std::u16string_view traditional;
};
// Keys are written in lower case without spaces because is_where_colloquial_text compares them
// with the trimmed, lower-cased lookup key. Each key has a single row, and the first match
// decides.
constexpr std::array<TkxWhereRow, 6> kx_where_texts{{
    {u"naer", u"哪儿", u"哪兒"},
    {u"ner", u"哪儿", u"哪兒"},
    {u"qunaer", u"去哪儿", u"去哪兒"},
    {u"qner", u"去哪儿", u"去哪兒"},
    {u"nli", u"哪里", u"哪裡"},
    {u"qnli", u"去哪里", u"去哪裡"},
}};

// Does not check i; the callers keep it below syllables.size().
std::u16string normalized_syllable(const TkxPinyinParseResult& syllables, std::size_t i) {
  return normalize_lookup_key(syllables[i].text);
}

// The pair evidence of a four-syllable text over the key's syllables joined.
bool four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                 const std::u16string& text) {
  // The evidence is asked for the joined, normalized syllables, not for ctx.lookup_key. The path
  // and evidence outputs are dropped; only the verdict counts.
  std::u16string joined;
  for (std::size_t i = 0; i < syllables.size(); ++i) joined += normalized_syllable(syllables, i);
  if (joined.empty()) return false;
  std::u16string path;
  std::int32_t evidence = 0;
  return ranking_services(ctx).get_four_syllable_pair_evidence(joined, trim(text), path, evidence);
}

// Passes ctx.lookup_key as it stands, unlike the pair evidence above.
bool four_syllable_particle_evidence(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  std::u16string path;
  std::int32_t evidence = 0;
  return ranking_services(ctx).get_four_syllable_particle_pair_evidence(ctx.lookup_key, trim(text), path, evidence);
}

// Character i reads as syllable i, for i in [0, count).
bool chars_read_as_syllables(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                             const TkxStringArray& units, std::size_t count) {
  // Dereferenced without a null test, because both callers return earlier when there is no
  // provider. The units must hold at least count entries; a count of 0 gives true.
  TkxDictionaryProvider* provider = provider_of(ctx);
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= syllables.size()) return false;
    const std::u16string syllable = normalized_syllable(syllables, i);
    if (syllable.empty() || !provider->single_char_matches_pinyin(syllable, units[i])) return false;
  }
  return true;
}

}  // namespace

bool is_trailing_particle_split_text(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (trim_view(text).empty()) return false;
  // The split is rebuilt from the key on each call. Only its complete candidates can match, so a
  // partial with the same text gives no support.
  TkxCandidateList split;
  if (!build_trailing_particle_split_candidates(ctx, ctx.lookup_key, split)) return false;
  for (const TkxCandidate& c : split)
    if (c.is_complete() && same_text(c.text, text)) return true;
  return false;
}

bool is_where_colloquial_text(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const std::u16string key = ascii_lower(trim_view(ctx.lookup_key));
  // A matching key settles the answer: for naer in traditional mode 哪兒 gives true and 哪儿 gives
  // false, and no later row is tried.
  for (const TkxWhereRow& row : kx_where_texts)
    if (row.key == key) return trim(text) == (traditional(ctx) ? row.traditional : row.simplified);
  return false;
}

// True means keep. The first tests let through what cannot or need not be judged, the middle ones
// look for a single source of support, and a text that finds none must have each character read as
// the syllable in its place.
bool is_aligned_prefix_fast_path_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                                           const std::u16string& text) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  const std::int32_t n = ctx.syllable_count;
  // A fuzzy match differs from the typed spelling by design, so the strict reading test would
  // reject it.
  if (fuzzy_on(ctx) && c.fuzzy_cost > 0) return true;
  if (!provider_of(ctx) || is_user_word(c) || !c.is_complete()) return true;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  // When the splitter and the context disagree on the number of syllables, character i cannot be
  // paired with syllable i, so the candidate is kept unjudged.
  if (static_cast<std::int32_t>(syllables.size()) != n) return true;
  const bool full = text_length(ctx, text) == n;
  // A wrong length is not rejected here; filter_misaligned_prefix_fast_path_candidates decides on
  // length before it calls this function.
  if (!full && !is_trailing_particle_split_text(ctx, text)) return true;

  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  for (const TkxCandidate& entry : exact)
    if (entry.is_complete() && same_text(entry.text, text) && length_of(ctx, entry) == n) return true;
  if (n == 4 && four_syllable_pair_evidence(ctx, syllables, text)) return true;
  if (n == 4 && four_syllable_particle_evidence(ctx, text)) return true;
  if (ranking.is_short_three_exact_pair_text(ctx.lookup_key, trim(text))) return true;
  // A text of another length got past the length test only by matching the split, so it leaves
  // here at the latest and the reading test sees full-length texts alone.
  if (is_trailing_particle_split_text(ctx, text)) return true;
  if (is_where_colloquial_text(ctx, text)) return true;
  const TkxStringArray units = reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(units.size()) != n) return false;
  // A unit that counts as more than one character would break the pairing of one character to one
  // syllable.
  for (const std::u16string& unit : units)
    if (reading.count_text_units(unit) != 1) return false;
  return chars_read_as_syllables(ctx, syllables, units, units.size());
}

void filter_misaligned_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                   std::int32_t& misaligned) {
  // Reset ahead of the early return, so a call that filters nothing still clears an older count.
  misaligned = 0;
  if (list.empty() || ctx.syllable_count <= 0 || !key_is_full_pinyin(ctx)) return;
  TkxCandidateList kept;
  kept.reserve(list.size());
  // Candidates are moved out one by one, which leaves the list unusable until kept replaces it;
  // the order of the survivors does not change.
  for (TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    bool drop = false;
    if (c.is_complete() && !text.empty()) {
      // For nihao the complete text 你 has one character against two syllables and goes unless the
      // particle split lists it. Partials and blank texts never reach this test.
      if (text_length(ctx, text) != ctx.syllable_count)
        drop = !is_trailing_particle_split_text(ctx, text);
      else
        drop = !is_aligned_prefix_fast_path_candidate(ctx, c, text);
    }
    if (drop)
      ++misaligned;
    else
      kept.push_back(std::move(c));
  }
  list = std::move(kept);
}

// Unlike the misaligned filter, this one also judges partials, each against the syllables its own
// characters cover.
void filter_unspelled_prefix_fast_path_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!provider_of(ctx) || list.empty() || n <= 1 || !key_is_full_pinyin(ctx)) return;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  // Each syllable prefix is asked of the provider once per call.
  TkxStringMap<TkxCandidateList> prefix_lookups;
  // The first a syllables form the lookup key: under nihao a one-character text is looked up as
  // ni, a two-character text as nihao. An empty answer is stored too, so it is not asked for
  // again.
  const auto prefix_lists_text = [&](std::int32_t a, const std::u16string& text) {
    std::u16string key;
    for (std::int32_t i = 0; i < a; ++i) key += normalized_syllable(syllables, static_cast<std::size_t>(i));
    auto it = prefix_lookups.find(key);
    if (it == prefix_lookups.end()) {
      TkxCandidateList entries;
      timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup(key, entries); });
      it = prefix_lookups.emplace(key, std::move(entries)).first;
    }
    for (const TkxCandidate& entry : it->second)
      if (entry.is_complete() && same_text(entry.text, text)) return true;
    return false;
  };
  const auto lacks_support = [&](const TkxCandidate& c) {
    std::u16string spare;
    const std::u16string& text = trimmed(c.text, spare);
    if (fuzzy_on(ctx) && c.fuzzy_cost > 0) return false;
    const TkxStringArray units = reading.split_text_units(text);
    const auto a = static_cast<std::int32_t>(units.size());
    // A text longer than the key has no syllable for its last characters and is left in the list.
    if (a <= 0 || a > n) return false;
    if (n == 4 && (four_syllable_pair_evidence(ctx, syllables, text) || four_syllable_particle_evidence(ctx, text)))
      return false;
    if (prefix_lists_text(a, text)) return false;
    if (ranking.is_short_three_exact_pair_text(ctx.lookup_key, text)) return false;
    // The last character of a complete candidate is not checked.
    const std::size_t checked = static_cast<std::size_t>(c.is_complete() ? a - 1 : a);
    // Under nihao the complete 拟号 has a = 2, so only 拟 is compared with ni; as a partial, 号 must
    // read as hao too. A complete one-character text has nothing to check and stays.
    return !chars_read_as_syllables(ctx, syllables, units, checked);
  };
  std::erase_if(list, [&](const TkxCandidate& c) {
    if (is_user_word(c) || trim_view(c.text).empty()) return false;
    return lacks_support(c);
  });
}

// Stricter than the misaligned filter: matching character readings do not save a text here.
void filter_unsupported_three_syllable_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                                  std::int32_t& misaligned) {
  if (list.empty() || ctx.syllable_count != 3 || !key_is_full_pinyin(ctx)) return;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  const auto listed = [&](const std::u16string& text) {
    for (const TkxCandidate& entry : exact)
      if (entry.is_complete() && length_of(ctx, entry) == 3 && same_text(entry.text, text)) return true;
    return false;
  };
  // The number erased is added to what the caller passes in, so a filter that resets the count has
  // to run earlier to keep both.
  misaligned += static_cast<std::int32_t>(std::erase_if(list, [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    return c.is_complete() && !text.empty() && text_length(ctx, text) == 3 && !is_user_word(c) &&
           !(fuzzy_on(ctx) && c.fuzzy_cost > 0) && !listed(text) &&
           !ranking_services(ctx).is_short_three_exact_pair_text(ctx.lookup_key, text);
  }));
}

}  // namespace kx
