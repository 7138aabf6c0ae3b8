/*
 * Tests the cached lookups against a provider that counts its calls and answers from tables the
 * tests fill. The fixture gives access to the engine's lookup map, so a test can compare what a
 * wrapper returned, what the map now holds and how often the provider was asked. next_build swaps
 * in a new context over the same map, which separates what lasts between keystrokes from the
 * counters that start again. Other tests cover the weight filter, the debug notes, the fuzzy
 * switch and the emptying of the map by a settings change.
 */
#include "engine/kit/kx_kit_lookup_cache.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "engine/core/kx_engine_attachments.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_testing_pipeline.h"

namespace kx {
namespace {

using testing::TkxScoringProvider;

// Counts every lookup kind the cache wraps and answers them from tables.
class TkxCountingProvider final : public TkxScoringProvider {
 public:
  std::map<std::u16string, TkxCandidateList> m_prefix;
  std::map<std::u16string, TkxCandidateList> m_fuzzy;
  std::size_t m_prefix_calls = 0;
  std::size_t m_fuzzy_calls = 0;
  std::int32_t m_fuzzy_budget[4] = {};

  bool lookup_full_pinyin_prefix(const std::u16string& key, TkxCandidateList& out) override {
    ++m_prefix_calls;
    return testing::answer_from(m_prefix, key, out);
  }
  bool lookup_fuzzy_full_pinyin_bounded(const std::u16string& key, TkxCandidateList& out, std::int32_t max_cost,
                                        std::int32_t max_variants, std::int32_t max_syllables,
                                        std::int32_t max_per_variant) override {
    ++m_fuzzy_calls;
    // The four limits are kept in parameter order, so a swapped argument in the wrapper's call
    // shows up in the budget checks.
    m_fuzzy_budget[0] = max_cost;
    m_fuzzy_budget[1] = max_variants;
    m_fuzzy_budget[2] = max_syllables;
    m_fuzzy_budget[3] = max_per_variant;
    return testing::answer_from(m_fuzzy, key, out);
  }
};

struct TkxCacheFixture : testing::TkxLookupFixture {
  // The base class takes the provider first; only then can provider_as find it and set the typed
  // pointer.
  explicit TkxCacheFixture(bool debug_mode = false)
      : TkxLookupFixture(std::make_unique<TkxCountingProvider>(), testing::pinned_engine_config(debug_mode)),
        provider(&provider_as<TkxCountingProvider>()) {}
  // A fresh build context on the engine's map, as the next keystroke makes.
  TkxCandidateBuildContext& next_build() {
    // Assigning a new context sets the counters back to zero and drops the bindings, so reach and
    // the map have to be bound again. The map itself belongs to the engine and keeps its entries.
    ctx = TkxCandidateBuildContext{};
    ctx.reach = TkxPassReach(e());
    ctx.build_lookup_cache = &e().lookup_caches.m_build_lookup_cache;
    return ctx;
  }
  TkxStringMap<TkxCandidateList>& map() { return e().lookup_caches.m_build_lookup_cache; }
  TkxCountingProvider* provider;  // the fixture's provider by its own type
};

// Every counted wrapper: one provider call per key, a hit after it, copies
// handed out, the empty answer of an unknown key remembered across builds.
TEST(KitLookupCache, EachCountedWrapperAsksTheProviderOncePerKey) {
  using Wrapper = bool (*)(TkxCandidateBuildContext&, const std::u16string&, TkxCandidateList&);
  struct Case {
    const char* name;
    Wrapper wrapper;
    std::u16string stored_under;  // the map key of "ni"
  };
  const Case cases[] = {
      {"exact", lookup_exact_full_pinyin_cached, u"#exact#ni"},
      {"exact under its second name", lookup_exact_candidates_cached, u"#exact#ni"},
      {"general", lookup_candidates_cached, u"#lookup#ni"},
      {"prefix", lookup_prefix_candidates_cached, u"#prefix#ni"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxCacheFixture fx;
    // All three tables hold the key, so the same body runs for each wrapper whichever provider
    // call it makes.
    fx.provider->m_exact[u"ni"] = {rule_candidate(u"你", 900)};
    fx.provider->m_lookup[u"ni"] = {rule_candidate(u"你", 900)};
    fx.provider->m_prefix[u"ni"] = {rule_candidate(u"你", 900)};
    auto provider_calls = [&] {
      return fx.provider->m_exact_queries.size() + fx.provider->m_lookup_calls + fx.provider->m_prefix_calls;
    };
    const std::size_t before = provider_calls();
    TkxCandidateList out;
    ASSERT_TRUE(c.wrapper(fx.ctx, u"ni", out));
    out[0].score += 500;  // the caller's copy: the map keeps the provider's score
    ASSERT_TRUE(c.wrapper(fx.ctx, u"ni", out));
    EXPECT_EQ(out[0].score, 900);
    EXPECT_EQ(provider_calls() - before, 1u);
    EXPECT_EQ(fx.ctx.cache_misses, 1);
    EXPECT_EQ(fx.ctx.cache_hits, 1);
    EXPECT_EQ(fx.map().count(c.stored_under), 1u);

    // An unknown key: one call, false; the next keystroke asks nobody.
    EXPECT_FALSE(c.wrapper(fx.ctx, u"qiong", out));
    EXPECT_TRUE(out.empty());
    fx.next_build();
    // A leftover row goes in, to prove that the wrapper empties out even when the answer is a
    // stored empty list.
    out = {rule_candidate(u"旧", 1)};
    EXPECT_FALSE(c.wrapper(fx.ctx, u"qiong", out));
    EXPECT_TRUE(out.empty());
    ASSERT_TRUE(c.wrapper(fx.ctx, u"ni", out));
    // Two calls in all: one for ni and one for qiong. The two hits below belong to the new
    // context, first the stored empty list and then ni.
    EXPECT_EQ(provider_calls() - before, 2u);
    EXPECT_EQ(fx.ctx.cache_hits, 2);
    EXPECT_EQ(fx.ctx.cache_misses, 0);

    // No key, or no provider: false, nothing stored, nothing counted.
    const std::size_t stored = fx.map().size();
    EXPECT_FALSE(c.wrapper(fx.ctx, u"", out));
    detach_dictionary_provider(fx.e());
    fx.provider = nullptr;
    out = {rule_candidate(u"旧", 1)};
    // ni is still in the map at this point, yet the answer is false, because the provider test
    // comes before the map.
    EXPECT_FALSE(c.wrapper(fx.ctx, u"ni", out));
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(fx.map().size(), stored);
    EXPECT_EQ(fx.ctx.cache_hits, 2);
    EXPECT_EQ(fx.ctx.cache_misses, 0);
  }
}

TEST(KitLookupCache, ExactFilterDepthHidesUnusableWeightsWithoutChangingTheMap) {
  TkxCacheFixture fx;
  // The rows cover a positive weight, a zero, a row built without a weight and a negative one;
  // under the filter the zero and the -3 must go, and the others stay in their order.
  fx.provider->m_exact[u"shi"] = {weighted_rule(u"是", 900, 900), weighted_rule(u"时", 0, 800),
                                  rule_candidate(u"事", 700), weighted_rule(u"式", -3, 600)};
  TkxCandidateList out;
  struct Step {
    std::int32_t depth;
    std::vector<std::u16string> expected;
  };
  // Depth 2 must act as depth 1 does, and the return to 0 shows that the filtered rows were not
  // taken out of the stored list.
  const Step steps[] = {
      {0, {u"是", u"时", u"事", u"式"}},
      {1, {u"是", u"事"}},
      {2, {u"是", u"事"}},
      {0, {u"是", u"时", u"事", u"式"}},
  };
  for (const Step& s : steps) {
    fx.ctx.exact_filter_depth = s.depth;
    lookup_exact_full_pinyin_cached(fx.ctx, u"shi", out);
    EXPECT_EQ(candidate_texts(out), s.expected) << "depth " << s.depth;
  }
  EXPECT_EQ(fx.map().at(u"#exact#shi").size(), 4u);
  EXPECT_EQ(fx.provider->m_exact_queries.size(), 1u);

  // At depth 1 a list of only unusable rows answers false; the first call
  // under the filter still stores the whole list.
  fx.provider->m_exact[u"zhi"] = {weighted_rule(u"只", 0, 500)};
  fx.ctx.exact_filter_depth = 1;
  EXPECT_FALSE(lookup_exact_full_pinyin_cached(fx.ctx, u"zhi", out));
  EXPECT_TRUE(out.empty());
  EXPECT_EQ(fx.map().at(u"#exact#zhi").size(), 1u);
}

TEST(KitLookupCache, GeneralLookupTakesADisplayStageEntryAndStoresBothForms) {
  TkxCacheFixture fx;
  // Only the tagged form is planted and the provider has no row for hao, so the row found can only
  // have come from the map.
  fx.map()[u"#lookup#hao"] = {rule_candidate(u"好", 700)};
  TkxCandidateList out;
  ASSERT_TRUE(lookup_candidates_cached(fx.ctx, u"hao", out));
  EXPECT_EQ(candidate_texts(out), std::vector<std::u16string>{u"好"});
  EXPECT_EQ(fx.ctx.cache_hits, 1);
  EXPECT_EQ(fx.ctx.cache_misses, 0);
  EXPECT_EQ(fx.provider->m_lookup_calls, 0u);
  EXPECT_EQ(fx.map().count(u"hao"), 1u);

  // A miss fills both the untagged and the tagged key.
  fx.provider->m_lookup[u"ma"] = {rule_candidate(u"吗", 600)};
  ASSERT_TRUE(lookup_candidates_cached(fx.ctx, u"ma", out));
  EXPECT_EQ(fx.map().at(u"ma").size(), 1u);
  EXPECT_EQ(fx.map().at(u"#lookup#ma").size(), 1u);
  // Keys are compared exactly.
  EXPECT_FALSE(lookup_candidates_cached(fx.ctx, u"MA", out));
  // ma and MA took one call each; hao took none.
  EXPECT_EQ(fx.provider->m_lookup_calls, 2u);
}

TEST(KitLookupCache, MissNotesOnlyInDebugModeAndOnlyWhileTheLineIsShort) {
  struct Case {
    const char* note;
    bool debug_mode;
    std::size_t line_before;
    std::u16string expected_tail;  // appended to the line, empty for none
  };
  // In the third case 767 is below 768, so the first note is written; its nine characters bring
  // the line to 776, and the prefix miss finds it full.
  const Case cases[] = {
      {"debug off writes nothing", false, 0, u""},
      {"debug on notes both misses", true, 0, u" lmiss=de pmiss=de"},
      {"a line of 767 takes one note, which fills it past the limit", true, 767, u" lmiss=de"},
      {"a line of 768 takes none", true, 768, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxCacheFixture fx(c.debug_mode);
    std::u16string& line = fx.e().last_lookup.m_last_full_path_debug_info;
    line.assign(c.line_before, u'x');
    TkxCandidateList out;
    // No table holds de, so the first call of each wrapper is a miss, and the last call hits the
    // stored empty list.
    lookup_candidates_cached(fx.ctx, u"de", out);
    lookup_exact_full_pinyin_cached(fx.ctx, u"de", out);  // never notes
    lookup_prefix_candidates_cached(fx.ctx, u"de", out);
    lookup_candidates_cached(fx.ctx, u"de", out);  // a hit notes nothing
    EXPECT_EQ(line.substr(c.line_before), c.expected_tail);
  }
}

TEST(KitLookupCache, FuzzyLatticeNeedsTheSwitchAndARuleSetAndNeverCounts) {
  TkxFuzzyPinyinRules some_rules;
  some_rules.include(fpr_z_zh);
  struct Case {
    const char* note;
    bool enabled;
    TkxFuzzyPinyinRules rules;
    bool found;
  };
  const Case cases[] = {
      {"switched off", false, some_rules, false},
      {"on with no rules", true, TkxFuzzyPinyinRules{}, false},
      {"on with rules", true, some_rules, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxCacheFixture fx;
    fx.provider->m_fuzzy[u"zhongguo"] = {rule_candidate(u"中国", 900)};
    fx.e().settings.m_config.fuzzy_pinyin_enabled = c.enabled;
    fx.e().settings.m_config.fuzzy_pinyin_rules = c.rules;
    TkxCandidateList out;
    // The same call runs twice, so the count below tells a stored answer (one provider call) from
    // a repeated question (two) and from a refused lookup (none).
    EXPECT_EQ(lookup_fuzzy_lattice_cached(fx.ctx, u"zhongguo", out), c.found);
    EXPECT_EQ(lookup_fuzzy_lattice_cached(fx.ctx, u"zhongguo", out), c.found);
    EXPECT_EQ(fx.provider->m_fuzzy_calls, c.found ? 1u : 0u);
    EXPECT_EQ(fx.map().count(u"#fuzzy-lattice#zhongguo"), c.found ? 1u : 0u);
    EXPECT_EQ(fx.ctx.cache_hits, 0);
    EXPECT_EQ(fx.ctx.cache_misses, 0);
    if (c.found) {
      EXPECT_EQ(fx.provider->m_fuzzy_budget[0], 1);
      EXPECT_EQ(fx.provider->m_fuzzy_budget[1], 6);
      EXPECT_EQ(fx.provider->m_fuzzy_budget[2], 4);
      EXPECT_EQ(fx.provider->m_fuzzy_budget[3], 16);
    }
  }
}

TEST(KitLookupCache, FuzzyRuleChangesEmptyTheMapAndPageSizeChangesDoNot) {
  TkxCacheFixture fx;
  fx.provider->m_exact[u"ni"] = {rule_candidate(u"你", 900)};
  TkxCandidateList out;
  ASSERT_TRUE(lookup_exact_full_pinyin_cached(fx.ctx, u"ni", out));

  TkxEngineConfig config = fx.e().settings.m_config;
  // The value is picked to differ from the current one whatever the default is, so update_config
  // gets a real change.
  config.max_candidates = config.max_candidates == 9 ? 7 : 9;
  update_config(fx.e(), config);
  EXPECT_EQ(fx.map().count(u"#exact#ni"), 1u);

  // config still carries the new page size, so this second update differs from the first in the
  // fuzzy fields alone.
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_c_ch);
  update_config(fx.e(), config);
  EXPECT_TRUE(fx.map().empty());
}

}  // namespace
}  // namespace kx
