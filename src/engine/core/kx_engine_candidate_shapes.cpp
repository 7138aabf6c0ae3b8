// Candidate shape tests.
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <array>
#include <string>

#include "common/kx_text.h"
#include "engine/core/kx_engine_context_bonuses.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"

namespace kx {
namespace {

// Runtime-made candidates carry no mark of their own, so they are recognised by shape and text:
// rule source, no comment, no dictionary weight, and the same text apart from ASCII case. An empty
// runtime text matches nothing, which also keeps an empty candidate from matching it.
bool is_runtime_candidate_of(const std::u16string& runtime_text, const TkxCandidate& candidate) {
  return !runtime_text.empty() && candidate.source == cs_rule && candidate.comment.empty() &&
         !candidate.has_dict_weight && same_text_ascii_ci(candidate.text, runtime_text);
}

// Second characters of a reduplication-like pair: measure words and
// particles that follow a verb or a numeral (一下, 几个, 看吧 ...).
constexpr std::array<char16_t, 20> kClassifierSeconds = {
    0x4E0B, 0x4E2A, 0x4E9B, 0x4F4D, 0x5417, 0x5427, 0x5462, 0x56DE, 0x58F0, 0x5929,
    0x5E74, 0x6708, 0x6B21, 0x70B9, 0x773C, 0x79CD, 0x8FB9, 0x904D, 0x91CC, 0x9762,
};

// One particle with its character in both scripts; the two differ only in the rows for zhe and ma.
struct TkxParticleRow {
  const char16_t* syllable;
  const char16_t* simplified;
  const char16_t* traditional;
};

// Tried in this order: a longer syllable before the "a" it ends with.
constexpr TkxParticleRow kParticles[] = {
    {u"zhe", u"\u7740", u"\u8457"}, {u"de", u"\u7684", u"\u7684"}, {u"le", u"\u4E86", u"\u4E86"},
    {u"la", u"\u5566", u"\u5566"},  {u"ba", u"\u5427", u"\u5427"}, {u"ma", u"\u5417", u"\u55CE"},
    {u"a", u"\u554A", u"\u554A"},
};

}  // namespace

bool is_runtime_pattern_candidate(const TkxEngineState& e, const TkxCandidate& candidate) {
  return is_runtime_candidate_of(e.long_search.m_runtime_common_pattern_text, candidate);
}

bool is_runtime_chain_candidate(const TkxEngineState& e, const TkxCandidate& candidate) {
  return is_runtime_candidate_of(e.long_search.m_runtime_chain_text, candidate);
}

bool is_runtime_redup_candidate(const TkxEngineState& e, const TkxCandidate& candidate) {
  return is_runtime_candidate_of(e.long_search.m_runtime_redup_text, candidate);
}

// Works on the search record alone, for use where no engine state is at hand. It compares the same
// three texts as runtime_candidate_kind but doesn't say which one matched.
bool is_runtime_made_candidate(const TkxLongSearchRuntime& runtime, const TkxCandidate& candidate) {
  return is_runtime_candidate_of(runtime.m_runtime_chain_text, candidate) ||
         is_runtime_candidate_of(runtime.m_runtime_common_pattern_text, candidate) ||
         is_runtime_candidate_of(runtime.m_runtime_redup_text, candidate);
}

// The order settles ties: a text that is both the chain and the pattern result is reported as
// chain. An empty result means the candidate is none of the three, and other methods here test for
// exactly that.
std::u16string runtime_candidate_kind(const TkxEngineState& e, const TkxCandidate& candidate) {
  if (is_runtime_chain_candidate(e, candidate)) return u"chain";
  if (is_runtime_pattern_candidate(e, candidate)) return u"pattern";
  if (is_runtime_redup_candidate(e, candidate)) return u"redup";
  return {};
}

// Finds by exclusion long candidates joined from several segments: no comment, no dictionary
// weight, not from the user, not runtime-made. The remaining candidate needs at least five text
// units and a path of two or more segments, so a four-character text fails whatever its path.
bool is_long_constructed_path_candidate(TkxEngineState& e, const TkxCandidate& candidate) {
  if (!candidate.comment.empty() || candidate.has_dict_weight || candidate.source == cs_user) return false;
  if (!runtime_candidate_kind(e, candidate).empty()) return false;
  if (count_text_units(e, candidate.text) < 5) return false;
  return count_path_segments(get_candidate_segment_path(e, candidate, -1)) >= 2;
}

// Needs exactly two units after trimming. 看看 passes because its halves are equal and 一下 because
// its second character is in the table; 下一 fails, since the first character is never looked up
// there.
bool is_redup_or_classifier_pair(TkxEngineState& e, const std::u16string& text) {
  const TkxStringArray chars = split_text_units(e, trim(text));
  if (chars.size() != 2) return false;
  if (chars[0] == chars[1]) return true;
  return std::find(kClassifierSeconds.begin(), kClassifierSeconds.end(), chars[1][0]) != kClassifierSeconds.end();
}

// Answers two questions: the return value says whether the character can be read as the key, and
// strong whether it is also a prominent choice for it. The cache holds both as one number: 0 for
// no match, 1 for a weak match, 2 for a strong one. The early return for a missing provider or
// unsuitable input stores nothing.
bool single_char_matches_key(TkxEngineState& e, const std::u16string& key, const std::u16string& character,
                             bool& strong) {
  strong = false;
  const std::u16string k = trim(key);
  const std::u16string ch = trim(character);
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  if (!provider || k.empty() || ch.empty() || count_text_units(e, ch) != 1) return false;
  const std::u16string normalized = normalize_lookup_key(k);
  const std::u16string cache_key = normalized + u'\t' + ch;
  auto& cache = e.lookup_caches.m_lookup_single_char_match_cache;
  if (auto it = cache.find(cache_key); it != cache.end()) {
    strong = it->second == 2;
    return it->second > 0;
  }
  // The provider's reading test alone decides on a match; the list below only grades its strength.
  if (!provider->single_char_matches_pinyin(k, ch)) {
    cache[cache_key] = 0;
    return false;
  }
  // The prefix keeps these lists apart from entries stored in the same cache under a plain key.
  const std::u16string list_key = u"#singlelookup#" + normalized;
  auto list_it = e.lookup_caches.m_build_lookup_cache.find(list_key);
  if (list_it == e.lookup_caches.m_build_lookup_cache.end()) {
    TkxCandidateList list;
    // A failed lookup is stored as an empty list, so it isn't repeated for this key and its
    // characters come out as weak matches.
    if (!provider->lookup(k, list)) list.clear();
    list_it = e.lookup_caches.m_build_lookup_cache.emplace(list_key, std::move(list)).first;
  }
  const TkxCandidateList& list = list_it->second;
  std::int64_t lead = 0;
  std::int32_t rank = 0;
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    // Longer entries are skipped before the rank is raised, so rank counts single characters only.
    if (count_text_units(e, text) != 1) continue;
    const std::int64_t weight = c.stored_weight();
    ++rank;
    // The lead is the first single character's weight, replaced for as long as it isn't positive.
    // With a lead of 1000, a character ranked sixth needs a weight of 850 to be strong; one ranked
    // third needs only 120.
    if (rank == 1 || lead <= 0) lead = weight;
    if (same_text_ascii_ci(text, ch)) {
      // Strong: a well-weighted character near the top, or close to the lead.
      strong = weight >= 120 && (rank <= 4 || lead <= 0 || weight * 100 >= lead * 85);
      cache[cache_key] = strong ? 2 : 1;
      return true;
    }
  }
  // The provider's reading test alone makes it a match.
  cache[cache_key] = 1;
  return true;
}

