// Lookup key normalisation and syllable splitting: the key every cache and
// dictionary query uses, the double-pinyin hooks, the full-pinyin test, the
// effective syllable split with its re-split rules, the swapped-letter repair
// and the zero-initial split helpers (xi'an over xian). They are called
// hundreds of times per keystroke, so the three that parse are cached.
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_state.h"

#include <algorithm>
#include <array>
#include <vector>
#include <limits>

#include "common/kx_text.h"
#include "engine/core/kx_engine_key_reading.h"
#include "engine/core/kx_engine_ops.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_shuangpin_decoder.h"

namespace kx {
namespace {

// Reaching this count empties the whole cache instead of dropping single entries, which costs only
// repeated parses.
constexpr std::size_t kFullPinyinKeyCacheLimit = 4096;
constexpr std::size_t kEffectiveParseCacheLimit = 8192;

// In the order they are tested.
constexpr std::array<std::u16string_view, 12> kZeroInitialSyllables = {u"ang", u"eng", u"ai", u"an", u"ao", u"ei",
                                                                       u"en",  u"er",  u"ou", u"a",  u"e",  u"o"};

// The ng re-split must win by this much over the parser's reading, and each
// new side must reach its own floor.
constexpr std::int32_t kResplitLeftFloor = 500;
constexpr std::int32_t kResplitRightFloor = 420;
// With 600 for the old reading, the new one needs at least 920; 919 leaves the parse as it is.
constexpr std::int32_t kResplitMargin = 320;
// Only this many leading entries of a lookup are examined, so a fitting entry in seventh place
// counts for nothing.
constexpr std::size_t kExactWeightEntries = 6;

// Tells whether a parsed piece can stand as a syllable: a lone letter must be a, e or o, and a
// longer piece needs one vowel letter, with v counted as a vowel. So ni passes, while zh and a
// lone i fail. Capitals are not recognised, so the caller passes lower-cased text.
bool is_vowel_piece(std::u16string_view text) {
  if (text.size() == 1) return text[0] == u'a' || text[0] == u'e' || text[0] == u'o';
  return text.size() >= 2 && text.find_first_of(u"aeiouv") != std::u16string_view::npos;
}

TkxPinyinSyllable make_syllable(std::u16string text, std::int32_t start_index) {
  TkxPinyinSyllable s;
  // The length is read before the text is moved away, because a moved-from string has no
  // dependable size.
  s.length = static_cast<std::int32_t>(text.size());
  s.text = std::move(text);
  s.start_index = start_index;
  return s;
}

// Compares normalised forms, so the composition TianFangAnShi matches the key tianfanganshi. The
// cheap exact comparison comes first.
bool is_composition_key(const TkxEngineState& e, const std::u16string& key) {
  const std::u16string& composition = e.composition.m_composition_text;
  if (key == composition) return true;
  // The normalised composition of the last call on this thread: asked for
  // every span key of a lookup, it changes once per key.
  thread_local std::u16string last_composition;
  thread_local std::u16string last_normalized;
  // An empty stored form forces the work, which covers the first call on a thread. The stored pair
  // depends on the text alone, so engines taking turns on one thread cannot get a wrong answer
  // from it.
  if (last_normalized.empty() || last_composition != composition) {
    last_composition = composition;
    last_normalized = normalize_lookup_key(composition);
  }
  // A u-umlaut spelling changes letters when normalised, so such a key cannot be compared unit by
  // unit and is normalised in full.
  if (may_hold_umlaut_spelling(key)) return same_text_ascii_ci(normalize_lookup_key(key), last_normalized);
  // Without a u-umlaut spelling the key's normalised form is its units
  // without apostrophes and NULs, lower-cased: compared in place.
  std::size_t at = 0;
  for (const char16_t c : key) {
    if (c == u'\'' || c == u'\0') continue;
    if (at == last_normalized.size() || ascii_lower_char(c) != ascii_lower_char(last_normalized[at])) return false;
    ++at;
  }
  // The loop only rejects a differing or surplus letter. A key that is merely the start of the
  // composition, such as tian for tianfang, stops at 4 of 8 and is rejected here.
  return at == last_normalized.size();
}

// Stores each non-empty beginning of each syllable, so xiong contributes x, xi, xio, xion and
// xiong. The longest length is recorded as well, so that longer texts can be refused without a
// lookup.
void build_single_syllable_prefix_set(TkxEngineState& e) {
  auto add_prefixes = [&e](std::u16string_view syllable) {
    for (std::size_t n = 1; n <= syllable.size(); ++n)
      e.lookup_key.m_single_syllable_prefix_set[std::u16string(syllable.substr(0, n))] = true;
    e.lookup_key.m_single_syllable_prefix_max_length =
        std::max(e.lookup_key.m_single_syllable_prefix_max_length, static_cast<std::int32_t>(syllable.size()));
  };
  for (std::u16string_view initial : pinyin_initials)
    for (std::u16string_view final_text : pinyin_finals)
      if (initial_allows_final(initial, final_text)) add_prefixes(std::u16string(initial) + std::u16string(final_text));
  for (std::u16string_view syllable : kZeroInitialSyllables) add_prefixes(syllable);
}

// The strongest whole entry of exactly n characters among the first exact
// entries of a key.
std::int32_t best_exact_weight(TkxEngineState& e, const std::u16string& key, std::int32_t n) {
  // Zero stands for no evidence and lies below both re-split floors, so a missing dictionary or an
  // empty key can never favour moving a boundary.
  if (key.empty() || n <= 0 || !e.dictionary.m_dictionary) return 0;
  TkxCandidateList entries;
  if (!e.dictionary.m_dictionary->lookup_exact_full_pinyin(key, entries)) return 0;
  std::int32_t best = 0;
  const std::size_t count = std::min(entries.size(), kExactWeightEntries);
  for (std::size_t i = 0; i < count; ++i) {
    const TkxCandidate& c = entries[i];
    // An entry with a comment is not a whole match, and one of another length would credit the
    // wrong span: 反对 listed under fan says nothing about fan as a single character.
    if (!trim_view(c.comment).empty() || count_text_units(e, trim(c.text)) != n) continue;
    // The dictionary's own weight takes precedence, with the score as fallback. Since best starts
    // at 0, negative values have no effect.
    best = std::max(best, c.has_dict_weight ? c.dict_weight : c.score);
  }
  return best;
}

// Rates a reading by the words that begin with a: two characters over a and b, or three over a, b
// and c. An empty c, as at the end of a parse, leaves just the two-character test.
std::int32_t best_span_weight(TkxEngineState& e, const std::u16string& a, const std::u16string& b,
                              const std::u16string& c) {
  if (a.empty() || b.empty()) return 0;
  std::int32_t best = best_exact_weight(e, a + b, 2);
  if (!c.empty()) best = std::max(best, best_exact_weight(e, a + b + c, 3));
  return best;
}

// Moves the g of a syllable ending in ng to a following zero-initial
// syllable when the dictionary clearly prefers it (fang an -> fan gan).
void resplit_ng_boundaries(TkxEngineState& e, const std::u16string& key, TkxPinyinParseResult& parse) {
  // Typed apostrophes fix the boundaries, so they rule out a move. The re-split is also confined
  // to the composition's own key, which is why callers that cache the result must record whether
  // the key was the composition.
  if (!e.dictionary.m_dictionary || has_apostrophe(key) || parse.size() < 4 || !is_composition_key(e, key)) return;
  // Gives empty text past the end, so the look-ahead to i + 3 needs no bounds check of its own.
  auto text_at = [&parse](std::size_t i) {
    return i < parse.size() ? trimmed_ascii_lower(parse[i].text) : std::u16string();
  };
  // Starts at the second syllable because the weighing uses a syllable before the pair; the
  // qualifying test likewise demands one after it. A three-syllable key such as fanganshi is
  // therefore never changed.
  std::size_t i = 1;
  while (i + 1 < parse.size()) {
    const std::u16string syllable = text_at(i);
    const std::u16string following = text_at(i + 1);
    const bool qualifies = syllable.size() > 2 && ends_with(syllable, u"ng") && is_zero_initial_syllable(following) &&
                           i + 2 < parse.size();
    if (!qualifies) {
      ++i;
      continue;
    }
    const std::u16string head = syllable.substr(0, syllable.size() - 1);
    const std::u16string tail = u"g" + following;
    // Both new pieces must be full pinyin in their own right before any dictionary lookup is spent
    // on them.
    if (!is_full_pinyin_key(e, head) || !is_full_pinyin_key(e, tail)) {
      ++i;
      continue;
    }
    const std::u16string prev = text_at(i - 1);
    const std::u16string next = text_at(i + 2);
    const std::u16string after = text_at(i + 3);
    // Either side may be supported by a word or by less: the left by the previous syllable joined
    // to the head, or by the head alone as one character. For tian fang an shi that means tianfan
    // or fan.
    const std::int32_t new_left = std::max(best_exact_weight(e, prev + head, 2), best_exact_weight(e, head, 1));
    const std::int32_t new_right =
        std::max(best_exact_weight(e, tail + next, 2), best_span_weight(e, tail, next, after));
    // Testing the floors first spares the lookups for the old reading when the new one is too weak
    // anyway.
    if (new_left < kResplitLeftFloor || new_right < kResplitRightFloor) {
      ++i;
      continue;
    }
    const std::int32_t old_left = std::max(best_exact_weight(e, prev + syllable, 2), best_exact_weight(e, syllable, 1));
    const std::int32_t old_right =
        std::max(best_exact_weight(e, following + next, 2), best_span_weight(e, following, next, after));
    // The sums are widened to 64 bits so that large weights cannot overflow. With fan 500 and
    // ganshi 420 against fang 280 and anshi 320, 920 meets 600 + 320 and the g moves; with fang at
    // 281 it stays.
    if (static_cast<std::int64_t>(new_left) + new_right >=
        static_cast<std::int64_t>(old_left) + old_right + kResplitMargin) {
      const std::int32_t start = parse[i].start_index;
      parse[i] = make_syllable(head, start);
      // The tail starts one unit earlier than the syllable it replaces: fang at 4 and an at 8
      // become fan at 4 and gan at 7, still covering the same letters.
      parse[i + 1] = make_syllable(tail, start + static_cast<std::int32_t>(head.size()));
      // Steps over the new tail, so a syllable just formed is not itself taken apart in this pass.
      i += 2;
    } else {
      ++i;
    }
  }
}

// Keeps together a trailing partial syllable that the parser cut into
// pieces: xi o becomes xio, a prefix of xiong.
void merge_partial_syllable_tail(TkxEngineState& e, TkxPinyinParseResult& parse) {
  if (e.lookup_key.m_single_syllable_prefix_set.empty()) build_single_syllable_prefix_set(e);
  const std::size_t max_length = static_cast<std::size_t>(e.lookup_key.m_single_syllable_prefix_max_length);
  // Tries the longest tail first and shortens it from the left, so the first hit joins as many
  // pieces as possible. For ni ha o, nihao is no syllable prefix but hao is, which gives ni hao.
  // It also rejoins a final xi an into xian, even when zero-initial splits were asked for.
  for (std::size_t d = 0; d < parse.size(); ++d) {
    std::u16string tail;
    std::int32_t length = 0;
    for (std::size_t j = d; j < parse.size(); ++j) {
      tail += parse[j].text;
      length += parse[j].length;
    }
    if (tail.size() > max_length) continue;
    if (!e.lookup_key.m_single_syllable_prefix_set.count(trimmed_ascii_lower(tail))) continue;
    // When the last piece alone is the match there is nothing to join, and the parse stays
    // untouched.
    if (d + 1 < parse.size()) {
      TkxPinyinSyllable merged;
      merged.text = std::move(tail);
      merged.start_index = parse[d].start_index;
      merged.length = length;
      // Everything needed from the dropped pieces, text, start and length, has been taken by now;
      // resizing earlier would lose it.
      parse.resize(d);
      parse.push_back(std::move(merged));
    }
    return;
  }
}

}  // namespace

namespace {

// No capital, apostrophe or NUL, and no v after j, q or x nor u after l or n
// (where a u-umlaut spelling could start): such a key is its own normal form.
bool is_plain_lookup_key(std::u16string_view text) {
  // Starting from NUL means the first letter cannot complete one of the pairs below.
  char16_t previous = 0;
  for (const char16_t c : text) {
    if (c == u'\'' || c == u'\0' || (c >= u'A' && c <= u'Z')) return false;
    if (c == u'v' && (previous == u'j' || previous == u'q' || previous == u'x')) return false;
    // This errs on the careful side: nuan fails here although its normal form is nuan, and merely
    // takes the longer path.
    if (c == u'u' && (previous == u'l' || previous == u'n')) return false;
    previous = c;
  }
  return true;
}

}  // namespace

// Works in two steps, first the u-umlaut spelling and then the folding of capitals, apostrophes
// and NULs. Thus lue becomes lve, and Xi'An becomes xian. Blanks and other characters are kept, so
// callers that care about blanks must trim.
std::u16string normalize_lookup_key(std::u16string_view text) {
  if (text.empty()) return {};
  // Most keys are plain: one scan, one copy.
  if (is_plain_lookup_key(text)) return std::u16string(text);
  // A text without a u-umlaut spelling is read in place, and copied once.
  std::u16string rewritten;
  // The view may point into rewritten, so that string has to stay alive and unchanged while s is
  // in use.
  const std::u16string_view s = umlaut_spelling_in_place(text, rewritten);
  const bool needs_folding =
      std::any_of(s.begin(), s.end(), [](char16_t c) { return c == u'\'' || c == u'\0' || (c >= u'A' && c <= u'Z'); });
  // An empty rewritten means the spelling needed no change, so the text itself is the key.
  if (!needs_folding) return rewritten.empty() ? std::u16string(text) : rewritten;
  std::u16string key;
  key.reserve(s.size());
  for (char16_t c : s) {
    if (c == u'\'' || c == u'\0') continue;
    key.push_back(ascii_lower_char(c));
  }
  return key;
}

bool has_apostrophe(std::u16string_view text) { return text.find(u'\'') != std::u16string_view::npos; }

std::u16string joined_syllable_range(const TkxPinyinParseResult& syllables, std::size_t from, std::size_t to) {
  std::u16string key;
  for (std::size_t i = from; i < to && i < syllables.size(); ++i) key += normalize_lookup_key(syllables[i].text);
  return key;
}

bool shuangpin_active(const TkxEngineState& e) { return is_shuangpin_scheme(e.settings.m_config.pinyin_input_scheme); }

// Derives the composition text afresh from the display text, which holds the raw keystrokes: nihc
// under the Xiaohe scheme gives nihao. With full pinyin the composition text is left alone.
void decode_shuangpin_composition(TkxEngineState& e) {
  if (!shuangpin_active(e)) return;
  e.composition.m_composition_text =
      decode_shuangpin(e.settings.m_config.pinyin_input_scheme, e.composition.m_composition_display_text)
          .canonical_text;
}

// Finds the keystrokes left over after a commit by counting one decoded syllable for each
// committed character: nihc after 你 leaves hc, and after 你好 nothing.
std::u16string shuangpin_raw_tail_after(const TkxEngineState& e, const std::u16string& committed_text) {
  if (!shuangpin_active(e) || e.composition.m_composition_display_text.empty()) return {};
  const std::int32_t n = count_text_units(std::u16string_view(trim(committed_text)));
  if (n <= 0) return {};
  return decoded_raw_tail(
      decode_shuangpin(e.settings.m_config.pinyin_input_scheme, e.composition.m_composition_display_text), n);
}

namespace {

// A key is full pinyin when each parsed piece passes the vowel test and the pieces joined together
// give the key back. Blank keys are refused before the cache, so they take no entry there.
bool full_pinyin_verdict(TkxEngineState& e, const std::u16string& key) {
  const std::u16string k = trimmed_ascii_lower(key);
  if (k.empty()) return false;
  auto& cache = e.lookup_key.m_full_pinyin_key_cache;
  if (auto it = cache.find(k); it != cache.end()) return it->second;
  bool full = false;
  const TkxPinyinParseResult parse = TkxPinyinParser().parse(k);
  if (!parse.empty()) {
    std::u16string joined;
    full = true;
    for (const TkxPinyinSyllable& s : parse) {
      if (!is_vowel_piece(s.text)) {
        full = false;
        break;
      }
      joined += s.text;
    }
    full = full && same_text_ascii_ci(joined, k);  // an apostrophe never survives the parse
  }
  // Clearing before the insertion keeps the size within the limit and the new verdict in the
  // cache.
  if (cache.size() >= kFullPinyinKeyCacheLimit) cache.clear();
  cache.emplace(k, full);
  return full;
}

}  // namespace

bool is_full_pinyin_key(TkxEngineState& e, const std::u16string& key) {
  TkxLookupKeyCaches& caches = e.lookup_key;
  // Compares the key as given, which skips even the trimming and lower-casing when the same key is
  // asked about repeatedly.
  if (!key.empty() && key == caches.m_full_pinyin_last_key) return caches.m_full_pinyin_last_verdict;
  const bool full = full_pinyin_verdict(e, key);
  caches.m_full_pinyin_last_key = key;
  caches.m_full_pinyin_last_verdict = full;
  return full;
}

// Returns a copy, which the caller may keep or alter without touching the cached parse.
TkxPinyinParseResult split_query_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial) {
  return cached_query_syllables(e, key, prefer_zero_initial);
}

