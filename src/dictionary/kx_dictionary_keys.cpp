/*
 * Turns pinyin text into comparison keys and match verdicts, and turns commit counts, ages and
 * weights into bounded scores. Text is first reduced to lower-case letters, then cut into pieces
 * by the parser, and the matchers compare those pieces with whole syllables, mixed tokens or bare
 * initials. The matching of a query with stored pinyin ties this together, going from the
 * strictest test to the loosest. The state that changes here between calls is the process-wide
 * memo of full-pinyin answers, guarded by a mutex. The score helpers take the current time as an
 * argument, so equal inputs give equal scores.
 */
#include "dictionary/kx_dictionary_keys.h"

#include <algorithm>
#include <bitset>
#include <cmath>
#include <functional>
#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "common/kx_text.h"
#include "platform/kx_clock.h"
#include "common/kx_int_math.h"
#include "common/kx_surrogates.h"
#include "dictionary/kx_store_string_table.h"

namespace kx {

namespace {

// The letter classes are fixed 256-bit sets tested by code unit; anything
// above 255 belongs to none of them.
using TkxLetterSet = std::bitset<256>;

TkxLetterSet make_letter_set(std::string_view letters) {
  TkxLetterSet set;
  // The cast matters where char is signed: a negative value would turn into a huge index, and
  // bitset::set throws when the index is out of range.
  for (char c : letters) set.set(static_cast<unsigned char>(c));
  return set;
}

// Built on the first call; C++ makes the initialisation of a local static safe across threads. The
// six letters a, e, i, o, u and v are left out.
const TkxLetterSet& initial_consonant_letters() {
  static const TkxLetterSet set = make_letter_set("bcdfghjklmnpqrstwxyz");
  return set;
}

// The consonants plus a, e and o, the vowels that can begin a syllable. i, u and v stay out, so a
// query holding one of them cannot be a string of initials.
const TkxLetterSet& syllable_lead_letters() {
  static const TkxLetterSet set = make_letter_set("bcdfghjklmnpqrstwxyzaeo");
  return set;
}

// v is included as the usual keyboard spelling of the u-umlaut, so "nv" and "lv" have a vowel.
const TkxLetterSet& vowel_letters() {
  static const TkxLetterSet set = make_letter_set("aeiouv");
  return set;
}

// The range check must come first, because bitset::test throws for an index of 256 or more, which
// any Chinese character would be.
bool in_set(const TkxLetterSet& set, char16_t c) { return c < 256 && set.test(c); }

// Knows lower-case letters only, so callers lower the text first if case may vary. The length
// check also covers a position past the end.
bool starts_with_retroflex(std::u16string_view text, std::size_t pos) {
  if (pos + 1 >= text.size()) return false;
  const char16_t a = text[pos];
  return (a == u'z' || a == u'c' || a == u's') && text[pos + 1] == u'h';
}

// The initial of a parsed piece as the matchers use it: its syllable initial,
// or its first unit lower-cased for vowel-initial syllables.
std::u16string piece_initial(const std::u16string& piece) {
  // "zhang" gives "zh", "hao" gives "h" and "an" gives "a". The result is empty only for an empty
  // piece.
  std::u16string li = syllable_initial(piece);
  if (li.empty() && !piece.empty()) li.push_back(ascii_lower_char(piece[0]));
  return li;
}

// A last use later than now, as after the clock was set back, counts as age 0 and so as just used.
std::int64_t age_of(std::int64_t last_used, std::int64_t now) { return std::max<std::int64_t>(0, now - last_used); }

// Points for a use within the last day, else within the last three days.
std::int64_t fresh_use_points(std::int64_t age, std::int64_t within_day, std::int64_t within_three_days) {
  if (age <= kx_age_1_day) return within_day;
  if (age <= kx_age_3_days) return within_three_days;
  return 0;
}

}  // namespace

// --- Character and text helpers -------------------------------------------

std::vector<std::u16string> text_units_of(std::u16string_view text) { return split_text_units(text); }

std::u16string leading_text_units(std::u16string_view text, int count) {
  if (text.empty() || count <= 0) return {};
  std::size_t i = 0;
  int taken = 0;
  while (i < text.size() && taken < count) {
    // Steps over a whole text unit, so a character stored as a surrogate pair is not cut in half.
    // A count larger than the text returns all of it.
    i += char_units_at(text, i);
    ++taken;
  }
  return std::u16string(text.substr(0, i));
}

// Needs 2 to 16 units, all of them lower-case ASCII letters; a capital, a digit or an apostrophe
// rules the text out.
bool is_plain_letter_query(std::u16string_view text) {
  if (text.size() < 2 || text.size() > 16) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return is_ascii_lower(c); });
}

