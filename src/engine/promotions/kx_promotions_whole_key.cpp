/*
 * Adds dictionary rows for a whole key to a candidate list, or builds a fresh list when the key
 * has no word of its own. Two functions fill an output list, two merge rescored rows into an
 * existing one, and two move a chosen candidate up. Rows come mostly from the cached lookups of
 * the build context and are copied before scores or comments change, so a later lookup of the same
 * key still sees the provider's values. Where a score is raised for a row without a dictionary
 * weight, the old score is saved as that weight first.
 */
#include "engine/promotions/kx_promotions_whole_key.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_learned_evidence.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/kit/kx_kit_build_context.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "input/kx_pinyin_parser.h"

namespace kx {
namespace {

// In debug mode appends the note to the full-path debug line.
std::u16string number(std::int64_t n) { return int_to_text(n); }

// The exact lookup of a full-pinyin key, else the general lookup; a copy.
TkxCandidateList exact_or_general_rows(TkxCandidateBuildContext& ctx, const std::u16string& key, bool exact) {
  // A list of its own, which callers may rescore and strip of comments without changing the cached
  // rows. The lookup result is not checked, so a miss is seen by the caller as an empty list.
  TkxCandidateList rows;
  if (exact)
    lookup_exact_full_pinyin_cached(ctx, key, rows);
  else
    lookup_candidates_cached(ctx, key, rows);
  return rows;
}

}  // namespace

// Works in two stages: rank the exact rows of the key by weight and learned evidence, then bring
// the winner's text to the top of the list, by moving it if it is there and inserting it if not.
// The rank only picks the winner; the score written to the list is computed separately.
void promote_learned_full_query_exact(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t score) {
  TkxDictionaryProvider* provider = ctx.provider();
  if (!provider || list.empty() || ctx.syllable_count <= 4 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key))
    return;
  TkxCandidateList rows;
  if (!lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, rows)) return;

  // Points into rows, so rows must not be changed until the winner has been copied.
  const TkxCandidate* winner = nullptr;
  std::int64_t winner_rank = std::numeric_limits<std::int64_t>::min();
  const std::size_t considered = std::min<std::size_t>(rows.size(), 12);
  for (std::size_t i = 0; i < considered; ++i) {
    const TkxCandidate& c = rows[i];
    if (!c.is_complete()) continue;
    const std::u16string text = trim(c.text);
    // One character per syllable is required, which keeps out rows whose text is shorter or longer
    // than the key's reading.
    if (text.empty() || key_reading(ctx).count_text_units(text) != ctx.syllable_count) continue;
    // Kept in 64 bits because the bonuses are added on top of the weight. With a provider bonus of
    // 5000 the term below adds 100000, enough for a row of weight 500 to pass one of 900.
    std::int64_t rank = c.stored_weight();
    rank += learned_evidence(ctx).choice_bonus(text);
    rank += 20LL * provider->get_query_choice_bonus(ctx.lookup_key, text);
    if (learned_evidence(ctx).is_latest_choice(text)) rank += 200000;
    if (c.source == cs_user) rank += 2048;
    // The strict comparison leaves a tie with the earlier row, so the dictionary order decides
    // between equal ranks.
    if (!winner || rank > winner_rank) {
      winner = &c;
      winner_rank = rank;
    }
  }
  if (!winner) {
    append_full_path_note(ctx, u" lfq=[none n=" + number(static_cast<std::int64_t>(rows.size())) + u"]");
    return;
  }
  // Lifts the winner at least 30000 above the given score but never lowers it: with score 1000, a
  // row of 500 becomes 31000 and a row of 40000 stays at 40000.
  const std::int32_t target = std::max(winner->score, score + 30000);
  const std::u16string text = trim(winner->text);
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Both sides are trimmed, since rows and list entries may carry outer blanks that would hide a
    // match and lead to a second copy.
    if (!list[i].is_complete() || trim(list[i].text) != text) continue;
    list[i].score = std::max(list[i].score, target);
    if (i == 0) {
      append_full_path_note(ctx, u" lfq=[top rank=" + number(winner_rank) + u"]");
    } else {
      move_entry_to_front(list, i);
      append_full_path_note(
          ctx, u" lfq=[move idx=" + number(static_cast<std::int64_t>(i)) + u" rank=" + number(winner_rank) + u"]");
    }
    return;
  }
  // The word is not in the list as a complete candidate. The copy takes the trimmed text and an
  // empty comment, so the next call finds it and moves it instead of inserting it again.
  TkxCandidate inserted = *winner;
  inserted.text = text;
  inserted.comment.clear();
  inserted.score = target;
  list.insert(list.begin(), inserted);
  append_full_path_note(ctx, u" lfq=[insert rank=" + number(winner_rank) + u"]");
}

