/*
 * Turns runs of syllables into Chinese text for sentences that end in, or lean on, particles and
 * other function characters. The free functions classify characters and syllables by fixed tables;
 * the solver splits the key once when constructed and then answers questions about spans of that
 * split by syllable index. Word lists come through the cached exact lookup, and spans without a
 * strong word are put together from two smaller solved spans. The compose methods build whole-key
 * sentences on top of this, and the path checks judge segmentations made elsewhere. Scores are
 * summed in 64 bits and clamped to 32 bits when stored.
 */
#include "engine/sources/kx_sources_particle_tail.h"

#include <algorithm>
#include <limits>
#include <string_view>

#include "common/kx_surrogates.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_page_services.h"
#include "common/kx_int_math.h"

namespace kx {
namespace {

// The lowest value is the starting point of a running maximum, so the first accepted entry
// replaces it; the highest marks a user word that no dictionary weight may outrank.
constexpr std::int32_t kLowest = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kHighest = std::numeric_limits<std::int32_t>::max();

// The sets overlap on purpose of their use: 和 is both a function character and a connector, 把 both
// a function character and a measure word. A hit in one set therefore says nothing about the
// others. Each member must be a single UTF-16 unit, because the lookups compare one unit.
constexpr std::u16string_view kTailFunctionChars =
    u"不与也了于仍从会你先全再别又只可向和在多太对将少就很您想我才把挺无是更最未没的真第给能被要让超较还都非高";
constexpr std::u16string_view kMeasureWordChars = u"下个些副匹双只台回天对幢年批把条栋根桶次步点爿片瓶盘轮遍部";
constexpr std::u16string_view kPronounChars = u"他你俺咱她它您我";
constexpr std::u16string_view kConnectorChars = u"与同和跟";

bool one_char_in(const TkxKeyReading& reading, const std::u16string& text, std::u16string_view set) {
  return !text.empty() && reading.count_text_units(text) == 1 && set.find(text[0]) != std::u16string_view::npos;
}

// An index past the end gives an empty text, which the table tests reject, so callers may ask for
// a second character without checking the length.
std::u16string unit_at(const TkxKeyReading& reading, const std::u16string& text, std::size_t k) {
  const TkxStringArray units = reading.split_text_units(text);
  return k < units.size() ? units[k] : std::u16string();
}

// The answer rule of the span solver: a higher score, or an equal score with
// a text that sorts first (ASCII case ignored).
bool beats(bool have, std::int64_t score, const std::u16string& text, const TkxParticleSpanAnswer& answer) {
  // The stored answer is looked at only once there is one. Otherwise its default score of 0 would
  // beat a first candidate with a negative score.
  if (!have || score > answer.score) return true;
  return score == answer.score && compare_text_ascii_ci(text, answer.text) < 0;
}

}  // namespace

std::u16string particle_tail_char(const TkxEngineConfig& mode, const std::u16string& syllable) {
  static constexpr std::pair<std::u16string_view, std::u16string_view> kTable[] = {
      {u"yi", u"一"}, {u"wo", u"我"}, {u"he", u"和"}, {u"qu", u"去"}, {u"de", u"的"}, {u"le", u"了"}, {u"liao", u"了"},
      {u"ba", u"吧"}, {u"ne", u"呢"}, {u"a", u"啊"},  {u"ya", u"呀"}, {u"la", u"啦"}, {u"wa", u"哇"}};
  const std::u16string s = normalize_lookup_key(syllable);
  // Handled before the table because it is the one syllable here whose character depends on the
  // script variant.
  if (s == u"ma") return mode.traditional_script() ? u"嗎" : u"吗";
  for (const auto& [key, c] : kTable)
    if (s == key) return std::u16string(c);
  return {};
}

// Narrower than the character table above: yi, wo, he, qu and de have a character there but do not
// count as sentence particles.
bool is_sentence_particle_tail_syllable(const std::u16string& syllable) {
  static constexpr std::u16string_view kParticles[] = {u"ba", u"ma", u"ne", u"a", u"ya", u"la", u"le", u"liao", u"wa"};
  const std::u16string s = normalize_lookup_key(syllable);
  return std::find(std::begin(kParticles), std::end(kParticles), s) != std::end(kParticles);
}

bool is_tail_function_char(const TkxKeyReading& reading, const std::u16string& text) {
  return one_char_in(reading, text, kTailFunctionChars);
}
bool is_pronoun_char(const TkxKeyReading& reading, const std::u16string& text) {
  return one_char_in(reading, text, kPronounChars);
}
bool is_connector_char(const TkxKeyReading& reading, const std::u16string& text) {
  return one_char_in(reading, text, kConnectorChars);
}

bool is_measure_word_char(const std::u16string& text) {
  char32_t cp = 0;
  // A lone surrogate is one unit but no character, so it falls through to the pair test and is
  // rejected there.
  if (text.size() == 1 && (text[0] < 0xD800 || text[0] > 0xDFFF)) {
    cp = text[0];
  } else if (is_surrogate_pair(text)) {
    // A valid pair decodes to U+10000 or above, while the set holds single units only, so such a
    // text ends in false after the loop.
    cp = code_point_of_pair(text[0], text[1]);
  } else {
    return false;
  }
  for (char16_t c : kMeasureWordChars)
    if (cp == c) return true;
  return false;
}

bool has_credible_dict_weight(const TkxCandidate& c) {
  // A score of zero or less offers no scale to compare with, so a positive weight is enough then.
  // The product is taken in 64 bits because four times a score above 536870911 would not fit in
  // 32.
  return c.has_dict_weight && c.dict_weight > 0 &&
         (c.score <= 0 || static_cast<std::int64_t>(c.dict_weight) <= 4LL * c.score);
}

// Keeps a reference to the context, which must outlive the solver. The split is a copy of the
// moment: a later change of the lookup key is not seen by the span methods.
TkxParticleTailSolver::TkxParticleTailSolver(TkxCandidateBuildContext& ctx)
    : m_ctx(ctx), m_syllables(key_reading(ctx).split_syllables(ctx.lookup_key, false)) {}

std::u16string TkxParticleTailSolver::syllable(std::int32_t index) const {
  if (index < 0 || index >= syllable_total()) return {};
  return normalize_lookup_key(m_syllables[static_cast<std::size_t>(index)].text);
}

// The syllables are joined without a separator, so xi + an gives the same key as the single
// syllable xian. Callers therefore check the character count of the entries they get back.
std::u16string TkxParticleTailSolver::tail_span_key(std::int32_t start, std::int32_t count) const {
  if (start < 0 || count <= 0 || start + count > syllable_total()) return {};
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i) key += syllable(i);
  return key;
}