bool all_ascii_lower_letters(std::u16string_view text) {
  // all_of is true for an empty range, so the empty text has to be refused here.
  if (text.empty()) return false;
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return is_ascii_lower(c); });
}

bool is_initial_consonant_letter(char16_t c) { return in_set(initial_consonant_letters(), c); }
bool is_syllable_lead_letter(char16_t c) { return in_set(syllable_lead_letters(), c); }
bool is_pinyin_vowel_letter(char16_t c) { return in_set(vowel_letters(), c); }

std::int64_t current_unix_seconds() { return unix_time_now(); }

std::u16string pinyin_prefix_upper_bound(std::u16string_view prefix) {
  if (prefix.empty()) return {};
  std::u16string bound(prefix);
  bound.push_back(u'\uFFFF');
  return bound;
}

// Gives two half-open ranges for the first character of a LIKE pattern, one per letter case. "Ni%"
// gives n up to o and N up to O; for "3%" both ranges are 3 up to 4.
bool like_pattern_initial_ranges(std::u16string_view pattern, TkxLikeInitialRanges& ranges) {
  ranges = {};
  if (pattern.empty()) return false;
  const char16_t first = pattern.front();
  // A leading wildcard fixes no first character. Staying below 0x7F keeps the successor computed
  // below within ASCII.
  if (first == u'%' || first == u'_' || first == 0 || first >= 0x7F) return false;
  const char16_t lower = first >= u'A' && first <= u'Z' ? static_cast<char16_t>(first - u'A' + u'a') : first;
  const char16_t upper = lower >= u'a' && lower <= u'z' ? static_cast<char16_t>(lower - u'a' + u'A') : lower;
  ranges.lower_from = std::u16string(1, lower);
  ranges.lower_to = std::u16string(1, static_cast<char16_t>(lower + 1));
  ranges.upper_from = std::u16string(1, upper);
  ranges.upper_to = std::u16string(1, static_cast<char16_t>(upper + 1));
  return true;
}

// Finds the end of the range of texts that begin with text by raising its last unit by one: 你好
// ends in U+597D, so the bound ends in U+597E. On false the bound is empty and no range may be
// used.
bool text_prefix_upper_bound(std::u16string_view text, std::u16string& bound) {
  bound.clear();
  if (text.empty()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    // One range covers only one letter case, so a text with an ASCII letter is refused; % and _
    // are wildcards in a LIKE pattern.
    if (is_ascii_letter(c) || c == u'%' || c == u'_' || c == 0) return false;
    // A surrogate without its partner is refused here and on the next line, since such text is not
    // valid UTF-16.
    if (is_high_surrogate(c) && (i + 1 >= text.size() || !is_low_surrogate(text[i + 1]))) return false;
    if (is_low_surrogate(c) && (i == 0 || !is_high_surrogate(text[i - 1]))) return false;
  }
  const char16_t last = text.back();
  // Raising 0xD7FF would create a surrogate, and 0xFFFF would wrap to 0. The range also takes in
  // low surrogates, so a text ending in a surrogate pair gets no bound.
  if ((last >= 0xD7FF && last <= 0xDFFF) || last == 0xFFFF) return false;
  bound.assign(text);
  bound.back() = static_cast<char16_t>(last + 1);
  return true;
}

