/*
 * Builds the candidates of a key of 2 to 24 syllables from dictionary words that cover its leading
 * syllables. build_segment_candidates splits the key into a build context, runs the full path
 * search on request, adds the prefixes and, below eight syllables, weighs how the first three
 * syllables divide. Words come through the caching lookup_segment_key, and the best_ helpers turn
 * them into strengths. Candidates are added through add_segment_candidate, which merges repeats,
 * and are finally sorted and cut. analyze_three_syllable_partials must run before
 * emit_preferred_three_syllable_partials, which reads its verdict from the last-lookup state.
 */
#include "engine/sorting/kx_sorting_segment_candidates.h"

#include <algorithm>
#include <cstdlib>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/partials/kx_partials_first_syllable.h"
#include "engine/sorting/kx_sorting_candidate_sort.h"
#include "engine/sorting/kx_sorting_full_segment_path.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

bool traditional_script(const TkxEngineConfig& mode) { return mode.traditional_script(); }

// An index outside the key gives an empty text, which lookup_segment_key refuses, so the helpers
// built on both need no bounds check of their own.
std::u16string syllable_text(const TkxSegmentBuildContext& sc, std::int32_t index) {
  if (index < 0 || index >= sc.syllable_count()) return {};
  return sc.syllables[static_cast<std::size_t>(index)].text;
}

// The characters that spell a particle syllable, in table order, for the
// configured script.
std::vector<std::u16string> particle_chars(const TkxSegmentBuildContext& sc, std::u16string_view syllable) {
  const bool trad = traditional_script(sc.services.mode());
  const std::u16string s = ascii_lower(trim_view(syllable));
  // The order settles ties: particle_char_strength replaces its choice only by a stronger
  // character, so 的 stays ahead of 得 and 地 at equal strength.
  if (s == u"de") return {u"的", u"得", u"地"};
  if (s == u"le") return {u"了"};
  if (s == u"zhe") return trad ? std::vector<std::u16string>{u"著"} : std::vector<std::u16string>{u"着", u"著"};
  if (s == u"guo") return {trad ? u"過" : u"过"};
  if (s == u"ma") return {trad ? u"嗎" : u"吗", u"嘛"};
  if (s == u"ne") return {u"呢"};
  if (s == u"ba") return {u"吧", trad ? u"罷" : u"罢"};
  if (s == u"la") return {u"啦"};
  if (s == u"a") return {u"啊"};
  if (s == u"ya") return {u"呀"};
  if (s == u"wa") return {u"哇"};
  if (s == u"ha") return {u"哈"};
  return {};
}

// What a particle as third syllable is worth in the three-syllable analysis. The defaults are
// neutral and stand for a syllable that is no particle.
struct TkxParticleWeights {
  // Base strength of the particle reading; 0 makes particle_tail_strength give up at once.
  std::int32_t tail = 0;
  // Percentage of the head reading that the tail reading must reach to win. At 170 a head of 1000
  // needs a tail of 1700; at 100 the two compare evenly.
  std::int32_t ratio = 100;
  // Added to the head reading on top of the particle's strength. A value above 0 also softens the
  // penalty for an unusual first character.
  std::int32_t bonus = 0;
};

TkxParticleWeights particle_weights(std::u16string_view syllable) {
  const std::u16string s = ascii_lower(trim_view(syllable));
  if (s == u"de") return {520, 170, 420};
  if (s == u"le" || s == u"zhe" || s == u"guo") return {420, 118, 200};
  if (s == u"ma" || s == u"ne" || s == u"ba") return {360, 112, 120};
  if (s == u"la" || s == u"a" || s == u"ya" || s == u"wa" || s == u"ha") return {300, 112, 120};
  return {};
}

// X lowered by d, never below 0.
void lower_by(std::int32_t& x, std::int32_t d) { x = std::max(x - d, 0); }

// Prefix candidates of length i (syllables 0 .. i - 1).
void add_prefix_candidates(TkxSegmentBuildContext& sc, std::int32_t i) {
  // Each word found for the prefix becomes a candidate whose comment is the spelling of the
  // syllables still open. With i equal to n nothing is open and the comment stays empty.
  const std::int32_t n = sc.syllable_count();
  const std::u16string prefix = join_segment_syllables(sc, 0, i);
  if (prefix.empty()) return;
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, prefix, entries)) return;
  // Single syllables are left out here because they have a limit of their own below.
  if (i > 1 && static_cast<std::int32_t>(entries.size()) > sc.prefix_pool_cap)
    entries.resize(static_cast<std::size_t>(sc.prefix_pool_cap));
  const std::int32_t rest = n - i;
  const std::u16string comment = rest < 1 ? std::u16string() : join_segment_syllables(sc, i, rest);
  if (i == 1 && rest > 0 && entries.size() > 6) {
    // Two pages of single characters, but at least 6 and at most 24: a page of 9 gives 18, a page
    // of 2 gives 6.
    const std::int32_t c = std::min(std::max(6, 2 * max_candidate_page_size()), 24);
    if (static_cast<std::int32_t>(entries.size()) > c) entries.resize(static_cast<std::size_t>(c));
  }
  const bool lone_initial_tail = is_lone_initial_letter(syllable_text(sc, n - 1));
  for (std::size_t k = 0; k < entries.size(); ++k) {
    const TkxCandidate& entry = entries[k];
    const std::int32_t u = count_segment_text_units(trim_view(entry.text));
    if (u <= 0) continue;
    // When only a lone consonant follows a prefix of three or more syllables, words as long as the
    // prefix or longer are dropped and shorter texts go on.
    if (i >= 3 && rest == 1 && lone_initial_tail && u > 1 && u >= i) continue;
    if (i == 1 && u > 1) continue;
    // k counts looked-up entries, including those skipped above, so a key of three or more
    // syllables may get fewer than six first characters.
    if (n >= 3 && i == 1 && k >= 6) continue;
    // Longer prefixes gain and open syllables cost more the more there are. For three syllables
    // and a score of 1000, i = 2 gives 1000 + 160 + 220 - 340 = 1040, while i = 1 gives 1000 + 80
    // - 1000 = 80.
    std::int32_t score = entry.score + 80 * i;
    if (rest > 0 && i > 1) score += 220 * (i - 1);
    if (rest > 0) score -= 180 * rest + 160 * rest * rest;
    // A text whose length differs from the prefix loses 100 per unit, and a longer one 60 more:
    // one unit short costs 100, one unit over costs 160.
    if (u != i) {
      score -= 100 * std::abs(u - i);
      if (u > i) score -= 60 * (u - i);
    }
    // A surname is favoured only at the very start of the input, before anything is confirmed and
    // with syllables still to follow.
    if (sc.no_confirmed_segments && i == 1 && rest > 0 && entry.text.size() == 1 && is_surname_char(entry.text))
      score += 110;
    add_segment_candidate(sc, entry.text, score, entry.source, comment, entry.has_dict_weight, entry.dict_weight,
                          entry.fuzzy_cost, entry.fuzzy_rules);
  }
}

}  // namespace

