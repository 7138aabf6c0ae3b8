/*
 * Tests the cached lookups, the character tests, the key tests and the word bonus against a
 * fixture whose provider records its calls. Each test first registers the provider's entries, then
 * sets the key through the fixture, which hands back the build context the helpers take. The
 * lookup test depends on its order, since later counts build on what earlier calls left in the
 * cache.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/lookup/kx_lookup_partials_support.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_rank_score.h"
#include "engine/lookup/kx_lookup_partials_test_support.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::join_key;
using testing::rule_candidate;
using testing::texts;
using testing::TkxShortQueryFixture;

TEST(LookupPartialsSupport, CachedLookupsAskTheProviderOnce) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {fake_candidate(u"你", 900)});
  fx.exact(u"ni", {fake_candidate(u"泥", 500)});
  auto& ctx = fx.key(u"ni");
  // Setting the key may already have asked the provider, so the calls are counted from here.
  const std::size_t lookups_before = fx.provider->m_lookup_calls;

  TkxCandidateList out;
  ASSERT_TRUE(lookup_candidates_cached(ctx, u"ni", out));
  out[0].score = 1;  // a copy: the cache keeps its own
  ASSERT_TRUE(lookup_candidates_cached(ctx, u"ni", out));
  EXPECT_EQ(out[0].score, 900);
  EXPECT_EQ(fx.provider->m_lookup_calls - lookups_before, 1u);
  // The first call misses and stores, the second hits. Both counters are read before the exact
  // lookups below add to them.
  EXPECT_EQ(ctx.cache_misses, 1);
  EXPECT_EQ(ctx.cache_hits, 1);

  // Exact lookups have their own entry, shared by both exact helpers.
  ASSERT_TRUE(lookup_exact_candidates_cached(ctx, u"ni", out));
  EXPECT_EQ(out[0].text, u"泥");
  ASSERT_TRUE(lookup_exact_full_pinyin_cached(ctx, u"ni", out));
  // The second helper found the entry of the first, so the provider saw one exact query for the
  // two calls.
  EXPECT_EQ(fx.provider->m_exact_queries.size(), 1u);
  EXPECT_EQ(fx.e().lookup_caches.m_build_lookup_cache.count(u"#exact#ni"), 1u);

  // A failed lookup is remembered as empty.
  EXPECT_FALSE(lookup_prefix_candidates_cached(ctx, u"hao", out));
  EXPECT_FALSE(lookup_prefix_candidates_cached(ctx, u"hao", out));
  // One call for two questions shows that the empty list itself is a cache entry and counts as a
  // hit.
  EXPECT_EQ(fx.provider->m_prefix_calls, 1u);
  EXPECT_TRUE(out.empty());

  // The entry for ni is still in the cache at this point, so the false below shows that the
  // provider check comes before the cache.
  detach_dictionary_provider(fx.e());
  EXPECT_FALSE(lookup_candidates_cached(ctx, u"ni", out));
  EXPECT_TRUE(out.empty());
}

// The rows sit on the limits: 120 against 119 for the weight, a padded text for the trimming, and
// a character outside the basic plane, which is single but not in the accepted range.
TEST(LookupPartialsSupport, CharacterTests) {
  struct Case {
    TkxCandidate candidate;
    std::int32_t code_points;
    bool single, cjk, strong;
  } cases[] = {
      {rule_candidate(u"你", 120), 1, true, true, true},
      {rule_candidate(u" 你 ", 119), 1, true, true, false},
      {fake_candidate(u"你", 90), 1, true, true, false},  // the dictionary weight decides
      {rule_candidate(u"\U00020000", 500), 1, true, false, false},
      {rule_candidate(u"你好", 500), 2, false, false, false},
      {rule_candidate(u"a", 500), 1, true, false, false},
      {rule_candidate(u"", 500), 0, false, false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(count_code_points(trim(c.candidate.text)), c.code_points) << u8(c.candidate.text);
    EXPECT_EQ(is_single_code_point_text(c.candidate.text), c.single) << u8(c.candidate.text);
    EXPECT_EQ(is_single_cjk_candidate(c.candidate), c.cjk) << u8(c.candidate.text);
    EXPECT_EQ(is_strong_single_cjk_candidate(c.candidate), c.strong) << u8(c.candidate.text);
  }
}

TEST(LookupPartialsSupport, KeyTests) {
  TkxShortQueryFixture fx;
  fx.exact(u"nihaoma", {rule_candidate(u"你好吗", 600)});
  fx.exact(u"haoma", {fake_candidate(u"好吗", 800)});
  fx.exact(u"nihao", {fake_candidate(u"你好", 900)});
  // The base entry is needed together with the weight: 800 passes the limit of 700, and this line
  // gives haoma its base standing.
  fx.provider->m_base_entries.insert(join_key({u"haoma", u"好吗"}));
  auto& ctx = fx.key(u"nihaoma");
  EXPECT_TRUE(has_exact_complete_entry(ctx));
  EXPECT_FALSE(has_strong_exact_complete_entry(ctx));  // 600 is below 700
  // The last two syllables join to haoma, whose entry 好吗 has two characters for n = 2.
  EXPECT_TRUE(has_strong_exact_suffix_word(ctx, 2));
  // With n = 3 the suffix is the whole key, and its entry weighs 600.
  EXPECT_FALSE(has_strong_exact_suffix_word(ctx, 3));

  fx.provider->m_base_entries.insert(join_key({u"nihao", u"你好"}));
  EXPECT_TRUE(has_strong_exact_complete_entry(fx.key(u"nihao")));
  EXPECT_FALSE(has_exact_complete_entry(fx.key(u"nihaom")));  // not full pinyin

  // The three answers differ by key: wohenha can grow to wohenhan, which keeps three syllables,
  // but a count of three is too short for the extendable test while the open-tail test has no such
  // limit.
  struct Tail {
    std::u16string key;
    bool in_place;    // the last syllable takes a letter
    bool extendable;  // more than three syllables keep their count
    bool open;
  } tails[] = {
      {u"wohenha", true, false, true},
      {u"womenzoulu", true, true, true},
      {u"womenzoushang", false, false, false},
      {u"womenzoux", true, true, true},  // a bare initial ends the key
  };
  for (const Tail& t : tails) {
    auto& c = fx.key(t.key);
    EXPECT_EQ(last_syllable_extends_in_place(c, t.key), t.in_place) << u8(t.key);
    EXPECT_EQ(key_has_extendable_tail_cached(c, t.key, c.syllable_count), t.extendable) << u8(t.key);
    EXPECT_EQ(current_key_has_open_tail(c), t.open) << u8(t.key);
  }
}

// The last two rows fail for different reasons: 去 is not a side character, and 上面的 is three
// characters long.
TEST(LookupPartialsSupport, WordBonuses) {
  EXPECT_EQ(direction_compound_bonus(u"上面"), 180);
  EXPECT_EQ(direction_compound_bonus(u"东边"), 180);
  EXPECT_EQ(direction_compound_bonus(u"上去"), 0);
  EXPECT_EQ(direction_compound_bonus(u"上面的"), 0);
}

}  // namespace
}  // namespace kx
