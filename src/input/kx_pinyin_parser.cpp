/*
 * Builds the set of valid pinyin syllables from the spelling tables and uses it to cut, test and
 * normalize typed letters. The inventory is created on first use and then shared read-only by the
 * parser and the syllable and prefix tests. The parser scores cuts from the end of the text to its
 * start, then reads the winning pieces forwards. The umlaut rewriting works on those pieces,
 * compact_pinyin_key builds on the rewriting, and split_committed_composition compares such keys
 * but cuts the composition as it was typed.
 */
#include "input/kx_pinyin_parser.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "common/kx_text.h"
#include "input/kx_pinyin_tables.h"

namespace kx {
namespace {

// Every inventory syllable has at most six letters (zhuang), so a-z texts of
// up to six letters pack into one 32-bit key (base 27, a = 1) and the syllable
// and prefix sets become integer sets.
constexpr std::size_t kMaxSyllableLetters = 6;
// No packed text can equal this mark: the largest key, six times z, is 27^6 - 1 = 387420488.
constexpr std::uint32_t kNoKey = 0xFFFFFFFFu;

// Reads the text as a base-27 number, so ba gives 2 * 27 + 1 = 55. No letter has the digit 0,
// which keeps a (1) and aa (28) apart and leaves 0 to the empty text. A text that is too long or
// holds a unit outside a-z gives kNoKey.
std::uint32_t pack_letters(std::u16string_view text) {
  if (text.size() > kMaxSyllableLetters) return kNoKey;
  std::uint32_t key = 0;
  for (char16_t c : text) {
    if (!is_ascii_lower(c)) return kNoKey;
    key = key * 27u + static_cast<std::uint32_t>(c - u'a' + 1);
  }
  return key;
}

// Bucket 26 takes any unit outside a-z, so the index stays within the 27 buckets whatever was
// typed.
std::size_t letter_bucket(char16_t c) { return is_ascii_lower(c) ? static_cast<std::size_t>(c - u'a') : 26; }

struct TkxSyllableInventory {
  std::array<std::array<bool, kx_pinyin_final_count>, kx_pinyin_initial_count> initial_final_valid{};
  // The pieces a parse position tries, by the first letter they need (a-z,
  // then one bucket for any other first unit), each in table order: the
  // initials, per initial the finals it takes, and the zero-initial syllables.
  std::array<std::vector<int>, 27> initials_by_letter;
  // The numbers stored in the buckets are indices into the spelling tables.
  std::array<std::array<std::vector<int>, 27>, kx_pinyin_initial_count> finals_by_letter;
  std::array<std::vector<int>, 27> zero_initials_by_letter;
  std::vector<std::u16string> pinyin_syllables;
  std::unordered_set<std::uint32_t> syllable_set;
  std::unordered_set<std::uint32_t> syllable_prefix_set;
};

// Indices are pushed in ascending order, so each bucket keeps table order, which parse uses to
// break ties. This runs while the static in inventory() is being initialized; neither it nor
// initial_allows_final, which it calls, may therefore call inventory().
TkxSyllableInventory build_syllable_inventory() {
  TkxSyllableInventory inv;
  for (int i = 0; i < kx_pinyin_initial_count; ++i)
    inv.initials_by_letter[letter_bucket(pinyin_initials[i].front())].push_back(i);
  for (int z = 0; z < kx_zero_initial_syllable_count; ++z)
    inv.zero_initials_by_letter[letter_bucket(zero_initial_syllables[z].front())].push_back(z);
  for (int i = 0; i < kx_pinyin_initial_count; ++i) {
    for (int f = 0; f < kx_pinyin_final_count; ++f) {
      const bool ok = initial_allows_final(pinyin_initials[i], pinyin_finals[f]);
      inv.initial_final_valid[i][f] = ok;
      if (ok) {
        inv.finals_by_letter[i][letter_bucket(pinyin_finals[f].front())].push_back(f);
        std::u16string s(pinyin_initials[i]);
        s += pinyin_finals[f];
        inv.pinyin_syllables.push_back(std::move(s));
      }
    }
  }
  for (std::u16string_view z : zero_initial_syllables) {
    if (z != u"r") inv.pinyin_syllables.emplace_back(z);
  }
  // Here r is included although the list above leaves it out: it passes the syllable test but is
  // not among the results of syllables_with_prefix.
  for (std::u16string_view z : zero_initial_syllables) inv.syllable_set.insert(pack_letters(z));
  for (const std::u16string& s : inv.pinyin_syllables) {
    inv.syllable_set.insert(pack_letters(s));
    // Running from 0 to the full size puts the empty text and the whole syllable in as well: shi
    // adds the empty text, s, sh and shi.
    for (std::size_t len = 0; len <= s.size(); ++len) {
      inv.syllable_prefix_set.insert(pack_letters(std::u16string_view(s).substr(0, len)));
    }
  }
  return inv;
}

const TkxSyllableInventory& inventory() {
  // The language guarantees that one thread builds this while others wait, so callers need no lock
  // of their own.
  static const TkxSyllableInventory inv = build_syllable_inventory();
  return inv;
}

// An empty piece is refused, so a match always covers at least one unit; the size test keeps the
// loop inside the text.
bool matches_at(std::u16string_view text, std::size_t pos, std::u16string_view piece) {
  if (piece.empty() || pos + piece.size() > text.size()) return false;
  // Unit by unit: most pieces differ at their first letter.
  for (std::size_t k = 0; k < piece.size(); ++k)
    if (text[pos + k] != piece[k]) return false;
  return true;
}

// Holds back syllables without an initial inside a run of letters; at the start or after an
// apostrophe they cost nothing. A lone a in mid-run scores 10 - 160 = -150, poor but still better
// than the -1000 of a loose letter.
int zero_initial_penalty(std::u16string_view syllable, std::u16string_view text, std::size_t pos) {
  if (pos == 0 || text[pos - 1] == u'\'') return 0;
  if (syllable == u"a" || syllable == u"e" || syllable == u"o") return 160;
  if (syllable == u"er") return 100;
  // "r" after "e" would split er; price it below a loose letter.
  if (syllable == u"r") return text[pos - 1] == u'e' ? 1200 : 80;
  return 20;
}

// Memo for counting segmentations: (index, remaining) -> count capped at 2,
// since only 0, 1 and "more than one" matter.
struct TkxSegmentationCounter {
  std::u16string_view text;
  std::unordered_map<std::uint64_t, int> memo;