// True when each character fits the syllable at its position and at least one fits only weakly.
// For two syllables, strong plus weak gives true, strong plus strong gives false, and one misfit
// gives false at once.
bool is_weak_char_by_char_match(TkxEngineState& e, const std::u16string& query, const TkxCandidate& candidate) {
  if (!candidate.comment.empty()) return false;
  std::u16string key = normalize_lookup_key(query);
  // An empty query falls back to the text being composed.
  if (key.empty()) key = normalize_lookup_key(e.composition.m_composition_text);
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, false);
  if (syllables.size() < 2) return false;
  const TkxStringArray chars = split_text_units(e, trim(candidate.text));
  if (chars.size() != syllables.size()) return false;
  bool any_weak = false;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    bool strong = false;
    if (!single_char_matches_key(e, syllables[i].text, chars[i], strong)) return false;
    any_weak = any_weak || !strong;
  }
  return any_weak;
}

// Tells a word put together from single characters from one that stands on its own. The exits for
// deliberate user choices come first, because the low-weight user branch further down would
// otherwise accept such words.
bool is_char_composed_candidate(TkxEngineState& e, const std::u16string& query, const TkxCandidate& candidate) {
  if (!candidate.comment.empty()) return false;
  std::u16string key = normalize_lookup_key(query);
  if (key.empty()) key = normalize_lookup_key(e.composition.m_composition_text);
  if (key.empty()) return false;
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, false);
  if (syllables.size() < 2) return false;
  if (candidate.source == cs_user && e.dictionary.m_dictionary) {
    // A word the user chose for this key is meant, not composed.
    if (is_latest_query_choice(e, candidate.text)) return false;
    if (e.dictionary.m_dictionary->get_query_choice_bonus(key, candidate.text) >= 200) return false;
  }
  // A single one-letter syllable, such as a, rules the whole query out.
  for (const TkxPinyinSyllable& s : syllables)
    if (trim(s.text).size() <= 1) return false;
  // A user entry of weight 8 or less counts as composed once every character fits, strong or weak.
  // With a differing character count it falls through to the tests below.
  if (candidate.source == cs_user && candidate.stored_weight() <= 8) {
    const TkxStringArray chars = split_text_units(e, trim(candidate.text));
    if (chars.size() == syllables.size()) {
      for (std::size_t i = 0; i < chars.size(); ++i) {
        bool strong = false;
        if (!single_char_matches_key(e, syllables[i].text, chars[i], strong)) return false;
      }
      return true;
    }
  }
  if (candidate.has_dict_weight) return false;
  return is_weak_char_by_char_match(e, key, candidate);
}

