/*
 * Builds and prunes candidates for four-syllable pinyin keys. The two promotions join words of the
 * key's parts into one text, keep it only if the ranking services return evidence for it, score
 * it, remember its segment path and move the best one to the front. The split filter runs both
 * promotions on the caller's list first and then erases complete texts that no split supports; a
 * second filter judges partial rows. The promotions take the key as syllables while the filters
 * read it from the context, so the head of a 5..8 syllable key can go through the pair promotion
 * on a scratch list.
 */
#include "engine/sources/kx_sources_four_syllable.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_lightweight_sort.h"

namespace kx {
namespace {

bool is_traditional(const TkxEngineConfig& mode) { return mode.traditional_script(); }

std::int32_t chars_of(const TkxKeyReading& reading, const std::u16string& text) {
  return reading.count_text_units(text);
}

// The first complete row of two characters whose trimmed text is text.
const TkxCandidate* two_char_row(const TkxKeyReading& reading, const TkxCandidateList& list,
                                 const std::u16string& text) {
  for (const TkxCandidate& c : list) {
    if (!c.is_complete()) continue;
    const std::u16string t = trim(c.text);
    if (t == text && chars_of(reading, t) == 2) return &c;
  }
  return nullptr;
}

// The general form of two_char_row, for n characters. The result points into list, so it holds
// only as long as that list is not changed; null means no complete row has both the text and the
// length.
const TkxCandidate* complete_row_with_chars(const TkxKeyReading& reading, const TkxCandidateList& list,
                                            const std::u16string& text, std::int32_t n) {
  for (const TkxCandidate& c : list) {
    if (!c.is_complete()) continue;
    const std::u16string t = trim(c.text);
    if (t == text && chars_of(reading, t) == n) return &c;
  }
  return nullptr;
}

// Gives a writable row so that a caller can raise a score in place instead of adding the same text
// twice. Use the pointer before the next push_back, which may move the rows.
TkxCandidate* complete_row_of(TkxCandidateList& list, const std::u16string& text) {
  for (TkxCandidate& c : list)
    if (c.is_complete() && trim(c.text) == text) return &c;
  return nullptr;
}

// Moves the first complete row with the text to the front, the rows before
// it shifting down; scores are not changed.
void move_complete_row_to_front(TkxCandidateList& list, const std::u16string& text) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].is_complete() || trim(list[i].text) != text) continue;
    if (i > 0)
      std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(i),
                  list.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return;
  }
}

// Both tests are needed: a character outside the basic plane can read as one character yet takes
// two UTF-16 units, and then text[0] would be half a surrogate pair. An empty text fails the first
// test.
bool is_one_char_of(const TkxKeyReading& reading, const std::u16string& text, std::u16string_view set) {
  if (chars_of(reading, text) != 1) return false;
  return text.size() == 1 && set.find(text[0]) != std::u16string_view::npos;
}

// Searched by single UTF-16 unit through is_one_char_of, so a character added here must fit in one
// unit to be found.
constexpr std::u16string_view k_leading_function_chars =
    u"不与也于仍从会你先全再别又只可向和在多太对将少就很您想我才把挺无是更最未没真第给能被要让超较还都非高";
constexpr std::u16string_view k_pronoun_chars = u"他你咱她它您我";
constexpr std::u16string_view k_linking_chars = u"与同和跟";

bool is_pronoun_char(const TkxKeyReading& reading, const std::u16string& text) {
  return is_one_char_of(reading, text, k_pronoun_chars);
}
bool is_linking_char(const TkxKeyReading& reading, const std::u16string& text) {
  return is_one_char_of(reading, text, k_linking_chars);
}