// --- Toolkit ------------------------------------------------------------------------

std::int32_t count_segment_text_units(std::u16string_view text) { return count_text_units(text); }

// The count is clipped at the end of the key, so with five syllables a start of 3 and a count of 4
// yield the last two. A start outside the key or a count below 1 yields an empty text, which
// callers treat as nothing to do.
std::u16string join_segment_syllables(const TkxSegmentBuildContext& sc, std::int32_t start, std::int32_t count) {
  const std::int32_t n = sc.syllable_count();
  if (count < 1 || start < 0 || start >= n) return {};
  std::u16string out;
  for (std::int32_t k = start; k < n && k < start + count; ++k) out += sc.syllables[static_cast<std::size_t>(k)].text;
  return out;
}

// Vowels are not in the list, so one-letter syllables such as a, e and o do not count as
// unfinished. Case is ignored.
bool is_lone_initial_letter(std::u16string_view text) {
  if (text.size() != 1) return false;
  const char16_t c = ascii_lower_char(text[0]);
  return std::u16string_view(u"bcdfghjklmnpqrstwxyz").find(c) != std::u16string_view::npos;
}

// Returns whether the key has entries and leaves them in out, which is empty on failure. The
// build's cache is asked first, then the engine's, then the provider.
bool lookup_segment_key(TkxSegmentBuildContext& sc, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  const TkxRankingServices ranking = sc.services.ranking();
  TkxDictionaryProvider* provider = sc.services.provider();
  if (provider == nullptr || key.empty()) return false;
  TkxStringMap<TkxCandidateList>& cache = *sc.segment_lookup_cache;
  TkxStringMap<TkxCandidateList>& engine_cache = sc.services.lookup_caches().m_build_lookup_cache;
  // The two caches can be the same map, because build_segment_candidates falls back to the
  // engine's when the context has none. The different key prefixes keep the entries apart in that
  // case.
  const std::u16string fuzzy_key = u"#fuzzy#" + key;
  const std::u16string lookup_key = u"#fuzzylookup#" + key;
  if (auto it = cache.find(fuzzy_key); it != cache.end()) {
    out = it->second;
  } else if (auto jt = engine_cache.find(lookup_key); jt != engine_cache.end()) {
    out = jt->second;
    // Copied into the build's cache so that the next request for this key ends at the first test.
    cache[fuzzy_key] = out;
  } else {
    // A failed lookup counts as an empty result. It is cached like any other below, so the
    // provider is not asked again for this key while the entry lasts.
    if (!provider->lookup(key, out)) out.clear();
    if (sc.services.mode().fuzzy_pinyin_active()) {
      TkxCandidateList fuzzy;
      if (provider->lookup_fuzzy_full_pinyin_bounded(key, fuzzy, 1, 6, 4, 16)) {
        // Bounds the fuzzy matches before the merge, whatever number the provider returned.
        if (fuzzy.size() > 16) fuzzy.resize(16);
        out = ranking.merge_candidate_lists(out, fuzzy, 0);
      }
    }
    cache[fuzzy_key] = out;
    engine_cache[lookup_key] = out;
  }
  return !out.empty();
}

// The common measure by which words and characters are compared here. The dictionary weight goes
// before the score, except for a fuzzy match while fuzzy pinyin is active: there the score counts
// even if a weight exists. The result is then damped by the number of text units.
std::int32_t segment_candidate_strength(const TkxSegmentBuildContext& sc, const TkxCandidate& candidate) {
  std::int32_t raw = candidate.score;
  if (sc.services.mode().fuzzy_pinyin_active() && candidate.fuzzy_cost > 0)
    raw = candidate.score;
  else if (candidate.has_dict_weight)
    raw = candidate.dict_weight;
  return damped_weight_by_units(raw, count_segment_text_units(trim_view(candidate.text)));
}

std::int32_t best_multi_char_strength(TkxSegmentBuildContext& sc, const std::u16string& key) {
  TkxSegmentBestEntry best;
  return best_multi_char_candidate(sc, key, best) ? best.value : 0;
}

// Finds the strongest complete single character of a syllable. Only strengths above 0 count, and
// on a tie the earlier entry stays. On failure text is empty and strength 0, so callers such as
// best_single_char_strength can ignore the result.
bool best_single_char_at(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string& text, std::int32_t& strength) {
  text.clear();
  strength = 0;
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, syllable_text(sc, index), entries)) return false;
  for (const TkxCandidate& c : entries) {
    if (!c.is_complete() || count_segment_text_units(trim_view(c.text)) != 1) continue;
    const std::int32_t s = segment_candidate_strength(sc, c);
    if (s > strength) {
      strength = s;
      text = c.text;
    }
  }
  return strength > 0;
}

std::int32_t best_single_char_strength(TkxSegmentBuildContext& sc, std::int32_t index) {
  std::u16string text;
  std::int32_t strength = 0;
  best_single_char_at(sc, index, text, strength);
  return strength;
}

// Returns 0 when the character is not listed for the syllable. If it is listed more than once, its
// strongest entry counts.
std::int32_t char_strength_at(TkxSegmentBuildContext& sc, std::int32_t index, const std::u16string& text) {
  const std::u16string wanted = trim(text);
  if (wanted.empty()) return 0;
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, syllable_text(sc, index), entries)) return 0;
  std::int32_t best = 0;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || count_segment_text_units(t) != 1 || t != wanted) continue;
    best = std::max(best, segment_candidate_strength(sc, c));
  }
  return best;
}

// The place of the character among the complete single characters of its syllable, in lookup order
// and counted from 1. Words and partial entries do not use up a place, and 0 means not found.
std::int32_t char_rank_at(TkxSegmentBuildContext& sc, std::int32_t index, const std::u16string& text) {
  const std::u16string wanted = trim(text);
  if (wanted.empty()) return 0;
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, syllable_text(sc, index), entries)) return 0;
  std::int32_t rank = 0;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || count_segment_text_units(t) != 1) continue;
    ++rank;
    if (t == wanted) return rank;
  }
  return 0;
}