  // Counts the ways to cut the text from index on into exactly remaining syllables, 2 meaning two
  // or more. For fangan and 2 there are fan + gan and fang + an. The recursion goes no deeper than
  // the count first asked for.
  int count(std::size_t index, int remaining) {
    if (remaining == 0) return index >= text.size() ? 1 : 0;
    // Every piece takes at least one character.
    if (static_cast<std::size_t>(remaining) > text.size() - std::min(index, text.size())) return 0;
    // The same index can be reached with different numbers of pieces left, so both go into the
    // key, index in the upper half.
    const std::uint64_t key = (static_cast<std::uint64_t>(index) << 32) | static_cast<std::uint32_t>(remaining);
    if (auto it = memo.find(key); it != memo.end()) return it->second;
    int result = 0;
    for (std::size_t len = 1; len <= kMaxSyllableLetters; ++len) {
      if (index + len > text.size()) break;
      const std::u16string_view piece = text.substr(index, len);
      if (piece != u"r" && is_pinyin_syllable(piece)) {
        result += count(index + len, remaining - 1);
        // Two cuts already settle the answer. The sum can reach 1 + 2 = 3, hence the cap after the
        // loop.
        if (result > 1) break;
      }
    }
    result = std::min(result, 2);
    memo.emplace(key, result);
    return result;
  }
};

bool is_umlaut_v_rest(std::u16string_view rest) {
  return rest == u"v" || rest == u"ve" || rest == u"van" || rest == u"vn";
}

// Index in text of its (letter_number)-th letter, 1-based, apostrophes not
// counted; npos when the text has fewer letters.
std::size_t index_of_letter(std::u16string_view text, std::size_t letter_number) {
  std::size_t seen = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\'') continue;
    if (++seen == letter_number) return i;
  }
  return std::u16string_view::npos;
}

}  // namespace

bool initial_final_valid(int initial_index, int final_index) {
  if (initial_index < 0 || initial_index >= kx_pinyin_initial_count || final_index < 0 ||
      final_index >= kx_pinyin_final_count) {
    return false;
  }
  return inventory().initial_final_valid[initial_index][final_index];
}

const std::vector<std::u16string>& pinyin_syllables() { return inventory().pinyin_syllables; }

std::size_t syllable_set_size() { return inventory().syllable_set.size(); }

std::size_t syllable_prefix_set_size() { return inventory().syllable_prefix_set.size(); }

