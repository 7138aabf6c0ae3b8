/*
 * Checks the built-in word and letter tables first, then each layer that reads them: exact lookup,
 * suffix stems, spelling plausibility, pinyin segmentation, the combined facts and the trace
 * switch. Tests of a later layer often assert facts about the word list before they check a rule,
 * so that a result can come only from the rule under test. Class values and counts are written out
 * as numbers, so a change to the word list or the letter tables has to be matched here. The last
 * test also swaps the process-wide environment and takes its own one back out before it ends.
 */
#include "input/kx_english_input.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "input/kx_english_words_data.h"

namespace kx {
namespace {

int class_of(const char* word) { return english_word_class(u16(word)); }
int morph_class_of(const char* word) { return english_word_class_with_morphology(u16(word)); }

// Bit n sits in 32-bit word n / 32 at position n % 32, lowest bit first: pair 721 is bit 17 of
// word 22.
bool bit_set(const std::uint32_t* bits, std::size_t n) { return (bits[n / 32] >> (n % 32)) & 1u; }

// Counts the set bits over whole words, so stray bits behind the last real one would be counted as
// well; the test below checks separately that there are none.
std::size_t count_bits(const std::uint32_t* bits, std::size_t words) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < words; ++i) n += static_cast<std::size_t>(std::popcount(bits[i]));
  return n;
}

// ---------------------------------------------------------------------------
// Built-in data

TEST(EnglishWordData, WordsAreSortedUniqueLowerCaseOfTwoToTwentyFourLetters) {
  for (std::size_t i = 0; i < english_word_count; ++i) {
    const char* w = english_word_texts[i];
    const std::size_t len = std::strlen(w);
    // The ASSERT macros leave the test at the first bad entry, so a damaged table gives one
    // message instead of thousands.
    ASSERT_GE(len, 2u) << w;
    ASSERT_LE(len, 24u) << w;
    for (std::size_t k = 0; k < len; ++k) {
      ASSERT_TRUE(w[k] >= 'a' && w[k] <= 'z') << w;
    }
    if (i > 0) {
      // Strictly less than the predecessor proves the order and the absence of duplicates in one
      // comparison.
      ASSERT_LT(std::strcmp(english_word_texts[i - 1], w), 0) << english_word_texts[i - 1] << " " << w;
    }
  }
}

TEST(EnglishWordData, ClassCountsMatchTheListsDesign) {
  // The key is the whole class byte: 0 to 3 are bands without the dictionary mark, 4 to 7 the same
  // bands with it. The eight counts add up to the 49588 entries expected below.
  const std::map<int, std::size_t> expected = {{0, 85}, {1, 1132}, {2, 9812}, {3, 15572},
                                               {4, 92}, {5, 1255}, {6, 4708}, {7, 16932}};
  std::map<int, std::size_t> got;
  for (std::size_t i = 0; i < english_word_count; ++i) {
    // Only bits 0 to 2 may be set, which keeps the keys of the map within 0 to 7.
    ASSERT_EQ(english_word_classes[i] & 0xF8, 0) << english_word_texts[i];
    ++got[english_word_classes[i]];
  }
  // Comparing whole maps also fails on a class that is missing or unexpected, not just on a wrong
  // count.
  EXPECT_EQ(got, expected);
  EXPECT_EQ(english_word_count, 49588u);
}

