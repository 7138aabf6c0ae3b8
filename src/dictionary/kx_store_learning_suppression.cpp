// Exact-query learning suppression and weak learned entries.
#include "dictionary/kx_store_learning_suppression.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_entry_kinds.h"
#include "dictionary/kx_store_lifecycle.h"

namespace kx {

namespace {

// One row of the function phrase table: the simplified text, and the
// traditional one where the scripts differ (null: the same in both).
struct TkxFunctionPhrase {
  // Compared as is with a trimmed, lower-cased query, so entries must be lower case without
  // spaces.
  const char16_t* pinyin;
  const char16_t* simplified;
  const char16_t* traditional;
};

constexpr TkxFunctionPhrase k_function_phrases[] = {
    {u"zhege", u"这个", u"這個"},   {u"nage", u"那个", u"那個"},    {u"neige", u"那个", u"那個"},
    {u"yige", u"一个", u"一個"},    {u"liangge", u"两个", u"兩個"}, {u"jige", u"几个", u"幾個"},
    {u"meige", u"每个", u"每個"},   {u"sange", u"三个", u"三個"},   {u"sige", u"四个", u"四個"},
    {u"wuge", u"五个", u"五個"},    {u"liuge", u"六个", u"六個"},   {u"qige", u"七个", u"七個"},
    {u"bage", u"八个", u"八個"},    {u"jiuge", u"九个", u"九個"},   {u"shige", u"十个", u"十個"},
    {u"zhexie", u"这些", u"這些"},  {u"naxie", u"那些", nullptr},   {u"neixie", u"那些", nullptr},
    {u"yixie", u"一些", nullptr},   {u"zheyang", u"这样", u"這樣"}, {u"nayang", u"那样", u"那樣"},
    {u"neiyang", u"那样", u"那樣"}, {u"zheme", u"这么", u"這麼"},   {u"name", u"那么", u"那麼"},
    {u"neime", u"那么", u"那麼"},   {u"zenme", u"怎么", u"怎麼"},   {u"youdian", u"有点", u"有點"},
};

// Texts accepted in one script or both: `simplified_only` only while the
// traditional script is off, `traditional_only` only while it is on, `both`
// in either (null entries accept nothing).
struct TkxScriptForms {
  const char16_t* simplified_only;
  const char16_t* traditional_only;
  const char16_t* both;
};

// For the tail 着/著, 着 passes while the traditional script is off and 著 while it is on. For 的吗/的嗎,
// the form in `both` passes in either script, and 的吗 is refused once traditional is on.
bool script_forms_accept(const TkxScriptForms& forms, std::u16string_view text, bool traditional) {
  if (forms.both != nullptr && text == forms.both) return true;
  if (!traditional && forms.simplified_only != nullptr && text == forms.simplified_only) return true;
  if (traditional && forms.traditional_only != nullptr && text == forms.traditional_only) return true;
  return false;
}

struct TkxParticlePair {
  const char16_t* pinyin;
  TkxScriptForms text;
};

constexpr TkxParticlePair k_particle_pairs[] = {
    {u"dema", {u"的吗", nullptr, u"的嗎"}}, {u"deba", {nullptr, nullptr, u"的吧"}},
    {u"dele", {nullptr, nullptr, u"的了"}}, {u"dehao", {nullptr, nullptr, u"得好"}},
    {u"leba", {nullptr, nullptr, u"了吧"}}, {u"lema", {u"了吗", nullptr, u"了嗎"}},
};

// Tried in this order; the first that fits is taken.
constexpr TkxParticlePair k_particle_tails[] = {
    {u"de", {nullptr, nullptr, u"的"}}, {u"le", {nullptr, nullptr, u"了"}}, {u"zhe", {u"着", u"著", nullptr}},
    {u"ba", {nullptr, nullptr, u"吧"}}, {u"ma", {u"吗", nullptr, u"嗎"}},   {u"la", {nullptr, nullptr, u"啦"}},
};

// The shared preconditions: both non-empty and the pinyin full pinyin.
bool normalize_full_pair(std::u16string_view pinyin, std::u16string_view text, std::u16string& p, std::u16string& t) {
  // Both outputs are written even when the answer is false, so callers use them only after true.
  p = trimmed_ascii_lower(pinyin);
  t = trim(text);
  return !p.empty() && !t.empty() && is_full_pinyin_query(p);
}

// Both ends are inclusive and `last` must be a valid index. For three characters, the range 0 to
// size - 2 joins the first two.
std::u16string join_range(const std::vector<std::u16string>& parts, std::size_t first, std::size_t last) {
  std::u16string joined;
  for (std::size_t k = first; k <= last; ++k) joined += parts[k];
  return joined;
}

// Limits of one piece of the segmentation search (0: no upper limit).
struct TkxPieceLimits {
  std::size_t least_chars_in_text;
  // A minimum, not an exact count: further pieces are welcome.
  std::int32_t pieces_required;
  std::size_t max_syllables;
  // Must be at least 1, because the search subtracts 1 from it in unsigned arithmetic.
  std::size_t min_chars;
  std::size_t max_chars;
};

// At least four characters in two or more pieces of at least two characters each, with no upper
// limit on a piece.
constexpr TkxPieceLimits k_compound_limits{4, 2, 0, 2, 0};
// One-character pieces such as 的 are allowed here, balanced by a longer text, a third piece and
// caps on the size of each.
constexpr TkxPieceLimits k_chain_limits{6, 3, 8, 1, 4};

// Cuts the syllables and characters into consecutive base entries. Span and
// state answers are remembered for the call, so each span is tested once.
class TkxSegmentSearch {
 public:
  // Keeps references to the store and both vectors, so these must outlive the object. The limits
  // are copied.
  TkxSegmentSearch(TkxSqliteStore& s, const std::vector<std::u16string>& syllables,
                   const std::vector<std::u16string>& chars, const TkxPieceLimits& limits)
      : m_store(s), m_syllables(syllables), m_chars(chars), m_limits(limits) {}

