// Particle phrase, particle completion and timing line of the prefix-partial
// fast path.
#include "engine/partials/kx_partials_particle_phrase.h"

#include <algorithm>
#include <vector>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_short_particle_evidence.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// Joins the tag, the key and the phrase of a cache key. Code that reads those entries must build
// its key with the same character in the same order.
constexpr char16_t kx_key_sep = u'\u0001';
// The largest 32-bit value minus 128, so that adding the seed's 128 to a capped base cannot
// overflow.
constexpr std::int32_t kx_max_seed_base = 2147483519;

}  // namespace

// Puts a phrase that ends in a particle at the head of the list for a four-syllable full-pinyin
// key without apostrophe or fuzzy matching. On each early return the caller's evidence text, the
// caches and the list stay as they were; the text is set once a phrase has been assembled.
void seed_particle_tail_phrase_candidate(TkxCandidateBuildContext& ctx, std::u16string& particle_evidence_text) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  const TkxEngineConfig& config = config_of(ctx);
  if (ctx.syllable_count != 4 || fuzzy_on(ctx) || config.pinyin_input_scheme != pis_full_pinyin || ctx.has_apostrophe ||
      !key_is_full_pinyin(ctx))
    return;
  std::u16string particle_key;
  std::u16string particle_char;
  std::u16string head_key;
  if (!ranking.split_trailing_particle(ctx.lookup_key, particle_key, particle_char, head_key)) return;
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (syllables.size() != 4) return;
  std::u16string left;
  // The first context that is not blank wins, in the order segment, external, own; they are not
  // combined. If all are blank, the phrase is assembled with an empty left context.
  for (const std::u16string* source : {&ctx.left_context().m_segment_left_context,
                                       &ctx.left_context().m_external_left_context, &ctx.left_context().m_left_context})
    if (!trim_view(*source).empty()) {
      left = sentence_tail_20(trim(*source));
      break;
    }
  std::vector<std::u16string> texts;
  for (const TkxPinyinSyllable& s : syllables) texts.push_back(s.text);
  std::u16string phrase;
  std::u16string path;
  std::int32_t evidence = 0;
  if (!assemble_particle_tail_phrase(provider_of(ctx), texts, particle_char, left, ctx.candidate_list(), phrase, path,
                                     evidence))
    return;
  particle_evidence_text = phrase;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const std::u16string suffix = std::u16string(1, kx_key_sep) + key + kx_key_sep + phrase;
  // Evidence and path are stored under key and phrase, the phrase itself under the key alone. A
  // reader who knows just the key can fetch the phrase first and then the other two.
  ctx.lookup_caches().m_lookup_display_feature_cache[u"S43E" + suffix] = evidence;
  ctx.lookup_caches().m_lookup_query_latest_text_cache[u"S43P" + suffix] = path;
  ctx.lookup_caches().m_lookup_query_latest_text_cache[u"S43W" + std::u16string(1, kx_key_sep) + key] = phrase;

  // Starting at 0 gives the seed a score of 128 when the list is empty. With a best score of 3000
  // it gets 3128 and stands above every entry.
  std::int32_t best = 0;
  for (const TkxCandidate& c : ctx.candidate_list()) best = std::max(best, c.score);
  TkxCandidate seed;
  seed.text = phrase;
  seed.score = std::min(best, kx_max_seed_base) + 128;
  seed.source = cs_rule;
  seed.display_kind = cdk_lm_compound;
  ctx.candidate_list() = ranking.merge_candidate_lists(TkxCandidateList{seed}, ctx.candidate_list(), 0);
  // The comment is empty because the phrase covers the whole key. The path is stored under that
  // same pair of text and comment.
  path_memory.remember(phrase, u"", path, seed.score);
  segment_search_services(ctx).remember_path_query_prefix(path, ctx.lookup_key);
  if (debug_on(ctx)) ctx.last_lookup().m_last_full_path_debug_info += u" particlechar=" + phrase;
}

// Turns a partial whose comment is the trailing particle into a complete candidate: for zhidaoba,
// 知道 with the comment ba becomes 知道吧. This is done for heads of two or three syllables that the
// dictionary knows.
void complete_partials_with_trailing_particle(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxDictionaryProvider* provider = provider_of(ctx);
  if (list.empty() || !provider) return;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  std::u16string particle_key;
  std::u16string particle_char;
  std::u16string head_key;
  if (!ranking.split_trailing_particle(key, particle_key, particle_char, head_key) || head_key.empty()) return;
  const auto h = static_cast<std::int32_t>(reading.split_syllables(head_key, false).size());
  if (h != 2 && h != 3) return;
  TkxCandidateList entries;
  if (!timed_provider_call(ctx,
                           [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(head_key, entries); }) ||
      entries.empty())
    return;
  // A partial is completed only if the dictionary lists its text as a complete word of the head
  // key, so texts from other sources are left alone.
  const auto listed = [&](const std::u16string& text) {
    for (const TkxCandidate& entry : entries)
      if (entry.is_complete() && same_text(entry.text, text)) return true;
    return false;
  };
  TkxCandidateList collected;
  bool changed = false;
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    if (normalize_lookup_key(trim_view(c.comment)) != particle_key || text_length(ctx, text) != h) continue;
    const TkxStringArray units = reading.split_text_units(text);
    // A text that already ends in the particle would get it twice.
    if (!units.empty() && same_text(units.back(), particle_char)) continue;
    if (!listed(text)) continue;
    const std::int32_t w = c.weight();
    // Computed in 64 bits and then capped, so a weight near the 32-bit limit cannot wrap. With two
    // syllables a weight of 900 gives 900 + 48 + 160 = 1108, while 50, being below 80, gives 58.
    const std::int64_t wp = std::max(w, 0);
    const std::int32_t f =
        static_cast<std::int32_t>(std::min<std::int64_t>(wp >= 80 ? wp + h * 24 + 160 : wp + 8, 2147483647));
    const std::u16string completed = text + particle_char;
    bool found = false;
    // If the completed text is already listed, that entry is raised in place and never lowered.
    // New entries go to a separate list, because growing this one would invalidate the loop around
    // it.
    for (TkxCandidate& existing : list) {
      if (!existing.is_complete() || !same_text(existing.text, completed)) continue;
      found = true;
      if (existing.score < f) {
        existing.score = f;
        changed = true;
      }
      if (!existing.has_dict_weight || existing.dict_weight < w) {
        existing.has_dict_weight = true;
        existing.dict_weight = w;
        changed = true;
      }
      break;
    }
    if (found) continue;
    bool already = false;
    // When two partials lead to the same completed text, the first one's score and weight stand.
    for (const TkxCandidate& other : collected) already = already || same_text(other.text, completed);
    if (already) continue;
    collected.push_back(weighted_rule_candidate(completed, f, w));
  }
  // Raised scores can break the order even when nothing is added, so either change needs a sort.
  // Without a change the list keeps its order.
  if (!collected.empty()) {
    list = ranking.merge_candidate_lists(collected, list, 0);
    sort_candidates_lightweight(ctx, list);
  } else if (changed) {
    sort_candidates_lightweight(ctx, list);
  }
}

// Looks at the first entry alone, so the list should already be in its final order. The entry must
// cover the full length and be either a user word or one with a dictionary weight; an empty list
// is not settled.
bool top_is_settled_full_length(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.candidate_list();
  if (list.empty()) return false;
  const TkxCandidate& top = list.front();
  return is_full_length(ctx, top) && !trim_view(top.text).empty() && (is_user_word(top) || top.has_dict_weight);
}

}  // namespace kx
