// Context and path bonuses built from the session bonuses, the document
// context model and the segment path store.
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_left_context.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_candidate_shapes.h"

namespace kx {
namespace {

using Int64 = std::int64_t;

// The model pointer may be null, so callers ask this before they use the model; both its score and
// the higher limit in context_bonus depend on the answer.
bool document_has_context(const TkxEngineState& e) {
  return e.left_context.m_document_context_model && e.left_context.m_document_context_model->has_context();
}

// Applied to a term before it is added or subtracted, so a negative penalty cannot turn into a
// bonus, nor a negative bonus into a penalty.
Int64 positive(Int64 v) { return v > 0 ? v : 0; }

// The session and provider evidence for the path under the lookup key; the
// ranked path bonus is the caller's choice. The preference takes the
// provider's path bonus with its sign, the context bonus only when positive.
Int64 query_path_evidence(TkxEngineState& e, const std::u16string& path, bool signed_provider_bonus) {
  // Without a key there is nothing to look the path up under, so the evidence is neutral. Choices
  // and penalties are kept for the whole path and for its prefixes, and each pair is set off
  // against the other. A provider bonus of -50 lowers the sum by 50 when signed and counts as 0
  // otherwise.
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  if (key.empty()) return 0;
  Int64 a = positive(session_query_path_choice_bonus(e, key, path));
  a -= positive(session_query_path_penalty(e, key, path));
  a += positive(session_query_path_prefix_choice_bonus(e, key, path));
  a -= positive(session_query_path_prefix_penalty(e, key, path));
  if (e.dictionary.m_dictionary) {
    const Int64 provider_bonus = get_query_segment_path_bonus_cached(e, key, path);
    a += signed_provider_bonus ? provider_bonus : positive(provider_bonus);
    a -= positive(get_query_segment_path_penalty_cached(e, key, path));
  }
  return a;
}

}  // namespace

// The cache is keyed by the text alone although the result also depends on the key and the left
// context, so an entry holds good only within one lookup.
std::int32_t context_bonus(TkxEngineState& e, const std::u16string& text) {
  if (auto it = e.lookup_caches.m_lookup_context_bonus_cache.find(text);
      it != e.lookup_caches.m_lookup_context_bonus_cache.end())
    return it->second;
  const Int64 b = text_context_bonus(e, text);
  const Int64 c = phrase_context_bonus(e, text);
  const Int64 d = context_query_choice_bonus(e, text);
  const Int64 latest = context_query_latest_choice_bonus(e, text);
  const bool document = document_has_context(e);
  const Int64 f = document ? e.left_context.m_document_context_model->score_text(text) : 0;

  // The two text-based parts overlap, so they are not simply added: 300 and 200 give 400.
  Int64 a = soft_sum(b, c);
  // A choice made earlier in this context counts in full. It gains a third more, up to 160, only
  // when both key and text have at least two units, as short ones are weaker evidence: 300 becomes
  // 400.
  if (d > 0) {
    a += d;
    if (e.last_lookup.m_last_lookup_syllable_count >= 2 && count_text_units(e, trim(text)) >= 2)
      a += std::min<Int64>(d / 3, 160);
  }
  // The latest choice gains a quarter more, up to 96, only when the general choice bonus agrees
  // with it: 200 beside a positive d adds 250.
  if (latest > 0) {
    a += latest;
    if (d > 0) a += std::min<Int64>(latest / 4, 96);
  }
  if (f > 0) a += f;
  // The limit comes last, after every extra. Parts of 400 and 400 make 800, which is cut to 760
  // without document context and kept whole with it.
  a = std::min<Int64>(a, document ? 1480 : 760);
  const std::int32_t result = saturate_int32(a);
  e.lookup_caches.m_lookup_context_bonus_cache[text] = result;
  return result;
}

// Trimming comes first so that the count, the cache and the evidence all see the same path. A path
// of one segment returns 0 before the cache is touched.
std::int32_t segment_path_preference(TkxEngineState& e, const std::u16string& path) {
  const std::u16string p = trim(path);
  const std::int32_t segments = count_path_segments(p);
  if (segments <= 1) return 0;
  if (auto it = e.lookup_caches.m_lookup_segment_path_preference_cache.find(p);
      it != e.lookup_caches.m_lookup_segment_path_preference_cache.end())
    return it->second;
  // Every extra cut costs a little, so an unsupported split never wins a tie.
  Int64 a = -18 * static_cast<Int64>(segments);
  // Without a key only the cost of the cuts is left, -36 for two segments. With one, learned
  // evidence has to outweigh that cost before the path is preferred.
  if (!e.last_lookup.m_last_lookup_key.empty()) {
    a += query_path_evidence(e, p, true);
    a += positive(session_ranked_path_bonus(e, p));
    a += learned_path_prefix_bonus(e, p);
  }
  const std::int32_t result = saturate_int32(a);
  e.lookup_caches.m_lookup_segment_path_preference_cache[p] = result;
  return result;
}

// Rewards a path that carries on from the previous ranking while the user keeps typing. Both keys
// are normalized, so a difference in letter case does not break the match.
std::int32_t last_ranked_path_continuation_bonus(TkxEngineState& e, const std::u16string& path) {
  const std::u16string cur = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  const std::u16string last = normalize_lookup_key(e.last_lookup.m_last_ranked_query_key);
  const std::u16string& top = e.last_lookup.m_last_ranked_top_path;
  // The new key must be strictly longer. This also keeps the unsigned size difference below from
  // wrapping.
  if (cur.empty() || last.empty() || cur.size() <= last.size() || top.empty()) return 0;
  // More than 8 added letters is no longer treated as a continuation.
  if (!starts_with(cur, last) || cur.size() - last.size() > 8) return 0;
  const std::u16string p = trim(path);
  if (count_path_segments(p) < 2) return 0;
  std::int32_t r = 0;
  // Keeping the old top path earns less than extending it. The separator after top makes the match
  // end at a segment boundary, so 你|好吗 does not extend 你|好.
  if (p == top)
    r = 96;
  else if (starts_with(p, top + kx_sep_segment))
    r = 240;
  // One added letter is the closest continuation, which lifts 96 to 136 and 240 to 280.
  if (r > 0 && cur.size() == last.size() + 1) r += 40;
  return r;
}

std::int32_t candidate_last_ranked_path_bonus(TkxEngineState& e, const TkxCandidate& candidate) {
  // A candidate with a comment covers only part of the input, so it does not count as continuing
  // the whole path.
  if (!candidate.comment.empty()) return 0;
  return last_ranked_path_continuation_bonus(e, get_candidate_segment_path(e, candidate, -1));
}

// Adds up the context bonus, a damped preference and the continuation bonus. The preference is
// bounded on both sides so that it cannot drown the rest.
std::int32_t candidate_path_evidence(TkxEngineState& e, const TkxCandidate& candidate) {
  Int64 r = segment_path_context_bonus(e, candidate);
  const std::u16string path = get_candidate_segment_path(e, candidate, -1);
  if (!path.empty()) {
    const Int64 p = segment_path_preference(e, path);
    // Support counts half and dislike a third: 400 adds 200, 1000 stops at 260, and -300 takes off
    // 100. Integer division turns -2 into 0.
    if (p > 0) r += std::min<Int64>(p / 2, 260);
    if (p < 0) r -= std::min<Int64>(-p / 3, 180);
  }
  r += positive(candidate_last_ranked_path_bonus(e, candidate));
  return saturate_int32(r);
}

void confirmed_left_context(const TkxEngineState& e, std::u16string& previous, std::u16string& last) {
  confirmed_left_context(e.left_context, e.confirmed, previous, last);
}

void confirmed_left_context(const TkxLeftContextState& left_context, const TkxConfirmedState& confirmed,
                            std::u16string& previous, std::u16string& last) {
  // The outputs may hold old text, and previous is not assigned again when nothing is confirmed.
  previous.clear();
  last.clear();
  const std::u16string left = nearest_trimmed_left_context(left_context);
  const std::size_t n = confirmed.m_confirmed_segments.size();
  // One confirmed segment pushes the left text back to previous; with two or more the left text is
  // not used.
  if (n >= 1) {
    last = trim(confirmed.m_confirmed_segments[n - 1].text);
    previous = n >= 2 ? trim(confirmed.m_confirmed_segments[n - 2].text) : left;
  } else {
    last = left;
  }
}

std::int32_t pair_context_bonus(TkxEngineState& e, const std::u16string& left, const std::u16string& right) {
  if (left.empty() || right.empty()) return 0;
  Int64 a = 0;
  // Each recorded use is worth 80, up to 400 at the fifth. The key is ordered, so the reverse pair
  // is a different entry.
  if (auto it = e.session.m_context_pairs.find(left + kx_sep_text + right);
      it != e.session.m_context_pairs.end() && it->second > 0)
    a = std::min<Int64>(80 * static_cast<Int64>(it->second), 400);
  const Int64 b = e.dictionary.m_dictionary ? e.dictionary.m_dictionary->get_context_bonus(left, right) : 0;
  // The joined evidence is limited to 520 before a quarter is taken off, so 390 is the most a pair
  // can give. One use and no provider bonus gives 80, then 60.
  return saturate_int32(std::min<Int64>(soft_sum(a, b), 520) * 75 / 100);
}

std::int32_t phrase_trigram_bonus(TkxEngineState& e, const std::u16string& first, const std::u16string& second,
                                  const std::u16string& third) {
  if (first.empty() || second.empty() || third.empty()) return 0;
  // The two separators differ, and their order must match the keys under which the triples are
  // recorded.
  const std::u16string key = first + kx_sep_query + second + kx_sep_text + third;
  auto it = e.session.m_phrase_context_pairs.find(key);
  if (it == e.session.m_phrase_context_pairs.end() || it->second <= 0) return 0;
  // Frequency is limited to 300, then recency is added on top, so 440 is the highest result. Four
  // uses at distance 2 give 300 + 84 = 384.
  Int64 v = std::min<Int64>(96 * static_cast<Int64>(it->second), 300);
  const Int64 d = recency_distance(e, e.session.m_phrase_context_last_seen, key);
  if (d <= 1)
    v += 140;
  else if (d <= 3)
    v += 84;
  else if (d <= 6)
    v += 40;
  return saturate_int32(v);
}

std::int32_t split_pair_context_bonus(TkxEngineState& e, const std::u16string& left, const std::u16string& segment) {
  if (left.empty() || segment.empty()) return 0;
  const TkxStringArray chars = split_text_units(e, left);
  if (chars.size() < 2) return 0;
  Int64 best = 0;
  // Tries each inner cut, so head and tail are never empty, and keeps the best one. Adding them up
  // would favour long left texts merely for having more cuts.
  for (std::size_t i = 1; i < chars.size(); ++i) {
    std::u16string head, tail;
    for (std::size_t j = 0; j < chars.size(); ++j) (j < i ? head : tail) += chars[j];
    const Int64 x = phrase_trigram_bonus(e, head, tail, segment);
    const Int64 y =
        e.dictionary.m_dictionary ? e.dictionary.m_dictionary->get_context_trigram_bonus(head, tail, segment) : 0;
    best = std::max(best, soft_sum(x, y));
  }
  return saturate_int32(best);
}

std::int32_t segment_step_context_bonus(TkxEngineState& e, const std::u16string& previous, const std::u16string& last,
                                        const std::u16string& segment) {
  // The last text is required and the previous one is optional; without it the trigram terms are 0
  // and only the split can give a value.
  if (last.empty() || segment.empty()) return 0;
  const Int64 a = pair_context_bonus(e, last, segment);
  const Int64 b = phrase_trigram_bonus(e, previous, last, segment);
  const Int64 c = !previous.empty() && e.dictionary.m_dictionary
                      ? e.dictionary.m_dictionary->get_context_trigram_bonus(previous, last, segment)
                      : 0;
  // Without a text before the last one, the last text is tried as two.
  const Int64 d = previous.empty() ? split_pair_context_bonus(e, last, segment) : 0;
  // Evidence from three texts leads and the pair then counts half, since it covers part of the
  // same words: 236 and 60 give 266. Without it the pair counts in full.
  const Int64 m = std::max(soft_sum(b, c), d);
  return saturate_int32(m <= 0 ? a : m + a / 2);
}

// Walks the path from left to right and scores each segment against the two texts before it, then
// adds path evidence. Without a dictionary provider the result is 0, even if the session remembers
// something.
std::int32_t segment_path_context_bonus(TkxEngineState& e, const TkxCandidate& candidate) {
  if (!e.dictionary.m_dictionary) return 0;
  const bool partial = !candidate.comment.empty();
  // Long dictionary words are trusted as they are.
  if (!partial && candidate.has_dict_weight && e.last_lookup.m_last_lookup_syllable_count >= 5) return 0;
  if (is_long_constructed_path_candidate(e, candidate)) return 0;
  const std::u16string path = get_candidate_segment_path(e, candidate, -1);
  if (path.empty() || count_path_segments(path) < 2) return 0;
  // A partial candidate is scaled down below, so its result is kept under a prefixed key;
  // otherwise it and a complete candidate with the same path would read each other's value.
  const std::u16string ck = partial ? std::u16string(u"P") + kx_sep_text + path : path;
  if (auto it = e.lookup_caches.m_lookup_segment_path_context_bonus_cache.find(ck);
      it != e.lookup_caches.m_lookup_segment_path_context_bonus_cache.end())
    return it->second;

  std::u16string previous, last;
  confirmed_left_context(e, previous, last);
  Int64 r = 0;
  // The window slides after each segment: for 出发|吧 after 今天, 出发 is scored against 今天, then 吧
  // against 今天 and 出发. Empty segments are skipped before the window moves, and a step that scores
  // below 0 adds nothing.
  for (const std::u16string& segment : split_text(path, kx_sep_segment)) {
    if (segment.empty()) continue;
    r += positive(segment_step_context_bonus(e, previous, last, segment));
    previous = std::move(last);
    last = segment;
  }
  // Penalties are subtracted here without a floor, which is how the result can fall below zero.
  r += query_path_evidence(e, path, false);
  r += learned_path_prefix_bonus(e, path);
  if (document_has_context(e)) r += positive(e.left_context.m_document_context_model->score_path(path, kx_sep_segment));
  // Partial candidates keep five eighths, and those of two or more text units regain a seventh of
  // that, up to 72: 466 becomes 291, then 332.
  if (partial) {
    r = r * 5 / 8;
    if (count_text_units(e, trim(candidate.text)) >= 2) r += std::min<Int64>(r / 7, 72);
  }
  const std::int32_t result = saturate_int32(r);
  e.lookup_caches.m_lookup_segment_path_context_bonus_cache[ck] = result;
  return result;
}

}  // namespace kx