// Picks the strongest complete word of two or more units by segment_candidate_strength. out is
// reset first, so read_three_syllable_inputs can use its value without looking at the result.
bool best_multi_char_candidate(TkxSegmentBuildContext& sc, const std::u16string& key, TkxSegmentBestEntry& out) {
  out = TkxSegmentBestEntry();
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, key, entries)) return false;
  bool found = false;
  for (const TkxCandidate& c : entries) {
    if (!c.is_complete() || count_segment_text_units(trim_view(c.text)) < 2) continue;
    const std::int32_t s = segment_candidate_strength(sc, c);
    if (s > out.value) {
      out = {c.text, s, c.source, c.has_dict_weight, c.dict_weight};
      found = true;
    }
  }
  return found;
}

// Ranks by the candidates' scores, not by damped strength; the emitting functions use it because
// its value becomes the base of a new score. A tie goes to the higher dictionary weight: of two
// words scoring 500 with weights 300 and 700, the second wins.
bool best_multi_char_by_score(TkxSegmentBuildContext& sc, const std::u16string& key, TkxSegmentBestEntry& out) {
  out = TkxSegmentBestEntry();
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, key, entries)) return false;
  bool found = false;
  std::int32_t best_weight = 0;
  for (const TkxCandidate& c : entries) {
    if (!c.is_complete() || count_segment_text_units(trim_view(c.text)) < 2) continue;
    // The dictionary weight stands in only when the score is 0 or below. An entry whose value is
    // still not positive is skipped.
    const std::int32_t value = (c.has_dict_weight && c.score <= 0) ? c.dict_weight : c.score;
    const std::int32_t weight = c.has_dict_weight ? c.dict_weight : 0;
    if (value <= 0) continue;
    if (value > out.value || (value == out.value && weight > best_weight)) {
      out = {c.text, value, c.source, c.has_dict_weight, c.dict_weight};
      best_weight = weight;
      found = true;
    }
  }
  return found;
}

bool is_segment_measure_word_char(const TkxSegmentBuildContext& sc, std::u16string_view text) {
  return is_measure_char(sc.services.mode(), trim(text));
}

bool is_segment_numeral_char(const TkxSegmentBuildContext& sc, std::u16string_view text) {
  return is_numeral_char(sc.services.mode(), trim(text));
}

// Works like best_single_char_at but admits only measure words. It takes a spelling instead of an
// index because a resplit measure key need not be a syllable of the key.
bool best_measure_word_for_key(TkxSegmentBuildContext& sc, const std::u16string& key, std::u16string& text,
                               std::int32_t& strength) {
  text.clear();
  strength = 0;
  TkxCandidateList entries;
  if (!lookup_segment_key(sc, trim(key), entries)) return false;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || count_segment_text_units(t) != 1 || !is_segment_measure_word_char(sc, t)) continue;
    const std::int32_t s = segment_candidate_strength(sc, c);
    if (s > strength) {
      strength = s;
      text = t;
    }
  }
  return strength > 0;
}

bool best_measure_word_at(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string& text,
                          std::int32_t& strength) {
  text.clear();
  strength = 0;
  if (index < 0 || index >= sc.syllable_count()) return false;
  return best_measure_word_for_key(sc, syllable_text(sc, index), text, strength);
}

// Moves the last letter of the second syllable to the third, for a numeral followed by a measure
// word that was split too late. The syllables yi, gen, an become measure key ge, tail key nan and
// head key yige. out stays reset unless every check passes.
bool resplit_numeral_measure_boundary(TkxSegmentBuildContext& sc, TkxNumeralMeasureSplit& out) {
  out = TkxNumeralMeasureSplit();
  if (sc.syllable_count() < 3) return false;
  const std::u16string s1 = trim(syllable_text(sc, 1));
  const std::u16string s2 = trim(syllable_text(sc, 2));
  // At least one letter must remain for the measure word after the last one is taken away.
  if (s1.size() < 2 || s2.empty()) return false;
  const std::u16string measure_key = s1.substr(0, s1.size() - 1);
  const std::u16string tail_key = s1.substr(s1.size() - 1) + s2;
  // Both new pieces must be full pinyin, or moving the letter would leave a fragment on one side.
  if (!sc.reading().is_full_pinyin_key(measure_key) || !sc.reading().is_full_pinyin_key(tail_key)) return false;
  std::u16string measure_text;
  std::int32_t measure_strength = 0;
  if (!best_measure_word_for_key(sc, measure_key, measure_text, measure_strength)) return false;
  out.head_key = trim(syllable_text(sc, 0)) + measure_key;
  out.measure_key = measure_key;
  out.tail_key = tail_key;
  out.measure_text = measure_text;
  out.measure_strength = measure_strength;
  return !out.head_key.empty();
}

std::int32_t particle_tail_weight(std::u16string_view syllable) { return particle_weights(syllable).tail; }
std::int32_t particle_head_ratio(std::u16string_view syllable) { return particle_weights(syllable).ratio; }
std::int32_t particle_head_bonus(std::u16string_view syllable) { return particle_weights(syllable).bonus; }

bool particle_char_matches(const TkxSegmentBuildContext& sc, std::u16string_view syllable, std::u16string_view text) {
  const std::u16string t = trim(text);
  // Requires one unit, so a word that merely contains a particle does not match.
  if (t.empty() || trim_view(syllable).empty() || count_segment_text_units(t) != 1) return false;
  const std::vector<std::u16string> chars = particle_chars(sc, syllable);
  return std::find(chars.begin(), chars.end(), t) != chars.end();
}

// Finds the strongest character that can write the particle. The syllable argument selects the
// characters, while the index tells where their strengths are looked up. Returns 0 with an empty
// out_text when none has a strength.
std::int32_t particle_char_strength(TkxSegmentBuildContext& sc, std::int32_t index, std::u16string_view syllable,
                                    const std::u16string& preferred_text, std::int32_t preferred_strength,
                                    std::u16string& out_text) {
  out_text.clear();
  if (index < 0 || index >= sc.syllable_count()) return 0;
  if (!sc.reading().is_full_pinyin_key(trim(syllable_text(sc, index)))) return 0;
  const std::u16string preferred = trim(preferred_text);
  std::int32_t best = 0;
  for (const std::u16string& ch : particle_chars(sc, syllable)) {
    // A caller that already knows the syllable's best character passes it with its strength, which
    // spares a lookup when that character is one of the particles.
    const std::int32_t rating = (preferred_strength >= 1 && same_text_ascii_ci(ch, preferred))
                                    ? preferred_strength
                                    : char_strength_at(sc, index, ch);
    if (rating > best) {
      best = rating;
      out_text = ch;
    }
  }
  return best;
}

