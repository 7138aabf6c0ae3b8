/*
 * Checks the leading-prefix sources against a fake provider whose maps of exact, prefix and
 * general entries each test fills itself. A fixture builds the context for one key, the function
 * under test runs on it, and the texts, comments and scores of the resulting list are compared
 * with values worked out by hand. Tests of the stored lists also change the provider between
 * calls, so that an answer from the map can be told from a fresh one. Tables of rows cover the
 * filters, and single tests cover scores, limits and the shift of the syllable boundary.
 */
#include "engine/sources/kx_sources_leading_prefix.h"

#include <gtest/gtest.h>

#include <map>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::TkxLookupFixture;
using testing::TkxProviderRows;

// The context is built for one key while the rows pass others. No row has an apostrophe, so all of
// them go through the plain split of the normalised letters.
TEST(ParseKeySyllables, SplitsTheNormalisedKey) {
  struct Row {
    const char* note;
    std::u16string key;
    // An empty list also stands for a false return, as the check on found below shows.
    std::vector<std::u16string> syllables;
  };
  const std::vector<Row> rows = {
      {"empty key", u"", {}},
      {"upper case folds and splits", u"XiAn", {u"xian"}},
      {"two syllables", u"woxihuan", {u"wo", u"xi", u"huan"}},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuan");
    TkxPinyinParseResult out;
    const bool found = parse_key_syllables(ctx, row.key, out);
    std::vector<std::u16string> texts;
    for (const TkxPinyinSyllable& s : out) texts.push_back(s.text);
    EXPECT_EQ(found, !row.syllables.empty()) << row.note;
    EXPECT_EQ(texts, row.syllables) << row.note;
  }
}

// Each row's character is tested at index 1, behind 北. That is itself a suffix in both variants,
// so reading the wrong index would turn the rows that expect false into failures.
TEST(PlaceDirectionSuffix, FollowsTheDictionaryVariant) {
  struct Row {
    const char* note;
    TkxDictionaryVariant variant;
    std::u16string character;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"simplified county", dv_simplified, u"\u53bf", true},  // 县
      {"traditional form under simplified", dv_simplified, u"\u7e23", false},
      {"traditional county", dv_traditional, u"\u7e23", true},  // 縣
      {"simplified form under traditional", dv_traditional, u"\u53bf", false},
      {"city in both (simplified)", dv_simplified, u"\u5e02", true},  // 市
      {"city in both (traditional)", dv_traditional, u"\u5e02", true},
      {"shop in both", dv_traditional, u"\u5e97", true},  // 店
      {"not a suffix", dv_simplified, u"\u6211", false},  // 我
      {"two characters", dv_simplified, u"\u5e02\u5e02", false},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    // Set before set_up so that the context is built with the variant already in place.
    fixture.e().settings.m_config.dictionary_variant = row.variant;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
    EXPECT_EQ(is_place_direction_suffix_char(ctx, {u"\u5317", row.character}, 1), row.expected) << row.note;
  }
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
  // 市 is a suffix in both variants, so a false answer here can come from the index check alone.
  EXPECT_FALSE(is_place_direction_suffix_char(ctx, {u"\u5e02"}, 1)) << "index past the end";
  EXPECT_FALSE(is_place_direction_suffix_char(ctx, {u"\u5e02"}, -1)) << "negative index";
}