namespace {
const TkxPinyinParseResult& effective_query_syllables(TkxEngineState& e, const std::u16string& key,
                                                      bool prefer_zero_initial);
}  // namespace

// Two layers serve a split: a map from the key exactly as given to the address of a parse, and
// behind it the cache that owns the parses under a folded key. The addresses rely on cached
// entries staying in place while others are added, and must not outlive them.
const TkxPinyinParseResult& cached_query_syllables(TkxEngineState& e, const std::u16string& key,
                                                   bool prefer_zero_initial) {
  // Static, so the reference handed out for an empty key stays valid after the call.
  static const TkxPinyinParseResult none;
  if (key.empty()) return none;
  TkxLookupKeyCaches& caches = e.lookup_key;
  // A new composition can change whether a key is the composition, and with it the ng re-split, so
  // the addresses by given key are dropped. The parses themselves can stay, as their cache keys
  // record that answer.
  if (caches.m_effective_parse_composition != e.composition.m_composition_text) {
    for (auto& served : caches.m_effective_parse_by_given_key) served.clear();
    caches.m_effective_parse_composition = e.composition.m_composition_text;
  }
  auto& served = caches.m_effective_parse_by_given_key[prefer_zero_initial ? 1 : 0];
  if (auto it = served.find(key); it != served.end()) return *it->second;
  // The parse is obtained before its address is stored, because making it may first empty the
  // parse cache.
  const TkxPinyinParseResult& parse = effective_query_syllables(e, key, prefer_zero_initial);
  served.emplace(key, &parse);
  return parse;
}

