// Session memory bonuses: count and recency tiers with their caps.
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"

namespace kx {
namespace {

using Int64 = std::int64_t;

// Tier by recency distance: d <= 1, d <= 3, d <= 6, beyond.
Int64 tier(Int64 d, Int64 near, Int64 mid, Int64 far) {
  // Distances are checked from nearest to farthest, so the first limit that fits wins: with 112,
  // 68 and 36 a distance of 3 gives 68, 5 gives 36 and 7 gives 0.
  if (d <= 1) return near;
  if (d <= 3) return mid;
  if (d <= 6) return far;
  return 0;
}

// Uses find, not operator[], so asking for an unknown key adds no zero entry to the session maps.
std::int32_t count_of(const TkxStringMap<std::int32_t>& counts, const std::u16string& key) {
  auto it = counts.find(key);
  return it == counts.end() ? 0 : it->second;
}

// A null result means "not computed yet", which keeps a stored 0 distinct from a miss. The pointer
// goes into the map, so callers copy the value out before they store anything.
template <class V>
const V* cached(const TkxStringMap<V>& cache, const std::u16string& key) {
  auto it = cache.find(key);
  return it == cache.end() ? nullptr : &it->second;
}

// Several bonuses share m_lookup_query_path_bonus_cache. The tag in front (E, EN, P, PN, SR, DP)
// keeps their entries apart, so a new kind of bonus stored there needs its own tag.
std::u16string tagged(const char16_t* tag, const std::u16string& rest) {
  return std::u16string(tag) + kx_sep_text + rest;
}

// Scores one exact path under one query from the session's choice or penalty counts. A cached
// value is returned without reading the counts again, so it stays stale until the cache is dropped
// once counts or recency change.
std::int32_t path_count_bonus(TkxEngineState& e, const std::u16string& query, const std::u16string& path,
                              bool penalty) {
  const std::u16string k = query_path_key(normalize_lookup_key(query), trim(path));
  const std::u16string ck = tagged(penalty ? u"EN" : u"E", k);
  auto& cache = e.lookup_caches.m_lookup_query_path_bonus_cache;
  if (const auto* v = cached(cache, ck)) return *v;
  if (k.empty()) return 0;
  const auto& counts =
      penalty ? e.session.m_session_query_path_penalty_counts : e.session.m_session_query_path_choice_counts;
  const auto& last_seen =
      penalty ? e.session.m_session_query_path_penalty_last_seen : e.session.m_session_query_path_choice_last_seen;
  const Int64 c = count_of(counts, k);
  // Leaves without storing anything, so a path with no count is looked up afresh on the next call.
  if (c <= 0) return 0;
  const Int64 d = recency_distance(e, last_seen, k);
  Int64 v;
  if (!penalty) {
    // Distance 0 gets its own step above the near tier. Two choices with the latest at distance 0
    // give 88 + 144 + 168 = 400, then 52 for the repeat, 452 in total; the cap is 760.
    v = 88 + 72 * c + (d == 0 ? 168 : tier(d, 112, 68, 36));
    if (c >= 2) v += 52;
    if (c >= 4) v += 36;
    v = std::min<Int64>(v, 760);
  } else {
    // Built like the choice formula but with smaller steps, so equal evidence weighs less as a
    // penalty: one count at distance 1 gives 68 + 52 + 88 = 208, where a choice gives 272.
    v = 68 + 52 * c + (d == 0 ? 132 : tier(d, 88, 52, 24));
    if (c >= 2) v += 44;
    if (c >= 4) v += 28;
    v = std::min<Int64>(v, 520);
  }
  const std::int32_t result = saturate_int32(v);
  cache[ck] = result;
  return result;
}

// Scores a path by what the session remembers of it or of longer paths that begin with it, under
// the same query. The best remembered path decides; matches are not added up.
std::int32_t path_prefix_bonus(TkxEngineState& e, const std::u16string& query, const std::u16string& path,
                               bool penalty) {
  const std::u16string q = normalize_lookup_key(query);
  const std::u16string p = trim(path);
  // A path of one segment earns nothing here.
  if (q.empty() || p.empty() || count_path_segments(p) < 2) return 0;
  const std::u16string ck = tagged(penalty ? u"PN" : u"P", query_path_key(q, p));
  auto& cache = e.lookup_caches.m_lookup_query_path_bonus_cache;
  if (const auto* v = cached(cache, ck)) return *v;
  const auto& counts =
      penalty ? e.session.m_session_query_path_penalty_counts : e.session.m_session_query_path_choice_counts;
  const auto& last_seen =
      penalty ? e.session.m_session_query_path_penalty_last_seen : e.session.m_session_query_path_choice_last_seen;
  if (counts.empty()) return 0;
  // The scan relies on query_path_key placing the normalized query, then kx_sep_path, then the
  // path. If that layout changes, this prefix test stops matching.
  const std::u16string prefix = q + kx_sep_path;
  // The closing separator forces a match at a segment boundary. Without it a remembered path whose
  // segment merely starts with the same characters would count as a continuation.
  const std::u16string extension = p + kx_sep_segment;
  const Int64 own_segments = count_path_segments(p);
  Int64 best = 0;
  for (const auto& [key, count] : counts) {
    if (count <= 0 || key.size() <= prefix.size() || key.compare(0, prefix.size(), prefix) != 0) continue;
    const std::u16string_view rest = std::u16string_view(key).substr(prefix.size());
    if (rest != p && !starts_with(rest, extension)) continue;
    const Int64 c = count;
    const Int64 d = recency_distance(e, last_seen, key);
    // Zero for the path itself, and one more for each further remembered segment. A two-segment
    // path continued by a three-segment choice, counted once at distance 1, gets 44 + 36 + 54 + 12
    // = 146; as a penalty it gets 30 + 24 + 40 + 8 = 102.
    const Int64 extra = count_path_segments(std::u16string(rest)) - own_segments;
    Int64 v = penalty ? std::min<Int64>(30 + 24 * c + tier(d, 40, 20, 8) + 8 * extra, 220)
                      : std::min<Int64>(44 + 36 * c + tier(d, 54, 28, 12) + 12 * extra, 260);
    best = std::max(best, v);
  }
  const std::int32_t result = saturate_int32(best);
  // A zero is stored too, which spares the next call the scan over the whole map.
  cache[ck] = result;
  return result;
}

}  // namespace

const std::u16string& bonus_left_text(const TkxEngineState& e) { return nearest_left_context(e.left_context); }

// Weights are percentages: callers multiply by them and divide by 100. The first left variant
// counts in full, and from the fifth on each counts 42.
std::int32_t left_item_weight(std::size_t position) {
  static constexpr std::int32_t kWeights[] = {100, 88, 72, 58};
  return position < 4 ? kWeights[position] : 42;
}

// Keeps the larger value whole and adds a third of the smaller, so repeated evidence helps without
// doubling: 300 and 90 give 330 in either order. Over three or more values the order matters: 300,
// 90, 90 ends at 360, but 90, 90, 300 at 340. A v of zero or less changes nothing beyond the cap.
std::int64_t soft_combine(std::int64_t acc, std::int64_t v, std::int64_t cap) {
  std::int64_t r;
  if (v <= 0)
    r = acc;
  else if (acc <= 0)
    r = v;
  else if (acc < v)
    r = v + acc / 3;
  else
    r = acc + v / 3;
  return std::min(r, cap);
}

// Scores a text by its session count under whatever key it was typed. Texts of several units have
// a steeper scale and a cached result; single units are computed again each time.
std::int32_t session_text_bonus(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (const auto* v = cached(e.lookup_caches.m_lookup_session_bonus_cache, t)) return *v;
  if (t.empty()) return 0;
  const Int64 c = count_of(e.session.m_session_text_counts, t);
  if (c <= 0) return 0;
  const Int64 d = recency_distance(e, e.session.m_session_text_last_seen, t);
  if (count_text_units(e, t) >= 2) {
    // One use at distance 1 gives 70 + 240 = 310. Two give 180 + 240 + 96 = 516, and three would
    // reach 738 and are cut to 640.
    Int64 v = (c >= 3 ? 110 * c : 110 * c - 40) + tier(d, 240, 150, 70);
    if (c >= 2 && d <= 2) v += 96;
    if (c >= 3 && d <= 4) v += 72;
    const std::int32_t result = saturate_int32(std::min<Int64>(v, 640));
    e.lookup_caches.m_lookup_session_bonus_cache[t] = result;
    return result;
  }
  // One use at distance 1 gives 24 + 90 = 114. The cap of 220 keeps frequent single characters
  // well below repeated words.
  Int64 v = 48 * c - 24 + tier(d, 90, 56, 28);
  if (c >= 3 && d <= 2) v += 24;
  return saturate_int32(std::min<Int64>(v, 220));
}

// Tells whether the text is a barely weighted exact entry of the last key while another entry of
// the same length is far ahead. query_choice_bonus uses it to withhold the bonus from such a text.
bool weak_exact_text_has_strong_rival(TkxEngineState& e, const std::u16string& text) {
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  const std::u16string t = trim(text);
  if (!e.dictionary.m_dictionary || key.empty() || !is_full_pinyin_key(e, key) || t.empty()) return false;
  const std::u16string cache_key = u"#exact#" + key;
  auto it = e.lookup_caches.m_build_lookup_cache.find(cache_key);
  if (it == e.lookup_caches.m_build_lookup_cache.end()) {
    TkxCandidateList list;
    // A failed lookup is stored as an empty list, so the dictionary is not asked again for this
    // key while the entry lasts.
    if (!e.dictionary.m_dictionary->lookup_exact_full_pinyin(key, list)) list.clear();
    it = e.lookup_caches.m_build_lookup_cache.emplace(cache_key, std::move(list)).first;
  }
  const TkxCandidateList& list = it->second;
  if (list.empty()) return false;
  const std::int32_t units = count_text_units(e, t);
  // -1 means no such row was seen. It is needed because 0 is a possible weight.
  Int64 own = -1;
  Int64 rival = -1;
  for (const TkxCandidate& c : list) {
    // Rows with a comment cover just part of the key, so their weights cannot be compared with
    // complete ones.
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string ct = trim(c.text);
    if (ct.empty() || count_text_units(e, ct) != units) continue;
    const Int64 weight = c.has_dict_weight ? std::max(c.score, c.dict_weight) : c.score;
    if (same_text_ascii_ci(ct, t))
      own = std::max(own, weight);
    else
      rival = std::max(rival, weight);
  }
  // The text must itself be listed, with a weight from 0 to 80. An own weight of 50 needs a rival
  // of at least 750; an unlisted text leaves own at -1 and the answer is false.
  return own >= 0 && own <= 80 && rival >= 260 && rival >= own + 700;
}

// Scores a text as a choice for the last lookup key. Two guards force 0 first; then a session
// count, when there is one, replaces the provider's bonus instead of adding to it.
std::int32_t query_choice_bonus(TkxEngineState& e, const std::u16string& text) {
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  const std::u16string k = query_choice_key(key, text);
  if (!k.empty())
    if (const auto* v = cached(e.lookup_caches.m_lookup_query_bonus_cache, k)) return *v;
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  auto provider_bonus = [&]() -> std::int32_t {
    return provider && !key.empty() ? provider->get_query_choice_bonus(key, text) : 0;
  };
  std::int32_t result = 0;
  if (provider && !key.empty() && is_low_evidence_admin_place_alias_cached(e, key, text)) {
    result = 0;
  } else if (e.last_lookup.m_last_lookup_syllable_count >= 2 && !is_latest_query_choice(e, text) &&
             weak_exact_text_has_strong_rival(e, text)) {
    // Keys of one syllable and the latest choice for the key do not come here, so a text the user
    // has just picked keeps its bonus even against a strong rival.
    result = 0;
  } else if (k.empty()) {
    result = provider_bonus();
  } else if (const Int64 c = count_of(e.session.m_session_query_choice_counts, k); c > 0) {
    const Int64 d = recency_distance(e, e.session.m_session_query_choice_last_seen, k);
    // Distance 0 is worth 900 so that the most recent choice dominates: a first choice of several
    // units already reaches 56 + 900 + 40 = 996 and is cut to 980. At distance 1 the same choice
    // gets 276.
    const Int64 r = d == 0 ? 900 : tier(d, 180, 96, 52);
    Int64 v;
    if (count_text_units(e, trim(text)) >= 2) {
      v = 56 * c + r + 40;
      if (c >= 2 && d <= 2) v += 56;
      if (c >= 3 && d <= 4) v += 32;
      v = std::min<Int64>(v, 980);
    } else {
      // Recency counts a third for a single unit. At distance 0 the sum is at least 34 + 300 + 10
      // = 344, so the cap of 176 applies at once; one choice at distance 1 gives 104.
      v = 34 * c + r / 3 + 10;
      if (c >= 3) v += 18;
      v = std::min<Int64>(v, 176);
    }
    result = saturate_int32(v);
  } else {
    result = provider_bonus();
  }
  // Zeros from the two guards are stored as well, so the guards do not run again for this key and
  // text until the cache is dropped.
  if (!k.empty()) e.lookup_caches.m_lookup_query_bonus_cache[k] = result;
  return result;
}

std::int32_t session_query_path_choice_bonus(TkxEngineState& e, const std::u16string& query,
                                             const std::u16string& path) {
  return path_count_bonus(e, query, path, false);
}

// The penalty comes back as a positive amount, not as a negative bonus.
std::int32_t session_query_path_penalty(TkxEngineState& e, const std::u16string& query, const std::u16string& path) {
  return path_count_bonus(e, query, path, true);
}

std::int32_t session_query_path_prefix_choice_bonus(TkxEngineState& e, const std::u16string& query,
                                                    const std::u16string& path) {
  return path_prefix_bonus(e, query, path, false);
}

// Positive as well, and capped at 220, where the matching choice bonus may reach 260.
std::int32_t session_query_path_prefix_penalty(TkxEngineState& e, const std::u16string& query,
                                               const std::u16string& path) {
  return path_prefix_bonus(e, query, path, true);
}

// Compares the path with the ranked paths the session kept for the current key or for beginnings
// of it, and returns the best match. It lets a path that won for a shorter key carry on while the
// user types further.
std::int32_t session_ranked_path_bonus(TkxEngineState& e, const std::u16string& path) {
  const std::u16string p = trim(path);
  const std::u16string cur = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (p.empty() || cur.empty() || count_path_segments(p) < 2 || e.session.m_session_ranked_query_paths.empty())
    return 0;
  // The current key is part of the cache key because the same path scores differently as the key
  // grows.
  const std::u16string ck = tagged(u"SR", cur + kx_sep_text + p);
  auto& cache = e.lookup_caches.m_lookup_query_path_bonus_cache;
  if (const auto* v = cached(cache, ck)) return *v;
  Int64 best = 0;
  for (const auto& [query, stored_path] : e.session.m_session_ranked_query_paths) {
    const std::u16string s = trim(stored_path);
    if (query.empty() || s.empty()) continue;
    if (query.size() > cur.size() || !starts_with(cur, query)) continue;
    Int64 b;
    // Continuing the remembered path earns 168, about twice the 86 for merely repeating it. The
    // added separator again demands a segment boundary.
    if (p == s)
      b = 86;
    else if (starts_with(p, s + kx_sep_segment))
      b = 168;
    else
      continue;
    if (same_text_ascii_ci(query, cur)) b += 36;
    // Longer queries are stronger evidence: 4 characters add 18, 5 add 36, and from 7 on the
    // amount stays at 72.
    if (query.size() >= 4) b += std::min<Int64>(18 * (static_cast<Int64>(query.size()) - 3), 72);
    auto score = e.session.m_session_ranked_query_path_scores.find(query);
    if (score != e.session.m_session_ranked_query_path_scores.end() && score->second > 0)
      b += std::min<Int64>(score->second / 8, 84);
    best = std::max(best, b);
  }
  // A stored query of 5 characters, shorter than the current key, whose path is continued and
  // whose score is 400 gives 168 + 36 + 50 = 254. The parts can sum to 360, hence the final cap.
  const std::int32_t result = saturate_int32(std::min<Int64>(best, 320));
  cache[ck] = result;
  return result;
}

// Adds up what is learned about the shorter beginnings of a path. Bonus and penalty are summed and
// capped separately, so the result lies between -260 and 420 and can be negative.
std::int32_t learned_path_prefix_bonus(TkxEngineState& e, const std::u16string& path) {
  const std::u16string p = trim(path);
  if (count_path_segments(p) < 2 || !e.dictionary.m_dictionary) return 0;
  const std::u16string cur = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (cur.empty()) return 0;
  const std::u16string ck = tagged(u"DP", p);
  auto& cache = e.lookup_caches.m_lookup_query_path_bonus_cache;
  if (const auto* v = cached(cache, ck)) return *v;
  Int64 bonus = 0;
  Int64 penalty = 0;
  std::u16string prefix;
  std::int32_t segments = 0;
  for (const std::u16string& part : split_text(p, kx_sep_segment)) {
    const std::u16string t = trim(part);
    if (t.empty()) continue;
    if (segments > 0) prefix += kx_sep_segment;
    prefix += t;
    // For a path A, B, C, D this asks about A-B and A-B-C. A alone is too short, and the whole
    // path is left out because this bonus is about its beginnings.
    if (++segments < 2 || prefix == p) continue;
    const std::u16string q = get_path_query_prefix(e, prefix);
    // A beginning that maps to the whole current key is skipped, so just the shorter queries
    // contribute.
    if (q.empty() || q == cur) continue;
    bonus += std::max<std::int32_t>(get_query_segment_path_bonus_cached(e, q, prefix), 0);
    penalty += std::max<std::int32_t>(get_query_segment_path_penalty_cached(e, q, prefix), 0);
  }
  const std::int32_t result = saturate_int32(std::min<Int64>(bonus, 420) - std::min<Int64>(penalty, 260));
  cache[ck] = result;
  return result;
}

// Scores a text as the choice for the last key after the current left text. Each left variant
// blends the session count with the provider's bonus, is weighted by its position, and is folded
// into one sum capped at 720.
std::int32_t context_query_choice_bonus(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (const auto* v = cached(e.lookup_caches.m_lookup_context_query_bonus_cache, t)) return *v;
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  if (t.empty() || key.empty()) return 0;
  const TkxStringArray items = left_context_variants(e, bonus_left_text(e));
  if (items.empty()) return 0;
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  const bool multi = count_text_units(e, t) >= 2;
  Int64 acc = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::u16string& item = items[i];
    const std::u16string k = context_query_choice_key(item, key, t);
    const Int64 c = k.empty() ? 0 : count_of(e.session.m_session_context_query_choice_counts, k);
    Int64 s = 0;
    // For several units one choice gives 118, two give 180 and three give 278, because the fixed
    // part rises from 56 to 92 at the third.
    if (c > 0) s = multi ? std::min<Int64>(c <= 2 ? 62 * c + 56 : 62 * c + 92, 520) : std::min<Int64>(26 * c + 14, 180);
    const std::int32_t units = count_text_units(e, item);
    // The provider is asked just for left variants of two to four units; others rely on the
    // session count alone.
    const Int64 pb = provider && units >= 2 && units <= 4 ? provider->get_context_query_choice_bonus(item, key, t) : 0;
    // The same blend as soft_combine, larger value plus a third of the smaller, but without a cap
    // at this point.
    if (s < pb)
      s = pb + s / 3;
    else if (pb > 0)
      s = s + pb / 3;
    if (s > 0 && c > 0) {
      const Int64 d = recency_distance(e, e.session.m_session_context_query_choice_last_seen, k);
      // The recency step belongs to session choices, and a key without a recorded distance gets
      // none.
      if (d != kx_no_distance) s += tier(d, 150, 88, 46);
    }
    // One choice at distance 1 under the first variant gives 118 + 150 = 268. The same under the
    // second is weighted to 235 and adds a third, 78, for 346.
    acc = soft_combine(acc, s * left_item_weight(i) / 100, 720);
  }
  const std::int32_t result = saturate_int32(acc);
  e.lookup_caches.m_lookup_context_query_bonus_cache[t] = result;
  return result;
}