// 北京市 for "beijing" (all syllables complete) and 北京大学 for "beijingd".
TEST(LeadingPrefixPartials, CutsHeadsOutOfPrefixWords) {
  // texts and comments run in parallel and in sorted order; an empty texts list means that the
  // build must return false.
  struct Row {
    const char* note;
    std::u16string key;
    TkxCandidateList prefix;
    std::vector<std::u16string> texts;
    std::vector<std::u16string> comments;
  };
  const std::vector<Row> rows = {
      {"one syllable: nothing", u"bei", {fake_candidate(u"\u5317\u4eac", 900)}, {}, {}},
      {"incomplete last syllable: n-1 heads with the letters as comment",
       u"beijingd",
       {fake_candidate(u"\u5317\u4eac\u5927\u5b66", 900)},
       {u"\u5317\u4eac"},
       {u"d"}},
      {"complete key: full heads only before a suffix, then n-1 heads",
       u"beijing",
       {fake_candidate(u"\u5317\u4eac\u5e02", 800), fake_candidate(u"\u5317\u4eac\u5927\u5b66", 900)},
       {u"\u5317\u4eac", u"\u5317"},
       {u"", u"jing"}},
      {"user words are never cut",
       u"beijingd",
       {with_source(fake_candidate(u"\u5317\u4eac\u5927\u5b66", 900), cs_user)},
       {},
       {}},
      {"partial and empty entries are skipped",
       u"beijingd",
       {fake_candidate(u"\u5317\u4eac\u5927", 500, u"x"), fake_candidate(u"", 900)},
       {},
       {}},
      {"a word no longer than the head is skipped", u"beijingd", {fake_candidate(u"\u5317\u4eac", 900)}, {}, {}},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    // Stored under the normalised whole key, since that is the key the prefix lookup is asked for,
    // even when its last letter is a loose initial.
    fixture.provider->m_prefix[normalize_lookup_key(row.key)] = row.prefix;
    TkxCandidateBuildContext& ctx = fixture.set_up(row.key);
    // The leftover entry shows that the list is cleared even when the build finds nothing.
    TkxCandidateList out = {fake_candidate(u"stale", 1)};
    const bool found = build_leading_prefix_partial_candidates(ctx, row.key, out);
    EXPECT_EQ(found, !row.texts.empty()) << row.note;
    EXPECT_EQ(candidate_texts(out), row.texts) << row.note;
    EXPECT_EQ(candidate_comments(out), row.comments) << row.note;
  }
}

// Both words can supply 北 with the tail jing, but only 北京市 can supply 北京, because 大 is not a
// suffix.
TEST(LeadingPrefixPartials, ScoresAndSkipsBaseHeads) {
  TkxLookupFixture fixture;
  fixture.provider->m_prefix[u"beijing"] = {fake_candidate(u"\u5317\u4eac\u5e02", 800),
                                            fake_candidate(u"\u5317\u4eac\u5927\u5b66", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"beijing");
  TkxCandidateList out;
  ASSERT_TRUE(build_leading_prefix_partial_candidates(ctx, u"beijing", out));
  const TkxCandidate* full = find_candidate(out, u"\u5317\u4eac");
  ASSERT_NE(full, nullptr);
  // 800 + 260 x 2 - 90 x 1 + 2100 + 980
  EXPECT_EQ(full->score, 800 + 520 - 90 + 2100 + 980);
  // The weight stays at the word's 800, while the score of 4310 carries the bonuses.
  EXPECT_EQ(full->dict_weight, 800);
  // 北京大学 would score higher for this head, 900 + 260 - 270 + 2100 + 320 = 3310 against 3300, but
  // it comes second and is dropped as a duplicate. The list order of the prefix words therefore
  // matters.
  const TkxCandidate* head = find_candidate(out, u"\u5317");
  ASSERT_NE(head, nullptr);
  // the first word gives the one-character head: 800 + 260 - 180 + 2100 + 320
  EXPECT_EQ(head->score, 800 + 260 - 180 + 2100 + 320);

  TkxLookupFixture base_fixture;
  base_fixture.provider->m_prefix[u"beijing"] = {fake_candidate(u"\u5317\u4eac\u5e02", 800)};
  // Rows of this set are written as key, bar, text. The entry blocks 北京 as a head of the whole key
  // but leaves the shorter head of the same word alone, so the build still succeeds.
  base_fixture.provider->m_base_entries.insert(u"beijing|\u5317\u4eac");
  TkxCandidateBuildContext& base_ctx = base_fixture.set_up(u"beijing");
  ASSERT_TRUE(build_leading_prefix_partial_candidates(base_ctx, u"beijing", out));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u5317"}) << "a base word of the key is no head";
}

// Guards the limit on heads cut from prefix words, with ten usable words offered.
TEST(LeadingPrefixPartials, StopsAtEightCandidates) {
  TkxLookupFixture fixture;
  TkxCandidateList prefix;
  const std::u16string seconds = u"\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341";
  // The second characters all differ, so the ten two-character heads are distinct and removing
  // duplicates cannot explain a shorter result. The third character makes each word longer than
  // its head.
  for (char16_t second : seconds) prefix.push_back(fake_candidate(std::u16string{u'\u5317', second, u'\u5927'}, 500));
  fixture.provider->m_prefix[u"beijingd"] = prefix;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"beijingd");
  TkxCandidateList out;
  ASSERT_TRUE(build_leading_prefix_partial_candidates(ctx, u"beijingd", out));
  EXPECT_EQ(out.size(), 8u);
}