namespace {

const TkxPinyinParseResult& effective_query_syllables(TkxEngineState& e, const std::u16string& key,
                                                      bool prefer_zero_initial) {
  const std::u16string_view trimmed = trim_view(key);
  // The cache key holds everything that steers the split: r or s for the zero-initial preference,
  // c or p for whether this is the composition, a separator, and the lower-cased key. For example,
  // xianzai as the composition has separate entries under rc and sc.
  std::u16string cache_key;
  cache_key.reserve(3 + trimmed.size());
  cache_key += prefer_zero_initial ? u'r' : u's';
  cache_key += is_composition_key(e, key) ? u'c' : u'p';
  cache_key += u'\u0001';
  append_ascii_lower(cache_key, trimmed);
  auto& cache = e.lookup_key.m_effective_pinyin_parse_cache;
  if (auto it = cache.find(cache_key); it != cache.end()) return it->second;

  TkxPinyinParseResult parse = prefer_zero_initial ? parse_with_zero_initial_splits(key) : TkxPinyinParser().parse(key);
  merge_retroflex_initial_pieces(parse);
  resplit_ng_boundaries(e, key, parse);
  // Comes after the ng re-split, so it sees the final boundaries, and it applies to any key
  // without an apostrophe, not just the composition.
  if (!has_apostrophe(key) && parse.size() >= 2) merge_partial_syllable_tail(e, parse);

  // The cache must be emptied before the insertion; doing it afterwards would destroy the entry
  // whose reference is returned.
  if (cache.size() >= kEffectiveParseCacheLimit) e.lookup_key.clear_effective_parses();
  return cache.emplace(std::move(cache_key), std::move(parse)).first->second;
}

}  // namespace

