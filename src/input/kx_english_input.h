#pragma once
// English word input: how much the letters typed in Chinese mode look like an
// English word and how much like pinyin. The engine uses the facts to decide
// whether to offer the typed letters as a raw English candidate and whether
// Enter commits them raw. All tables are read-only after their first use, so
// any thread may call in without locks.
#include <cstdint>
#include <string_view>

#include "platform/kx_environment.h"

namespace kx {

struct TkxEnglishWordFacts {
  bool listed = false;      // the word or a suffix stem of it is in the word list
  std::int32_t band = -1;   // frequency band 0..3 of the listed word, -1 when not listed
  bool dictionary = false;  // the listed word is an ordinary word (not a name or token)
  bool spelled = false;     // not listed, but a plausible English spelling
  bool pinyin = false;      // reads as pinyin, one lone initial allowed when not listed
  bool progress = false;    // reads as pinyin syllables, the last one maybe unfinished
  bool complete = false;    // reads as complete pinyin syllables only
};

// The facts for a typed text of 2 to 32 letters a-z in any case; any other
// text gives the default record (nothing listed, band -1, all false).
TkxEnglishWordFacts classify_english_word(std::u16string_view text);

// Class byte of exactly this (lower-case) word: bits 0-1 band, bit 2
// dictionary mark; -1 when the word is not in the list.
int english_word_class(std::u16string_view word);

// english_word_class, falling back to the stems that the English suffixes
// -s, -es, -ies, -ing and -ed leave (stems shorter than 3 letters are never
// looked up). Suffixes are matched case-sensitively.
int english_word_class_with_morphology(std::u16string_view word);

// One vowel, at least 2 letters, a vowel before the last letter, and a last
// letter other than a, e, i, o, u, w, x, y ("tap", "hop"). Such a stem is not
// looked up as it stands under -ing/-ed: "taped" is "tape", not "tap".
bool is_short_cvc_stem(std::u16string_view stem);

// Plausible English spelling of a lower-case word: at least 4 letters, two
// vowels, no letter three times in a row, every letter pair (word boundaries
// included) admissible and at least four fifths of its letter triples common.
// False for any unit outside a-z.
bool looks_like_english(std::u16string_view word);

// The text (at most 32 letters) cuts into pinyin syllables, of which the last
// may be unfinished; with tolerance one lone initial (a consonant letter or
// zh, ch, sh) may stand between them. Case-sensitive: pass lower case.
bool segments_into_pinyin(std::u16string_view text, bool tolerance);

// The text (at most 32 letters) cuts into complete pinyin syllables only.
bool segments_into_complete_syllables(std::u16string_view text);

// The text, with its u-umlaut spelling normalised, is a non-empty prefix of a
// syllable of the full syllable list (the syllable itself included).
bool is_pinyin_spelling_prefix(std::u16string_view text);

// Whether the engine writes its English-arbitration notes: the environment
// variable VIRELUNE_ENGLISH_TRACE equals "1" exactly. Read once, on first use.
bool english_trace_enabled();

// The trace rule applied to a given environment.
bool english_trace_switch_on(const IkxEnvironment& env);

}  // namespace kx
