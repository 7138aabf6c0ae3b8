/*
 * Answers questions about a key's exact dictionary entries for the chunk-chain search. The
 * scanning probes fetch their rows through chain_exact_list, which keeps lists in the search
 * context, and filter a short leading window by comment, weight and length. Acceptance sets a
 * weight floor per length that a learned bonus can lift, while the best-of probes score the
 * surviving rows and keep the earlier one on a tie.
 */
#include "engine/chain/kx_chain_probes.h"

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx {
namespace {

bool has_provider(const TkxChunkChainSearchContext& sc) { return sc.provider() != nullptr; }

bool usable(const TkxCandidate& c) { return is_dict_weight_usable(c.dict_weight, c.has_dict_weight); }

// The floor does not rise steadily with length: three characters need the most, 260, and five or
// more need 200. Single characters are accepted before this is asked.
std::int32_t acceptance_weight(std::int32_t n) {
  if (n == 2) return 240;
  if (n == 3) return 260;
  if (n == 4) return 220;
  return 200;
}

// min_weight comes on top of the floor by length: with min_weight 100, a two-character word at 200
// still fails unless it has a learned bonus. A null prefix means no prefix condition.
bool acceptable_word_probe(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                           std::int32_t min_weight, const std::u16string* prefix) {
  if (key.empty() || !has_provider(sc)) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(t) != n) continue;
    if (c.stored_weight() < min_weight) continue;
    // compare clamps to the length of t, so a prefix longer than the word is unequal rather than
    // out of range.
    if (prefix && t.compare(0, prefix->size(), *prefix) != 0) continue;
    if (is_acceptable_chunk_word(sc, key, n, t, c)) return true;
  }
  return false;
}

}  // namespace

const TkxCandidateList& chain_exact_list(TkxChunkChainSearchContext& sc, const std::u16string& key) {
  TkxCandidateBuildContext& ctx = *sc.build_context;
  const bool usable_only = ctx.exact_filter_depth > 0;
  if (usable_only) {
    if (auto it = sc.usable_exact_lists.find(key); it != sc.usable_exact_lists.end()) {
      // Counted as the build cache's hit it stands for.
      if (!key.empty() && has_provider(sc)) ++ctx.cache_hits;
      return it->second;
    }
  } else if (auto it = sc.exact_lists.find(key); it != sc.exact_lists.end()) {
    if (!key.empty() && has_provider(sc)) ++ctx.cache_hits;
    return *it->second;
  }
  // The address of the result tells whether the list is held elsewhere or sits in scratch. A
  // pointer to scratch must not be stored, since scratch dies on return.
  TkxCandidateList scratch;
  const TkxCandidateList& entries = exact_full_pinyin_cached_entries(ctx, key, scratch);
  // The whole lists are the build cache's own, read in place (the search
  // only adds to that node map); a list the build filtered, or the empty one
  // of a key it does not ask, is kept apart.
  if (&entries != &scratch) return *sc.exact_lists.emplace(key, &entries).first->second;
  if (usable_only) return sc.usable_exact_lists.emplace(key, std::move(scratch)).first->second;
  // The static empty list lives for the whole run, so its address can be stored where that of
  // scratch cannot.
  static const TkxCandidateList unasked;
  return *sc.exact_lists.emplace(key, &unasked).first->second;
}

// Tells a pair word plus a loose character from a real word: 喜欢你 under xihuanni is composed when
// xihuan lists 喜欢 and ni lists or reads 你. Base and user entries count as words and leave first.
bool is_composed_three_char_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                 const std::u16string& text) {
  const TkxKeyReading& reading = sc.reading();
  auto* provider = sc.provider();
  if (!provider || n != 3) return false;
  if (provider->is_base_entry(key, text) || provider->is_user_entry(key, text)) return false;
  const TkxPinyinParseResult syllables = reading.split_syllables(key, false);
  const TkxStringArray units = reading.split_text_units(trim(text));
  if (syllables.size() != 3 || units.size() != 3) return false;
  const std::u16string k1 = normalize_lookup_key(syllables[0].text);
  const std::u16string k2 = normalize_lookup_key(syllables[1].text);
  const std::u16string k3 = normalize_lookup_key(syllables[2].text);
  // 喜欢吗 under xihuanma is therefore not turned down as composed; is_acceptable_chunk_word goes on
  // to judge it by its particle tail and weight.
  if (k3 == u"de" || k3 == u"le" || k3 == u"la" || k3 == u"ba" || k3 == u"ma") return false;
  if (!exact_entry_exists(*sc.build_context, k1 + k2, units[0] + units[1], 2)) return false;
  return exact_entry_exists(*sc.build_context, k3, units[2], 1) || provider->single_char_matches_pinyin(k3, units[2]);
}

