#pragma once
// Turns the source readings and frequencies into the rows of a base
// dictionary: one row per reading of a text, weights on the scale the
// lookups expect (1 to 2,000), the heaviest row of each text marked.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kx_builder_sources.h"

namespace kx {

struct TkxBaseEntry {
  std::u16string pinyin;  // stored form (kx_builder_pinyin.h)
  std::vector<std::u16string> syllables;
  std::u16string text;
  std::int32_t weight = 1;
  bool eligible = false;  // the heaviest row of its text
};

struct TkxFrequencySource {
  std::string name;
  TkxCountMap counts;
};

struct TkxDictSources {
  // Readings of the main word list (with their shares).
  TkxReadingMap readings;
  // Readings of a second list, used only for texts the main list lacks.
  TkxReadingMap extra_readings;
  std::vector<TkxFrequencySource> frequencies;
  // Texts of conversational sources and their counts (optional).
  TkxCountMap conversation_counts;
  // Traditional-to-simplified characters, to drop traditional-only texts.
  TkxCharTargets t2s_characters;
  std::vector<TkxSupplementRow> supplement;
  std::map<std::u16string, TkxReadingOverride> overrides;
};

struct TkxTextScore {
  std::u16string text;
  std::int32_t score = 0;
};

struct TkxCorpusText {
  std::u16string text;
  double count = 0;
};

struct TkxAssembly {
  std::vector<TkxBaseEntry> entries;         // sorted by pinyin, weight desc, text
  std::vector<TkxTextScore> word_frequency;  // texts known to a frequency source
  std::vector<TkxTextScore> conversation_frequency;
  std::vector<TkxCorpusText> corpus;  // weighted texts for the character model
  std::int64_t dropped_traditional = 0;
  std::int64_t dropped_by_override = 0;
  std::int64_t extra_texts = 0;
  std::int64_t mended_umlaut_texts = 0;
  std::int64_t supplement_rows = 0;
};

// Weight of a probability: round(100 ln(1 + p 10^8)) clamped to 1..2000.
std::int32_t weight_of_probability(double probability);

// The word lists spell u-umlaut after l and n as u in some words (节律 as
// jie'lu, 女将 as nu'jiang). A syllable of a word that its character never
// reads alone, and that spelt with v is a reading of that character, becomes
// the v spelling (jie'lv); a reading that then repeats another keeps the larger
// share. Returns how many texts changed.
std::int64_t mend_umlaut_readings(TkxReadingMap& readings);

// Blends the sources: the mean of log10 probabilities over the sources that
// know a text, less half a decade per source that does not; a text no source
// knows gets 10^-9. Each reading adds round(100 ln share).
TkxAssembly assemble_base_entries(const TkxDictSources& sources);

// Marks each text's heaviest row (ties: the first in sorted order) and
// sorts the rows by pinyin, weight descending, text.
void finish_entries(std::vector<TkxBaseEntry>& entries);

}  // namespace kx