// The key has three syllables, so heads of two syllables and of one are tried, with huan and
// xihuan as their tails.
TEST(ExactLeadingPrefix, HeadsOfLeadingSyllablesWithTheRestAsComment) {
  TkxLookupFixture fixture;
  TkxProviderRows rows;
  rows.exact[u"woxi"] = {fake_candidate(u"\u6211\u897f", 300)};  // too weak a pair, still a two-syllable head
  // The order matters: the first entry earns the 720 bonus, the second shows its absence, and the
  // third has too many characters for a one-syllable head.
  rows.exact[u"wo"] = {fake_candidate(u"\u6211", 900), fake_candidate(u"\u7a9d", 200),
                       fake_candidate(u"\u6211\u4eec", 700)};
  load_provider_rows(*fixture.provider, rows);
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woxihuan");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"woxihuan", out));
  const TkxCandidate* wo = find_candidate(out, u"\u6211");
  ASSERT_NE(wo, nullptr);
  EXPECT_EQ(wo->comment, u"xihuan");
  // 180 x 1 + (900 + 720 as the list's first entry) + 220 - 42 x 2
  EXPECT_EQ(wo->score, 180 + 1620 + 220 - 84);
  // No learned evidence is set up here, so the weight is replaced by the base, which includes the
  // 720.
  EXPECT_EQ(wo->dict_weight, 1620);
  const TkxCandidate* wo2 = find_candidate(out, u"\u7a9d");
  ASSERT_NE(wo2, nullptr);
  EXPECT_EQ(wo2->score, 180 + 200 + 220 - 84) << "no first-entry bonus further down";
  EXPECT_EQ(find_candidate(out, u"\u6211\u4eec"), nullptr) << "a two-character word is no one-syllable head";
  const TkxCandidate* woxi = find_candidate(out, u"\u6211\u897f");
  ASSERT_NE(woxi, nullptr);
  EXPECT_EQ(woxi->comment, u"huan");
  // 180 x 2 + (300 + 720) + 220 + 520 + 260 (n <= 4) - 42
  EXPECT_EQ(woxi->score, 360 + 1020 + 220 + 520 + 260 - 42);
}

// Covers the early return, which comes before anything is written to the map. A longer key without
// results is treated differently and does leave an empty list behind.
TEST(ExactLeadingPrefix, OneSyllableKeyFindsNothingAndStoresNothing) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"wo"] = {fake_candidate(u"\u6211", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"wo");
  TkxCandidateList out = {fake_candidate(u"stale", 1)};
  EXPECT_FALSE(lookup_exact_leading_prefix_candidates(ctx, u"wo", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(ctx.build_lookup_cache->count(u"#exactleadingprefix#wo"), 0u);
}

TEST(ExactLeadingPrefix, SecondCallIsAnsweredFromTheStoredList) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"wo"] = {fake_candidate(u"\u6211", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woai");
  TkxCandidateList first;
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"woai", first));
  // Counters are noted after the first call, so any lookup made by the second one would show up as
  // a difference.
  const std::int32_t hits = ctx.cache_hits;
  const std::int32_t misses = ctx.cache_misses;
  const std::size_t exact_calls = fixture.provider->m_exact_queries.size();
  // Both the entries and the bonus for a chosen word change here; a list computed again would
  // differ from the first in text or score.
  fixture.provider->m_exact[u"wo"] = {fake_candidate(u"\u7a9d", 100)};
  fixture.provider->m_query_choice_bonus[u"wo|\u6211"] = 5000;
  TkxCandidateList second;
  // The different case also shows that the map key is made from the normalised letters.
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"WoAi", second));
  EXPECT_TRUE(testing::same_candidate_rows(first, second));
  EXPECT_EQ(ctx.cache_hits, hits);
  EXPECT_EQ(ctx.cache_misses, misses);
  EXPECT_EQ(fixture.provider->m_exact_queries.size(), exact_calls);

  // Proves that the old answer came from the map: with it emptied, the same call sees the
  // provider's new entry.
  ctx.build_lookup_cache->clear();
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"woai", second));
  EXPECT_EQ(candidate_texts(second), std::vector<std::u16string>{u"\u7a9d"}) << "asked again once the map is emptied";
}

