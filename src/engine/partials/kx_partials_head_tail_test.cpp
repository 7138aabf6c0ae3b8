/*
 * Runs the head-and-tail partial builders one at a time against a scripted provider. Each test
 * fills the fixture's exact, prefix, reading or fuzzy answers, calls set_up with a key to get the
 * build context, then calls one builder and inspects its return value and output list. The answers
 * are scripted before the builder runs, since lookups may be kept in the build's cache. The fuzzy
 * tests use a provider subclass that also counts how often it is asked.
 */
#include "engine/partials/kx_partials_head_tail.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::repeated_text;
using testing::TkxLookupFixture;
using testing::TkxScoringProvider;
using testing::with_fuzzy_cost;

const std::u16string kNihao = u"\u4f60\u597d";  // 你好

// The key nihaoma splits into nihao and ma, so the word of nihao comes out with ma as its comment.
// Both rows script nihao, so the empty second result comes from the bare m and not from a missing
// word.
TEST(AllButLastSyllable, NeedsAFullLastSyllable) {
  struct Row {
    const char* note;
    std::u16string key;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> comments;
  };
  const std::vector<Row> rows = {
      {"full last syllable", u"nihaoma", {kNihao}, {u"ma"}},
      {"a bare letter at the end yields nothing", u"nihaom", {}, {}},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    fixture.provider->m_exact[u"nihao"] = {fake_candidate(kNihao, 900)};
    TkxCandidateBuildContext& ctx = fixture.set_up(row.key);
    TkxCandidateList out;
    // The return value must agree with the list: true exactly when the row expects an entry.
    EXPECT_EQ(build_all_but_last_syllable_partials(ctx, row.key, out), !row.texts.empty()) << row.note;
    EXPECT_EQ(candidate_texts(out), row.texts) << row.note;
    EXPECT_EQ(candidate_comments(out), row.comments) << row.note;
    if (!out.empty()) {
      // The scripted 900 plus the builder's 160.
      EXPECT_EQ(out[0].score, 1060) << row.note;
    }
  }
}

// Eight words with scores 100 down to 93 are offered and six may come out. The first has no
// dictionary weight, so it shows what the builder writes there: 100 + 160 = 260, the same number
// as its new score.
TEST(AllButLastSyllable, AtMostSixAndWeightlessEntriesTakeTheNewScore) {
  TkxLookupFixture fixture;
  TkxCandidateList entries;
  for (std::int32_t i = 0; i < 8; ++i)
    entries.push_back(fake_candidate(std::u16string(1, char16_t(u'\u4e00' + i)), 100 - i));
  // Flag and number are both cleared, while the score of 100 stays. The entry is therefore still
  // the strongest and is expected at index 0 after the sort.
  entries[0].has_dict_weight = false;
  entries[0].dict_weight = 0;
  fixture.provider->m_exact[u"nihao"] = entries;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"nihaoma");
  TkxCandidateList out;
  ASSERT_TRUE(build_all_but_last_syllable_partials(ctx, u"nihaoma", out));
  EXPECT_EQ(out.size(), 6u);
  EXPECT_TRUE(out[0].has_dict_weight);
  EXPECT_EQ(out[0].dict_weight, 260);
}

