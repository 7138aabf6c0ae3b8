/*
 * Reorders, thins out and extends a candidate list in place. An entry with an empty comment is
 * complete; one with a comment is a partial, whose text covers the head of the key and whose
 * comment holds the syllables still to be typed out. One pass gathers multi-character partials
 * ahead of single characters, one drops partials that also exist as complete entries, and one adds
 * partials for leading syllables and arranges the first places. Each pass creates its
 * TkxAlignedSegmentPaths before it first changes the list and keeps it until it returns.
 */
#include "engine/finishing/kx_finishing_list_cleanup.h"

#include <algorithm>
#include <deque>
#include <unordered_set>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/sources/kx_sources_leading_prefix.h"
#include "engine/spans/kx_spans_lightweight.h"
#include "engine/kit/kx_kit_page_services.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

namespace {

// A dictionary weight or the user source is enough on its own, and is tested first, so even a
// runtime chain text qualifies when it has a weight. Without either, a rule entry qualifies unless
// it is one of the three runtime kinds, and other sources do not.
bool is_qualified_multi_char(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const TkxRankingServices ranking = ranking_services(ctx);
  if (candidate_char_count(key_reading(ctx), c) < 2) return false;
  if (c.has_dict_weight || c.source == cs_user) return true;
  return c.source == cs_rule && !ranking.is_runtime_chain_candidate(c) && !ranking.is_runtime_pattern_candidate(c) &&
         !ranking.is_runtime_redup_candidate(c);
}

bool is_qualified_multi_char_complete(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return c.comment.empty() && is_qualified_multi_char(ctx, c);
}

bool is_qualified_multi_char_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return !c.comment.empty() && is_qualified_multi_char(ctx, c);
}

// Returns the character count of a partial whose text and comment together account for the whole
// key, otherwise 0. With 4 syllables, a two-character text with a two-syllable comment gives 2;
// with a one-syllable comment it gives 0, as one syllable is left over.
std::int32_t covering_partial_head_units(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (trim_view(c.comment).empty()) return 0;
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t h = candidate_char_count(key_reading(ctx), c);
  const std::int32_t s = reading.count_key_syllables(c.comment, false);
  return (h > 0 && s > 0 && h + s == ctx.syllable_count) ? h : 0;
}

// Empty when h is not positive or the key has fewer than h syllables.
std::u16string leading_syllables_key(TkxCandidateBuildContext& ctx, std::int32_t h) {
  if (h <= 0 || ctx.lookup_key.empty()) return {};
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(syllables.size()) < h) return {};
  return join_syllable_keys(syllables, 0, h);
}

// The lookup uses the key of the head alone, because a partial's text spells just the first h
// syllables and would not be found under the full key.
bool is_base_head(TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t h) {
  TkxDictionaryProvider* provider = ctx.provider();
  return provider != nullptr && provider->is_base_entry(leading_syllables_key(ctx, h), trim(c.text));
}

// Strict order between two covering partials: longer head, then base entry, then user word, then
// stored weight, then score. A full tie returns false, which keeps the sort below from swapping
// equals.
bool covering_partial_precedes(TkxCandidateBuildContext& ctx, const TkxCandidate& a, const TkxCandidate& b) {
  const std::int32_t ha = covering_partial_head_units(ctx, a);
  const std::int32_t hb = covering_partial_head_units(ctx, b);
  if (ha == 0 || hb == 0) return false;
  if (ha != hb) return ha > hb;
  // Single characters are not ranked against each other, so they keep the order they arrived in.
  if (ha == 1) return false;
  const bool base_a = is_base_head(ctx, a, ha);
  const bool base_b = is_base_head(ctx, b, hb);
  if (base_a != base_b) return base_a;
  if (a.source != b.source && (a.source == cs_user || b.source == cs_user)) return a.source == cs_user;
  if (a.stored_weight() != b.stored_weight()) return a.stored_weight() > b.stored_weight();
  return a.score > b.score;
}

