/*
 * Turns the result of the background neural completion into a one-key proposal, and builds the
 * candidate tails for such requests. A result enters through apply_long_neural_completion, which
 * hands partial results to a separate function and the rest to a TkxNeuralApplication. That object
 * checks that the result still answers the pending request, rebuilds the suffix from dictionary
 * entries, joins it to the first or second base text and offers the outcome. The replace count
 * runs through all of this: it says how many trailing characters of the base text the suffix
 * writes anew. A successful offer closes the pending request.
 */
#include "engine/completion/kx_completion_neural.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/completion/kx_completion_support.h"
#include "engine/completion/kx_completion_tab_bases.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/models/kx_char_lm.h"

namespace kx {
namespace {

constexpr std::int32_t kMaxWordKeys = 3;
constexpr std::int32_t kWordLimit = 32;
constexpr std::int32_t kNextChars = 8;
// Up to eight next characters are asked for, but only the first three of them are also extended
// into words.
constexpr std::int32_t kMaxSegments = 3;
constexpr std::int32_t kMaxSuffixSyllables = 6;
// Only a next-character result can use the full six. A rebuilt suffix counts its retyped syllables
// toward kMaxSuffixSyllables, so replacing six would leave no room for a new one.
constexpr std::int32_t kMaxReplace = 6;
constexpr std::int32_t kExtensionLimit = 3;
constexpr float kLongTransitionFloor = -2.5f;

// replace is the number of typed syllables the entry covers again, with 0 for an entry that starts
// after them. The entry is one word, so its text also serves as its path, and base rank 1 ties it
// to the top candidate.
TkxLongNeuralCompletionCandidate tail_candidate(const TkxOneKeyCompletion& entry, std::int32_t replace,
                                                std::int32_t rank) {
  TkxLongNeuralCompletionCandidate c;
  c.suffix_text = entry.text;
  c.suffix_pinyin_path = entry.full_pinyin;
  c.suffix_path = entry.text;
  c.base_rank = 1;
  c.replace_units = replace;
  c.tail_rank = rank;
  return c;
}

bool same_ci(const std::u16string& a, const std::u16string& b) { return same_text_ascii_ci(a, b); }

// Compares the query, the context and both bases. The tail candidates, the partial letters and
// sure_next_only are left out, so requests that differ only in those count as the same.
bool same_neural_request(const TkxLongNeuralCompletionRequest& a, const TkxLongNeuralCompletionRequest& b) {
  return same_ci(a.query_prefix, b.query_prefix) && same_ci(a.query_syllables, b.query_syllables) &&
         same_ci(a.context_text, b.context_text) && same_ci(a.top1_text, b.top1_text) &&
         same_ci(a.top1_path, b.top1_path) && same_ci(a.top1_anchor_path, b.top1_anchor_path) &&
         same_ci(a.top2_text, b.top2_text) && same_ci(a.top2_path, b.top2_path) &&
         same_ci(a.top2_anchor_path, b.top2_anchor_path) && a.phonetic_only == b.phonetic_only;
}

// One application of a worker's result: the request, the result and the
// running values of the suffix rebuild.
class TkxNeuralApplication {
 public:
  // Keeps references to the request and the result, so both must outlive the object. The syllables
  // are split at apostrophes: wo'men'jin'tian'qu gives five.
  TkxNeuralApplication(const TkxCompletionParts& e, const TkxLongNeuralCompletionRequest& request,
                       const TkxLongNeuralCompletionResult& result)
      : m_e(e), m_request(request), m_result(result), m_typed(split_text(request.query_syllables, u'\'')) {}

  // Call it once per object, since rebuild_suffix appends to the suffix members without clearing
  // them.
  bool run();

 private:
  bool result_is_listed_tail() const;
  bool rebuild_suffix();
  bool split_straddling_suffix_segment(const std::u16string& py, const std::u16string& seg, std::int32_t skip,
                                       std::int32_t segment_units, std::u16string& rest) const;
  bool resolve_lm_next_suffix();

