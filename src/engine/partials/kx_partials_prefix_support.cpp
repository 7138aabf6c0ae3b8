#include "engine/partials/kx_partials_prefix_support.h"

#include <functional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

TkxDictionaryProvider* provider_of(TkxCandidateBuildContext& ctx) { return ctx.provider(); }

std::int32_t syllables_of(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return key_reading(ctx).count_key_syllables(text, false);
}

// The cached exact lookup of key holds a complete entry with the text and
// that many characters.
bool exact_lookup_holds(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                        std::int32_t chars) {
  TkxCandidateList entries;
  if (!lookup_exact_full_pinyin_cached(ctx, key, entries)) return false;
  for (const TkxCandidate& c : entries)
    if (!is_partial_candidate(c) && same_candidate_text(c, text) && candidate_char_count(key_reading(ctx), c) == chars)
      return true;
  return false;
}

// The shared mover of the promotion passes: candidates passing the test move
// to the front of the partial block, in their order; scanning resumes one
// place below the new front slot.
void move_partials_to_front(TkxCandidateList& list, const std::function<bool(std::int32_t, const TkxCandidate&)>& test,
                            const std::function<void(std::int32_t)>& after_move = {}) {
  if (list.size() <= 1) return;
  const std::int32_t size = static_cast<std::int32_t>(list.size());
  std::int32_t i = 0;
  while (i < size && !is_partial_candidate(list[i])) ++i;
  std::int32_t j = i;
  while (j < size) {
    if (test(j, list[j])) {
      move_list_entry(list, j, i);
      ++i;
      j = i + 1;
      if (after_move) after_move(i);
    } else {
      ++j;
    }
  }
}

std::int32_t head_length(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!is_partial_candidate(c)) return 0;
  const std::int32_t a = candidate_char_count(key_reading(ctx), c);
  const std::int32_t b = syllables_of(ctx, trim(c.comment));
  return (a > 0 && b > 0 && a + b == ctx.syllable_count) ? a : 0;
}

// The text is a base or user entry of key, or the key's exact lookup holds it
// with that many characters.
bool is_entry_of_key(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text,
                     std::int32_t chars) {
  TkxDictionaryProvider* d = provider_of(ctx);
  if (!d || key.empty()) return false;
  if (d->is_base_entry(key, text) || d->is_user_entry(key, text)) return true;
  return exact_lookup_holds(ctx, key, text, chars);
}

// Word test of a (key, text) half of a four-syllable sentence.
bool half_is_word(TkxCandidateBuildContext& ctx, const std::u16string& key, const std::u16string& text) {
  if (key.empty() || text.empty() || key_reading(ctx).count_text_units(text) != 2) return false;
  if (provider_of(ctx)->is_base_entry(key, text)) return true;
  return exact_lookup_holds(ctx, key, text, 2);
}

bool is_two_word_sentence(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (!is_exact_length_complete(ctx, c)) return false;
  const TkxKeyReading reading = key_reading(ctx);
  const std::vector<std::u16string> pieces = split_text(candidate_path(ctx, c, -1), kx_path_separator);
  if (pieces.size() == 2 && reading.count_text_units(pieces[0]) == 2 && reading.count_text_units(pieces[1]) == 2)
    return true;
  if (!provider_of(ctx)) return false;
  const TkxStringArray chars = reading.split_text_units(trim(c.text));
  const TkxPinyinParseResult syllables = reading.split_syllables(normalize_lookup_key(ctx.lookup_key), false);
  if (chars.size() != 4 || syllables.size() != 4) return false;
  const std::u16string head_key = normalize_lookup_key(syllables[0].text) + normalize_lookup_key(syllables[1].text);
  const std::u16string tail_key = normalize_lookup_key(syllables[2].text) + normalize_lookup_key(syllables[3].text);
  return half_is_word(ctx, head_key, chars[0] + chars[1]) && half_is_word(ctx, tail_key, chars[2] + chars[3]);
}

}  // namespace