int segment_path_segment_count(std::u16string_view path) {
  const std::u16string_view trimmed = trim_view(path);
  if (trimmed.empty()) return 0;
  // One more than the number of separators, so two separators in a row count an empty segment
  // between them.
  return 1 + static_cast<int>(std::count(trimmed.begin(), trimmed.end(), kx_segment_path_sep));
}

bool is_single_char_pair_path(std::u16string_view path) {
  const std::u16string_view trimmed = trim_view(path);
  if (std::count(trimmed.begin(), trimmed.end(), kx_segment_path_sep) != 1) return false;
  const std::size_t sep = trimmed.find(kx_segment_path_sep);
  // A separator at either end means that one side is missing. A side that holds only blanks is
  // caught after trimming, by the size checks below.
  if (sep == 0 || sep + 1 == trimmed.size()) return false;
  const std::u16string_view left = trim_view(trimmed.substr(0, sep));
  const std::u16string_view right = trim_view(trimmed.substr(sep + 1));
  return left.size() >= 1 && right.size() >= 1 && count_text_units(left) == 1 && count_text_units(right) == 1;
}

// --- Pinyin keys and tests -------------------------------------------------

namespace {

// The lower-case letters of text with its u-umlaut spellings rewritten;
// with keep_apostrophes, one apostrophe between letters where text has any.
std::u16string lower_pinyin_letters(std::u16string_view text, bool keep_apostrophes) {
  // A text without a u-umlaut spelling is read in place.
  std::u16string rewritten;
  // The view may point into rewritten, so that string has to live as long as the view is read.
  const std::u16string_view normalized = umlaut_spelling_in_place(text, rewritten);
  std::u16string key;
  key.reserve(normalized.size());
  for (char16_t c : normalized) {
    if (keep_apostrophes && c == u'\'') {
      // Drops leading apostrophes and folds runs into one; a trailing one is removed after the
      // loop. "'Xi''an'" becomes "xi'an".
      if (!key.empty() && key.back() != u'\'') key.push_back(c);
      continue;
    }
    c = ascii_lower_char(c);
    // Anything that is not a letter by now, such as a digit or a blank, is dropped without a
    // failure, so the key can be empty for a non-empty text.
    if (is_ascii_lower(c)) key.push_back(c);
  }
  if (!key.empty() && key.back() == u'\'') key.pop_back();
  return key;
}

}  // namespace

// Removes the syllable marks: "Xi'an" and "xian" both give "xian".
std::u16string pinyin_letter_key(std::u16string_view text) { return lower_pinyin_letters(text, false); }

// Keeps the mark between syllables, so "xi'an" and "xian" stay different.
std::u16string normalize_query_pinyin(std::u16string_view text) { return lower_pinyin_letters(text, true); }

// Two texts without any letters have equal empty keys and so count as the same; a caller that
// cares must check for empty first.
bool same_pinyin_letters(std::u16string_view a, std::u16string_view b) {
  return pinyin_letter_key(a) == pinyin_letter_key(b);
}

std::u16string syllable_initial(std::u16string_view syllable) {
  // The digraph is tested first, otherwise "zhang" would give "z" and not "zh".
  if (syllable.size() >= 2 && starts_with_retroflex(syllable, 0)) return std::u16string(syllable.substr(0, 2));
  if (!syllable.empty() && is_initial_consonant_letter(syllable[0])) return std::u16string(syllable.substr(0, 1));
  return {};
}

bool is_full_syllable_piece(std::u16string_view piece) {
  if (piece.empty()) return false;
  // Among single letters only a, e and o are syllables on their own. A longer piece needs a vowel
  // anywhere: "zha" passes, "zh" does not.
  if (piece.size() == 1) return piece[0] == u'a' || piece[0] == u'e' || piece[0] == u'o';
  return std::any_of(piece.begin(), piece.end(), [](char16_t c) { return is_pinyin_vowel_letter(c); });
}

