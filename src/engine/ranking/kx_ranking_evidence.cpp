/*
 * Answers the ranking rules' questions about what backs a text: dictionary entries, user entries,
 * earlier choices and character classes. Most lookups read the cached exact entries of a key, scan
 * a limited number of them from the front, skip incomplete ones and compare trimmed text without
 * regard to ASCII case. An empty key or text gives a plain false, and the functions with output
 * parameters reset them before searching. The character tests at the end need no dictionary and
 * work on the text alone.
 */
#include "engine/ranking/kx_ranking_evidence.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

constexpr std::u16string_view kGrammarSingleChars =
    u"一上下不与且也了于仍从他会你先全再别去只可向和哪在地多大太她好如对将小少就已并很想我所才把挺新无是更最未极没的真给老而能被要让超较还这都非高";
constexpr std::u16string_view kPhraseInitialFunctionChars =
    u"不与也于仍从会先全再别又只可向和在多太对将少就很想才把挺无是更最未没真第给能被要让超较还都非高";
// None of these is in kPhraseInitialFunctionChars, so the combined test further down has to ask
// both sets.
constexpr std::u16string_view kPersonalPronounChars = u"你您我";
constexpr std::u16string_view kNumeralChars = u"一七万三两九二五亿兆八六十千四百零";

// One character of a text, tested by its first code unit against a set of
// single-unit characters.
bool one_char_in(std::u16string_view text, std::u16string_view set) {
  // Longer texts are refused before the set is searched, because only the first code unit is
  // looked at.
  if (text.empty() || count_text_units(text) != 1) return false;
  return set.find(text.front()) != std::u16string_view::npos;
}

// A stored list in the build lookup cache, else the provider's answer stored there.
bool cached_lookup(const TkxRankingServices& e, const std::u16string& tag, const std::u16string& key, bool exact,
                   TkxCandidateList& out) {
  out.clear();
  TkxStringMap<TkxCandidateList>& cache = e.lookup_memos().m_build_lookup_cache;
  // The tag keeps different kinds of lookup for the same key apart within the one cache.
  const std::u16string cache_key = tag + key;
  if (auto it = cache.find(cache_key); it != cache.end()) {
    out = it->second;
    // A stored empty list is a remembered miss, so the provider is not asked again for that key.
    return !out.empty();
  }
  // Dereferenced without a test: the caller must have made sure that a provider exists.
  TkxDictionaryProvider& provider = *e.provider;
  const bool found = exact ? provider.lookup_exact_full_pinyin(key, out) : provider.lookup(key, out);
  // Drops anything a failed lookup may have left, so that the miss is cached as an empty list.
  if (!found) out.clear();
  cache[cache_key] = out;
  return !out.empty();
}

}  // namespace

std::int32_t entry_weight(const TkxCandidate& entry) { return entry.stored_weight(); }

bool display_fuzzy_rules_active(const TkxRankingServices& e) {
  const TkxEngineConfig& config = e.mode;
  return config.fuzzy_pinyin_active();
}

bool is_user_choice(const TkxRankingServices& e, const std::u16string& text) {
  // Either sign is enough; the context bonus is asked for only when the text is not the latest
  // choice for the query.
  return e.is_latest_query_choice(text) || e.context_query_latest_choice_bonus(text) > 0;
}

// The plain lookup is a fallback and not an addition: once the exact lookup succeeds its list is
// returned alone.
bool lookup_exact_or_plain_cached(const TkxRankingServices& e, const std::u16string& key, TkxCandidateList& out) {
  if (lookup_exact_display_cached(e, key, out)) return true;
  out.clear();
  if (!e.provider || key.empty()) return false;
  return cached_lookup(e, u"#lookup#", key, false, out);
}

bool exact_lookup_has_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (key.empty() || t.empty()) return false;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return false;
  // Only the first 16 entries count, so a text listed further down is treated as absent.
  const std::size_t n = std::min<std::size_t>(entries.size(), 16);
  for (std::size_t i = 0; i < n; ++i)
    if (entries[i].is_complete() && same_text_ascii_ci(trim_view(entries[i].text), t)) return true;
  return false;
}

// Asks whether a complete word of count characters is listed for the key, whatever its text; the
// first 12 entries are examined.
bool exact_lookup_has_length(const TkxRankingServices& e, const std::u16string& key, std::int32_t count) {
  if (key.empty() || count <= 0) return false;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return false;
  const std::size_t n = std::min<std::size_t>(entries.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string t = trim(entries[i].text);
    if (entries[i].is_complete() && !t.empty() && e.count_text_units(t) == count) return true;
  }
  return false;
}

