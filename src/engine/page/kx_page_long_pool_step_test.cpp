#include "engine/page/kx_page_long_pool_step.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/page/testing/kx_page_frame_fixture.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::exact_entry;
using testing::TkxLongPoolFixture;

// The rows of the list that have a text: the page shows no row without one.
TkxCandidateList rows_with_text(const TkxCandidateList& list) {
  TkxCandidateList out;
  for (const TkxCandidate& c : list)
    if (!trim(c.text).empty()) out.push_back(c);
  return out;
}

bool in_candidates(const TkxEngineState& e, const std::u16string& text) {
  for (const TkxCandidate& c : e.candidates.m_candidates)
    if (same_text_ascii_ci(trim(c.text), text)) return true;
  return false;
}

// The key's own list offers a wrong whole sentence and a head word; the
// exact entries of its syllables and words let the pool read more sentences.
void long_key_list(TkxLongPoolFixture& fx) {
  fx.provider->m_lookup[fx.query] = {rule_candidate(u"汪晓明曲尚雪", 300),
                                     rule_candidate(u"王小明", 200, u"qushangxue")};
}

TEST(PageLongPoolStep, ALongKeyShowsAPoolSentenceThatTheChoiceCommits) {
  TkxLongPoolFixture fx;
  long_key_list(fx);
  testing::type_letters(*fx.engine, fx.query);
  const TkxCandidateList page = fx.engine->get_candidates();
  ASSERT_FALSE(fx.e().long_search.m_runtime_long_complete_pool_candidates.empty());
  // A whole sentence of the pool that the lookup's list does not hold stands
  // on the page, without a row of m_candidates.
  const TkxIntArray& sources = fx.e().visible.m_visible_candidate_source_indices_cache;
  ASSERT_EQ(sources.size(), page.size());
  EXPECT_EQ(candidate_texts(fx.e().visible.m_visible_candidates_cache), candidate_texts(page));
  std::int32_t row = -1;
  for (std::size_t i = 0; i < page.size() && row < 0; ++i)
    if (sources[i] == -1 && trim(page[i].comment).empty() && count_text_units(trim(page[i].text)) == 6 &&
        !in_candidates(fx.e(), trim(page[i].text)))
      row = static_cast<std::int32_t>(i);
  ASSERT_GE(row, 0) << u8(page[0].text);
  const std::u16string chosen = page[static_cast<std::size_t>(row)].text;
  ASSERT_LT(row, 9);
  EXPECT_TRUE(fx.engine->process_key(static_cast<std::uint16_t>(u'1' + row), TkxKeyState{}));
  std::u16string committed;
  ASSERT_TRUE(fx.engine->commit_text(committed));
  EXPECT_EQ(committed, chosen);
}

TEST(PageLongPoolStep, KeysOfFourOrFiveSyllablesShowNoSentenceOfThePool) {
  for (const std::u16string key : {u"wangxiaomingqu", u"wangxiaomingqushang"}) {
    TkxLongPoolFixture fx;
    fx.provider->m_lookup[key] = {rule_candidate(u"汪晓明曲", 300), rule_candidate(u"王小明", 200, u"qu")};
    // The whole-key word is the user's, so that the page admits it.
    fx.provider->m_user_entries.insert(join_key({key, u"汪晓明曲"}));
    testing::type_letters(*fx.engine, key);
    const TkxCandidateList page = fx.engine->get_candidates();
    const TkxCandidateList& list = fx.e().candidates.m_candidates;
    ASSERT_FALSE(page.empty()) << u8(key);
    EXPECT_TRUE(fx.e().long_search.m_runtime_long_complete_pool_candidates.empty()) << u8(key);
    if (key.size() > 14) {
      // Five syllables: the head pool shows the sentence, the unbacked long
      // head as a sentence prefix, the exact head word, then the characters
      // of the first syllable with the rest of the key.
      EXPECT_EQ(candidate_texts(page),
                (std::vector<std::u16string>{u"王小明去上", u"王小明去", u"王小明", u"王", u"汪"}));
      EXPECT_EQ(page[1].display_kind, cdk_sentence_prefix);
      EXPECT_EQ(page[3].comment, u"xiaomingqushang");
      continue;
    }
    // The page holds the list's rows (the lookup's forced top may lead it),
    // and no sentence of a pool.
    const std::size_t shown = std::min<std::size_t>(list.size(), 9);
    std::vector<std::u16string> page_texts = candidate_texts(page);
    std::vector<std::u16string> list_texts =
        candidate_texts(TkxCandidateList(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(shown)));
    std::sort(page_texts.begin(), page_texts.end());
    std::sort(list_texts.begin(), list_texts.end());
    EXPECT_EQ(page_texts, list_texts) << u8(key);
    TkxIntArray sources = fx.e().visible.m_visible_candidate_source_indices_cache;
    std::sort(sources.begin(), sources.end());
    TkxIntArray identity(shown);
    for (std::size_t i = 0; i < shown; ++i) identity[i] = static_cast<std::int32_t>(i);
    EXPECT_EQ(sources, identity) << u8(key);
    EXPECT_TRUE(fx.e().long_search.m_runtime_long_complete_pool_candidates.empty()) << u8(key);
  }
}

