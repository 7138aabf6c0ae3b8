#pragma once
// The word sentence of a key: the whole key read as the dictionary's words,
// found by a beam search over every split of its syllables into words of at
// most kWordSentenceWordSyllables syllables. A sentence is scored by the sum
// of its words' weights less a segment's cost each (the word reading's
// scale: 100 per factor of e of the word's probability) plus half of the
// store's character n-gram log-likelihood of its characters, from the start
// of a sentence to its end. The words give each span its likely word; the
// character n-grams weigh how the words join, which word weights alone
// cannot.
//
// The page step puts that sentence on top where the page's own top, read the
// same way, is clearly less likely: the engine's searches build a long
// sentence from chunks and often never build the likeliest one at all.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dictionary/kx_dictionary_intf.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_state_types.h"

namespace kx {

struct TkxWordSentence {
  std::u16string text;
  // The words joined by U+0003.
  std::u16string path;
  // In halves of a weight unit: twice the words' weights less their segment
  // costs, plus the character n-grams' log-likelihood.
  std::int64_t score = 0;
  std::int32_t words = 0;
  // The most characters of one word, and the weight of the lightest word of
  // two or more characters (0 without one).
  std::int32_t longest_word = 0;
  std::int32_t lightest_word = 0;
};

// What each word of a sentence costs, in weight units: more than a word
// reading's segment (kWordReadingSegmentCost), since the n-grams already
// weigh every join.
inline constexpr std::int64_t kWordSentenceSegmentCost = 2400;

// The longest word a sentence takes, in syllables.
inline constexpr std::size_t kWordSentenceWordSyllables = 6;
// The heaviest words of one span that the search tries. Homophone words
// lie close in weight, and the one the n-grams (or the model, judging the
// beam) would take is often the fifth to eighth of its syllables (移除 is
// the sixth of yi'chu), so eight of them enter the search; the beam still
// keeps kWordSentenceBeam sentences at each boundary.
inline constexpr std::size_t kWordSentenceWordsPerSpan = 8;
// The sentences kept at each syllable boundary.
inline constexpr std::size_t kWordSentenceBeam = 8;
// The fewest and most syllables of a key the page step reads.
inline constexpr std::size_t kWordSentenceMinSyllables = 3;
inline constexpr std::size_t kWordSentenceMaxSyllables = 32;

// A character n-gram as the store answered it: whether it holds it, and
// its score and back-off.
struct TkxWordSentenceGram {
  bool held = false;
  std::int32_t score = 0;
  std::int32_t backoff = 0;
};

// A sentence of the search up to one syllable boundary, and its last three
// characters (the history the next word's n-grams read).
struct TkxPartialWordSentence {
  TkxWordSentence sentence;
  std::vector<std::u16string> tail;
};

// The beams of the last search over every split (no text given) and what
// they were built from: the syllables' keys and the words each span [i, j)
// took (by i, then j - i - 1). The beam of boundary j depends only on the
// first j syllables and the words of the spans before it, so the next key,
// which mostly repeats the syllables before its last, takes the beams of the
// boundaries whose syllables and span words are the same and searches on
// from there. Kept only when the store answered every n-gram the search
// asked.
struct TkxWordSentenceBeams {
  std::vector<std::u16string> syllable_keys;
  std::vector<std::vector<std::vector<TkxSpanWord>>> words;
  std::vector<std::vector<TkxPartialWordSentence>> at;
};

// The store's character n-grams the word sentences asked (held or not) and
// the score of each window of four tokens they read, kept across keys: the
// next key of a composition reads most of its windows again. The base cannot
// change under an open store, so a dictionary change alone empties it; it is
// also emptied with the composition, and whole once it holds more than
// kWordSentenceGramsMemoLimit entries. The beams of the last search go with
// it. One per engine, held by the pipeline's pass states.
struct TkxWordSentenceGrams {
  TkxStringMap<TkxWordSentenceGram> m_grams;
  TkxStringMap<std::int64_t> m_windows;
  TkxWordSentenceBeams m_beams;

  void clear() { *this = {}; }
  void on_reset() { clear(); }
  void on_dictionary_change() { clear(); }
};
inline constexpr std::size_t kWordSentenceGramsMemoLimit = 65536;

// The likeliest sentences of the syllables (each one's normalised key), best
// first, at most kWordSentenceBeam; with text given, only the readings that
// spell it (the text read as a sentence). False when no split covers the
// syllables. With a memo, the n-grams and windows it holds are not asked
// again, and those asked are added to it; a search over every split takes
// the memo's beams where they still hold and leaves its own there.
bool best_word_sentences(TkxDictionaryProvider& provider, const std::vector<std::u16string>& syllable_keys,
                         const std::u16string& text, std::vector<TkxWordSentence>& out,
                         TkxWordSentenceGrams* memo = nullptr);

// How much likelier (in weight units) the word sentence must be than the
// page's full-length top, read the same way, to take its place: with the
// character model the engine's top is a better guess of its own, so it
// yields only to clearer evidence.
inline constexpr std::int64_t kWordSentenceMarginWithModel = 250;
inline constexpr std::int64_t kWordSentenceMarginWithoutModel = 100;

// A judge of a text's characters beside the store's n-grams (the
// character model): for each sentence, in order, its natural log-likelihood
// less that of the top; false when it cannot answer for all of them.
using TkxSentenceTextGain = std::function<bool(const std::u16string& top, const std::vector<std::u16string>& sentences,
                                               std::vector<double>& gains)>;

// The sentence to put on top of a page whose top is top_text (trimmed; empty
// when the top is no full-length reading): false when no split covers the
// syllables, the best sentence is the top, the user penalised it, or the
// top read as a sentence is within margin of it. A top that reads as no
// sentence (a character no entry of its syllable spells) yields to it; a top
// that is no full-length reading (a head) yields only to a sentence with a
// word of two or more characters, each such word weighing at least
// kWordReadingBackingWeight, as it does to the short key's word reading.
// A memo of the n-grams is read and added to as by best_word_sentences; with
// a memo of span words (the page's, whose provider answers alike), each
// span's words are gathered once for every step that shares it. With a
// judge of the characters (text_gain) that answers, its gain is added to the
// lead of the words and the n-grams (in the n-grams' units, both being
// log-likelihoods), against the same margin; where it cannot answer, the
// words and the n-grams weigh them alone. With a full-length top that the
// first sentence is not, the judge is asked about every sentence of the beam
// but the top (one call) and the one whose words, n-grams and gain together
// lead the top most is chosen when that lead is past the margin; a top that
// is the first sentence stays, the judge not asked. With second given (set false otherwise), a first sentence whose
// lead of the words and the n-grams is past the margin but that no judged
// lead passes is still chosen, with *second set: it goes below the top
// rather than over it. With runner_up given (emptied otherwise), where the
// judge lifts a sentence from below the first over the top and the first's
// lead of the words and the n-grams alone is past the margin, the first is
// set there: it goes below the chosen sentence.
bool choose_word_sentence_top(TkxDictionaryProvider& provider, const std::u16string& key,
                              const std::vector<std::u16string>& syllable_keys, const std::u16string& top_text,
                              std::int64_t margin, TkxWordSentence& out, TkxWordSentenceGrams* memo = nullptr,
                              TkxSpanWordsMemo* words = nullptr, const TkxSentenceTextGain* text_gain = nullptr,
                              bool* second = nullptr, TkxWordSentence* runner_up = nullptr);

}  // namespace kx
