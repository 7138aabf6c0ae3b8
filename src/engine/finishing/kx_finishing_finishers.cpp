/*
 * Turns the list a fast path has built into the finished one: duplicates are merged, partials
 * placed, the order settled and the debug notes composed, then a shared close ends the lookup. A
 * partial top, or in finish_prefix_fast_path a partial anywhere, hands the list to the
 * prefix-partial road instead, and the passes here are skipped. The direct-lite finisher copies a
 * complete top before its passes reorder the list, and can put it back afterwards. The list and
 * m_candidate_segment_paths run parallel by index, so steps that move entries may have to move
 * both.
 */
#include "engine/finishing/kx_finishing_finishers.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/partials/kx_partials_head.h"
#include "engine/partials/kx_partials_top_path.h"
#include "engine/promotions/kx_promotions_exact.h"
#include "engine/promotions/kx_promotions_path.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/sources/kx_sources_compositions.h"
#include "engine/sources/kx_sources_particles.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {
namespace {

// Zero gives an empty string, so the field shows up only when a merge removed something: 2 gives
// u" dedupe=2".
std::u16string dedupe_note(std::int32_t removed) {
  return removed > 0 ? u" dedupe=" + int_to_text(removed) : std::u16string();
}

std::u16string full_path_note(const TkxCandidateBuildContext& ctx) {
  return ctx.last_lookup().m_last_full_path_debug_info;
}

// The close every finisher ends with: the summary and the notes (debug mode
// only), penalised candidates filtered, the visible caches dropped when
// asked, the ranked top path remembered, page 0 and selection 0.
void close_finisher(TkxCandidateBuildContext& ctx, const std::u16string& summary, const std::u16string& notes,
                    bool drop_visible_caches) {
  // Assigned, not appended, so an earlier line is replaced. The caller built the notes before the
  // filter below ran, so the top they name is the top before that filter.
  if (ctx.mode().debug_mode) ctx.last_lookup().m_last_lookup_debug_extra = summary + notes;
  ranking_services(ctx).filter_penalized_candidates();
  if (drop_visible_caches) {
    ctx.visible().clear_page();
  }
  // Has to follow the filter, so that the path is taken from the list as the filter left it.
  ranking_services(ctx).update_last_ranked_top_path();
  ctx.paging().m_page_index = 0;
  ctx.paging().m_selected_index = 0;
}

// The sentence-prefix partial of a sentence: its text without the last
// character, the key's last syllable as the comment. False unless the key
// has 6 or more syllables and the sentence is complete, with one character
// per syllable.
bool sentence_prefix_partial_of(TkxCandidateBuildContext& ctx, const TkxCandidate& sentence, std::u16string& prefix,
                                std::u16string& tail) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (n < 6) return false;
  const std::u16string text = trim(sentence.text);
  if (text.empty() || is_partial_candidate(sentence)) return false;
  const TkxStringArray chars = reading.split_text_units(text);
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  // One character per syllable is what makes "all but the last character" and "the last syllable"
  // the same cut. Six characters over six syllables give the first five characters and the sixth
  // syllable; a seven-character text, or a key that splits into five, is refused.
  if (static_cast<std::int32_t>(chars.size()) != n || static_cast<std::int32_t>(syllables.size()) != n) return false;
  // The outputs are first written here. An earlier false leaves them as they were, so a caller may
  // read them only after true.
  prefix.clear();
  for (std::int32_t i = 0; i + 1 < n; ++i) prefix += chars[i];
  tail = normalize_lookup_key(trim_view(syllables.back().text));
  return !prefix.empty() && !tail.empty();
}

// The comment has to match as well as the text: the same characters with another rest of the key
// are a different candidate. Whether the candidate counts as partial is not asked here.
bool is_prefix_partial_text(const TkxCandidate& c, const std::u16string& prefix, const std::u16string& tail) {
  return trim(c.text) == prefix && normalized_comment(c) == tail;
}

// A path that leaves a single sentence gets its prefix partial in the first
// slot, above it. That partial is the sentence's own, not a partial the path
// found: the sentence is the list's top. It goes back to the first slot, so
// the list is finished as a sentence top, and the partial is placed again at
// the end. (Taken as a partial top, the list went down the prefix-partial
// road, whose filters judge the sentence by one split of the key and can drop
// it while its prefix stays.)
void lift_sentence_over_its_prefix_partial(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = ctx.candidate_list();
  // The second entry is needed because it is read below as the sentence.
  if (list.size() < 2 || !is_partial_candidate(list[0])) return;
  std::u16string prefix, tail;
  // A partial top that is not cut from the second entry fails here and keeps its place, so the
  // caller still sees a partial top.
  if (!sentence_prefix_partial_of(ctx, list[1], prefix, tail) || !is_prefix_partial_text(list[0], prefix, tail)) return;
  std::swap(list[0], list[1]);
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // The paths follow the swap, so that an index still means the same candidate in both. With fewer
  // than two paths there is no pair to swap.
  if (paths.size() >= 2) std::swap(paths[0], paths[1]);
}

}  // namespace