TEST(EnglishWordData, LetterTablesHoldOnlySequencesOfTheDictionaryWords) {
  EXPECT_EQ(count_bits(english_pair_bits, english_pair_word_count), 541u);
  EXPECT_EQ(count_bits(english_triple_bits, english_triple_word_count), 4604u);
  // Nothing past the last real bit of the final word.
  EXPECT_EQ(english_pair_bits[english_pair_word_count - 1] >> (english_pair_bit_count % 32), 0u);
  EXPECT_EQ(english_triple_bits[english_triple_word_count - 1] >> (english_triple_bit_count % 32), 0u);

  // Collects every pair and triple that really occurs in the marked words. The check then runs one
  // way only: a set bit needs a word that shows the sequence, while a sequence found in words may
  // have its bit clear.
  std::set<std::size_t> pairs;
  std::set<std::size_t> triples;
  for (std::size_t i = 0; i < english_word_count; ++i) {
    // Words without the dictionary mark, such as pdf or google, do not count as evidence for
    // English spelling.
    if ((english_word_classes[i] & 4) == 0) continue;
    // Letters are 0 to 25 and 26 is the word boundary, put before and after the word so that
    // sequences at its start and end are told apart from those inside.
    std::vector<std::size_t> framed{26};
    for (const char* p = english_word_texts[i]; *p; ++p) framed.push_back(static_cast<std::size_t>(*p - 'a'));
    framed.push_back(26);
    // Base 27 numbers, first unit most significant. In "the" (19, 7, 4) the opening pair is 26 *
    // 27 + 19 = 721 and the next one 19 * 27 + 7 = 520.
    for (std::size_t k = 0; k + 1 < framed.size(); ++k) pairs.insert(framed[k] * 27 + framed[k + 1]);
    for (std::size_t k = 0; k + 2 < framed.size(); ++k) {
      // A triple extends the number of its first pair by one more digit: the boundary, t and h
      // give 721 * 27 + 7 = 19474.
      triples.insert((framed[k] * 27 + framed[k + 1]) * 27 + framed[k + 2]);
    }
  }
  for (std::size_t n = 0; n < english_pair_bit_count; ++n) {
    if (bit_set(english_pair_bits, n)) {
      EXPECT_TRUE(pairs.count(n)) << "pair " << n;
    }
  }
  for (std::size_t n = 0; n < english_triple_bit_count; ++n) {
    if (bit_set(english_triple_bits, n)) {
      EXPECT_TRUE(triples.count(n)) << "triple " << n;
    }
  }
}

TEST(EnglishWordData, NamedWordsCarryTheirClasses) {
  // Reading a class: hello is 5 = 4 + 1, a dictionary word of band 1, while pdf is 0, band 0
  // without the mark.
  const struct {
    const char* word;
    int cls;
  } rows[] = {
      {"the", 4},   {"and", 4},      {"world", 4},   {"apple", 4}, {"you", 4},  {"ok", 0},
      {"pdf", 0},   {"google", 0},   {"ai", 0},      {"hello", 5}, {"able", 5}, {"pin", 5},
      {"women", 5}, {"shanghai", 5}, {"abandon", 6}, {"zoo", 6},   {"hen", 6},  {"aardvark", 7},
  };
  for (const auto& row : rows) EXPECT_EQ(class_of(row.word), row.cls) << row.word;
}

TEST(EnglishWordData, StemsAreListedAndTheirRegularInflectionsAreNot) {
  // The suffix tests rest on this split. An inflected form that had its own entry would be found
  // directly and would no longer exercise the stem rules.
  for (const char* stem : {"hop", "tape", "fantasy", "hash", "alphabet", "ab"}) {
    EXPECT_GE(class_of(stem), 0) << stem;
  }
  for (const char* form : {"hopped", "taped", "fantasies", "hashes", "alphabets"}) {
    EXPECT_EQ(class_of(form), -1) << form;
  }
}

// ---------------------------------------------------------------------------
// Exact lookup

TEST(EnglishWordClass, FindsTheFirstAndLastEntriesAndNothingAroundThem) {
  const std::string first = english_word_texts[0];
  const std::string last = english_word_texts[english_word_count - 1];
  EXPECT_EQ(english_word_class(u16(first)), english_word_classes[0]);
  EXPECT_EQ(english_word_class(u16(last)), english_word_classes[english_word_count - 1]);
  // Entries have at least two letters, so a single letter can't be one, and as a proper prefix of
  // the first entry it sorts before it.
  EXPECT_EQ(english_word_class(u16(first.substr(0, 1))), -1);  // sorts before the first entry
  EXPECT_EQ(english_word_class(u16(last + "z")), -1);          // sorts after the last entry
}

TEST(EnglishWordClass, ComparesWholeWordsExactly) {
  const struct {
    // Holds counted strings, and the last row passes the length 6 explicitly. Without it the
    // string would end at the NUL, become plain "hello" and be found with class 5.
    std::u16string word;
    int cls;
  } rows[] = {
      {u"hello", 5},
      {u"hell"
       "o",
       5},
      {u"hel", -1},     // a prefix of an entry
      {u"helloo", -1},  // an entry plus a letter
      {u"Hello", -1},   // callers lower-case first
      {u"", -1},
      {u"h\u00e9llo", -1},
      {std::u16string(u"hello\0", 6), -1},  // an embedded NUL is a unit of its own
  };
  for (const auto& row : rows) EXPECT_EQ(english_word_class(row.word), row.cls) << u8(row.word);
}