// Each position takes the piece with the best sum of its own score and the best score of the text
// behind it. A syllable earns 10 times its length squared, which favours long pieces: xian scores
// 160, but xi + an only 40 + (40 - 20) = 60.
TkxPinyinParseResult TkxPinyinParser::parse(std::u16string_view input_text) const {
  TkxPinyinParseResult result;
  if (input_text.empty()) return result;
  const TkxSyllableInventory& inv = inventory();
  const std::u16string lowered = ascii_lower(input_text);
  const std::u16string_view text = lowered;
  const std::size_t n = text.size();

  // The best cut from a position depends only on later positions, so the
  // memo is filled from the end; this keeps the stack flat for long input.
  // Scores are kept in 64 bits so that very long loose runs cannot overflow.
  constexpr std::int64_t kWorst = -1073741824;
  // Slot n stands for the end of the text and scores 0, so a piece ending there needs no special
  // case.
  std::vector<std::int64_t> best_score(n + 1, 0);
  std::vector<std::int32_t> piece_length(n + 1, 0);

  for (std::size_t pos = n; pos-- > 0;) {
    // An apostrophe hands on the score behind it at no cost, and the length 0 records that it
    // yields no piece.
    if (text[pos] == u'\'') {
      best_score[pos] = best_score[pos + 1];
      piece_length[pos] = 0;
      continue;
    }
    std::int64_t best = kWorst;
    std::size_t best_len = 1;
    auto consider = [&](std::size_t len, std::int64_t score) {
      // Strictly greater, so the first of several equal candidates stays. The text fangan scores
      // 180 both as fan + gan (90 + 90) and as fang + an (160 + 20); the final listed first wins,
      // so reordering the tables can change parses.
      if (score > best) {
        best = score;
        best_len = len;
      }
    };
    // Only pieces that begin with the unit at hand can match, so each loop
    // tries just those, in the order the tables give.
    for (const int i : inv.initials_by_letter[letter_bucket(text[pos])]) {
      const std::u16string_view initial = pinyin_initials[i];
      if (!matches_at(text, pos, initial)) continue;
      const std::size_t after = pos + initial.size();
      // An initial at the very end has no final, and the next line would read past the text.
      if (after >= n) continue;
      for (const int f : inv.finals_by_letter[i][letter_bucket(text[after])]) {
        const std::u16string_view fin = pinyin_finals[f];
        if (!matches_at(text, after, fin)) continue;
        const std::size_t len = initial.size() + fin.size();
        consider(len, best_score[pos + len] + 10 * static_cast<std::int64_t>(len * len));
      }
    }
    for (const int z : inv.zero_initials_by_letter[letter_bucket(text[pos])]) {
      const std::u16string_view zero = zero_initial_syllables[z];
      if (!matches_at(text, pos, zero)) continue;
      const std::size_t len = zero.size();
      consider(len, best_score[pos + len] + 10 * static_cast<std::int64_t>(len * len) -
                        zero_initial_penalty(zero, text, pos));
    }
    // Offered at each position, so a cut exists for any input; being tried last, it loses ties.
    consider(1, best_score[pos + 1] - 1000);
    best_score[pos] = best;
    piece_length[pos] = static_cast<std::int32_t>(best_len);
  }

  // Follows the stored lengths forwards. Lower-casing keeps the number of units, so pos is also
  // the position in input_text.
  std::size_t pos = 0;
  while (pos < n) {
    if (text[pos] == u'\'') {
      ++pos;
      continue;
    }
    const std::size_t len = piece_length[pos] > 0 ? static_cast<std::size_t>(piece_length[pos]) : 1;
    result.push_back(
        {std::u16string(text.substr(pos, len)), static_cast<std::int32_t>(pos), static_cast<std::int32_t>(len)});
    pos += len;
  }
  return result;
}

bool is_pinyin_initial(std::u16string_view text) {
  return std::find(pinyin_initials.begin(), pinyin_initials.end(), text) != pinyin_initials.end();
}

bool initial_allows_final(std::u16string_view initial, std::u16string_view final_text) {
  const auto it = std::find(pinyin_finals.begin(), pinyin_finals.end(), final_text);
  if (it == pinyin_finals.end()) return false;
  // The two tables run in parallel: the index of the final selects the list of its initials.
  const std::u16string_view allowed = final_allowed_initials[static_cast<std::size_t>(it - pinyin_finals.begin())];
  // The spaces on both sides make the search match whole entries, so z is not found inside zh.
  // Each list must therefore have a space before its first and after its last initial.
  std::u16string needle;
  needle.reserve(initial.size() + 2);
  needle += u' ';
  needle += initial;
  needle += u' ';
  return allowed.find(needle) != std::u16string_view::npos;
}