std::int32_t count_key_syllables(TkxEngineState& e, const std::u16string& key, bool prefer_zero_initial) {
  return static_cast<std::int32_t>(cached_query_syllables(e, key, prefer_zero_initial).size());
}

bool apostrophes_confirm_standard_split(TkxEngineState& e, const std::u16string& key) {
  return apostrophes_confirm_standard_split(TkxKeyReading(e), key);
}

// Splits the bare letters, marks where syllables end, and then walks the typed key to see whether
// each apostrophe falls on a mark. A key without an apostrophe confirms nothing and gives false.
bool apostrophes_confirm_standard_split(const TkxKeyReading& reading, const std::u16string& key) {
  const std::u16string typed = normalize_umlaut_spelling(key);
  if (!has_apostrophe(typed)) return false;
  const std::u16string letters = normalize_lookup_key(typed);
  if (letters.empty()) return false;
  const TkxPinyinParseResult parse = reading.split_syllables(letters, false);
  if (parse.empty()) return false;
  // Indexed by the number of letters passed, hence one slot more than there are letters. For
  // bing'qie'zai the marks are 0, 4, 7 and 10, and the apostrophes fall on 4 and 7.
  std::vector<bool> boundary(letters.size() + 1, false);
  boundary[0] = true;
  std::size_t end = 0;
  for (const TkxPinyinSyllable& s : parse) {
    end += normalize_lookup_key(s.text).size();
    // Keeps the index within the marks should the pieces add up to more than the letters.
    if (end > letters.size()) return false;
    boundary[end] = true;
  }
  if (end != letters.size()) return false;
  std::size_t position = 0;
  for (char16_t c : typed) {
    if (c == u'\'') {
      // For xi'an the letters read as one syllable with marks at 0 and 4, so the apostrophe at 2
      // fails.
      if (!boundary[position]) return false;
    } else if (c != u'\0') {
      // NULs are not counted because the normalised letters lack them too; counting them would
      // shift the position against the marks.
      ++position;
    }
  }
  return true;
}