std::u16string initial_letter_completion_char(const std::u16string& letter) {
  if (letter == u"w") return u"我";
  if (letter == u"h") return u"和";
  if (letter == u"q") return u"去";
  if (letter == u"y") return u"一";
  return {};
}

bool is_quick_three_syllable_partial_top(TkxCandidateBuildContext& ctx, bool run_finishing_passes) {
  if (run_finishing_passes || ctx.syllable_count != 3 || ctx.candidate_list().empty()) return false;
  const TkxCandidate& top = ctx.candidate_list().front();
  const std::u16string comment = normalized_comment(top);
  if (comment.empty()) return false;
  if (!current_key_has_open_tail(ctx) && !key_has_extendable_tail_cached(ctx, ctx.lookup_key, ctx.syllable_count))
    return false;
  const std::int32_t a = candidate_char_count(key_reading(ctx), top);
  const std::int32_t b = syllables_of(ctx, comment);
  if (a < 2 || b < 1 || a + b != ctx.syllable_count) return false;
  return top.source == cs_user || top.has_dict_weight;
}

bool promote_four_syllable_two_word_top(TkxCandidateBuildContext& ctx, bool run_finishing_passes) {
  TkxCandidateList& list = ctx.candidate_list();
  if (run_finishing_passes || ctx.syllable_count != 4 || list.empty()) return false;
  if (is_two_word_sentence(ctx, list.front())) return true;
  const std::int32_t last = std::min<std::int32_t>(static_cast<std::int32_t>(list.size()) - 1, 31);
  for (std::int32_t i = 1; i <= last; ++i) {
    if (!is_two_word_sentence(ctx, list[i])) continue;
    move_list_entry(list, i, 0);
    return true;
  }
  return false;
}

void promote_head_word_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxDictionaryProvider* d = provider_of(ctx);
  if (!d) return;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const std::int32_t n = ctx.syllable_count;
  move_partials_to_front(list, [&](std::int32_t, const TkxCandidate& x) {
    if (!is_partial_candidate(x)) return false;
    if (candidate_path(ctx, x, -1).find(kx_path_separator) != std::u16string::npos) return false;
    const std::int32_t a = candidate_char_count(key_reading(ctx), x);
    if (a <= 1) return false;
    const std::u16string comment = normalize_lookup_key(x.comment);
    if (key.empty() || comment.empty() || comment.size() >= key.size() || !ends_with(key, comment)) return false;
    const std::u16string head = key.substr(0, key.size() - comment.size());
    if (head.empty() || syllables_of(ctx, head) != a || a >= n) return false;
    if (n == 4 && a == 2 && comment.size() > 2 && x.has_dict_weight) return true;
    const std::u16string text = trim(x.text);
    if (d->is_base_entry(head, text)) return true;
    return exact_lookup_holds(ctx, head, text, a);
  });
}

void promote_four_syllable_short_head_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (ctx.syllable_count != 4) return;
  const TkxKeyReading reading = key_reading(ctx);
  move_partials_to_front(list, [&](std::int32_t, const TkxCandidate& x) {
    if (!is_partial_candidate(x) || !x.has_dict_weight) return false;
    const std::u16string text = trim(x.text);
    return text.size() > 1 && reading.count_text_units(text) < 3 && normalized_comment(x).size() > 2;
  });
}

void promote_multi_char_partials_after_single(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() <= 1) return;
  std::int32_t s = -1;
  for (std::size_t k = 0; k < list.size(); ++k)
    if (is_partial_candidate(list[k]) && candidate_char_count(key_reading(ctx), list[k]) == 1) {
      s = static_cast<std::int32_t>(k);
      break;
    }
  if (s < 0) return;
  move_partials_to_front(
      list,
      [&](std::int32_t j, const TkxCandidate& x) {
        return j >= s && is_partial_candidate(x) && candidate_char_count(key_reading(ctx), x) > 1;
      },
      [&](std::int32_t front) {
        if (s < front) s = front;
      });
}

