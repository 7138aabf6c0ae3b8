/*
 * Builds the best reading of a pinyin key by dynamic programming from its end to its start. An
 * entry holds the best score, text and path for the key from that syllable onwards, and the entry
 * past the last syllable is the empty base. A step offers three kinds of beginning: a direction
 * phrase before 的, a single function character, and a solved span of two to six syllables, each
 * joined to the entry where it ends. The start function must succeed first, and the steps must
 * then run from the last syllable down to 0, because each reads entries to its right.
 */
#include "engine/chain/kx_chain_full_exact_step.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_exact_checks.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {
namespace {

// Each row gives a syllable, its simplified character and its traditional one. No syllable occurs
// twice, so there is one expected character for each, and the penalties below compare texts
// against it. Syllables must be in normalised form.
constexpr std::array<TkxSyllableChar, 20> kx_chain_function_words = {{
    {u"dan", u"但", u"但"}, {u"sui", u"虽", u"雖"}, {u"er", u"而", u"而"},   {u"wo", u"我", u"我"},
    {u"ni", u"你", u"你"},  {u"he", u"和", u"和"},  {u"qu", u"去", u"去"},   {u"shi", u"是", u"是"},
    {u"ye", u"也", u"也"},  {u"yu", u"于", u"於"},  {u"hui", u"会", u"會"},  {u"ba", u"吧", u"吧"},
    {u"de", u"的", u"的"},  {u"yi", u"一", u"一"},  {u"ci", u"次", u"次"},   {u"zai", u"在", u"在"},
    {u"zhe", u"这", u"這"}, {u"que", u"却", u"卻"}, {u"bing", u"并", u"並"}, {u"qie", u"且", u"且"},
}};

constexpr std::array<TkxSyllableChar, 10> kx_chain_directions = {{
    {u"qian", u"前", u"前"},
    {u"hou", u"后", u"後"},
    {u"li", u"里", u"裡"},
    {u"wai", u"外", u"外"},
    {u"shang", u"上", u"上"},
    {u"xia", u"下", u"下"},
    {u"dong", u"东", u"東"},
    {u"nan", u"南", u"南"},
    {u"xi", u"西", u"西"},
    {u"bei", u"北", u"北"},
}};

// These are the function word syllables except wo, ni, he, qu, yi and ci. Being listed raises the
// penalty on a pair that swallows the function character, and lowers the one on the lone
// character, from 24000 to 6400.
constexpr std::array<std::u16string_view, 14> kx_strong_function_syllables = {
    u"dan", u"sui", u"er", u"shi", u"ye", u"yu", u"hui", u"ba", u"de", u"zai", u"zhe", u"que", u"bing", u"qie"};

// The step uses this list only when the function character is 一, to spare it the penalty for
// standing alone, as in yi ci.
constexpr std::array<std::u16string_view, 10> kx_measure_syllables_after_yi = {
    u"ci", u"ge", u"tiao", u"zhang", u"ben", u"pian", u"bu", u"lun", u"hui", u"xia"};

template <std::size_t N>
bool in_list(const std::array<std::u16string_view, N>& list, const std::u16string& syllable) {
  // Only the argument is normalised, so the list entries must already be in that form.
  const std::u16string s = normalize_lookup_key(syllable);
  return std::find(list.begin(), list.end(), s) != list.end();
}

TkxDictionaryProvider* provider_of(const TkxFullExactChainRun& run) { return run.sc.provider(); }

// The syllable at pos (normalised); empty outside the key.
std::u16string syllable_at(const TkxFullExactChainRun& run, std::int32_t pos) {
  return pos >= 0 && pos < run.n ? run.syllables[static_cast<std::size_t>(pos)] : std::u16string();
}

std::int32_t chars_of(const std::u16string& text) { return count_text_units(trim_view(text)); }

// The acceptance rule: a greater score, or an equal one with a lower text
// (or over an empty stored text), replaces the entry.
void offer(TkxFullExactChainEntry& entry, std::int64_t score, const std::u16string& text, const std::u16string& path) {
  // The sum is narrowed before the comparison, so scores beyond the 32-bit range tie at the limit
  // and the text order decides. With equal score and equal text the entry keeps its earlier path.
  const std::int32_t s = saturate_int32(score);
  if (s > entry.score || (s == entry.score && (entry.text.empty() || compare_chain_text(text, entry.text) < 0))) {
    entry.score = s;
    entry.text = text;
    entry.path = path;
  }
}

}  // namespace