// Sorts each unbroken run of covering partials by itself. Any other entry ends a run and keeps its
// place, so a partial never crosses a complete candidate here.
void sort_covering_partial_runs(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  std::size_t i = 0;
  while (i < list.size()) {
    if (covering_partial_head_units(ctx, list[i]) == 0) {
      ++i;
      continue;
    }
    std::size_t end = i + 1;
    while (end < list.size() && covering_partial_head_units(ctx, list[end]) > 0) ++end;
    // Insertion sort by neighbouring swaps, which is stable. Head lengths 1, 2, 3 become 2, 1, 3
    // and then 3, 2, 1.
    for (std::size_t k = i + 1; k < end; ++k)
      for (std::size_t at = k; at > i && covering_partial_precedes(ctx, list[at], list[at - 1]); --at)
        std::swap(list[at], list[at - 1]);
    i = end;
  }
}

bool is_multi_char_complete(const TkxKeyReading& reading, const TkxCandidate& c) {
  return c.comment.empty() && candidate_char_count(reading, c) >= 2;
}
bool is_multi_char_partial(const TkxKeyReading& reading, const TkxCandidate& c) {
  return !c.comment.empty() && candidate_char_count(reading, c) >= 2;
}
// True for one character whose comment holds the remaining syllables, such as a three-syllable
// comment in a four-syllable key.
bool is_first_syllable_char_partial(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  return !c.comment.empty() && candidate_char_count(key_reading(ctx), c) == 1 &&
         key_reading(ctx).count_key_syllables(c.comment, false) == ctx.syllable_count - 1;
}

bool list_has_text_and_comment(const TkxCandidateList& list, const std::u16string& text,
                               const std::u16string& comment) {
  const std::u16string t = trim(text);
  const std::u16string k = trim(comment);
  // A blank comment never matches, so a complete entry with the same text does not stop a partial
  // from being added.
  if (t.empty() || k.empty()) return false;
  return std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return same_text_ascii_ci(trim_view(c.text), t) && same_text_ascii_ci(trim_view(c.comment), k);
  });
}

bool key_has_exact_multi_char_word(TkxCandidateBuildContext& ctx) {
  TkxDictionaryProvider* provider = ctx.provider();
  const std::u16string key = trim(ctx.lookup_key);
  if (provider == nullptr || key.empty()) return false;
  TkxCandidateList exact;
  if (!provider->lookup_exact_full_pinyin(key, exact)) return false;
  return std::any_of(exact.begin(), exact.end(), [&](const TkxCandidate& c) {
    return trim_view(c.comment).empty() && candidate_char_count(key_reading(ctx), c) >= 2;
  });
}

// True when some letter can be added to the key without raising its syllable count, meaning the
// last syllable can still grow. A key of 4 syllables qualifies if one of the 26 letters leaves it
// at 4; shorter keys are refused at once.
bool key_has_extendable_tail_beyond_three(TkxCandidateBuildContext& ctx) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::size_t c = reading.split_syllables(ctx.lookup_key, false).size();
  if (c < 4) return false;
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (reading.split_syllables(ctx.lookup_key + letter, false).size() == c) return true;
  return false;
}

