// Per-lookup caches and the evidence helpers over them.
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <limits>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"

namespace kx {
namespace {

// Turns dictionary, language-model and learned-choice answers into scores and yes/no evidence,
// keeping many of them in the engine state's lookup maps so that a repeated question skips the
// provider. A cached question trims or normalizes its inputs into a key, tries its map, and on a
// miss asks the provider and stores the answer. The four-syllable functions combine word weights,
// pair entries and the cached path penalty. The pair-tail functions depend on order: one remembers
// tails while the pair texts of the whole key are at hand, the other moves them forward once the
// composition is that tail.
constexpr char16_t kx_sep = u'\u0001';

// Kinds 2 and 3 share one map, so a text scored under a context by either kind answers the other
// as well. An unknown kind gives null, which makes the caller give up before it asks the provider.
TkxStringMap<std::int32_t>* char_lm_cache(TkxEngineState& e, std::int32_t kind) {
  switch (kind) {
    case 0: return &e.lookup_caches.m_lookup_char_lm_full_score_cache;
    case 1: return &e.lookup_caches.m_lookup_char_lm_suffix_score_cache;
    case 2:
    case 3: return &e.lookup_caches.m_lookup_char_lm_context_score_cache;
    case 4: return &e.lookup_caches.m_lookup_char_lm_span_score_cache;
    case 5: return &e.lookup_caches.m_lookup_char_lm_reverse_score_cache;
    default: return nullptr;
  }
}

// Needs an attached dictionary, which the caller has checked. Only kinds 2 and 3 use the context.
bool ask_char_lm(TkxEngineState& e, std::int32_t kind, const std::u16string& context, const TkxStringArray& texts,
                 TkxIntArray& scores) {
  TkxDictionaryProvider& p = *e.dictionary.m_dictionary;
  switch (kind) {
    case 0: return p.get_char_lm_text_scores(texts, scores);
    case 1: return p.get_char_lm_suffix_scores(texts, scores);
    case 2: return p.get_char_lm_continuation_scores(context, texts, scores);
    case 3: return p.get_char_lm_short_context_scores(context, texts, scores);
    case 4: return char_lm_span_scores_with_fallback(e.dictionary.m_dictionary.get(), texts, scores);
    case 5: return p.get_char_reverse_lm_suffix_scores(texts, scores);
    default: return false;
  }
}

// Bonuses and penalties live in one map, and the tag at the front of the key keeps them apart: the
// same query and path are stored once under DB and once under DN. The query is lowercased in the
// key and the path keeps its case. A zero answer is stored too, so it is not asked again.
std::int32_t cached_path_answer(TkxEngineState& e, const std::u16string& tag, const std::u16string& query,
                                const std::u16string& path, bool penalty) {
  if (!e.dictionary.m_dictionary) return 0;
  const std::u16string_view q = trim_view(query);
  const std::u16string_view p = trim_view(path);
  std::u16string key;
  key.reserve(tag.size() + q.size() + p.size() + 2);
  key.append(tag);
  key += kx_sep;
  append_ascii_lower(key, q);
  key += kx_sep;
  key.append(p);
  if (auto it = e.lookup_caches.m_lookup_query_path_bonus_cache.find(key);
      it != e.lookup_caches.m_lookup_query_path_bonus_cache.end())
    return it->second;
  const std::int32_t v = penalty ? e.dictionary.m_dictionary->get_query_segment_path_penalty(query, path)
                                 : e.dictionary.m_dictionary->get_query_segment_path_bonus(query, path);
  e.lookup_caches.m_lookup_query_path_bonus_cache[std::move(key)] = v;
  return v;
}

// The exact reading goes first and the general lookup is the fallback. The list is cleared in
// between so that no rows of the failed call mix with those of the second.
bool lookup_pair_half(TkxEngineState& e, const std::u16string& pinyin, TkxCandidateList& list) {
  if (e.dictionary.m_dictionary->lookup_exact_full_pinyin(pinyin, list)) return true;
  list.clear();
  return e.dictionary.m_dictionary->lookup(pinyin, list);
}

// Returns -1 when no row is the half as a complete two-character entry. Since evidence_weight
// never goes below 0, a result of 0 still means that the word was found. A user entry is lifted to
// 4096, but only when a row for it was in the list.
std::int32_t pair_half_weight(TkxEngineState& e, const std::u16string& pinyin, const std::u16string& half,
                              const TkxCandidateList& list) {
  std::int32_t best = -1;
  for (const TkxCandidate& c : list) {
    // A row with a comment is not a complete match of the key, so it gives no weight.
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (count_text_units(e, t) != 2 || !same_text_ascii_ci(t, half)) continue;
    best = std::max(best, evidence_weight(c));
  }
  if (best >= 0 && e.dictionary.m_dictionary->is_user_entry(pinyin, half)) best = 4096;
  return best;
}

bool traditional(const TkxEngineState& e) { return e.settings.m_config.traditional_script(); }

// Looks at the fourth syllable and character only. The expected character follows the script
// setting for zhe and guo, while le is written the same in both.
bool ends_with_aspect_particle(const TkxEngineState& e, const TkxPinyinParseResult& syllables,
                               const TkxStringArray& chars) {
  if (syllables.size() != 4 || chars.size() != 4 || chars[3].empty()) return false;
  const std::u16string s = normalize_lookup_key(syllables[3].text);
  const std::u16string& c = chars[3];
  return (s == u"le" && c == u"了") || (s == u"zhe" && c == (traditional(e) ? u"著" : u"着")) ||
         (s == u"guo" && c == (traditional(e) ? u"過" : u"过"));
}

// Writes the normalized syllable to pinyin even when the answer is false. The caller passes that
// value on to is_known_entry, so this test has to run before it.
bool particle_matches_syllable(const TkxEngineState& e, const std::u16string& syllable, const std::u16string& c,
                               std::u16string& pinyin) {
  pinyin = normalize_lookup_key(syllable);
  return (pinyin == u"de" && c == u"的") || (pinyin == u"le" && c == u"了") ||
         (pinyin == u"zhe" && c == (traditional(e) ? u"著" : u"着")) || (pinyin == u"la" && c == u"啦") ||
         (pinyin == u"ba" && c == u"吧") || (pinyin == u"ma" && c == (traditional(e) ? u"嗎" : u"吗")) ||
         (pinyin == u"a" && c == u"啊");
}

// Accepts a base or user entry at once. Otherwise an exact row must carry the same text, have n
// characters, and come from the user or have a dictionary weight; a row with neither is not proof
// of a word.
bool is_known_entry(TkxEngineState& e, const std::u16string& pinyin, const std::u16string& text, std::int32_t n) {
  if (count_text_units(e, text) != n) return false;
  if (e.dictionary.m_dictionary->is_base_entry(pinyin, text) || e.dictionary.m_dictionary->is_user_entry(pinyin, text))
    return true;
  TkxCandidateList list;
  if (!e.dictionary.m_dictionary->lookup_exact_full_pinyin(pinyin, list)) return false;
  for (const TkxCandidate& c : list) {
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string t = trim(c.text);
    if (same_text_ascii_ci(t, text) && count_text_units(e, t) == n && (c.source == cs_user || c.has_dict_weight))
      return true;
  }
  return false;
}

// Rate evidence of one pair entry: the transition weight when it is strong
// enough, else the query-path weight's share.
std::int32_t pair_entry_evidence(std::int32_t r, std::int32_t q) {
  std::int32_t f = 0;
  // The transition weight counts alone from 390, or from 360 when the path weight is also at least
  // 360. So r = 390 gives 1170, r = 360 with q = 360 gives 1080, and the cap of 1560 is reached at
  // r = 520. The product is taken in 64 bits so that a large weight cannot overflow.
  if (r >= 390 || (r >= 360 && q >= 360)) f = static_cast<std::int32_t>(std::min<std::int64_t>(3LL * r, 1560));
  // The path share is at most 420, below the 1080 that the branch above gives at least, so it
  // decides only when the transition weight was too weak.
  if (q >= 420) f = std::max(f, pair_path_weight_evidence(q));
  return f;
}

bool short_set_has(const std::u16string& query, const TkxStringArray& texts, const std::u16string& k,
                   const std::u16string& text) {
  const std::u16string_view t = trim_view(text);
  // An emptied memo has an empty key and so matches nothing, even for an empty query.
  if (k.empty() || t.empty() || !same_text_ascii_ci(k, query)) return false;
  return std::any_of(texts.begin(), texts.end(),
                     [&](const std::u16string& s) { return same_text_ascii_ci(trim_view(s), t); });
}

// A four-syllable query and its four-character text as both evidence
// functions read them.
struct TFourSyllableSplit {
  std::u16string key;   // normalized query
  std::u16string text;  // trimmed
  TkxPinyinParseResult syllables;
  TkxStringArray chars;
};

// Clears path and evidence and splits the query and the text; false without
// a dictionary or when either is not four syllables or characters long.
bool start_four_syllable_evidence(TkxEngineState& e, const std::u16string& query, const std::u16string& text,
                                  std::u16string& path, std::int32_t& evidence, TFourSyllableSplit& split) {
  path.clear();
  evidence = 0;
  if (!e.dictionary.m_dictionary) return false;
  split.key = normalize_lookup_key(query);
  split.text = trim(text);
  split.syllables = split_query_syllables(e, split.key, false);
  split.chars = split_text_units(e, split.text);
  return split.syllables.size() == 4 && split.chars.size() == 4;
}

}  // namespace

// The false answers are stored as well; finding the key, not its value, tells an answered question
// from a new one.
bool is_low_evidence_admin_place_alias_cached(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text) {
  if (!e.dictionary.m_dictionary || query.empty() || text.empty()) return false;
  const std::u16string key = normalize_lookup_key(query) + kx_sep + trim(text);
  if (auto it = e.lookup_caches.m_lookup_admin_place_alias_cache.find(key);
      it != e.lookup_caches.m_lookup_admin_place_alias_cache.end())
    return it->second;
  const bool v = e.dictionary.m_dictionary->is_low_evidence_admin_place_alias_user_entry(query, text, {}, 0, 0);
  e.lookup_caches.m_lookup_admin_place_alias_cache[key] = v;
  return v;
}

// Works in two passes: cached texts are filled in at once, and the rest go to the provider in one
// batch without duplicates. With texts A, B, A and B already cached, the batch is just A, slot_of
// is 0, none, 0, and the one answer fills the first and third scores.
bool get_char_lm_scores_cached(TkxEngineState& e, const TkxStringArray& texts, TkxIntArray& scores, std::int32_t kind,
                               const std::u16string& context) {
  scores.assign(texts.size(), 0);
  if (!e.dictionary.m_dictionary || texts.empty()) return false;
  TkxStringMap<std::int32_t>* cache = char_lm_cache(e, kind);
  if (!cache) return false;
  std::u16string prefix;
  // Only these kinds depend on the context, so only their keys carry it. The separator keeps
  // context "ab" with text "c" apart from context "a" with text "bc".
  if (kind == 2 || kind == 3) {
    prefix.assign(trim_view(context));
    prefix += kx_sep;
  }
  // One key buffer for every text: the prefix, then the text.
  std::u16string key = prefix;
  TkxStringArray missing;
  // The largest size value marks a text that was answered from the cache.
  std::vector<std::size_t> slot_of(texts.size(), std::numeric_limits<std::size_t>::max());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    const std::u16string_view t = trim_view(texts[i]);
    key.resize(prefix.size());
    key.append(t);
    if (auto it = cache->find(key); it != cache->end()) {
      scores[i] = it->second;
      continue;
    }
    auto at = std::find(missing.begin(), missing.end(), t);
    // Taken before the append: for a new text the index equals the current size of missing, which
    // is the slot it is about to get, and the append may invalidate the iterator.
    slot_of[i] = static_cast<std::size_t>(at - missing.begin());
    if (at == missing.end()) missing.emplace_back(t);
  }
  if (missing.empty()) return true;
  TkxIntArray answers;
  // A failed or short answer stores nothing, so a later call asks again. The size check also
  // protects the indexing below. Scores already read from the cache stay in place although the
  // result is false.
  if (!ask_char_lm(e, kind, context, missing, answers) || answers.size() != missing.size()) return false;
  for (std::size_t i = 0; i < texts.size(); ++i) {
    if (slot_of[i] != std::numeric_limits<std::size_t>::max()) scores[i] = answers[slot_of[i]];
  }
  for (std::size_t j = 0; j < missing.size(); ++j) {
    key.resize(prefix.size());
    key.append(missing[j]);
    (*cache)[key] = answers[j];
  }
  return true;
}