// The return value is the weighted strength of the particle reading, while out_strength carries
// the character's plain strength. Both are 0 for a syllable without particle weight or without a
// usable character.
std::int32_t particle_tail_strength(TkxSegmentBuildContext& sc, std::int32_t index,
                                    const std::u16string& preferred_text, std::int32_t preferred_strength,
                                    std::u16string& out_text, std::int32_t& out_strength) {
  out_text.clear();
  out_strength = 0;
  if (index < 0 || index >= sc.syllable_count()) return 0;
  const std::u16string syllable = trim(syllable_text(sc, index));
  const std::int32_t w = particle_tail_weight(syllable);
  if (w <= 0) return 0;
  const std::int32_t s = particle_char_strength(sc, index, syllable, preferred_text, preferred_strength, out_text);
  out_strength = s;
  // The character adds half its strength, limited to half the base. For de, a strength of 400
  // gives 520 + 200 = 720 and one of 900 gives 520 + 260 = 780.
  if (s >= 1) return w + std::min(w / 2, s / 2);
  return 0;
}

TkxCandidateSource merged_segment_source(TkxCandidateSource a, TkxCandidateSource b) {
  // One user entry is enough to make the merged candidate a user one; all other combinations
  // become rule entries.
  return (a == cs_user || b == cs_user) ? cs_user : cs_rule;
}

// Adds a candidate or merges it into the one with the same text and comment. A merge keeps the
// best of each property separately, so score, weight and fuzzy data may come from different calls.
void add_segment_candidate(TkxSegmentBuildContext& sc, const std::u16string& text, std::int32_t score,
                           TkxCandidateSource source, const std::u16string& comment, bool has_dict_weight,
                           std::int32_t dict_weight, std::int32_t fuzzy_cost, TkxFuzzyPinyinRules fuzzy_rules) {
  if (text.empty()) return;
  // The open spelling is part of the key, so the same text with a different rest remains a
  // separate candidate. The separator keeps text and comment from running into each other.
  std::u16string key = ascii_lower(trim_view(text));
  key += u'\u0001';
  key += comment;
  auto it = sc.segment_candidate_index.find(key);
  if (it == sc.segment_candidate_index.end()) {
    TkxCandidate c;
    c.text = text;
    c.comment = comment;
    c.score = score;
    c.source = source;
    // A new entry keeps a dictionary weight only with the rule source; otherwise the weight is
    // stored as 0.
    c.has_dict_weight = has_dict_weight && source == cs_rule;
    c.dict_weight = c.has_dict_weight ? dict_weight : 0;
    c.fuzzy_cost = fuzzy_cost;
    c.fuzzy_rules = fuzzy_rules;
    c.display_kind = cdk_default;
    sc.segment_candidates.push_back(std::move(c));
    // The index holds positions in segment_candidates, so that list must not be reordered or
    // shortened while candidates are still being added. The build moves and sorts it only after
    // the last one.
    sc.segment_candidate_index.emplace(std::move(key), static_cast<std::int32_t>(sc.segment_candidates.size()) - 1);
    return;
  }
  TkxCandidate& stored = sc.segment_candidates[static_cast<std::size_t>(it->second)];
  stored.score = std::max(stored.score, score);
  stored.source = merged_segment_source(stored.source, source);
  if (has_dict_weight && (!stored.has_dict_weight || stored.dict_weight < dict_weight)) {
    stored.dict_weight = dict_weight;
    stored.has_dict_weight = true;
  }
  // An exact match clears the fuzzy data for good, since a stored cost of 0 fails the test below.
  // Between two fuzzy matches the cheaper one wins and brings its own rules along.
  if (fuzzy_cost == 0) {
    stored.fuzzy_cost = 0;
    stored.fuzzy_rules = TkxFuzzyPinyinRules{};
  } else if (stored.fuzzy_cost > 0 && fuzzy_cost < stored.fuzzy_cost) {
    stored.fuzzy_cost = fuzzy_cost;
    stored.fuzzy_rules = fuzzy_rules;
  }
}

// Offers the best word for the first three syllables as a partial. It needs at least one syllable
// after them and stays out when the full path is searched. The word may have two units, since only
// fewer than two are refused.
void emit_three_char_head_partial(TkxSegmentBuildContext& sc) {
  const std::int32_t n = sc.syllable_count();
  if (sc.include_full_path || n < 4) return;
  const std::u16string head_key = join_segment_syllables(sc, 0, 3);
  const std::u16string tail = join_segment_syllables(sc, 3, n - 3);
  TkxSegmentBestEntry best;
  if (!best_multi_char_by_score(sc, head_key, best) || sc.reading().count_text_units(best.text) < 2) return;
  const std::int32_t v = best.value;
  // A quarter of the value, up to 220, and 560 are added, and every open syllable takes 64 away. A
  // value of 1000 in a key of five syllables gives 1000 + 220 + 560 - 128 = 1652.
  add_segment_candidate(sc, best.text, v + std::min(v / 4, 220) + 560 - 64 * (n - 3), best.source, tail,
                        best.has_dict_weight, best.dict_weight, 0, TkxFuzzyPinyinRules{});
}

// --- The build ----------------------------------------------------------------------

