/*
 * Runs the pool builders on frames with a known key and a scoring provider that knows just the
 * entries a test gives it, so a head is backed or unbacked by choice. Most tests compare the
 * stored pool with the page, and one compares the head test with and without its memo. Rows added
 * to the page are also in the list, so the builders meet them twice and have to drop the repeats.
 */
#include "engine/page/kx_page_head_pool.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"

namespace kx {
namespace {

struct THeadPoolFixture : testing::TkxPageFrameFixture {
  using TkxPageFrameFixture::TkxPageFrameFixture;
  const TkxCandidateList& pool() { return e().visible.m_long_visible_candidate_pool_cache; }
};

TEST(PageHeadPool, LeadingSentencesThenBackedHeadsEachOnce) {
  THeadPoolFixture f(u"womenqushangxuele", 6);
  ASSERT_EQ(f.frame.syllable_count, 6);
  // The exact entry backs 我们去 and the reading backs 我. Nothing is given for 我们去尚, which leaves it
  // an unsupported head of four syllables.
  f.provider->m_exact[u"womenqu"] = {weighted_rule(u"我们去", 900)};
  f.provider->m_exact[u"wo"] = {weighted_rule(u"我", 900), weighted_rule(u"窝", 100)};
  f.provider->m_char_readings = {join_key({u"wo", u"我"})};
  // The pool comes from the page and again from m_candidates: each once.
  f.add_rows_to_page({rule_candidate(u"我们去上学了", 9), rule_candidate(u"我们去上雪了", 8),
                      rule_candidate(u"我", 7, u"menqushangxuele"), rule_candidate(u"我们去", 6, u"shangxuele"),
                      rule_candidate(u"我们去尚", 5, u"xuele")});
  build_partial_head_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
  // Two sentences lead, so no unsupported long head (我们去尚) is shown;
  // multi-syllable heads before single characters, then the first
  // syllable's characters not yet there.
  EXPECT_EQ(candidate_texts(f.pool()),
            (std::vector<std::u16string>{u"我们去上学了", u"我们去上雪了", u"我们去", u"我", u"窝"}));
  // Row 3 comes before row 2 because heads of several syllables are added first. The entry 我 from
  // the lookup of wo repeats row 2 with the same comment and is dropped, so 窝 is the one entry
  // without a row.
  EXPECT_EQ(f.e().visible.m_long_visible_candidate_pool_source_indices_cache, (TkxIntArray{0, 1, 3, 2, -1}));
  EXPECT_EQ(f.pool()[4].comment, u"menqushangxuele");
  EXPECT_EQ(candidate_texts(f.frame.page), candidate_texts(f.pool()));
}

TEST(PageHeadPool, ACommentMemoAnswersAsTheCommentItself) {
  THeadPoolFixture f(u"womenqushangxuele", 6);
  // The comments vary in padding, case and apostrophe, which normalising has to even out. 我们 with
  // three syllables left is the failing length: the head would be 6 - 3 = 3 characters, not 2.
  const TkxCandidate cases[] = {
      rule_candidate(u"我", 7, u"menqushangxuele"), rule_candidate(u"我们去", 6, u" shangxuele "),
      rule_candidate(u"我们去", 6, u"shangxuele"),  rule_candidate(u"我们", 6, u"shangxuele"),
      rule_candidate(u"我们去上学了", 9),           rule_candidate(u"我们去尚", 5, u"XueLe"),
      rule_candidate(u"我们去尚", 5, u"xue'le"),
  };
  TkxHeadCommentMemo memo;
  for (int round = 0; round < 2; ++round)  // the second round is served from the memo
    for (const TkxCandidate& c : cases) {
      // The start value -7 is no possible result, so the comparison also shows that h is set to 0
      // when the answer is false.
      std::int32_t plain = -7;
      std::int32_t memoised = -7;
      EXPECT_EQ(partial_head_syllables(TkxPassReach(f.e()).page_services(), f.frame, c, memoised, &memo),
                partial_head_syllables(TkxPassReach(f.e()).page_services(), f.frame, c, plain))
          << u8(c.text) << " / " << u8(c.comment);
      EXPECT_EQ(memoised, plain) << u8(c.text) << " / " << u8(c.comment);
    }
  EXPECT_EQ(memo.of(u"shangxuele").syllables, 3);
  EXPECT_EQ(memo.of(u"XueLe").lookup_key, normalize_lookup_key(u"XueLe"));
  // Asking for the entry spells its lookup key but counts nothing; the count waits for
  // partial_head_syllables.
  EXPECT_EQ(memo.of(u"unasked").syllables, -1);
  std::int32_t h = 0;
  ASSERT_TRUE(partial_head_syllables(TkxPassReach(f.e()).page_services(), f.frame,
                                     rule_candidate(u"我们去", 6, u"shangxuele"), h, &memo));
  EXPECT_EQ(h, 3);
}

TEST(PageHeadPool, APageOfPartialsLeadsWithTwoUnsupportedHeadsAsSentencePrefixes) {
  THeadPoolFixture f(u"womenqushangxuele", 6);
  // No row is complete, so both leading places are open. All three heads have four or five
  // syllables and no backing; the third comes too late, and the passes for supported heads refuse
  // it as well.
  f.add_rows_to_page({rule_candidate(u"我们去上", 9, u"xuele"), rule_candidate(u"我们去上雪", 8, u"le"),
                      rule_candidate(u"我们去尚", 7, u"xuele")});
  build_partial_head_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
  ASSERT_EQ(f.pool().size(), 2u);
  EXPECT_EQ(candidate_texts(f.pool()), (std::vector<std::u16string>{u"我们去上", u"我们去上雪"}));
  for (const TkxCandidate& c : f.pool()) EXPECT_EQ(c.display_kind, cdk_sentence_prefix);
}

TEST(PageHeadPool, AnExactEntryOfTheWholeKeyKeepsAFiveOrSixSyllablePage) {
  struct Case {
    std::u16string key;
    std::int32_t syllables;
    bool pooled;
  };
  // The two keys lie on either side of the limit: an exact entry holds back the pool at six
  // syllables and no longer does at seven.
  const Case cases[] = {{u"womenqushangxuele", 6, false}, {u"womenmingtianqushangxue", 7, true}};
  for (const Case& c : cases) {
    THeadPoolFixture f(c.key, c.syllables);
    ASSERT_EQ(f.frame.syllable_count, c.syllables);
    f.frame.exact_full_candidates = {weighted_rule(u"某", 1)};
    f.provider->m_exact[u"women"] = {weighted_rule(u"我们", 900)};
    // Both keys start with women, so cutting five letters leaves the rest of the key as the
    // comment. The head 我们 is backed in both cases, so an empty pool cannot be the reason why none
    // is stored.
    f.add_rows_to_page({rule_candidate(u"我们", 9, c.key.substr(5))});
    build_partial_head_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(f.e().visible.m_long_visible_candidate_pool_cache_valid, c.pooled) << u8(c.key);
  }
}

TEST(PageHeadPool, APageThePoolTakesNothingFromIsKept) {
  // Letters of a key of initials: neither a sentence nor a head partial.
  THeadPoolFixture f(u"bcdfghjk", 8);
  // Set by hand so that the key takes the route for more than four syllables whatever its parse
  // gave.
  f.frame.syllable_count = 8;
  f.add_rows_to_page({rule_candidate(u"bcdfghjk", 9, u"b c d f g h j k")});
  build_partial_head_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
  EXPECT_EQ(candidate_texts(f.frame.page), (std::vector<std::u16string>{u"bcdfghjk"}));
  EXPECT_FALSE(f.e().visible.m_long_visible_candidate_pool_cache_valid);
}

TEST(PageHeadPool, TheOtherReadingOfAGOrNBoundaryIsOffered) {
  THeadPoolFixture f(u"fangan", 2);
  ASSERT_EQ(f.frame.query_parse.size(), 2u);
  // The parser may split the key either way. The test follows it and expects the reading that was
  // not chosen: 饭 with gan after fang and an, 方 with an after fan and gan.
  const bool fang_an = normalize_lookup_key(f.frame.query_parse[0].text) == u"fang";
  f.provider->m_exact[u"fan"] = {weighted_rule(u"饭", 900)};
  f.provider->m_exact[u"fang"] = {weighted_rule(u"方", 900)};
  f.add_rows_to_page({rule_candidate(u"方案", 9), rule_candidate(fang_an ? u"放" : u"反", 8, fang_an ? u"an" : u"gan"),
                      rule_candidate(u"翻港", 7)});
  build_short_visible_pool(TkxPassReach(f.e()).page_services(), f.frame);
  const std::u16string text = fang_an ? u"饭" : u"方";
  const std::u16string rest = fang_an ? u"gan" : u"an";
  // The new single goes right behind the first single-character partial.
  ASSERT_GE(f.frame.page.size(), 3u);
  // Three rows are in the pool before it, so the new character is appended at position 3 and has
  // to be moved up to stand here.
  EXPECT_EQ(f.frame.page[2].text, text);
  EXPECT_EQ(f.frame.page[2].comment, rest);
  EXPECT_EQ(f.frame.page_sources[2], -1);
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));

  // With an apostrophe typed there is none.
  THeadPoolFixture g(u"fang'an", 2);
  // The same dictionary entries as before, so the typed apostrophe alone accounts for the missing
  // 饭.
  g.provider->m_exact = f.provider->m_exact;
  g.add_rows_to_page({rule_candidate(u"方案", 9), rule_candidate(u"放", 8, u"an")});
  build_short_visible_pool(TkxPassReach(g.e()).page_services(), g.frame);
  for (const TkxCandidate& c : g.pool()) EXPECT_NE(c.text, u"饭");
}

}  // namespace
}  // namespace kx