// The list is emptied first, so after a failed lookup or an empty key no entries of an earlier
// call remain from before.
bool TkxParticleTailSolver::exact_list(const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  return !key.empty() && lookup_exact_full_pinyin_cached(m_ctx, key, out);
}

// Works in two stages that compete for one answer: the entries listed for the whole span, then
// pairs of smaller spans solved by the same method. The recursion ends because both parts are at
// least one syllable and shorter than the span. The output is written only on success.
bool TkxParticleTailSolver::solve_particle_tail_span(std::int32_t start, std::int32_t count, bool numeral_context,
                                                     bool tail_support, TkxParticleSpanAnswer& out) {
  TkxDictionaryProvider* provider = m_ctx.provider();
  const std::u16string key = tail_span_key(start, count);
  if (key.empty()) return false;
  TkxParticleSpanAnswer answer;
  bool have = false;
  std::int64_t strongest = kLowest;
  TkxCandidateList entries;
  bool walk = exact_list(key, entries);
  // One or two syllables without an exact list fall back to the provider's general lookup, and
  // without a result there the span has no answer. Longer spans skip this and go straight to the
  // splits.
  if (!walk && count < 3) {
    if (provider == nullptr || !provider->lookup(key, entries)) return false;
    walk = true;
  }
  bool split = !walk;
  if (walk) {
    // Example with a numeral context: for yi ge the lead is 一, so an entry 一个 matches it, has the
    // measure word 个 second and gains 4200 below. A single syllable has no room for both.
    const std::u16string lead = count >= 2 ? particle_tail_char(lookup_mode(m_ctx), syllable(start)) : std::u16string();
    // The limit and the rank bonus go by the place in the raw list, so entries skipped below still
    // use up one of the eight places.
    for (std::size_t p = 0; p < entries.size() && p < 8; ++p) {
      const TkxCandidate& c = entries[p];
      const std::u16string t = trim(c.text);
      if (!c.is_complete() || t.empty() || key_reading(m_ctx).count_text_units(t) != count) continue;
      // Longer words need a user source or a believable weight; single characters are let through
      // without either.
      if (count >= 2 && c.source != cs_user && !has_credible_dict_weight(c)) continue;
      const std::int32_t w = c.weight();
      std::int64_t f = c.has_dict_weight && c.dict_weight > 0 ? c.dict_weight : w;
      // A user word of 300 or more counts as the strongest possible. This rules out the splits and
      // keeps weaker entries after it too far below to earn the support bonus.
      if (c.source == cs_user && f >= 300) f = kHighest;
      strongest = std::max(strongest, f);
      // The rank bonus falls from 768 for the first place to 96 for the eighth, on top of any
      // bonus learned for this key and text.
      std::int64_t score = static_cast<std::int64_t>(w) + learned_query_choice_bonus(m_ctx, key, t) +
                           (8 - static_cast<std::int64_t>(p)) * 96;
      if (numeral_context && !lead.empty() && unit_at(key_reading(m_ctx), t, 0) == lead &&
          is_measure_word_char(unit_at(key_reading(m_ctx), t, 1)))
        score += 4200;
      // The running maximum already includes this entry, so the strongest one so far, and hence
      // the first accepted one, gets nothing. With a maximum of 2000, an entry at 600 still
      // qualifies and one at 599 does not.
      if (tail_support && count == 2 && provider != nullptr && f < strongest && f + 1400 >= strongest) {
        const std::int32_t support = provider->get_compound_tail_support(t);
        if (support > 0) score += std::min(support, 1800);
      }
      if (beats(have, score, t, answer)) {
        answer = {t, saturate_int32(score), count == 1 || c.source == cs_user || has_credible_dict_weight(c)};
        have = true;
      }
    }
    // A weak word does not drop out when the splits are tried. It stays as the current answer and
    // a split has to beat it.
    split = count >= 3 && (!have || strongest < 300);
  }
  if (split && count >= 3) {
    // Three syllables are tried as 2 + 1 and 1 + 2. Longer spans never start with a single
    // syllable: four are tried as 3 + 1 and 2 + 2.
    std::vector<std::int32_t> heads;
    if (count == 3)
      heads = {2, 1};
    else
      for (std::int32_t h = count - 1; h >= 2; --h) heads.push_back(h);
    for (std::int32_t h : heads) {
      TkxParticleSpanAnswer head;
      TkxParticleSpanAnswer tail;
      if (!solve_particle_tail_span(start, h, false, false, head) ||
          !solve_particle_tail_span(start + h, count - h, false, false, tail))
        continue;
      const std::u16string t = head.text + tail.text;
      // The added part grows with the square of the span: three syllables give 2304 + 4096 = 6400.
      // The parts may already carry such bonuses from their own splits. The first factor is 64-bit
      // so that the product is too.
      std::int64_t score = static_cast<std::int64_t>(head.score) + tail.score + 256LL * count * count + 4096;
      if (provider != nullptr) score += provider->get_context_bonus(head.text, tail.text);
      if (beats(have, score, t, answer)) {
        answer = {t, saturate_int32(score), head.strong && tail.strong};
        have = true;
      }
    }
  }
  if (have) out = answer;
  return have;
}