// Copies the top before passes that can move or erase it, with its syllables for the later
// comparison by spans. The result stays invalid for an empty list, for a top that is partial or of
// another length, and when the key splits into a number of syllables other than syllable_count.
// Code that uses the result has to look at valid first.
TkxSavedTop save_top(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxCandidateList& list = ctx.candidate_list();
  TkxSavedTop saved;
  if (list.empty() || !is_exact_length_complete(ctx, list.front())) return saved;
  TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) != ctx.syllable_count) return saved;
  saved.valid = true;
  saved.candidate = list.front();
  saved.text = trim(saved.candidate.text);
  saved.syllables = std::move(syllables);
  return saved;
}

// Looks the saved candidate up again by comment and text, since its index may have changed, and
// moves the first match to the front. If the passes dropped it, the copy is inserted and the list
// grows by one. An invalid save changes nothing.
void restore_saved_top(TkxCandidateBuildContext& ctx, const TkxSavedTop& saved) {
  if (!saved.valid) return;
  TkxCandidateList& list = ctx.candidate_list();
  const std::u16string comment = trim(saved.candidate.comment);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (trim(list[i].comment) != comment || !same_candidate_text(list[i], saved.text)) continue;
    move_list_entry(list, static_cast<std::int32_t>(i), 0);
    return;
  }
  list.insert(list.begin(), saved.candidate);
}

// Tells whether the new top broke up a well-weighted word of the old one. Both texts are cut into
// the same syllable spans; where a span differs, the old characters are looked up as an exact
// entry of that span's key. It needs one character per syllable in both texts and otherwise
// answers false, as it does when the top has not changed.
bool top_lost_strong_word(TkxCandidateBuildContext& ctx, const TkxSavedTop& saved) {
  const TkxKeyReading reading = key_reading(ctx);
  if (!saved.valid || ctx.candidate_list().empty()) return false;
  const std::u16string current = trim(ctx.candidate_list().front().text);
  if (current.empty() || current == saved.text) return false;
  const std::int32_t n = ctx.syllable_count;
  const TkxStringArray old_chars = reading.split_text_units(saved.text);
  const TkxStringArray new_chars = reading.split_text_units(current);
  if (static_cast<std::int32_t>(old_chars.size()) != n || static_cast<std::int32_t>(new_chars.size()) != n ||
      static_cast<std::int32_t>(saved.syllables.size()) != n)
    return false;
  for (std::int32_t i = 0; i < n; ++i) {
    // Spans are 2 to 6 syllables long. For n = 3 they are syllables 1-2, 1-3 and 2-3. A changed
    // single character therefore counts only as part of a longer word, and a one-syllable key has
    // no span at all.
    for (std::int32_t len = 2; len <= std::min(n - i, 6); ++len) {
      std::u16string old_word, new_word, key;
      for (std::int32_t k = i; k < i + len; ++k) {
        old_word += old_chars[k];
        new_word += new_chars[k];
        key += normalize_lookup_key(saved.syllables[k].text);
      }
      // An unchanged span has lost nothing, and skipping it saves the lookup.
      if (old_word == new_word) continue;
      TkxCandidateList entries;
      lookup_exact_full_pinyin_cached(ctx, key, entries);
      // Stays 0 when the old characters are no complete entry of the span's key; otherwise the
      // heaviest such entry counts.
      std::int32_t strength = 0;
      for (const TkxCandidate& entry : entries)
        if (!is_partial_candidate(entry) && same_candidate_text(entry, old_word))
          strength = std::max(strength, entry.weight());
      // The bound is inclusive: 700 is enough, 699 is not. The first strong span settles the
      // answer, and the weight of the new characters is not compared with it.
      if (strength >= 700) return true;
    }
  }
  return false;
}

