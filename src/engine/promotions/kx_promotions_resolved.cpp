/*
 * Works out one sentence for the whole key and decides whether it, or another full-length
 * candidate, should lead the list. The sentence comes from the span solver, or from assembling
 * resolved sub-spans when the solver fails, and is kept in the build context's memo. It is then
 * weighed against the current top by score and by how well dictionary entries support the segments
 * of its path. For full-pinyin keys of 8 or more syllables, two further passes put the assembled
 * sentence first or compare the leading full-length candidates window by window. The passes share
 * the segment path memory, where sentence paths are stored, and append their outcome to the debug
 * text as vrs, vra and vlc notes.
 */
#include "engine/promotions/kx_promotions_resolved.h"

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
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/spans/kx_spans_head_chars.h"
#include "engine/promotions/kx_promotions_resolved_query.h"
#include "engine/spans/kx_spans_solver.h"
#include "engine/spans/kx_spans_subspan_assembly.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {
namespace {

// Single characters that cost little when no exact entry backs them.
constexpr std::u16string_view k_support_function_chars =
    u"不与也了于仍从他会你全再别只可向和在多大太她好如对将少就已并很想我才把挺新无是更最未极没的真给老而能被要让超较还都非高";

// The size test counts UTF-16 units, so empty text, longer words and characters stored as a
// surrogate pair are refused before the search.
bool is_support_function_char(std::u16string_view text) {
  return text.size() == 1 && k_support_function_chars.find(text[0]) != std::u16string_view::npos;
}

// Moves the entry at index (index > 0) or inserts c (index -1) at the front.
void move_or_insert_first(TkxCandidateList& list, std::int32_t index, const TkxCandidate& c) {
  // The entries before index move down one place and keep their order: index 2 turns A B C D into
  // C A B D. In that case c is ignored, so changes to the entry must be written into the list
  // beforehand. Index 0 leaves the list as it is.
  if (index > 0) {
    std::rotate(list.begin(), list.begin() + index, list.begin() + index + 1);
  } else if (index < 0) {
    list.insert(list.begin(), c);
  }
}

// The score is set to 0 when no path is found, so callers may add it without testing the path
// first.
std::u16string inferred_path(const TkxSegmentPathMemory& paths, const std::u16string& key, const std::u16string& text,
                             std::int32_t& score) {
  std::int32_t segments = 0;
  score = 0;
  std::u16string path = paths.infer_path(key, text, score, segments, false);
  if (path.empty()) score = 0;
  return path;
}

// The pass's own split of the key, without zero-initial splits.
TkxPinyinParseResult plain_split(TkxCandidateBuildContext& ctx) {
  return key_reading(ctx).split_syllables(ctx.lookup_key, false);
}

// The local resolution of windows, cached for one vlc run.
class TLocalChunkResolver {
 public:
  // Both arguments are held by reference, so the context and the split must outlive the resolver.
  TLocalChunkResolver(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& split) : ctx_(ctx), split_(split) {}

