/*
 * Brings a candidate backed by prepared oracle sentences to the front of the candidate list when
 * the current top loses to it. The four promotions share one gate: a non-empty list, a minimum
 * syllable count, a full pinyin key and a provider. Each then fetches the sentences and weighs the
 * top against a chosen text by length, exact entries, score or inferred segment path. A winner
 * already listed is moved; a missing one is inserted, except in the top-oracle promotion, which
 * gives up. Two of the promotions also hand the winner's path to the segment path memory.
 */
#include "engine/promotions/kx_promotions_oracle.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_evidence.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_windows.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

bool is_exact_length(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return key_reading(ctx).count_text_units(trim(c.text)) == ctx.syllable_count;
}

bool qualifies(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return c.is_complete() && !trim_view(c.text).empty() && is_exact_length(ctx, c);
}

// Callers rely on this gate before they read list.front() or dereference ctx.provider(), so it has
// to run first in each promotion.
bool preconditions(TkxCandidateBuildContext& ctx, const TkxCandidateList& list, std::int32_t min_syllables) {
  return !list.empty() && ctx.syllable_count >= min_syllables && key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) &&
         ctx.provider();
}

// Folds "no sentences" and "an empty list" into nullptr, so callers need a single test.
const TkxCandidateList* oracle_sentences(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList* sentences = prepared_strict_oracle_sentences(ctx);
  return sentences && !sentences->empty() ? sentences : nullptr;
}

// The first usable oracle sentence (blank-complete, exact-length, among the
// first six) and its position.
const TkxCandidate* first_usable_oracle(TkxCandidateBuildContext& ctx, const TkxCandidateList& sentences,
                                        std::size_t& position) {
  // position is written on success and left untouched when nullptr is returned.
  for (std::size_t i = 0; i < sentences.size() && i < 6; ++i) {
    if (sentences[i].is_complete() && is_exact_length(ctx, sentences[i])) {
      position = i;
      return &sentences[i];
    }
  }
  return nullptr;
}

// Expects text already trimmed, because just the entry side is trimmed here. Entries past the
// twelfth are not looked at.
bool is_text_among_exact_entries(TkxCandidateBuildContext& ctx, const std::u16string& text,
                                 const TkxCandidateList& exact) {
  if (text.empty()) return false;
  for (std::size_t i = 0; i < exact.size() && i < 12; ++i)
    if (exact[i].is_complete() && same_text_ascii_ci(trim_view(exact[i].text), text) && is_exact_length(ctx, exact[i]))
      return true;
  return false;
}

// The first blank-complete entry at or after from whose text equals text.
std::int32_t find_blank_complete(const TkxCandidateList& list, const std::u16string& text, std::size_t from = 0) {
  // Scans the whole list, so a candidate sitting below the scored rows is still found and not
  // inserted twice. Returns -1 when nothing matches.
  for (std::size_t i = from; i < list.size(); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) return static_cast<std::int32_t>(i);
  return -1;
}

// Both maps are keyed by trimmed sentence text and filled together, so a text found in ranks is
// sure to be in scores. A later sentence with the same text overwrites both values.
struct TOraclePassState {
  TkxStringMap<std::int32_t> scores;
  TkxStringMap<std::int32_t> ranks;
};