bool build_segment_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& out, bool include_full_path,
                              std::uint64_t& out_path_ms, bool prefer_zero_initial_splits) {
  // Both outputs are reset before the first check, so each early return leaves an empty list and a
  // time of 0.
  out.clear();
  out_path_ms = 0;
  const TkxKeyReading reading = key_reading(ctx);
  if (!ctx.provider() || ctx.composition().m_composition_text.empty()) return false;

  TkxSegmentBuildContext sc;
  sc.build = &ctx;
  sc.services = segment_search_services(ctx);
  sc.include_full_path = include_full_path;
  sc.prefer_zero_initial_splits = prefer_zero_initial_splits;
  // A cache supplied with the context is preferred; otherwise segment lookups share the engine's
  // build cache.
  sc.segment_lookup_cache =
      ctx.build_lookup_cache != nullptr ? ctx.build_lookup_cache : &ctx.lookup_caches().m_build_lookup_cache;
  sc.syllables = reading.split_syllables(ctx.composition().m_composition_text, prefer_zero_initial_splits);
  const std::int32_t n = sc.syllable_count();
  // A single syllable has nothing to divide, and 24 bounds the work of the path search and the
  // joins.
  if (n < 2 || n > 24) return false;
  sc.no_confirmed_segments = ctx.confirmed().m_confirmed_segments.empty();
  sc.max_prefix_syllables = 4;
  // Long keys without a full path get prefixes of one and two syllables only, which saves lookups.
  if (!include_full_path && n >= 8) sc.max_prefix_syllables = 2;
  sc.max_prefix_syllables = std::min(sc.max_prefix_syllables, n);
  sc.lookup_limit = page_services(ctx).candidate_lookup_limit();
  if (sc.lookup_limit < 1) return false;
  // std::clamp needs a lower bound no higher than the upper one, so this relies on a page size of
  // at most 16. With a page of 9 and a lookup limit of 100 the cap is 144.
  sc.prefix_pool_cap = std::clamp(sc.lookup_limit, 16 * max_candidate_page_size(), 256);

  if (include_full_path) {
    const std::uint64_t begin = current_clock().now_ms();
    // Runs before the prefixes, so when a prefix yields the same complete text it merges into the
    // path's candidate.
    search_full_segment_path(sc);
    sc.full_path_ms += current_clock().now_ms() - begin;
  }
  for (std::int32_t i = 1; i <= sc.max_prefix_syllables; ++i) {
    // Without a full path, keys of three or more syllables get no prefix that covers the whole
    // key: three syllables try lengths 1 and 2. A two-syllable key still tries both of its
    // lengths.
    if (!include_full_path && n >= 3 && i >= n) break;
    add_prefix_candidates(sc, i);
  }
  if (n < 8) {
    // The order matters: the analysis stores the preferred division in the last-lookup state, and
    // the next call reads it from there.
    analyze_three_syllable_partials(sc);
    emit_preferred_three_syllable_partials(sc);
    emit_three_char_head_partial(sc);
  }
  // Set before the check for an empty result, so the time spent in the path search is reported
  // even if no candidate came out.
  out_path_ms = sc.full_path_ms;
  if (sc.segment_candidates.empty()) return false;

  out = std::move(sc.segment_candidates);
  sort_candidates(ctx, out);
  const std::int32_t limit = sc.lookup_limit;
  if (static_cast<std::int32_t>(out.size()) > limit) {
    const auto first_partial =
        std::find_if(out.begin(), out.end(), [](const TkxCandidate& c) { return !c.comment.empty(); });
    // Keeps at least one partial in the cut list. With a limit of 50 and the first partial at
    // index 60, it moves to index 49 and the entries from 49 to 59 each slip one place down.
    if (first_partial != out.end() && first_partial - out.begin() >= limit)
      std::rotate(out.begin() + (limit - 1), first_partial, first_partial + 1);
    out.resize(static_cast<std::size_t>(limit));
  }
  return !out.empty();
}

// --- Three-syllable head and tail analysis ---------------------------------------------

std::int32_t segment_pair_path_score(TkxSegmentBuildContext& sc, const std::u16string& head,
                                     const std::u16string& tail) {
  // Rates head and tail as neighbours from the evidence for the last lookup key: the path bonus
  // minus the path penalty. The result can be negative; it is 0 when there is no provider, no key,
  // or one side is empty.
  const TkxPathEvidence evidence = sc.path_evidence();
  const std::u16string h = trim(head);
  const std::u16string t = trim(tail);
  const std::u16string query = trim(sc.services.last_lookup().m_last_lookup_key);
  if (!sc.services.provider() || h.empty() || t.empty() || query.empty()) return 0;
  std::u16string path = h;
  path += kx_path_separator;
  path += t;
  return evidence.query_path_bonus(sc.services.last_lookup().m_last_lookup_key, path) -
         evidence.query_path_penalty(sc.services.last_lookup().m_last_lookup_key, path);
}