bool start_full_exact_chain_run(TkxCandidateBuildContext& ctx, TkxCandidateList& list, TkxFullExactChainRun& run) {
  run.sc = make_chunk_chain_search_context(ctx, list);
  run.n = run.sc.syllable_count;
  run.syllables.clear();
  for (const TkxPinyinSyllable& s : run.sc.syllables) run.syllables.push_back(normalize_lookup_key(s.text));
  // Span keys come from the search context while solved spans are asked for by position in the
  // build context, so both must count the same syllables. On a mismatch the entries are left as
  // they were and the run must not be stepped.
  if (run.n != ctx.syllable_count) return false;
  // There is one entry more than there are syllables: index n stands for the end of the key. Its
  // score of 0 and empty text let the last word join an empty rest.
  run.entries.assign(static_cast<std::size_t>(run.n) + 1, TkxFullExactChainEntry{});
  run.entries.back().score = 0;
  return true;
}

std::u16string chain_function_word_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable) {
  return chain_table_char(sc, kx_chain_function_words, syllable);
}

std::u16string chain_direction_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable) {
  return chain_table_char(sc, kx_chain_directions, syllable);
}

bool is_strong_function_word_syllable(const std::u16string& syllable) {
  return in_list(kx_strong_function_syllables, syllable);
}

bool is_measure_syllable_after_yi(const std::u16string& syllable) {
  return in_list(kx_measure_syllables_after_yi, syllable);
}

std::u16string chain_span_key(const TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len) {
  return syllable_span_key(run.sc, pos, len);
}

// Succeeds whenever the syllable has a function character, even without a dictionary provider. The
// weight is the highest among uncommented entries with exactly that text, or 520 if none has a
// positive weight.
bool function_char_weight(TkxFullExactChainRun& run, std::int32_t pos, std::u16string& ch, std::int32_t& weight) {
  ch.clear();
  weight = 0;
  if (pos < 0 || pos >= run.n) return false;
  ch = chain_function_word_char(run.sc, syllable_at(run, pos));
  if (ch.empty()) return false;
  std::int32_t best = 0;
  TkxCandidateList results;
  if (TkxDictionaryProvider* p = provider_of(run); p && p->lookup_exact_full_pinyin(syllable_at(run, pos), results)) {
    for (const TkxCandidate& c : results)
      if (trim_view(c.comment).empty() && trim(c.text) == ch) best = std::max(best, c.weight());
  }
  weight = best > 0 ? best : 520;
  return true;
}

// Returns the highest weight of this exact text, with the learned choice bonus added. A total of
// zero or less counts as not found, which lets the caller put in its own default.
bool exact_word_weight(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len, const std::u16string& text,
                       std::int32_t& weight) {
  weight = 0;
  TkxDictionaryProvider* p = provider_of(run);
  const std::u16string key = chain_span_key(run, pos, len);
  if (text.empty() || !p || key.empty()) return false;
  TkxCandidateList results;
  if (!p->lookup_exact_full_pinyin(key, results)) return false;
  for (const TkxCandidate& c : results) {
    if (!trim_view(c.comment).empty() || trim(c.text) != text) continue;
    const std::int64_t w = static_cast<std::int64_t>(c.weight()) + learned_query_choice_bonus(run.ctx(), key, text);
    weight = std::max(weight, saturate_int32(w));
  }
  return weight > 0;
}

bool best_exact_word_at(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len, std::u16string& word,
                        std::int32_t& weight) {
  word.clear();
  weight = 0;
  TkxDictionaryProvider* p = provider_of(run);
  const std::u16string key = chain_span_key(run, pos, len);
  if (len <= 0 || !p || key.empty()) return false;
  TkxCandidateList results;
  if (!p->lookup_exact_full_pinyin(key, results)) return false;
  // The window is counted before filtering, so a commented or wrongly sized result among the first
  // six uses up a place. On equal weights the earlier result stays, and a weight of zero or less
  // is never chosen.
  const std::size_t window = std::min<std::size_t>(6, results.size());
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = results[i];
    const std::u16string t = trim(c.text);
    if (!trim_view(c.comment).empty() || chars_of(t) != len) continue;
    if (c.weight() > weight) {
      weight = c.weight();
      word = t;
    }
  }
  return !word.empty();
}

// Looks at solved spans of min_len to six syllables from pos and keeps the highest positive score
// whose text has at least two characters.
bool best_multi_char_span_score(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t min_len, std::int32_t& best) {
  best = 0;
  if (pos < 0 || pos >= run.n || min_len < 2) return false;
  bool raised = false;
  for (std::int32_t len = min_len; len <= std::min(run.n - pos, 6); ++len) {
    const TkxResolvedSpan span = resolved_query_span(run.ctx(), pos, len);
    if (!span.found) continue;
    if (chars_of(span.text) >= 2 && span.score > best) {
      best = span.score;
      raised = true;
    }
  }
  return raised;
}