// ---------------------------------------------------------------------------
// Suffix stems

TEST(EnglishMorphology, InflectedFormsTakeTheClassOfTheirStem) {
  // The rows cover the different repairs a stem needs: nothing (jumped), a restored e (hoping to
  // hope), ies back to y (studies to study) and a doubled consonant made single (stopped to stop).
  const struct {
    const char* word;
    const char* stem;
  } rows[] = {
      {"hops", "hop"},        {"tapes", "tape"},        {"hashes", "hash"},   {"boxes", "box"},
      {"potatoes", "potato"}, {"fantasies", "fantasy"}, {"studies", "study"}, {"alphabets", "alphabet"},
      {"jumped", "jump"},     {"taped", "tape"},        {"hoping", "hope"},   {"hopped", "hop"},
      {"hopping", "hop"},     {"stopped", "stop"},
  };
  for (const auto& row : rows) {
    // Both preconditions matter. A listed word would bypass the stems, and an unlisted stem would
    // let the comparison pass as -1 against -1.
    ASSERT_EQ(class_of(row.word), -1) << row.word << " is listed itself";
    ASSERT_GE(class_of(row.stem), 0) << row.stem;
    EXPECT_EQ(morph_class_of(row.word), class_of(row.stem)) << row.word;
  }
}

TEST(EnglishMorphology, ShortCvcStemIsNotLookedUpBeforeTheStemWithE) {
  // tap and hop are listed with other classes than tape and hope, so the
  // class tells which stem the lookup took.
  ASSERT_NE(class_of("tap"), class_of("tape"));
  ASSERT_NE(class_of("hop"), class_of("hope"));
  EXPECT_EQ(morph_class_of("taped"), class_of("tape"));
  EXPECT_EQ(morph_class_of("hoping"), class_of("hope"));
}

TEST(EnglishMorphology, ListedWordWinsOverItsStem) {
  ASSERT_GE(class_of("doe"), 0);
  // Removing -s from does leaves the listed word doe. Because the two classes differ, taking the
  // stem's class instead of the word's own would be noticed.
  ASSERT_NE(class_of("does"), class_of("doe"));
  EXPECT_EQ(morph_class_of("does"), class_of("does"));
}

TEST(EnglishMorphology, RulesThatDoNotApply) {
  // With ok and hen known to be listed, the -1 for oks and henes must come from the stem length
  // and the -es rule, not from a missing stem.
  ASSERT_GE(class_of("ok"), 0);
  ASSERT_GE(class_of("hen"), 0);
  const char* rows[] = {
      "oks",    "oked", "oking",  // the stem ok has only two letters
      "henes",                    // -es drops only after s, x, z, ch, sh, o
      "HOPS",   "hopS",           // suffixes are case-sensitive
      "zzzing",
  };
  for (const char* word : rows) EXPECT_EQ(morph_class_of(word), -1) << word;
}