  // Combines two sources for a window, the span solver and the exact dictionary entries, and
  // returns the text with the highest adjusted value. The cache is keyed by the joined pinyin, so
  // a stretch that occurs twice in the key is worked out once. State 1 marks a stored result and
  // state 2 a stored failure; on false, text is empty and score is 0.
  bool resolve(std::int32_t start, std::int32_t len, std::u16string& text, std::int32_t& score) {
    text.clear();
    score = 0;
    const std::u16string key = join_syllable_span(split_, start, len);
    if (key.empty() || !ctx_.provider()) return false;
    auto cached = state_.find(key);
    if (cached != state_.end()) {
      if (cached->second != 1) return false;
      text = text_[key];
      score = score_[key];
      return !text.empty();
    }
    std::u16string best_text;
    std::int32_t best = kx_no_score;
    if (len >= 3) {
      std::u16string t, path;
      std::int32_t s = 0, segments = 0, anchor = -1;
      bool has_anchor = false;
      // The solver is asked from three syllables up. Its score gains 2048 when the result is a
      // single segment, and an anchor adds 1024 plus 96 per anchor step, so an anchor value of 3
      // adds 1312.
      if (resolve_query_span(ctx_, start, len, t, s, segments, path, has_anchor, anchor) && !t.empty()) {
        best_text = t;
        best = s;
        if (segments < 2) best += 2048;
        if (has_anchor) best += 96 * anchor + 1024;
      }
    }
    TkxCandidateList list;
    if (ctx_.provider()->lookup_exact_full_pinyin(key, list)) {
      // Skipped entries count towards the four as well. The length bonuses add up: four syllables
      // earn 1024 and five or more earn 2048, so a five-syllable entry of weight 700 enters with
      // 2748. It has to beat the solver's value strictly; on a tie the earlier text stays.
      for (std::size_t k = 0; k < list.size() && k < 4; ++k) {
        const TkxCandidate& c = list[k];
        const std::u16string t = trim(c.text);
        if (!c.is_complete() || key_reading(ctx_).count_text_units(t) != len) continue;
        std::int32_t value = c.weight();
        if (len > 3) value += 1024;
        if (len > 4) value += 1024;
        if (value > best) {
          best = value;
          best_text = t;
        }
      }
    }
    if (best_text.empty()) {
      // Failures are stored too, otherwise each further candidate would repeat the same solver and
      // dictionary work.
      state_[key] = 2;
      return false;
    }
    state_[key] = 1;
    text_[key] = best_text;
    score_[key] = best;
    text = best_text;
    score = best;
    return true;
  }

  const TkxPinyinParseResult& split() const { return split_; }

 private:
  TkxCandidateBuildContext& ctx_;
  const TkxPinyinParseResult& split_;
  TkxStringMap<std::int32_t> state_;
  TkxStringMap<std::u16string> text_;
  TkxStringMap<std::int32_t> score_;
};

// Starts from the rank score divided by 64 and adds or subtracts for each resolved window of 3 to
// 6 syllables. Windows overlap, so one differing character is charged several times: with 8
// syllables there are 6 + 5 + 4 + 3 = 18 windows, and a character in the middle lies in many of
// them.
std::int32_t consensus_score(TkxCandidateBuildContext& ctx, TLocalChunkResolver& resolver, const TkxCandidate& c) {
  const std::int32_t n = ctx.syllable_count;
  std::int32_t total = rank_evidence(ctx).rank_score(c) / 64;
  const TkxStringArray chars = key_reading(ctx).split_text_units(trim(c.text));
  const bool full = static_cast<std::int32_t>(chars.size()) == n;
  for (std::int32_t s = 0; s < n; ++s) {
    for (std::int32_t len = 3; len <= std::min(n - s, 6); ++len) {
      std::u16string resolved;
      std::int32_t score = 0;
      if (!resolver.resolve(s, len, resolved, score)) continue;
      // Characters are matched to syllables by position, which works only with one character per
      // syllable. A candidate of another length keeps just its rank part, and the indexing below
      // is not reached.
      if (!full) continue;
      std::u16string window;
      for (std::int32_t i = s; i < s + len; ++i) window += chars[static_cast<std::size_t>(i)];
      if (window.empty()) continue;
      // One syllable with a common head character anywhere in the window is enough, not just the
      // first one.
      bool head = false;
      for (std::int32_t i = s; i < s + len; ++i)
        if (!common_head_syllable_char(lookup_mode(ctx),
                                       normalize_lookup_key(resolver.split()[static_cast<std::size_t>(i)].text))
                 .empty())
          head = true;
      if (same_text_ascii_ci(window, resolved)) {
        // Disagreement costs more than agreement earns. For three syllables with a head character
        // a match adds 1920 + 2048 = 3968, while a mismatch takes off 2688 + 4096 = 6784.
        total += 640 * len + (head ? 2048 : 0);
      } else {
        total -= 896 * len + (head ? 4096 : 0);
      }
    }
  }
  return total;
}

}  // namespace

