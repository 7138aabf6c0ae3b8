/*
 * Turns a span of syllables into scored chunk options. build_exact_chunk_options is the main path:
 * one syllable yields at most its function character, while a longer span filters its exact
 * entries and adds rank, length, learned and context terms. A split into two parts is tried only
 * when three syllables are left without an option. Each result passes through merge_chunk_option,
 * so the vector holds one option per text, in order of arrival and not by score. The helpers share
 * the search context and read its syllables and exact lists by start index and length.
 */
#include "engine/chain/kx_chain_options.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/chain/kx_chain_visible.h"
#include "engine/core/kx_engine_candidate_policies.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx {
namespace {

// Bundles what the filters need about one span, with its key spelled once. It is filled by
// position in build_exact_chunk_options, so the field order matters, and it refers to the search
// context, which must outlive it.
struct TkxSpan {
  TkxChunkChainSearchContext& sc;
  std::int32_t start;
  std::int32_t length;
  std::u16string key;
};

// i is the position in the raw exact list, so skipped entries still use up the better ranks. For
// two syllables the third entry and those after it are pushed down, while other lengths get a
// positive term at any rank.
std::int32_t rank_term(std::int32_t length, std::size_t i) {
  if (length == 2) return i == 0 ? 4096 : i == 1 ? 1536 : i <= 3 ? -1024 : -2048;
  return i == 0 ? 13344 : i == 1 ? 3072 : i <= 3 ? 1536 : 768;
}

// The damped weight of the first of the first 8 exact entries of key whose
// trimmed text equals text (comment and weight not looked at), else 1200.
std::int32_t function_char_weight(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                  const std::u16string& text) {
  const TkxCandidateList& list = chain_exact_list(sc, key);
  for (std::size_t i = 0; i < list.size() && i < 8; ++i)
    if (compare_chain_text(trim(list[i].text), text) == 0) return damped_candidate_weight(list[i]);
  return 1200;
}

// Looks through the first 32 entries of the main list for the same text, without a comment and
// with one unit per syllable. The first hit decides, and each place further down costs 512: index
// 0 adds 32 * 512 = 16384, index 31 adds 512. Without a hit the missing score comes back, and the
// caller's std::max keeps its own weight.
std::int32_t main_lookup_rank_bonus(TkxSpan& span, const TkxCandidateList& main_list, const std::u16string& text) {
  for (std::size_t i = 0; i < main_list.size() && i < 32; ++i) {
    const TkxCandidate& c = main_list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(t) != span.length || compare_chain_text(t, text) != 0) continue;
    return damped_candidate_weight(c) + (32 - static_cast<std::int32_t>(i)) * 512;
  }
  return kx_chain_missing_score;
}

// Rejects a two-syllable word that reads over a function syllable when the next two syllables hold
// a strong word. For bu xiang qu, 布向 is dropped if xiangqu holds an acceptable word, while 不想
// stays because it starts with the function character itself. A span that ends the key has no
// syllable to pair with, so nothing is rejected there.
bool hides_next_strong_pair(TkxSpan& span, const std::u16string& text) {
  TkxChunkChainSearchContext& sc = span.sc;
  if (span.length != 2 || span.start + 2 >= sc.syllable_count) return false;
  std::u16string fc;
  if (!head_function_char_of_syllable(sc, sc.syllables[span.start].text, fc)) return false;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (units.size() != 2 || compare_chain_text(units[0], fc) == 0) return false;
  return has_acceptable_exact_chunk_word(sc, syllable_span_key(sc, span.start + 1, 2), 2, 700);
}

// Rejects a word of three or four syllables whose last character is just the particle of its last
// syllable, when the syllables before it already hold an acceptable word: 看完了 gives way to 看完 plus
// 了. A word with another last character, such as 砍完乐, is kept.
bool absorbs_tail_particle(TkxSpan& span, const std::u16string& text) {
  TkxChunkChainSearchContext& sc = span.sc;
  if (span.length != 3 && span.length != 4) return false;
  const TkxStringArray units = sc.reading().split_text_units(trim(text));
  if (static_cast<std::int32_t>(units.size()) != span.length) return false;
  const std::u16string& last_syllable = sc.syllables[span.start + span.length - 1].text;
  std::u16string fc;
  if (!head_function_char_of_syllable(sc, last_syllable, fc)) fc = function_char_of_syllable(sc, last_syllable);
  if (fc.empty() || !is_aspect_particle_char(fc) || units.back() != fc) return false;
  return has_acceptable_exact_chunk_word(sc, syllable_span_key(sc, span.start, span.length - 1), span.length - 1, 700);
}