  bool run() { return search(0, 0, m_limits.pieces_required); }

 private:
  // Packs four inclusive positions, syllables i to e and characters j to f, into 16 bits each. A
  // position of 0x10000 or more would spill into its neighbour and mix up cached answers; the
  // caller's size check prevents that.
  static std::uint64_t span_key(std::size_t i, std::size_t e, std::size_t j, std::size_t f) {
    return (std::uint64_t(i) << 48) | (std::uint64_t(e) << 32) | (std::uint64_t(j) << 16) | std::uint64_t(f);
  }
  // Bits from 40 up hold i, bits from 16 hold j and the low 16 hold r. For i = 1, j = 2, r = 1 the
  // key is 2^40 + 2^17 + 1, so the fields do not overlap.
  static std::uint64_t state_key(std::size_t i, std::size_t j, std::int32_t r) {
    return (std::uint64_t(i) << 40) | (std::uint64_t(j) << 16) | std::uint64_t(std::uint32_t(r) & 0xFFFF);
  }

  // Asks the store whether the joined syllables and characters form a base entry. Negative answers
  // are kept too, since different cuts come back to the same span.
  bool span_good(std::size_t i, std::size_t e, std::size_t j, std::size_t f) {
    const std::uint64_t key = span_key(i, e, j, f);
    if (auto it = m_spans.find(key); it != m_spans.end()) return it->second;
    const bool good = is_normalized_base_entry(m_store, join_range(m_syllables, i, e), join_range(m_chars, j, f));
    m_spans.emplace(key, good);
    return good;
  }

  // Tells whether the syllables from i and the characters from j can be cut into at least r base
  // entries. For beijingdaxue 北京大学 with r = 2, beijing 北京 leads to search(2, 2, 1), daxue 大学 to
  // search(4, 4, 0), and that is true.
  bool search(std::size_t i, std::size_t j, std::int32_t r) {
    const std::size_t ns = m_syllables.size();
    const std::size_t nc = m_chars.size();
    if (i == ns && j == nc) return r <= 0;
    // One side ran out before the other, so this cut leaves something unmatched. Past this point
    // both sides have at least one item left, which the `- 1` below relies on.
    if (i == ns || j == nc) return false;
    const std::uint64_t key = state_key(i, j, r);
    if (auto it = m_states.find(key); it != m_states.end()) return it->second;
    std::size_t last_e = ns - 1;
    if (m_limits.max_syllables > 0) last_e = std::min(last_e, i + m_limits.max_syllables - 1);
    std::size_t last_f = nc - 1;
    if (m_limits.max_chars > 0) last_f = std::min(last_f, j + m_limits.max_chars - 1);
    // With a minimum of 2 the first end is j + 1. If one character remains, this lies beyond
    // last_f, the inner loop does not run and the cut fails.
    const std::size_t first_f = j + m_limits.min_chars - 1;
    bool found = false;
    for (std::size_t e = i; e <= last_e && !found; ++e) {
      for (std::size_t f = first_f; f <= last_f && !found; ++f) {
        // The recursion is entered only for a span that is a base entry. Flooring r at 0 lets all
        // states with enough pieces share one key, and keeps a negative r out of the 16-bit field.
        if (span_good(i, e, j, f) && search(e + 1, f + 1, std::max(r - 1, 0))) found = true;
      }
    }
    // Failures are stored as well; without them, backtracking would explore the same remainder
    // again for each way of reaching it.
    m_states.emplace(key, found);
    return found;
  }