// Counts the characters of each segment and gathers the totals in one walk. Segments of 2, 3 and 1
// characters give a count of 3, first 2, last 1, longest 3, shortest 1, one single and a square
// sum of 4 + 9 + 1 = 14.
bool get_long_path_structure(TkxEngineState& e, const std::u16string& path, TkxLongPathStructureCacheValue& value) {
  value = {};
  const std::u16string p = trim(path);
  if (p.empty()) return false;
  if (auto it = e.lookup_caches.m_lookup_long_path_structure_cache.find(p);
      it != e.lookup_caches.m_lookup_long_path_structure_cache.end()) {
    value = it->second;
    return true;
  }
  std::int32_t min_units = std::numeric_limits<std::int32_t>::max();
  for (const std::u16string& segment : split_text(p, kx_path_separator)) {
    const std::int32_t u = count_text_units(e, trim(segment));
    // An empty segment, as between two adjoining separators, must not count or become the first,
    // last or shortest one.
    if (u == 0) continue;
    if (value.segment_count == 0) value.first_segment_units = u;
    ++value.segment_count;
    if (u == 1) ++value.single_segment_count;
    value.max_segment_units = std::max(value.max_segment_units, u);
    min_units = std::min(min_units, u);
    // The sum is formed in 64 bits and held at the 32-bit maximum instead of overflowing.
    value.segment_units_square_sum = static_cast<std::int32_t>(std::min<std::int64_t>(
        static_cast<std::int64_t>(value.segment_units_square_sum) + static_cast<std::int64_t>(u) * u,
        std::numeric_limits<std::int32_t>::max()));
    value.last_segment_units = u;
  }
  // Without any segment min_units still holds its starting maximum, so 0 is stored in its place.
  value.min_segment_units = value.segment_count > 0 ? min_units : 0;
  e.lookup_caches.m_lookup_long_path_structure_cache[p] = value;
  return value.segment_count > 0;
}

