// Candidate rank score, layers and path confidence.
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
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

// Any comment at all, even blanks, makes a candidate partial; nothing else is consulted.
bool is_partial(const TkxCandidate& c) { return !c.comment.empty(); }

// The rank score runs for every candidate of every sort: the candidate's own
// numbers are read once per call.
struct TkxRankFacts {
  std::int32_t n = 0;  // syllables of the key
  std::int32_t u = 0;  // characters of the text
  bool partial = false;
};

// The syllable count is that of the last lookup, so the facts hold only for candidates of that
// lookup.
TkxRankFacts rank_facts(TkxEngineState& e, const TkxCandidate& c) {
  return {e.last_lookup.m_last_lookup_syllable_count, count_text_units(e, c.text), is_partial(c)};
}

}  // namespace

// Keys under three syllables put everything in layer 0, partial candidates included. For four
// syllables, whole candidates of 4, 3, 2 and 1 characters get 0, 1, 2 and 6, and partial ones of
// 3, 2 and 1 get 3, 4 and 7.
std::int32_t candidate_layer(TkxEngineState& e, const TkxCandidate& candidate) {
  const TkxRankFacts f = rank_facts(e, candidate);
  if (f.n < 3) return 0;
  if (f.partial) {
    if (f.u <= 0) return 9;
    if (f.u == 1) return 7;
    return f.u + 1 >= f.n ? 3 : 4;
  }
  if (f.u <= 0) return 8;
  if (f.u == 1) return 6;
  const std::int32_t d = f.n - f.u;
  if (d == 0) return 0;
  if (d == 1) return 1;
  if (d >= 2) return 2;
  return 5;  // longer than the key
}

std::int32_t candidate_path_confidence(TkxEngineState& e, const TkxCandidate& candidate) {
  const std::u16string path = get_candidate_segment_path(e, candidate, -1);
  // A path of one segment says nothing about how words join; it and long constructed paths leave
  // here, before the memo.
  if (count_path_segments(path) < 2 || is_long_constructed_path_candidate(e, candidate)) return 0;
  // The path is part of the key because the same text can be reached by different segmentations,
  // each with its own evidence.
  const std::u16string ck = segment_path_map_key(candidate.text, candidate.comment) + kx_sep_text + path;
  auto& cache = e.lookup_caches.m_lookup_candidate_path_confidence_cache;
  if (auto it = cache.find(ck); it != cache.end()) return it->second;
  const TkxRankFacts f = rank_facts(e, candidate);
  Int64 v = std::max<Int64>(candidate_path_evidence(e, candidate), 0);
  if (!f.partial && candidate.has_dict_weight && f.n >= 5 && v > 0) v = v * 3 / 4;
  // Evidence of 1000 for a partial candidate becomes 600; with two characters and a key of three
  // syllables it gains min(100, 88) and ends at 688.
  if (f.partial && v > 0) {
    v = v * 3 / 5;
    if (f.u >= 2 && f.n >= 3) v += std::min<Int64>(v / 6, 88);
  }
  const std::int32_t result = saturate_int32(v);
  cache[ck] = result;
  return result;
}

std::int32_t path_confidence_level(TkxEngineState& e, const TkxCandidate& candidate) {
  return path_confidence_level_of(candidate_path_confidence(e, candidate));
}

std::int32_t path_confidence_level_of(std::int32_t confidence) {
  if (confidence >= 880) return 2;
  if (confidence >= 420) return 1;
  return 0;
}

std::int32_t candidate_path_score(const TkxEngineState& e, const TkxCandidate& candidate) {
  return candidate_path_score(e.segment_paths, candidate);
}

std::int32_t candidate_path_score(const TkxSegmentPathState& paths, const TkxCandidate& candidate) {
  auto it = paths.m_current_segment_path_score_map.find(segment_path_map_key(candidate.text, candidate.comment));
  // A candidate without an entry answers kx_no_score, which a caller must tell apart from a real
  // score.
  return it == paths.m_current_segment_path_score_map.end() ? kx_no_score : it->second;
}