bool TkxParticleTailSolver::resolve_particle_tail_char(std::int32_t index, std::u16string& character,
                                                       std::int32_t& score) {
  const std::u16string c = particle_tail_char(lookup_mode(m_ctx), syllable(index));
  if (c.empty()) return false;
  std::int32_t w = 0;
  TkxCandidateList entries;
  if (exact_list(tail_span_key(index, 1), entries))
    for (std::size_t p = 0; p < entries.size() && p < 8; ++p)
      if (entries[p].is_complete() && trim(entries[p].text) == c) w = std::max(w, entries[p].weight());
  // The maximum starts at 0, so an entry with a zero or negative weight is treated like a missing
  // one; the result is then 520 + 2600 = 3120.
  if (w <= 0) w = 520;
  character = c;
  score = saturate_int32(static_cast<std::int64_t>(w) + 2600);
  return true;
}

// Kind 0 asks for a function character, 1 for a pronoun and any other value for a connector. Only
// the exact list is used, without the general lookup of the span solver. When nothing matches,
// both outputs stay untouched.
bool TkxParticleTailSolver::best_char_of(std::int32_t index, std::int32_t kind, std::u16string& character,
                                         std::int32_t& score) {
  TkxCandidateList entries;
  if (!exact_list(tail_span_key(index, 1), entries)) return false;
  bool have = false;
  std::int64_t best = 0;
  for (std::size_t p = 0; p < entries.size() && p < 32; ++p) {
    const TkxCandidate& c = entries[p];
    const std::u16string t = trim(c.text);
    if (!c.is_complete()) continue;
    const bool member = kind == 0   ? is_tail_function_char(key_reading(m_ctx), t)
                        : kind == 1 ? is_pronoun_char(key_reading(m_ctx), t)
                                    : is_connector_char(key_reading(m_ctx), t);
    if (!member) continue;
    const std::int64_t s = static_cast<std::int64_t>(c.weight()) + (32 - static_cast<std::int64_t>(p)) * 48;
    // A tie keeps the earlier entry. Weight 400 in first place gives 400 + 1536 = 1936, and 448 in
    // second place gives 448 + 1488, the same sum, so the first stays.
    if (!have || s > best) {
      have = true;
      best = s;
      character = t;
    }
  }
  if (have) score = saturate_int32(best);
  return have;
}

