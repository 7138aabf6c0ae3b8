/*
 * Answers dictionary lookups through a tagged cache and builds the entry and key tests on top of
 * them. The public lookup helpers all go through cached_lookup, which copies a stored list or asks
 * the provider, and keeps the hit, miss and time counters of the context. The exact-entry tests
 * use the same exact cache entries, so asking several of them about one key costs one provider
 * call. The tail tests need no dictionary entries: they split the key again, some with a letter
 * added, and look at the syllables.
 */
#include "engine/lookup/kx_lookup_partials_support.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_rank_score.h"

namespace kx {
namespace {

// A cache set in the context wins over the engine's own map. The result is a reference, so new
// entries land in the map that was chosen.
TkxStringMap<TkxCandidateList>& build_cache(TkxCandidateBuildContext& ctx) {
  return ctx.build_lookup_cache ? *ctx.build_lookup_cache : ctx.engine->lookup_caches.m_build_lookup_cache;
}

// Each kind has its own provider call and its own cache tag, so one key can hold up to three
// different lists.
enum class TkxLookupKind { plain, exact, prefix };

// One provider lookup through the build's tagged cache; a failed lookup is
// stored as an empty list so that it is asked only once.
bool cached_lookup(TkxCandidateBuildContext& ctx, TkxLookupKind kind, const std::u16string& key,
                   TkxCandidateList& out) {
  // Cleared before the early return, so a caller that reuses its list never sees results of an
  // earlier key.
  out.clear();
  TkxEngineState& e = *ctx.engine;
  // This stands before the cache search: without a provider even a stored key answers false, and
  // neither counter moves.
  if (!e.dictionary.m_dictionary || key.empty()) return false;
  const char16_t* tag = kind == TkxLookupKind::plain ? u"#lookup#" : kind == TkxLookupKind::exact ? u"#exact#" : u"#prefix#";
  const std::u16string cache_key = tag + key;
  auto& cache = build_cache(ctx);
  if (auto it = cache.find(cache_key); it != cache.end()) {
    ++ctx.cache_hits;
    out = it->second;
    return !out.empty();
  }
  ++ctx.cache_misses;
  const std::uint64_t begin = lookup_tick();
  TkxCandidateList list;
  bool found = false;
  switch (kind) {
    case TkxLookupKind::plain: found = e.dictionary.m_dictionary->lookup(key, list); break;
    case TkxLookupKind::exact: found = e.dictionary.m_dictionary->lookup_exact_full_pinyin(key, list); break;
    case TkxLookupKind::prefix: found = e.dictionary.m_dictionary->lookup_full_pinyin_prefix(key, list); break;
  }
  ctx.provider_ms += lookup_tick() - begin;
  // Whatever the provider wrote before answering false is dropped, so the stored list and the
  // later hits agree with this answer.
  if (!found) list.clear();
  // The copy has to come before the move into the cache; the other way round the caller would get
  // a moved-from list.
  out = list;
  cache[cache_key] = std::move(list);
  return !out.empty();
}

bool is_high_surrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool is_low_surrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// The larger of the two numbers, with dict_weight counting only when its flag is set: score 500
// with weight 900 gives 900, with weight 400 it stays 500.
std::int32_t entry_weight(const TkxCandidate& c) {
  return c.has_dict_weight && c.dict_weight > c.score ? c.dict_weight : c.score;
}

// The syllables of the lookup key (standard parse), each normalised.
TkxStringArray key_syllable_texts(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxStringArray out;
  for (const TkxPinyinSyllable& s : split_query_syllables(*ctx.engine, key, false))
    out.push_back(normalize_lookup_key(s.text));
  return out;
}

// An exact entry of n characters for the key; strong asks for a base or user
// entry weighing at least 700.
bool has_exact_entry_of_length(TkxCandidateBuildContext& ctx, const std::u16string& key, std::int32_t n,
                               bool strong) {
  TkxEngineState& e = *ctx.engine;
  if (!e.dictionary.m_dictionary || key.empty() || n <= 0 || !is_full_pinyin_key(e, key)) return false;
  TkxCandidateList list;
  if (!lookup_exact_candidates_cached(ctx, key, list)) return false;
  for (const TkxCandidate& c : list) {
    // An entry with a comment does not count as a complete entry, whatever its length.
    if (!trim(c.comment).empty()) continue;
    const std::u16string text = trim(c.text);
    if (text.empty() || count_text_units(e, text) != n) continue;
    if (!strong) return true;
    // Goes on to the next entry instead of giving up, as a later one may be heavy enough; 700
    // itself passes and 699 does not.
    if (entry_weight(c) < 700) continue;
    if (c.source == cs_user || e.dictionary.m_dictionary->is_base_entry(key, text) || e.dictionary.m_dictionary->is_user_entry(key, text))
      return true;
  }
  return false;
}

}  // namespace

bool lookup_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key, TkxCandidateList& out) {
  return cached_lookup(ctx, TkxLookupKind::plain, key, out);
}

bool lookup_exact_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    TkxCandidateList& out) {
  return cached_lookup(ctx, TkxLookupKind::exact, key, out);
}

bool lookup_exact_full_pinyin_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     TkxCandidateList& out) {
  return cached_lookup(ctx, TkxLookupKind::exact, key, out);
}