std::int32_t candidate_confidence_rank(TkxEngineState& e, const TkxCandidate& candidate) {
  const TkxRankFacts f = rank_facts(e, candidate);
  const std::int32_t conf = candidate_path_confidence(e, candidate);
  if (f.partial) {
    if (f.u >= 2) return conf >= 720 ? 5 : 6;
    return 8;
  }
  if (candidate.source == cs_user) return 0;
  // The layer is 0 for any key under three syllables, so every whole dictionary word there ends
  // with rank 0.
  const std::int32_t layer = candidate_layer(e, candidate);
  std::int32_t b;
  if (candidate.has_dict_weight)
    b = layer == 0 ? 0 : layer == 1 ? 1 : 2;
  else if (is_runtime_pattern_candidate(e, candidate))
    b = 3;
  else if (candidate.source == cs_quick_input || candidate.source == cs_wubi || f.u < 2)
    b = 7;
  else
    b = 5;
  if (b == 0) return 0;
  // The three bonuses share one step: reaching 320 in several still takes off only 1.
  if (f.u >= 2 && (context_bonus(e, candidate.text) >= 320 || query_choice_bonus(e, candidate.text) >= 320 ||
                   session_text_bonus(e, candidate.text) >= 320))
    b -= 1;
  const std::int32_t level = path_confidence_level(e, candidate);
  b -= level == 2 ? 2 : level == 1 ? 1 : 0;
  // A confidence of 1280 is also level 2, so it takes off 3 in all: a base of 5 becomes 2, or 1
  // with a strong bonus. The floor below keeps smaller bases from going negative.
  if (conf >= 1280) b -= 1;
  return std::max(b, 0);
}

std::int32_t candidate_shape_adjustment(TkxEngineState& e, const TkxCandidate& candidate) {
  const TkxRankFacts f = rank_facts(e, candidate);
  const Int64 layer = candidate_layer(e, candidate);
  const Int64 conf = candidate_path_confidence(e, candidate);
  const std::int32_t level = path_confidence_level(e, candidate);
  Int64 r = 0;
  if (f.partial) {
    // Three of four characters with confidence 900: layer 3 gives -114, level 2 adds 56 and 900 /
    // 18 adds 50, so -8 in all.
    if (f.n >= 3) r = -18 * layer - 60;
    if (f.u >= 2 && conf > 0) {
      r += level == 1 ? 24 : level == 2 ? 56 : 0;
      r += std::min<Int64>(conf / 18, 84);
    }
    return saturate_int32(r);
  }
  if (candidate.has_dict_weight) {
    if (layer == 0) r += f.n >= 4 && f.u >= 3 ? 176 : 140;
    if (layer == 1) r += 68;
  } else if (is_runtime_pattern_candidate(e, candidate)) {
    r += 96;
  }
  if (candidate.source == cs_rule && f.u >= 2) r -= 120;
  r += level == 1 ? 28 : level == 2 ? 72 : 0;
  if (conf > 0) r += std::min<Int64>(conf / 40, 48);
  return saturate_int32(r);
}

std::u16string join_span_syllable_keys(TkxEngineState& e, std::int32_t position, std::int32_t count) {
  if (position < 0 || count <= 0) return {};
  const TkxPinyinParseResult syllables = split_query_syllables(e, e.last_lookup.m_last_lookup_key, false);
  // The sum is taken in size_t, so two large int32 values cannot overflow. A span that runs past
  // the key gives an empty key, never a shortened one.
  if (static_cast<std::size_t>(position) + static_cast<std::size_t>(count) > syllables.size()) return {};
  std::u16string key;
  for (std::int32_t i = position; i < position + count; ++i) key += normalize_lookup_key(syllables[i].text);
  return key;
}

// With text, the score of that very entry in the span; with null, the best of any entry. The
// return value tells a found score of 0 from none.
bool best_span_entry_score(TkxEngineState& e, std::int32_t position, std::int32_t count, const std::u16string* text,
                           std::int64_t& score) {
  score = 0;
  const std::u16string key = join_span_syllable_keys(e, position, count);
  if (key.empty() || !e.dictionary.m_dictionary) return false;
  TkxCandidateList list;
  if (!e.dictionary.m_dictionary->lookup(key, list)) return false;
  bool found = false;
  // Only the first 12 entries count, so a text further down is reported as not found.
  const std::size_t limit = std::min<std::size_t>(list.size(), 12);
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || count_text_units(e, t) != count) continue;
    if (text && !same_text_ascii_ci(t, *text)) continue;
    // The first match is taken whatever its score, so an entry with a negative score is not lost
    // to the initial 0.
    if (!found || c.score > score) score = c.score;
    found = true;
  }
  return found;
}

