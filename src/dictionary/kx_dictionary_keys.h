#pragma once
// Keys and small pure helpers shared by every lookup and learning routine of
// the SQLite dictionary store: the keys under which pinyin is compared, stored
// and cached; the tests that tell full pinyin, mixed full-and-initial queries
// and abbreviations (jianpin) apart; matchers of a stored full pinyin against
// such a query; character-level text helpers; range bounds for prefix scans;
// and the integer score formulas of learned entries.
//
// None of these hold state. Texts are UTF-16; "equal" compares ASCII letters
// without regard to case unless said otherwise; lengths count UTF-16 units.
// Character counting with surrogate pairs counted once is count_text_units()
// of common/kx_text.h, used here as it stands.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/kx_text.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// ---------------------------------------------------------------------------
// Mixed queries (full syllables and initials, such as zhongg or bjdaxue).

enum TkxMixedQueryTokenKind {
  mqt_full,     // a full syllable
  mqt_initial,  // an initial only: one consonant letter or zh, ch, sh
};

struct TkxMixedQueryToken {
  TkxMixedQueryTokenKind kind = mqt_full;
  std::u16string text;  // the syllable or the initial as typed, lower case

  friend bool operator==(const TkxMixedQueryToken&, const TkxMixedQueryToken&) = default;
};

using TkxMixedQueryTokenList = std::vector<TkxMixedQueryToken>;

// Age bounds in seconds used by the score helpers.
inline constexpr std::int64_t kx_age_1_day = 86400;
inline constexpr std::int64_t kx_age_3_days = 259200;
inline constexpr std::int64_t kx_age_7_days = 604800;
inline constexpr std::int64_t kx_age_14_days = 1209600;
inline constexpr std::int64_t kx_age_30_days = 2592000;
inline constexpr std::int64_t kx_age_90_days = 7776000;
inline constexpr std::int64_t kx_age_180_days = 15552000;

// Separator of the segments of a segment path.
inline constexpr char16_t kx_segment_path_sep = u'\u0003';

// ---------------------------------------------------------------------------
// Character and text helpers.

// The characters of the text in order: each a one-unit string or a whole
// surrogate pair; an unpaired surrogate stands alone.
std::vector<std::u16string> text_units_of(std::u16string_view text);
// The first count characters (pairs kept whole); empty for count <= 0.
std::u16string leading_text_units(std::u16string_view text, int count);
// 2 to 16 units, every one a..z (lower case only).
bool is_plain_letter_query(std::u16string_view text);
// A non-empty text of lower-case ASCII letters only.
bool all_ascii_lower_letters(std::u16string_view text);
// b c d f g h j k l m n p q r s t w x y z.
bool is_initial_consonant_letter(char16_t c);
// The initial consonant letters plus a, e, o.
bool is_syllable_lead_letter(char16_t c);
// a e i o u v.
bool is_pinyin_vowel_letter(char16_t c);
// Current time as Unix seconds (UTC).
std::int64_t current_unix_seconds();
// prefix + U+FFFF, empty for an empty prefix: the exclusive upper bound of a
// "pinyin >= ?1 AND pinyin < ?2" range scan.
std::u16string pinyin_prefix_upper_bound(std::u16string_view prefix);
// The two ranges of an index on pinyin that hold every row a LIKE pattern
// can match, by the pattern's first unit (LIKE folds ASCII letters): from
// the lower-case letter to the next, and from the upper-case one to the
// next ("pinyin >= ?a AND pinyin < ?b OR pinyin >= ?c AND pinyin < ?d").
// False for a pattern that starts with a wildcard or a unit past ASCII:
// then no range holds every match.
struct TkxLikeInitialRanges {
  std::u16string lower_from, lower_to, upper_from, upper_to;
};
bool like_pattern_initial_ranges(std::u16string_view pattern, TkxLikeInitialRanges& ranges);
// Exclusive upper bound for a range scan over texts starting with text: the
// text with its last unit raised by one. False (bound empty) for an empty
// text, ASCII letters, '%', '_', U+0000, broken surrogates, or a last unit in
// U+D7FF..U+DFFF or U+FFFF.
bool text_prefix_upper_bound(std::u16string_view text, std::u16string& bound);
// 0 for a blank path, else 1 + the number of U+0003 in the trimmed path.
int segment_path_segment_count(std::u16string_view path);
// Exactly two one-character segments (each trimmed).
bool is_single_char_pair_path(std::u16string_view path);