bool is_pinyin_syllable(std::u16string_view text) {
  const auto& set = inventory().syllable_set;
  std::uint32_t key = pack_letters(text);
  if (key == kNoKey) {
    // All a-z and yet no key means the text is too long, which trimming and lower-casing would not
    // change. Any other text gets a second try, so " Shi " is looked up as shi.
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return is_ascii_lower(c); })) return false;
    key = pack_letters(ascii_lower(trim_view(text)));
    if (key == kNoKey) return false;
  }
  return set.count(key) != 0;
}

bool is_pinyin_syllable_prefix(std::u16string_view text) {
  const std::uint32_t key = pack_letters(text);
  return key != kNoKey && inventory().syllable_prefix_set.count(key) != 0;
}

std::vector<std::u16string> syllables_with_prefix(std::u16string_view prefix) {
  std::vector<std::u16string> out;
  for (const std::u16string& s : inventory().pinyin_syllables) {
    if (starts_with(s, prefix)) out.push_back(s);
  }
  return out;
}

// Judges only the best cut: nihaob with a count of 3 gives ni, hao and b, and fails on the loose
// b.
bool parses_into_valid_syllables(const TkxPinyinParser* parser, std::u16string_view text, int count) {
  if (text.empty() || count <= 0 || parser == nullptr) return false;
  const TkxPinyinParseResult pieces = parser->parse(ascii_lower(text));
  if (pieces.size() != static_cast<std::size_t>(count)) return false;
  return std::all_of(pieces.begin(), pieces.end(),
                     [](const TkxPinyinSyllable& p) { return is_pinyin_syllable(p.text); });
}

// Looks at all cuts rather than the best one. With a count of 2, fangan passes
// parses_into_valid_syllables but fails here, because two cuts exist.
bool has_unique_syllable_segmentation(std::u16string_view text, int count) {
  if (text.empty() || count <= 0) return false;
  TkxSegmentationCounter counter{text, {}};
  return counter.count(0, count) == 1;
}

// Compacts the vector in place: write trails read, and a joined h is skipped by the extra step of
// read. Comparing positions keeps z'h apart, since the apostrophe leaves a gap between the pieces.
void merge_retroflex_initial_pieces(TkxPinyinParseResult& parse_result) {
  std::size_t write = 0;
  for (std::size_t read = 0; read < parse_result.size(); ++read) {
    if (write != read) parse_result[write] = std::move(parse_result[read]);
    TkxPinyinSyllable& piece = parse_result[write];
    if ((piece.text == u"z" || piece.text == u"c" || piece.text == u"s") && read + 1 < parse_result.size()) {
      const TkxPinyinSyllable& next = parse_result[read + 1];
      if (next.text == u"h" && next.start_index == piece.start_index + piece.length) {
        piece.text += u'h';
        piece.length += next.length;
        ++read;
      }
    }
    ++write;
  }
  parse_result.resize(write);
}

// Works on parsed pieces rather than bare letters, so nuer, cut as nu + er, keeps its u. Each
// change replaces one unit by one, so the length and all later positions stay valid; the new
// letter is lower case even where the typed one was not.
std::u16string rewrite_umlaut_spelling(std::u16string_view text) {
  std::u16string result(text);
  const TkxPinyinParser parser;
  for (const TkxPinyinSyllable& piece : parser.parse(ascii_lower(text))) {
    const std::size_t second = static_cast<std::size_t>(piece.start_index) + 1;
    if (piece.text == u"lue" || piece.text == u"nue") {
      result[second] = u'v';
    } else if (piece.text.size() >= 2 && (piece.text[0] == u'j' || piece.text[0] == u'q' || piece.text[0] == u'x') &&
               is_umlaut_v_rest(std::u16string_view(piece.text).substr(1))) {
      result[second] = u'u';
    }
  }
  return result;
}

// May answer yes too often but must not miss a spelling: nuer matches here although the rewriting
// leaves it alone. A spelling added to rewrite_umlaut_spelling has to be added here too, or
// normalize_umlaut_spelling would skip it.
bool may_hold_umlaut_spelling(std::u16string_view text) {
  for (std::size_t i = 0; i + 1 < text.size(); ++i) {
    // Both spellings turn on a v or u second letter; most pairs have neither.
    const char16_t second = text[i + 1];
    if (second != u'v' && second != u'V' && second != u'u' && second != u'U') continue;
    const char16_t a = ascii_lower_char(text[i]);
    const char16_t b = ascii_lower_char(text[i + 1]);
    const bool jqx_v = (a == u'j' || a == u'q' || a == u'x') && b == u'v';
    const bool ln_ue =
        (a == u'l' || a == u'n') && b == u'u' && i + 2 < text.size() && ascii_lower_char(text[i + 2]) == u'e';
    if (jqx_v || ln_ue) return true;
  }
  return false;
}