// Adds capped rank evidence, path support and oracle standing. By rank alone the bonus is 18000 +
// 24000 = 42000 for the first sentence, 14000 + 12000 = 26000 for the second, then 10000, 6000,
// 2000 and 0 from the sixth on.
std::int32_t oracle_candidate_score(TkxCandidateBuildContext& ctx, const TOraclePassState& st, const TkxCandidate& c) {
  if (!qualifies(ctx, c)) return kx_no_score;
  const std::u16string text = trim(c.text);
  std::int64_t s = std::min(rank_evidence(ctx).rank_score(c), 32768);
  std::int32_t path_score = 0, segments = 0;
  // infer_path fills path_score and segments by reference. A text with a path of three segments
  // gains path_score + 960; one without a path loses 4096.
  if (!segment_path_memory(ctx).infer_path(ctx.lookup_key, text, path_score, segments, false).empty())
    s += path_score + 320LL * segments;
  else
    s -= 4096;
  auto rank = st.ranks.find(text);
  if (rank != st.ranks.end()) {
    s += 3LL * st.scores.at(text) + std::max(0, 18000 - 4000 * rank->second);
    if (rank->second == 0) s += 24000;
    if (rank->second == 1) s += 12000;
  } else {
    s -= 12000;
  }
  // For the first oracle sentence this penalty cancels exactly the extra 24000 granted above.
  if (segment_path_memory(ctx).is_char_composed(ctx.lookup_key, c)) s -= 24000;
  // The sum is kept in 64 bits and clamped. The lower bound is one above kx_no_score, so a
  // qualifying candidate can't be mistaken for one that was refused.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(s, kx_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void promote_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (!preconditions(ctx, list, 3)) {
    append_full_path_note(ctx, u" voracle=[skip pre len=" + int_to_text(static_cast<std::int64_t>(list.size())) +
                                   u" syll=" + int_to_text(n) + u" fp=" +
                                   (key_reading(ctx).is_full_pinyin_key(ctx.lookup_key) ? u"1" : u"0") + u" dict=" +
                                   (ctx.provider() ? u"1" : u"0") + u"]");
    return;
  }
  // Keys of three or four syllables need a lead of 256, five to seven need 512, and longer ones
  // 2048.
  const std::int64_t margin = n <= 4 ? 256 : n <= 7 ? 512 : 2048;
  append_full_path_note(ctx, u" voracle=[enter]");
  const TkxCandidateList* sentences = oracle_sentences(ctx);
  if (!sentences) {
    append_full_path_note(ctx, u" voracle=[skip oracle]");
    return;
  }
  TkxCandidateList exact;
  if (!ctx.provider()->lookup_exact_full_pinyin(ctx.lookup_key, exact)) {
    append_full_path_note(ctx, u" voracle=[no exact]");
    return;
  }
  if (exact.empty()) {
    append_full_path_note(ctx, u" voracle=[empty exact]");
    return;
  }
  TOraclePassState st;
  // Texts of the first eight rows, which the list loop below scores itself; exact entries with the
  // same text are skipped later.
  TkxStringMap<bool> listed;
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) listed[trim(list[i].text)] = true;
  for (std::size_t i = 0; i < sentences->size() && i < 8; ++i) {
    const std::u16string t = trim((*sentences)[i].text);
    st.scores[t] = (*sentences)[i].score;
    st.ranks[t] = static_cast<std::int32_t>(i);
  }
  // A reference into list, so it must not be read once the list changes further down. chosen is a
  // copy for the same reason.
  const TkxCandidate& top = list.front();
  const bool top_qualifies = top.is_complete() && is_exact_length(ctx, top);
  const std::int32_t top_score = top_qualifies ? oracle_candidate_score(ctx, st, top) : kx_no_score;
  TkxCandidate chosen = top_qualifies ? top : TkxCandidate{};
  std::int32_t best = top_score;
  // Starting at the top again is harmless: its score equals best, and only a strictly higher score
  // replaces the choice. On a tie the earlier candidate stays.
  for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
    const std::int32_t s = oracle_candidate_score(ctx, st, list[i]);
    if (s > best) {
      best = s;
      chosen = list[i];
    }
  }
  for (std::size_t i = 0; i < exact.size() && i < 8; ++i) {
    const TkxCandidate& x = exact[i];
    if (!qualifies(ctx, x) || listed.count(trim(x.text))) continue;
    const std::int32_t s = oracle_candidate_score(ctx, st, x);
    if (s > best) {
      best = s;
      chosen = x;
    }
  }
  // A top that scored must be beaten by more than the margin: with five syllables and a top at
  // 10000, 10512 keeps it and 10513 wins. A top without a score yields to whatever qualified. The
  // 64-bit sum can't overflow near the int32 limit.
  if (best == kx_no_score ||
      (top_score != kx_no_score && static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top_score) + margin)) {
    append_full_path_note(ctx, u" voracle=[keep top=" + trim(top.text) + u" ts=" + int_to_text(top_score) + u" best=" +
                                   trim(chosen.text) + u" bs=" + int_to_text(best) + u"]");
    return;
  }
  const std::u16string chosen_text = trim(chosen.text);
  const std::int32_t idx = find_blank_complete(list, chosen_text);
  std::int32_t path_score = 0, segments = 0;
  const std::u16string path =
      segment_path_memory(ctx).infer_path(ctx.lookup_key, chosen_text, path_score, segments, false);
  // A quarter of the path score is added, at most 2400: a path score of 8000 adds 2000, one of
  // 12000 adds 2400.
  if (!path.empty())
    segment_path_memory(ctx).remember(chosen_text, u"", path, chosen.score + std::min(path_score / 4, 2400));
  // The chosen copy overwrites the listed row before the move, since it may come from the exact
  // entries and carry other fields. Index 0 needs no move.
  if (idx > 0) {
    list[static_cast<std::size_t>(idx)] = chosen;
    move_entry_to_front(list, static_cast<std::size_t>(idx));
  } else if (idx < 0) {
    list.insert(list.begin(), chosen);
  }
  auto rank = st.ranks.find(chosen_text);
  append_full_path_note(ctx, u" voracle=[promote text=" + chosen_text + u" score=" + int_to_text(best) + u" top=" +
                                 int_to_text(top_score) + u" os=" +
                                 int_to_text(rank == st.ranks.end() ? 0 : st.scores[chosen_text]) + u" or=" +
                                 int_to_text(rank == st.ranks.end() ? -1 : rank->second) + u"]");
}