// One of the ten fixed two-character phrases, in the engine's variant.
bool is_fixed_two_char_phrase(const TkxKeyReading& reading, const TkxEngineConfig& mode, const std::u16string& text) {
  struct Phrase {
    std::u16string_view simplified, traditional;
  };
  // Only the column of the active variant is compared. 有點 matches in traditional mode and fails in
  // simplified mode, while 不是 has the same form in both columns and matches either way.
  static constexpr Phrase phrases[] = {
      {u"有点", u"有點"}, {u"一点", u"一點"}, {u"不是", u"不是"}, {u"不会", u"不會"}, {u"不能", u"不能"},
      {u"不要", u"不要"}, {u"没有", u"沒有"}, {u"可以", u"可以"}, {u"应该", u"應該"}, {u"需要", u"需要"},
  };
  if (chars_of(reading, text) != 2) return false;
  const bool traditional = is_traditional(mode);
  return std::any_of(std::begin(phrases), std::end(phrases),
                     [&](const Phrase& p) { return text == (traditional ? p.traditional : p.simplified); });
}

std::u16string normalized_syllable(const TkxPinyinParseResult& syllables, std::size_t i) {
  return normalize_lookup_key(syllables[i].text);
}

// Whether the four-syllable lookup key is one these filters look at.
bool four_syllable_full_pinyin_key(TkxCandidateBuildContext& ctx) {
  // The provider test comes first because the filters go on to dictionary lookups. Abbreviated
  // keys fail the full-pinyin test, since the split tests need the reading of each syllable.
  return ctx.provider() && ctx.syllable_count == 4 && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key);
}

}  // namespace