// An empty result must be remembered as well, otherwise a key without matches would query the
// dictionary on each call.
TEST(ExactLeadingPrefix, StoresAnEmptyListForAKeyThatYieldsNothing) {
  TkxLookupFixture fixture;
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woai");
  TkxCandidateList out;
  EXPECT_FALSE(lookup_exact_leading_prefix_candidates(ctx, u"woai", out));
  auto it = ctx.build_lookup_cache->find(u"#exactleadingprefix#woai");
  ASSERT_NE(it, ctx.build_lookup_cache->end());
  EXPECT_TRUE(it->second.empty());
  const std::size_t exact_calls = fixture.provider->m_exact_queries.size();
  // A match added now must stay unseen, since the stored empty list answers first and no further
  // exact query is made.
  fixture.provider->m_exact[u"wo"] = {fake_candidate(u"\u6211", 900)};
  EXPECT_FALSE(lookup_exact_leading_prefix_candidates(ctx, u"woai", out));
  EXPECT_EQ(fixture.provider->m_exact_queries.size(), exact_calls);
}

TEST(ExactLeadingPrefix, InMemoryProviderFallsBackToTheGeneralLookup) {
  TkxLookupFixture fixture;
  // Just the general map is filled, so the exact lookup misses and the candidate can only arrive
  // through the fallback for providers that are not SQLite dictionaries.
  fixture.provider->m_lookup[u"wo"] = {fake_candidate(u"\u6211", 900)};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"woai");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"woai", out));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u6211"});
  EXPECT_EQ(candidate_comments(out), std::vector<std::u16string>{u"ai"});
}

// xian read as xi + an: a two-character word matching both parts is a
// two-syllable head of the one-syllable head key.
TEST(ExactLeadingPrefix, ZeroInitialSplitPairCountsAsTwoSyllables) {
  TkxLookupFixture fixture;
  // 先 stands first so that 西安 does not collect the 720 bonus and the expected score stays free of
  // it.
  fixture.provider->m_exact[u"xian"] = {fake_candidate(u"\u5148", 900), fake_candidate(u"\u897f\u5b89", 600)};
  // These readings tie 西 to xi and 安 to an, which the pair check needs before it accepts a
  // two-character word for the one-syllable head.
  fixture.provider->m_char_readings.insert(u"xi|\u897f");
  fixture.provider->m_char_readings.insert(u"an|\u5b89");
  TkxCandidateBuildContext& ctx = fixture.set_up(u"xianzai");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_exact_leading_prefix_candidates(ctx, u"xianzai", out));
  const TkxCandidate* xian = find_candidate(out, u"\u897f\u5b89");
  ASSERT_NE(xian, nullptr);
  // 180 x 2 + 600 + 220 + 520 + 260 - 42
  EXPECT_EQ(xian->score, 360 + 600 + 220 + 520 + 260 - 42);
  EXPECT_EQ(xian->comment, u"zai");
}

// A key, the provider's exact entries, and the texts and comments the lookup
// of the key gives.
struct TExactHeadRow {
  const char* note;
  std::u16string key;
  // Exact entries by head key; heads that are not listed simply miss, which is how a row selects
  // the split it wants to exercise.
  std::map<std::u16string, TkxCandidateList> exact;
  std::vector<std::u16string> texts;
  std::vector<std::u16string> comments;
};

// The lookup found something exactly when the row lists texts, and gave the
// row's texts and comments.
void expect_head_row(const TExactHeadRow& row, bool found, const TkxCandidateList& out) {
  // Ties the return value to the list, so a function that fills the list but returns false, or the
  // reverse, fails.
  EXPECT_EQ(found, !row.texts.empty()) << row.note;
  EXPECT_EQ(candidate_texts(out), row.texts) << row.note;
  EXPECT_EQ(candidate_comments(out), row.comments) << row.note;
}

// The middle rows share the head nih and differ in the tail: m is a single initial and lets the
// head through, while ao is not and blocks it.
TEST(StringPrefixExact, CutsTheLetterStringFromTheEnd) {
  const std::vector<TExactHeadRow> rows = {
      {"full syllables plus one consonant: the head before it, the letter as comment",
       u"nihaom",
       {{u"nihao", {fake_candidate(u"\u4f60\u597d", 900)}}},
       {u"\u4f60\u597d"},
       {u"m"}},
      {"a head that is not full pinyin, with a one-initial tail",
       u"nihm",
       {{u"nih", {fake_candidate(u"\u5c3c\u9ed1", 900)}}},
       {u"\u5c3c\u9ed1"},
       {u"m"}},
      {"a head that is not full pinyin, with a longer tail",
       u"nihao",
       {{u"nih", {fake_candidate(u"\u5c3c\u9ed1", 900)}}},
       {},
       {}},
      {"a one-letter key has no split point", u"n", {{u"n", {fake_candidate(u"\u4f60", 900)}}}, {}, {}},
  };
  for (const TExactHeadRow& row : rows) {
    TkxLookupFixture fixture;
    fixture.provider->m_exact = row.exact;
    // The build key is unrelated to the row keys, so the rule that protects full syllables of the
    // build's own key stays out of play.
    TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
    TkxCandidateList out;
    // The list is passed by reference, so the helper sees it after the lookup has filled it,
    // whatever order the arguments are evaluated in.
    expect_head_row(row, lookup_string_prefix_exact_candidates(ctx, row.key, out), out);
    // Holds for the rows without results too, including the one-letter key, whose loop never runs.
    EXPECT_EQ(ctx.build_lookup_cache->count(u"#stringprefixexact#" + row.key), 1u) << row.note << ": stored";
  }
}