void finish_direct_lite_lookup(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  lift_sentence_over_its_prefix_partial(ctx);
  // Judged after the lift, so a sentence that was only hidden behind its own prefix goes on below.
  // For a real partial top control leaves here, and neither the passes nor close_finisher below
  // are reached.
  if (!list.empty() && is_partial_candidate(list.front())) {
    try_prefix_partial_fast_path(ctx, summary, /*run_finishing_passes=*/false, /*full_passes=*/true,
                                 /*complete_initial_tail=*/true);
    return;
  }

  // Taken after the lift, so that the sentence is saved and not its prefix, and before the first
  // pass that can change the order.
  const TkxSavedTop saved = save_top(ctx);

  // Taken before the shaping passes: their time is not part of the total.
  write_full_perf_line(ctx);

  // The short branch takes nine syllables or more, with a valid saved top whose path has at least
  // two segments. A long sentence that is one single segment goes through the fuller branch.
  const bool lite = saved.valid && ctx.syllable_count > 8 && !ctx.all_initials && !ctx.has_dangling_initial &&
                    count_path_segments(path_memory.candidate_path(saved.candidate, -1)) > 1;
  std::u16string notes;
  if (lite) {
    std::int32_t removed = 0;
    merge_duplicate_candidates(ctx, list, removed);
    // Restored without a test, because this branch does not ask whether a strong word was lost.
    // The promotion after it then works on the list with the sentence in front.
    restore_saved_top(ctx, saved);
    promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
    ensure_top_sentence_prefix_partial(ctx);
    // Cut last, so the partials placed above count towards the limit.
    const std::size_t limit = static_cast<std::size_t>(page_services(ctx).candidate_lookup_limit());
    if (list.size() > limit) list.resize(limit);
    if (ctx.mode().debug_mode)
      notes = top_list_note(ctx) + full_path_note(ctx) + dedupe_note(removed) + u" directlite=1";
  } else {
    std::int32_t removed = 0;
    add_leading_single_char_partials(ctx, list);
    merge_duplicate_candidates(ctx, list, removed);
    add_top_candidate_prefix_partials(ctx, list);
    promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
    promote_best_exact_complete_candidate(ctx, list);
    add_top_path_segment_prefix_partials(ctx, list);
    ensure_first_syllable_char_partial_visible(ctx, list, 2);
    apply_self_drop_filter(ctx);
    promote_three_syllable_head_candidate(ctx, list);
    filter_candidates_by_explicit_apostrophes(ctx, list);
    // Conditional, because restoring every time would undo the promotions and filters above. The
    // old top comes back only when the new one broke up a word of weight 700 or more, and it does
    // so before the tails are applied.
    if (!list.empty() && top_lost_strong_word(ctx, saved)) restore_saved_top(ctx, saved);
    apply_particle_and_measure_word_tails(ctx, list);
    // Reset so that the note reports the second merge alone: 2 removed by the first and 1 by the
    // second give dedupe=1.
    removed = 0;
    merge_duplicate_candidates(ctx, list, removed);
    promote_longest_partial_unless_settled(ctx, list, max_candidate_page_size());
    // Follows the last merge and promotion, since both can shift the entries its slot is counted
    // from.
    ensure_top_sentence_prefix_partial(ctx);
    if (ctx.mode().debug_mode) notes = top_list_note(ctx) + full_path_note(ctx) + dedupe_note(removed);
  }
  close_finisher(ctx, summary, notes, /*drop_visible_caches=*/true);
}

void finish_prefix_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  TkxCandidateList& list = ctx.candidate_list();
  // One partial at any position is enough, not just at the top. An empty list has none and goes
  // through the passes below.
  if (std::any_of(list.begin(), list.end(), is_partial_candidate)) {
    try_prefix_partial_fast_path(ctx, summary, /*run_finishing_passes=*/true, /*full_passes=*/true,
                                 /*complete_initial_tail=*/true);
    return;
  }
  finish_lookup_passes(ctx);
  apply_self_drop_filter(ctx);
  promote_three_syllable_head_candidate(ctx, list);
  filter_candidates_by_explicit_apostrophes(ctx, list);
  std::u16string notes;
  if (ctx.mode().debug_mode) {
    const std::int32_t kind = ctx.last_lookup().m_last_three_syllable_partial_preference_kind;
    // Kind 0 or below writes no b3pref field, though the debug text that goes with it is still
    // added.
    if (kind > 0) notes += u" b3pref=" + int_to_text(kind);
    notes += ctx.last_lookup().m_last_three_syllable_partial_debug_info;
    notes += top_list_note(ctx);
    notes += full_path_note(ctx);
  }
  close_finisher(ctx, summary, notes, /*drop_visible_caches=*/false);
}

void finish_all_initial_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  ctx.last_lookup().m_last_lookup_all_initial_fast = true;
  // Written ahead of the merge, so the work below is not in the time it reports.
  write_full_perf_line(ctx);
  TkxCandidateList& list = ctx.candidate_list();
  std::int32_t removed = 0;
  merge_duplicate_candidates(ctx, list, removed);
  // Applied after the merge, so duplicates use up no places: 40 entries with 5 duplicates end as
  // 35 uncut, while 50 distinct ones end as 36.
  constexpr std::size_t all_initials_cap = 36;
  if (list.size() > all_initials_cap) list.resize(all_initials_cap);
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // Only shortened, to drop the paths of entries that were cut. A path list that was already
  // shorter stays as it is.
  if (paths.size() > list.size()) paths.resize(list.size());
  std::u16string notes;
  if (ctx.mode().debug_mode) notes = top_list_note(ctx) + dedupe_note(removed);
  close_finisher(ctx, summary, notes, /*drop_visible_caches=*/false);
}