// Weighs a two-syllable word against its split into a function character and the best longer span
// from the next syllable. A pair that ends the key is exempt, since no two-syllable span fits
// after its first syllable. With a character weight of 520, a following span of 900 and a pair
// score of 1200, the split makes 1420: 220 ahead, which costs 1800 for a strong syllable and 420
// for another.
std::int32_t function_word_split_penalty(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len,
                                         const std::u16string& text, std::int32_t span_score) {
  if (len != 2 || chars_of(text) != 2 || pos < 0 || pos + 2 >= run.n) return 0;
  std::u16string ch;
  std::int32_t w1 = 0;
  std::int32_t w2 = 0;
  if (!function_char_weight(run, pos, ch, w1) || !best_multi_char_span_score(run, pos + 1, 2, w2)) return 0;
  const std::int64_t c = static_cast<std::int64_t>(w1) + w2;
  const std::int64_t b = span_score;
  if (is_strong_function_word_syllable(syllable_at(run, pos))) {
    if (c >= b + 240) return 2400;
    if (c >= b + 80) return 1800;
    // For a strong syllable the pair is penalised even when the split is up to 120 behind.
    if (c >= b - 120) return 1200;
    return 0;
  }
  if (c >= b + 520) return 880;
  if (c >= b + 320) return 640;
  if (c >= b + 180) return 420;
  return 0;
}

std::int32_t function_word_span_penalty(TkxFullExactChainRun& run, std::int32_t pos, std::int32_t len,
                                        const std::u16string& text) {
  if (len < 2 || pos < 0 || pos + 1 >= run.n) return 0;
  const std::u16string f0 = chain_function_word_char(run.sc, syllable_at(run, pos));
  const TkxFullExactChainEntry& next = run.entries[static_cast<std::size_t>(pos) + 1];
  // The penalty applies only if the key can also be read with the function character alone, so the
  // entry after it must be reached and have text.
  if (f0.empty() || !next.reached() || next.text.empty()) return 0;
  const TkxKeyReading& reading = run.sc.reading();
  const TkxStringArray chars = reading.split_text_units(trim(text));
  if (chars.empty() || chars.front().empty()) return 0;
  // Grows with the span: 8000 for two syllables, 10200 for three.
  const std::int32_t mismatch = 2200 * len + 3600;
  // Characters can be matched to syllables by index only when their counts agree. Otherwise just
  // the first character is checked below.
  if (static_cast<std::int32_t>(chars.size()) == len) {
    for (std::int32_t i = 1; i < len; ++i) {
      const std::u16string fi = chain_function_word_char(run.sc, syllable_at(run, pos + i));
      if (!fi.empty() && chars[static_cast<std::size_t>(i)] != fi) return mismatch;
    }
  }
  if (chars.front() != f0) return mismatch;
  TkxDictionaryProvider* p = provider_of(run);
  const std::u16string key = chain_span_key(run, pos, 2);
  TkxCandidateList results;
  if (!p || key.empty() || !p->lookup_exact_full_pinyin(key, results)) return 0;
  const std::size_t window = std::min<std::size_t>(6, results.size());
  for (std::size_t i = 0; i < window; ++i) {
    const TkxCandidate& c = results[i];
    const std::u16string t = trim(c.text);
    if (!trim_view(c.comment).empty() || chars_of(t) != 2) continue;
    // Reached only when the text itself begins with the function character. One two-character word
    // among the first six results that begins otherwise is enough for this charge: 11200 for a
    // span of two syllables.
    const std::u16string first = first_text_unit(t);
    if (!first.empty() && first != f0) return 2200 * len + 6800;
  }
  return 0;
}

std::int32_t function_char_transition_bonus(TkxFullExactChainRun& run, const std::u16string& ch,
                                            const std::u16string& rest_path) {
  if (ch.empty() || rest_path.empty()) return 0;
  TkxDictionaryProvider* p = provider_of(run);
  if (!p) return 0;
  // Single characters at the front of the rest are skipped: for a rest of 的, 学校 the bonus is asked
  // for 学校. If there is no longer segment, the first one is used.
  const std::u16string word = first_multi_char_path_segment(rest_path);
  return word.empty() ? 0 : p->get_context_bonus(ch, word);
}

std::u16string first_path_segment(const std::u16string& path) { return path_segment_at(path, 0); }

std::u16string path_segment_at(const std::u16string& path, std::int32_t k) {
  if (k < 0) return {};
  for (const std::u16string& part : split_text(path, kx_chain_path_separator)) {
    const std::u16string s = trim(part);
    if (s.empty()) continue;
    // k counts segments that are not blank, from 0. An index past the last one ends in the empty
    // result below.
    if (k-- == 0) return s;
  }
  return {};
}