TEST(PageLongPoolStep, ALongKeyWithAnExactFullEntryKeepsItsPage) {
  TkxLongPoolFixture fx;
  long_key_list(fx);
  fx.provider->m_exact[fx.query] = {exact_entry(u"王小明去上学", 990)};
  fx.provider->m_base_entries.insert(join_key({fx.query, u"王小明去上学"}));
  testing::type_letters(*fx.engine, fx.query);
  fx.e().long_search.m_char_lm_long_pool = {rule_candidate(u"旧", 1)};
  fx.e().long_search.m_char_lm_long_pool_ranks = {1};
  const TkxCandidateList page = fx.engine->get_candidates();
  // The seed that starts the pre-light search of this key (no text, the
  // spaced key as comment) is gone from the lookup's list.
  for (const TkxCandidate& c : fx.e().candidates.m_candidates) EXPECT_FALSE(trim(c.text).empty()) << u8(c.comment);
  const TkxCandidateList list = rows_with_text(fx.e().candidates.m_candidates);
  const std::size_t shown = std::min<std::size_t>(list.size(), 9);
  EXPECT_EQ(candidate_texts(page),
            candidate_texts(TkxCandidateList(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(shown))));
  EXPECT_TRUE(fx.e().long_search.m_runtime_long_complete_pool_candidates.empty());
  EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool.empty());
  EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool_ranks.empty());
}

// The step on a frame of its own: the long-top promotion runs before the pool.
TEST(PageLongPoolStep, TheTransitionPromotionRunsBeforeThePool) {
  TkxLongPoolFixture fx;
  TkxPageFrame frame;
  frame.query_key = fx.query;
  frame.query_parse = fx.syllables;
  frame.syllable_count = 6;
  frame.exact_full_candidates = {exact_entry(u"王小明去上学", 990)};
  const std::u16string top = u"汪晓明曲尚雪";
  const std::u16string second = u"王小明去上学";
  for (const std::u16string& t : {top, second}) {
    frame.page.push_back(rule_candidate(t, 300));
    frame.page_sources.push_back(static_cast<std::int32_t>(fx.e().candidates.m_candidates.size()));
    fx.e().candidates.m_candidates.push_back(rule_candidate(t, 300));
  }
  fx.e().segment_paths.m_candidate_segment_paths = {testing::seg_path({u"汪晓明", u"曲", u"尚雪"}),
                                                    testing::seg_path({u"王小明", u"去", u"上学"})};
  fx.provider->m_lm_transition[join_key({u"wangxiaomingqu", testing::seg_path({u"王小明", u"去"})})] = 900;
  // With an exact full entry the whole step is skipped ...
  run_long_pool_page_step(TkxPassReach(fx.e()).page_services(), TkxLongSearchServices(TkxPassReach(fx.e())), frame);
  EXPECT_EQ(candidate_texts(frame.page), (std::vector<std::u16string>{top, second}));
  // ... without one the promotion puts the backed sentence first.
  frame.exact_full_candidates.clear();
  run_long_pool_page_step(TkxPassReach(fx.e()).page_services(), TkxLongSearchServices(TkxPassReach(fx.e())), frame);
  ASSERT_FALSE(frame.page.empty());
  EXPECT_EQ(frame.page[0].text, second);
  EXPECT_EQ(frame.page.size(), frame.page_sources.size());
}

}  // namespace
}  // namespace kx
