#pragma once
// The word reading of a short key: a key of three or four syllables that no
// dictionary entry spells whole is read as the dictionary's words joined, the
// segmentation its word weights make likeliest. A weight is 100 ln(1 + 1e8 p)
// of the word's probability p, so a word adds its weight less the cost of a
// segment (100 ln 1e8) to the reading's log-likelihood: a reading of two
// words (游戏+结束) outweighs one of three (有+系+结束) unless the extra word
// is very much more frequent. The best reading goes first on the first page
// when it holds a word of two or more characters and the page's top is not a
// reading the user asked for (a user word, a choice learned for the key, a
// fixed or forced top), and the top, read as words, is clearly less likely
// (or is no full-length reading at all, and the reading's words are no light
// ones). The road's page step asks the page's facts and places the reading.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_caches.h"

namespace kx {

struct TkxWordReading {
  std::u16string text;
  // The words joined by U+0003.
  std::u16string path;
  // The sum of the words' weights less the segment cost of each word.
  std::int64_t score = 0;
  std::int32_t longest_word = 0;
  // The weight of the lightest word of two or more characters (0 without one).
  std::int32_t lightest_word = 0;
  // How many words the reading joins.
  std::int32_t words = 0;
};

// A dictionary word of one span of syllables and its weight: TkxSpanWord
// (kx_engine_lookup_caches.h, where the lookup's memo of them lies).

// The complete exact entries of each key asked, looked up once for the life
// of the object (one choice's worth of questions), and the entries of each
// key and character count, gathered once for the life of the object or, with
// a memo, once for every object that shares it (the steps of one page, whose
// provider answers alike).
class TkxSpanEntries {
 public:
  explicit TkxSpanEntries(TkxDictionaryProvider& provider, TkxSpanWordsMemo* memo = nullptr)
      : m_provider(provider), m_words(memo ? *memo : m_own_words) {}
  TkxSpanEntries(const TkxSpanEntries&) = delete;
  TkxSpanEntries& operator=(const TkxSpanEntries&) = delete;
  const TkxCandidateList& of(const std::u16string& key);
  // The complete exact entries of count characters the key spells, trimmed,
  // in the provider's order (a text may come more than once).
  const std::vector<TkxSpanWord>& words(const std::u16string& key, int count);

 private:
  TkxDictionaryProvider& m_provider;
  std::map<std::u16string, TkxCandidateList> m_entries;
  TkxSpanWordsMemo m_own_words;
  TkxSpanWordsMemo& m_words;
};

// The complete exact entries of count characters the span's key spells, one
// per text at its heaviest weight, heaviest first, at most limit (with a
// text wanted, only that one).
std::vector<TkxSpanWord> span_words(TkxSpanEntries& entries, const std::u16string& key, int count,
                                    const std::u16string* wanted, std::size_t limit);

// What one segment costs in weight units: 100 ln 1e8, rounded.
inline constexpr std::int64_t kWordReadingSegmentCost = 1842;
// Where the top is no full-length reading (a head, say), every word of two
// or more characters of the reading must weigh at least this much.
inline constexpr std::int32_t kWordReadingBackingWeight = 500;
// How much likelier (in weight units: 100 per factor of e) the word reading
// must be than a full-length top read as words to replace it.
inline constexpr std::int64_t kWordReadingTopMargin = 500;

// The best segmentation of the syllables (each one's normalised key) into
// complete exact entries of the dictionary (the few heaviest of each span);
// false when none covers them. With text given, only words spelling that
// text count (the text read as words). A word spans at most max_word_syllables
// syllables (0: any number).
//
// Each function below asks the provider for a span key's entries once a
// call, or, given a memo, once for every call that shares the memo (the
// steps of one page, whose provider answers alike): a page's readings of
// several texts of one key read each span's words once.
bool best_word_reading(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                       const std::u16string& text, TkxWordReading& out, std::size_t max_word_syllables = 0,
                       TkxSpanWordsMemo* memo = nullptr);

// The longest word a whole-sentence reading of a long key is made of.
inline constexpr std::size_t kLongReadingWordSyllables = 6;
// How much likelier (in weight units) the incumbent's reading must be than a
// challenger's for the word evidence to keep it.
inline constexpr std::int64_t kWordEvidenceKeepMargin = 500;

// Whether the dictionary's words speak clearly for the incumbent sentence
// over a challenger of the same key (each one full-length, one character a
// syllable): the incumbent reads as fewer words and is likelier by more than
// kWordEvidenceKeepMargin, or the challenger does not read as words at all.
// False when the incumbent does not read as words, or either text does not
// fit the syllables.
bool word_evidence_keeps_incumbent(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                   const std::u16string& incumbent, const std::u16string& challenger,
                                   TkxSpanWordsMemo* memo = nullptr);

// Whether the dictionary's words keep a full-length top against a challenger
// that only breaks some of the top's words into smaller ones (its reading
// has every word boundary of the top's and more): the top stays unless the
// challenger's reading is likelier by lead or more. The character model
// often prefers common characters standing alone to the word they spell
// (和点项目 for 核电项目); a challenger that joins its characters across a
// boundary of the top's (但读取到 for 单独渠道) reads the key anew and is
// not held to this. False when either text does not read as words or fit
// the syllables.
bool word_evidence_keeps_unbroken_top(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                      const std::u16string& top, const std::u16string& challenger, std::int64_t lead,
                                      TkxSpanWordsMemo* memo = nullptr);

// The page's facts the choice reads.
struct TkxWordReadingFacts {
  std::u16string key;                         // the normalised lookup key
  std::vector<std::u16string> syllable_keys;  // the normalised key of each syllable
  // The top's trimmed text when it is a complete full-length reading, else empty.
  std::u16string full_top_text;
};

// The reading to put first, if any: false for a key of other than three or
// four syllables, one with a whole-key entry, a reading of characters alone,
// one the user penalised, one below a head with a light word, or one not
// clearly likelier than the full-length top.
bool choose_short_word_reading(TkxDictionaryProvider& provider, const TkxWordReadingFacts& facts, TkxWordReading& out,
                               TkxSpanWordsMemo* memo = nullptr);

// The full-length sentences of a long key's first page read as words: the
// one to put on top, or -1. The top (texts[0]) yields to the likeliest other
// reading when that is likelier by more than margin and reads as no more
// words (with fewer_words, as fewer words). Texts that do not fit the
// syllables or read as no words take no part; a top that reads as no words
// yields to any that does.
std::int32_t choose_word_evidence_top(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                                      const std::vector<std::u16string>& texts, std::int64_t margin, bool fewer_words,
                                      TkxSpanWordsMemo* memo = nullptr);

// The margins of that choice: a page of the engine's own word ranking yields
// to clearer word evidence than one the character model has ranked, which
// knows its text's words better than the dictionary's weights do.
inline constexpr std::int64_t kWordTopMarginWithoutModel = 250;
inline constexpr std::int64_t kWordTopMarginWithModel = 500;

}  // namespace kx