std::u16string first_multi_char_path_segment(const std::u16string& path) {
  for (const std::u16string& part : split_text(path, kx_chain_path_separator)) {
    const std::u16string s = trim(part);
    if (count_text_units(s) > 1) return s;
  }
  return first_path_segment(path);
}

// Requires finished entries to the right of pos. If nothing can be offered, the entry stays
// unreached, and later steps skip the words that would end there.
void full_exact_chain_step(TkxFullExactChainRun& run, std::int32_t pos) {
  if (pos < 0 || pos >= run.n) return;
  const std::int32_t n = run.n;
  auto entry = [&run](std::int32_t i) -> TkxFullExactChainEntry& { return run.entries[static_cast<std::size_t>(i)]; };

  // A direction phrase (前面, 后面 ...) before 的.
  if (pos + 2 < n) {
    const std::u16string d = chain_direction_char(run.sc, syllable_at(run, pos));
    const TkxFullExactChainEntry& after = entry(pos + 2);
    if (!d.empty() && syllable_at(run, pos + 1) == u"mian" &&
        chain_function_word_char(run.sc, syllable_at(run, pos + 2)) == u"的" && after.reached() &&
        !after.text.empty()) {
      const std::u16string word = d + u"面";
      std::int32_t w = 0;
      // A direction phrase that the dictionary lacks still takes part with 680. With a rest of
      // 1000 its score is 680 + 1000 + 6200 = 7880.
      if (!exact_word_weight(run, pos, 2, word, w)) w = 680;
      const std::int64_t score = static_cast<std::int64_t>(w) + after.score + 6200;
      const std::u16string path = after.path.empty() ? word : word + kx_chain_path_separator + after.path;
      offer(entry(pos), score, word + after.text, path);
    }
  }

  // The syllable's function-word character.
  std::u16string c;
  std::int32_t w1 = 0;
  if (function_char_weight(run, pos, c, w1)) {
    std::int32_t pen = 0;
    std::u16string word;
    std::int32_t word_weight = 0;
    if (pos + 1 < n && best_exact_word_at(run, pos, 2, word, word_weight)) {
      const std::u16string first = first_text_unit(word);
      // The best word for this syllable and the next begins with another character, which speaks
      // against writing the function character alone. The penalty falls only on this offer; solved
      // spans have their own.
      if (!first.empty() && first != c) {
        if (is_strong_function_word_syllable(syllable_at(run, pos)))
          pen = 6400;
        else if (c == u"一" && is_measure_syllable_after_yi(syllable_at(run, pos + 1)))
          pen = 0;
        else
          pen = 24000;
      }
    }
    const std::int32_t next = pos + 1;
    // The end of the key always counts as reachable, so a function character can be the last word.
    if (next == n || entry(next).reached()) {
      // At the end of the key a weight of 520 without penalty gives 2320; with the 24000 penalty
      // it would be -21680. The sum is kept in 64 bits until offer narrows it.
      std::int64_t score = static_cast<std::int64_t>(w1) - pen + 1800;
      std::u16string text = c;
      std::u16string path = c;
      if (next < n) {
        const TkxFullExactChainEntry& rest = entry(next);
        score += static_cast<std::int64_t>(rest.score) + function_char_transition_bonus(run, c, rest.path);
        text += rest.text;
        if (!rest.path.empty()) path += kx_chain_path_separator + rest.path;
      }
      offer(entry(pos), score, text, path);
    }
  }

  // Solved spans of 2..6 syllables.
  for (std::int32_t len = 2; len <= std::min(n - pos, 6); ++len) {
    const std::int32_t end = pos + len;
    // A span whose end has no reading cannot complete the key, so it is dropped before the solver
    // is asked.
    if (end < n && !entry(end).reached()) continue;
    const TkxResolvedSpan span = resolved_query_span(run.ctx(), pos, len);
    if (!span.found) continue;
    const std::u16string& t = span.text;
    const std::u16string& p = span.path;
    const std::int32_t s = span.score;
    // Two separate charges can fall on the same span: this one judges its characters, the next one
    // judges whether a split at the first syllable scores better.
    std::int64_t score = static_cast<std::int64_t>(s) - function_word_span_penalty(run, pos, len, t);
    const std::int32_t split = function_word_split_penalty(run, pos, len, t, s);
    if (split > 0) score -= split;
    std::u16string text = t;
    std::u16string path = p;
    if (end < n) {
      const TkxFullExactChainEntry& rest = entry(end);
      score += rest.score;
      text += rest.text;
      path = join_chain_paths(p, rest.path);
    }
    // Competes with the offers made above for the same entry, so a heavily penalised span still
    // wins if nothing else reaches this position.
    offer(entry(pos), score, text, path);
  }
}

}  // namespace kx