namespace {

bool parse_as_full_pinyin_query(std::u16string_view text) {
  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(text);
  if (pieces.empty()) return false;
  std::u16string joined;
  for (const TkxPinyinSyllable& piece : pieces) {
    if (!is_full_syllable_piece(piece.text)) return false;
    joined += piece.text;
  }
  std::u16string expected = ascii_lower(trim_view(text));
  std::erase(expected, u'\'');
  // The pieces must spell the whole text again, apart from outer blanks, case and apostrophes.
  // This rejects a text with characters that the pieces do not carry.
  return joined == expected;
}

// The answers already given, one memo for the process: the pipe threads of
// the host take turns with a session's keys and would each learn the same
// answers. The answer depends on the text alone (the parser's syllable table
// is fixed), so nothing ever makes an entry stale; the memo is only emptied
// when it grows past its bound. The parse runs outside the lock. The
// answers lie in a flat string table (about 40 bytes an answer, where a hash
// map of strings took about 120).
constexpr std::size_t k_full_pinyin_memo_limit = 8192;

struct TkxFullPinyinMemo {
  std::mutex lock;
  TkxStringTable<std::uint8_t> answers;  // 1: a full pinyin query
};

TkxFullPinyinMemo& full_pinyin_memo() {
  static TkxFullPinyinMemo memo;
  return memo;
}

}  // namespace

bool is_full_pinyin_query(std::u16string_view text) {
  TkxFullPinyinMemo& memo = full_pinyin_memo();
  {
    std::lock_guard<std::mutex> hold(memo.lock);
    // The held pointer is read while the lock is still held, because another thread could change
    // or clear the table right after.
    if (const std::uint8_t* held = memo.answers.find(text)) return *held != 0;
  }
  const bool full = parse_as_full_pinyin_query(text);
  // Two threads may both have missed and parsed the same text. That costs time but does no harm,
  // as both arrive at the same answer.
  std::lock_guard<std::mutex> hold(memo.lock);
  // Clearing before adding keeps the table at 8192 answers or fewer.
  if (memo.answers.size() >= k_full_pinyin_memo_limit) memo.answers.clear();
  memo.answers.add(text, full ? 1 : 0);
  return full;
}

bool is_single_full_syllable(std::u16string_view text) {
  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(text);
  // The piece is compared with the text as given, ignoring only ASCII case; nothing is trimmed or
  // removed first, unlike in the full-pinyin test.
  return pieces.size() == 1 && is_full_syllable_piece(pieces[0].text) && same_text_ascii_ci(pieces[0].text, text);
}

// Gives one letter per syllable: pieces zhong and guo give "zg", as a digraph adds only its first
// letter, and a syllable without a consonant adds its first vowel. One incomplete piece makes the
// whole result empty.
std::u16string full_pinyin_jianpin(std::u16string_view text) {
  const TkxPinyinParser parser;
  const TkxPinyinParseResult pieces = parser.parse(text);
  if (pieces.empty()) return {};
  std::u16string jianpin;
  std::u16string joined;
  for (const TkxPinyinSyllable& piece : pieces) {
    if (!is_full_syllable_piece(piece.text)) return {};
    const std::u16string initial = syllable_initial(piece.text);
    jianpin.push_back(initial.empty() ? piece.text[0] : initial[0]);
    joined += piece.text;
  }
  if (joined != pinyin_letter_key(text)) return {};
  return jianpin;
}