void promote_two_plus_two_pair_candidate(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                         TkxCandidateList& list) {
  TkxDictionaryProvider* provider = ctx.provider();
  if (!provider || syllables.size() != 4) return;
  const std::u16string head_key = join_syllable_keys(syllables, 0, 2);
  const std::u16string tail_key = join_syllable_keys(syllables, 2, 2);
  const std::u16string whole_key = join_syllable_keys(syllables, 0, 4);
  TkxCandidateList head_list;
  TkxCandidateList tail_list;
  // Both halves need exact entries before any pair is tried, even one named by pair evidence: the
  // score is built from the weights of the two half rows.
  if (!lookup_exact_full_pinyin_cached(ctx, head_key, head_list)) return;
  if (!lookup_exact_full_pinyin_cached(ctx, tail_key, tail_list)) return;
  TkxCandidateList whole_list;
  const bool has_whole = lookup_exact_full_pinyin_cached(ctx, whole_key, whole_list);
  // A complete user row of the whole key stops the work whatever its text is. This happens before
  // list is touched, so the caller's order and scores stay as they were.
  if (std::any_of(whole_list.begin(), whole_list.end(),
                  [](const TkxCandidate& c) { return c.is_complete() && c.source == cs_user; }))
    return;

  std::u16string best_text;
  std::int32_t best_score = std::numeric_limits<std::int32_t>::min();
  std::int32_t best_evidence = 0;
  bool have_best = false;

  auto consider = [&](const std::u16string& path) {
    if (count_path_segments(path) != 2) return;
    const std::size_t sep = path.find(kx_path_separator);
    if (sep == std::u16string::npos) return;
    const std::u16string head = trim(std::u16string_view(path).substr(0, sep));
    const std::u16string tail = trim(std::u16string_view(path).substr(sep + 1));
    // Only 2+2 splits pass. A path of 你 and 吃饭 has two segments but is 1+2 characters, so it is
    // refused. Each half must also be a complete row of its own syllables' list.
    if (chars_of(key_reading(ctx), head) != 2 || chars_of(key_reading(ctx), tail) != 2) return;
    const TkxCandidate* head_row = two_char_row(key_reading(ctx), head_list, head);
    const TkxCandidate* tail_row = two_char_row(key_reading(ctx), tail_list, tail);
    if (!head_row || !tail_row) return;
    const std::u16string pair = head + tail;
    const TkxCandidate* whole_row = nullptr;
    // With a whole-key entry, a pair may only lift a word that entry already holds: other texts
    // are refused here, and below the evidence must reach 1000. Without such an entry the pair is
    // a new compound and no minimum applies.
    if (has_whole) {
      whole_row = complete_row_with_chars(key_reading(ctx), whole_list, pair, 4);
      if (!whole_row) return;
    }
    std::u16string evidence_path;
    std::int32_t evidence = 0;
    if (!ranking_services(ctx).get_four_syllable_pair_evidence(whole_key, pair, evidence_path, evidence)) return;
    if (has_whole && evidence < 1000) return;
    // The score is the mean of the halves' weights plus evidence plus a context bonus held to
    // 0..400. Weights 900 and 800 with evidence 1200 and a bonus of 500 give 850 + 1200 + 400 =
    // 2450.
    const std::int32_t context = std::clamp(provider->get_context_bonus(head, tail), 0, 400);
    const std::int32_t score = (head_row->weight() + tail_row->weight()) / 2 + evidence + context;

    if (TkxCandidate* present = complete_row_of(list, pair)) {
      // A row already in the list never loses score here. It becomes a compound only without a
      // whole-key entry; otherwise it is a real word and keeps its display kind.
      present->score = std::max(present->score, score);
      if (!has_whole) present->display_kind = cdk_lm_compound;
    } else if (has_whole) {
      // Copying the entry's row keeps its source, dictionary weight and display kind, so the word
      // is shown as an entry and not as a built compound.
      TkxCandidate copy = *whole_row;
      copy.score = score;
      list.push_back(std::move(copy));
    } else {
      list.push_back(compound_rule_candidate(pair, score));
    }
    segment_path_memory(ctx).remember(pair, u"", evidence_path, score);
    // On equal scores the text that compares lower wins, so the choice between two different texts
    // does not hang on the order in which the pairs were tried.
    if (!have_best || score > best_score || (score == best_score && compare_text_ascii_ci(pair, best_text) < 0)) {
      have_best = true;
      best_text = pair;
      best_score = score;
      best_evidence = evidence;
    }
  };

  TkxPairPathEvidenceList evidence_rows;
  if (provider->get_exact_pair_path_evidence(whole_key, evidence_rows))
    for (const TkxPairPathEvidence& row : evidence_rows) consider(row.encoded_path);

  const std::u16string fourth = normalized_syllable(syllables, 3);
  // For these three endings the halves' own words are paired as well, which finds 我们 + 去过 when no
  // evidence row names that path. Each pair still goes through consider and needs evidence from
  // the ranking services.
  if (!has_whole && (fourth == u"le" || fourth == u"zhe" || fourth == u"guo")) {
    auto first_two_char_rows = [&](const TkxCandidateList& rows) {
      TkxStringArray texts;
      // The limit counts rows looked at, not rows kept, so at most 8 x 8 = 64 pairs are tried. A
      // row of another length among the first eight uses up a place.
      for (std::size_t i = 0; i < rows.size() && i < 8; ++i)
        if (rows[i].is_complete() && chars_of(key_reading(ctx), trim(rows[i].text)) == 2)
          texts.push_back(trim(rows[i].text));
      return texts;
    };
    const TkxStringArray heads = first_two_char_rows(head_list);
    const TkxStringArray tails = first_two_char_rows(tail_list);
    for (const std::u16string& h : heads)
      for (const std::u16string& t : tails) consider(h + kx_path_separator + t);
  }

  if (!have_best) return;
  // The memo speaks about the typed key. When the syllables are only the head of a longer key the
  // two keys differ and the flag must stay unset.
  if (whole_key == ctx.lookup_key) ctx.memos.short_pair_evidence.two_plus_two_pair_built = true;
  sort_candidates_lightweight(ctx, list);
  // Sorting alone need not put the pair on top, so it is moved there when its evidence is strong
  // enough. A compound with zero evidence stays in the list at the place its score gives it.
  const bool promote = has_whole
                           ? best_evidence > 999 && complete_row_with_chars(key_reading(ctx), whole_list, best_text, 4)
                           : best_evidence > 0;
  if (promote) move_complete_row_to_front(list, best_text);
}