// Cuts the key into two syllables and offers the characters of the first, with the second left
// open in the comment. The output is cleared first, so every false return leaves it empty.
bool build_single_char_head_partials(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  if (!ctx.provider() || key.empty()) return false;
  TkxCandidateList whole_scratch;
  const TkxCandidateList& whole = exact_full_pinyin_cached_entries(ctx, key, whole_scratch);
  // A complete word for the whole key makes these partials unnecessary.
  if (std::any_of(whole.begin(), whole.end(), [](const TkxCandidate& c) { return c.is_complete(); })) return false;

  const TkxPinyinParser parser;
  const TkxPinyinParseResult parse = parser.parse(key);
  std::u16string head;
  std::u16string tail;
  // The parser may read a key as one syllable although it also splits before a vowel: xian becomes
  // xi and an through the zero-initial split, while xihao already parses as xi and hao.
  if (parse.size() == 2) {
    head = normalize_lookup_key(parse[0].text);
    tail = normalize_lookup_key(parse[1].text);
  } else if (parse.size() == 1) {
    if (!find_zero_initial_split(&parser, key, head, tail)) return false;
    head = normalize_lookup_key(head);
    tail = normalize_lookup_key(tail);
  } else {
    return false;
  }
  if (head.empty() || tail.empty() || !key_reading(ctx).is_full_pinyin_key(head)) return false;
  if (!key_reading(ctx).is_full_pinyin_key(tail) && !is_zero_initial_syllable(tail)) return false;

  TkxCandidateList heads_scratch;
  const TkxCandidateList& heads = exact_full_pinyin_cached_entries(ctx, head, heads_scratch);
  for (const TkxCandidate& c : heads) {
    // Counts accepted characters, not rows read, so skipped rows do not use up the limit.
    if (out.size() >= 256) break;
    if (!c.is_complete()) continue;
    const std::u16string text = trim(c.text);
    if (key_reading(ctx).count_text_units(text) != 1) continue;
    TkxCandidate partial = c;
    partial.text = text;
    partial.comment = tail;
    // Derived from the weight and not from the row's score: a row with score 800 and dictionary
    // weight 950 gets 910. The weight itself is stored below without the deduction.
    partial.score = c.weight() - 40;
    partial.has_dict_weight = true;
    partial.dict_weight = c.weight();
    out.push_back(std::move(partial));
  }
  // The new scores follow the weights, so the order of the dictionary rows may no longer be right.
  sort_candidates_lightweight(ctx, out);
  return !out.empty();
}

bool lookup_partial_syllable_prefix_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out) {
  out.clear();
  TkxDictionaryProvider* provider = ctx.provider();
  const std::u16string key = normalize_lookup_key(ctx.lookup_key);
  // A single letter is refused, and so is a finished syllable, which the normal lookups can
  // answer.
  if (!provider || ctx.has_apostrophe || ctx.syllable_count != 1 || key.size() < 2 ||
      key_reading(ctx).is_full_pinyin_key(key))
    return false;
  TkxCandidateList rows;
  if (!timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_full_pinyin_prefix(key, rows); }))
    return false;
  for (TkxCandidate& c : rows) {
    if (!c.is_complete() || trim_view(c.text).empty()) continue;
    // A complete row can still hold a blank comment, so it is emptied here to give callers a truly
    // empty one.
    c.comment.clear();
    out.push_back(std::move(c));
  }
  return !out.empty();
}