// Appends partials for the first syllable (single characters) and the first two syllables (words),
// with the rest of the key as comment. They go to the end of the list, and the caller's later
// steps bring the useful ones forward.
void append_head_syllable_partials(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                   const TkxPinyinParseResult& s) {
  TkxDictionaryProvider* provider = ctx.provider();
  if (provider == nullptr) return;
  const std::size_t m = s.size();
  if (m >= 2) {
    const std::u16string head = joined_syllable_range(s, 0, 1);
    const std::u16string rest = joined_syllable_range(s, 1, m);
    TkxCandidateList results;
    if (!head.empty() && !rest.empty() && provider->lookup(head, results)) {
      std::int32_t added = 0;
      for (const TkxCandidate& r : results) {
        // The limit counts entries added, so rows that are skipped do not use it up.
        if (added >= 256) break;
        if (!trim_view(r.comment).empty() || candidate_char_count(key_reading(ctx), r) != 1 ||
            list_has_text_and_comment(list, r.text, rest))
          continue;
        TkxCandidate copy = r;
        copy.comment = rest;
        copy.score += 420;
        list.push_back(std::move(copy));
        ++added;
      }
    }
  }
  if (m >= 3) {
    const std::u16string head = joined_syllable_range(s, 0, 2);
    const std::u16string rest = joined_syllable_range(s, 2, m);
    TkxCandidateList results;
    if (!head.empty() && !rest.empty() && provider->lookup(head, results)) {
      std::int32_t added = 0;
      for (const TkxCandidate& r : results) {
        if (added >= 3) break;
        if (!trim_view(r.comment).empty() || candidate_char_count(key_reading(ctx), r) < 2 ||
            list_has_text_and_comment(list, r.text, rest))
          continue;
        TkxCandidate copy = r;
        copy.comment = rest;
        copy.score += 640;
        list.push_back(std::move(copy));
        ++added;
      }
    }
  }
}

// Tries heads from longest to shortest and puts at most one partial in front: for 5 syllables the
// heads have 4, 3 and then 2. A key without an open tail that already has an exact word of its own
// needs no such help.
void insert_longest_exact_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                       const TkxPinyinParseResult& s, const std::u16string& open_tail) {
  const std::int32_t m = static_cast<std::int32_t>(s.size());
  if (m < 3 || (open_tail.empty() && key_has_exact_multi_char_word(ctx))) return;
  TkxDictionaryProvider* provider = ctx.provider();
  for (std::int32_t i = m - 1; i >= 2; --i) {
    const std::u16string head = joined_syllable_range(s, 0, static_cast<std::size_t>(i));
    const std::u16string rest = joined_syllable_range(s, static_cast<std::size_t>(i), s.size());
    if (head.empty() || rest.empty() || provider == nullptr) continue;
    TkxCandidateList results;
    if (!provider->lookup_exact_full_pinyin(head, results)) continue;
    for (const TkxCandidate& r : results) {
      if (!trim_view(r.comment).empty() || candidate_char_count(key_reading(ctx), r) < 2) continue;
      if (list_has_text_and_comment(list, r.text, rest)) break;  // this head length is given up
      // User words are taken at any weight. Others need at least 300, measured by the larger of
      // score and dictionary weight when there is one.
      const std::int32_t w = r.has_dict_weight ? std::max(r.score, r.dict_weight) : r.score;
      if (r.source != cs_user && w < 300) continue;
      TkxCandidate copy = r;
      copy.comment = rest;
      // Longer heads earn more: a four-syllable head adds 960 + 320 = 1280, a two-syllable head
      // 1120.
      copy.score += 960 + 80 * i;
      list.insert(list.begin(), std::move(copy));
      return;
    }
  }
}

// Builds a sentence from all syllables but the last and offers it as a partial with that last
// syllable as comment. It applies just to keys without an open tail whose last syllable could
// still grow and which have no exact word.
void insert_sentence_head_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list, const TkxPinyinParseResult& s,
                                  const std::u16string& open_tail) {
  const std::size_t m = s.size();
  if (m < 2 || !open_tail.empty() || !key_has_extendable_tail_beyond_three(ctx) || key_has_exact_multi_char_word(ctx))
    return;
  const std::u16string sentence_key = joined_syllable_range(s, 0, m - 1);
  const std::u16string last_key = joined_syllable_range(s, m - 1, m);
  if (sentence_key.empty() || last_key.empty()) return;
  TkxCandidateList sentences;
  if (!build_lightweight_sentence_candidates(ctx, sentence_key, sentences)) return;
  for (const TkxCandidate& c : sentences) {
    if (!trim_view(c.comment).empty() || candidate_char_count(key_reading(ctx), c) < 2) continue;
    if (!list_has_text_and_comment(list, c.text, last_key)) {
      TkxCandidate copy = c;
      copy.comment = last_key;
      copy.score += 260;
      list.insert(list.begin(), std::move(copy));
    }
    // Ends after the first complete multi-character sentence, whether it was inserted or was
    // already listed; later sentences are not tried.
    return;
  }
}

}  // namespace