void order_partials_by_head_length(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() <= 1) return;
  std::size_t i = 0;
  while (i < list.size()) {
    if (head_length(ctx, list[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i;
    std::vector<std::int32_t> lengths;
    while (end < list.size()) {
      const std::int32_t h = head_length(ctx, list[end]);
      if (h == 0) break;
      lengths.push_back(h);
      ++end;
    }
    // Stable insertion sort of the run, longest head first.
    for (std::size_t k = i + 1; k < end; ++k) {
      std::size_t m = k;
      while (m > i && lengths[m - i - 1] < lengths[m - i]) {
        std::swap(list[m - 1], list[m]);
        std::swap(lengths[m - i - 1], lengths[m - i]);
        --m;
      }
    }
    i = end;
  }
}

void promote_best_head_word_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (list.size() <= 1 || !provider_of(ctx) || n < 3 || n > 5) return;
  if (!reading.is_full_pinyin_key(ctx.lookup_key)) return;
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  const TkxPinyinParseResult syllables = reading.split_syllables(key, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return;
  const TkxCandidate& top = list.front();
  if (!is_exact_length_complete(ctx, top) || is_entry_of_key(ctx, key, trim(top.text), n)) return;

  std::int32_t best = -1;
  std::int64_t best_score = 0;
  for (std::size_t i = 1; i < list.size(); ++i) {
    const TkxCandidate& x = list[i];
    if (!is_partial_candidate(x)) continue;
    const std::int32_t a = candidate_char_count(key_reading(ctx), x);
    if (a <= 1 || a >= n) continue;
    const std::int32_t b = syllables_of(ctx, normalized_comment(x));
    if (b <= 0 || a + b != n) continue;
    std::u16string head;
    for (std::int32_t k = 0; k < a; ++k) head += normalize_lookup_key(syllables[k].text);
    if (!is_entry_of_key(ctx, head, trim(x.text), a)) continue;
    const std::int64_t score = static_cast<std::int64_t>(a) * 100000 + (x.source == cs_user ? 50000 : 0) +
                               (x.has_dict_weight ? x.dict_weight : x.score);
    if (best < 0 || score > best_score) {
      best = static_cast<std::int32_t>(i);
      best_score = score;
    }
  }
  if (best < 0) return;
  const std::int32_t old_top_score = list.front().score;
  move_list_entry(list, best, 0);
  if (old_top_score >= list.front().score) list.front().score = old_top_score + 1;
}

void add_initial_letter_completion(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || ctx.syllable_count <= 2) return;
  const TkxKeyReading reading = key_reading(ctx);
  const std::size_t look = std::min<std::size_t>(list.size(), 3);
  for (std::size_t i = 0; i < look; ++i) {
    const TkxCandidate& x = list[i];
    const std::u16string text = trim(x.text);
    const std::u16string letter = normalized_comment(x);
    if (text.empty() || !is_single_initial_letter(letter)) continue;
    const std::int32_t a = reading.count_text_units(text);
    if (a + 1 != ctx.syllable_count || a > 2) continue;
    const std::u16string completion = initial_letter_completion_char(letter);
    if (completion.empty()) return;
    const std::u16string sentence = text + completion;
    for (const TkxCandidate& c : list)
      if (!is_partial_candidate(c) && same_candidate_text(c, sentence)) return;
    TkxCandidate added = x;
    added.text = sentence;
    added.comment.clear();
    added.score = std::max(x.score - 2, 1);
    added.source = cs_rule;
    added.has_dict_weight = true;
    added.dict_weight = added.score;
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(i) + 1, added);
    return;
  }
}

bool has_particle_ending_complete(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  std::u16string particle_key, particle_char, head_key;
  if (!ranking.split_trailing_particle(ctx.lookup_key, particle_key, particle_char, head_key) || particle_char.empty())
    return false;
  for (const TkxCandidate& c : ctx.candidate_list()) {
    if (is_partial_candidate(c)) continue;
    const std::u16string text = trim(c.text);
    if (reading.count_text_units(text) > 1 && ends_with(text, particle_char)) return true;
  }
  return false;
}

}  // namespace kx