void promote_particle_pair_candidates(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                      TkxCandidateList& list) {
  TkxDictionaryProvider* provider = ctx.provider();
  if (!provider || syllables.size() != 4 || ctx.has_apostrophe) return;
  const std::u16string particle =
      sentence_particle_char(normalized_syllable(syllables, 3), is_traditional(lookup_mode(ctx)));
  if (particle.empty()) return;
  const std::u16string whole_key = join_syllable_keys(syllables, 0, 4);
  const std::u16string head_key = join_syllable_keys(syllables, 0, 3);
  if (whole_key.empty() || head_key.empty()) return;
  TkxCandidateList whole_list;
  lookup_exact_full_pinyin_cached(ctx, whole_key, whole_list);
  // A complete four-character entry of the whole key takes precedence over a built 3+1 text. Only
  // the rows count, so the lookup's result is not read.
  if (std::any_of(whole_list.begin(), whole_list.end(), [&](const TkxCandidate& c) {
        return c.is_complete() && chars_of(key_reading(ctx), trim(c.text)) == 4;
      }))
    return;

  TkxPairPathEvidenceList evidence_rows;
  // After a failed lookup the rows are cleared, so the loop sees an empty list and the function
  // ends with list unchanged.
  if (!provider->get_exact_pair_path_evidence(head_key, evidence_rows)) evidence_rows.clear();
  std::u16string best_text;
  std::int32_t best_evidence = 0;
  bool have_best = false;
  std::int32_t made = 0;
  for (const TkxPairPathEvidence& row : evidence_rows) {
    // Only accepted texts count toward the three; paths that do not have two parts or lack
    // evidence are passed over. The rows are taken in the provider's order.
    if (made >= 3) break;
    const TkxStringArray parts = split_text(trim_view(row.encoded_path), kx_path_separator);
    if (parts.size() != 2) continue;
    const std::u16string text = parts[0] + parts[1] + particle;
    std::u16string path;
    std::int32_t evidence = 0;
    if (!ranking_services(ctx).get_four_syllable_particle_pair_evidence(whole_key, text, path, evidence)) continue;
    // Evidence 500 scores 16500, while 1560 and 2000 both score 17560. The cap keeps these rows
    // within one narrow band.
    const std::int32_t score = std::min(evidence, 1560) + 16000;
    if (TkxCandidate* present = complete_row_of(list, text)) {
      present->score = std::max(present->score, score);
      present->display_kind = cdk_lm_compound;
    } else {
      list.push_back(compound_rule_candidate(text, score));
    }
    segment_path_memory(ctx).remember(text, u"", path, score);
    ++made;
    // The uncapped evidence decides the best row, so 2000 beats 1800 although both score 17560.
    // That is why the winner is moved to the front after the sort. On equal evidence the earlier
    // row stays.
    if (!have_best || evidence > best_evidence) {
      have_best = true;
      best_text = text;
      best_evidence = evidence;
    }
  }
  if (!have_best) return;
  sort_candidates_lightweight(ctx, list);
  move_complete_row_to_front(list, best_text);
}

