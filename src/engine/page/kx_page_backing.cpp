/*
 * Weighs a candidate's text against the typed key by searching for dictionary, user, pair and
 * particle evidence. The reject tests first let through the rows outside their range of syllables,
 * then try one kind of support after another, and call a row weak when these run out. Most of the
 * support comes from one move: cut a known tail off both key and text, then ask whether the
 * remaining head is an entry of the remaining key. The key and its parse come from the frame,
 * while the provider, script mode and lookup caches come from the services, so equal text can be
 * judged differently once the user has learned an entry.
 */
#include "engine/page/kx_page_backing.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_window_support.h"
#include "input/kx_pinyin_parser.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_pair_evidence.h"

namespace kx {
namespace {

bool traditional(const TkxPageServices& e) { return e.mode.traditional_script(); }

// An exact entry of the key, or a user entry of it.
bool is_exact_or_user_entry(const TkxPageServices& e, const std::u16string& key, const std::u16string& text) {
  if (key.empty() || text.empty()) return false;
  // The exact lookup needs no provider check here; the provider is asked about user entries only
  // after the lookup has missed, and a null provider then counts as no entry.
  if (exact_lookup_has_text(e, key, text)) return true;
  return e.provider && e.provider->is_user_entry(key, text);
}

// ... and a base entry too.
bool is_exact_base_or_user_entry(const TkxPageServices& e, const std::u16string& key, const std::u16string& text) {
  if (key.empty() || text.empty()) return false;
  if (is_exact_or_user_entry(e, key, text)) return true;
  return e.provider && e.provider->is_base_entry(key, text);
}

// The provider's prefix entries of the key, through the lookup's tagged
// cache: the page pools ask this of every row.
bool prefix_entries_cached(const TkxPageServices& e, const std::u16string& key, TkxCandidateList& out) {
  // The caller must have checked e.provider, since a cache miss dereferences it. The out list is
  // emptied first, so a false result leaves no rows of an earlier call behind.
  out.clear();
  TkxStringMap<TkxCandidateList>& cache = e.lookup_memos().m_build_lookup_cache;
  // The tag keeps these prefix lists apart from anything the same map holds under the bare key;
  // without it a prefix result could be read back as another kind of lookup.
  const std::u16string tag = u"#prefix#" + key;
  if (auto it = cache.find(tag); it != cache.end()) {
    out = it->second;
    return !out.empty();
  }
  // A failed lookup is stored as an empty list too, so a key without prefix entries costs the
  // provider one question and later rows get false straight from the cache.
  if (!e.provider->lookup_full_pinyin_prefix(key, out)) out.clear();
  cache[tag] = out;
  return !out.empty();
}

// Tells whether a text of n characters may be backed by a prefix entry. Up to three syllables the
// counts must agree, and at four syllables three characters are wanted: (3, 3) and (4, 3) pass,
// while (4, 4), (3, 2) and (5, 5) fail. A four-character text of a four-syllable key relies on the
// pair evidence instead.
bool is_prefix_lookup_length_match(const TkxPageFrame& frame, std::int32_t n) {
  const std::int32_t s = frame.syllable_count;
  if (n <= 0 || s <= 0) return false;
  return (s <= 3 && s == n) || (s == 4 && n == 3);
}

bool is_backed_short_complete_text(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                   const std::u16string& t) {
  TkxDictionaryProvider* provider = e.provider;
  const std::u16string& q = frame.query_key;
  if (!provider || q.empty() || t.empty()) return false;
  // The checks run from the whole-key entries to the composed evidence, and the first hit ends the
  // search. The prefix list comes last because it has to be walked entry by entry.
  if (exact_lookup_has_text(e, q, t)) return true;
  if (provider->is_user_entry(q, t)) return true;
  const std::int32_t n = e.count_text_units(t);
  // Pair evidence is asked for only when the syllable count, the parse and the text all say four,
  // so that two halves of two characters can line up with the key. The path and evidence outputs
  // are dropped; the yes or no answer is enough here.
  if (frame.syllable_count == 4 && frame.query_parse.size() == 4 && c.is_complete() && n == 4) {
    std::u16string path;
    std::int32_t evidence = 0;
    if (e.get_four_syllable_pair_evidence(q, t, path, evidence)) return true;
    if (e.get_four_syllable_particle_pair_evidence(q, t, path, evidence)) return true;
    if (is_top_word_pair_text(e, frame, t)) return true;
  }
  // An incomplete prefix entry does not count as backing, and the comparison ignores outer spaces
  // and ASCII case on the entry's side.
  if (c.is_complete() && is_prefix_lookup_length_match(frame, n)) {
    TkxCandidateList entries;
    if (prefix_entries_cached(e, q, entries))
      for (const TkxCandidate& entry : entries)
        if (entry.is_complete() && same_text_ascii_ci(trim_view(entry.text), t)) return true;
  }
  return false;
}

// The key ends in tail_key, the text in tail_chars, and the rest of the text
// is an exact or user entry of the rest of the key.
bool is_backed_head_plus_tail_pattern(const TkxPageServices& e, TkxPageFrame& frame, const std::u16string& tail_key,
                                      const std::u16string& tail_chars, const std::u16string& text) {
  // For the key tadema with the tail ma and 吗, the text 他的吗 is cut into 他的 and 吗, and 他的 must be
  // an entry of tade. The tail is matched by letters and not by syllables, so a key ending in ma
  // also ends in a; the tail character and the head lookup then decide.
  const std::u16string& q = frame.query_key;
  if (tail_key.size() >= q.size() || q.compare(q.size() - tail_key.size(), tail_key.size(), tail_key) != 0)
    return false;
  const TkxStringArray units = e.split_text_units(text);
  const std::int32_t a = e.count_text_units(tail_chars);
  const std::int32_t count = static_cast<std::int32_t>(units.size());
  // At least one character must remain for the head. With the size check on the key above, this
  // keeps both halves of the head lookup from being empty.
  if (a <= 0 || a >= count) return false;
  if (!same_text_ascii_ci(join_text_unit_range(units, count - a, a), tail_chars)) return false;
  const std::u16string head_key = q.substr(0, q.size() - tail_key.size());
  const std::u16string head_text = join_text_unit_range(units, 0, count - a);
  return is_exact_or_user_entry(e, head_key, head_text);
}

// Unlike the general tail test, the cut falls between 得 and 好, so 得 stays with the head: shuodehao
// with 说得好 asks for 说得 under shuode. Six letters and three characters are the least that leave
// something before dehao and 得好.
bool is_backed_dehao_tail(const TkxPageServices& e, TkxPageFrame& frame, const std::u16string& text) {
  const std::u16string& q = frame.query_key;
  if (q.size() < 6 || q.compare(q.size() - 5, 5, u"dehao") != 0) return false;
  const TkxStringArray units = e.split_text_units(text);
  if (units.size() <= 2 || units[units.size() - 2] != u"得" || units.back() != u"好") return false;
  const std::u16string head_key = q.substr(0, q.size() - 3);
  const std::u16string head_text = join_text_unit_range(units, 0, static_cast<std::int32_t>(units.size()) - 1);
  return is_exact_or_user_entry(e, head_key, head_text);
}

// Whole keys whose text is a particle pattern by itself, by key.
constexpr TkxSyllableChar kWholeKeyPatterns[] = {
    {u"dema", u"的吗", u"的嗎"},     {u"deba", u"的吧", u"的吧"}, {u"dele", u"的了", u"的了"},
    {u"dehao", u"得好", u"得好"},    {u"leba", u"了吧", u"了吧"}, {u"lema", u"了吗", u"了嗎"},
    {u"naer", u"哪儿", u"哪兒"},     {u"ner", u"哪儿", u"哪兒"},  {u"qunaer", u"去哪儿", u"去哪兒"},
    {u"qner", u"去哪儿", u"去哪兒"}, {u"nli", u"哪里", u"哪裡"},  {u"qnli", u"去哪里", u"去哪裡"},
};

}  // namespace

bool is_particle_pattern_text(const TkxPageServices& e, TkxPageFrame& frame, const std::u16string& text) {
  const std::u16string t = trim(text);
  // The pair test looks at the key and text as a whole and needs no tail, so it goes first. Each
  // later step is tried only when the ones before it found nothing.
  if (e.is_short_three_exact_pair_text(frame.query_key, t)) return true;
  const bool trad = traditional(e);
  // Only zhe and ma have a character that depends on the script. The pair must match the script in
  // use, so 吗 gets no backing from this list in traditional mode.
  const std::pair<const char16_t*, const char16_t*> tails[] = {{u"de", u"的"}, {u"zhe", trad ? u"著" : u"着"},
                                                               {u"la", u"啦"}, {u"ma", trad ? u"嗎" : u"吗"},
                                                               {u"ba", u"吧"}, {u"a", u"啊"}};
  for (const auto& [key, chars] : tails)
    if (is_backed_head_plus_tail_pattern(e, frame, key, chars, t)) return true;
  if (is_backed_dehao_tail(e, frame, t)) return true;
  // Here the key must equal a table key outright, which covers keys with no head to look up, such
  // as dema, and shortened ones such as qner. An empty pattern means that the key has no row, and
  // must not be compared with the text.
  const std::u16string pattern = syllable_table_char(kWholeKeyPatterns, frame.query_key, trad);
  return !pattern.empty() && same_text_ascii_ci(t, pattern);
}

bool is_unbacked_short_complete_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  // False means that the row stays, so a missing provider, an empty key, a key that is not full
  // pinyin or a count outside 3 to 4 never rejects a candidate.
  if (frame.syllable_count < 3 || frame.syllable_count > 4 || !e.provider || frame.query_key.empty() ||
      !e.is_full_pinyin_key(frame.query_key))
    return false;
  const std::u16string t = trim(c.text);
  if (!c.is_complete() || t.empty() || e.is_short_exact_lexicon_completion_text(frame.query_key, t)) return false;
  // Letters alone are the typed key or a word of it, never a composition:
  // the page keeps them (the typed-letters row is what a key without
  // readings shows).
  if (!has_non_ascii_char(t)) return false;
  // A sentence read through the fuzzy rules was backed by them; the checks
  // below read the key as typed.
  if (e.mode.fuzzy_pinyin_active() && c.fuzzy_cost > 0 && e.count_text_units(t) == frame.syllable_count) return false;
  // All of these can back a text whose length differs from the syllable count, so they must run
  // before the length test below.
  if (e.is_short_three_exact_pair_text(frame.query_key, t) || is_backed_short_complete_text(e, frame, c, t) ||
      is_particle_pattern_text(e, frame, t) || is_two_singles_plus_word_candidate(e, frame, c))
    return false;
  // A text of another length that got this far has no support left: 我们 for the three syllables of
  // womenhao is rejected here without trying the longer tails.
  if (e.count_text_units(t) != frame.syllable_count) return true;
  const bool trad = traditional(e);
  // These tails take two syllables at once, so the head may be shorter than the one-particle test
  // needs. For womendema, 我们的吗 is kept when women has the entry 我们, even if womende has no entry
  // 我们的.
  const std::pair<const char16_t*, const char16_t*> patterns[] = {{u"dema", trad ? u"的嗎" : u"的吗"},
                                                                  {u"deba", u"的吧"},
                                                                  {u"dele", u"的了"},
                                                                  {u"dehao", u"得好"},
                                                                  {u"leba", u"了吧"},
                                                                  {u"lema", trad ? u"了嗎" : u"了吗"}};
  for (const auto& [key, chars] : patterns)
    if (is_backed_head_plus_tail_pattern(e, frame, key, chars, t)) return false;
  return true;
}

