/*
 * Answers questions about candidates and exact dictionary lookups for the list passes, and makes a
 * few simple edits to candidate lists. The build context gives access to the key reading, the
 * ranking services, the dictionary provider and the debug state; the functions here keep no state
 * of their own. Whole-key tests go through one shared row scan and differ only in the weight they
 * accept. Texts are mostly trimmed before they are counted or compared, and lengths are measured
 * in characters against syllables, one character per syllable. Tests that need the provider answer
 * false, or 0 for the bonus, when there is none.
 */
#include "engine/kit/kx_kit_list_utilities.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "common/kx_surrogates.h"

namespace kx {
namespace {

// Counts exactly what it is given, so callers trim first.
std::int32_t text_chars(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_text_units(text);
}

// The key facts both whole-key exact tests ask for.
bool whole_key_is_multi_syllable_full_pinyin(TkxCandidateBuildContext& ctx) {
  // The cheap context facts come first, so the key is only examined when it has at least two
  // syllables.
  return ctx.multi_syllable && ctx.syllable_count > 1 && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
}

// The complete full-length rows of the key's exact lookup.
template <class Accept>
bool any_full_length_exact_row(TkxCandidateBuildContext& ctx, Accept&& accept) {
  TkxCandidateList list;
  // A failed lookup means that no row qualifies, not an error.
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, list)) return false;
  for (const TkxCandidate& c : list) {
    if (!c.is_complete()) continue;
    const std::u16string text = trim(c.text);
    // Full length means one character per syllable: for the two-syllable key nihao, 你好 goes on to
    // accept and 你 does not.
    if (text.empty() || text_chars(ctx, text) != ctx.syllable_count) continue;
    if (accept(c)) return true;
  }
  return false;
}

// The source rank of the duplicate merge: a user row ranks before any other.
int source_rank(TkxCandidateSource source) { return source == cs_user ? 0 : 1; }

}  // namespace

void clear_candidate_comments(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& list) {
  // An empty comment is what makes a row complete, so former partials count as complete in every
  // later test.
  for (TkxCandidate& c : list) c.comment.clear();
}

bool has_full_key_exact_or_user_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum) {
  if (!whole_key_is_multi_syllable_full_pinyin(ctx)) return false;
  // Uses the stored weight, where a dictionary weight hides the score. A row with score 600 and
  // dictionary weight 300 fails a minimum of 512 here but passes has_full_key_exact_entry. A user
  // row passes at any weight.
  return any_full_length_exact_row(
      ctx, [&](const TkxCandidate& c) { return c.source == cs_user || c.stored_weight() >= minimum; });
}

bool has_full_key_exact_entry(TkxCandidateBuildContext& ctx, std::int32_t minimum) {
  if (!whole_key_is_multi_syllable_full_pinyin(ctx)) return false;
  // Takes the larger of score and dictionary weight and gives user rows no exemption, so a user
  // word of weight 10 fails a minimum of 512.
  return any_full_length_exact_row(ctx, [&](const TkxCandidate& c) { return c.weight() >= minimum; });
}

bool pick_best_complete_candidate_of_units(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                           std::int32_t units, TkxCandidate& out) {
  // Reset before the scan, so a failed pick leaves no old data behind. For the same reason out
  // must not be a row of list.
  out = TkxCandidate{};
  // Points into list, which stays unchanged until the copy below.
  const TkxCandidate* best = nullptr;
  for (const TkxCandidate& c : list) {
    if (!c.is_complete()) continue;
    const std::u16string text = trim(c.text);
    if (text.empty() || text_chars(ctx, text) != units) continue;
    // The strict comparison keeps the earlier row on equal strength.
    if (!best || c.weight() > best->weight()) best = &c;
  }
  if (!best) return false;
  out = *best;
  // A complete row may still carry a comment of blanks; the result gets a truly empty one.
  out.comment.clear();
  return true;
}

bool pick_best_full_length_candidate(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, TkxCandidate& out) {
  return pick_best_complete_candidate_of_units(ctx, list, ctx.syllable_count, out);
}

void promote_longest_partial_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  // The list size stands for "no partial found yet", since no row has that index.
  std::size_t kept = list.size();
  std::int32_t kept_chars = 0;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const TkxCandidate& c = list[i];
    if (c.is_complete()) continue;
    const std::int32_t chars = text_chars(ctx, trim(c.text));
    if (chars < 2) continue;
    // The first qualifying row is taken as it is. After that more characters win, and the score
    // only breaks ties: among two-character partials scored 500, 500 and 501 the third is kept.
    if (kept == list.size() || chars > kept_chars || (chars == kept_chars && c.score > list[kept].score)) {
      kept = i;
      kept_chars = chars;
    }
  }
  // Nothing to move when no partial qualified or the chosen one already leads.
  if (kept == list.size() || kept == 0) return;
  // Rotates only the range up to the chosen row, so the others keep their order: with kept = 2, a
  // b c d becomes c a b d.
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(kept),
              list.begin() + static_cast<std::ptrdiff_t>(kept) + 1);
}

