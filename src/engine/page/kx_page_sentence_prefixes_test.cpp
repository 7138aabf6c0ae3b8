/*
 * Checks that the pool stored for a long key gains the first words of its top sentence, and that
 * it stays as it was when the stored path spells something else or fuzzy rules are on. The fixture
 * fills the candidates, their paths and the page, then stores the pool from them, because the pass
 * needs a pool that is already current. The tests run the pass once per fixture and read the pool
 * back from the engine state.
 */
#include "engine/page/kx_page_sentence_prefixes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "engine/page/kx_page_full_pool.h"

namespace kx {
namespace {

// womenqushangxuele with the top sentence 我们去上学了 stored as the pool.
struct TPrefixFixture : testing::TkxPageFrameFixture {
  explicit TPrefixFixture(const std::u16string& path) : TkxPageFrameFixture(u"womenqushangxuele", 6) {
    frame.page_size = 9;
    auto& exact = provider->m_exact;
    exact[u"women"] = {weighted_rule(u"我们", 900)};
    exact[u"qu"] = {weighted_rule(u"去", 900)};
    exact[u"shangxue"] = {weighted_rule(u"上学", 900)};
    exact[u"le"] = {weighted_rule(u"了", 900)};
    e().candidates.m_candidates = {rule_candidate(u"我们去上学了", 900), rule_candidate(u"我们", 800, u"qushangxuele")};
    // Paths run parallel to the candidates: row 0 gets the path under test, row 1 none.
    e().segment_paths.m_candidate_segment_paths = {path, u""};
    frame.page = e().candidates.m_candidates;
    frame.page_sources = {0, 1};
    // Stored last, since the pool is made from the page and sources set above; the 9 is the page
    // size that the cache is later matched against.
    store_long_visible_pool(TkxPassReach(e()).page_services(), 9, frame.page, frame.page_sources);
  }
  const TkxCandidateList& pool() { return e().visible.m_long_visible_candidate_pool_cache; }
};

TEST(PageSentencePrefixes, TheTopSentenceIsOfferedWordByWordAfterTheLeadingSentence) {
  TPrefixFixture f(seg_path({u"我们", u"去", u"上学", u"了"}));
  extend_long_pool_with_sentence_prefixes(TkxPassReach(f.e()).page_services(), f.frame);
  // The prefix of at least four characters with the rest of the key comes
  // right after the sentence; the head word 我们 was in the pool already.
  EXPECT_EQ(candidate_texts(f.pool()), (std::vector<std::u16string>{u"我们去上学了", u"我们去上学", u"我们"}));
  EXPECT_EQ(candidate_comments(f.pool()), (std::vector<std::u16string>{u"", u"le", u"qushangxuele"}));
  // The new prefix has no row in the candidate list, hence -1; 我们 keeps its row 1 although it now
  // stands third.
  EXPECT_EQ(f.e().visible.m_long_visible_candidate_pool_source_indices_cache, (TkxIntArray{0, -1, 1}));
  EXPECT_EQ(candidate_texts(f.frame.page), candidate_texts(f.pool()));
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
}

TEST(PageSentencePrefixes, APathThatDoesNotSpellTheTopOrFuzzyRulesLeaveThePool) {
  for (int variant = 0; variant < 2; ++variant) {
    // Variant 0 breaks the path alone (上雪 for 上学); variant 1 keeps a good path, so that the fuzzy
    // rules are what stops the pass.
    TPrefixFixture f(variant == 0 ? seg_path({u"我们", u"去", u"上雪", u"了"})
                                  : seg_path({u"我们", u"去", u"上学", u"了"}));
    if (variant == 1) {
      f.e().settings.m_config.fuzzy_pinyin_enabled = true;
      f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
    }
    // A copy, because pool() returns a reference to the live cache that the pass edits.
    const TkxCandidateList before = f.pool();
    extend_long_pool_with_sentence_prefixes(TkxPassReach(f.e()).page_services(), f.frame);
    EXPECT_EQ(candidate_texts(f.pool()), candidate_texts(before)) << variant;
  }
}

}  // namespace
}  // namespace kx