std::int32_t get_query_segment_path_bonus_cached(TkxEngineState& e, const std::u16string& query,
                                                 const std::u16string& path) {
  return cached_path_answer(e, u"DB", query, path, false);
}

std::int32_t get_query_segment_path_penalty_cached(TkxEngineState& e, const std::u16string& query,
                                                   const std::u16string& path) {
  return cached_path_answer(e, u"DN", query, path, true);
}

// The steps lift strong weights: q = 419 gives 251, while q = 420 gives 252 + 28 = 280. At q = 619
// the result is 371 + 28 = 399, and from 620 on it is the cap of 420.
std::int32_t pair_path_weight_evidence(std::int32_t q) {
  if (q <= 0) return 0;
  std::int64_t v = static_cast<std::int64_t>(q) * 3 / 5;
  if (q >= 420) v += 28;
  if (q >= 620) v += 42;
  if (q >= 820) v += 54;
  return static_cast<std::int32_t>(std::min<std::int64_t>(v, 420));
}

// Takes the larger of the score and the dictionary weight, if there is one, and holds it within 0
// to 4096. A user row therefore gives exactly 4096, and a negative score gives 0.
std::int32_t evidence_weight(const TkxCandidate& candidate) {
  std::int32_t w =
      (candidate.has_dict_weight && candidate.dict_weight > candidate.score) ? candidate.dict_weight : candidate.score;
  if (candidate.source == cs_user) w = std::max(w, 4096);
  return std::clamp(w, 0, 4096);
}