std::u16string repair_swapped_letters(TkxEngineState& e, const std::u16string& key, bool allow_short) {
  return repair_swapped_letters(TkxKeyReading(e), key, allow_short);
}

// Repairs in two stages. The rightmost gn is turned into ng at once, without checking the outcome.
// Failing that, each swap of two neighbouring letters is tried, and the full-pinyin result with
// the fewest syllables wins.
std::u16string repair_swapped_letters(const TkxKeyReading& reading, const std::u16string& key, bool allow_short) {
  if (key.size() < 3 || (key.size() <= 4 && !allow_short)) return {};
  // The decrement inside the condition lets the unsigned index run from the last pair down to 0
  // without wrapping.
  for (std::size_t i = key.size() - 1; i-- > 0;) {
    if (key[i] == u'g' && key[i + 1] == u'n') {
      std::u16string repaired = key;
      std::swap(repaired[i], repaired[i + 1]);
      return repaired;
    }
  }
  // Each further swap costs a parse, so the length limit keeps this to at most seven candidates.
  if (key.size() > 8) return {};
  std::u16string best;
  std::int32_t best_count = std::numeric_limits<std::int32_t>::max();
  for (std::size_t i = key.size() - 1; i-- > 0;) {
    if (key[i] == key[i + 1]) continue;
    std::u16string swapped = key;
    std::swap(swapped[i], swapped[i + 1]);
    if (!reading.is_full_pinyin_key(swapped)) continue;
    const std::int32_t count = reading.count_key_syllables(swapped, false);
    // The strict comparison lets the rightmost swap win a tie, since the loop runs from the end.
    // For zohu, zhou with one syllable beats ozhu with two.
    if (count > 0 && count < best_count) {
      best_count = count;
      best = std::move(swapped);
    }
  }
  return best;
}