// Looks in the working list for a rival of two or more units that has a dictionary weight, or
// comes from a rule without being runtime-made. Entries with the given text, ignoring ASCII case,
// don't count as rivals.
bool has_other_weighted_phrase_candidate(TkxEngineState& e, const std::u16string& text) {
  for (const TkxCandidate& c : e.candidates.working_list()) {
    if (!c.comment.empty() || c.text.empty() || same_text_ascii_ci(c.text, text)) continue;
    if (count_text_units(e, c.text) < 2) continue;
    if (c.has_dict_weight || (c.source == cs_rule && runtime_candidate_kind(e, c).empty())) return true;
  }
  return false;
}

// Splits a query such as kanla into head kan and particle la. All three outputs are cleared first
// and filled only on success, so they are empty after a false return.
bool split_trailing_particle(TkxEngineState& e, const std::u16string& query, std::u16string& particle_key,
                             std::u16string& particle_char, std::u16string& head_key) {
  particle_key.clear();
  particle_char.clear();
  head_key.clear();
  const std::u16string key = normalize_lookup_key(query);
  if (key.empty()) return false;
  const bool traditional = e.settings.m_config.traditional_script();
  for (const TkxParticleRow& row : kParticles) {
    const std::u16string syllable = row.syllable;
    // The key must be longer than the particle, so de alone isn't split.
    if (key.size() <= syllable.size()) continue;
    if (!same_text_ascii_ci(std::u16string_view(key).substr(key.size() - syllable.size()), syllable)) continue;
    const std::u16string head = key.substr(0, key.size() - syllable.size());
    // A head that isn't full pinyin rejects only this row; a later, shorter particle may still
    // fit.
    if (head.empty() || !is_full_pinyin_key(e, head)) continue;
    head_key = head;
    particle_key = syllable;
    particle_char = traditional ? row.traditional : row.simplified;
    return true;
  }
  return false;
}

