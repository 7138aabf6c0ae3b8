/*
 * Turns a typed letter key into candidates in two ways: by exchanging neighbouring letters until a
 * lookup source answers, and by cutting the key recursively into dictionary words joined to a
 * sentence. The cutter hands one frame down the recursion. Each cut that uses up the key goes to
 * the recorder, which keeps the best score per text, writes the caller's list and stores the path
 * of the cut. Sorting waits until the recursion has ended.
 */
#include "engine/sources/kx_sources_letters.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

// Shared frame of build_letter_split_sentence_candidates and its helpers.
struct TkxLetterSplitFrame {
  TkxCandidateList* out = nullptr;
  // Keyed by trimmed text, so a sentence reached through several cuts is compared with its own
  // earlier score.
  TkxStringMap<std::int32_t> best_score;
};

void record_letter_split_sentence(TkxCandidateBuildContext& ctx, TkxLetterSplitFrame& f, const std::u16string& text,
                                  std::u16string path, std::int32_t score) {
  const std::u16string t = trim(text);
  // The unit count must equal the syllable count held in the context, not one worked out from the
  // key passed in.
  if (t.empty() || key_reading(ctx).count_text_units(t) != ctx.syllable_count) return;
  // A tie keeps the earlier cut and its path.
  if (auto it = f.best_score.find(t); it != f.best_score.end() && it->second >= score) return;
  f.best_score[t] = score;
  // The cutter puts a separator before each word, so the joined path starts with one too many.
  if (!path.empty() && path.front() == u'\u0003') path.erase(0, 1);
  TkxCandidate* slot = nullptr;
  for (TkxCandidate& c : *f.out)
    if (same_text_ascii_ci(trim_view(c.text), t)) slot = &c;
  if (!slot) {
    f.out->emplace_back();
    slot = &f.out->back();
    slot->text = text;
  }
  slot->score = score;
  slot->comment.clear();
  slot->source = cs_rule;
  slot->has_dict_weight = false;
  slot->dict_weight = 0;
  segment_path_memory(ctx).remember(text, u"", path, score);
}

void split_letters_into_words(TkxCandidateBuildContext& ctx, TkxLetterSplitFrame& f, const std::u16string& rest,
                              const std::u16string& text, const std::u16string& path, std::int32_t score,
                              std::int32_t depth) {
  if (rest.empty()) {
    // Here depth equals the number of words. The 90 points per letter add up to the same total for
    // each full cut, so cuts compete by word weights less 280 per word.
    record_letter_split_sentence(ctx, f, text, path, score - 280 * depth + 1200);
    return;
  }
  // Tested after the empty check, so a cut of exactly eight words is still recorded.
  if (depth >= 8) return;
  const std::int32_t letters = static_cast<std::int32_t>(rest.size());
  std::int32_t productive_lengths = 0;
  // A remainder of one or two letters never enters the loop, which silently drops that cut.
  for (std::int32_t length = std::min(letters, 14); length >= 3; --length) {
    const std::u16string piece = rest.substr(0, length);
    const bool takes_all = length == letters;
    if (!takes_all && !key_reading(ctx).is_full_pinyin_key(piece)) continue;
    TkxCandidateList entries;
    if (!lookup_exact_candidates_cached(ctx, piece, entries)) continue;
    std::int32_t used = 0;
    for (const TkxCandidate& entry : entries) {
      if (used >= 2) break;
      if (!trim_view(entry.comment).empty()) continue;
      if (is_runtime_made_candidate(ctx.long_search(), entry)) continue;
      const std::u16string t = trim(entry.text);
      if (t.empty()) continue;
      // A sentence may not open with a one-unit word unless that word takes the whole key.
      if (depth == 0 && key_reading(ctx).count_text_units(t) == 1 && !takes_all) continue;
      std::int32_t w = entry.has_dict_weight && entry.dict_weight > entry.score ? entry.dict_weight : entry.score;
      if (w <= 0) w = 1;
      ++used;
      split_letters_into_words(ctx, f, rest.substr(length), text + t, path + u'\u0003' + t, score + w + 90 * length,
                               depth + 1);
    }
    // With two words per length, this limits one call to twelve branches.
    if (used > 0 && ++productive_lengths >= 6) break;
  }
}

}  // namespace

bool lookup_swapped_letter_candidates(TkxCandidateBuildContext& ctx, const std::u16string& text,
                                      TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(text);
  const std::int32_t letters = static_cast<std::int32_t>(k.size());
  if (letters < 5 || letters > 10) return false;
  // Letters are counted from 1: the swap of letters i - 1 and i exchanges
  // the units at i - 2 and i - 1.
  for (std::int32_t i = letters; i >= 2; --i) {
    if (k[i - 2] == k[i - 1]) continue;
    std::u16string swapped = k;
    std::swap(swapped[i - 2], swapped[i - 1]);
    // Sources run in this order and stop at the first success, so a later one is asked only when
    // the earlier ones fail for the same swap.
    if (lookup_string_prefix_exact_candidates(ctx, swapped, out) ||
        lookup_exact_leading_prefix_candidates(ctx, swapped, out) ||
        build_leading_syllables_partials(ctx, swapped, out))
      return true;
  }
  // Ensures a false return comes with an empty list, whatever the last source left there.
  out.clear();
  return false;
}

bool build_letter_split_sentence_candidates(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                            TkxCandidateList& out) {
  out.clear();
  const std::u16string k = normalize_lookup_key(key);
  if (!ctx.provider() || k.size() < 8) return false;
  TkxLetterSplitFrame f;
  f.out = &out;
  split_letters_into_words(ctx, f, k, u"", u"", 0, 0);
  if (out.empty()) return false;
  sort_candidates_lightweight(ctx, out);
  return true;
}

}  // namespace kx