namespace {

// Whether a word's character is a competitive single character of its syllable.
struct TkxCharFit {
  std::int32_t strength = 0;  // char_strength_at
  bool best = false;          // equals the syllable's best single character
  bool fits = false;
  bool present = false;  // the word has this character
};

// Looks up how one character of a word does as a single character of the given syllable. If the
// word is too short the result stays at its defaults, so users of a negative outcome have to check
// present too.
TkxCharFit char_fit(TkxSegmentBuildContext& sc, const TkxStringArray& chars, std::size_t at, std::int32_t syllable,
                    const std::u16string& best_char, std::int32_t best_strength) {
  TkxCharFit f;
  if (chars.size() <= at) return f;
  f.present = true;
  const std::u16string& ch = chars[at];
  f.strength = char_strength_at(sc, syllable, ch);
  const std::int32_t rank = char_rank_at(sc, syllable, ch);
  f.best = same_text_ascii_ci(ch, trim_view(best_char));
  // One of three tests is enough: 88 percent of the best strength, a gap of at most 64, or one of
  // the first five ranks. Against a best of 400, a strength of 340 misses 88 percent but passes
  // with a gap of 60.
  if (best_strength > 0 && f.strength > 0)
    f.fits = f.strength * 100 >= best_strength * 88 || best_strength - f.strength <= 64 || (rank >= 1 && rank <= 5);
  return f;
}

// Tells whether the key ends in an initial that has no final yet, after a part that is full
// pinyin, as in nihaom. The two-letter initials need their own test: for nihaozh, cutting one
// letter leaves nihaoz, which is not full pinyin.
bool dangling_initial_key(const std::u16string& composition, const TkxKeyReading& reading) {
  const std::u16string key = normalize_lookup_key(composition);
  if (key.size() >= 3 && is_lone_initial_letter(key.substr(key.size() - 1)) &&
      reading.is_full_pinyin_key(key.substr(0, key.size() - 1)))
    return true;
  if (key.size() >= 4) {
    const std::u16string tail = key.substr(key.size() - 2);
    if ((tail == u"zh" || tail == u"ch" || tail == u"sh") && reading.is_full_pinyin_key(key.substr(0, key.size() - 2)))
      return true;
  }
  return false;
}

// The evidence of a three-syllable key's two readings: the head word of
// syllables 1-2 with the third single (H), and the tail word of syllables 2-3
// after the first single (T).
struct TThreeSyllableReading {
  std::u16string head_key, tail_key;
  TkxSegmentBestEntry head_word, tail_word;
  std::int32_t hs = 0, ts = 0;  // the words' own strengths
  std::int32_t H = 0, T = 0;    // the readings' strengths
  std::u16string c0, c1, c2;    // the best single characters
  // Strengths of c0, c1 and c2, each 0 if the syllable has no single character.
  std::int32_t f0 = 0, f1 = 0, f2 = 0;
  std::u16string particle_text;
  // ps is the particle character's plain strength, P the weighted one that the head reading gains.
  std::int32_t ps = 0, P = 0;
  bool particle_reading = false;
  // They keep these neutral values unless a particle follows an existing head word.
  std::int32_t ratio = 100, bonus = 0;
  std::u16string measure_text;
  // Strength of the measure word in the second syllable, or in the resplit key if the boundary was
  // moved.
  std::int32_t ms1 = 0;
  bool numeral_head = false;
  bool dangling = false;
  TkxStringArray head_chars, tail_chars;
  TkxCharFit head_first, head_second, tail_first;
  // Strength of the middle character as the head word writes it and as the tail word writes it.
  std::int32_t a1 = 0, b1 = 0;
  // U is the bonus for a measure word shared by both words; hp and tp are the pair path scores,
  // which may be negative.
  std::int32_t U = 0, hp = 0, tp = 0;
};

// Stage 1: the words, the single characters, the particle and measure
// readings, and how the words' characters fit the singles.
void read_three_syllable_inputs(TkxSegmentBuildContext& sc, TThreeSyllableReading& r) {
  r.head_key = syllable_text(sc, 0) + syllable_text(sc, 1);
  r.tail_key = syllable_text(sc, 1) + syllable_text(sc, 2);
  best_multi_char_candidate(sc, r.head_key, r.head_word);
  best_multi_char_candidate(sc, r.tail_key, r.tail_word);
  r.hs = r.head_word.value;
  r.ts = r.tail_word.value;
  // hs and ts keep the words' own strengths for later comparisons, while H and T are adjusted from
  // here on.
  r.H = r.hs;
  r.T = r.ts;
  best_single_char_at(sc, 0, r.c0, r.f0);
  best_single_char_at(sc, 1, r.c1, r.f1);
  best_single_char_at(sc, 2, r.c2, r.f2);
  // Passing on the best third character lets its known strength be reused if it is the particle
  // itself.
  r.P = particle_tail_strength(sc, 2, r.c2, r.f2, r.particle_text, r.ps);
  r.particle_reading = r.P > 0 && r.ps > 0 && !r.particle_text.empty();
  if (r.particle_reading && r.hs > 0) {
    r.ratio = particle_head_ratio(syllable_text(sc, 2));
    r.bonus = particle_head_bonus(syllable_text(sc, 2));
  }
  best_measure_word_at(sc, 1, r.measure_text, r.ms1);
  // The boundary is moved only if the first character is a numeral and the second syllable has no
  // measure word as it stands. Head key and head word are then read again, while the tail keeps
  // its first division.
  if (r.ms1 <= 0 && is_segment_numeral_char(sc, r.c0)) {
    TkxNumeralMeasureSplit split;
    if (resplit_numeral_measure_boundary(sc, split)) {
      r.measure_text = split.measure_text;
      r.ms1 = split.measure_strength;
      r.head_key = split.head_key;
      best_multi_char_candidate(sc, r.head_key, r.head_word);
      r.hs = r.head_word.value;
      r.H = r.hs;
    }
  }
  r.numeral_head = is_segment_numeral_char(sc, r.c0) && r.ms1 > 0;
  // The numeral may also show up as a partial entry of the head key that leaves the second
  // syllable open. numeral_head can then be true with ms1 at 0; the scoring asks for both, so this
  // mainly keeps an early decision from being made.
  if (!r.numeral_head) {
    TkxCandidateList entries;
    lookup_segment_key(sc, r.head_key, entries);
    const std::u16string s1 = syllable_text(sc, 1);
    for (const TkxCandidate& c : entries) {
      const std::u16string t = trim(c.text);
      if (trim(c.comment) == s1 && is_single_char(t) && is_segment_numeral_char(sc, t)) {
        r.numeral_head = true;
        break;
      }
    }
  }
  const TkxKeyReading reading = sc.reading();
  r.dangling = dangling_initial_key(sc.services.composition(), sc.reading());
  r.head_chars = reading.split_text_units(trim(r.head_word.text));
  r.tail_chars = reading.split_text_units(trim(r.tail_word.text));
  r.head_first = char_fit(sc, r.head_chars, 0, 0, r.c0, r.f0);
  // The middle syllable is checked twice, as second character of the head word and as first of the
  // tail word, because the two words may write it differently.
  r.head_second = char_fit(sc, r.head_chars, 1, 1, r.c1, r.f1);
  r.tail_first = char_fit(sc, r.tail_chars, 0, 1, r.c1, r.f1);
  r.a1 = r.head_second.strength;
  r.b1 = r.tail_first.strength;
}

// Stage 2: adjustments by the first character, undictionaried heads, the
// singles, the pair paths and a particle tail.
void adjust_three_syllable_readings(TkxSegmentBuildContext& sc, TThreeSyllableReading& r) {
  std::int32_t& H = r.H;
  std::int32_t& T = r.T;
  const std::int32_t hs = r.hs, ts = r.ts, f0 = r.f0, f2 = r.f2;
  // A head word that opens with an unusual character, or no head word at all, speaks for the first
  // syllable standing alone, so its single character strengthens the tail.
  if (T > 0 && f0 > 0 && !r.head_first.best && !r.head_first.fits) T += std::min(f0, 520);
  const bool first_differs =
      r.head_first.present && !same_text_ascii_ci(r.head_chars[0], trim_view(r.c0)) && !r.head_first.fits;
  if (H > 0 && !r.c0.empty() && first_differs) {
    // With f0 at 400 this is 180 + 560 = 740. If a particle follows, the second limit applies and
    // it drops to 100 + 220 = 320, because the particle itself supports the head.
    std::int32_t penalty = std::min(f0 / 2, 180) + 560;
    if (r.bonus > 0) penalty = std::min(penalty, std::min(f0 / 4, 120) + 220);
    lower_by(H, penalty);
  }
  // Takes away at least the word's whole own strength, in addition to the penalty above: without a
  // dictionary weight nothing backs the unusual first character.
  if (hs > 0 && !r.head_word.has_dict_weight && first_differs) lower_by(H, std::max(hs, 560));
  // A tail word at least 360 stronger, opening with a fitting character, gains that character's
  // strength while the head loses the lead, up to 480.
  if (hs > 0 && ts > 0 && !r.head_word.has_dict_weight && r.tail_first.fits && ts - hs >= 360) {
    T += std::min(r.b1, 620);
    lower_by(H, std::min(ts - hs, 480));
  }
  if (hs <= 0) {
    // Without a head word two single characters stand in for it at a discount: strengths of 600
    // and 500 give 580. A sum of 520 or less changes nothing.
    const std::int32_t sum = best_single_char_strength(sc, 0) + best_single_char_strength(sc, 1);
    if (sum > 0 && sum - 520 > H) H = sum - 520;
  }
  // In the head reading the third syllable stands alone, so its best character counts half again
  // as much, up to 620 in all: 300 gives 450.
  if (hs > 0 && f2 > 0) H += std::min(f2 + std::min(f2 / 2, 160), 620);
  if (!r.head_word.text.empty() && !r.c2.empty()) {
    r.hp = segment_pair_path_score(sc, r.head_word.text, r.c2);
    H += r.hp;
  }
  if (!r.tail_word.text.empty() && !r.c0.empty()) {
    r.tp = segment_pair_path_score(sc, r.c0, r.tail_word.text);
    T += r.tp;
  }
  if (r.particle_reading && hs > 0) {
    const std::int32_t P = r.P;
    // A head word below 55 percent of the tail word gets only half of the particle's strength, but
    // at least 180. With P = 720, a head of 500 against a tail of 1000 gains 360.
    H += (ts > 0 && hs * 100 < ts * 55) ? std::max(P / 2, 180) : P;
    H += r.bonus;
    // A tail word that writes the particle syllable with some other character loses ground. With
    // ps = 400 and P = 720 that is the larger of 200 and 480, so 480, which is also the limit.
    if (r.tail_chars.size() >= 2 && !particle_char_matches(sc, syllable_text(sc, 2), r.tail_chars[1]))
      lower_by(T, std::min(std::max(r.ps / 2, (2 * P) / 3), 480));
  }
}

// Stage 3: a kind that one reading alone, or a clearly stronger tail, settles
// before the full scoring (0: none).
std::int32_t early_three_syllable_kind(const TThreeSyllableReading& r) {
  // Compares the words' own strengths, not the adjusted readings. A numeral head is kept out of
  // the first two decisions, because its measure word is not weighed until the next stage.
  const std::int32_t hs = r.hs, ts = r.ts;
  if (hs > 0 && ts <= 0 && !r.numeral_head) return 2;
  if (ts > 0 && hs <= 0 && !r.numeral_head) return 1;
  if (hs > 0 && ts > 0 && r.hp <= 0 && !r.particle_reading && ts - hs >= 220) return 1;
  return 0;
}

// Stage 4: the numeral head, the middle character, a shared measure word,
// and the kind: 1 the tail reading (one plus two), 2 the head reading.
std::int32_t score_three_syllable_readings(TkxSegmentBuildContext& sc, TThreeSyllableReading& r) {
  std::int32_t& H = r.H;
  std::int32_t& T = r.T;
  const std::int32_t hs = r.hs, ts = r.ts, f0 = r.f0, f1 = r.f1;
  if (r.numeral_head && r.ms1 > 0) {
    // Half of both strengths, limited to 420, plus a fixed 960: a numeral of 500 with a measure
    // word of 300 adds 1360.
    H += std::min((f0 + r.ms1) / 2, 420) + 960;
    if (T > 0) lower_by(T, 280);
  }
  // The middle character backs the word that writes it in its most usual form. The head is asked
  // first, so if both words use that form only the head gains here.
  if (hs > 0 && r.head_second.best) {
    H += std::min(f1, 620);
    if (ts > 0 && !r.tail_first.fits) lower_by(T, std::min(f1 / 2, 260));
  } else if (ts > 0 && r.tail_first.best) {
    T += std::min(f1, 620);
    if (hs > 0 && !r.head_second.fits) lower_by(H, std::min(f1 / 2, 260));
  }
  // A further 260 goes to a reading only if it alone uses the best middle character, so agreement
  // between both words gives no edge.
  if (hs > 0 && r.head_second.best && ts > 0 && !r.tail_first.best)
    H += 260;
  else if (ts > 0 && r.tail_first.best && hs > 0 && !r.head_second.best)
    T += 260;
  // The opposite case: a word whose middle character is present but does not fit loses the gap to
  // the best one plus 120, at most 480. With f1 = 500 and a1 = 200 that is 420.
  if (hs > 0 && !r.c1.empty() && r.head_second.present && !same_text_ascii_ci(r.head_chars[1], trim_view(r.c1)) &&
      !r.head_second.fits)
    lower_by(H, std::min(std::max(f1 - r.a1, 0) + 120, 480));
  if (ts > 0 && !r.c1.empty() && r.tail_first.present && !same_text_ascii_ci(r.tail_chars[0], trim_view(r.c1)) &&
      !r.tail_first.fits)
    lower_by(T, std::min(std::max(f1 - r.b1, 0) + 120, 480));
  // If both two-character words share a measure word in the middle, it is taken to close the head.
  // A strength of 200 gives U = 560: the head gains 560 and the tail loses 280.
  if (r.head_chars.size() == 2 && r.tail_chars.size() == 2 && r.head_chars[1] == r.tail_chars[0] &&
      is_segment_measure_word_char(sc, r.head_chars[1])) {
    r.U = std::min(char_strength_at(sc, 1, r.head_chars[1]), 360) + 360;
    H += r.U;
    lower_by(T, r.U / 2);
  }
  // A numeral with its measure word settles the matter before the totals are compared, so a
  // stronger tail cannot separate the two.
  if (r.numeral_head && r.ms1 > 0) return 2;
  // With an unfinished initial at the end and no tail strength, the head must exceed the first
  // single character by more than 700. H = 900 with f0 = 300 still chooses the single character.
  if (r.dangling && T <= 0 && f0 > 0) return (H <= 0 || H - f0 <= 700) ? 1 : 2;
  // The products are formed in 64 bits so that large strengths cannot overflow. The particle's
  // ratio raises the bar for the tail, and at an exact match the tail wins.
  if (T > 0 && (H <= 0 || static_cast<std::int64_t>(T) * 100 >= static_cast<std::int64_t>(H) * r.ratio)) return 1;
  if (H > 0) return 2;
  return 0;
}

// Stores the verdict with the strengths as they stand. After an early decision these do not
// include the adjustments of the scoring stage.
void store_three_syllable_kind(TkxLastLookupState& out, const TThreeSyllableReading& r, std::int32_t kind) {
  out.m_last_three_syllable_partial_preference_kind = kind;
  out.m_last_three_syllable_head_exact_text = trim(r.head_word.text);
  out.m_last_three_syllable_head_strength = r.H;
  out.m_last_three_syllable_tail_strength = r.T;
  out.m_last_three_syllable_first_single_strength = r.f0;
  out.m_last_three_syllable_last_single_strength = r.f2;
  out.m_last_three_syllable_head_path_bonus = r.hp;
  out.m_last_three_syllable_tail_path_bonus = r.tp;
}

}  // namespace