// Rewards a text that was the latest choice for this key after the same left text. The amount is
// fixed and does not grow with the count.
std::int32_t context_query_latest_choice_bonus(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (const auto* v = cached(e.lookup_caches.m_lookup_context_query_latest_bonus_cache, t)) return *v;
  const std::u16string& key = e.last_lookup.m_last_lookup_key;
  if (t.empty() || key.empty()) return 0;
  const TkxStringArray items = left_context_variants(e, bonus_left_text(e));
  if (items.empty()) return 0;
  const std::int32_t units = count_text_units(e, t);
  const std::int32_t syllables = e.last_lookup.m_last_lookup_syllable_count;
  Int64 acc = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    auto latest = e.session.m_session_context_query_latest_text.find(context_query_key(items[i], key));
    if (latest == e.session.m_session_context_query_latest_text.end() || !same_text_ascii_ci(latest->second, t))
      continue;
    const std::u16string k = context_query_choice_key(items[i], key, t);
    // The latest text counts only while its choice is still remembered.
    if (k.empty() || !e.session.m_session_context_query_choice_last_seen.count(k)) continue;
    // The higher 260 needs a key of three or more syllables that the text covers up to at most
    // one: two units for three syllables get 260, two units for four get 228.
    const Int64 b = units <= 1 ? 92 : (syllables >= 3 && units + 1 >= syllables ? 260 : 228);
    acc = soft_combine(acc, b * left_item_weight(i) / 100, 320);
  }
  const std::int32_t result = saturate_int32(acc);
  e.lookup_caches.m_lookup_context_query_latest_bonus_cache[t] = result;
  return result;
}