// Splits a three-syllable query into one character plus a two-character word, using the first
// stored text whose two parts are both base entries. Both keys are filled before the search, so
// after a false return they may be set while head_text is empty and split_position is 0.
bool split_short_three_exact_pair(TkxEngineState& e, const std::u16string& query, std::int32_t syllable_count,
                                  std::u16string& head_key, std::u16string& head_text, std::u16string& tail_key,
                                  std::int32_t& split_position) {
  head_key.clear();
  head_text.clear();
  tail_key.clear();
  split_position = 0;
  const std::u16string key = normalize_lookup_key(query);
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  // The stored texts belong to one query, so another key must not use them.
  if (!provider || syllable_count != 3 || key != e.short_query.m_short_three_exact_pair_query) return false;
  const TkxPinyinParseResult syllables = split_query_syllables(e, key, false);
  if (syllables.size() != 3) return false;
  head_key = normalize_lookup_key(syllables[0].text);
  tail_key = normalize_lookup_key(syllables[1].text) + normalize_lookup_key(syllables[2].text);
  for (const std::u16string& text : e.short_query.m_short_three_exact_pair_texts) {
    if (text.size() != 3) continue;
    const std::u16string first = text.substr(0, 1);
    // For a text ABC, A must be a base entry under the first syllable and BC under the other two
    // joined.
    if (!provider->is_base_entry(head_key, first) || !provider->is_base_entry(tail_key, text.substr(1))) continue;
    head_text = first;
    // The tail starts at the second character, counting from 1.
    split_position = 2;
    return true;
  }
  return false;
}

// Builds one bracketed line of name=value pairs. The candidate's score and dictionary weight are
// printed as stored, while ranks, bonuses and layer are worked out at the time of the call.
std::u16string format_top_candidate_debug(TkxEngineState& e, const TkxCandidate& candidate) {
  const bool partial = !candidate.comment.empty();
  std::int32_t query_bonus = query_choice_bonus(e, candidate.text);
  std::int32_t session_bonus = session_text_bonus(e, candidate.text);
  // A candidate with a comment is partial and shows half of these two bonuses, rounded toward
  // zero: 5 becomes 2. The context values below are printed in full.
  if (partial) {
    query_bonus /= 2;
    session_bonus /= 2;
  }
  auto num = [](std::int64_t v) { return int_to_text(v); };
  std::u16string out = u"top=[" + candidate.text;
  out += u" src=" + num(static_cast<std::int32_t>(candidate.source));
  out += u" score=" + num(candidate.score);
  out += u" rank=" + num(candidate_rank_score(e, candidate));
  out += u" ctx=" + num(context_bonus(e, candidate.text));
  out += u" text_ctx=" + num(text_context_bonus(e, candidate.text));
  out += u" phr_ctx=" + num(phrase_context_bonus(e, candidate.text));
  out += u" spath_ctx=" + num(segment_path_context_bonus(e, candidate));
  out += u" qctx=" + num(context_query_choice_bonus(e, candidate.text));
  out += u" qctxl=" + num(context_query_latest_choice_bonus(e, candidate.text));
  out += u" qsess=" + num(query_bonus);
  out += u" sess=" + num(session_bonus);
  out += u" layer=" + num(candidate_layer(e, candidate));
  out += u" path_conf=" + num(path_confidence_level(e, candidate));
  out += u" path_score=" + num(candidate_path_confidence(e, candidate));
  out += u" partial=" + num(partial ? 1 : 0);
  out += u" dw=" + num(candidate.dict_weight);
  out += u" rt=" + runtime_candidate_kind(e, candidate) + u"]";
  return out;
}

}  // namespace kx