TEST(EnglishMorphology, ShortCvcStems) {
  // Consonants in front don't matter, as stop shows; the vowel count and the last two letters
  // decide. The letter y is not a vowel here, so rhythm has none, and box, bow and toy fail on
  // their last letter alone.
  const struct {
    const char* stem;
    bool expected;
  } rows[] = {
      {"tap", true},   {"hop", true},     {"stop", true}, {"at", true},   {"hopp", false},  // consonant before the last letter
      {"tape", false},                                                                      // two vowels
      {"eat", false},  {"box", false},    {"bow", false}, {"toy", false}, {"pa", false},   {"a", false},
      {"", false},     {"rhythm", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_short_cvc_stem(u16(row.stem)), row.expected) << row.stem;
}

// ---------------------------------------------------------------------------
// Spelling plausibility

TEST(EnglishSpelling, LooksLikeEnglish) {
  // With a boundary on each side, a word of n letters has n triples. Five-letter words therefore
  // sit right at the limit: 4 of 5 is exactly four fifths and passes, 3 of 5 does not.
  const struct {
    const char* word;
    bool expected;
  } rows[] = {
      {"blorping", true},   {"flimbering", true}, {"abandonment", true},
      {"tiananmen", true},  {"abner", true},  // four of its five triples are common: just enough
      {"acmon", false},                       // three of five
      {"xiaomei", false},                     // admissible pairs, too few common triples
      {"zhongguo", false},                    // holds a pair English never shows
      {"qxzv", false},      {"abc", false},   // fewer than four letters
      {"rhythm", false},                      // fewer than two vowels
      {"baaab", false},                       // a letter three times in a row
      {"Blorping", false},                    // the tables know lower case only
      {"blor-ping", false},
  };
  for (const auto& row : rows) EXPECT_EQ(looks_like_english(u16(row.word)), row.expected) << row.word;
}

// ---------------------------------------------------------------------------
// Pinyin segmentation

TEST(EnglishPinyinSegmentation, SegmentsIntoPinyin) {
  // An unfinished syllable is accepted only at the end, which is why nihaox needs no tolerance but
  // nixhao does. The row of 33 letters a fails on length alone, since a is a syllable by itself.
  const struct {
    std::string text;
    bool plain;
    bool tolerant;
  } rows[] = {
      {"zhong", true, true},
      {"zhon", true, true},  // the last syllable may be unfinished
      {"nihaox", true, true},
      {"women", true, true},
      {"nixhao", false, true},      // one lone initial between syllables
      {"nizhhao", false, true},     // zh counts as one lone initial
      {"xx", false, true},          // a lone x, then an unfinished x
      {"hello", false, true},       // he + l + lo
      {"nixhaoxma", false, false},  // a second lone initial is not accepted
      {"nivhao", false, false},     // v is no initial
      {"Zhong", false, false},      // pass lower case
      {"zhong1", false, false},
      {"babababababababababababababababa", true, true},  // 32 letters
      {std::string(33, 'a'), false, false},
  };
  // Each text is cut both ways. No row is true without tolerance and false with it, because
  // tolerance only adds readings.
  for (const auto& row : rows) {
    EXPECT_EQ(segments_into_pinyin(u16(row.text), false), row.plain) << row.text;
    EXPECT_EQ(segments_into_pinyin(u16(row.text), true), row.tolerant) << row.text << " (tolerant)";
  }
}

TEST(EnglishPinyinSegmentation, SegmentsIntoCompleteSyllables) {
  // The apostrophe in xi'an is not skipped as a separator but makes the text fail. The last row is
  // four times zhongguo, 32 letters, plus the syllable a, so only the length limit rejects it.
  const struct {
    std::string text;
    bool expected;
  } rows[] = {
      {"zhong", true},
      {"zhongguo", true},
      {"xian", true},
      {"women", true},
      {"hm", true},
      {"ng", true},
      {"lve", true},
      {"zhon", false},
      {"nihaox", false},
      {"xi'an", false},
      {"zhei", false},                             // not in the full syllable list
      {"zhongguozhongguozhongguozhongguo", true},  // 32 letters
      {"zhongguozhongguozhongguozhongguoa", false},
  };
  for (const auto& row : rows) EXPECT_EQ(segments_into_complete_syllables(u16(row.text)), row.expected) << row.text;
}

TEST(EnglishPinyinSegmentation, SpellingPrefixes) {
  // The v of jv and xvan is read as the u of ju and xuan, while lue is read as lve. The empty text
  // needs its own row because it would otherwise count as a prefix of every syllable.
  const struct {
    const char* text;
    bool expected;
  } rows[] = {
      {"z", true},  {"zh", true},       {"zho", true},   {"zhuang", true},
      {"hm", true}, {"lve", true},      {"lue", true},   {"nue", true},  // the umlaut spelling is normalised
      {"jv", true}, {"xvan", true},     {"zhei", false},                 // dropped from the full syllable list
      {"v", false}, {"zhuangx", false}, {"Zho", false},  {"", false},
  };
  for (const auto& row : rows) EXPECT_EQ(is_pinyin_spelling_prefix(u16(row.text)), row.expected) << row.text;
}

// ---------------------------------------------------------------------------
// Classification

struct TkxFactsRow {
  // The tables below fill these fields by position. Swapping two of the bool fields would still
  // compile and silently change what the rows mean, so keep the order in step with the rows.
  std::u16string text;
  bool listed;
  int band;
  bool dictionary;
  bool spelled;
  bool pinyin;
  bool progress;
  bool complete;
};

// Uses EXPECT throughout so that one run reports every wrong field of a row. The text is added to
// each message because the reported source line is the same for all rows.
void expect_facts(const TkxFactsRow& row) {
  const TkxEnglishWordFacts f = classify_english_word(row.text);
  const std::string name = u8(row.text);
  EXPECT_EQ(f.listed, row.listed) << name;
  EXPECT_EQ(f.band, row.band) << name;
  EXPECT_EQ(f.dictionary, row.dictionary) << name;
  EXPECT_EQ(f.spelled, row.spelled) << name;
  EXPECT_EQ(f.pinyin, row.pinyin) << name;
  EXPECT_EQ(f.progress, row.progress) << name;
  EXPECT_EQ(f.complete, row.complete) << name;
}

TEST(EnglishClassify, FactsOfTypedTexts) {
  // The facts follow from the class and the cuts: hello has class 5, so band 5 & 3 = 1 and the
  // dictionary bit is set. For ok the cut is o plus an unfinished k, hence progress without
  // complete. In nixhao only pinyin is true, as progress never uses the tolerance.
  const TkxFactsRow rows[] = {
      // text          listed band  dict   spelled pinyin progress complete
      {u"ok", true, 0, false, false, true, true, false},
      {u"hello", true, 1, true, false, false, false, false},  // listed: no tolerance
      {u"HeLLo", true, 1, true, false, false, false, false},
      {u"hopped", true, 2, true, false, false, false, false},  // through hop
      {u"women", true, 1, true, false, true, true, true},
      {u"zhong", false, -1, false, false, true, true, true},
      {u"zhon", false, -1, false, false, true, true, false},
      {u"nixhao", false, -1, false, false, true, false, false},  // tolerance when not listed
      {u"lue", false, -1, false, false, true, true, true},       // read as lve
      {u"flimbering", false, -1, false, true, false, false, false},
      {u"zhongguozhongguozhongguozhongguo", false, -1, false, false, true, true, true},
  };
  for (const auto& row : rows) expect_facts(row);
}

TEST(EnglishClassify, TextsOutsideTheRangeGiveTheStartRecord) {
  // One letter outside a-z voids the whole text. Thus "wo men" and "ni'hao" get no pinyin facts
  // although their parts are syllables, and full-width letters are not folded to ASCII.
  const std::u16string rows[] = {
      u"",
      u"a",
      u"zhongguozhongguozhongguozhongguoa",  // 33 letters
      u"ab1",
      u"wo men",
      u"caf\u00e9",
      u"\uff4f\uff4b",  // full-width ok
      u"ni'hao",
  };
  for (const auto& text : rows) expect_facts({text, false, -1, false, false, false, false, false});
}

// ---------------------------------------------------------------------------
// Trace switch

class TkxFakeEnvironment final : public IkxEnvironment {
 public:
  explicit TkxFakeEnvironment(std::optional<std::string> value) : m_value(std::move(value)) {}
  std::optional<std::string> get(const std::string& name) const override {
    // Answers for this one name only, so a switch that asked for another variable would see it
    // unset and the "1" row would fail.
    if (name == "VIRELUNE_ENGLISH_TRACE") return m_value;
    return std::nullopt;
  }

 private:
  std::optional<std::string> m_value;
};

TEST(EnglishTrace, OnlyTheExactValueOneSwitchesItOn) {
  const struct {
    // Unset and empty are different states, and both must leave the trace off. The value is
    // compared as it stands, so a space on either side is enough to fail.
    std::optional<std::string> value;
    bool expected;
  } rows[] = {
      {"1", true},   {std::nullopt, false}, {"", false},   {"0", false},   {"true", false},
      {"1 ", false}, {" 1", false},         {"11", false}, {"yes", false},
  };
  for (const auto& row : rows) {
    TkxFakeEnvironment env(row.value);
    EXPECT_EQ(english_trace_switch_on(env), row.expected) << row.value.value_or("<unset>");
  }
}

TEST(EnglishTrace, IsReadOnceAndKeptForTheProcess) {
  const bool first = english_trace_enabled();
  // The fake holds the opposite of the answer already given, so a second read of the environment
  // would flip the result. This works whether or not an earlier call in the process has fixed the
  // value.
  TkxFakeEnvironment flipped(first ? std::optional<std::string>("0") : std::optional<std::string>("1"));
  set_current_environment(&flipped);
  const bool second = english_trace_enabled();
  // The fake is a local object, so its pointer has to be withdrawn before the function returns;
  // doing it ahead of the check keeps that independent of the outcome.
  set_current_environment(nullptr);
  EXPECT_EQ(second, first);
}

}  // namespace
}  // namespace kx