// Returns the highest weight among the entries with this text and length. The result tells a real
// weight of 0 from no match, as weight is 0 in both cases.
bool best_exact_weight_for_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                                std::int32_t count, std::int32_t& weight) {
  weight = 0;
  const std::u16string t = trim(text);
  if (key.empty() || t.empty() || count <= 0) return false;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return false;
  bool found = false;
  const std::size_t n = std::min<std::size_t>(entries.size(), 16);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string_view et = trim_view(entries[i].text);
    if (!entries[i].is_complete() || !same_text_ascii_ci(et, t) || e.count_text_units(std::u16string(et)) != count)
      continue;
    const std::int32_t w = entry_weight(entries[i]);
    // The found flag lets the first match set the weight even when it is zero or negative.
    if (!found || w > weight) weight = w;
    found = true;
  }
  return found;
}

// Tells whether another listed text of the same length beats this one by more than margin. A text
// that is not among the examined entries is never called outweighed.
bool is_outweighed_exact_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text,
                              std::int32_t count, std::int32_t margin) {
  const std::u16string t = trim(text);
  if (key.empty() || t.empty() || count <= 0) return false;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return false;
  bool any = false, own_found = false;
  std::int32_t best = 0, own = 0;
  const std::size_t n = std::min<std::size_t>(entries.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string et = trim(entries[i].text);
    if (!entries[i].is_complete() || et.empty() || e.count_text_units(et) != count) continue;
    const std::int32_t w = entry_weight(entries[i]);
    // The text's own entries take part in best too, so with a margin of zero or more it cannot be
    // outweighed by itself.
    if (!any || w > best) best = w;
    any = true;
    if (same_text_ascii_ci(et, t)) {
      if (!own_found || w > own) own = w;
      own_found = true;
    }
  }
  // The comparison is strict: with own 100 and margin 400, a best of 500 is not enough and 501 is.
  // The 64-bit sum keeps a large margin from overflowing.
  return own_found && static_cast<std::int64_t>(best) > static_cast<std::int64_t>(own) + margin;
}

bool best_exact_span_word(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t start, std::int32_t count,
                          std::u16string& text, std::int32_t& weight) {
  text.clear();
  weight = 0;
  const std::u16string span = query_span_key(frame, start, count);
  if (!e.provider || span.empty()) return false;
  const TkxCandidateList& entries = exact_display_cached_entries(e, span);
  if (entries.empty()) return false;
  const std::size_t n = std::min<std::size_t>(entries.size(), 8);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string et = trim(entries[i].text);
    if (!entries[i].is_complete() || et.empty() || e.count_text_units(et) != count) continue;
    const std::int32_t w = entry_weight(entries[i]);
    // Starting from 0, this picks only entries with a positive weight, and the earlier entry keeps
    // a tie. The function can therefore return false although the span has listed words.
    if (w > weight) {
      weight = w;
      text = et;
    }
  }
  return !text.empty();
}

// Takes the provider itself and queries it directly, without the caches the other lookups use. A
// null provider gives false.
bool best_grammar_single_char_entry(TkxDictionaryProvider* provider, const std::u16string& key, std::u16string& text,
                                    std::int32_t& weight) {
  text.clear();
  weight = 0;
  if (!provider || key.empty()) return false;
  TkxCandidateList entries;
  if (!provider->lookup_exact_full_pinyin(key, entries)) return false;
  const std::size_t n = std::min<std::size_t>(entries.size(), 12);
  for (std::size_t i = 0; i < n; ++i) {
    const std::u16string et = trim(entries[i].text);
    if (!entries[i].is_complete() || !is_grammar_single_char(et)) continue;
    const std::int32_t w = entry_weight(entries[i]);
    if (w > weight) {
      weight = w;
      text = et;
    }
  }
  return !text.empty();
}

namespace {

// Shared test behind the two public variants, which differ only in whether user entries count as
// backing.
bool exact_backed_full(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& key,
                       const TkxCandidate& candidate, bool accept_user) {
  if (!e.provider || key.empty() || !candidate.is_complete()) return false;
  const std::u16string t = trim(candidate.text);
  if (t.empty()) return false;
  TkxDictionaryProvider& provider = *e.provider;
  // A base entry settles it at once, before any check of length or weight.
  if (provider.is_base_entry(key, t)) return true;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return false;
  // Unlike the other scans this one has no limit and goes through the whole list.
  for (const TkxCandidate& entry : entries) {
    const std::u16string et = trim(entry.text);
    if (!entry.is_complete() || !same_text_ascii_ci(et, t) || e.count_text_units(et) != frame.syllable_count) continue;
    // A rule entry needs a dictionary weight of at least 160; one with 159 gives no backing.
    if (entry.source == cs_rule && entry.has_dict_weight && entry.dict_weight >= 160) return true;
    // A user entry in the list is not enough by itself: the provider must confirm it for this key
    // and text.
    if (accept_user && entry.source == cs_user && provider.is_user_entry(key, t)) return true;
  }
  return false;
}

}  // namespace