// For xianzai with the comment anzai, the letters before the comment are xi. The first parsed
// syllable xian starts with them and leaves an, and both xi and an are syllables, so the single
// character is a valid reading of the shorter head.
bool is_first_syllable_resplit_partial(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  if (frame.query_parse.size() <= 1 || e.count_text_units(trim(c.text)) != 1) return false;
  const std::u16string k = normalize_lookup_key(trim_view(c.comment));
  const std::u16string& q = frame.query_key;
  const std::u16string f = normalize_lookup_key(frame.query_parse[0].text);
  // The comment must be a proper suffix of the key; a comment equal to the whole key would leave
  // no letters for the character to read.
  if (k.empty() || k.size() >= q.size() || q.compare(q.size() - k.size(), k.size(), k) != 0) return false;
  const std::u16string h = q.substr(0, q.size() - k.size());
  // At least two letters of the parsed syllable must remain after the head. A first syllable xia
  // with the head xi leaves only a, and is not taken as a re-split.
  if (f.size() < h.size() + 2 || f.compare(0, h.size(), h) != 0) return false;
  return is_pinyin_syllable(h) && is_pinyin_syllable(std::u16string_view(f).substr(h.size()));
}

bool is_overlong_partial_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  // A u/v variant head reads fewer letters than the standard parse gives it.
  // Letters alone (the typed-letters row, whose comment spells the whole key)
  // are no head of the key.
  if (u_v_variant_head_units(e, frame, c) > 0 || !has_non_ascii_char(trim_view(c.text)) ||
      is_first_syllable_resplit_partial(e, frame, c))
    return false;
  if (frame.syllable_count < 3 || frame.syllable_count > 6 || frame.query_key.empty() ||
      !e.is_full_pinyin_key(frame.query_key) || c.is_complete())
    return false;
  // The comment holds the pinyin still to be typed out, so its syllables are the ones the text
  // does not cover.
  const std::int32_t s =
      static_cast<std::int32_t>(e.split_query_syllables(normalize_lookup_key(trim_view(c.comment)), false).size());
  // A comment that gives no syllables says nothing about coverage, and the row is kept.
  if (s == 0) return false;
  // For womenhao, the comment menhao leaves 3 - 2 = 1 covered syllable, too few for the two
  // characters of 我们; the comment hao leaves 2, which is enough. A comment of three syllables
  // gives 0 and is rejected whatever the text.
  const std::int32_t covered = frame.syllable_count - s;
  return covered <= 0 || covered < count_text_units(trim_view(c.text));
}