void analyze_three_syllable_partials(TkxSegmentBuildContext& sc) {
  TkxLastLookupState& out = sc.services.last_lookup();
  // Everything is reset before the length check, so a key of two syllables does not inherit the
  // verdict of an earlier lookup.
  out.m_last_three_syllable_partial_preference_kind = 0;
  out.m_last_three_syllable_head_exact_text.clear();
  out.m_last_three_syllable_partial_debug_info.clear();
  out.m_last_three_syllable_head_strength = 0;
  out.m_last_three_syllable_tail_strength = 0;
  out.m_last_three_syllable_first_single_strength = 0;
  out.m_last_three_syllable_last_single_strength = 0;
  out.m_last_three_syllable_head_path_bonus = 0;
  out.m_last_three_syllable_tail_path_bonus = 0;
  if (sc.syllable_count() < 3) return;

  TThreeSyllableReading r;
  read_three_syllable_inputs(sc, r);
  adjust_three_syllable_readings(sc, r);
  // An early verdict returns here, so the debug text stays empty and is filled only after the full
  // scoring.
  if (const std::int32_t early = early_three_syllable_kind(r); early != 0)
    return store_three_syllable_kind(out, r, early);
  store_three_syllable_kind(out, r, score_three_syllable_readings(sc, r));
  if (sc.services.mode().debug_mode) {
    out.m_last_three_syllable_partial_debug_info =
        u" b3head=" + int_to_text(r.H) + u" b3tail=" + int_to_text(r.T) + u" b3first=" + int_to_text(r.f0) +
        u" b3last=" + int_to_text(r.f2) + u" b3link=" + int_to_text(r.U) + u" b3qty=" +
        int_to_text(r.numeral_head ? 1 : 0) + u" b3unit=" + int_to_text(r.ms1) + u" b3sfx=" + int_to_text(r.P) +
        u" b3hpath=" + int_to_text(r.hp) + u" b3tpath=" + int_to_text(r.tp) + u" headkey=" + r.head_key + u" tailkey=" +
        r.tail_key;
  }
}