// A four-syllable key allows heads of three syllables, then two. Eight three-syllable words fill
// the first eight of ten places, which leaves two places for the eight two-syllable words.
TEST(HeadSplit, LongestHeadsFirstAtMostTenNeverOneSyllable) {
  TkxLookupFixture fixture;
  TkxCandidateList three;
  TkxCandidateList two;
  for (std::int32_t i = 0; i < 8; ++i) {
    three.push_back(fake_candidate(repeated_text(std::u16string(1, char16_t(u'\u4e00' + i)), 3), 500));
    two.push_back(fake_candidate(repeated_text(std::u16string(1, char16_t(u'\u4e00' + i)), 2), 500));
  }
  fixture.provider->m_exact[u"wowowo"] = three;
  fixture.provider->m_exact[u"wowo"] = two;
  // Scripted as a trap: a builder that went down to one syllable would pick this word up and give
  // it the comment wowowo.
  fixture.provider->m_exact[u"wo"] = {fake_candidate(u"\u6211", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wowowowo");
  TkxCandidateList out;
  ASSERT_TRUE(build_head_split_partials(ctx, u"wowowowo", out));
  ASSERT_EQ(out.size(), 10u);
  std::int32_t with_three = 0;
  for (const TkxCandidate& c : out) {
    EXPECT_NE(c.comment, u"wowowo") << "no one-syllable head";
    // With equal syllables the comment tells the head length: wo means that three syllables were
    // used, wowo means two.
    with_three += c.comment == u"wo" ? 1 : 0;
  }
  EXPECT_EQ(with_three, 8) << "the three-syllable heads come first";
  const TkxCandidate& any_three =
      *std::find_if(out.begin(), out.end(), [](const TkxCandidate& c) { return c.comment == u"wo"; });
  // Every three-syllable entry was scripted with 500, so whichever one the search finds must score
  // 1160.
  EXPECT_EQ(any_three.score, 500 + 480 + 180);
}

// The key beijingd reads as bei, jing and a started d, so a word needs three characters and the
// first two must read bei and jing. An accepted word scores 400 + 620 = 1020 and has no comment,
// because it covers the whole key.
TEST(IncompleteLastSyllable, PrefixWordsMatchingTheTypedLetters) {
  struct Row {
    const char* note;
    std::u16string text;
    bool taken;
  };
  const std::u16string bei = u"\u5317";   // 北
  const std::u16string jing = u"\u4eac";  // 京
  const std::vector<Row> rows = {
      {"leading characters read their syllables", bei + jing + u"\u5927", true},
      {"the last character is not compared", bei + jing + u"\u6211", true},
      {"wrong length", bei + jing, false},
      {"earlier characters match no split of the letters", u"\u80cc\u666f\u5927", false},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    fixture.provider->m_prefix[u"beijingd"] = {fake_candidate(row.text, 400)};
    // Each reading is written as syllable, bar, character. Readings exist just for 北 and 京, which
    // is why the last row's word is turned down.
    fixture.provider->m_char_readings = {u"bei|" + bei, u"jing|" + jing};
    TkxCandidateBuildContext& ctx = fixture.set_up(u"beijingd");
    // The lone d has to count as a syllable, because the expected word length depends on this
    // number.
    ASSERT_EQ(ctx.syllable_count, 3) << row.note;
    TkxCandidateList out;
    EXPECT_EQ(build_incomplete_last_syllable_candidates(ctx, u"beijingd", out), row.taken) << row.note;
    if (row.taken) {
      ASSERT_EQ(out.size(), 1u) << row.note;
      EXPECT_EQ(out[0].score, 1020) << row.note;
      EXPECT_TRUE(out[0].comment.empty()) << row.note;
    }
  }
}

// The letter search splits the letters itself when the leading characters
// do not read the key's own syllables: "xian" + "d" read as xi + (an d).
TEST(IncompleteLastSyllable, LetterSearchFindsItsOwnSplit) {
  // The key counts as two syllables, xian and d, and 西安 has two characters, so the length fits. 西
  // is scripted as xi and not as xian, so the word can pass only through the search over the
  // letters.
  TkxLookupFixture fixture;
  fixture.provider->m_prefix[u"xiand"] = {fake_candidate(u"\u897f\u5b89", 400)};  // 西安
  fixture.provider->m_char_readings = {u"xi|\u897f"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"xiand");
  ASSERT_EQ(ctx.syllable_count, 2);
  TkxCandidateList out;
  EXPECT_TRUE(build_incomplete_last_syllable_candidates(ctx, u"xiand", out));
  fixture.provider->m_char_readings.clear();
  // The readings alone are not enough to clear: answers kept from the first call could otherwise
  // let the second one succeed.
  ctx.build_lookup_cache->clear();
  EXPECT_FALSE(build_incomplete_last_syllable_candidates(ctx, u"xiand", out)) << "no piece reads the first character";
}

// The build's syllable count decides, even for another key.
TEST(IncompleteLastSyllable, UsesTheBuildsSyllableCount) {
  // 北大 fits beid, which has two syllables, but the context was set up for beijingd with three. The
  // first call fails on that count; after it is reset to 0 the builder counts beid itself, gets
  // two and accepts the word.
  TkxLookupFixture fixture;
  fixture.provider->m_prefix[u"beid"] = {fake_candidate(u"\u5317\u5927", 400)};  // 北大
  fixture.provider->m_char_readings = {u"bei|\u5317"};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"beijingd");
  ASSERT_EQ(ctx.syllable_count, 3);
  TkxCandidateList out;
  EXPECT_FALSE(build_incomplete_last_syllable_candidates(ctx, u"beid", out));
  ctx.syllable_count = 0;
  EXPECT_TRUE(build_incomplete_last_syllable_candidates(ctx, u"beid", out)) << "counted from the key when unset";
}

// Every head length from 1 to 12 has a word, so a length absent from the result was left out by
// the builder. Absent are 1 to 3, the skipped 7, and 12, which would leave no syllable for the
// comment.
TEST(LongKeyHead, TwelveSyllablesSkipHeadLengthSeven) {
  TkxLookupFixture fixture;
  for (std::int32_t h = 1; h <= 12; ++h)
    fixture.provider->m_exact[repeated_text(u"wo", h)] = {fake_candidate(repeated_text(u"\u6211", h), 500)};
  const std::u16string key = repeated_text(u"wo", 12);
  TkxCandidateBuildContext& ctx = fixture.set_up(key);
  TkxCandidateList out;
  ASSERT_TRUE(build_long_key_head_partials(ctx, key, out));
  std::set<std::int32_t> heads;
  for (const TkxCandidate& c : out) {
    // Each syllable gave one character of one UTF-16 unit, so the text size is the head length.
    const std::int32_t h = static_cast<std::int32_t>(c.text.size());
    heads.insert(h);
    EXPECT_EQ(c.comment, repeated_text(u"wo", 12 - h));
    // Head length 4 gives 500 + 288 - 208 + 920 = 1500 and length 11 gives 500 + 792 - 26 + 920 =
    // 2186. Each further head syllable is worth 98.
    EXPECT_EQ(c.score, 500 + 72 * h - 26 * (12 - h) + 920);
  }
  EXPECT_EQ(heads, (std::set<std::int32_t>{4, 5, 6, 8, 9, 10, 11}));
}

// The first half scripts a usable four-syllable head, so the refusal is due to the five-syllable
// key. The second half offers five words for one head of a six-syllable key and expects three of
// them.
TEST(LongKeyHead, ShortKeysAndThreePerHead) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[repeated_text(u"wo", 4)] = {fake_candidate(repeated_text(u"\u6211", 4), 500)};
  TkxCandidateBuildContext& ctx = fixture.set_up(repeated_text(u"wo", 5));
  TkxCandidateList out;
  EXPECT_FALSE(build_long_key_head_partials(ctx, repeated_text(u"wo", 5), out)) << "five syllables are too few";

  TkxLookupFixture many;
  TkxCandidateList five;
  for (std::int32_t i = 0; i < 5; ++i)
    five.push_back(fake_candidate(repeated_text(std::u16string(1, char16_t(u'\u4e00' + i)), 5), 500));
  many.provider->m_exact[repeated_text(u"wo", 5)] = five;
  TkxCandidateBuildContext& many_ctx = many.set_up(repeated_text(u"wo", 6));
  // The list from the refused call is used again, so the count of 3 also shows that nothing of
  // that call remains in it.
  ASSERT_TRUE(build_long_key_head_partials(many_ctx, repeated_text(u"wo", 6), out));
  EXPECT_EQ(out.size(), 3u);
}