bool is_particle_backed_three_char_text(const TkxPageServices& e, TkxPageFrame& frame, const TkxStringArray& chars) {
  if (chars.size() != 3) return false;
  const std::u16string head = chars[0] + chars[1];
  std::u16string particle_key, particle_char, head_key;
  // The first route splits the particle off the whole key and accepts it only when exactly two
  // syllables remain, to match the two characters of the head. Base entries count as backing here,
  // unlike in the head and tail tests above.
  if (e.split_trailing_particle(normalize_lookup_key(frame.query_key), particle_key, particle_char, head_key) &&
      !head_key.empty() && same_text_ascii_ci(chars[2], particle_char) && e.count_key_syllables(head_key, false) == 2 &&
      is_exact_base_or_user_entry(e, head_key, head))
    return true;
  // The second route reads the three parsed syllables instead, for keys where the split gave no
  // usable head. It needs all three, hence the size check before they are indexed.
  if (frame.query_parse.size() < 3) return false;
  const std::u16string k1 = normalize_lookup_key(frame.query_parse[0].text);
  const std::u16string k2 = normalize_lookup_key(frame.query_parse[1].text);
  const std::u16string k3 = normalize_lookup_key(frame.query_parse[2].text);
  // With 得好 at the end, the head lookup settles the answer either way; hao is not in the particle
  // list below, so falling through could not succeed.
  if (k2 == u"de" && k3 == u"hao" && chars[1] == u"得" && chars[2] == u"好")
    return is_exact_base_or_user_entry(e, k1 + k2, head);
  const char16_t* particle = nullptr;
  if (k3 == u"de") particle = u"的";
  if (k3 == u"le") particle = u"了";
  if (k3 == u"zhe") particle = traditional(e) ? u"著" : u"着";
  if (!particle || !same_text_ascii_ci(chars[2], particle)) return false;
  return is_exact_base_or_user_entry(e, k1 + k2, head);
}