bool is_zero_initial_syllable(std::u16string_view text) {
  return std::any_of(kZeroInitialSyllables.begin(), kZeroInitialSyllables.end(),
                     [text](std::u16string_view s) { return same_text_ascii_ci(s, text); });
}

bool find_zero_initial_split(const TkxPinyinParser* parser, std::u16string_view key, std::u16string& head,
                             std::u16string& tail) {
  // Both results are cleared up front, so they are empty after a failure. The key must therefore
  // not be a view into either of them.
  head.clear();
  tail.clear();
  if (parser == nullptr || key.size() < 3 || has_apostrophe(key)) return false;
  // Demands that the parser read the text as exactly one syllable and give it back unchanged,
  // apart from case.
  auto parses_to_itself = [parser](std::u16string_view text) {
    const TkxPinyinParseResult p = parser->parse(text);
    return p.size() == 1 && same_text_ascii_ci(p[0].text, text);
  };
  // The head grows from two letters, so the shortest valid head wins: jiao gives ji ao, not jia o.
  for (std::size_t h = 2; h < key.size(); ++h) {
    const std::u16string_view head_text = key.substr(0, h);
    const std::u16string_view tail_text = key.substr(h);
    if (!is_zero_initial_syllable(tail_text)) continue;
    // A single vowel is split off only after a head of at most three letters: hao may give ha o,
    // but xiana does not give xian a.
    if (tail_text.size() == 1 && head_text.size() > 3) continue;
    if (parses_to_itself(head_text) && parses_to_itself(tail_text)) {
      head = std::u16string(head_text);
      tail = std::u16string(tail_text);
      return true;
    }
  }
  return false;
}