// No word is scripted for zhidaoba. The text 知道吧 comes from the word of zhidao plus the particle
// for ba, and the fourth syllable hao becomes the comment.
TEST(ThreePlusOne, ParticleHeadWithTheFourthSyllable) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"zhidao"] = {fake_candidate(u"\u77e5\u9053", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"zhidaobahao");
  TkxCandidateList out;
  ASSERT_TRUE(build_three_plus_one_partials(ctx, u"zhidaobahao", out));
  ASSERT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u77e5\u9053\u5427"});
  EXPECT_EQ(out[0].comment, u"hao");
  EXPECT_EQ(out[0].score, 900 + 48 + 160) << "the particle source's score";
  // The context still belongs to the four-syllable key, so the refusal depends on the key passed
  // in.
  EXPECT_FALSE(build_three_plus_one_partials(ctx, u"zhidaoba", out)) << "three syllables";
}

// Setting the collected flag makes the getter hand out the list planted here instead of collecting
// one.
TEST(ThreeSyllableCharPairs, OnlyForTheBuildsOwnKey) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woaini");
  ctx.memos.short_pair_evidence.three_syllable_pairs_collected = true;
  ctx.memos.short_pair_evidence.three_syllable_pair_candidates = {fake_candidate(u"\u6211\u7231\u4f60", 900)};
  TkxCandidateList out;
  // Letter case does not matter when the key is compared with the build's key.
  EXPECT_TRUE(get_three_syllable_char_pair_candidates(ctx, u"WoAiNi", out));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u6211\u7231\u4f60"});
  // The list still holds the entry of the call before; a foreign key must empty it as well as
  // return false.
  EXPECT_FALSE(get_three_syllable_char_pair_candidates(ctx, u"woaita", out));
  EXPECT_TRUE(out.empty());
}

// A provider with fuzzy answers, on an engine of its own.
class TkxFuzzyProvider final : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxCandidateList> m_fuzzy;
  std::int32_t m_fuzzy_calls = 0;
  // Counts the call before answering, so a miss counts too. The four limits are ignored, so a
  // bound on the result must come from the builder under test.
  bool lookup_fuzzy_full_pinyin_bounded(const std::u16string& pinyin, TkxCandidateList& out, std::int32_t, std::int32_t,
                                        std::int32_t, std::int32_t) override {
    ++m_fuzzy_calls;
    return testing::answer_from(m_fuzzy, pinyin, out);
  }
};