void note_debug_target_stage(TkxCandidateBuildContext& ctx, std::int32_t stage_bit, const TkxCandidateList& list) {
  TkxDebugCaptureState& debug = debug_capture(ctx);
  const std::u16string& target = debug.m_debug_target_recall_text;
  if (target.empty()) return;
  for (const TkxCandidate& c : list) {
    // Only the row text is trimmed; the target is compared as it was set.
    if (c.is_complete() && trim(c.text) == target) {
      debug.m_debug_target_candidate_stage_mask |= stage_bit;
      // One match sets the bit, so further rows could add nothing.
      return;
    }
  }
}

bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  if (ctx.syllable_count != 4 || !candidate.is_complete()) return false;
  // The context's count and the split of the key must both say four before the evidence is asked
  // for.
  if (key_reading(ctx).split_syllables(ctx.lookup_key, false).size() != 4) return false;
  // The service fills in a path and an evidence value; only its yes or no is used here.
  std::u16string path;
  std::int32_t evidence = 0;
  return ranking_services(ctx).get_four_syllable_pair_evidence(ctx.lookup_key, trim(candidate.text), path, evidence);
}

bool has_four_syllable_pair_evidence(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                     const std::u16string& text) {
  // Joins the whole parse without separators. The text is passed on as given, without the trim
  // that the other overload applies.
  const std::u16string key = join_syllable_keys(syllables, 0, static_cast<std::int32_t>(syllables.size()));
  if (key.empty()) return false;
  std::u16string path;
  std::int32_t evidence = 0;
  return ranking_services(ctx).get_four_syllable_pair_evidence(key, text, path, evidence);
}

void merge_duplicate_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& list, std::int32_t& merged_count) {
  merged_count = 0;
  if (list.size() <= 1) return;
  TkxCandidateList merged;
  // Maps the key of text and comment to an index in merged. An index stays valid when push_back
  // moves the rows, where a pointer would not.
  TkxStringMap<std::size_t> seen;
  for (const TkxCandidate& c : list) {
    const std::u16string key = segment_path_map_key(c.text, c.comment);
    auto it = seen.find(key);
    if (it == seen.end()) {
      seen.emplace(key, merged.size());
      merged.push_back(c);
      continue;
    }
    // This reference is safe to use because nothing is appended to merged on this path.
    TkxCandidate& kept = merged[it->second];
    kept.score = std::max(kept.score, c.score);
    // A row without a dictionary weight takes the first one offered; otherwise the larger wins.
    // Score, weight and source are folded separately, so the kept row may combine values of
    // several rows.
    if (c.has_dict_weight && (!kept.has_dict_weight || kept.dict_weight < c.dict_weight)) {
      kept.has_dict_weight = true;
      kept.dict_weight = c.dict_weight;
    }
    // Only a user row can replace the source, and only that of a kept row that is not one.
    if (source_rank(c.source) < source_rank(kept.source)) kept.source = c.source;
    ++merged_count;
  }
  // Without a fold the list is left untouched and the copy is dropped. Otherwise the rows keep the
  // order of their first appearance.
  if (merged_count > 0) list = std::move(merged);
}

bool exact_entry_exists(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                        std::int32_t n) {
  if (!pass_services(ctx).provider || key.empty() || text.empty()) return false;
  const std::u16string wanted = trim(text);
  TkxCandidateList list;
  if (!lookup_exact_full_pinyin_cached(ctx, key, list)) return false;
  for (const TkxCandidate& c : list) {
    // A row must be complete and have a usable weight; a dictionary weight that is present but 0
    // rules it out.
    if (!c.is_complete() || !is_dict_weight_usable(c.dict_weight, c.has_dict_weight)) continue;
    const std::u16string t = trim(c.text);
    // The text and the count must both fit: 你好 asked for with n = 3 is not found.
    if (same_text_ascii_ci(t, wanted) && text_chars(ctx, t) == n) return true;
  }
  return false;
}

bool is_base_or_user_entry(TkxCandidateBuildContext& ctx, const std::u16string& pinyin, const std::u16string& text) {
  TkxDictionaryProvider* provider = pass_services(ctx).provider;
  if (!provider || pinyin.empty() || text.empty()) return false;
  return provider->is_base_entry(pinyin, text) || provider->is_user_entry(pinyin, text);
}

std::int32_t base_text_prefix_bonus(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  TkxDictionaryProvider* provider = pass_services(ctx).provider;
  return provider ? provider->get_base_text_prefix_bonus(text) : 0;
}