// Succeeds only for a mix of at least one whole syllable and one bare initial. For the pieces ni,
// h, ma, leading_full is "ni", because ma comes after an initial, and jianpin is "nhm". When it
// fails, all three outputs are empty.
bool parse_mixed_query(std::u16string_view text, std::u16string& leading_full, std::u16string& jianpin,
                       TkxMixedQueryTokenList& tokens) {
  leading_full.clear();
  jianpin.clear();
  tokens.clear();
  // The outputs are filled while the pieces are read, so a late failure has to empty them again.
  auto fail = [&] {
    leading_full.clear();
    jianpin.clear();
    tokens.clear();
    return false;
  };

  const TkxPinyinParser parser;
  TkxPinyinParseResult pieces = parser.parse(text);
  // The loop below takes zh, ch or sh as one initial, so split digraphs have to be joined before
  // the pieces are counted.
  merge_retroflex_initial_pieces(pieces);
  if (pieces.size() <= 1) return false;

  std::u16string joined;
  bool initial_seen = false;
  bool full_seen = false;
  for (const TkxPinyinSyllable& piece : pieces) {
    joined += piece.text;
    if (is_full_syllable_piece(piece.text)) {
      tokens.push_back({mqt_full, piece.text});
      full_seen = true;
      if (!initial_seen) leading_full += piece.text;
    } else if ((piece.text.size() == 1 && is_initial_consonant_letter(piece.text[0])) ||
               is_retroflex_initial(piece.text)) {
      tokens.push_back({mqt_initial, piece.text});
      initial_seen = true;
    } else {
      return fail();
    }
  }
  // Only case is ignored here, so a caller should pass text without apostrophes, such as the
  // result of pinyin_letter_key.
  if (!same_text_ascii_ci(joined, text)) return fail();
  if (!initial_seen || !full_seen) return fail();

  for (const TkxMixedQueryToken& token : tokens) {
    if (token.kind == mqt_initial) {
      // A digraph also adds only its first letter, which keeps jianpin at one letter per token.
      jianpin.push_back(token.text[0]);
    } else {
      const std::u16string initial = syllable_initial(token.text);
      jianpin.push_back(initial.empty() ? token.text[0] : initial[0]);
    }
  }
  if (jianpin.empty()) return fail();
  return true;
}

// A single z stands for both z and zh, and c and s work alike. The reverse does not hold: h does
// not match "zh".
bool initial_letter_matches(char16_t letter, std::u16string_view initial) {
  if (initial.size() == 1 && initial[0] == letter) return true;
  if (letter == u'c' || letter == u's' || letter == u'z')
    return initial.size() == 2 && initial[0] == letter && initial[1] == u'h';
  return false;
}

namespace {

// Whether the pinyin can begin with the query's leading full syllables: the
// parser cuts the pinyin, lower-cased and without apostrophes, into pieces in
// order, so each leading full token must be the next letters as they stand.
// A row that fails this cannot match, and is not parsed.
bool pinyin_leads_with_full_tokens(std::u16string_view pinyin, const TkxMixedQueryTokenList& tokens) {
  std::size_t at = 0;
  for (const TkxMixedQueryToken& token : tokens) {
    if (token.kind != mqt_full) return true;
    while (at < pinyin.size() && pinyin[at] == u'\'') ++at;
    // at never exceeds the size, so the subtraction cannot wrap around.
    if (pinyin.size() - at < token.text.size() || !same_text_ascii_ci(pinyin.substr(at, token.text.size()), token.text))
      return false;
    at += token.text.size();
  }
  return true;
}

}  // namespace

bool pinyin_matches_mixed_tokens(const TkxPinyinParser* parser, std::u16string_view pinyin,
                                 const TkxMixedQueryTokenList& tokens) {
  if (parser == nullptr || pinyin.empty() || tokens.empty()) return false;
  // A cheap test on the letters that spares most non-matching rows the parse; it can only reject,
  // and the full comparison follows.
  if (!pinyin_leads_with_full_tokens(pinyin, tokens)) return false;
  const TkxPinyinParseResult pieces = parser->parse(pinyin);
  // Tokens and syllables are compared position by position, so their numbers must agree.
  if (pieces.size() != tokens.size()) return false;
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::u16string& piece = pieces[i].text;
    const TkxMixedQueryToken& token = tokens[i];
    if (!is_full_syllable_piece(piece)) return false;
    if (token.kind == mqt_full) {
      if (!same_text_ascii_ci(token.text, piece)) return false;
      continue;
    }
    if (token.text.empty()) return false;
    const std::u16string li = piece_initial(piece);
    if (token.text.size() >= 2) {
      // A typed digraph is strict: "zh" does not match zang, while a typed "z" matches both zang
      // and zhang.
      if (token.text != li) return false;
    } else if (!initial_letter_matches(token.text[0], li)) {
      return false;
    }
  }
  return true;
}