// The first call does the work and later calls with the same context copy the memo. A miss is
// remembered as well: it returns false and hands back an empty candidate and path, overwriting
// what the caller passed in.
bool resolve_full_query_cached(TkxCandidateBuildContext& ctx, TkxCandidate& candidate, std::u16string& path) {
  TkxResolvedFullQueryMemo& memo = ctx.memos.resolved_full_query;
  if (!memo.computed) {
    memo = TkxResolvedFullQueryMemo{};
    memo.computed = true;
    std::u16string text, span_path;
    std::int32_t score = 0, segments = 0, anchor = -1;
    bool has_anchor = false;
    // On failure, whatever the solver left in these locals is dropped and the assembly starts with
    // fresh ones, so no half-filled result reaches the memo.
    if (resolve_query_span(ctx, 0, ctx.syllable_count, text, score, segments, span_path, has_anchor, anchor)) {
      memo.candidate.text = text;
      memo.candidate.score = score;
      memo.candidate.source = cs_rule;
      memo.path = span_path;
      memo.found = true;
    } else {
      TkxCandidate assembled;
      std::u16string assembled_path;
      if (assemble_sentence_from_resolved_spans(ctx, assembled, assembled_path)) {
        memo.candidate = assembled;
        memo.path = assembled_path;
        memo.found = true;
      }
    }
  }
  candidate = memo.candidate;
  path = memo.path;
  return memo.found;
}

// Gives the highest weight among the first 12 entries that are complete and have exactly count
// characters. A non-empty text restricts this to entries with that text; an empty one accepts them
// all. kx_no_score stands for an empty span, no provider, a failed lookup or no match, so callers
// must test for it before calculating with the result.
std::int32_t best_exact_span_weight(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t count,
                                    const std::u16string& text) {
  const std::u16string key = join_syllable_span(plain_split(ctx), start, count);
  if (key.empty() || !ctx.provider()) return kx_no_score;
  TkxCandidateList list;
  if (!ctx.provider()->lookup_exact_full_pinyin(key, list)) return kx_no_score;
  const std::u16string wanted = trim(text);
  std::int32_t best = kx_no_score;
  for (std::size_t k = 0; k < list.size() && k < 12; ++k) {
    const TkxCandidate& c = list[k];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || key_reading(ctx).count_text_units(t) != count) continue;
    if (!wanted.empty() && !same_text_ascii_ci(t, wanted)) continue;
    best = std::max(best, c.weight());
  }
  return best;
}

// The path is a list of words separated by the character U+0003. 我们 and 都 give 1, since the single
// character does not count.
std::int32_t count_multi_char_segments(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  const std::u16string trimmed = trim(path);
  if (trimmed.empty()) return 0;
  std::int32_t count = 0;
  for (const std::u16string& segment : split_text(trimmed, u'\u0003'))
    if (key_reading(ctx).count_text_units(trim(segment)) > 1) ++count;
  return count;
}

// Lays the segments over the key from left to right, one syllable per character, and looks up each
// at its own place. With weights of 800 for 我们 and 300 for 都, the result is 3200 + 4400 + 1200 =
// 8800.
std::int32_t segment_path_support_score(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  const std::u16string trimmed = trim(path);
  const std::int32_t syllables = static_cast<std::int32_t>(plain_split(ctx).size());
  if (trimmed.empty() || syllables == 0) return 0;
  std::int32_t total = 0;
  std::int32_t start = 0;
  for (const std::u16string& raw : split_text(trimmed, u'\u0003')) {
    const std::u16string segment = trim(raw);
    const std::int32_t b = key_reading(ctx).count_text_units(segment);
    // An empty segment or one that runs past the key ends the walk, since later segments could no
    // longer be placed. What has been summed up so far is kept.
    if (b == 0 || start + b > syllables) break;
    const std::int32_t d = best_exact_span_weight(ctx, start, b, segment);
    if (d == kx_no_score) {
      // A longer word without an entry weighs heavily: two characters cost 5000 + 12000 = 17000. A
      // lone character costs 500, or earns 900 if it is a function character.
      if (b >= 2)
        total -= 2500 * b + 12000;
      else
        total += is_support_function_char(segment) ? 900 : -500;
    } else {
      // Weights above 5000 gain nothing more because of the cap. Between 520 and 699 a word gets
      // four times its weight and no more. Below 520 a longer word is charged: weight 500 with two
      // characters gives 2000 - 5000 = -3000. Four characters with weight 700 get 2800 + 8800 +
      // 8000 = 19600.
      total += std::min(4 * d, 20000);
      if (b >= 2 && d >= 700) total += 2200 * b;
      if (b >= 2 && d < 520) total -= 1000 * b + 3000;
      if (b >= 4 && d >= 700) total += 2200 * (b - 4) + 8000;
    }
    start += b;
  }
  return total;
}