// The refusals come before the learned bonus, so a learned choice can lift a light word over the
// floor but cannot rescue a composed text or a weak particle tail.
bool is_acceptable_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                              const std::u16string& text, const TkxCandidate& entry) {
  if (!usable(entry)) return false;
  if (n <= 1) return true;
  if (is_composed_three_char_word(sc, key, n, text)) return false;
  const std::int32_t w = entry.stored_weight();
  if (is_weak_particle_tail_word(sc, key, text, w)) return false;
  const std::int32_t b = learned_query_choice_bonus(*sc.build_context, key, text);
  return w >= acceptance_weight(n) || b > 0;
}

bool has_acceptable_exact_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                                     std::int32_t min_weight) {
  return acceptable_word_probe(sc, key, n, min_weight, nullptr);
}

bool has_acceptable_exact_chunk_word_with_prefix(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                                 std::int32_t n, std::int32_t min_weight,
                                                 const std::u16string& prefix) {
  if (prefix.empty()) return false;
  return acceptable_word_probe(sc, key, n, min_weight, &prefix);
}

// Looks 24 rows deep and applies no weight floor, so a text can be among the top entries and still
// fail as a chunk word.
bool is_top_exact_text(TkxChunkChainSearchContext& sc, const std::u16string& key, const std::u16string& text) {
  if (!has_provider(sc) || key.empty() || text.empty()) return false;
  const std::u16string_view want = trim_view(text);
  if (want.empty()) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  for (std::size_t i = 0; i < list.size() && i < 24; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || !usable(c)) continue;
    if (same_text_ascii_ci(trim_view(c.text), want)) return true;
  }
  return false;
}

std::int32_t top_exact_text_bonus(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                  const std::u16string& text) {
  return is_top_exact_text(sc, key, text) ? 3072 : 0;
}

std::int32_t long_chunk_bonus(std::int32_t n) { return n < 3 ? 0 : (n - 2) * 3600; }

// On failure code_point is left at 0. A lone surrogate passes as a single unit with its own value.
bool code_point_of_text_unit(const std::u16string& unit, std::int32_t& code_point) {
  code_point = 0;
  if (unit.size() == 1) {
    code_point = unit[0];
    return true;
  }
  if (is_surrogate_pair(unit)) {
    code_point = static_cast<std::int32_t>(code_point_of_pair(unit[0], unit[1]));
    return true;
  }
  return false;
}

bool best_exact_single_char(TkxChunkChainSearchContext& sc, const std::u16string& key, std::u16string& text,
                            std::int32_t& score) {
  text.clear();
  score = 0;
  if (key.empty() || !has_provider(sc)) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  bool found = false;
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || !usable(c)) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(t) != 1 || !is_cjk_text_of_length(t, 1)) continue;
    // The penalty depends on the reading: under liao 了 at 5000 loses to 料 at 1000, under le it
    // wins.
    const std::int32_t s = c.stored_weight() + learned_query_choice_bonus(*sc.build_context, key, t) -
                           single_function_char_penalty(sc, key, t);
    // found is tested too, because the penalty can bring the first row's score to 0 or below and
    // it must still count.
    if (!found || s > score) {
      found = true;
      text = t;
      score = s;
    }
  }
  return found;
}

bool best_exact_chunk_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t n,
                           std::u16string& text, std::int32_t& score) {
  text.clear();
  score = 0;
  if (n <= 0 || key.empty() || !has_provider(sc)) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  bool found = false;
  for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || !usable(c)) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(t) != n || !is_cjk_text_of_length(t, n)) continue;
    // A row that gets this far also satisfies is_top_exact_text, so the 3072 lifts the returned
    // score but does not change which row wins.
    const std::int32_t s = damped_candidate_weight(c) + learned_query_choice_bonus(*sc.build_context, key, t) +
                           top_exact_text_bonus(sc, key, t) + locality_word_bonus(sc, t);
    if (!found || s > score) {
      found = true;
      text = t;
      score = s;
    }
  }
  return found;
}

// The text covers syllables start and start + 1, and the word tested at the end covers start - 1
// and start. In wo bu xiang qu, 不想 at start 1 hides 像 once 我不 has a weight of 700.
bool pair_word_hides_function_syllable(TkxChunkChainSearchContext& sc, std::int32_t start, const std::u16string& text) {
  if (start <= 0 || start + 1 >= sc.syllable_count || text.empty()) return false;
  std::u16string c;
  if (!head_function_char_of_syllable(sc, sc.syllables[start + 1].text, c)) return false;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (units.size() != 2 || same_text_ascii_ci(units[1], c)) return false;
  return has_acceptable_exact_chunk_word(sc, syllable_span_key(sc, start - 1, 2), 2, 700);
}

}  // namespace kx