// Reads the one to four syllables that end right before start, shortest stretch first, and accepts
// when an uncommented entry among the first 8 ends in a place suffix. For start 2 that is syllable
// 1 alone, then syllables 0 and 1. At start 0 the limit is 0 and the answer is false.
bool left_context_ends_in_place(TkxChunkChainSearchContext& sc, std::int32_t start) {
  const std::int32_t limit = std::min(start, 4);
  for (std::int32_t k = 1; k <= limit; ++k) {
    const TkxCandidateList& list = chain_exact_list(sc, syllable_span_key(sc, start - k, k));
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
      if (!trim_view(list[i].comment).empty()) continue;
      const TkxStringArray units = sc.reading().split_text_units(trim(list[i].text));
      if (!units.empty() && is_variant_place_suffix_char(sc, units.back())) return true;
    }
  }
  return false;
}

bool is_place_direction_slot(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length) {
  if (length != 2 || !left_context_ends_in_place(sc, start)) return false;
  // The end test must come first, since syllables[start + 2] exists only when the span stops short
  // of the key's end.
  return start + 2 >= sc.syllable_count || normalize_lookup_key(sc.syllables[start + 2].text) == u"de";
}

void add_function_char_option(TkxSpan& span, const std::u16string& fc, std::vector<TExactChunkChainOption>& options) {
  TkxChunkChainSearchContext& sc = span.sc;
  TExactChunkChainOption o;
  o.text = fc;
  o.path = fc;
  o.query_key = span.key;
  // An unlisted character comes to 1200 + 768 = 1968 before the learned and top-entry bonuses.
  o.score = function_char_weight(sc, span.key, fc) + learned_query_choice_bonus(*sc.build_context, span.key, fc) +
            top_exact_text_bonus(sc, span.key, fc) + 768;
  o.segments = 1;
  o.has_anchor = true;
  o.anchor_units = 1;
  merge_chunk_option(options, o);
}

// Picks a text and weight for each side, rejects unsuitable pairs, then scores the rest. A
// one-syllable side prefers its function character to the best single character; a two-syllable
// side needs an exact word. option is written only on success, so a failed try leaves the caller's
// value alone.
bool try_compound_split_option(TkxChunkChainSearchContext& sc, std::int32_t start, const std::u16string& left_key,
                               std::int32_t left_length, const std::u16string& right_key, std::int32_t right_length,
                               TExactChunkChainOption& option) {
  std::u16string l;
  std::int32_t wl = 0;
  if (left_length == 2) {
    best_exact_chunk_word(sc, left_key, 2, l, wl);
  } else {
    std::u16string fc;
    if (right_length == 2 && head_function_char_of_syllable(sc, sc.syllables[start].text, fc)) {
      l = fc;
      wl = function_char_weight(sc, left_key, l);
    } else {
      best_exact_single_char(sc, left_key, l, wl);
    }
  }
  if (l.empty()) return false;

  std::u16string r;
  std::int32_t wr = 0;
  if (right_length == 1) {
    const std::u16string fc = function_char_of_syllable(sc, sc.syllables[start + left_length].text);
    if (!fc.empty()) {
      r = fc;
      wr = function_char_weight(sc, right_key, r);
    } else {
      best_exact_single_char(sc, right_key, r, wr);
    }
  } else {
    best_exact_chunk_word(sc, right_key, 2, r, wr);
  }
  if (r.empty()) return false;

  if (left_length == 2 && pair_word_hides_function_syllable(sc, start, l)) return false;
  if (left_length == 1 && !is_standalone_function_char(sc, l)) return false;

  // The split gets the length bonus of a whole three-syllable chunk. With 喜欢 at 3378 and 你 at
  // 1200, and 18000 for that bonus, the sum is 3378 + 1200 + 18000 + 3712 + 2200 + 1600 = 30090
  // before the context bonus.
  std::int32_t score = wl + wr + chunk_length_bonus(3) + 3712;
  if (left_length == 2) {
    score += 2200;
    if (wl >= 700) score += 1600;
  } else {
    score += 2400;
    if (is_detachable_function_char(sc, l) && wr >= 700) score += 5200;
  }
  if (auto* provider = sc.provider()) score += provider->get_context_bonus(l, r);

  option = TExactChunkChainOption{};
  option.text = l + r;
  option.path = l + kx_chain_path_separator + r;
  option.query_key = left_key + right_key;
  option.score = score;
  option.segments = 2;
  option.has_anchor = true;
  option.anchor_units = 2;
  return true;
}

}  // namespace

bool is_aspect_particle_char(const std::u16string& ch) {
  return ch.size() == 1 && std::u16string_view(u"了地得的着过").find(ch[0]) != std::u16string_view::npos;
}

bool chunk_option_precedes(const TExactChunkChainOption& a, const TExactChunkChainOption& b) {
  return chain_reading_precedes(a, b);
}

// Since texts in the list are already distinct, the first match settles the matter and the scan
// can stop, whether or not it replaces anything.
void merge_chunk_option(std::vector<TExactChunkChainOption>& options, const TExactChunkChainOption& option) {
  if (option.text.empty()) return;
  for (TExactChunkChainOption& held : options) {
    if (compare_chain_text(held.text, option.text) != 0) continue;
    if (option.score > held.score) held = option;
    return;
  }
  options.push_back(option);
}

