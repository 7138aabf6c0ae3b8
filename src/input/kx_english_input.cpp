/*
 * Works out whether a run of typed letters reads as English, as pinyin or as both.
 * classify_english_word lower-cases the text and gathers the facts from three sources: a sorted
 * word list with simple endings undone, letter pair and triple tables for unlisted words, and
 * walks that cut the text into syllables. The walks share a table of syllable prefixes, built on
 * first use and only read afterwards. The facts are reported side by side, with no choice made
 * between the two readings.
 */
#include "input/kx_english_input.h"

#include <array>
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/kx_text.h"
#include "input/kx_english_words_data.h"
#include "input/kx_pinyin_parser.h"
#include "input/kx_shuangpin_decoder.h"

namespace kx {

namespace {

// Texts longer than this are never classified; the segmentation walks use
// fixed arrays of max + 1 positions.
constexpr std::size_t kMaxClassifiedLength = 32;
// The longest pinyin syllables (zhuang, shuang, chuang) have six letters.
constexpr std::size_t kMaxPieceLength = 6;

// Knows lower case only, so callers must lower the text first.
bool is_vowel(char16_t c) { return c == u'a' || c == u'e' || c == u'i' || c == u'o' || c == u'u'; }

// ---------------------------------------------------------------------------
// Pinyin prefix table

struct TkxTextHash {
  using is_transparent = void;
  // With is_transparent and std::equal_to<>, find takes a string view directly and the walks need
  // not build a string for each piece.
  std::size_t operator()(std::u16string_view s) const { return std::hash<std::u16string_view>{}(s); }
};

// Every prefix of every syllable of the full syllable list, mapped to whether
// it is a whole syllable (a syllable that also starts a longer one is true).
using TkxPinyinPrefixTable = std::unordered_map<std::u16string, bool, TkxTextHash, std::equal_to<>>;

TkxPinyinPrefixTable build_pinyin_prefix_table() {
  TkxPinyinPrefixTable table;
  for (const std::u16string& syllable : pinyin_syllable_list()) {
    // try_emplace leaves an existing entry alone, so a syllable already marked true is not reset
    // when a longer one is added. The assignment below raises a prefix entered earlier as false.
    // With "xian" before "xi" or after it, "xi" ends up true.
    for (std::size_t len = 1; len <= syllable.size(); ++len) table.try_emplace(syllable.substr(0, len), false);
    table[syllable] = true;
  }
  return table;
}

const TkxPinyinPrefixTable& pinyin_prefix_table() {
  // A function-local static is initialised once, even when several threads make the first call.
  static const TkxPinyinPrefixTable table = build_pinyin_prefix_table();
  return table;
}

// A piece is unfinished when it begins some syllable without being one, as "zhon" does.
enum class TkxPieceKind { not_pinyin, unfinished, syllable };

TkxPieceKind piece_kind(std::u16string_view piece) {
  const auto& table = pinyin_prefix_table();
  auto it = table.find(piece);
  if (it == table.end()) return TkxPieceKind::not_pinyin;
  return it->second ? TkxPieceKind::syllable : TkxPieceKind::unfinished;
}

// A consonant that may stand alone as an unfinished syllable under tolerance.
bool is_lone_initial(std::u16string_view piece) {
  if (piece.size() == 1) {
    const char16_t c = piece[0];
    // i, u and v are left out because no pinyin syllable is written with them first.
    return c >= u'a' && c <= u'z' && !is_vowel(c) && c != u'v';
  }
  return piece == u"zh" || piece == u"ch" || piece == u"sh";
}

// ---------------------------------------------------------------------------
// Word list and letter tables

int compare_entry(const char* entry, std::u16string_view word) {
  std::size_t i = 0;
  for (; entry[i] != '\0' && i < word.size(); ++i) {
    // Going through unsigned char keeps a byte above 127 from turning into a large unit where char
    // is signed.
    const char16_t e = static_cast<unsigned char>(entry[i]);
    if (e != word[i]) return e < word[i] ? -1 : 1;
  }
  // When one text begins the other, the shorter sorts first: the entry "cat" comes before the word
  // "cats".
  if (entry[i] != '\0') return 1;
  return i < word.size() ? -1 : 0;
}

// The lowest bit of each word comes first: n = 70 is bit 6 of word 2.
bool bit_set(const std::uint32_t* bits, std::size_t n) { return (bits[n / 32] >> (n % 32)) & 1u; }

// The bits are laid out row by row, so both symbols must lie in 0 to english_symbol_count - 1; a
// larger y would read the next row.
bool pair_admissible(int x, int y) {
  return bit_set(english_pair_bits, static_cast<std::size_t>(x * english_symbol_count + y));
}

bool triple_common(int x, int y, int z) {
  return bit_set(english_triple_bits,
                 static_cast<std::size_t>((x * english_symbol_count + y) * english_symbol_count + z));
}

// The minimum of three letters stops short words from being taken apart: "red" would leave "r",
// then "re", and both are refused.
int lookup_stem(std::u16string_view stem) { return stem.size() >= 3 ? english_word_class(stem) : -1; }

// Steps for -ing and -ed: the bare stem (unless it is a short CVC stem, whose
// word dropped an e), the stem with e, then the stem with a doubled final
// consonant undone.
int lookup_verb_stem(std::u16string_view stem) {
  int c = -1;
  // "hoping" leaves "hop", a short CVC stem, so the bare form is skipped and "hope" is looked up;
  // otherwise it would get the class of "hop".
  if (!is_short_cvc_stem(stem)) c = lookup_stem(stem);
  if (c < 0) {
    std::u16string with_e(stem);
    with_e.push_back(u'e');
    c = lookup_stem(with_e);
  }
  // "hopping" leaves "hopp", which is not a short CVC stem, and reaches "hop" here if neither
  // "hopp" nor "hoppe" is listed.
  if (c < 0 && stem.size() > 2 && stem[stem.size() - 1] == stem[stem.size() - 2]) {
    c = lookup_stem(stem.substr(0, stem.size() - 1));
  }
  return c;
}

}  // namespace

// Binary search, which relies on the texts being sorted in the order of compare_entry and on the
// classes standing at the same indexes. A word not listed gives -1, which callers tell apart by
// its sign.
int english_word_class(std::u16string_view word) {
  std::size_t lo = 0;
  std::size_t hi = english_word_count;
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    const int cmp = compare_entry(english_word_texts[mid], word);
    if (cmp == 0) return english_word_classes[mid];
    if (cmp < 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return -1;
}

// True for one vowel standing just before a final consonant, as in "hop"; "rain" has two vowels
// and fails. The finals w, x and y are excluded, so "playing" may still be looked up as "play".
bool is_short_cvc_stem(std::u16string_view stem) {
  if (stem.size() < 2) return false;
  int vowels = 0;
  for (char16_t c : stem) {
    if (is_vowel(c)) ++vowels;
  }
  if (vowels != 1) return false;
  if (!is_vowel(stem[stem.size() - 2])) return false;
  const char16_t last = stem.back();
  return !is_vowel(last) && last != u'w' && last != u'x' && last != u'y';
}

// The word itself comes first and each later step runs only while nothing has been found, so the
// order decides between possible stems. "boxes" tries "boxe" before "box"; "cities" tries "citie"
// and then "city".
int english_word_class_with_morphology(std::u16string_view word) {
  int c = english_word_class(word);
  if (c >= 0) return c;
  if (ends_with(word, u"s")) c = lookup_stem(word.substr(0, word.size() - 1));
  if (c < 0 && ends_with(word, u"es")) {
    const std::u16string_view stem = word.substr(0, word.size() - 2);
    // Only stems that form their ending with "es" are tried here.
    if (ends_with(stem, u"s") || ends_with(stem, u"x") || ends_with(stem, u"z") || ends_with(stem, u"ch") ||
        ends_with(stem, u"sh") || ends_with(stem, u"o")) {
      c = lookup_stem(stem);
    }
  }
  if (c < 0 && ends_with(word, u"ies")) {
    std::u16string stem(word.substr(0, word.size() - 3));
    stem.push_back(u'y');
    c = lookup_stem(stem);
  }
  if (c < 0) {
    if (ends_with(word, u"ing")) {
      c = lookup_verb_stem(word.substr(0, word.size() - 3));
    } else if (ends_with(word, u"ed")) {
      c = lookup_verb_stem(word.substr(0, word.size() - 2));
    }
  }
  return c;
}

bool looks_like_english(std::u16string_view word) {
  const std::size_t n = word.size();
  if (n < 4) return false;
  int vowels = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t c = word[i];
    if (c < u'a' || c > u'z') return false;  // the tables know a..z only
    // No letter may stand three times in a row.
    if (i >= 2 && c == word[i - 1] && c == word[i - 2]) return false;
    if (is_vowel(c)) ++vowels;
  }
  if (vowels < 2) return false;

  // The word framed by a boundary symbol at both ends.
  std::vector<int> framed;
  framed.reserve(n + 2);
  framed.push_back(english_boundary_symbol);
  // Letters become 0 to 25, the numbering by which the tables are indexed; the earlier range check
  // makes the subtraction safe to index with.
  for (char16_t c : word) framed.push_back(c - u'a');
  framed.push_back(english_boundary_symbol);

  // A single inadmissible pair refuses the word, whereas the triples below are only counted.
  for (std::size_t i = 0; i + 1 < framed.size(); ++i) {
    if (!pair_admissible(framed[i], framed[i + 1])) return false;
  }
  std::size_t hits = 0;
  for (std::size_t i = 0; i + 2 < framed.size(); ++i) {
    if (triple_common(framed[i], framed[i + 1], framed[i + 2])) ++hits;
  }
  // The framed word has n + 2 symbols and so n triples, of which at least four fifths must be
  // common. Four letters need all 4 (5 * 3 = 15 is below 16), five need 4, six need 5.
  return 5 * hits >= 4 * n;
}

bool segments_into_pinyin(std::u16string_view text, bool tolerance) {
  const std::size_t n = text.size();
  if (n > kMaxClassifiedLength) return false;
  // reachable[p][t]: the first p letters cut into syllables, t = 1 once the
  // one lone initial has been spent.
  std::array<std::array<bool, 2>, kMaxClassifiedLength + 1> reachable{};
  reachable[0][0] = true;
  // Pieces only lead forward, so when p is visited everything that can reach it has been recorded.
  for (std::size_t p = 0; p < n; ++p) {
    for (int t = 0; t < 2; ++t) {
      if (!reachable[p][t]) continue;
      for (std::size_t j = 1; j <= kMaxPieceLength && p + j <= n; ++j) {
        const std::u16string_view piece = text.substr(p, j);
        const TkxPieceKind kind = piece_kind(piece);
        if (kind != TkxPieceKind::not_pinyin) {
          if (kind == TkxPieceKind::syllable) reachable[p + j][t] = true;
          // Applies to whole and unfinished pieces alike; an unfinished one before the end is not
          // recorded and leads nowhere.
          if (p + j == n) return true;  // the last syllable may still be unfinished
        }
        // Spending the lone initial moves the walk to t = 1, where no second one is taken. With
        // tolerance "xdan" passes as "x" and "dan"; without it the text fails, since no syllable
        // begins with "xd".
        if (tolerance && t == 0 && is_lone_initial(piece)) reachable[p + j][1] = true;
      }
    }
  }
  // An empty text skips the loop and gives true, because position 0 is reachable from the start.
  return reachable[n][0] || reachable[n][1];
}

bool segments_into_complete_syllables(std::u16string_view text) {
  const std::size_t n = text.size();
  if (n > kMaxClassifiedLength) return false;
  std::array<bool, kMaxClassifiedLength + 1> reachable{};
  reachable[0] = true;
  for (std::size_t p = 0; p < n; ++p) {
    if (!reachable[p]) continue;
    for (std::size_t j = 1; j <= kMaxPieceLength && p + j <= n; ++j) {
      // Stricter than segments_into_pinyin: "zhon" is accepted there as an unfinished last
      // syllable but not here. An empty text is true in both.
      if (piece_kind(text.substr(p, j)) == TkxPieceKind::syllable) reachable[p + j] = true;
    }
  }
  return reachable[n];
}

bool is_pinyin_spelling_prefix(std::u16string_view text) {
  const std::u16string normalized = normalize_umlaut_spelling(text);
  // Table prefixes have at least one letter, so an empty spelling is not found.
  return piece_kind(normalized) != TkxPieceKind::not_pinyin;
}

TkxEnglishWordFacts classify_english_word(std::u16string_view text) {
  TkxEnglishWordFacts facts;
  // Texts outside 2 to 32 units, and those with anything but letters, return the facts in their
  // default state.
  if (text.size() < 2 || text.size() > kMaxClassifiedLength) return facts;
  const std::u16string lower = ascii_lower(text);
  for (char16_t c : lower) {
    if (c < u'a' || c > u'z') return facts;
  }

  const int c = english_word_class_with_morphology(lower);
  facts.listed = c >= 0;
  if (facts.listed) {
    // The class packs two values: 4 is the dictionary flag and the remainder by 4 is the band. A
    // class of 6 means dictionary and band 2.
    facts.dictionary = (c & 4) != 0;
    facts.band = c % 4;
  }

  // The rewritten spelling serves the syllable walks only; the English tests read the letters as
  // typed, in lower case.
  const std::u16string p = normalize_umlaut_spelling(lower);
  facts.complete = segments_into_complete_syllables(p);
  facts.spelled = !facts.listed && looks_like_english(lower);
  facts.progress = segments_into_pinyin(p, false);
  // The tolerant walk is left to unlisted words, so a listed word counts as pinyin only if it can
  // be cut without a lone initial. That makes listed a value that must be set first.
  facts.pinyin = facts.progress || (!facts.listed && segments_into_pinyin(p, true));
  return facts;
}

bool english_trace_switch_on(const IkxEnvironment& env) {
  const std::optional<std::string> value = env.get("VIRELUNE_ENGLISH_TRACE");
  // Only the exact text "1" switches the trace on; an unset variable or "true" leaves it off.
  return value.has_value() && *value == "1";
}

bool english_trace_enabled() {
  // The environment is read at the first call and the answer kept, so a later change of the
  // variable has no effect in the running process.
  static const bool enabled = english_trace_switch_on(current_environment());
  return enabled;
}

}  // namespace kx