// Reads the text as two two-character words and rates how well the dictionary supports that pair.
// With a transition weight of 400 and a path weight of 450 the parts are 1200 and 298; the larger
// stands, and a penalty of 150 leaves 1050. The path is filled in for any valid split, even when
// the result is false.
bool get_four_syllable_pair_evidence(TkxEngineState& e, const std::u16string& query, const std::u16string& text,
                                     std::u16string& path, std::int32_t& evidence) {
  TFourSyllableSplit split;
  if (!start_four_syllable_evidence(e, query, text, path, evidence, split)) return false;
  const auto& [k, t, syllables, chars] = split;
  const std::u16string head_pinyin = joined_syllable_range(syllables, 0, 2);
  const std::u16string tail_pinyin = joined_syllable_range(syllables, 2, 4);
  const std::u16string head_text = chars[0] + chars[1];
  const std::u16string tail_text = chars[2] + chars[3];
  // Set before the cache is read, because the cache holds only the number and a hit must hand back
  // the path too.
  path = head_text + kx_path_separator + tail_text;
  // The tag separates these entries from the particle evidence, which is kept in the same map
  // under S43E.
  const std::u16string key = u"S42E" + std::u16string(1, kx_sep) + k + kx_sep + t;
  if (auto it = e.lookup_caches.m_lookup_display_feature_cache.find(key);
      it != e.lookup_caches.m_lookup_display_feature_cache.end()) {
    evidence = it->second;
    return evidence > 0;
  }
  TkxCandidateList head_list;
  TkxCandidateList tail_list;
  std::int32_t head_weight = -1;
  std::int32_t tail_weight = -1;
  if (lookup_pair_half(e, head_pinyin, head_list) && lookup_pair_half(e, tail_pinyin, tail_list)) {
    head_weight = pair_half_weight(e, head_pinyin, head_text, head_list);
    tail_weight = pair_half_weight(e, tail_pinyin, tail_text, tail_list);
  }
  // Both halves must be found words, and a weight of 0 still passes. The stored 0 spares later
  // calls both lookups.
  if (head_weight < 0 || tail_weight < 0) {
    e.lookup_caches.m_lookup_display_feature_cache[key] = 0;
    return false;
  }
  std::int32_t q = 0;
  std::int32_t r = 0;
  TkxPairPathEvidenceList entries;
  if (e.dictionary.m_dictionary->get_exact_pair_path_evidence(k, entries)) {
    // The two maxima are taken separately, so they may come from different entries that spell the
    // same path.
    for (const TkxPairPathEvidence& entry : entries) {
      if (!same_text_ascii_ci(trim_view(entry.encoded_path), path)) continue;
      q = std::max(q, entry.query_path_weight);
      r = std::max(r, entry.lm_transition_weight);
    }
  }
  evidence = pair_entry_evidence(r, q);
  // Two strong halves ending in an aspect particle get at least 360 even without a pair entry.
  // This comes before the penalty, which can still lower it.
  if (head_weight >= 800 && tail_weight >= 800 && ends_with_aspect_particle(e, syllables, chars))
    evidence = std::max(evidence, 360);
  const std::int32_t penalty = get_query_segment_path_penalty_cached(e, k, path);
  if (penalty > 0) evidence = std::max(evidence - penalty, 0);
  e.lookup_caches.m_lookup_display_feature_cache[key] = evidence;
  return evidence > 0;
}