// Takes one letter per syllable, so zhongguo matches "zg" but not "zhg", which would need three
// syllables. Callers with digraphs in the query expand them into variants first.
bool pinyin_matches_jianpin(const TkxPinyinParser* parser, std::u16string_view pinyin, std::u16string_view jianpin) {
  if (parser == nullptr || pinyin.empty() || jianpin.empty()) return false;
  const TkxPinyinParseResult pieces = parser->parse(pinyin);
  if (pieces.size() != jianpin.size()) return false;
  std::u16string joined;
  for (const TkxPinyinSyllable& piece : pieces) {
    if (!is_full_syllable_piece(piece.text)) return false;
    const std::u16string li = piece_initial(piece.text);
    if (li.empty()) return false;
    joined.push_back(li[0]);
  }
  return same_text_ascii_ci(joined, jianpin);
}

bool pinyin_matches_any_jianpin(const TkxPinyinParser* parser, std::u16string_view pinyin,
                                const std::vector<std::u16string>& jianpin_list) {
  if (parser == nullptr || pinyin.empty() || jianpin_list.empty()) return false;
  for (const std::u16string& jianpin : jianpin_list) {
    // An empty entry is skipped and does not end the search.
    if (!jianpin.empty() && pinyin_matches_jianpin(parser, pinyin, jianpin)) return true;
  }
  return false;
}

// "zhsh" gives "zhsh", "zhs", "zsh", "zs", in that order. Each digraph can double the number of
// variants.
std::vector<std::u16string> expand_retroflex_jianpin_variants(std::u16string_view jianpin) {
  const std::u16string text = ascii_lower(jianpin);
  std::vector<std::u16string> variants;
  if (text.empty()) return variants;
  std::unordered_set<std::u16string> seen;
  std::u16string current;
  // Depth first from the left; at a digraph the whole form comes before the
  // one-letter form, which fixes the order of the result.
  std::function<void(std::size_t)> expand = [&](std::size_t pos) {
    if (pos >= text.size()) {
      if (seen.insert(current).second) variants.push_back(current);
      return;
    }
    const std::size_t mark = current.size();
    if (starts_with_retroflex(text, pos)) {
      current.append(text, pos, 2);
      expand(pos + 2);
      // Takes back the digraph so that the one-letter form starts from the same prefix.
      current.resize(mark);
      current.push_back(text[pos]);
      expand(pos + 2);
    } else {
      current.push_back(text[pos]);
      expand(pos + 1);
    }
    current.resize(mark);
  };
  expand(0);
  if (variants.empty()) variants.push_back(text);
  return variants;
}

bool query_matches_stored_pinyin(std::u16string_view query, std::u16string_view stored_pinyin) {
  const std::u16string q = pinyin_letter_key(query);
  // The stored side keeps its apostrophes, because they mark the syllable borders for the parser;
  // the query side is plain letters.
  const std::u16string s = normalize_query_pinyin(stored_pinyin);
  if (q.empty() || s.empty() || !is_full_pinyin_query(s)) return false;
  if (q == pinyin_letter_key(s)) return true;

  const TkxPinyinParser parser;
  std::u16string leading_full;
  std::u16string jianpin;
  TkxMixedQueryTokenList tokens;
  // Only the tokens are used here; the other two outputs are needed just to make the call.
  if (parse_mixed_query(q, leading_full, jianpin, tokens) && pinyin_matches_mixed_tokens(&parser, s, tokens))
    return true;

  // A query holding i, u or v cannot be all initials. For "zhg" the variant "zhg" asks for three
  // syllables and "zg" for two, so the stored "zhong'guo" matches through the second.
  if (std::all_of(q.begin(), q.end(), [](char16_t c) { return is_syllable_lead_letter(c); }))
    return pinyin_matches_any_jianpin(&parser, s, expand_retroflex_jianpin_variants(q));
  return false;
}