void reorder_around_single_char_partial(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2 || ctx.syllable_count < 2) return;
  TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
  // Must come before the search for the first single-character partial, since sorting can move
  // that entry.
  sort_covering_partial_runs(ctx, list);
  std::size_t s = list.size();
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!list[i].comment.empty() && candidate_char_count(key_reading(ctx), list[i]) == 1) {
      s = i;
      break;
    }
  }
  if (s == list.size()) return;
  // j becomes the insertion point: behind the leading qualified complete entries and the qualified
  // partials that directly follow them. It cannot pass s, because the entry there has one
  // character and does not qualify.
  std::size_t j = 0;
  while (j < list.size() && is_qualified_multi_char_complete(ctx, list[j])) ++j;
  while (j < s && is_qualified_multi_char_partial(ctx, list[j])) ++j;
  if (j >= list.size()) return;
  std::size_t k = s + 1;
  while (k < list.size()) {
    if (is_qualified_multi_char_partial(ctx, list[k])) {
      move_entry_to(list, k, j);
      ++j;
      // After the move, the entry at j is the one that stopped the scan above, so the search
      // resumes just behind it. This also collects qualified partials that stood before s: in X,
      // P1, S, P2 with X unqualified, P2 moves first and then P1, giving P2, P1, X, S.
      k = j + 1;
    } else {
      ++k;
    }
  }
  // The moves can bring covering partials together that were in separate runs, so the runs are
  // sorted again.
  sort_covering_partial_runs(ctx, list);
}

void drop_commented_duplicates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2) return;
  // Trimmed, lower-cased texts of the complete entries. It is filled before anything is erased, so
  // a partial is dropped even when its complete twin stands below it.
  std::unordered_set<std::u16string> complete;
  for (const TkxCandidate& c : list) {
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = ascii_lower(trim_view(c.text));
    if (!t.empty()) complete.insert(t);
  }
  if (complete.empty()) return;
  TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const TkxCandidate& c) {
                              // Complete entries stay even if they repeat one another.
                              if (trim_view(c.comment).empty()) return false;
                              const std::u16string t = ascii_lower(trim_view(c.text));
                              return !t.empty() && complete.count(t) > 0;
                            }),
             list.end());
}