std::int32_t place_direction_bonus(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                                   const std::u16string& text) {
  // The direction bonus serves only as a yes/no test here. It comes first so that the slot test,
  // with its exact lookups to the left, runs for direction words alone.
  return direction_compound_bonus(*sc.build_context, text) > 0 && is_place_direction_slot(sc, start, length) ? 12000
                                                                                                             : 0;
}

bool build_compound_chunk_option(TkxChunkChainSearchContext& sc, std::int32_t start, TExactChunkChainOption& option) {
  if (start < 0 || start + 3 > sc.syllable_count) return false;
  bool held = false;
  TExactChunkChainOption candidate;
  if (try_compound_split_option(sc, start, syllable_span_key(sc, start, 2), 2, syllable_span_key(sc, start + 2, 1), 1,
                                candidate)) {
    option = candidate;
    held = true;
  }
  if (try_compound_split_option(sc, start, syllable_span_key(sc, start, 1), 1, syllable_span_key(sc, start + 1, 2), 2,
                                candidate)) {
    // The 2+1 split holds the place unless 1+2 scores higher; on equal scores the text that sorts
    // first wins, which keeps the result independent of the order of the two tries.
    if (!held || candidate.score > option.score ||
        (candidate.score == option.score && compare_chain_text(candidate.text, option.text) < 0)) {
      option = candidate;
      held = true;
    }
  }
  return held;
}

bool build_exact_chunk_options(TkxChunkChainSearchContext& sc, std::int32_t start, std::int32_t length,
                               std::vector<TExactChunkChainOption>& options) {
  options.clear();
  TkxSpan span{sc, start, length, syllable_span_key(sc, start, length)};
  if (span.key.empty()) return false;
  if (length == 1) {
    const std::u16string fc = function_char_of_syllable(sc, sc.syllables[start].text);
    if (!fc.empty()) add_function_char_option(span, fc, options);
    return !options.empty();
  }

  TkxCandidateList main_list;
  // The main list is asked only for keys of up to six syllables. Otherwise it stays empty and the
  // exact weight stands unchanged.
  if (sc.syllable_count <= 6 && sc.provider()) lookup_candidates_cached(*sc.build_context, span.key, main_list);

  // The reference is held through the loop, in which place_direction_bonus can ask
  // chain_exact_list for other keys, so those calls must leave this list in place.
  const TkxCandidateList& exact = chain_exact_list(sc, span.key);
  for (std::size_t i = 0; i < exact.size() && i < 32; ++i) {
    const TkxCandidate& c = exact[i];
    if (!trim_view(c.comment).empty() || !is_dict_weight_usable(c.dict_weight, c.has_dict_weight)) continue;
    const std::u16string text = trim(c.text);
    if (text.empty() || count_text_units(text) != length || !is_cjk_text_of_length(text, length)) continue;
    if (hides_next_strong_pair(span, text) || absorbs_tail_particle(span, text)) continue;
    if (length == 2 && pair_word_hides_function_syllable(sc, start, text)) continue;
    std::int32_t weight = c.has_dict_weight && c.dict_weight > c.score ? c.dict_weight : c.score;
    weight += rank_term(length, i);
    // The two weights compete and are not added: an exact 100 + 4096 = 4196 loses to a main-list
    // weight of 306 + 16384 = 16690. The bonuses below apply to whichever wins.
    weight = std::max(weight, main_lookup_rank_bonus(span, main_list, text));
    TExactChunkChainOption o;
    o.text = text;
    o.path = text;
    o.query_key = span.key;
    o.score = weight + learned_query_choice_bonus(*sc.build_context, span.key, text) + chunk_length_bonus(length) +
              long_chunk_bonus(length) + function_head_triple_bonus(sc, length, text) +
              de_di_edge_penalty(sc, start, length, text) + locality_word_bonus(sc, text) +
              place_direction_bonus(sc, start, length, text) + 3200;
    o.segments = 1;
    o.has_anchor = true;
    o.anchor_units = length;
    merge_chunk_option(options, o);
  }
  // Reached also when entries exist but were all filtered out, so a rejected three-syllable word
  // can still be offered as two parts.
  if (options.empty() && length == 3) {
    TExactChunkChainOption compound;
    if (build_compound_chunk_option(sc, start, compound)) merge_chunk_option(options, compound);
  }
  if (chain_debug_mode(sc) && !options.empty()) {
    std::u16string note = u" xopt=[key=" + span.key + u" n=" + int_to_text(static_cast<std::int64_t>(options.size()));
    for (std::size_t i = 0; i < options.size() && i < 3; ++i)
      note += u" {" + int_to_text(static_cast<std::int64_t>(i)) + u":" + options[i].text + u" s=" +
              int_to_text(options[i].score) + u" seg=" + int_to_text(options[i].segments) + u"}";
    note += u"]";
    chain_debug_note(sc, note);
  }
  return !options.empty();
}

}  // namespace kx