// Rates a text of three characters plus a final particle. The particle must match its syllable and
// be a known entry; the evidence then comes from the pair entries of the first three syllables,
// split 1 + 2 or 2 + 1. The path has three segments, the particle last, and stays empty when there
// is no evidence.
bool get_four_syllable_particle_pair_evidence(TkxEngineState& e, const std::u16string& query,
                                              const std::u16string& text, std::u16string& path,
                                              std::int32_t& evidence) {
  TFourSyllableSplit split;
  if (!start_four_syllable_evidence(e, query, text, path, evidence, split)) return false;
  const auto& [k, t, syllables, chars] = split;
  const std::u16string suffix = std::u16string(1, kx_sep) + k + kx_sep + t;
  const std::u16string evidence_key = u"S43E" + suffix;
  // The path goes to the text map that also holds the latest choices under the plain query; the
  // tag and separator keep the two sorts of key apart.
  const std::u16string path_key = u"S43P" + suffix;
  if (auto it = e.lookup_caches.m_lookup_display_feature_cache.find(evidence_key);
      it != e.lookup_caches.m_lookup_display_feature_cache.end()) {
    evidence = it->second;
    if (evidence > 0) {
      auto p = e.lookup_caches.m_lookup_query_latest_text_cache.find(path_key);
      if (p != e.lookup_caches.m_lookup_query_latest_text_cache.end()) path = p->second;
    }
    return evidence > 0;
  }
  const std::u16string& last = chars[3];
  const std::u16string head_pinyin = joined_syllable_range(syllables, 0, 3);
  const std::u16string head_text = chars[0] + chars[1] + chars[2];
  std::u16string particle;
  TkxPairPathEvidenceList entries;
  // The order matters: the first test fills in particle, which the second one reads. The provider
  // is asked for pair entries only after both have passed.
  if (!particle_matches_syllable(e, syllables[3].text, last, particle) || !is_known_entry(e, particle, last, 1) ||
      head_pinyin.empty() || !e.dictionary.m_dictionary->get_exact_pair_path_evidence(head_pinyin, entries)) {
    e.lookup_caches.m_lookup_display_feature_cache[evidence_key] = 0;
    return false;
  }
  for (const TkxPairPathEvidence& entry : entries) {
    const std::u16string p = trim(entry.encoded_path);
    if (count_path_segments(p) != 2) continue;
    const std::size_t cut = p.find(kx_path_separator);
    const std::u16string a = trim(p.substr(0, cut));
    const std::u16string b = trim(p.substr(cut + 1));
    const std::int32_t ca = count_text_units(e, a);
    const std::int32_t cb = count_text_units(e, b);
    // The parts must have one or two characters each, three together, and spell the head text.
    if (ca < 1 || ca > 2 || cb < 1 || cb > 2 || ca + cb != 3 || !same_text_ascii_ci(a + b, head_text)) continue;
    // One character stands for one syllable here, so the character count of the first part is also
    // the place to cut the pinyin.
    const std::size_t split = static_cast<std::size_t>(ca);
    if (!is_known_entry(e, joined_syllable_range(syllables, 0, split), a, ca) ||
        !is_known_entry(e, joined_syllable_range(syllables, split, 3), b, cb))
      continue;
    std::int32_t f = pair_entry_evidence(entry.lm_transition_weight, entry.query_path_weight);
    // The penalty is asked for the three-syllable head and its two-part path, without the
    // particle. A negative penalty counts as 0, so it cannot raise the evidence.
    if (f > 0) f = std::max(f - std::max(get_query_segment_path_penalty_cached(e, head_pinyin, p), 0), 0);
    // Strictly greater, so the first of several equal entries in the provider's order keeps its
    // path.
    if (f > evidence) {
      evidence = f;
      path = p + kx_path_separator + last;
    }
  }
  e.lookup_caches.m_lookup_display_feature_cache[evidence_key] = evidence;
  if (evidence > 0 && !path.empty()) e.lookup_caches.m_lookup_query_latest_text_cache[path_key] = path;
  return evidence > 0;
}