// Scores here depend on characters in the head and letters in the tail, not on syllables.
TEST(StringPrefixExact, ScoresByHeadCharactersAndTailLetters) {
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"ni"] = {fake_candidate(u"\u4f60", 900)};
  fixture.provider->m_exact[u"nih"] = {fake_candidate(u"\u5c3c\u9ed1", 100)};  // head "nih" is no full pinyin: skipped
  TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
  TkxCandidateList out;
  ASSERT_TRUE(lookup_string_prefix_exact_candidates(ctx, u"nihao", out));
  ASSERT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u4f60"});
  EXPECT_EQ(out[0].comment, u"hao");
  // Comes to 1866. The letters of hao cost 18 each, and this source gives the first entry no extra
  // bonus.
  EXPECT_EQ(out[0].score, 260 * 1 + 900 - 18 * 3 + 760);
  // Answered from the map afterwards, whatever the provider says now.
  fixture.provider->m_exact[u"ni"] = {fake_candidate(u"\u6ce5", 50)};
  ASSERT_TRUE(lookup_string_prefix_exact_candidates(ctx, u"nihao", out));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"\u4f60"});
}

// For the build's own key ending in a bare initial, no split cuts a full
// syllable; a key other than the build's tries every split point.
TEST(StringPrefixExact, BuildKeyWithInitialTailKeepsItsSyllablesWhole) {
  // The key ends in d after the full syllable xian, which covers letters 0 to 3; a split at 2
  // would fall inside it.
  TkxLookupFixture fixture;
  fixture.provider->m_exact[u"xi"] = {fake_candidate(u"\u897f", 900)};  // would cut "xian"
  TkxCandidateBuildContext& ctx = fixture.set_up(u"xiand");
  // Confirms the precondition: without one of these flags the syllables are not parsed, and the
  // check below would no longer test the rule.
  ASSERT_TRUE(ctx.has_initial_tail || ctx.full_pinyin_plus_initial);
  TkxCandidateList out;
  lookup_string_prefix_exact_candidates(ctx, u"xiand", out);
  EXPECT_EQ(find_candidate(out, u"\u897f"), nullptr);
  // With another build key the parse stays empty, so nothing forbids the split after xi.
  ctx.lookup_key = u"other";
  // Without this the list stored by the first call would be returned and the changed build key
  // would have no effect.
  ctx.build_lookup_cache->clear();
  lookup_string_prefix_exact_candidates(ctx, u"xiand", out);
  const TkxCandidate* xi = find_candidate(out, u"\u897f");
  ASSERT_NE(xi, nullptr);
  EXPECT_EQ(xi->comment, u"and");
}

// The entries mix one and two characters under the same head, so each of the first two rows shows
// one text kept and one refused by the character count.
TEST(LeadingSyllablesPartials, HeadsOfOneToThreeSyllables) {
  const std::vector<TExactHeadRow> rows = {
      {"one-syllable heads take single characters only",
       u"woai",
       {{u"wo", {fake_candidate(u"\u6211", 900), fake_candidate(u"\u6211\u4eec", 800)}}},
       {u"\u6211"},
       {u"ai"}},
      {"multi-syllable heads take words of two or more characters only",
       u"womenhao",
       {{u"women", {fake_candidate(u"\u6211", 900), fake_candidate(u"\u6211\u4eec", 800)}}},
       {u"\u6211\u4eec"},
       {u"hao"}},
      {"one syllable: nothing", u"wo", {{u"wo", {fake_candidate(u"\u6211", 900)}}}, {}, {}},
  };
  for (const TExactHeadRow& row : rows) {
    TkxLookupFixture fixture;
    fixture.provider->m_exact = row.exact;
    // The parser splits the row's own key here; the tail in each comment is what remains after the
    // matched head.
    TkxCandidateBuildContext& ctx = fixture.set_up(row.key);
    TkxCandidateList out;
    expect_head_row(row, build_leading_syllables_partials(ctx, row.key, out), out);
  }
}