// Steps over both letters of a digraph, so none is counted twice; lower case only.
int count_retroflex_digraphs(std::u16string_view text) {
  int count = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    if (starts_with_retroflex(text, i)) {
      ++count;
      i += 2;
    } else {
      ++i;
    }
  }
  return count;
}

// Keeps the first letter of each digraph and drops the h: "zhongshan" becomes "zongsan".
std::u16string collapse_retroflex_digraphs(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    out.push_back(text[i]);
    i += starts_with_retroflex(text, i) ? 2 : 1;
  }
  return out;
}

bool is_retroflex_collapse_of(std::u16string_view full, std::u16string_view collapsed) {
  if (full.empty() || collapsed.empty()) return false;
  const std::u16string c = collapse_retroflex_digraphs(full);
  // Something must actually have been collapsed: "zhongguo" with "zongguo" is true, while "hao"
  // with "hao" is false.
  return !same_text_ascii_ci(c, full) && same_text_ascii_ci(c, collapsed);
}

bool is_retroflex_initial(std::u16string_view text) { return text == u"zh" || text == u"ch" || text == u"sh"; }

// --- Score helpers -----------------------------------------------------------

std::int32_t user_entry_recency_score(std::int64_t commit_count, std::int64_t last_used, std::int64_t now) {
  const std::int64_t n = commit_count;
  if (n < 1) return 0;

  // Adding 1 keeps a single commit above zero, as the logarithm of 1 is 0. The cap of 820 takes
  // more than 400 commits to reach.
  const std::int64_t a = std::min<std::int64_t>(round_half_even(std::log(static_cast<double>(n) + 1.0) * 136.0), 820);

  // Rises by 24 per commit from the fifth on and stops at 540 from the thirteenth.
  std::int64_t b = 0;
  if (n == 2)
    b = 120;
  else if (n == 3)
    b = 220;
  else if (n == 4)
    b = 300;
  else if (n >= 5)
    b = 360 + std::min<std::int64_t>(24 * (n - 5), 180);

  std::int64_t d = 0;
  if (n >= 20)
    d = 196;
  else if (n >= 12)
    d = 128;
  else if (n >= 8)
    d = 72;

  std::int64_t e = 0;
  std::int64_t f = 0;
  // Without a known last use or current time, neither recency nor penalty applies and only the
  // count matters.
  if (last_used > 0 && now > 0) {
    const std::int64_t age = age_of(last_used, now);
    std::int64_t g = 0;
    if (age <= kx_age_1_day)
      g = 260;
    else if (age <= kx_age_3_days)
      g = 190;
    else if (age <= kx_age_7_days)
      g = 135;
    else if (age <= kx_age_30_days)
      g = 72;
    else if (age <= kx_age_90_days)
      g = 28;

    // One use is weak evidence and gets half the recency points; from the fourth commit on they
    // grow by a fifth, so 260 becomes 312.
    if (n == 1)
      e = g / 2;
    else if (n <= 3)
      e = g;
    else
      e = g + g / 5;

    if (n >= 2) e += fresh_use_points(age, 88, 52);
    if (n >= 6) {
      if (age <= kx_age_7_days)
        d += 46;
      else if (age <= kx_age_30_days)
        d += 28;
    }

    // The fewer the commits, the sooner age costs points; from five commits on there is no
    // penalty.
    if (n == 1) {
      if (age > kx_age_30_days)
        f = 168;
      else if (age > kx_age_14_days)
        f = 96;
    } else if (n == 2) {
      if (age > kx_age_90_days) f = 84;
    } else if (n == 3 || n == 4) {
      if (age > kx_age_180_days) f = 52;
    }
  }
  // The floor matters for a single old commit: at 31 days it is 94 + 14 - 168, which is below zero
  // and becomes 0.
  return saturate_int32(std::max<std::int64_t>(0, a + b + d + e - f));
}