  const TkxCompletionParts m_e;
  const TkxLongNeuralCompletionRequest& m_request;
  const TkxLongNeuralCompletionResult& m_result;
  std::vector<std::u16string> m_typed;
  std::u16string m_suffix_text;
  std::u16string m_suffix_pinyin;
  std::u16string m_suffix_path;
  // How many of the replaced syllables the suffix segments have covered so far; it has to end up
  // equal to the replace count.
  std::int32_t m_consumed = 0;
};

// Looks for the result among the request's own tails that replace nothing. Text must match exactly
// after trimming, pinyin without regard to ASCII case.
bool TkxNeuralApplication::result_is_listed_tail() const {
  if (m_result.base_rank != 1) return false;
  const std::u16string text = trim(m_result.suffix_text);
  for (const TkxLongNeuralCompletionCandidate& c : m_request.tail_candidates)
    if (c.replace_units == 0 && c.suffix_text == text && same_ci(c.suffix_pinyin_path, m_result.suffix_pinyin_path))
      return true;
  return false;
}

// Handles a word that begins inside the typed syllables and ends beyond them. With qu typed last
// and one unit replaced, 去年 under qunian has skip 1: 去 must match qu, and rest becomes nian, the
// only part the user has not typed.
bool TkxNeuralApplication::split_straddling_suffix_segment(const std::u16string& py, const std::u16string& seg,
                                                           std::int32_t skip, std::int32_t segment_units,
                                                           std::u16string& rest) const {
  const auto typed = static_cast<std::int32_t>(m_typed.size());
  // The syllables not yet covered lie at the end of the typed ones. With five typed, two replaced
  // and one consumed, the word starts at index 4.
  const std::int32_t start = typed - (m_result.replace_units - m_consumed);
  // The word must have one UTF-16 unit per counted unit, because its characters are picked by
  // index below.
  if (skip < 1 || segment_units <= skip || start < 0 || start + skip > typed ||
      static_cast<std::int32_t>(seg.size()) != segment_units)
    return false;
  std::u16string head;
  for (std::int32_t j = 0; j < skip; ++j) {
    const std::u16string s = normalize_lookup_key(m_typed[static_cast<std::size_t>(start + j)]);
    if (!m_e.dictionary.m_dictionary->single_char_matches_pinyin(s, seg.substr(static_cast<std::size_t>(j), 1)))
      return false;
    head += s;
  }
  // A character may match the typed syllable and still be read differently in this word: 长 can be
  // chang, but 长大 is zhangda, which does not begin with chang.
  if (!starts_with_ci(py, head)) return false;
  rest = py.substr(head.size());
  const TkxPinyinParser parser;
  // The remainder must split into exactly as many syllables as there are new characters, otherwise
  // the cut fell in the wrong place.
  return parses_into_valid_syllables(&parser, rest, segment_units - skip);
}

// Gathers the text of all segments but only the pinyin that goes beyond the typed keys, since
// run() puts the query prefix in front. With one unit replaced, 去|公园 under qu|gongyuan yields the
// text 去公园 and the pinyin gongyuan.
bool TkxNeuralApplication::rebuild_suffix() {
  const std::vector<std::u16string> segments = split_text(m_result.suffix_path, kx_path_separator);
  const std::vector<std::u16string> pinyins = split_text(m_result.suffix_pinyin_path, kx_path_separator);
  if (segments.empty() || static_cast<std::int32_t>(segments.size()) > kMaxSegments ||
      pinyins.size() != segments.size())
    return false;
  const std::int32_t r = m_result.replace_units;
  std::int32_t syllables = 0;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    const std::u16string seg = trim(segments[i]);
    const std::u16string py = normalize_lookup_key(pinyins[i]);
    // Each segment has to be a base entry under the pinyin given for it; one unknown word rejects
    // the whole result.
    if (seg.empty() || py.empty() || !m_e.dictionary.m_dictionary->is_base_entry(py, seg)) return false;
    const std::int32_t count = m_e.reading().count_key_syllables(py, false);
    syllables += count;
    m_suffix_text += seg;
    if (m_consumed >= r) {
      m_suffix_pinyin += py;
    } else if (m_consumed + count <= r) {
      m_consumed += count;
    } else {
      std::u16string rest;
      // The call reads m_consumed to find where the word starts, so the member may only be raised
      // to r afterwards.
      if (!split_straddling_suffix_segment(py, seg, r - m_consumed, count_char_lm_units(seg), rest)) return false;
      m_consumed = r;
      m_suffix_pinyin += rest;
    }
  }
  // An empty pinyin would mean that the suffix only rewrites typed syllables and completes
  // nothing. The last test makes sure that the path and the text of the result tell the same
  // story.
  return syllables >= 1 && syllables <= kMaxSuffixSyllables && m_consumed == r && !m_suffix_pinyin.empty() &&
         same_ci(m_suffix_text, trim(m_result.suffix_text));
}

// A next-character result is read as r retyped characters plus exactly one new one, and its pinyin
// and path are worked out here. With qu typed last and r = 1, 去年 gives the pinyin nian and the
// path 去|年.
bool TkxNeuralApplication::resolve_lm_next_suffix() {
  const std::u16string t = trim(m_result.suffix_text);
  const std::int32_t r = m_result.replace_units;
  const auto typed = static_cast<std::int32_t>(m_typed.size());
  // Without the first test the index typed - r + i below could become negative.
  if (r > typed || static_cast<std::int32_t>(t.size()) != r + 1) return false;
  const std::u16string head = t.substr(0, static_cast<std::size_t>(r));
  const std::u16string last = t.substr(static_cast<std::size_t>(r));
  for (std::int32_t i = 0; i < r; ++i)
    if (!m_e.dictionary.m_dictionary->single_char_matches_pinyin(
            normalize_lookup_key(m_typed[static_cast<std::size_t>(typed - r + i)]), head.substr(i, 1)))
      return false;
  TkxOneKeyCompletionList words;
  // The lookup goes by the beginning of a word, so the entry must be checked to be this very
  // character before its reading is used.
  if (!m_e.dictionary.m_dictionary->lookup_words_starting_with(last, 1, 1, 1, words) || words.empty() ||
      words.front().text != last || words.front().full_pinyin.empty())
    return false;
  m_suffix_text = t;
  m_suffix_pinyin = words.front().full_pinyin;
  m_suffix_path = head.empty() ? last : head + kx_path_separator + last;
  return true;
}

// All refusals come before the offer, so a result that returns false leaves both the shown
// completion and the pending request as they were.
bool TkxNeuralApplication::run() {
  const TkxCompletionParts& e = m_e;
  TkxOneKeyCompletionState& c = e.completion;
  if (!e.dictionary.m_dictionary) return false;
  const TkxOneKeyCompletion& shown = c.m_one_key_completion;
  // With nothing shown, any source check is skipped. A lexical completion gives way only to a
  // request marked sure_next_only.
  if (!shown.text.empty()) {
    const TkxOneKeyCompletionSource s = shown.source;
    const bool replaceable = s == okcs_long_transition || s == okcs_exact_tail_fallback || s == okcs_typed_memory ||
                             (is_lexical_completion_source(s) && m_request.sure_next_only);
    if (!replaceable) return false;
  }
  // The result arrives later than its request, and the composition may have moved on by then. The
  // comparison drops answers to an older question, and the flag drops a second answer to one
  // already served.
  if (!c.m_has_long_neural_completion_request || !same_neural_request(m_request, c.m_long_neural_completion_request))
    return false;
  // A locked prefix must stay as shown, so only a plain continuation of the first base is let
  // through.
  if (c.m_long_neural_completion_prefix_locked && (m_result.base_rank != 1 || m_result.replace_units != 0))
    return false;
  if (m_result.base_rank < 1 || m_result.base_rank > 2 || m_result.replace_units < 0 ||
      m_result.replace_units > kMaxReplace)
    return false;
  // For a phonetic_only request, a continuation that replaces nothing must be a next-character
  // result or one of the tails the request listed.
  if (m_request.phonetic_only && m_result.replace_units == 0 && !m_result.lm_next && !result_is_listed_tail())
    return false;
  const bool over_long = !shown.text.empty() && shown.source == okcs_long_transition;
  if (over_long && m_result.confidence < kLongTransitionFloor) return false;
  const bool first = m_result.base_rank == 1;
  const std::u16string& base_text = first ? m_request.top1_text : m_request.top2_text;
  const std::u16string& base_path = first ? m_request.top1_path : m_request.top2_path;
  const std::u16string& base_anchor = first ? m_request.top1_anchor_path : m_request.top2_anchor_path;
  // This also refuses base rank 2 when the request carries no second candidate.
  if (base_text.empty() || base_path.empty() || base_anchor.empty()) return false;
  // rebuild_suffix does not set the path, so it is taken from the result first;
  // resolve_lm_next_suffix overwrites it with its own.
  m_suffix_path = m_result.suffix_path;
  if (m_result.lm_next) {
    if (!resolve_lm_next_suffix()) return false;
  } else if (!rebuild_suffix()) {
    return false;
  }
  segment_exact_words(e, m_result.extension, kExtensionLimit, m_suffix_text, m_suffix_pinyin, m_suffix_path);
  // Over a shown long transition, a single character needs a confidence of at least 0, while
  // longer suffixes pass from -2.5 up. The length is taken after the extension step, so it must
  // stay below that call.
  if (over_long && m_suffix_text.size() == 1 && m_result.confidence < 0.0f) return false;
  const std::int32_t r = m_result.replace_units;
  // Keeps the unsigned subtraction in the next step from wrapping around.
  if (static_cast<std::int32_t>(base_text.size()) < r) return false;
  const std::u16string anchor = base_text.substr(0, base_text.size() - static_cast<std::size_t>(r));
  // For 我们今天去 with r = 1 the anchor becomes 我们今天, the path 我们|今天 and the anchor path 今天|去 becomes
  // 今天. An anchor path of 去 alone would end up empty, and the whole remaining path then takes its
  // place.
  const std::u16string path = drop_path_tail_units(base_path, r);
  std::u16string anchor_path = drop_path_tail_units(base_anchor, r);
  // An empty path beside a remaining anchor means the path does not reach as far as the text. If
  // the suffix replaces the entire base, both are empty and that is allowed.
  if (r > 0 && path.empty() && !anchor.empty()) return false;
  if (anchor_path.empty()) anchor_path = path;
  const std::u16string text = anchor + m_suffix_text;
  // Asked only when the base has one UTF-16 unit per typed syllable.
  if (m_typed.size() == base_text.size() && e.dictionary.m_dictionary->text_rereads_typed_syllables(text, m_typed))
    return false;
  // Offering what is already on display would change nothing, so it counts as not applied.
  if (same_ci(shown.text, text) && same_ci(shown.full_pinyin, m_request.query_prefix + m_suffix_pinyin)) return false;
  if (!typed_memory_allows(e, text) || !lexical_completion_may_yield(e, text, static_cast<std::int32_t>(anchor.size()),
                                                                     m_result.confidence, m_request.context_text))
    return false;
  TkxOneKeyCompletion p;
  p.anchor_text = anchor;
  p.suffix_text = m_suffix_text;
  p.anchor_path = anchor_path;
  p.text = text;
  // The typed keys stay whole even when characters are replaced, because m_suffix_pinyin holds
  // only what comes after them.
  p.full_pinyin = m_request.query_prefix + m_suffix_pinyin;
  p.path_text = path;
  if (!path.empty()) p.path_text += kx_path_separator;
  p.path_text += m_suffix_path;
  p.weight = neural_completion_weight(m_result.confidence);
  p.popularity_prior = 0;
  p.prefix_anchored = true;
  p.source = okcs_long_neural;
  c.offer(std::move(p), m_request.query_prefix, p.weight);
  c.m_has_long_neural_completion_request = false;
  return true;
}

}  // namespace