bool has_stronger_two_char_exact_word(const TkxPageServices& e, const std::u16string& key, const std::u16string& pair) {
  const std::u16string p = trim(pair);
  TkxCandidateList entries;
  if (key.empty() || p.empty() || !lookup_exact_display_cached(e, key, entries)) return false;
  std::int32_t best = 0;
  // Only the front of the list is searched, so a heavier word beyond the sixteenth entry does not
  // count.
  const std::size_t n = std::min<std::size_t>(entries.size(), 16);
  for (std::size_t i = 0; i < n; ++i) {
    const TkxCandidate& entry = entries[i];
    const std::u16string t = trim(entry.text);
    if (!entry.is_complete() || t.empty() || e.count_text_units(t) != 2) continue;
    const std::int32_t w = entry_weight(entry);
    // The pair's own weight raises the bar only for entries after it. With the pair at 300, a
    // later word needs 540; with the pair absent or not reached yet, 240 is enough. The sum is
    // taken in 64 bits so that a weight near the top of the 32-bit range cannot wrap.
    if (same_text_ascii_ci(t, p)) {
      best = std::max(best, w);
    } else if (static_cast<std::int64_t>(w) >= static_cast<std::int64_t>(best) + 240) {
      return true;
    }
  }
  return false;
}

bool is_weak_three_char_composition(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c,
                                    std::int32_t index) {
  TkxDictionaryProvider* provider = e.provider;
  const std::u16string& q = frame.query_key;
  const std::u16string t = trim(c.text);
  if (!provider || frame.syllable_count != 3 || frame.query_parse.size() != 3 || q.empty() || !c.is_complete() ||
      t.empty() || e.count_text_units(t) != 3)
    return false;
  // A text that is an entry of the whole key is no composition. A user entry exempts the row only
  // when the row itself came from the user source.
  if (provider->is_base_entry(q, t) || (c.source == cs_user && provider->is_user_entry(q, t)) ||
      e.is_short_three_exact_pair_text(q, t))
    return false;
  const TkxStringArray chars = e.split_text_units(t);
  // This exemption must come before the path test, because 我们的 can also arrive with a path of one
  // character and two, and would be called weak there.
  if (chars.size() != 3 || is_particle_backed_three_char_text(e, frame, chars)) return false;
  const std::u16string path = display_candidate_segment_path(e, frame, c, index);
  // A path cut as 1 + 2 is enough by itself, with no lookup of either part. A 2 + 1 path, a path
  // of one piece or an empty path goes on to the tests below.
  if (count_path_segments(path) == 2) {
    const std::vector<std::u16string> segments = split_text(path, u'\u0003');
    if (segments.size() == 2 && count_text_units(trim_view(segments[0])) == 1 &&
        count_text_units(trim_view(segments[1])) == 2)
      return true;
  }
  // For tamenzai with 他门在, the key tamen is asked whether some other word clearly outweighs 他门.
  // This is done only before a grammar character, where the pair alone carries the row.
  const std::u16string k1 = normalize_lookup_key(frame.query_parse[0].text);
  const std::u16string k12 = k1 + normalize_lookup_key(frame.query_parse[1].text);
  if (!k12.empty() && is_grammar_single_char(trim(chars[2])) &&
      has_stronger_two_char_exact_word(e, k12, chars[0] + chars[1]))
    return true;
  const std::u16string k23 =
      normalize_lookup_key(frame.query_parse[1].text) + normalize_lookup_key(frame.query_parse[2].text);
  const std::u16string w = chars[1] + chars[2];
  // Here a dictionary hit makes the row weak: 沃们好 is just a character reading wo placed before the
  // entry 们好 of menhao, and nothing joins the two. A first character that does not read its
  // syllable leaves the row unjudged, so it stays.
  if (!k1.empty() && !k23.empty() && provider->single_char_matches_pinyin(k1, chars[0]))
    return exact_lookup_has_text(e, k23, w) || provider->is_base_entry(k23, w);
  return false;
}

}  // namespace kx