// Sorts the rows into three kinds by length and source: full-length rows of longer keys are
// raised, user rows pass unchanged, and a few rows of nearly the right length are lowered.
void merge_lookup_candidates_with_length_boost(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                               const std::u16string& key) {
  if (!ctx.provider() || key.empty()) return;
  const std::int32_t a = count_syllables_of(ctx, key, false);
  TkxCandidateList rows = exact_or_general_rows(ctx, key, a > 3 && key_reading(ctx).is_full_pinyin_key(key));
  if (rows.empty()) return;
  // Done before the rows are sorted out, so a row that came with a comment is treated like a
  // complete one from here on.
  clear_candidate_comments(ctx, rows);
  TkxCandidateList taken;
  std::int32_t near_taken = 0;
  for (TkxCandidate& c : rows) {
    const std::int32_t b = count_code_points(trim_view(c.text));
    if (b <= 1) continue;
    if (a > 3 && b == a) {
      // The weight must be saved before the 520 is added: a row of 600 ends with score 1120 and
      // weight 600.
      if (c.source != cs_user && !c.has_dict_weight) {
        c.has_dict_weight = true;
        c.dict_weight = c.score;
      }
      c.score += 520;
      taken.push_back(c);
    } else if (c.source == cs_user) {
      taken.push_back(c);
    } else if (near_taken < 4 && (a <= 0 || (b >= a - 1 && b <= a + 1))) {
      c.score -= 220;
      taken.push_back(c);
      ++near_taken;
    }
  }
  if (!taken.empty()) list = merge_candidate_lists(lookup_mode(ctx), list, taken, 0);
}

// Stricter than the length-boost merge: a row with any comment is dropped instead of having it
// cleared, and user rows must match the length as well.
void merge_full_length_exact_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                        const std::u16string& key) {
  if (!ctx.provider() || key.empty()) return;
  const std::int32_t a = count_syllables_of(ctx, key, false);
  if (a <= 2) return;
  const TkxCandidateList rows = exact_or_general_rows(ctx, key, key_reading(ctx).is_full_pinyin_key(key));
  TkxCandidateList taken;
  for (TkxCandidate c : rows) {
    const std::u16string text = trim(c.text);
    if (text.empty() || !c.comment.empty() || count_code_points(text) != a) continue;
    if (c.source != cs_user && !c.has_dict_weight) {
      c.has_dict_weight = true;
      c.dict_weight = c.score;
    }
    c.score += 840;
    taken.push_back(std::move(c));
  }
  if (taken.empty()) return;
  clear_candidate_comments(ctx, taken);
  // Sorting has to come before the cut, or the six kept would be the first six rows and not the
  // best.
  sort_candidates_lightweight(ctx, taken);
  if (taken.size() > 6) taken.resize(6);
  list = merge_candidate_lists(lookup_mode(ctx), list, taken, 0);
}

void promote_reduplicated_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list, std::int32_t n) {
  if (!ctx.reduplicated_key || list.empty()) return;
  const std::int32_t size = static_cast<std::int32_t>(list.size());
  const std::int32_t a = n <= 0 || n > size ? size : n;
  std::int32_t found = -1;
  for (std::int32_t i = 0; i < size; ++i) {
    const TkxCandidate& c = list[static_cast<std::size_t>(i)];
    if (!c.comment.empty()) continue;
    const TkxStringArray chars = key_reading(ctx).split_text_units(trim(c.text));
    if (chars.size() != 2 || chars[0] != chars[1]) continue;
    // Equal scores keep the earlier candidate.
    if (found < 0 || c.score > list[static_cast<std::size_t>(found)].score) found = i;
  }
  // The target index is 4 at most: a limit of 9 gives 4, a limit of 3 gives 2, a limit of 1 gives
  // 0.
  const std::int32_t target = a > 4 ? 4 : a - 1;
  // Also covers the case of no match, since found is then -1 and the target is at least 0. A
  // candidate already at or above its slot is not pushed down.
  if (found <= target) return;
  // Moves one entry and shifts those between down by one in their old order: from index 6 to 4,
  // the entries at 4 and 5 go to 5 and 6.
  std::rotate(list.begin() + target, list.begin() + found, list.begin() + found + 1);
}

}  // namespace kx