// Unlike the scored promotion this compares no scores: the sentence wins by also being an exact
// entry, and the top holds its place by the same test.
void promote_exact_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!preconditions(ctx, list, 4)) return;
  const TkxCandidateList* sentences = oracle_sentences(ctx);
  if (!sentences) return;
  TkxCandidateList exact;
  if (!ctx.provider()->lookup_exact_full_pinyin(ctx.lookup_key, exact)) return;
  std::u16string o;
  // The o.empty() condition ends the loop at the first match, so the best-placed sentence is
  // taken.
  for (std::size_t i = 0; i < sentences->size() && i < 6 && o.empty(); ++i) {
    const TkxCandidate& s = (*sentences)[i];
    if (s.is_complete() && is_exact_length(ctx, s) && is_text_among_exact_entries(ctx, trim(s.text), exact))
      o = trim(s.text);
  }
  if (o.empty()) return;
  // t is a copy because the closing note reads it after the list has changed; top is not read
  // after that point.
  const TkxCandidate& top = list.front();
  const std::u16string t = trim(top.text);
  const bool top_exact = top.is_complete() && is_exact_length(ctx, top);
  if ((top_exact && is_text_among_exact_entries(ctx, t, exact)) || same_text_ascii_ci(t, o)) return;
  // A top of the wrong length gives way only if it is composed character by character; other
  // partial tops stay.
  if (!top_exact && !segment_path_memory(ctx).is_char_composed(ctx.lookup_key, top)) return;
  const std::int32_t j = find_blank_complete(list, o);
  if (j > 0) {
    move_entry_to_front(list, static_cast<std::size_t>(j));
  } else if (j < 0) {
    // Inserts the dictionary's own entry instead of the oracle's. The limit of twelve matches
    // is_text_among_exact_entries, so the entry that confirmed the sentence is within reach.
    for (std::size_t i = 0; i < exact.size() && i < 12; ++i) {
      if (exact[i].is_complete() && same_text_ascii_ci(trim_view(exact[i].text), o)) {
        list.insert(list.begin(), exact[i]);
        break;
      }
    }
  }
  append_full_path_note(ctx, u" voraclex=[promote text=" + o + u" top=" + t + u"]");
}