  TkxSqliteStore& m_store;
  const std::vector<std::u16string>& m_syllables;
  const std::vector<std::u16string>& m_chars;
  TkxPieceLimits m_limits;
  std::unordered_map<std::uint64_t, bool> m_spans;
  std::unordered_map<std::uint64_t, bool> m_states;
};

// Common body of the compound and chain tests, which differ only in their limits.
bool is_base_segmentation(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                          const TkxPieceLimits& limits) {
  std::u16string p, t;
  if (!normalize_full_pair(pinyin, text, p, t)) return false;
  // The whole pair is ruled out first. Otherwise 大学电脑, itself a base entry, would count as 大学 plus
  // 电脑 and be treated as a mere compound.
  if (is_common_function_phrase(s, p, t) || is_normalized_base_entry(s, p, t)) return false;
  const std::vector<std::u16string> chars = text_units_of(t);
  if (chars.size() < limits.least_chars_in_text) return false;
  const std::vector<std::u16string> syllables = split_full_pinyin_syllables(p);
  if (syllables.empty()) return false;
  // The search packs positions into 16-bit fields.
  if (syllables.size() > 0xFFFF || chars.size() > 0xFFFF) return false;
  // The search object lives just for this expression, so its remembered answers cannot go stale
  // when the base or the user's words change.
  return TkxSegmentSearch(s, syllables, chars, limits).run();
}

// The head (pinyin and text) is a base entry or a word of the user's own.
bool is_known_head(TkxSqliteStore& s, std::u16string_view head_pinyin, std::u16string_view head_text) {
  if (head_pinyin.empty() || head_text.empty()) return false;
  return is_normalized_base_entry(s, head_pinyin, head_text) || is_explicit_user_entry(s, head_pinyin, head_text);
}

bool every_char_reads_its_syllable(TkxSqliteStore& s, const std::vector<std::u16string>& syllables,
                                   const std::vector<std::u16string>& chars) {
  // Indexes the syllables by character position, so callers must have checked that both counts are
  // equal.
  for (std::size_t k = 0; k < chars.size(); ++k) {
    if (!s.m_self.single_char_matches_pinyin(syllables[k], chars[k])) return false;
  }
  return true;
}

}  // namespace

bool user_script_is_traditional(const TkxSqliteStore& s) {
  return s.m_user_script.enabled() && s.m_user_script.variant() == dv_traditional;
}

// Looks in the table first, then tests for a reduplication. It trims and lower-cases by itself
// because it is also called with raw input; doing so again on prepared input changes nothing.
bool is_common_function_phrase(const TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  const std::u16string p = trimmed_ascii_lower(pinyin);
  const std::u16string t = trim(text);
  if (p.empty() || t.empty()) return false;
  const bool traditional = user_script_is_traditional(s);
  for (const TkxFunctionPhrase& row : k_function_phrases) {
    if (p != row.pinyin) continue;
    // A row without a traditional text falls back to the simplified one, so 那些 is accepted in both
    // scripts. With traditional on, 这个 is refused because that row has its own form 這個.
    const char16_t* expected = (traditional && row.traditional != nullptr) ? row.traditional : row.simplified;
    if (t == expected) return true;
  }
  const std::vector<std::u16string> syllables = split_full_pinyin_syllables(p);
  const std::vector<std::u16string> chars = text_units_of(t);
  // mama 妈妈 passes. mamama has three syllables, and 妈吗 repeats the syllable but not the character,
  // so both fail.
  return syllables.size() == 2 && chars.size() == 2 && same_text_ascii_ci(syllables[0], syllables[1]) &&
         chars[0] == chars[1];
}

bool is_base_word_compound(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return is_base_segmentation(s, pinyin, text, k_compound_limits);
}

// 我们的北京大学 has seven characters and splits into 我们, 的, 北京 and 大学, which meets the minimum of three
// pieces. The compound test rejects it because 的 is a single character.
bool is_base_segment_chain(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return is_base_segmentation(s, pinyin, text, k_chain_limits);
}

bool suppress_exact_query_learning(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  return is_base_word_compound(s, pinyin, text) || is_base_segment_chain(s, pinyin, text);
}

bool is_particle_phrase(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  std::u16string p, t;
  if (!normalize_full_pair(pinyin, text, p, t)) return false;
  const bool traditional = user_script_is_traditional(s);
  for (const TkxParticlePair& pair : k_particle_pairs) {
    // The fixed pairs come before the length test, which would reject them for having two
    // characters. They also come before the base-entry test, so they count even if the base lists
    // them.
    if (p == pair.pinyin && script_forms_accept(pair.text, t, traditional)) return true;
  }
  if (is_normalized_base_entry(s, p, t)) return false;
  const std::vector<std::u16string> chars = text_units_of(t);
  // At least two characters must remain before the particle, so 好吧 is not a particle phrase.
  if (chars.size() < 3) return false;
  const std::u16string head_text = join_range(chars, 0, chars.size() - 2);

  // "...得好": the head keeps 得 with its syllable de.
  if (p.size() > 5 && ends_with(p, u"dehao") && chars[chars.size() - 2] == u"得" && chars.back() == u"好") {
    // For zuodehao 做得好, cutting the three letters of hao leaves zuode and 做得, which must be a
    // known word. The plain tails below have no entry for hao, so this form needs its own step.
    return is_known_head(s, p.substr(0, p.size() - 3), head_text);
  }

  for (const TkxParticlePair& tail : k_particle_tails) {
    const std::u16string_view syllable = tail.pinyin;
    // Requiring a strictly shorter syllable leaves some pinyin for the head.
    if (syllable.size() >= p.size() || !ends_with(p, syllable)) continue;
    if (!script_forms_accept(tail.text, chars.back(), traditional)) continue;
    // The first tail that fits settles the answer, even when the head turns out to be unknown.
    return is_known_head(s, p.substr(0, p.size() - syllable.size()), head_text);
  }
  return false;
}

// Requires one syllable per character before checking the readings one by one. nimen 你们 passes
// when the base reads ni as 你 and men as 们 but has no such pair.
bool is_char_by_char_reading(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text) {
  std::u16string p, t;
  if (!normalize_full_pair(pinyin, text, p, t)) return false;
  if (is_common_function_phrase(s, p, t)) return false;
  const std::vector<std::u16string> chars = text_units_of(t);
  if (chars.size() < 2) return false;
  const std::vector<std::u16string> syllables = split_full_pinyin_syllables(p);
  if (syllables.size() != chars.size()) return false;
  if (is_normalized_base_entry(s, p, t)) return false;
  return every_char_reads_its_syllable(s, syllables, chars);
}

bool is_weak_char_by_char_phrase(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                 std::int32_t commit_count, std::int32_t user_weight) {
  std::u16string p, t;
  if (!normalize_full_pair(pinyin, text, p, t)) return false;
  const int han = count_han_characters(t);
  if (han < 2 || han > 4) return false;
  if (is_common_function_phrase(s, p, t)) return false;
  if (!has_base_multi_char_word(s, p)) return false;
  if (is_normalized_base_entry(s, p, t)) return false;
  // A second commit or a second weight point ends the weakness; 1 and 1 together still count as
  // weak.
  if (commit_count > 1 || user_weight > 1) return false;
  const std::vector<std::u16string> chars = text_units_of(t);
  const std::vector<std::u16string> syllables = split_full_pinyin_syllables(p);
  // The earlier range check counted Han characters only, whereas this one counts all text units,
  // so other characters mixed in cannot upset the pairing with syllables.
  if (syllables.size() != chars.size() || chars.size() < 2 || chars.size() > 4) return false;
  return every_char_reads_its_syllable(s, syllables, chars);
}

// One weight point ends the matter with false. A suppressed pair is then low evidence whatever its
// commit count, so 北京大学 stays so after nine commits.
bool is_low_evidence_learned_entry(TkxSqliteStore& s, std::u16string_view pinyin, std::u16string_view text,
                                   std::int32_t commit_count, std::int32_t user_weight) {
  std::u16string p, t;
  if (!normalize_full_pair(pinyin, text, p, t)) return false;
  if (user_weight > 0) return false;
  if (suppress_exact_query_learning(s, p, t)) return true;
  if (!is_char_by_char_reading(s, p, t)) return false;
  // When the base has real words for this pinyin, commits do not help a char-by-char reading: 中过
  // under zhongguo stays low evidence at nine. Without such words, the third commit is enough.
  if (has_base_multi_char_word(s, p)) return true;
  return commit_count < 3;
}

bool TkxSqliteDictionary::should_suppress_exact_query_learning(const std::u16string& pinyin,
                                                               const std::u16string& text) {
  TkxSqliteStore& s = *m_store;
  // The free functions do not prepare the dictionary themselves, so it happens here; if that
  // fails, nothing is suppressed.
  if (!ensure_dictionary_ready(s)) return false;
  return suppress_exact_query_learning(s, pinyin, text);
}

}  // namespace kx