void add_four_syllable_pair_prefix_candidate(TkxCandidateBuildContext& ctx, const TkxStringArray& syllables,
                                             TkxCandidateList& list) {
  if (!ctx.provider() || syllables.size() < 5 || syllables.size() > 8 || ctx.has_apostrophe) return;
  TkxPinyinParseResult head_syllables;
  std::u16string head_key;
  std::u16string rest_key;
  for (std::size_t i = 0; i < syllables.size(); ++i) {
    const std::u16string s = normalize_lookup_key(syllables[i]);
    if (i < 4) {
      head_key += s;
      head_syllables.push_back(TkxPinyinSyllable{s, 0, static_cast<std::int32_t>(s.size())});
    } else {
      rest_key += s;
    }
  }
  if (head_key.empty() || rest_key.empty()) return;

  TkxCandidateList pairs;
  // Works on an empty scratch list, so the caller's list is neither sorted nor given a complete
  // row that covers only part of its key.
  promote_two_plus_two_pair_candidate(ctx, head_syllables, pairs);
  const TkxCandidate* pair = nullptr;
  std::u16string path;
  for (const TkxCandidate& c : pairs) {
    // The compound kind is set for pairs built without a whole-key entry. A row copied from such
    // an entry keeps its own kind and is normally passed over here. The evidence is asked for
    // again because its path is needed for the record below.
    if (!c.is_complete() || c.display_kind != cdk_lm_compound || chars_of(key_reading(ctx), trim(c.text)) != 4)
      continue;
    std::int32_t evidence = 0;
    if (!ranking_services(ctx).get_four_syllable_pair_evidence(head_key, trim(c.text), path, evidence)) continue;
    pair = &c;
    break;
  }
  if (!pair) return;

  TkxCandidate partial = *pair;
  partial.comment = rest_key;
  // Each syllable beyond the fourth costs 80: a seven-syllable key takes off 3 x 80 = 240 and an
  // eight-syllable key 320. The floor of 1 keeps the score positive.
  partial.score = std::max(1, pair->score - static_cast<std::int32_t>(syllables.size() - 4) * 80);
  partial.source = cs_rule;
  partial.has_dict_weight = false;
  partial.dict_weight = 0;
  partial.display_kind = cdk_lm_compound;
  // A partial row is the same only if both its text and the pinyin still to be typed agree; the
  // same text with another rest is a different candidate.
  auto present = std::find_if(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return c.text == partial.text && normalize_lookup_key(c.comment) == rest_key;
  });
  std::int32_t recorded = partial.score;
  if (present == list.end()) {
    list.push_back(partial);
  } else {
    // The higher score stays, but the row becomes a rule compound without dictionary weight, like
    // a newly added one. The path is then remembered with the score the row really has.
    present->score = std::max(present->score, partial.score);
    present->source = cs_rule;
    present->has_dict_weight = false;
    present->dict_weight = 0;
    present->display_kind = cdk_lm_compound;
    recorded = present->score;
  }
  segment_path_memory(ctx).remember(partial.text, rest_key, path, recorded);
  if (lookup_mode(ctx).debug_mode) ctx.last_lookup().m_last_full_path_debug_info += u" s42prefix=1";
}

bool is_leading_function_char(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  return is_one_char_of(key_reading(ctx), text, k_leading_function_chars);
}

bool four_char_text_lacks_split_support(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  // Every case that cannot be judged returns false, which the filter reads as "keep". The tests
  // that accept an entry, a weighted prefix row or evidence come before the splits, so a split is
  // tried only when nothing else backs the text.
  if (!four_syllable_full_pinyin_key(ctx) || text.empty()) return false;
  const TkxStringArray c = key_reading(ctx).split_text_units(text);
  if (c.size() != 4) return false;
  if (is_base_or_user_entry(ctx, ctx.lookup_key, text)) return false;
  TkxCandidateList prefix;
  lookup_prefix_candidates_cached(ctx, ctx.lookup_key, prefix);
  if (std::any_of(prefix.begin(), prefix.end(), [&](const TkxCandidate& row) {
        return row.is_complete() && trim(row.text) == text && chars_of(key_reading(ctx), trim(row.text)) == 4 &&
               row.has_dict_weight && row.dict_weight >= 1;
      }))
    return false;
  const TkxPinyinParseResult s = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (s.size() != 4) return false;
  if (has_four_syllable_pair_evidence(ctx, s, text)) return false;
  std::u16string path;
  std::int32_t evidence = 0;
  if (ranking_services(ctx).get_four_syllable_particle_pair_evidence(ctx.lookup_key, text, path, evidence))
    return false;

  // A word of the syllables first .. first + count - 1 with that many characters.
  auto word = [&](const std::u16string& chars, std::int32_t first, std::int32_t count) {
    return exact_entry_exists(ctx, join_syllable_keys(s, first, count), chars, count);
  };
  const std::u16string particle = sentence_particle_char(normalized_syllable(s, 3), is_traditional(lookup_mode(ctx)));
  const bool c4_is_particle = !particle.empty() && c[3] == particle;
  // For wohenxihuan, 我很喜欢 passes E: 我 is a function character and 很喜欢 is a word of henxihuan. 卧很喜欢
  // fails it because 卧 is not in the set. D and F need the particle that belongs to the fourth
  // syllable, so 了 counts only after le.
  const bool supported =
      (is_fixed_two_char_phrase(key_reading(ctx), lookup_mode(ctx), c[0] + c[1]) && word(c[2] + c[3], 2, 2)) ||  // A
      (word(c[0] + c[1], 0, 2) && is_pronoun_char(key_reading(ctx), c[2]) &&
       is_linking_char(key_reading(ctx), c[3])) ||  // B
      (is_pronoun_char(key_reading(ctx), c[0]) && is_linking_char(key_reading(ctx), c[1]) &&
       word(c[2] + c[3], 2, 2)) ||                                                           // C
      (is_leading_function_char(ctx, c[0]) && word(c[1] + c[2], 1, 2) && c4_is_particle) ||  // D
      (is_leading_function_char(ctx, c[0]) && word(c[1] + c[2] + c[3], 1, 3)) ||             // E
      (word(c[0] + c[1] + c[2], 0, 3) && c4_is_particle);                                    // F
  return !supported;
}