// The texts count only for the key they were gathered for; for any other query the answer is
// false. The same holds for the next two functions, each with its own key and texts.
bool is_short_two_single_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  return short_set_has(e.short_query.m_short_two_single_pair_query, e.short_query.m_short_two_single_pair_texts,
                       normalize_lookup_key(query), text);
}

bool is_short_three_exact_pair_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  return short_set_has(e.short_query.m_short_three_exact_pair_query, e.short_query.m_short_three_exact_pair_texts,
                       normalize_lookup_key(query), text);
}

bool is_short_exact_lexicon_completion_text(TkxEngineState& e, const std::u16string& query,
                                            const std::u16string& text) {
  return short_set_has(e.short_query.m_short_exact_lexicon_completion_query,
                       e.short_query.m_short_exact_lexicon_completion_texts, normalize_lookup_key(query), text);
}

// An empty answer is stored too, so a query without a choice is asked once. The key is the trimmed
// query without normalization.
std::u16string get_query_latest_choice_text_cached(TkxEngineState& e, const std::u16string& query) {
  const std::u16string q = trim(query);
  if (!e.dictionary.m_dictionary || q.empty()) return {};
  if (auto it = e.lookup_caches.m_lookup_query_latest_text_cache.find(q);
      it != e.lookup_caches.m_lookup_query_latest_text_cache.end())
    return it->second;
  std::u16string v = trim(e.dictionary.m_dictionary->get_query_latest_choice_text(q));
  e.lookup_caches.m_lookup_query_latest_text_cache[q] = v;
  return v;
}

