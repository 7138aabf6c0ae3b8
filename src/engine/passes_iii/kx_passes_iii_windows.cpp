/*
 * Rescores the first eight candidates of a full pinyin key and moves at most one of them to the
 * front per pass. Two passes compare a sentence with what the dictionary and the span resolver
 * offer for each run of adjacent syllables, called a window; they share the scoring class but
 * build a new one per run. The third judges the inferred segment path instead and uses no windows.
 * All of them score the top first, look for a better entry below it, and demand a margin before
 * they move anything. A successful move also leaves a debug note.
 */
#include "engine/passes_iii/kx_passes_iii_windows.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_shape_tests.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/passes_ii/kx_passes_ii_learned_choice.h"
#include "engine/passes_ii/kx_passes_ii_path_plausibility.h"
#include "engine/passes_ii/kx_passes_ii_span_solver.h"
#include "engine/passes_ii/kx_passes_ii_subspan_assembly.h"

namespace kx {
namespace {

// Marks a candidate that may not compete. Real scores are clamped to at least one above this
// value, so a very low score cannot be mistaken for it.
constexpr std::int32_t k_no_score = std::numeric_limits<std::int32_t>::min();

// Appends instead of assigning, so the notes of several passes pile up in one string in the order
// in which they ran.
void debug_note(TkxEngineState& e, const std::u16string& note) {
  if (e.settings.m_config.debug_mode) e.last_lookup.m_last_full_path_debug_info += note;
}

// A comment holds the pinyin still to be typed, so a blank one means the text covers the key.
// Spaces alone count as blank.
bool is_blank_complete(const TkxCandidate& c) { return trim(c.comment).empty(); }

// Moves the entry at index to the front; the entries above it shift down.
void move_first(TkxCandidateList& list, std::size_t index) {
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
              list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

// The window votes of one run of a window pass: the keys of every window,
// the best text of each key and the rank of key + text.
class TWindowVotes {
 public:
  TWindowVotes(TkxCandidateBuildContext& ctx, std::int32_t longest)
      : ctx_(ctx), split_(split_query_syllables(ctx.eng(), ctx.lookup_key, false)) {
    const std::int32_t n = static_cast<std::int32_t>(split_.size());
    keys_.assign(static_cast<std::size_t>(n), {});
    // Row i gets the keys that start at syllable i, with length w stored at index w - 1. With
    // eight syllables and a longest window of 5, row 0 holds five keys and row 6 only two, because
    // a window may not run past the end.
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t w = 1; w <= longest && i + w <= n; ++w)
        keys_[static_cast<std::size_t>(i)].push_back(join_syllable_span(split_, i, w));
  }

  std::int32_t syllables() const { return static_cast<std::int32_t>(split_.size()); }

  // Returns a reference into this object or to a static empty string. A start or length outside
  // the table gives the empty string, which the scoring methods count as 0.
  const std::u16string& key(std::int32_t start, std::int32_t len) const {
    static const std::u16string none;
    if (start < 0 || start >= syllables() || len < 1) return none;
    const auto& row = keys_[static_cast<std::size_t>(start)];
    return static_cast<std::size_t>(len) <= row.size() ? row[static_cast<std::size_t>(len - 1)] : none;
  }

  // Fills the caches for a key once. Later calls with the same key return at once, so the length
  // and start of the first call decide whether the span resolver is asked.
  void rank_window_key(const std::u16string& key, std::int32_t length, std::int32_t start) {
    if (key.empty() || ranked_.count(key)) return;
    // Set before the lookups, so a key that yields nothing is not looked up again for the next
    // candidate.
    ranked_[key] = true;
    if (start >= 0 && length >= 3 && length <= 5) {
      std::u16string text, path;
      std::int32_t score = 0, segments = 0, anchor = -1;
      bool has_anchor = false;
      // A resolved span becomes the single ranked text of its key, with rank 0. The dictionary is
      // then skipped, so another text for that key has no rank and meets the full conflict
      // penalty.
      if (resolve_query_span(ctx_, start, length, text, score, segments, path, has_anchor, anchor) && !text.empty()) {
        best_[key] = text;
        ranks_[rank_key(key, text)] = 0;
      }
    }
    TkxEngineState& e = ctx_.eng();
    if (best_.count(key) || !e.dictionary.m_dictionary) return;
    TkxCandidateList list;
    if (!e.dictionary.m_dictionary->lookup_exact_full_pinyin(key, list)) return;
    std::int32_t next = 0;
    // Only the first eight entries are read. Partials and blank texts use up one of these eight
    // places but no rank.
    for (std::size_t i = 0; i < list.size() && i < 8; ++i) {
      const std::u16string t = trim(list[i].text);
      if (!is_blank_complete(list[i]) || t.empty()) continue;
      if (!best_.count(key)) best_[key] = t;
      // emplace keeps the first rank of a repeated text, while the counter still advances: texts
      // A, A, B give A rank 0 and B rank 2.
      ranks_.emplace(rank_key(key, t), next);
      ++next;
    }
  }

  // Adds the learned and oracle bonuses first, so they count even for a text without a rank. The
  // length for ranking comes from the text itself, which in the callers has one character per
  // syllable of the window.
  std::int32_t window_support_bonus(const std::u16string& key, const std::u16string& text, std::int32_t start) {
    if (key.empty() || text.empty()) return 0;
    std::int32_t bonus = learned_query_choice_bonus(ctx_, key, text) + span_oracle_extra_bonus(ctx_, key, text);
    rank_window_key(key, count_text_units(ctx_.eng(), text), start);
    auto it = ranks_.find(rank_key(key, text));
    if (it == ranks_.end()) return bonus;
    const std::int32_t r = it->second;
    if (r == 0) return bonus + 1100;
    if (r == 1) return bonus + 800;
    if (r <= 3) return bonus + 480;
    if (r <= 5) return bonus + 240;
    return bonus + 120;
  }

  // Returns zero or a negative number, so callers add it to the support bonus. Together the two
  // make rank 0 worth 1100, rank 1 worth 800 - 96 = 704, ranks 2 and 3 worth 288, ranks 4 and 5
  // worth -80, and later ranks -360.
  std::int32_t window_conflict_penalty(const std::u16string& key, const std::u16string& text, std::int32_t length,
                                       std::int32_t start) {
    if (key.empty() || text.empty()) return 0;
    rank_window_key(key, length, start);
    auto it = ranks_.find(rank_key(key, text));
    if (it != ranks_.end()) {
      const std::int32_t r = it->second;
      if (r == 0) return 0;
      if (r == 1) return -96;
      if (r <= 3) return -192;
      if (r <= 5) return -320;
      return -480;
    }
    auto best = best_.find(key);
    // Without a known best text there is nothing to contradict, so the window stays neutral. The
    // rank lookup above is case-sensitive; this comparison spares a text that differs from the
    // best one only in ASCII case.
    if (best == best_.end() || same_text_ascii_ci(best->second, text)) return 0;
    // An unranked text costs most in a two-syllable window, 1400, and least in a window longer
    // than five, 600.
    if (length == 2) return -1400;
    if (length == 3) return -1100;
    if (length == 4 || length == 5) return -900;
    return -600;
  }

 private:
  static std::u16string rank_key(const std::u16string& key, const std::u16string& text) { return key + u"|" + text; }

  TkxCandidateBuildContext& ctx_;
  TkxPinyinParseResult split_;
  std::vector<std::vector<std::u16string>> keys_;
  // Keys already tried, including those for which nothing was found; best_ has no entry for the
  // latter.
  TkxStringMap<bool> ranked_;
  TkxStringMap<std::u16string> best_;
  TkxStringMap<std::int32_t> ranks_;
};

// The characters of a complete candidate of syllable_count characters, or
// empty.
TkxStringArray complete_chars(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // The length check below lets callers treat character i as the reading of syllable i. Window
  // texts and window keys are matched by that index alone.
  if (!is_blank_complete(c)) return {};
  TkxStringArray chars = split_text_units(ctx.eng(), trim(c.text));
  if (static_cast<std::int32_t>(chars.size()) != ctx.syllable_count) return {};
  return chars;
}

std::u16string window_text(const TkxStringArray& chars, std::int32_t start, std::int32_t len) {
  std::u16string out;
  if (start < 0 || len < 1 || start + len > static_cast<std::int32_t>(chars.size())) return out;
  for (std::int32_t i = start; i < start + len; ++i) out += chars[static_cast<std::size_t>(i)];
  return out;
}

bool inferred_path(TkxCandidateBuildContext& ctx, const std::u16string& text, std::int32_t& score,
                   std::int32_t& segments) {
  score = 0;
  segments = 0;
  const bool found =
      !infer_segment_path_for_query_text_with_score(ctx.eng(), ctx.lookup_key, text, score, segments, false).empty();
  // A missing path leaves both outputs at zero, whatever the call wrote into them.
  if (!found) score = segments = 0;
  return found;
}

// Sums the votes of the windows of two to five syllables on top of a capped rank score. For eight
// syllables there are 7 + 6 + 5 + 4 = 22 windows, so rank 0 in all of them brings 24200 before
// learned and oracle bonuses.
std::int32_t full_window_score(TkxCandidateBuildContext& ctx, TWindowVotes& votes, const TkxCandidate& c) {
  const TkxStringArray chars = complete_chars(ctx, c);
  if (chars.empty()) return k_no_score;
  TkxEngineState& e = ctx.eng();
  const std::int32_t n = ctx.syllable_count;
  // The cap keeps a huge rank score from drowning the window votes; the sum is 64 bits wide so
  // that it can be clamped at the end instead of overflowing.
  std::int64_t s = std::min(candidate_rank_score(e, c), 8192);
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t w = 2; w <= std::min(5, n - i); ++w) {
      const std::u16string& key = votes.key(i, w);
      const std::u16string text = window_text(chars, i, w);
      s += votes.window_support_bonus(key, text, i) + votes.window_conflict_penalty(key, text, w, i);
    }
  }
  std::int32_t path_score = 0, segments = 0;
  if (inferred_path(ctx, trim(c.text), path_score, segments)) s += path_score + 320 * segments;
  if (is_char_composed_candidate(e, ctx.lookup_key, c)) s -= 16000;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, k_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// Compares a window of three or more syllables with the resolver's text for that span. A span of
// four with an anchor and one segment gives 16384 + 2048 + 1024 = 19456 on a match and -24576 -
// 4096 = -28672 on a mismatch.
std::int32_t span_window_agreement(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t length,
                                   const std::u16string& text) {
  if (length < 3 || text.empty()) return 0;
  std::u16string resolved, path;
  std::int32_t score = 0, segments = 0, anchor = -1;
  bool has_anchor = false;
  if (!resolve_query_span(ctx, start, length, resolved, score, segments, path, has_anchor, anchor) ||
      resolved.empty())
    return 0;
  // A three-syllable result counts only with an anchor or a score of at least 12000; a weaker one
  // neither helps nor hurts.
  if (length == 3 && !has_anchor && score < 12000) return 0;
  if (same_text_ascii_ci(text, resolved)) {
    std::int32_t v = length == 3 ? 4096 : length == 4 ? 16384 : 24576;
    if (has_anchor) v += 2048;
    if (segments <= 1) v += 1024;
    return v;
  }
  std::int32_t v = length == 3 ? -8192 : length == 4 ? -24576 : -32768;
  if (has_anchor || score >= 16000) v -= 4096;
  return v;
}

// The strict-oracle sentences of the lookup with their ranks 0..3 (the first
// occurrence of a text counts).
TkxStringMap<std::int32_t> strict_oracle_ranks(TkxCandidateBuildContext& ctx) {
  TkxStringMap<std::int32_t> ranks;
  const TkxCandidateList* sentences = prepared_strict_oracle_sentences(ctx);
  if (!sentences) return ranks;
  for (std::size_t i = 0; i < sentences->size() && i < 4; ++i) {
    const TkxCandidate& o = (*sentences)[i];
    const std::u16string t = trim(o.text);
    // The rank is the position in the sentence list, so a skipped sentence still uses up its
    // number.
    if (is_blank_complete(o) && count_text_units(ctx.eng(), t) == ctx.syllable_count)
      ranks.emplace(t, static_cast<std::int32_t>(i));
  }
  return ranks;
}

// Extends the window votes to six syllables and adds the agreement with resolved spans, which can
// weigh far more than a single vote. The rank score is capped lower than in the full-window score,
// at 2048, while the path score counts sixteenfold.
std::int32_t supported_window_score(TkxCandidateBuildContext& ctx, TWindowVotes& votes,
                                    const TkxStringMap<std::int32_t>& oracle_ranks, const TkxCandidate& c) {
  const TkxStringArray chars = complete_chars(ctx, c);
  const std::u16string text = trim(c.text);
  if (chars.empty() || count_text_units(ctx.eng(), text) != ctx.syllable_count) return k_no_score;
  TkxEngineState& e = ctx.eng();
  const std::int32_t n = ctx.syllable_count;
  std::int32_t path_score = 0, segments = 0;
  // A text without an inferred path is not excluded but pays 16 * 960 = 15360.
  if (!inferred_path(ctx, text, path_score, segments)) path_score = -960;
  std::int64_t s = std::min(candidate_rank_score(e, c), 2048) + 16 * static_cast<std::int64_t>(path_score);
  for (std::int32_t i = 0; i < n; ++i) {
    for (std::int32_t w = 2; w <= std::min(6, n - i); ++w) {
      const std::u16string& key = votes.key(i, w);
      const std::u16string wt = window_text(chars, i, w);
      s += votes.window_support_bonus(key, wt, i) + votes.window_conflict_penalty(key, wt, w, i) +
           span_window_agreement(ctx, i, w, wt);
    }
  }
  if (is_char_composed_candidate(e, ctx.lookup_key, c)) s -= 24000;
  auto it = oracle_ranks.find(text);
  // Oracle ranks 0 to 3 bring 6000, 4500, 3000 and 1500.
  if (it != oracle_ranks.end()) s += 6000 - 1500 * it->second;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, k_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

// Judges a complete candidate by its path. The path score must reach 4096 and counts 32 times, so
// it contributes at least 131072 and outweighs the capped rank score and the other bonuses.
// Character-composed texts are excluded outright instead of penalised.
std::int32_t lock_score(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  TkxEngineState& e = ctx.eng();
  const std::u16string text = trim(c.text);
  if (!is_blank_complete(c) || count_text_units(e, text) != ctx.syllable_count ||
      is_char_composed_candidate(e, ctx.lookup_key, c))
    return k_no_score;
  std::int32_t path_score = 0, segments = 0;
  if (!inferred_path(ctx, text, path_score, segments) || path_score < 4096) return k_no_score;
  std::int64_t s = std::min(candidate_rank_score(e, c), 4096) + 32 * static_cast<std::int64_t>(path_score);
  // Few segments are rewarded and many are charged: one segment gives 7680, four give 6144, and
  // five already cost 768.
  if (segments <= 4)
    s += 8192 - 512 * segments;
  else
    s -= 768 * (segments - 4);
  const std::u16string stored = get_candidate_segment_path(e, c, -1);
  if (!trim(stored).empty() && is_plausible_segment_path(stored)) s += 4096;
  if (c.has_dict_weight || c.source == cs_user) s += 4096;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(s, k_no_score + 1, std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

const TkxCandidateList* prepared_strict_oracle_sentences(TkxCandidateBuildContext& /*ctx*/) {
  // Stand-in until the strict-oracle preparation lands: no sentences.
  return nullptr;
}

void promote_window_assembled_sentence(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void promote_best_full_window_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = ctx.eng();
  const std::int32_t n = ctx.syllable_count;
  if (list.empty() || n < 8 || !is_full_pinyin_key(e, ctx.lookup_key) || !e.dictionary.m_dictionary ||
      e.long_search.m_disable_subspan_standalone_oracle > 0)
    return;
  TWindowVotes votes(ctx, 5);
  // Windows are indexed by the split of the key, characters by the context's syllable count. If
  // the two differ they would no longer line up, so the pass stops.
  if (votes.syllables() != n) return;
  // With an incomplete top, the first complete candidate takes the lead whatever its score, and
  // the margin below does not apply.
  const bool top_complete = !complete_chars(ctx, list.front()).empty();
  const std::int32_t top = top_complete ? full_window_score(ctx, votes, list.front()) : k_no_score;
  std::int32_t best = top;
  std::size_t best_index = 0;
  bool have_best = top_complete;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    if (complete_chars(ctx, list[i]).empty()) continue;
    const std::int32_t s = full_window_score(ctx, votes, list[i]);
    if (!have_best || s > best) {
      best = s;
      best_index = i;
      have_best = true;
    }
  }
  if (best_index == 0) return;
  // A complete top gives way only to a lead of more than 512: against 10000, a score of 10512
  // stays put and 10513 moves. The sum is taken in 64 bits because the top score may be near the
  // 32-bit limit.
  if (top_complete && static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + 512) return;
  move_first(list, best_index);
  debug_note(e, u" vfull=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) + u"]");
}

void promote_window_supported_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = ctx.eng();
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || n < 3 || !is_full_pinyin_key(e, ctx.lookup_key)) return;
  TWindowVotes votes(ctx, 6);
  if (votes.syllables() != n) return;
  const TkxStringMap<std::int32_t> oracle_ranks = strict_oracle_ranks(ctx);
  const std::int32_t top = supported_window_score(ctx, votes, oracle_ranks, list.front());
  // Uncapped, unlike the rank part inside the window score. It serves the separate rank check
  // before the move.
  const std::int32_t top_rank = candidate_rank_score(e, list.front());
  std::int32_t best = top;
  std::int32_t best_rank = top_rank;
  std::size_t best_index = 0;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    const std::int32_t s = supported_window_score(ctx, votes, oracle_ranks, list[i]);
    if (s != k_no_score && s > best) {
      best = s;
      best_rank = candidate_rank_score(e, list[i]);
      best_index = i;
    }
  }
  // Longer keys have more windows and so larger sums, and need a larger lead. The winner's rank
  // score may also trail the top's by at most 512: with six syllables, scores of 20000 and 20600
  // pass the first test, but a rank of 2400 against 3000 still blocks the move.
  const std::int64_t gain = n <= 4 ? 256 : n <= 7 ? 512 : 1024;
  if (best_index == 0 || static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + gain ||
      static_cast<std::int64_t>(best_rank) < static_cast<std::int64_t>(top_rank) - 512)
    return;
  move_first(list, best_index);
  debug_note(e, u" vsup=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) + u" top=" +
                    int_to_text(top) + u"]");
}