bool TkxParticleTailSolver::best_function_head_char(std::int32_t index, std::u16string& character,
                                                    std::int32_t& score) {
  return best_char_of(index, 0, character, score);
}

bool TkxParticleTailSolver::best_pronoun_or_connector_char(std::int32_t index, bool pronoun, std::u16string& character,
                                                           std::int32_t& score) {
  return best_char_of(index, pronoun ? 1 : 2, character, score);
}

// With at least four syllables the rest has three or more, so it may itself be a split. The path
// still shows just two segments, the head and the whole rest.
bool TkxParticleTailSolver::compose_function_head_sentence(TkxComposedSentence& out) {
  const std::int32_t n = syllable_total();
  if (n < 4) return false;
  std::u16string head;
  std::int32_t hs = 0;
  if (!best_function_head_char(0, head, hs)) return false;
  TkxParticleSpanAnswer rest;
  if (!solve_particle_tail_span(1, n - 1, false, false, rest) || !rest.strong) return false;
  const std::u16string text = head + rest.text;
  // Compares with the context's own syllable count, not with the solver's split, so a sentence is
  // refused when the two disagree on the length.
  if (key_reading(m_ctx).count_text_units(text) != m_ctx.syllable_count) return false;
  std::int64_t score = static_cast<std::int64_t>(hs) + rest.score + 512LL * (n - 1) * (n - 1) + 4096;
  if (m_ctx.provider()) score += m_ctx.provider()->get_context_bonus(head, rest.text);
  out = {text, head + kx_path_separator + rest.text, saturate_int32(score)};
  return true;
}

// The word after the two characters covers two to four syllables and must be an exact entry; it is
// never put together from smaller spans.
bool TkxParticleTailSolver::compose_pronoun_connector_sentence(TkxComposedSentence& out) {
  const std::int32_t n = syllable_total();
  if (n < 4 || n > 6) return false;
  std::u16string pronoun;
  std::u16string connector;
  std::int32_t ps = 0;
  std::int32_t cs = 0;
  if (!best_pronoun_or_connector_char(0, true, pronoun, ps) || !best_pronoun_or_connector_char(1, false, connector, cs))
    return false;
  TkxCandidateList entries;
  if (!exact_list(tail_span_key(2, n - 2), entries)) return false;
  std::u16string word;
  std::int64_t rs = 0;
  bool have = false;
  for (std::size_t p = 0; p < entries.size() && p < 32; ++p) {
    const TkxCandidate& c = entries[p];
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || t.empty() || key_reading(m_ctx).count_text_units(t) != n - 2) continue;
    // User words pass at any weight, others need at least 300.
    if (c.source != cs_user && c.weight() < 300) continue;
    const std::int64_t s = static_cast<std::int64_t>(c.weight()) + (32 - static_cast<std::int64_t>(p)) * 32;
    if (!have || s > rs) {
      have = true;
      rs = s;
      word = t;
    }
  }
  if (!have) return false;
  const std::u16string text = pronoun + connector + word;
  if (key_reading(m_ctx).count_text_units(text) != n) return false;
  // The length bonus is 16384 for four syllables and 49152 for six. Both joints, pronoun to
  // connector and connector to word, add their context bonus.
  std::int64_t score = static_cast<std::int64_t>(ps) + cs + rs + 16384LL * (n - 3) + 4096;
  if (m_ctx.provider())
    score += static_cast<std::int64_t>(m_ctx.provider()->get_context_bonus(pronoun, connector)) +
             m_ctx.provider()->get_context_bonus(connector, word);
  out = {text, pronoun + kx_path_separator + connector + kx_path_separator + word, saturate_int32(score)};
  return true;
}