std::u16string join_syllable_keys(const TkxPinyinParseResult& syllables, std::int32_t start, std::int32_t count) {
  // The sign tests come before the casts, which would turn a negative number into a huge one.
  // Adding as size_t also avoids signed overflow. With four syllables, start 3 and count 2 reach 5
  // and give an empty text.
  if (start < 0 || count <= 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > syllables.size())
    return {};
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i)
    key += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
  return key;
}

std::u16string join_text_units(const TkxStringArray& units, std::int32_t start, std::int32_t count) {
  if (start < 0 || count <= 0 || static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > units.size())
    return {};
  std::u16string text;
  for (std::int32_t i = start; i < start + count; ++i) text += units[static_cast<std::size_t>(i)];
  return text;
}

bool path_prefix_segments_are_exact(TkxCandidateBuildContext& ctx, const TkxStringArray& segments, std::int32_t last,
                                    const TkxPinyinParseResult& syllables, std::int32_t total) {
  const TkxRankingServices e = ranking_services(ctx);
  TkxDictionaryProvider* provider = e.provider;
  if (!provider || last < 0 || static_cast<std::size_t>(last) >= segments.size() || total <= 0) return false;
  const std::int32_t syllable_total = static_cast<std::int32_t>(syllables.size());
  // Index of the first syllable not yet read by a segment.
  std::int32_t p = 0;
  for (std::int32_t i = 0; i <= last; ++i) {
    const std::u16string segment = trim(segments[static_cast<std::size_t>(i)]);
    const std::int32_t c = e.count_text_units(segment);
    // A blank segment counts 0 characters and fails here. The upper bound also protects the
    // syllable indexing below.
    if (c < 1 || p + c > syllable_total) return false;
    std::u16string key;
    for (std::int32_t s = p; s < p + c; ++s) {
      const std::u16string syllable = normalize_lookup_key(syllables[static_cast<std::size_t>(s)].text);
      if (!e.is_full_pinyin_key(syllable)) return false;
      // The apostrophe keeps the syllable borders in the key, as in xi'huan, unlike
      // join_syllable_keys.
      if (!key.empty()) key += u'\'';
      key += syllable;
    }
    if (c == 1) {
      if (!provider->single_char_matches_pinyin(key, segment)) return false;
    } else {
      TkxCandidateList list;
      lookup_exact_candidates_cached(ctx, key, list);
      // The row text is compared as stored with the trimmed segment, so a padded row does not
      // match.
      const bool found = std::any_of(list.begin(), list.end(),
                                     [&](const TkxCandidate& row) { return row.is_complete() && row.text == segment; });
      if (!found) return false;
    }
    p += c;
  }
  // For 我, 喜欢, 你 over four syllables p goes 0, 1, 3, 4. A total below the number of syllables is
  // allowed, but the segments must end exactly there.
  return p == total;
}

std::int32_t count_code_points(std::u16string_view text) { return count_text_units(text); }

bool is_single_code_point_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  return !t.empty() && count_code_points(t) == 1;
}

bool single_code_point_of(std::u16string_view text, std::uint32_t& code_point) {
  code_point = 0;
  // A lone surrogate is refused, although count_code_points counts it as one character. Nothing is
  // trimmed, so a padded character fails as well.
  if (text.size() == 1 && !is_high_surrogate(text[0]) && !is_low_surrogate(text[0])) {
    code_point = text[0];
    return true;
  }
  if (text.size() == 2 && is_high_surrogate(text[0]) && is_low_surrogate(text[1])) {
    // Each surrogate carries ten bits above the base 0x10000. For D840 DC00 that is 0x10000 +
    // (0x40 << 10) + 0 = 0x20000.
    code_point = 0x10000u + ((static_cast<std::uint32_t>(text[0]) - 0xD800u) << 10) +
                 (static_cast<std::uint32_t>(text[1]) - 0xDC00u);
    return true;
  }
  return false;
}

bool is_single_cjk_candidate(const TkxCandidate& candidate) {
  const std::u16string_view t = trim_view(candidate.text);
  // The size is in UTF-16 units, so a character stored as a surrogate pair, such as U+20000, never
  // qualifies.
  return t.size() == 1 && t[0] >= 0x4E00 && t[0] <= 0x9FFF;
}

bool is_strong_single_cjk_candidate(const TkxCandidate& candidate) {
  // The dictionary weight decides when there is one: score 500 with weight 90 is not strong.
  return is_single_cjk_candidate(candidate) && candidate.stored_weight() >= 120;
}

std::int32_t count_syllables_of(TkxCandidateBuildContext& ctx, const std::u16string& text, bool zero_initial) {
  return key_reading(ctx).count_key_syllables(text, zero_initial);
}

std::int32_t count_composition_syllables(TkxCandidateBuildContext& ctx) {
  // Counts the composition text held by the ranking services, not the context's lookup key.
  return key_reading(ctx).count_key_syllables(ranking_services(ctx).composition.m_composition_text, false);
}

}  // namespace kx