// True means that the top is already complete at the key's full length and this finisher must not
// take the list. Only a debug note is written. An empty list is not declined.
bool partial_top_fast_path_declines(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.candidate_list();
  if (list.empty() || !is_exact_length_complete(ctx, list.front())) return false;
  if (ctx.mode().debug_mode) ctx.last_lookup().m_last_full_path_debug_info += u" fpfast=[defer-complete]";
  return true;
}

void finish_partial_top_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxCandidateList& list = ctx.candidate_list();
  // All of this has to hold: a partial top, a key that is not full pinyin, and an initial tail.
  // Anything else, an empty list included, takes the prefix finisher.
  if (!list.empty() && is_partial_candidate(list.front()) && !reading.is_full_pinyin_key(ctx.lookup_key) &&
      ctx.has_initial_tail) {
    if (ctx.mode().debug_mode) ctx.last_lookup().m_last_full_path_debug_info += u" fpfast=[preserve-partial]";
    // A copy, because a reference to the front would name another entry, or none, once the list is
    // changed.
    const TkxCandidate preserved = list.front();
    try_preserved_tail_fast_path(ctx, summary, preserved, /*full=*/false);
    return;
  }
  finish_prefix_fast_path(ctx, summary);
}

// False leaves the list unfinished, with no close run, so the caller has to go on with another
// finisher. After true the lookup is done.
bool try_finish_partial_top_fast_path(TkxCandidateBuildContext& ctx, const std::u16string& summary) {
  if (partial_top_fast_path_declines(ctx)) return false;
  finish_partial_top_fast_path(ctx, summary);
  return true;
}

// Works from the top alone: its prefix partial is moved if it is already listed and built from the
// top if not. A top that is partial, has fewer than six syllables or lacks one character per
// syllable leaves the list unchanged.
void ensure_top_sentence_prefix_partial(TkxCandidateBuildContext& ctx) {
  TkxCandidateList& list = ctx.candidate_list();
  if (list.empty()) return;
  // A copy, since the insertion at the end can move the list's storage while the top's fields are
  // still wanted.
  const TkxCandidate top = list.front();
  std::u16string prefix, tail;
  if (!sentence_prefix_partial_of(ctx, top, prefix, tail)) return;

  std::int32_t existing = -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (is_prefix_partial_text(list[i], prefix, tail)) {
      existing = static_cast<std::int32_t>(i);
      break;
    }

  // Just after the second full-length sentence, or after the only one.
  std::int32_t slot = 0;
  std::int32_t found = 0;
  for (std::size_t i = 0; i < list.size() && found < 2; ++i) {
    if (static_cast<std::int32_t>(i) == existing || !is_exact_length_complete(ctx, list[i])) continue;
    ++found;
    slot = static_cast<std::int32_t>(i) + 1;
  }
  // The slot was counted with the partial still in its old place; taking it out shifts later
  // entries down by one. With sentence, partial, sentence the count gives 3, which becomes 2, and
  // the partial moves from index 1 to the end.
  if (existing >= 0 && existing < slot) --slot;
  slot = std::max(slot, 1);
  slot = std::min(slot, static_cast<std::int32_t>(list.size()) - 1);

  if (existing == slot) return;
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  if (existing >= 0) {
    // The path moves along only if both indexes exist in the path list; otherwise the erase or the
    // insert could run past its end.
    const bool paths_hold = static_cast<std::int32_t>(paths.size()) > std::max(existing, slot);
    move_list_entry(list, existing, slot);
    if (paths_hold) {
      const std::u16string moved = paths[existing];
      paths.erase(paths.begin() + existing);
      paths.insert(paths.begin() + slot, moved);
    }
    return;
  }
  TkxCandidate partial = top;
  partial.text = prefix;
  partial.comment = tail;
  // Ranks the partial 80 below its sentence but never under 0: 1000 gives 920, 50 gives 0. Fields
  // not set here keep the sentence's values.
  partial.score = std::max(top.score - 80, 0);
  // The copied dictionary weight belonged to the whole sentence, not to this shortened text.
  partial.has_dict_weight = false;
  partial.dict_weight = 0;
  // Padded first so that the slot exists in the path list and later entries stay in line with
  // their candidates.
  if (paths.size() < list.size()) paths.resize(list.size());
  list.insert(list.begin() + slot, partial);
  // The new partial has no path of its own; the empty one holds its place.
  paths.insert(paths.begin() + slot, std::u16string());
}

}  // namespace kx