// Thousandths of the confidence, so -2.5 becomes -2500 and weights can be negative. Ties go to the
// even number: 0.0625 gives 62.5 and then 62.
std::int32_t neural_completion_weight(float confidence) {
  return static_cast<std::int32_t>(round_half_even(static_cast<double>(confidence) * 1000.0));
}

// Removes n UTF-16 units from the end, not counting separators, and cuts into a segment where
// needed. From 我们|今天|去 with n = 2, 去 goes entirely and 今天 is shortened, which leaves 我们|今.
std::u16string drop_path_tail_units(const std::u16string& path, std::int32_t n) {
  if (n <= 0) return path;
  std::vector<std::u16string> segments = split_text(path, kx_path_separator);
  std::int32_t remaining = n;
  while (!segments.empty() && remaining > 0) {
    const std::u16string seg = trim(segments.back());
    const auto len = static_cast<std::int32_t>(seg.size());
    if (len > remaining) {
      segments.back() = seg.substr(0, static_cast<std::size_t>(len - remaining));
      remaining = 0;
    } else {
      segments.pop_back();
      remaining -= len;
    }
  }
  // Empty is returned both for a path that is too short and for one used up exactly, so callers
  // must tell the two apart by the text.
  if (remaining > 0) return {};
  std::u16string out;
  for (const std::u16string& s : segments) {
    if (s.empty()) continue;
    if (!out.empty()) out += kx_path_separator;
    out += s;
  }
  return out;
}