TEST(LeadingSyllablesPartials, ScoresKeepTheDictionaryWeight) {
  TkxLookupFixture fixture;
  TkxCandidate w = fake_candidate(u"\u6211\u4eec", 800);
  // Set apart from the weight of 800, so the test can tell which of the two the new score is built
  // on.
  w.score = 500;
  fixture.provider->m_exact[u"women"] = {w};
  TkxCandidateBuildContext& ctx = fixture.set_up(u"womenhao");
  TkxCandidateList out;
  ASSERT_TRUE(build_leading_syllables_partials(ctx, u"womenhao", out));
  ASSERT_EQ(out.size(), 1u);
  // Comes to 1818 with the entry's 500. The weight checked next must still be 800, since this
  // source leaves it untouched.
  EXPECT_EQ(out[0].score, 180 * 2 + 500 + 220 + 520 + 260 - 42);
  EXPECT_EQ(out[0].dict_weight, 800);
}

// "gerenaiguo" cut 2+2 with its n moved across the boundary: whichever of
// ge|ren|ai|guo and ge|re|nai|guo the parser picks, the other reading's
// two-character head comes in with +1276 over its entry's score.
TEST(LeadingSyllablesPartials, BoundaryShiftOfFourSyllableKeys) {
  const std::u16string key = u"gerenaiguo";
  // The test asks the parser first, so its expectations follow the reading chosen and do not break
  // if the other one is preferred.
  const TkxPinyinParser parser;
  const TkxPinyinParseResult parse = parser.parse(key);
  ASSERT_EQ(parse.size(), 4u);
  const bool parsed_ren = parse[1].text == u"ren";
  // The shift always produces the reading the parser did not choose: from ren the n moves to the
  // tail, from re it moves to the head.
  const std::u16string shifted_head = parsed_ren ? u"gere" : u"geren";
  const std::u16string shifted_tail = parsed_ren ? u"naiguo" : u"aiguo";
  for (const bool double_pinyin : {false, true}) {
    TkxLookupFixture fixture;
    // Words for both readings are loaded, so the head and the tail of the shifted cut exist
    // whichever way the key is parsed.
    fixture.provider->m_exact[u"gere"] = {fake_candidate(u"\u9694\u70ed", 600)};    // 隔热
    fixture.provider->m_exact[u"naiguo"] = {fake_candidate(u"\u5976\u9505", 500)};  // 奶锅
    fixture.provider->m_exact[u"geren"] = {fake_candidate(u"\u4e2a\u4eba", 900)};   // 个人
    fixture.provider->m_exact[u"aiguo"] = {fake_candidate(u"\u7231\u56fd", 800)};   // 爱国
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    // Changed after set_up, so the result below depends on the scheme being read when the partials
    // are built.
    if (double_pinyin) fixture.e().settings.m_config.pinyin_input_scheme = pis_microsoft_shuangpin;
    TkxCandidateList out;
    build_leading_syllables_partials(ctx, key, out);
    // The tail identifies a shifted candidate. Regular cuts fall on the parsed boundaries, and
    // none of them leaves this remainder.
    const TkxCandidate* shifted = nullptr;
    for (const TkxCandidate& c : out)
      if (c.comment == shifted_tail) shifted = &c;
    if (double_pinyin) {
      EXPECT_EQ(shifted, nullptr) << "no boundary shift under double pinyin";
      continue;
    }
    ASSERT_NE(shifted, nullptr);
    // Either 600 + 1276 = 1876 for 隔热 or 900 + 1276 = 2176 for 个人.
    EXPECT_EQ(shifted->score, (parsed_ren ? 600 : 900) + 1276);
    EXPECT_EQ(shifted->text, parsed_ren ? u"\u9694\u70ed" : u"\u4e2a\u4eba");
    // Without a two-character word for the new tail the shift adds nothing.
    TkxLookupFixture bare;
    // Supplies a word for the new head but none for the new tail, which leaves the tail condition
    // as the reason for the missing candidate.
    bare.provider->m_exact[shifted_head] = {fake_candidate(u"\u9694\u70ed", 600)};
    TkxCandidateBuildContext& bare_ctx = bare.set_up(key);
    build_leading_syllables_partials(bare_ctx, key, out);
    for (const TkxCandidate& c : out) EXPECT_NE(c.comment, shifted_tail);
  }
}

}  // namespace
}  // namespace kx