bool lookup_prefix_candidates_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     TkxCandidateList& out) {
  return cached_lookup(ctx, TkxLookupKind::prefix, key, out);
}

std::int32_t count_code_points(std::u16string_view text) {
  std::int32_t n = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A pair is skipped as a whole, so U+20000 with its two units counts one. A surrogate without
    // its partner still counts as one character, and the bound check keeps a trailing one from
    // reading past the end.
    if (is_high_surrogate(text[i]) && i + 1 < text.size() && is_low_surrogate(text[i + 1])) ++i;
    ++n;
  }
  return n;
}

bool is_single_code_point_text(std::u16string_view text) {
  const std::u16string t = trim(text);
  return !t.empty() && count_code_points(t) == 1;
}

bool is_single_cjk_candidate(const TkxCandidate& candidate) {
  const std::u16string t = trim(candidate.text);
  // The size is in UTF-16 units, so a character stored as a surrogate pair has size 2 and fails
  // here, although is_single_code_point_text accepts it.
  return t.size() == 1 && t[0] >= 0x4E00 && t[0] <= 0x9FFF;
}

bool is_strong_single_cjk_candidate(const TkxCandidate& candidate) {
  if (!is_single_cjk_candidate(candidate)) return false;
  // Unlike entry_weight, a present dict_weight replaces the score even when it is lower: weight 90
  // with score 500 is not strong.
  return (candidate.has_dict_weight ? candidate.dict_weight : candidate.score) >= 120;
}

std::int32_t direction_compound_bonus(std::u16string_view text) {
  static constexpr std::u16string_view directions = u"东南西北上下左右前后里外内中旁";
  static constexpr std::u16string_view sides = u"边面方头侧部";
  const std::u16string t = trim(text);
  // The length check protects both index reads below. 上面 has its first character in one set and
  // its second in the other and gets 180; 上去 fails on the second.
  if (t.size() != 2) return 0;
  return directions.find(t[0]) != std::u16string_view::npos && sides.find(t[1]) != std::u16string_view::npos ? 180
                                                                                                            : 0;
}

bool has_exact_complete_entry(TkxCandidateBuildContext& ctx) {
  return has_exact_entry_of_length(ctx, ctx.lookup_key, ctx.syllable_count, false);
}

bool has_strong_exact_complete_entry(TkxCandidateBuildContext& ctx) {
  return has_exact_entry_of_length(ctx, ctx.lookup_key, ctx.syllable_count, true);
}

bool has_strong_exact_suffix_word(TkxCandidateBuildContext& ctx, std::int32_t n) {
  if (n <= 0 || !is_full_pinyin_key(*ctx.engine, ctx.lookup_key)) return false;
  const TkxStringArray syllables = key_syllable_texts(ctx, ctx.lookup_key);
  // Without this check the unsigned subtraction below would wrap round for a key with fewer than n
  // syllables. For nihaoma and n = 2 the loop starts at index 1 and joins hao and ma to haoma.
  if (static_cast<std::int32_t>(syllables.size()) < n) return false;
  std::u16string suffix;
  for (std::size_t i = syllables.size() - static_cast<std::size_t>(n); i < syllables.size(); ++i) suffix += syllables[i];
  return has_exact_entry_of_length(ctx, suffix, n, true);
}

bool last_syllable_extends_in_place(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  const TkxPinyinParseResult parse = split_query_syllables(*ctx.engine, normalize_lookup_key(key), false);
  if (parse.empty()) return false;
  const std::u16string last = ascii_lower(parse.back().text);
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (is_pinyin_syllable(last + letter)) return true;
  return false;
}

bool key_has_extendable_tail_cached(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                    std::int32_t syllable_count) {
  const std::u16string k = normalize_lookup_key(key);
  if (k.empty() || syllable_count <= 3) return false;
  TkxEngineState& e = *ctx.engine;
  // The caller's count must match the parse of the normalised key, otherwise the comparison in the
  // loop would be against a wrong base.
  if (count_key_syllables(e, k, false) != syllable_count) return false;
  // For womenzoulu the count is 4, and womenzoulun still has 4 syllables, so the tail can grow.
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (count_key_syllables(e, k + letter, false) == syllable_count) return true;
  return false;
}

bool current_key_has_open_tail(TkxCandidateBuildContext& ctx) {
  if (ctx.has_initial_tail) return true;
  TkxEngineState& e = *ctx.engine;
  const std::u16string k = normalize_lookup_key(ctx.lookup_key);
  const TkxPinyinParseResult parse = split_query_syllables(e, k, false);
  if (parse.empty()) return false;
  // A bare initial is open only behind at least one other syllable; a key that is a single initial
  // goes on to the letter test.
  if (is_pinyin_initial(parse.back().text) && parse.size() > 1) return true;
  // A last syllable of three or more letters counts as closed without trying letters, so
  // womenzoushang answers false here.
  if (parse.back().text.size() > 2) return false;
  const std::int32_t n = static_cast<std::int32_t>(parse.size());
  for (char16_t letter = u'a'; letter <= u'z'; ++letter)
    if (count_key_syllables(e, k + letter, false) == n) return true;
  return false;
}

}  // namespace kx