void promote_locked_complete_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxEngineState& e = ctx.eng();
  if (list.size() < 2 || ctx.syllable_count < 4 || !is_full_pinyin_key(e, ctx.lookup_key)) return;
  // A top that fails the lock conditions gets k_no_score, so any candidate below it that meets
  // them clears the margin.
  const std::int32_t top = lock_score(ctx, list.front());
  std::int32_t best = top;
  std::size_t best_index = 0;
  for (std::size_t i = 1; i < list.size() && i <= 7; ++i) {
    const std::int32_t s = lock_score(ctx, list[i]);
    if (s != k_no_score && s > best) {
      best = s;
      best_index = i;
    }
  }
  if (best_index == 0 || static_cast<std::int64_t>(best) <= static_cast<std::int64_t>(top) + 512) return;
  move_first(list, best_index);
  debug_note(e, u" vlock=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(best) + u" top=" +
                    int_to_text(top) + u"]");
}

bool is_locked_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the window passes land: finds nothing.
  return false;
}

void ensure_best_exact_window_consensus_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                                   TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

void ensure_best_exact_window_repair_complete_candidate_visible(TkxCandidateBuildContext& /*ctx*/,
                                                                TkxCandidateList& /*list*/) {
  // Stand-in until the window passes land: changes nothing.
}

}  // namespace kx