bool has_zero_initial_resplit(std::u16string_view key) {
  if (key.empty() || has_apostrophe(key)) return false;
  const TkxPinyinParser parser;
  const TkxPinyinParseResult parse = parser.parse(key);
  if (parse.size() < 2) return false;
  std::u16string head, tail;
  for (std::size_t i = 0; i + 1 < parse.size(); ++i) {
    // The head must be longer than the first syllable, meaning the boundary really moves right:
    // zha nang becomes zhan ang. A split at the old boundary or inside the first syllable does not
    // count.
    if (find_zero_initial_split(&parser, parse[i].text + parse[i + 1].text, head, tail) &&
        head.size() > parse[i].text.size())
      return true;
  }
  return false;
}

TkxPinyinParseResult parse_with_zero_initial_splits(std::u16string_view key) {
  const TkxPinyinParser parser;
  TkxPinyinParseResult parse = parser.parse(key);
  if (parse.empty() || has_apostrophe(key)) return parse;
  TkxPinyinParseResult result;
  bool split = false;
  std::u16string head, tail;
  for (std::size_t p = 0; p < parse.size(); ++p) {
    const TkxPinyinSyllable& s = parse[p];
    // A split within the syllable itself is preferred; joining it with the next one is tried only
    // when that fails.
    if (find_zero_initial_split(&parser, s.text, head, tail)) {
      split = true;
    } else if (p + 1 < parse.size() && find_zero_initial_split(&parser, s.text + parse[p + 1].text, head, tail) &&
               head.size() > s.text.size()) {
      split = true;
      // The split pair used up the following syllable as well, so it is skipped to keep its
      // letters from appearing twice.
      ++p;
    } else {
      result.push_back(make_syllable(s.text, s.start_index));
      continue;
    }
    const std::int32_t head_length = static_cast<std::int32_t>(head.size());
    result.push_back(make_syllable(head, s.start_index));
    // The tail's start follows from the head's length, so xianzai yields xi at 0, an at 2 and zai
    // at 4.
    result.push_back(make_syllable(tail, s.start_index + head_length));
  }
  // Without a split the parser's own result is returned, with its start and length values as the
  // parser set them.
  return split ? result : parse;
}

}  // namespace kx