// Scores a text as the continuation of the last one or two commits, then folds in the left
// variants, which use the same pair map. Without a last commit the result is 0, whatever the left
// text is.
std::int32_t phrase_context_bonus(TkxEngineState& e, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (const auto* v = cached(e.lookup_caches.m_lookup_phrase_context_bonus_cache, t)) return *v;
  const std::u16string& last = e.session.m_last_output_commit_text;
  const std::u16string& prev = e.session.m_prev_output_commit_text;
  if (t.empty() || last.empty()) return 0;
  const auto& pairs = e.session.m_phrase_context_pairs;
  const auto& seen = e.session.m_phrase_context_last_seen;

  Int64 base = 0, r1 = 0, tri = 0, r2 = 0;
  const std::u16string pair_key = last + kx_sep_text + t;
  if (const Int64 c1 = count_of(pairs, pair_key); c1 >= 1) {
    base = std::min<Int64>(120 * c1, 360);
    r1 = tier(recency_distance(e, seen, pair_key), 160, 92, 44);
  }
  if (!prev.empty()) {
    // The triple uses kx_sep_query between the two commits, which tells it apart from a pair key
    // in the same map.
    const std::u16string triple_key = prev + kx_sep_query + last + kx_sep_text + t;
    if (const Int64 c2 = count_of(pairs, triple_key); c2 >= 1) {
      tri = std::min<Int64>(150 * c2, 460);
      r2 = tier(recency_distance(e, seen, triple_key), 220, 132, 64);
    }
  }
  // A known triple leads and the pair counts half. One count each at distance 1 gives 150 + 60 +
  // 220 + 80 = 510; the pair alone gives 120 + 160 = 280.
  Int64 acc = tri >= 1 ? tri + base / 2 + r2 + r1 / 2 : base + r1;
  acc = std::min<Int64>(acc, 620);

  const TkxStringArray items = left_context_variants(e, bonus_left_text(e));
  for (std::size_t i = 0; i < items.size(); ++i) {
    const std::u16string k = trim(items[i]) + kx_sep_text + t;
    const Int64 c = count_of(pairs, k);
    if (c <= 0) continue;
    const Int64 v =
        (std::min<Int64>(120 * c, 420) + tier(recency_distance(e, seen, k), 160, 92, 44)) * left_item_weight(i) / 100;
    // A variant equal to the last commit finds the pair counted above once more. soft_combine
    // damps the repeat: 280 met again at full weight becomes 373, not 560.
    acc = soft_combine(acc, v, 620);
  }
  const std::int32_t result = saturate_int32(acc);
  e.lookup_caches.m_lookup_phrase_context_bonus_cache[t] = result;
  return result;
}

