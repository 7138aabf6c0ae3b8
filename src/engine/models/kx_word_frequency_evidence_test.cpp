/*
 * Pins down the segmentation's totals, its handling of ties, the order of its lookups and its
 * saturation, using small hand-made lexicons. Each lexicon is wrapped as the frequency callback
 * and records every window it is asked for. The callback holds a pointer to its lexicon, so the
 * lexicon has to outlive the call.
 */
#include "engine/models/kx_word_frequency_evidence.h"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <vector>

namespace kx {
namespace {

struct Lexicon {
  std::map<std::u16string, std::int32_t> words;
  // The answer for each window missing from words.
  std::int32_t otherwise = 0;
  std::vector<std::u16string> calls{};  // starts empty in every case
  TkxWordFrequencyOf callable() {
    return [this](const std::u16string& w) {
      calls.push_back(w);
      const auto it = words.find(w);
      return it == words.end() ? otherwise : it->second;
    };
  }
};

void expect_evidence(const TkxWordFrequencyEvidence& e, const double (&v)[6]) {
  // The array follows the order of the struct's fields.
  EXPECT_EQ(e.score_per_char, v[0]);
  EXPECT_EQ(e.covered_per_char, v[1]);
  EXPECT_EQ(e.min_word_frequency, v[2]);
  EXPECT_EQ(e.words_per_char, v[3]);
  EXPECT_EQ(e.longest_word, v[4]);
  EXPECT_EQ(e.mean_pair_frequency, v[5]);
}

TEST(WordFrequencyEvidence, Segmentations) {
  struct Case {
    const char* name;
    std::u16string text;
    std::map<std::u16string, std::int32_t> words;
    double expected[6];
  };
  // In the third case abc totals 2 x 3 = 6 and only ties with the 6 carried over from ab, so ab
  // stays and covers 2 of 3 characters. In the fourth nothing is carried, abc is tried before bc,
  // and bc with 6 cannot displace it.
  const Case cases[] = {
      {"one pair", u"ab", {{u"ab", 5}}, {5.0, 1.0, 5.0, 0.5, 2.0, 5.0}},
      {"two pairs beat the whole text",
       u"abcd",
       {{u"ab", 5}, {u"cd", 5}, {u"abcd", 3}},
       {5.0, 1.0, 5.0, 0.5, 4.0, 3.3333333333333335}},
      {"equal totals keep the carried state",
       u"abc",
       {{u"ab", 3}, {u"bc", 3}, {u"abc", 2}},
       {2.0, 0.6666666666666666, 3.0, 0.3333333333333333, 3.0, 3.0}},
      {"an equal later word does not replace",
       u"abc",
       {{u"bc", 3}, {u"abc", 2}},
       {2.0, 1.0, 2.0, 0.3333333333333333, 3.0, 1.5}},
      {"no words", u"abc", {}, {0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lexicon lex{c.words};
    expect_evidence(build_word_frequency_evidence(c.text, lex.callable()), c.expected);
  }
}

TEST(WordFrequencyEvidence, CallOrderAndCounts) {
  Lexicon lex;
  build_word_frequency_evidence(u"abcd", lex.callable());
  EXPECT_EQ(lex.calls, (std::vector<std::u16string>{u"ab", u"abc", u"bc", u"abcd", u"bcd", u"cd"}));
  // Seven characters have 6 pairs, 5 triples and 4 windows of four, which makes 15 lookups.
  for (const auto& [text, calls] : std::vector<std::pair<std::u16string, std::size_t>>{
           {u"", 0}, {u"a", 0}, {u"ab", 1}, {u"abc", 3}, {u"abcdefg", 15}}) {
    Lexicon l;
    const TkxWordFrequencyEvidence e = build_word_frequency_evidence(text, l.callable());
    EXPECT_EQ(l.calls.size(), calls) << text.size();
    if (text.size() < 2) expect_evidence(e, {0, 0, 0, 0, 0, 0});
  }
  expect_evidence(build_word_frequency_evidence(u"abc", nullptr), {0, 0, 0, 0, 0, 0});
}

TEST(WordFrequencyEvidence, NegativeAnswersCountAsZero) {
  Lexicon lex;
  lex.otherwise = -7;
  expect_evidence(build_word_frequency_evidence(u"abcde", lex.callable()), {0, 0, 0, 0, 0, 0});
  // Negative answers do not cut the search short: 4 + 3 + 2 windows are still asked for.
  EXPECT_EQ(lex.calls.size(), 9u);
}

TEST(WordFrequencyEvidence, SupplementaryCharactersCountOnce) {
  // Four code units but two characters, hence a single window and a score of 4 x 2 / 2 = 4 per
  // character.
  Lexicon lex{{{u"\U00020000\U00020001", 4}}};
  const TkxWordFrequencyEvidence e = build_word_frequency_evidence(u"\U00020000\U00020001", lex.callable());
  EXPECT_EQ(lex.calls, (std::vector<std::u16string>{u"\U00020000\U00020001"}));
  expect_evidence(e, {4.0, 1.0, 4.0, 0.5, 2.0, 4.0});
}

TEST(WordFrequencyEvidence, LargeFrequenciesSaturateInsteadOfWrapping) {
  // Two words of the largest frequency: 32-bit totals would wrap negative
  // and lose both words; the saturated total keeps them.
  constexpr std::int32_t big = std::numeric_limits<std::int32_t>::max();
  Lexicon lex{{{u"ab", big}, {u"cd", big}, {u"bc", big}}};
  const TkxWordFrequencyEvidence e = build_word_frequency_evidence(u"abcd", lex.callable());
  EXPECT_EQ(e.score_per_char, big / 4.0);
  EXPECT_EQ(e.covered_per_char, 0.5) << "the first word fills the saturated total; a tie does not replace it";
  EXPECT_GT(e.min_word_frequency, 0.0);
  // The sum of the three pairs stops at big before it is divided by 3.
  EXPECT_EQ(e.mean_pair_frequency, big / 3.0);
}

}  // namespace
}  // namespace kx