// The switch and the rules are set separately so that a test can leave out either one. One rule
// bit is enough, as the scripted provider answers by key alone.
TkxEngineConfig fuzzy_config(bool enabled, bool rules) {
  TkxEngineConfig config = testing::pinned_engine_config(false);
  config.fuzzy_pinyin_enabled = enabled;
  if (rules) config.fuzzy_pinyin_rules.bits = 1;
  return config;
}

// The base class is constructed first and takes ownership of the provider; only then can
// provider_as fetch it. The member here hides the base member of the same name and owns nothing.
struct TkxFuzzyFixture : testing::TkxLookupFixture {
  explicit TkxFuzzyFixture(bool enabled, bool rules)
      : TkxLookupFixture(std::make_unique<TkxFuzzyProvider>(), fuzzy_config(enabled, rules)),
        provider(&provider_as<TkxFuzzyProvider>()) {}
  TkxFuzzyProvider* provider;  // the fixture's provider by its own type
};

TEST(FuzzyHeadPartials, OffOrWithoutRulesYieldsNothing) {
  for (const auto& [enabled, rules] : {std::pair{false, true}, std::pair{true, false}}) {
    TkxFuzzyFixture fixture(enabled, rules);
    fixture.provider->m_fuzzy[u"sihao"] = {with_fuzzy_cost(fake_candidate(u"\u662f\u597d", 500), 1)};
    TkxCandidateBuildContext& ctx = fixture.set_up(u"sihao");
    TkxCandidateList out;
    EXPECT_FALSE(build_fuzzy_head_partial_candidates(ctx, u"sihao", out));
    // An answer is scripted for the key, so zero calls show that the builder gave up before asking
    // the provider.
    EXPECT_EQ(fixture.provider->m_fuzzy_calls, 0);
  }
}

// A fuzzy word of the whole key keeps its 500 and has no comment. The head word for si is rescored
// to 180 + 300 + 220 - 42 = 658 with hao as comment. The entries of cost 0 have the highest
// scores, so their absence cannot come from ranking.
TEST(FuzzyHeadPartials, WholeKeyKeepsItsScoreHeadsAreRescored) {
  TkxFuzzyFixture fixture(true, true);
  fixture.provider->m_fuzzy[u"sihao"] = {with_fuzzy_cost(fake_candidate(u"\u662f\u597d", 500), 1),
                                         with_fuzzy_cost(fake_candidate(u"\u56db\u53f7", 900), 0)};
  fixture.provider->m_fuzzy[u"si"] = {with_fuzzy_cost(fake_candidate(u"\u662f", 300), 1),
                                      with_fuzzy_cost(fake_candidate(u"\u56db", 900), 0)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"sihao");
  TkxCandidateList out;
  ASSERT_TRUE(build_fuzzy_head_partial_candidates(ctx, u"sihao", out));
  std::map<std::u16string, TkxCandidate> by_text;
  // Indexed by text because the order of the list is not part of this test.
  for (const TkxCandidate& c : out) by_text[c.text] = c;
  EXPECT_EQ(by_text.count(u"\u56db\u53f7"), 0u) << "an exact entry (cost 0) is never taken";
  EXPECT_EQ(by_text.count(u"\u56db"), 0u);
  ASSERT_EQ(by_text.count(u"\u662f\u597d"), 1u);
  EXPECT_EQ(by_text[u"\u662f\u597d"].score, 500);
  EXPECT_TRUE(by_text[u"\u662f\u597d"].comment.empty());
  ASSERT_EQ(by_text.count(u"\u662f"), 1u);
  EXPECT_EQ(by_text[u"\u662f"].comment, u"hao");
  EXPECT_EQ(by_text[u"\u662f"].score, 180 + 300 + 220 - 42);
}

// All sixty words have different texts, so removing duplicates cannot explain the drop to forty.
TEST(FuzzyHeadPartials, NeverMoreThanForty) {
  TkxFuzzyFixture fixture(true, true);
  TkxCandidateList whole;
  for (std::int32_t i = 0; i < 60; ++i)
    whole.push_back(with_fuzzy_cost(
        fake_candidate(std::u16string{char16_t(u'\u4e00' + i), char16_t(u'\u4e00' + i), char16_t(u'\u4e00' + i)}, 500),
        1));
  fixture.provider->m_fuzzy[u"sihaoa"] = whole;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"sihaoa");
  TkxCandidateList out;
  ASSERT_TRUE(build_fuzzy_head_partial_candidates(ctx, u"sihaoa", out));
  EXPECT_EQ(out.size(), 40u);
}

}  // namespace
}  // namespace kx