// ---------------------------------------------------------------------------
// Pinyin keys and tests.

// Umlaut spelling normalised, A..Z lower-cased, only a..z kept.
std::u16string pinyin_letter_key(std::u16string_view text);
// As pinyin_letter_key, but single inner apostrophes kept (leading and
// trailing ones dropped, runs collapsed): "'xi''an'" gives xi'an.
std::u16string normalize_query_pinyin(std::u16string_view text);
// Same pinyin_letter_key.
bool same_pinyin_letters(std::u16string_view a, std::u16string_view b);
// zh, ch, sh; else the first letter when it is an initial consonant; else
// empty (vowel-initial syllables).
std::u16string syllable_initial(std::u16string_view syllable);
// One unit: a, e or o. Longer: holds a vowel letter.
bool is_full_syllable_piece(std::u16string_view piece);
// The text parses into full syllable pieces only, covering all its letters.
bool is_full_pinyin_query(std::u16string_view text);
// Exactly one full syllable piece equal to the text.
bool is_single_full_syllable(std::u16string_view text);
// One letter per syllable of a full pinyin text (zh gives z); empty when the
// text is not full pinyin.
std::u16string full_pinyin_jianpin(std::u16string_view text);
// Accepts a query that mixes full syllables and initials; leading_full holds
// the full syllables before the first initial, jianpin one letter per token.
// All outputs are empty when the result is false.
bool parse_mixed_query(std::u16string_view text, std::u16string& leading_full, std::u16string& jianpin,
                       TkxMixedQueryTokenList& tokens);
// c matches c and ch, s matches s and sh, z matches z and zh; any other
// letter only itself (exact comparison).
bool initial_letter_matches(char16_t letter, std::u16string_view initial);
// The stored pinyin parses into one full syllable per token, each matching
// its token. The parser is the caller's so that a row loop shares one.
bool pinyin_matches_mixed_tokens(const TkxPinyinParser* parser, std::u16string_view pinyin,
                                 const TkxMixedQueryTokenList& tokens);
// The stored pinyin's syllable initials, one letter each, spell jianpin.
bool pinyin_matches_jianpin(const TkxPinyinParser* parser, std::u16string_view pinyin, std::u16string_view jianpin);
// pinyin_matches_jianpin for some non-empty element of the list.
bool pinyin_matches_any_jianpin(const TkxPinyinParser* parser, std::u16string_view pinyin,
                                const std::vector<std::u16string>& jianpin_list);
// Every way to read each zh/ch/sh of the lower-cased text as whole or as its
// first letter, depth first (zhs gives zhs, zs); empty for an empty text.
std::vector<std::u16string> expand_retroflex_jianpin_variants(std::u16string_view jianpin);
// Whether a typed query may stand for a stored full pinyin: same letters, a
// mixed query matching it, or an abbreviation (with zh/ch/sh variants).
bool query_matches_stored_pinyin(std::u16string_view query, std::u16string_view stored_pinyin);
// zh, ch and sh counted left to right, each digraph once.
int count_retroflex_digraphs(std::u16string_view text);
// The same scan, writing z, c or s for each digraph.
std::u16string collapse_retroflex_digraphs(std::u16string_view text);
// collapsed is the digraph-collapsed form of full, and full held a digraph.
bool is_retroflex_collapse_of(std::u16string_view full, std::u16string_view collapsed);
// Exactly zh, ch or sh.
bool is_retroflex_initial(std::u16string_view text);

// ---------------------------------------------------------------------------
// Score helpers (integers; times are Unix seconds; a negative age counts 0).

// The learned bonus of a user entry from its commit count and age.
std::int32_t user_entry_recency_score(std::int64_t commit_count, std::int64_t last_used, std::int64_t now);
// The text bonus of user statistics, capped at 700.
std::int32_t user_stats_text_bonus(std::int64_t commit_count, std::int64_t last_used, std::int64_t now);
// A value scaled down by its age in tiers (7, 30, 90, 180 days).
std::int32_t decay_by_age(std::int64_t value, std::int64_t last_used, std::int64_t now);
std::int32_t tail_support_score(std::int64_t count, std::int64_t weight_sum, std::int64_t weight_max);
std::int32_t query_path_weight_bonus(std::int64_t weight);
std::int32_t lm_transition_weight_bonus(std::int64_t weight);
std::int32_t single_char_pair_transition_bonus(std::int64_t weight);

}  // namespace kx