std::int64_t segment_weakness_penalty(TkxEngineState& e, const TkxCandidate& candidate) {
  const std::int32_t n = e.last_lookup.m_last_lookup_syllable_count;
  if (!e.dictionary.m_dictionary || n < 3 || n > 12 || is_partial(candidate)) return 0;
  const std::u16string path = get_candidate_segment_path(e, candidate, -1);
  if (path.empty()) return 0;
  // Segment positions index these syllables, so a split that disagrees with the lookup's count
  // would compare the wrong spans.
  if (split_query_syllables(e, e.last_lookup.m_last_lookup_key, false).size() != static_cast<std::size_t>(n)) return 0;
  Int64 penalty = 0;
  std::int32_t p = 0;
  for (const std::u16string& part : split_text(path, kx_sep_segment)) {
    const std::u16string t = trim(part);
    const std::int32_t k = count_text_units(e, t);
    if (k <= 0 || p + k > n) break;
    // A segment is penalised only if its own entry was found and a rival for the same syllables
    // beats it by 240 or more. A gap of 240 costs 20000 + 28800 = 48800; from a gap of 1667 the
    // cap of 220000 holds for that segment.
    Int64 own = 0, best = 0;
    if (best_span_entry_score(e, p, k, &t, own) && best_span_entry_score(e, p, k, nullptr, best) && best - own >= 240)
      penalty += std::min<Int64>(20000 + 120 * (best - own), 220000);
    p += k;
  }
  return penalty;
}

std::int32_t candidate_rank_score(TkxEngineState& e, const TkxCandidate& candidate) {
  const TkxRankFacts f = rank_facts(e, candidate);
  const std::int32_t n = f.n;
  const std::int32_t u = f.u;
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  // Summed in 64 bits and saturated once at the end, so no step can wrap around.
  Int64 r = candidate.score;

  if (e.dictionary.m_dictionary && !key.empty() && !f.partial &&
      is_low_evidence_admin_place_alias_cached(e, key, candidate.text))
    r -= 3000;
  // A lone character of a one-syllable key keeps only its strong evidence.
  const bool single = n == 1 && !f.partial && u == 1;

  Int64 ctx = context_bonus(e, candidate.text);
  if (!e.last_lookup.m_last_lookup_normalized_from.empty()) ctx /= 4;
  if (single && ctx < 160) ctx = 0;
  r += ctx;

  Int64 sp = segment_path_context_bonus(e, candidate);
  if (single && sp < 200) sp = 0;
  r += sp;

  Int64 q = query_choice_bonus(e, candidate.text);
  if (f.partial) q /= 2;
  r += q;

  Int64 s = session_text_bonus(e, candidate.text);
  if (f.partial) s /= 2;
  if (single && s < 200) s = 0;
  r += s;

  if (n == 1 && !f.partial && u >= 2) r -= 180 * static_cast<Int64>(u - 1);

  // For four syllables the length steps give +696 for 4 characters, +340 for 3, -440 for 2, -620
  // for 1 and -40 for 5.
  if (n >= 3 && !f.partial) {
    if (u < 2) {
      r -= 620;
    } else {
      const Int64 d = n - u;
      if (d == 0) r += 24 * static_cast<Int64>(u) + 520;
      if (d == 1) r += 260;
      if (d < 0) r -= 120 * static_cast<Int64>(u - n);
      if (d >= 2) r -= 220 * d;
      if (n >= 4 && u >= 3 && u + 1 >= n) r += 80;
    }
    if (candidate.source == cs_rule && !candidate.has_dict_weight && !is_runtime_pattern_candidate(e, candidate)) {
      // ctx and s are the values already reduced above, so a bonus set to zero there does not
      // spare a rule candidate.
      if (ctx + s <= 0) r -= 120;
      if (u <= 2) r -= 160;
    }
  }

  // With the 260 every partial candidate loses, five syllables give +80 for 4 characters, -140 for
  // 3, -580 for 2 and -1020 for 1.
  if (f.partial) {
    if (n >= 3) {
      if (u < 2)
        r -= 760;
      else if (u + 1 >= n)
        r += 340;
      else if (u + 2 >= n)
        r += 120;
      else
        r -= 140 * static_cast<Int64>(n - u - 2) + 180;
    }
    r -= 260;
  }

  // One weak segment costs at least 48800, far more than any fixed step above.
  r -= segment_weakness_penalty(e, candidate);
  r += candidate_shape_adjustment(e, candidate);
  if (candidate.source == cs_user) r += 1000;
  return saturate_int32(r);
}

}  // namespace kx