bool is_exact_backed_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& key,
                                    const TkxCandidate& candidate) {
  return exact_backed_full(e, frame, key, candidate, true);
}

bool is_exact_backed_non_user_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame,
                                             const std::u16string& key, const TkxCandidate& candidate) {
  // The flag concerns the entries and not the candidate's own source, so a user candidate still
  // passes when a base entry or a strong rule entry has its text.
  return exact_backed_full(e, frame, key, candidate, false);
}

// Judges the candidate's own source first: it must be a rule candidate with a dictionary weight,
// of any size. After that it is enough that the text is among the listed exact entries.
bool is_exact_listed_full_candidate(const TkxRankingServices& e, TkxPageFrame& frame, const std::u16string& key,
                                    const TkxCandidate& candidate) {
  if (key.empty() || !candidate.is_complete() || candidate.source != cs_rule || !candidate.has_dict_weight)
    return false;
  const std::u16string t = trim(candidate.text);
  return !t.empty() && e.count_text_units(t) == frame.syllable_count && exact_lookup_has_text(e, key, t);
}

bool is_latest_query_choice_text(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text) {
  const std::u16string t = trim(text);
  if (!e.provider || key.empty() || t.empty()) return false;
  const std::u16string latest = e.get_query_latest_choice_text_cached(key);
  // An empty latest choice means there is nothing to match.
  return !latest.empty() && same_text_ascii_ci(latest, t);
}

// Starts from the score, lets the dictionary weight raise but not lower it, and adds 1000 for a
// user candidate. Score 300 with dictionary weight 500 from the user gives 1500.
std::int32_t candidate_rank_weight(const TkxRankingServices& e, const TkxCandidate& candidate) {
  std::int64_t weight = candidate.score;
  // While fuzzy rules are active, a candidate with a positive fuzzy cost does not get its
  // dictionary weight, so the example above would give 1300.
  if (candidate.has_dict_weight && (!display_fuzzy_rules_active(e) || candidate.fuzzy_cost <= 0))
    weight = std::max<std::int64_t>(weight, candidate.dict_weight);
  if (candidate.source == cs_user) weight += 1000;
  // The sum is kept in 64 bits and capped here, so the user bonus cannot wrap a score near the
  // 32-bit limit.
  return static_cast<std::int32_t>(std::min<std::int64_t>(weight, INT32_MAX));
}

// Complete alone does not suffice: the trimmed text must also have one character for each syllable
// of the query.
bool is_full_length_complete(const TkxRankingServices& e, const TkxPageFrame& frame, const TkxCandidate& candidate) {
  const std::u16string t = trim(candidate.text);
  return candidate.is_complete() && !t.empty() && e.count_text_units(t) == frame.syllable_count;
}

bool typed_with_apostrophe(const TkxRankingServices& e) {
  // Either place is enough, the composition text or the key of the last lookup.
  return e.composition.m_composition_text.find(u'\'') != std::u16string::npos ||
         e.last_lookup.m_last_lookup_key.find(u'\'') != std::u16string::npos;
}

bool is_grammar_single_char(std::u16string_view text) { return one_char_in(text, kGrammarSingleChars); }
bool is_phrase_initial_function_char(std::u16string_view text) {
  return one_char_in(text, kPhraseInitialFunctionChars);
}
bool is_personal_pronoun_char(std::u16string_view text) { return one_char_in(text, kPersonalPronounChars); }
bool is_pronoun_or_zui_char(std::u16string_view text) {
  return is_personal_pronoun_char(text) || (count_text_units(text) == 1 && text == u"最");
}
bool is_phrase_initial_function_or_pronoun_char(std::u16string_view text) {
  return is_phrase_initial_function_char(text) || is_personal_pronoun_char(text);
}

bool is_numeral_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  // Without this an empty text would pass the loop and count as a numeral.
  if (t.empty()) return false;
  // Every numeral is one code unit, so a surrogate never matches.
  for (char16_t c : t)
    if (kNumeralChars.find(c) == std::u16string_view::npos) return false;
  return true;
}

// Divides the text into n equal blocks, one for each character, and compares each with the first.
// 天天 gives two blocks of one unit, which are equal.
bool is_reduplicated_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  const std::int32_t n = count_text_units(t);
  if (n < 2) return false;
  // n characters all equal to the first: the text is the first one n times.
  const std::size_t first = t.size() / static_cast<std::size_t>(n);
  // Characters of different widths can leave a remainder: five units for two characters give
  // blocks of 2, and 2 * 2 is not 5.
  if (first * static_cast<std::size_t>(n) != t.size()) return false;
  for (std::size_t i = first; i < t.size(); i += first)
    if (t.compare(i, first, t, 0, first) != 0) return false;
  // Equal blocks prove repetition only if a block is itself one whole character.
  return count_text_units(std::u16string_view(t).substr(0, first)) == 1;
}

}  // namespace kx