// Collects words that begin with the last one, two or three typed syllables, always leaving at
// least the first syllable alone. For womenjintianqu the keys are qu, then tian and qu, then jin,
// tian and qu. The top text must have one character per syllable, as replace counts serve for
// both.
std::vector<TkxLongNeuralCompletionCandidate> build_long_neural_completion_candidates(
    TkxDictionaryProvider* provider, const TkxPinyinParseResult& syllables, const std::u16string& top_text) {
  std::vector<TkxLongNeuralCompletionCandidate> out;
  const auto n = static_cast<std::int32_t>(syllables.size());
  if (!provider || n < 2 || count_char_lm_units(top_text) != n || static_cast<std::int32_t>(top_text.size()) != n)
    return out;
  for (std::int32_t k = 1; k <= std::min(n - 1, kMaxWordKeys); ++k) {
    std::vector<std::u16string> keys;
    for (std::int32_t i = n - k; i < n; ++i)
      keys.push_back(normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text));
    // The last key is the same in each round, so an unfinished final syllable ends the loop in the
    // first one with no candidates.
    if (!is_pinyin_syllable(keys.back())) break;
    TkxOneKeyCompletionList words;
    if (!provider->lookup_word_completions(keys, 6, kWordLimit, words)) continue;
    // Ranks start again at 1 for each number of keys.
    for (std::size_t i = 0; i < words.size(); ++i)
      out.push_back(tail_candidate(words[i], k, static_cast<std::int32_t>(i) + 1));
  }
  return out;
}