std::u16string normalize_umlaut_spelling(std::u16string_view text) {
  return may_hold_umlaut_spelling(text) ? rewrite_umlaut_spelling(text) : std::u16string(text);
}

// The result is valid only as long as the storage behind text, or the string rewritten, lives
// unchanged. Text left over in rewritten from an earlier call would be returned in place of text.
std::u16string_view umlaut_spelling_in_place(std::u16string_view text, std::u16string& rewritten) {
  if (may_hold_umlaut_spelling(text)) rewritten = rewrite_umlaut_spelling(text);
  return rewritten.empty() ? text : std::u16string_view(rewritten);
}

std::u16string compact_pinyin_key(std::u16string_view text) {
  std::u16string lowered =
      may_hold_umlaut_spelling(text) ? ascii_lower(rewrite_umlaut_spelling(text)) : ascii_lower(text);
  // Apostrophes go last because the rewriting needs them as boundaries: nu'e becomes nue, whereas
  // nue becomes nve.
  std::erase(lowered, u'\'');
  return lowered;
}

bool split_committed_composition(std::u16string_view composition, std::u16string_view lookup_key,
                                 std::u16string_view remaining_pinyin, std::u16string& head, std::u16string& tail,
                                 bool& transposed, bool allow_transposition) {
  // Cleared before the inputs are read, so none of the three views may point into head or tail.
  // After a false return both are empty.
  head.clear();
  tail.clear();
  transposed = false;

  const std::u16string comp = compact_pinyin_key(composition);
  const std::u16string rest = compact_pinyin_key(remaining_pinyin);
  if (rest.empty() || rest.size() >= comp.size()) return false;
  if (!std::all_of(comp.begin(), comp.end(), [](char16_t c) { return is_ascii_lower(c); })) return false;
  // Counts letters, not units of the composition. The keys drop apostrophes and the umlaut
  // rewriting keeps the length, so the number holds for the typed text as well.
  const std::size_t consumed = comp.size() - rest.size();

  if (!ends_with(comp, rest)) {
    // The lookup may have repaired one adjacent transposition.
    const std::u16string key = compact_pinyin_key(lookup_key);
    // The key must be as long as the typed letters and end in the rest; otherwise a swap of two
    // neighbours cannot explain the mismatch.
    if (key.size() != comp.size() || !ends_with(key, rest)) return false;
    std::size_t j = 0;  // 1-based position of the first difference
    for (std::size_t i = 0; i < comp.size(); ++i) {
      if (comp[i] != key[i]) {
        j = i + 1;
        break;
      }
    }
    if (j == 0 || j >= comp.size()) return false;
    // Undoing the swap has to give the key exactly, so a second difference anywhere ends in false.
    std::u16string swapped = comp;
    std::swap(swapped[j - 1], swapped[j]);
    if (swapped != key) return false;
    // Here the swapped pair lies across the boundary. Typed nhiao with key nihao and rest hao
    // gives consumed = 2 and j = 2, so head becomes ni and tail hao. A swap wholly inside the
    // rest, as in nihoa, goes on to the count below and gives ni and hoa.
    if (allow_transposition && j == consumed) {
      const std::size_t first = index_of_letter(composition, j);
      const std::size_t second = index_of_letter(composition, j + 1);
      // The two letters must be neighbours in the typed text; with an apostrophe between them the
      // plain count decides.
      if (first != std::u16string_view::npos && second != std::u16string_view::npos && second == first + 1) {
        head = std::u16string(composition.substr(0, first));
        head += composition[second];
        tail = std::u16string(1, composition[first]);
        tail += composition.substr(second + 1);
        transposed = true;
        return true;
      }
    }
  }

  // Walks the typed text until the consumed letters are passed, then takes the following
  // apostrophes into head: xi'an with rest an gives xi' and an.
  std::size_t pos = 0;
  std::size_t letters = 0;
  while (pos < composition.size() && letters < consumed) {
    if (composition[pos] != u'\'') ++letters;
    ++pos;
  }
  while (pos < composition.size() && composition[pos] == u'\'') ++pos;
  if (pos >= composition.size()) return false;
  head = std::u16string(composition.substr(0, pos));
  tail = std::u16string(composition.substr(pos));
  return true;
}

}  // namespace kx