// The exact lookup is just a condition here; its entries are not compared. Returns true also when
// the sentence already leads, and false when it isn't in the list, since nothing is inserted.
bool promote_top_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!preconditions(ctx, list, 10)) return false;
  TkxCandidateList exact;
  if (!ctx.provider()->lookup_exact_full_pinyin(ctx.lookup_key, exact) || exact.empty()) return false;
  const TkxCandidateList* sentences = oracle_sentences(ctx);
  if (!sentences) return false;
  std::size_t position = 0;
  const TkxCandidate* o = first_usable_oracle(ctx, *sentences, position);
  if (!o) return false;
  const std::u16string text = trim(o->text);
  if (same_text_ascii_ci(trim_view(list.front().text), text) && list.front().is_complete()) return true;
  const std::int32_t j = find_blank_complete(list, text, 1);
  if (j < 0) return false;
  move_entry_to_front(list, static_cast<std::size_t>(j));
  append_full_path_note(ctx, u" vtoporacle=[promote text=" + trim(list.front().text) + u"]");
  return true;
}

bool promote_strict_oracle_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (!preconditions(ctx, list, 10)) return false;
  const TkxCandidateList* sentences = oracle_sentences(ctx);
  if (!sentences) return false;
  std::size_t position = 0;
  const TkxCandidate* o = first_usable_oracle(ctx, *sentences, position);
  if (!o) return false;
  const std::u16string o_text = trim(o->text);
  // Copied, not referenced, because the list is modified below.
  const TkxCandidate top = list.front();
  const std::u16string t = trim(top.text);
  if (same_text_ascii_ci(t, o_text) && top.is_complete()) return true;
  const bool top_exact = top.is_complete() && is_exact_length(ctx, top);
  const bool weak_top = !top_exact || segment_path_memory(ctx).is_char_composed(ctx.lookup_key, top);
  std::int32_t os = 0, oseg = 0;
  const std::u16string op = segment_path_memory(ctx).infer_path(ctx.lookup_key, o_text, os, oseg, false);
  // Resets the outputs of a failed inference, so a leftover score can't enter the comparison.
  if (op.empty()) {
    os = kx_no_score;
    oseg = 0;
  }
  std::int32_t ts = kx_no_score, tseg = 0;
  std::u16string tp;
  if (top_exact) {
    tp = segment_path_memory(ctx).infer_path(ctx.lookup_key, t, ts, tseg, false);
    if (tp.empty()) {
      ts = kx_no_score;
      tseg = 0;
    }
  }
  // A weak top, or one without a path, loses even to a sentence that has no path itself.
  bool promote = weak_top || tp.empty();
  if (!promote && !op.empty()) {
    // Otherwise the sentence needs a path and a lead of 2048, or more segments while trailing by
    // at most 1024. Against a top score of 5000, 7048 wins outright; with three segments to two,
    // 4000 is enough and 3900 is not.
    promote = ts == kx_no_score || static_cast<std::int64_t>(os) >= static_cast<std::int64_t>(ts) + 2048 ||
              (oseg > tseg && static_cast<std::int64_t>(os) + 1024 >= ts);
  }
  if (!promote) return false;
  const std::int32_t j = find_blank_complete(list, o_text);
  if (j > 0) {
    move_entry_to_front(list, static_cast<std::size_t>(j));
  } else if (j < 0) {
    // Works on a copy, so the prepared sentences stay as they were. If its rank score doesn't
    // exceed the top's by 1024, its score is set to the top's plus 1024, such as 6024 over 5000.
    TkxCandidate copy = (*sentences)[position];
    copy.comment.clear();
    if (rank_evidence(ctx).rank_score(copy) < static_cast<std::int64_t>(rank_evidence(ctx).rank_score(top)) + 1024)
      copy.score = top.score + 1024;
    list.insert(list.begin(), copy);
  }
  // Runs after the move or insertion, because list.front() must already be the promoted entry. The
  // clamp keeps a negative path score from lowering the recorded value.
  if (!op.empty()) segment_path_memory(ctx).remember(o_text, u"", op, list.front().score + std::clamp(os / 4, 0, 2400));
  append_full_path_note(ctx, u" vstrictoracle=[promote text=" + o_text + u" top=" + t + u" os=" + int_to_text(os) +
                                 u" ts=" + int_to_text(ts) + u"]");
  return true;
}

}  // namespace kx