// The resolved sentence replaces the top unless the top passes the keep test. That test is open
// only to a complete, full-length top that is not composed of single characters; in other cases
// the sentence is promoted without a comparison.
void ensure_resolved_full_query_candidate_visible(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  TkxCandidate resolved_candidate;
  std::u16string path;
  if (!resolve_full_query_cached(ctx, resolved_candidate, path)) {
    append_full_path_note(ctx, u" vrs=[miss]");
    return;
  }
  const std::u16string resolved_text = trim(resolved_candidate.text);
  std::int32_t inferred = 0;
  // A path is inferred only if the solver or the assembly gave none, and its score then counts
  // towards the resolved score.
  if (trim_view(path).empty()) {
    std::int32_t score = 0;
    const std::u16string p = inferred_path(segment_path_memory(ctx), ctx.lookup_key, resolved_text, score);
    if (!p.empty()) {
      path = p;
      inferred = score;
    }
  }
  // The path is stored before the decision, so it is available later even if the current top
  // stays.
  if (!path.empty()) segment_path_memory(ctx).remember(resolved_text, u"", path, resolved_candidate.score + inferred);
  const std::int32_t found = find_complete_text(list, resolved_text);
  const std::int32_t resolved = resolved_candidate.score + inferred;
  const std::int32_t multi = count_multi_char_segments(ctx, path);
  const std::int32_t rq = segment_path_support_score(ctx, path) + resolved / 32;

  if (!list.empty()) {
    const TkxCandidate& top = list.front();
    const std::u16string top_text = trim(top.text);
    if (top.is_complete() && key_reading(ctx).count_text_units(top_text) == ctx.syllable_count) {
      // A top that is no base entry also loses its chance to stay when the resolved path has three
      // or more longer words.
      const bool base_entry = ctx.provider() && ctx.provider()->is_base_entry(ctx.lookup_key, top_text);
      if (!segment_path_memory(ctx).is_char_composed(ctx.lookup_key, top) && !(!base_entry && multi >= 3) &&
          found != 0) {
        std::int32_t top_path_score = 0;
        const std::u16string top_inferred =
            inferred_path(segment_path_memory(ctx), ctx.lookup_key, top_text, top_path_score);
        const std::int32_t top_score = rank_evidence(ctx).rank_score(top) + (top_inferred.empty() ? 0 : top_path_score);
        // Slot 0 describes the top only if list is the context's own candidate list. For another
        // list, -1 is passed so that no unrelated slot is read.
        std::u16string top_path = segment_path_memory(ctx).candidate_path(top, &list == &ctx.candidate_list() ? 0 : -1);
        if (top_path.empty()) top_path = top_inferred;
        const std::int32_t tq = segment_path_support_score(ctx, top_path) + top_score / 32;
        // Both limits must hold to keep the top. With a top score of 5000, a resolved score of
        // 7048 still keeps it if the support fits, while 7049 promotes. A lead of more than 3600
        // in support is enough by itself.
        if (resolved <= top_score + 2048 && rq <= tq + 3600) {
          append_full_path_note(ctx, u" vrs=[keep resolved=" + resolved_text + u" toptext=" + top_text + u" score=" +
                                         int_to_text(resolved) + u" top=" + int_to_text(top_score) + u" rq=" +
                                         int_to_text(rq) + u" tq=" + int_to_text(tq) + u"]");
          return;
        }
      }
    }
  }
  if (found == 0) return;
  // An entry already in the list moves with its own source and other fields; the resolved
  // candidate is used only when the text is absent.
  TkxCandidate moved = found > 0 ? list[static_cast<std::size_t>(found)] : resolved_candidate;
  if (found < 0) moved.text = resolved_text;
  // The promoted entry must score strictly above the old top, so a tie is raised too: against a
  // top of 5000 it gets 6024. The dictionary weight is set to the same value to keep the two in
  // step.
  if (!list.empty() && moved.score <= list.front().score) {
    moved.score = list.front().score + 1024;
    moved.has_dict_weight = true;
    moved.dict_weight = moved.score;
  }
  // Has to come before the move, which for an existing entry shifts what is in the list and does
  // not look at moved.
  if (found > 0) list[static_cast<std::size_t>(found)] = moved;
  move_or_insert_first(list, found, moved);
  append_full_path_note(ctx,
                        u" vrs=[promote text=" + trim(list.front().text) + u" score=" + int_to_text(resolved) + u"]");
}