// Turns the stored verdict into partials: kind 1 offers the first character and behind it the
// two-syllable word, kind 2 the two-syllable head alone, and 0 offers nothing. It relies on the
// analysis having run for the same key.
void emit_preferred_three_syllable_partials(TkxSegmentBuildContext& sc) {
  const std::int32_t n = sc.syllable_count();
  if (sc.include_full_path || n < 3) return;
  const TkxKeyReading reading = sc.reading();
  const std::int32_t kind = sc.services.last_lookup().m_last_three_syllable_partial_preference_kind;
  const TkxFuzzyPinyinRules no_rules{};
  if (kind == 1) {
    const std::u16string tail = join_segment_syllables(sc, 1, n - 1);
    const std::int32_t b = best_multi_char_strength(sc, syllable_text(sc, 1) + syllable_text(sc, 2));
    std::u16string head;
    std::int32_t h = 0;
    best_single_char_at(sc, 0, head, h);
    std::int32_t s = 0;
    if (!tail.empty() && !head.empty()) {
      // The tail word supports the single character in front of it. With h = 500 and b = 1000 the
      // score is 500 + 220 + 348 = 1068.
      s = h + std::min(b / 4, 220) + 348;
      add_segment_candidate(sc, head, s, cs_rule, tail, false, 0, 0, no_rules);
      // The path score is remembered under head and open spelling together, with a smaller offset
      // than the 1020000 used for two-syllable heads.
      remember_candidate_path_score(sc.services.segment_paths(), head, tail, s + 1010000);
    }
    // The secondary two-character head of syllables 0 and 1.
    const std::u16string tail2 = join_segment_syllables(sc, 2, n - 2);
    TkxSegmentBestEntry word;
    if (best_multi_char_by_score(sc, syllable_text(sc, 0) + syllable_text(sc, 1), word) &&
        reading.count_text_units(word.text) >= 2) {
      const std::int32_t v = word.value;
      const std::int32_t t = best_single_char_strength(sc, 2);
      // The head word loses a third of the tail word's lead, at most 220: b = 1000 against v = 700
      // costs 100.
      const std::int32_t c = b > v ? std::min((b - v) / 3, 220) : 0;
      std::int32_t s2 = v + std::min((v + t) / 4, 220) - c + 164;
      // Keeps the secondary head below the preferred single character. Against 1068, a result of
      // 1068 or more is set to 1020. If no single character was offered, s is 0 and nothing is
      // limited.
      if (s > 0 && s2 >= s) s2 = s - 48;
      if (s2 > 0) {
        add_segment_candidate(sc, word.text, s2, word.source, tail2, word.has_dict_weight, word.dict_weight, 0,
                              no_rules);
        remember_candidate_path_score(sc.services.segment_paths(), word.text, tail2, s2 + 1020000);
      }
    }
    return;
  }
  if (kind != 2) return;
  std::u16string first;
  std::int32_t fs = 0;
  best_single_char_at(sc, 0, first, fs);
  TkxNumeralMeasureSplit split;
  bool resplit = false;
  std::u16string comment;
  std::u16string head_key;
  if (is_segment_numeral_char(sc, first) && resplit_numeral_measure_boundary(sc, split)) {
    resplit = true;
    // After the boundary has moved, the rest starts with the new tail key: yi, gen, an offers the
    // head for yige with nan still open. Syllables from the fourth on follow unchanged.
    comment = split.tail_key + join_segment_syllables(sc, 3, n - 3);
    head_key = split.head_key;
  } else {
    comment = join_segment_syllables(sc, 2, n - 2);
    head_key = syllable_text(sc, 0) + syllable_text(sc, 1);
  }
  TkxSegmentBestEntry head;
  if (!best_multi_char_by_score(sc, head_key, head)) {
    // No word exists for the head key, so one is put together from the first character and a
    // second one. The entry is reset so that it carries no dictionary weight.
    head = TkxSegmentBestEntry();
    if (!first.empty()) {
      std::u16string second;
      std::int32_t second_strength = 0;
      bool found = false;
      if (resplit) {
        second = split.measure_text;
        second_strength = split.measure_strength;
        found = true;
      } else {
        // After a numeral a measure word is preferred; the best single character is the fallback,
        // also for all other first characters.
        if (is_segment_numeral_char(sc, first)) found = best_measure_word_at(sc, 1, second, second_strength);
        if (!found) found = best_single_char_at(sc, 1, second, second_strength);
      }
      if (found) {
        head.text = first + second;
        // The same discount as in the analysis, but not below 0: 500 and 400 give 380.
        head.value = std::max(fs + second_strength - 520, 0);
        head.source = cs_rule;
      }
    }
  }
  // Nothing is offered without an open rest or without a head, for instance when a syllable has no
  // single character to build from.
  if (comment.empty() || head.text.empty()) return;
  const std::int32_t t3 = best_single_char_strength(sc, 2);
  // The third syllable's best character adds its share: a head of 800 with t3 = 200 gives 800 +
  // 220 + 384 = 1404.
  const std::int32_t s = head.value + std::min((head.value + t3) / 4, 220) + 384;
  add_segment_candidate(sc, head.text, s, head.source, comment, head.has_dict_weight, head.dict_weight, 0, no_rules);
  remember_candidate_path_score(sc.services.segment_paths(), head.text, comment, s + 1020000);
}

}  // namespace kx
