#pragma once
// Pinyin syllable inventory and the parser that cuts typed letters into
// syllables. Everything here is read-only after the first use and may be
// called from any thread without locks. Texts are UTF-16; positions and
// lengths count UTF-16 units; lower-casing touches ASCII A-Z only.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "input/kx_pinyin_tables.h"

namespace kx {

// Entries of pinyin_syllables(): every valid initial + final, then the
// zero-initial syllables except the lone "r".
inline constexpr int kx_pinyin_syllable_count = 434;

// The initial x final matrix (indices into pinyin_initials / pinyin_finals);
// false for indices out of range.
bool initial_final_valid(int initial_index, int final_index);

// The 434 syllables in inventory order (initials in table order, each with its
// finals in table order, then the zero-initial syllables without "r").
const std::vector<std::u16string>& pinyin_syllables();

// Distinct keys of the syllable set (435: the inventory plus "r") and of the
// prefix set (every prefix of every inventory syllable, the empty one included).
std::size_t syllable_set_size();
std::size_t syllable_prefix_set_size();

// One piece of a parse: a syllable of the inventory (lower case) or a single
// character that no syllable covers.
struct TkxPinyinSyllable {
  std::u16string text;
  std::int32_t start_index = 0;  // 0-based, in UTF-16 units of the parsed input
  std::int32_t length = 0;       // input characters covered

  friend bool operator==(const TkxPinyinSyllable&, const TkxPinyinSyllable&) = default;
};

// Pieces in input order; apostrophes produce no piece.
using TkxPinyinParseResult = std::vector<TkxPinyinSyllable>;

// Stateless: create one where needed; any number may exist at once.
class TkxPinyinParser {
 public:
  // Best-scoring cut of the whole text into syllables and loose characters.
  // The apostrophe is a hard boundary. An empty input gives an empty result.
  TkxPinyinParseResult parse(std::u16string_view input_text) const;
};

// Exactly one of the 23 initials (case-sensitive).
bool is_pinyin_initial(std::u16string_view text);

// final_text is exactly one of the 36 finals and the initial is listed for it.
bool initial_allows_final(std::u16string_view initial, std::u16string_view final_text);

// Syllable test; texts that are not all a-z are trimmed and lower-cased first.
// "r" is a syllable; the empty string is not.
bool is_pinyin_syllable(std::u16string_view text);

// Prefix of some inventory syllable, the text taken as it is (no trimming, no
// case folding). The empty string is a prefix.
bool is_pinyin_syllable_prefix(std::u16string_view text);

// Inventory syllables beginning with prefix (case-sensitive), in inventory
// order; all 434 for an empty prefix.
std::vector<std::u16string> syllables_with_prefix(std::u16string_view prefix);

// The lower-cased text parses into exactly count pieces, each a syllable.
// False for an empty text, count <= 0 or a null parser.
bool parses_into_valid_syllables(const TkxPinyinParser* parser, std::u16string_view text, int count);

// Exactly one way to cut the whole text into count syllables (pieces of 1 to 6
// characters; the lone "r" does not count as a syllable here).
bool has_unique_syllable_segmentation(std::u16string_view text, int count);

// Joins a loose z, c or s with a directly following loose h into zh, ch, sh.
void merge_retroflex_initial_pieces(TkxPinyinParseResult& parse_result);

// u-umlaut spellings: lue/nue become lve/nve, and jv, jve, jvan, jvn (and
// their q and x twins) become ju, jue, juan, jun. Other characters keep case.
std::u16string rewrite_umlaut_spelling(std::u16string_view text);
// Whether the text holds a spelling rewrite_umlaut_spelling may change (j, q
// or x before v, l or n before ue, any case); a text without one is its own
// normalize_umlaut_spelling, so a caller may read it in place.
bool may_hold_umlaut_spelling(std::u16string_view text);
// rewrite_umlaut_spelling, but only when the text holds a spelling it may
// change; otherwise the text comes back unchanged.
std::u16string normalize_umlaut_spelling(std::u16string_view text);
// normalize_umlaut_spelling without a copy where the text holds no such
// spelling: a view of text itself, or of rewritten (empty on entry), which
// then holds the rewritten text.
std::u16string_view umlaut_spelling_in_place(std::u16string_view text, std::u16string& rewritten);
// normalize_umlaut_spelling, lower-cased, apostrophes removed.
std::u16string compact_pinyin_key(std::u16string_view text);

// After a partial commit, divides the typed composition into the part that
// the commit consumed (head, with the apostrophes typed after it) and the part
// that stays (tail). lookup_key is the key the committed candidate was found
// under; when it repaired one adjacent transposition across the commit
// boundary and allow_transposition is set, the swapped pair is split between
// head and tail and transposed is set. False when no sound split exists.
bool split_committed_composition(std::u16string_view composition, std::u16string_view lookup_key,
                                 std::u16string_view remaining_pinyin, std::u16string& head, std::u16string& tail,
                                 bool& transposed, bool allow_transposition);

}  // namespace kx