// Two thirds of the recency score plus steps for count and freshness, at most 700. One commit just
// now gives 149 + 54 = 203, two give 411 + 80 + 54 + 42 = 587, and three already reach the cap.
std::int32_t user_stats_text_bonus(std::int64_t commit_count, std::int64_t last_used, std::int64_t now) {
  const std::int64_t n = commit_count;
  if (n < 1) return 0;
  // Widened to 64 bits first, so doubling a large 32-bit score cannot overflow.
  std::int64_t v = std::int64_t{user_entry_recency_score(n, last_used, now)} * 2 / 3;
  if (n >= 2) v += 80;
  if (n >= 3) v += 68;
  if (n >= 4) v += 56;
  if (n >= 6) v += 40;
  if (last_used > 0 && now > 0) {
    const std::int64_t age = age_of(last_used, now);
    v += fresh_use_points(age, 54, 28);
    if (n >= 2) v += fresh_use_points(age, 42, 20);
  }
  return saturate_int32(std::min<std::int64_t>(v, 700));
}

// A value of 100 becomes 85 after 7 days, 65 after 30, 40 after 90 and 20 after 180; exactly 7
// days still leaves it whole. Division rounds down, so a value of 1 drops to 0 at the first step.
std::int32_t decay_by_age(std::int64_t value, std::int64_t last_used, std::int64_t now) {
  if (value < 1) return 0;
  std::int64_t v = value;
  // An unknown last use, or one later than now, leaves the value undecayed.
  if (last_used > 0 && now >= last_used) {
    const std::int64_t age = now - last_used;
    if (age > kx_age_180_days)
      v = v * 20 / 100;
    else if (age > kx_age_90_days)
      v = v * 40 / 100;
    else if (age > kx_age_30_days)
      v = v * 65 / 100;
    else if (age > kx_age_7_days)
      v = v * 85 / 100;
  }
  return saturate_int32(std::max<std::int64_t>(0, v));
}

// Each of the three parts has its own cap, so no single input can dominate. Count 4, sum 1000 and
// maximum 420 give 880 + 500 + 420, plus 360 and 220 for reaching both thresholds: 2380.
std::int32_t tail_support_score(std::int64_t count, std::int64_t weight_sum, std::int64_t weight_max) {
  if (count < 1 || weight_sum < 1) return 0;
  std::int64_t v = std::min<std::int64_t>(220 * count, 1600) + std::min<std::int64_t>(weight_sum / 2, 1200) +
                   std::min<std::int64_t>(weight_max, 700);
  if (count >= 4) v += 360;
  if (weight_max >= 420) v += 220;
  return saturate_int32(std::min<std::int64_t>(v, 3200));
}

// Three fifths of the weight plus steps: 420 gives 252 + 28 = 280, while 620 gives 372 + 28 + 42 =
// 442 and is cut to 420.
std::int32_t query_path_weight_bonus(std::int64_t weight) {
  if (weight < 1) return 0;
  std::int64_t v = weight * 3 / 5;
  if (weight >= 420) v += 28;
  if (weight >= 620) v += 42;
  if (weight >= 820) v += 54;
  return saturate_int32(std::min<std::int64_t>(v, 420));
}

std::int32_t lm_transition_weight_bonus(std::int64_t weight) {
  if (weight < 1) return 0;
  // The cap is reached at a weight of 520.
  return saturate_int32(std::min<std::int64_t>(3 * weight, 1560));
}

std::int32_t single_char_pair_transition_bonus(std::int64_t weight) {
  // Zero up to a weight of 410, then one point per unit: 430 gives 20, and 458 or more gives 48.
  return saturate_int32(std::clamp<std::int64_t>(weight - 410, 0, 48));
}

}  // namespace kx