std::int32_t strong_query_choice_bonus(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  // A query that is not a full pinyin key earns nothing, and the provider is not asked.
  if (!e.dictionary.m_dictionary || text.empty() || !is_full_pinyin_key(e, query)) return 0;
  const std::int32_t b = e.dictionary.m_dictionary->get_query_choice_bonus(query, text);
  return b >= 320 ? b : 0;
}

// A single character never counts, however often it was chosen. The answer is not cached here, so
// each call that passes the guards asks the provider.
bool is_recent_repeated_query_choice_text(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (!e.dictionary.m_dictionary || t.empty() || !is_full_pinyin_key(e, query) || count_text_units(e, t) < 2)
    return false;
  return e.dictionary.m_dictionary->is_recent_repeated_query_choice(query, t);
}

bool is_last_query_choice_word(TkxEngineState& e, const std::u16string& query, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (!e.dictionary.m_dictionary || t.empty() || !is_full_pinyin_key(e, query) || count_text_units(e, t) < 2)
    return false;
  // This session's own last commit for the key counts at once, whatever the
  // store has written so far.
  const auto& session = e.session.m_session_query_latest_text;
  // A session entry decides alone: when it names another text, the answer is false without a look
  // at the store.
  if (auto it = session.find(normalize_lookup_key(query)); it != session.end())
    return same_text_ascii_ci(trim_view(it->second), t);
  if (!same_text_ascii_ci(get_query_latest_choice_text_cached(e, query), t)) return false;
  return e.dictionary.m_dictionary->get_query_choice_bonus(query, t) > 0;
}

// Takes the remembered pair texts that begin with the chosen head, cuts the head off, and keeps
// the complete exact candidates of the tail key that spell what is left. With 你 as the head and
// 你好吗 among the texts, 好吗 is kept if the two-syllable tail key has it.
void remember_pair_tail_candidates(TkxEngineState& e, const std::u16string& query, const std::u16string& head_text,
                                   const std::u16string& tail_query) {
  // Cleared first, so that every early return leaves no tail of an earlier choice behind.
  e.short_query.clear_pair_tail();
  if (!e.dictionary.m_dictionary) return;
  const std::u16string k = normalize_lookup_key(query);
  const std::u16string tk = normalize_lookup_key(tail_query);
  const std::u16string h = trim(head_text);
  // The pair texts belong to one key; under another key their tails would be unrelated.
  if (k.empty() || tk.empty() || h.empty() || !same_text_ascii_ci(k, e.short_query.m_short_three_exact_pair_query))
    return;
  const std::size_t n = split_query_syllables(e, tk, false).size();
  if (n == 0) return;
  TkxCandidateList list;
  if (!e.dictionary.m_dictionary->lookup_isolated_exact_component(tk, list)) return;
  for (const std::u16string& raw : e.short_query.m_short_three_exact_pair_texts) {
    const std::u16string whole = trim(raw);
    // A text no longer than the head has no tail left; this also keeps the substr below within
    // range.
    if (h.size() >= whole.size() || !same_text_ascii_ci(whole.substr(0, h.size()), h)) continue;
    const std::u16string rest = whole.substr(h.size());
    // The tail must have one character for each syllable of its key.
    if (static_cast<std::size_t>(count_text_units(e, rest)) != n) continue;
    for (const TkxCandidate& c : list) {
      if (!trim_view(c.comment).empty() || !same_text_ascii_ci(trim_view(c.text), rest)) continue;
      const bool known =
          std::any_of(e.short_query.m_short_exact_pair_tail_candidates.begin(),
                      e.short_query.m_short_exact_pair_tail_candidates.end(),
                      [&](const TkxCandidate& r) { return same_text_ascii_ci(trim_view(r.text), rest); });
      // Two whole texts can leave the same tail, which is kept once. The break then takes the
      // provider's first matching row and goes on to the next text.
      if (!known) e.short_query.m_short_exact_pair_tail_candidates.push_back(c);
      break;
    }
  }
  if (!e.short_query.m_short_exact_pair_tail_candidates.empty()) e.short_query.m_short_exact_pair_tail_query = tk;
}