void filter_four_syllable_split_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!four_syllable_full_pinyin_key(ctx)) return;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // Both promotions run before the erase, so the rows they add or rescore are judged by the same
  // tests as the rest of the list.
  promote_two_plus_two_pair_candidate(ctx, syllables, list);
  promote_particle_pair_candidates(ctx, syllables, list);
  // A sentence made under fuzzy pinyin is read through the fuzzy rules; the
  // split tests read the key as typed.
  const bool fuzzy = fuzzy_rules_active(ctx);
  std::erase_if(list, [&](const TkxCandidate& c) {
    // Partial rows, user rows and rows with a dictionary weight of at least 1 are kept without a
    // split test. A weight of 0 gives no such protection.
    if (!c.is_complete() || c.source == cs_user || (c.has_dict_weight && c.dict_weight >= 1)) return false;
    if (fuzzy && c.fuzzy_cost > 0) return false;
    const std::u16string text = trim(c.text);
    if (text.empty() || chars_of(key_reading(ctx), text) != ctx.syllable_count) return false;
    return four_char_text_lacks_split_support(ctx, text);
  });
}

void filter_four_syllable_partial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.empty() || !four_syllable_full_pinyin_key(ctx)) return;
  const TkxPinyinParseResult s = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  std::erase_if(list, [&](const TkxCandidate& c) {
    if (c.is_complete()) return false;
    // The comment holds the pinyin a partial row leaves over. If no syllables can be counted in
    // it, the row cannot be matched to the key and is kept.
    const std::int32_t k = key_reading(ctx).count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
    if (k <= 0) return false;
    const TkxStringArray chars = key_reading(ctx).split_text_units(trim(c.text));
    const std::int32_t n = static_cast<std::int32_t>(chars.size());
    // Only rows that cover the key exactly are judged, 2 + 2 or 3 + 1. One character with three
    // syllables left is kept, and so are two characters with one left, since 2 + 1 is not 4.
    if (n < 2 || n > 3 || n + k != ctx.syllable_count) return false;
    if (s.size() != 4) return false;
    if (c.source == cs_user || (c.has_dict_weight && c.dict_weight >= 1)) return false;
    // A two-character row has no supporting split here and goes. A three-character row stays if it
    // is a function character plus a word of syllables two and three: 在喜欢 with ma left over stays
    // when 喜欢 is an entry of xihuan.
    if (n == 2) return true;
    const bool function_plus_word = is_leading_function_char(ctx, chars[0]) &&
                                    exact_entry_exists(ctx, join_syllable_keys(s, 1, 2), chars[1] + chars[2], 2);
    return !function_plus_word;
  });
}

void drop_unsupported_four_syllable_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  filter_four_syllable_partial_candidates(ctx, list);
}

}  // namespace kx