// Takes the last two UTF-16 units of the top text as context. One entry for each next character
// comes first, then words from the first three characters. Ranks run on from first_rank through
// both groups, and a character without an entry leaves no gap.
std::vector<TkxLongNeuralCompletionCandidate> lookup_next_character_completions(TkxDictionaryProvider* provider,
                                                                                const std::u16string& top_text,
                                                                                std::int32_t first_rank) {
  std::vector<TkxLongNeuralCompletionCandidate> out;
  if (!provider || top_text.size() < 2) return out;
  std::vector<std::u16string> chars;
  if (!provider->lookup_next_characters(top_text.substr(top_text.size() - 2), kNextChars, chars)) return out;
  std::int32_t rank = first_rank;
  for (const std::u16string& ch : chars) {
    TkxOneKeyCompletionList words;
    if (provider->lookup_words_starting_with(ch, 1, 1, 1, words) && !words.empty())
      out.push_back(tail_candidate(words.front(), 0, rank++));
  }
  for (std::size_t i = 0; i < std::min<std::size_t>(chars.size(), 3); ++i) {
    TkxOneKeyCompletionList words;
    if (!provider->lookup_words_starting_with(chars[i], 2, 4, 3, words)) continue;
    for (const TkxOneKeyCompletion& w : words) out.push_back(tail_candidate(w, 0, rank++));
  }
  return out;
}

bool apply_long_neural_completion(const TkxCompletionParts& e, const TkxLongNeuralCompletionRequest& request,
                                  const TkxLongNeuralCompletionResult& result) {
  TkxOneKeyCompletionState& c = e.completion;
  // Recorded ahead of the refusals below, so the typed share is kept even when the result has no
  // suffix to offer.
  if (c.m_has_long_neural_completion_request && !request.partial_letters.empty() &&
      c.m_long_neural_completion_request.query_prefix == request.query_prefix)
    c.m_debug_typed_share = result.typed_share;
  if (result.suffix_text.empty()) return false;
  if (result.partial) return apply_partial_neural_completion(e, request, result);
  TkxNeuralApplication application(e, request, result);
  return application.run();
}

}  // namespace kx