// Goes through the whole list, without the place limits used elsewhere. Support here means a user
// source or any positive dictionary weight, which is looser than the credibility test with its
// limit of four times the score.
bool TkxParticleTailSolver::is_exact_span_entry(std::int32_t start, std::int32_t count, const std::u16string& text,
                                                bool require_support) {
  const std::u16string key = tail_span_key(start, count);
  if (key.empty() || text.empty()) return false;
  TkxCandidateList entries;
  if (!exact_list(key, entries)) return false;
  for (const TkxCandidate& c : entries) {
    const std::u16string t = trim(c.text);
    if (!c.is_complete() || !same_text_ascii_ci(t, text) || key_reading(m_ctx).count_text_units(t) != count) continue;
    if (!require_support || c.source == cs_user || (c.has_dict_weight && c.dict_weight > 0)) return true;
  }
  return false;
}

bool TkxParticleTailSolver::path_has_orphan_single_char(const std::u16string& path) {
  // A path of one segment is exempt: a lone character there is the entire text and not a leftover
  // between words.
  if (count_path_segments(path) <= 1) return false;
  for (const std::u16string& segment : split_text(path, kx_path_separator)) {
    const std::u16string s = trim(segment);
    if (key_reading(m_ctx).count_text_units(s) == 1 && !is_tail_function_char(key_reading(m_ctx), s) &&
        !is_measure_word_char(s))
      return true;
  }
  return false;
}

bool TkxParticleTailSolver::path_has_composed_three_char_segment(const std::u16string& path) {
  TkxDictionaryProvider* provider = m_ctx.provider();
  if (count_path_segments(path) <= 1) return false;
  const std::int32_t n = syllable_total();
  // Start of the current segment in syllables. It advances by the segment's characters, so the
  // check counts on one character per syllable.
  std::int32_t a = 0;
  for (const std::u16string& segment : split_text(path, kx_path_separator)) {
    const std::u16string s = trim(segment);
    const std::int32_t length = key_reading(m_ctx).count_text_units(s);
    if (length == 0) continue;
    // The path has more characters than the key has syllables, so positions no longer match and no
    // verdict is given.
    if (a + length > n) return false;
    if (length == 3) {
      const std::u16string key3 = tail_span_key(a, 3);
      const bool known = key3.empty() || (provider != nullptr && provider->is_user_entry(key3, s)) ||
                         is_exact_span_entry(a, 3, s, true);
      const TkxStringArray units = key_reading(m_ctx).split_text_units(s);
      if (!known && units.size() == 3) {
        // Example: for 我们走 over wo men zou, no entry womenzou lists it, 我们 is exact for women and
        // 走 reads zou, so the segment is reported. A third syllable such as ba, or a function
        // character such as 就, is a normal ending and is left alone.
        const std::u16string key1 = tail_span_key(a + 2, 1);
        if (!is_sentence_particle_tail_syllable(key1) && !is_tail_function_char(key_reading(m_ctx), units[2]) &&
            is_exact_span_entry(a, 2, units[0] + units[1], false) &&
            ((provider != nullptr && provider->single_char_matches_pinyin(key1, units[2])) ||
             is_exact_span_entry(a + 2, 1, units[2], false)))
          return true;
      }
    }
    a += length;
  }
  return false;
}

}  // namespace kx