// Scores how often the text followed the current left text, from session pairs and from the
// provider. Each side is folded over the variants on its own before the two are joined under one
// cap of 620.
std::int32_t text_context_bonus(TkxEngineState& e, const std::u16string& text) {
  // The text is used as given, without trimming, both here and in the pair keys.
  if (const auto* v = cached(e.lookup_caches.m_lookup_text_context_bonus_cache, text)) return *v;
  const std::u16string& left = bonus_left_text(e);
  if (text.empty() || left.empty()) return 0;
  const TkxStringArray items = left_context_variants(e, left);
  if (items.empty()) return 0;

  Int64 s = 0;
  for (std::size_t i = 0; i < items.size(); ++i) {
    const Int64 c = count_of(e.session.m_context_pairs, items[i] + kx_sep_text + text);
    // Two sightings after the first variant give 160. One after the second gives 80, weighted to
    // 70, and adds 23, for 183.
    if (c > 0) s = soft_combine(s, std::min<Int64>(80 * c, 400) * left_item_weight(i) / 100, 620);
  }
  Int64 p = 0;
  if (TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get()) {
    // The provider's answers hold for one left text at a time.
    if (e.lookup_caches.m_context_db_bonus_cache_key != left) {
      e.lookup_caches.m_context_db_bonus_cache.clear();
      e.lookup_caches.m_context_db_bonus_cache_key = left;
    }
    for (std::size_t i = 0; i < items.size(); ++i) {
      const std::u16string ck = items[i] + kx_sep_text + text;
      // This cache sits below the per-text one: it keeps the provider's raw answer for each
      // variant and text, before weighting, so a zero answer is remembered too.
      auto it = e.lookup_caches.m_context_db_bonus_cache.find(ck);
      if (it == e.lookup_caches.m_context_db_bonus_cache.end())
        it = e.lookup_caches.m_context_db_bonus_cache.emplace(ck, provider->get_context_bonus(items[i], text)).first;
      p = soft_combine(p, static_cast<Int64>(it->second) * left_item_weight(i) / 100, 620);
    }
  }
  const std::int32_t result = saturate_int32(std::min<Int64>(soft_sum(s, p), 620));
  e.lookup_caches.m_lookup_text_context_bonus_cache[text] = result;
  return result;
}

}  // namespace kx