void complete_leading_prefix_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  if (list.empty() || ctx.syllable_count < 3 || candidate_char_count(key_reading(ctx), list.front()) < 2) return;
  TkxAlignedSegmentPaths aligned(ctx.candidate_state(), ctx.segment_paths(), list);
  bool any_multi_partial = false;
  std::int32_t first_chars = 0;
  // Looks at the eight entries behind the top. These counts describe the list as it came in and
  // are not renewed after the merges below, so both merge decisions rest on the same figures.
  for (std::size_t i = 1; i < list.size() && i <= 8; ++i) {
    if (is_multi_char_partial(key_reading(ctx), list[i])) any_multi_partial = true;
    if (is_first_syllable_char_partial(ctx, list[i])) ++first_chars;
  }
  const bool leading_wanted = !any_multi_partial || first_chars < 7;
  if (leading_wanted) {
    TkxCandidateList extra;
    if (lookup_exact_leading_prefix_candidates(ctx, ctx.lookup_key, extra))
      list = ranking.merge_candidate_lists(list, extra, 0);
  }
  if (first_chars < 7) {
    TkxCandidateList extra;
    if (build_leading_syllables_partials(ctx, ctx.lookup_key, extra))
      list = ranking.merge_candidate_lists(list, extra, 0);
  }
  // open_tail is the last parsed piece when it is not a full syllable, for example a lone initial
  // such as zh. It stays empty when the key ends in a full syllable, and that decides which of the
  // next steps can act.
  const TkxPinyinParseResult s = TkxPinyinParser().parse(normalize_lookup_key(ctx.lookup_key));
  std::u16string open_tail;
  if (!s.empty()) {
    const std::u16string last = normalize_lookup_key(s.back().text);
    if (!last.empty() && !reading.is_full_pinyin_key(last)) open_tail = last;
  }
  if (leading_wanted && !open_tail.empty()) append_head_syllable_partials(ctx, list, s);
  // Runs after the appending step so that its duplicate check sees those entries, and it may put
  // its result in front of the current top.
  insert_longest_exact_head_partial(ctx, list, s, open_tail);
  insert_sentence_head_partial(ctx, list, s, open_tail);
  if (list.empty()) return;
  // The top is kept and a copy with the open tail as comment goes ahead of it, unless that pair is
  // already listed.
  if (!open_tail.empty() && is_multi_char_complete(key_reading(ctx), list.front()) &&
      !list_has_text_and_comment(list, list.front().text, open_tail)) {
    TkxCandidate copy = list.front();
    copy.comment = open_tail;
    copy.score += 240;
    list.insert(list.begin(), std::move(copy));
  }
  // The longest multi-character partial behind the top.
  std::size_t b = 0;
  // Place 0 is left out, so b == 0 can stand for none found. Length decides first, then score, and
  // on a full tie the earlier entry wins.
  for (std::size_t i = 1; i < list.size(); ++i) {
    if (!is_multi_char_partial(key_reading(ctx), list[i])) continue;
    if (b == 0 || candidate_char_count(key_reading(ctx), list[i]) > candidate_char_count(key_reading(ctx), list[b]) ||
        (candidate_char_count(key_reading(ctx), list[i]) == candidate_char_count(key_reading(ctx), list[b]) &&
         list[i].score > list[b].score))
      b = i;
  }
  if (b > 1) {
    move_entry_to(list, b, 1);
    b = 1;
  }
  if (b != 0) {
    // top refers to place 0 of the list, so it must not be read as the old top once an entry has
    // been moved there. Both conditions are worked out before the single move.
    const TkxCandidate& top = list.front();
    const std::int32_t lb = candidate_char_count(key_reading(ctx), list[b]);
    const std::u16string top_text = trim(top.text);
    const std::u16string b_text = trim(list[b].text);
    // With an open tail, the partial takes first place from a complete top that begins with its
    // text and is at most one character longer, such as a three-character head of a four-character
    // top. Otherwise it does so from a partial top with fewer characters.
    if (!open_tail.empty() && is_multi_char_complete(key_reading(ctx), top) &&
        lb >= candidate_char_count(key_reading(ctx), top) - 1 && top_text.size() >= b_text.size() &&
        same_text_ascii_ci(top_text.substr(0, b_text.size()), b_text))
      move_entry_to(list, b, 0);
    else if (!trim_view(top.comment).empty() && candidate_char_count(key_reading(ctx), top) < lb)
      move_entry_to(list, b, 0);
  }
  // First-syllable characters fill places 2 .. 8.
  const std::size_t count = list.size();
  // Places 0 and 1 are left alone. Each gap takes the nearest fitting character from below, so the
  // characters keep their order: T, P, X, c1, c2 becomes T, P, c1, X, c2 and then T, P, c1, c2, X.
  // The loop stops when none is left below.
  for (std::size_t place = 2; place < count && place <= 8; ++place) {
    if (is_first_syllable_char_partial(ctx, list[place])) continue;
    std::size_t below = place + 1;
    while (below < list.size() && !is_first_syllable_char_partial(ctx, list[below])) ++below;
    if (below >= list.size()) break;
    move_entry_to(list, below, place);
  }
}

}  // namespace kx