// Runs the assembly itself and does not use the memo, which may hold the solver's sentence
// instead. There is no comparison with the top: a sentence that was assembled goes first.
void promote_subspan_assembled_sentence(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (ctx.syllable_count < 8 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  TkxCandidate assembled;
  std::u16string path;
  if (!assemble_sentence_from_resolved_spans(ctx, assembled, path)) return;
  const std::u16string text = trim(assembled.text);
  std::int32_t inferred = 0;
  const std::u16string p = inferred_path(segment_path_memory(ctx), ctx.lookup_key, text, inferred);
  if (path.empty() && !p.empty()) path = p;
  if (!path.empty()) segment_path_memory(ctx).remember(text, u"", path, assembled.score + inferred);
  const std::int32_t i = find_complete_text(list, text);
  if (i == 0) return;
  // An entry already listed keeps its own score when it moves. Only an absent sentence is inserted
  // as assembled, with its score unchanged.
  move_or_insert_first(list, i, assembled);
  append_full_path_note(ctx, u" vra=[promote text=" + trim(list.front().text) + u"]");
}

// The window cache lasts for this one call. To compare several candidates, share one resolver as
// the pass below does.
std::int32_t local_chunk_consensus_score(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  const TkxPinyinParseResult split = plain_split(ctx);
  TLocalChunkResolver resolver(ctx, split);
  return consensus_score(ctx, resolver, candidate);
}

// Scores up to three leading full-length candidates against the same resolver, so windows are
// resolved once and the results are comparable. The first of them sets the base that the others
// have to beat.
void promote_local_chunk_consensus_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const std::int32_t n = ctx.syllable_count;
  if (list.size() < 2 || !ctx.provider() || n < 8 || !key_reading(ctx).is_full_pinyin_key(ctx.lookup_key)) return;
  const TkxPinyinParseResult split = plain_split(ctx);
  // The split made here can differ in length from the context's syllable count; window positions
  // would then not match the characters.
  if (static_cast<std::int32_t>(split.size()) != n) return;
  std::vector<std::size_t> collected;
  for (std::size_t i = 0; i < list.size() && collected.size() < 3; ++i)
    if (list[i].is_complete() && key_reading(ctx).count_text_units(trim(list[i].text)) == n) collected.push_back(i);
  if (collected.size() < 2) return;
  TLocalChunkResolver resolver(ctx, split);
  const std::int32_t base = consensus_score(ctx, resolver, list[collected[0]]);
  std::size_t best = collected[0];
  std::int32_t best_score = base;
  for (std::size_t k = 1; k < collected.size(); ++k) {
    const std::int32_t s = consensus_score(ctx, resolver, list[collected[k]]);
    // Strictly greater, so that on equal scores the earlier candidate stays ahead.
    if (s > best_score) {
      best_score = s;
      best = collected[k];
    }
  }
  // A lead of 512 is needed: with a base of 4000, 4511 leaves the order alone and 4512 moves the
  // candidate. If the first collected one stays best its lead is 0, so it does not move even when
  // a partial stands above it.
  if (best != 0 && best_score >= base + 512) {
    // The note is written before the rotation, after which list[best] would be a different entry.
    append_full_path_note(ctx, u" vlc=[promote text=" + trim(list[best].text) + u" score=" + int_to_text(best_score) +
                                   u" top=" + int_to_text(base) + u"]");
    std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(best),
                list.begin() + static_cast<std::ptrdiff_t>(best) + 1);
  } else {
    append_full_path_note(ctx, u" vlc=[keep text=" + trim(list[collected[0]].text) + u" score=" +
                                   int_to_text(best_score) + u" top=" + int_to_text(base) + u"]");
  }
}

}  // namespace kx