// Moves the remembered tails to the front of the list, right behind the complete user words that
// lead it. With tails A, B and a list U, x, B, where U is a user word, the result is U, A, B, x.
void promote_pair_tail_candidates(TkxEngineState& e) {
  if (e.short_query.m_short_exact_pair_tail_query.empty() || e.short_query.m_short_exact_pair_tail_candidates.empty() ||
      !same_text_ascii_ci(normalize_lookup_key(e.composition.m_composition_text),
                          e.short_query.m_short_exact_pair_tail_query))
    return;
  const auto is_full = [](const TkxCandidate& c) { return trim_view(c.comment).empty(); };
  bool inserted = false;
  // Paths travel with their candidates.
  TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
  // Gives every row a path slot, empty where none was known, so that one index serves both lists
  // in the moves below.
  paths.resize(e.candidates.m_candidates.size());
  // Each tail is inserted at the same place, so walking backwards leaves them in their remembered
  // order.
  for (auto r = e.short_query.m_short_exact_pair_tail_candidates.rbegin();
       r != e.short_query.m_short_exact_pair_tail_candidates.rend(); ++r) {
    const std::u16string want = trim(r->text);
    auto found =
        std::find_if(e.candidates.m_candidates.begin(), e.candidates.m_candidates.end(),
                     [&](const TkxCandidate& c) { return is_full(c) && same_text_ascii_ci(trim_view(c.text), want); });
    // The remembered row is used only when the list lacks it; otherwise the list's own row moves,
    // with its scores and path.
    TkxCandidate moving = *r;
    std::u16string moving_path;
    if (found != e.candidates.m_candidates.end()) {
      if (found->source == cs_user) continue;  // a user word keeps its place
      // The index and both copies are taken before the erase, which invalidates the iterator.
      const auto from = found - e.candidates.m_candidates.begin();
      moving_path = paths[static_cast<std::size_t>(from)];
      moving = *found;
      e.candidates.m_candidates.erase(found);
      paths.erase(paths.begin() + from);
    }
    // Searched anew for each tail, since the erase above may have shifted the rows.
    auto at = std::find_if(e.candidates.m_candidates.begin(), e.candidates.m_candidates.end(),
                           [&](const TkxCandidate& c) { return !(c.source == cs_user && is_full(c)); });
    // The path goes in first, while at still points into the unchanged candidate list; the insert
    // below invalidates it.
    paths.insert(paths.begin() + (at - e.candidates.m_candidates.begin()), std::move(moving_path));
    e.candidates.m_candidates.insert(at, std::move(moving));
    inserted = true;
  }
  // When nothing moved, the list, the page and the selection stay as they were.
  if (!inserted) return;
  const std::int32_t limit = candidate_lookup_limit(e);
  if (limit > 0 && e.candidates.m_candidates.size() > static_cast<std::size_t>(limit))
    e.candidates.m_candidates.resize(static_cast<std::size_t>(limit));
  // The rows have shifted, so the old page and selection would point at other candidates, and the
  // list is no longer one that the next lookup may extend.
  e.paging.m_page_index = 0;
  e.paging.m_selected_index = 0;
  e.last_lookup.m_last_candidates_incrementally_reusable = false;
  e.visible.clear_page();
  filter_penalized_candidates(e);
  // Comes last so that the selection is fitted to the list as the filter leaves it.
  clamp_page_selection(e);
}

}  // namespace kx
