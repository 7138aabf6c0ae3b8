/*
 * Runs the strict oracle against a small dictionary held by the test fixture. A test loads its
 * entries if it needs them, calls set_up with a key to get a build context, and passes that
 * context to the builder or to the prepare step. Debug targets and budget settings are put on the
 * engine after set_up and before the builder, which reads them during its run. Time limits are
 * tested with a clock that jumps on each read, so no test has to wait.
 */
#include <gtest/gtest.h>

#include "engine/core/kx_engine_search_budget.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_oracle.h"
#include "platform/kx_clock.h"
#include "platform/testing/kx_clock_guard.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;

// A clock that moves a second forward every time it is read.
class TStridingClock final : public IkxClock {
 public:
  // Neighbouring reads differ by 1000 ms, which is more than 180, 2 * 180 and 720 but less than 2
  // * 720. The counter is mutable because the interface declares the read const.
  std::uint64_t now_ms() const override { return m_now += 1000; }

 private:
  mutable std::uint64_t m_now = 1000;
};

using TClockGuard = TkxClockGuard;

// wo xi huan ni: wo and ni step as function words, xi and huan have single
// characters of which only the common one may stand alone.
void load_woxihuanni(TkxLookupFixture& f) {
  f.provider->m_exact[u"xi"] = {rule_candidate(u"西", 900), rule_candidate(u"喜", 800)};
  f.provider->m_exact[u"huan"] = {rule_candidate(u"换", 900), rule_candidate(u"欢", 700)};
  // Both words sit under one key, so they compete for the same two-syllable span and can both end
  // up in a sentence.
  f.provider->m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 1240, 100), rule_candidate(u"西环", 300)};
}

TEST(StrictChunkOracle, GatesClearTheListAndFindNothing) {
  struct TCase {
    const char* note;
    std::u16string key;
    bool drop_provider;
  };
  const std::vector<TCase> cases = {
      {"three syllables are too few", u"woxihuan", false},
      {"an empty key", u"", false},
      {"no dictionary provider", u"woxihuanni", true},
  };
  for (const TCase& c : cases) {
    TkxLookupFixture f;
    load_woxihuanni(f);
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
    // Dropped after set_up, so the key and the context are those that succeed in the next test and
    // only the provider differs.
    if (c.drop_provider) f.e().dictionary.m_dictionary.reset();
    // A leftover entry, so the empty list checked below shows that the builder cleared it.
    TkxCandidateList out = {rule_candidate(u"旧", 1)};
    EXPECT_FALSE(build_strict_chunk_oracle_sentence_candidates(ctx, c.key, out)) << c.note;
    EXPECT_TRUE(out.empty()) << c.note;
  }
}

TEST(StrictChunkOracle, ReadsFunctionWordsWordsAndCommonCharacters) {
  TkxLookupFixture f;
  load_woxihuanni(f);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  TkxCandidateList out;
  ASSERT_TRUE(build_strict_chunk_oracle_sentence_candidates(ctx, ctx.lookup_key, out));
  ASSERT_FALSE(out.empty());
  EXPECT_LE(out.size(), 4u);
  // The loop accepts either word, so this flag is needed to make sure that the expected sentence
  // is among them.
  bool has_word_reading = false;
  for (const TkxCandidate& c : out) {
    EXPECT_EQ(c.source, cs_rule);
    EXPECT_FALSE(c.has_dict_weight);
    EXPECT_TRUE(c.comment.empty());
    // 西, 喜, 换 and 欢 are neither function-word nor common characters in a
    // query shorter than 8 syllables, so every reading goes through a word.
    EXPECT_TRUE(c.text == u"我喜欢你" || c.text == u"我西环你") << std::string(c.text.begin(), c.text.end());
    has_word_reading = has_word_reading || c.text == u"我喜欢你";
  }
  EXPECT_TRUE(has_word_reading);
}

TEST(StrictChunkOracle, TwoSyllableWordWeightIsCompressed) {
  // 1240 gives 240 + 1000 / 10 = 340. 241 gives 240 because 1 / 10 is 0 in integers, and 240 is
  // the highest weight left as it is.
  const std::vector<std::pair<std::int32_t, std::int32_t>> cases = {{1240, 340}, {241, 240}, {240, 240}, {100, 100}};
  for (const auto& [weight, compressed] : cases) {
    EXPECT_EQ(compress_two_syllable_weight(weight, 2), compressed) << weight;
    EXPECT_EQ(compress_two_syllable_weight(weight, 3), weight) << weight;
  }
}

TEST(StrictChunkOracle, DebugTargetFinalStateIsRecorded) {
  TkxLookupFixture f;
  load_woxihuanni(f);
  TkxCandidateBuildContext& ctx = f.set_up(u"woxihuanni");
  // Has to equal a whole sentence, since a final rank is recorded only for a complete match.
  f.e().debug.m_debug_target_recall_text = u"我喜欢你";
  TkxCandidateList out;
  ASSERT_TRUE(build_strict_chunk_oracle_sentence_candidates(ctx, ctx.lookup_key, out));
  const TkxDebugCaptureState& d = f.e().debug;
  EXPECT_EQ(d.m_debug_target_final_state_source_mask & 8, 8);
  EXPECT_GE(d.m_debug_target_oracle_final_state_rank, 1);
  EXPECT_TRUE(d.m_debug_target_final_state_found);
  // Only the oracle builder is called here, so the overall rank has to be the oracle's own.
  EXPECT_EQ(d.m_debug_target_final_state_rank, d.m_debug_target_oracle_final_state_rank);
  // The matching prefixes are 我, 我喜欢 and 我喜欢你, so the count goes 1, 3, 4.
  EXPECT_EQ(d.m_debug_target_max_generated_syllable, 4);
  EXPECT_EQ(d.m_debug_target_max_retained_syllable, 4);
  EXPECT_GE(d.m_debug_target_final_state_count, 1);
}

TEST(StrictChunkOracle, ClockBudgetAppliesOnlyToIncrementalCompositionsOutsideDeterministicMode) {
  struct TCase {
    const char* note;
    TkxSearchBudgetMode mode;
    bool incremental;
    bool exhausted;
  };
  const std::vector<TCase> cases = {
      {"wall clock, typed incrementally: 180 ms are gone at the first test", sbm_wall_clock, true, true},
      {"wall clock, pasted: 720 ms are gone too", sbm_wall_clock, false, true},
      {"production, typed incrementally: twice 180 ms are gone", sbm_production, true, true},
      {"production, pasted: only work counts", sbm_production, false, false},
      {"deterministic: only work counts", sbm_deterministic, true, false},
  };
  for (const TCase& c : cases) {
    TkxLookupFixture f(true);
    load_woxihuanni(f);
    // Five syllables: the budget policy applies.
    TkxCandidateBuildContext& ctx = f.set_up(u"woxihuannide");
    // The exhausted flag is raised only while a target text is set, so the check below depends on
    // this line.
    f.e().debug.m_debug_target_recall_text = u"我喜欢你的";
    debug_set_search_budget_policy(f.e(), c.mode, 100);
    f.e().composition.m_composition_built_incrementally = c.incremental;
    // Emptied so that the searches below see only what this run appends.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    TStridingClock clock;
    TClockGuard guard(clock);
    TkxCandidateList out;
    const bool found = build_strict_chunk_oracle_sentence_candidates(ctx, ctx.lookup_key, out);
    EXPECT_EQ(found, !c.exhausted) << c.note;
    EXPECT_EQ(out.empty(), c.exhausted) << c.note;
    EXPECT_EQ(f.e().debug.m_debug_target_full_path_budget_exhausted, c.exhausted) << c.note;
    const std::u16string& info = f.e().last_lookup.m_last_full_path_debug_info;
    const std::size_t at = info.find(u" oracle_budget=[mode=");
    EXPECT_EQ(at != std::u16string::npos, c.exhausted) << c.note;
    if (at != std::u16string::npos) {
      // The budget ends at the first test in run, before any state is extended, so exactly one
      // unit of work is reported.
      EXPECT_NE(info.find(u"work=1 elapsed="), std::u16string::npos) << c.note;
      EXPECT_EQ(info.find(u"oracle_budget", at + 2), std::u16string::npos) << c.note << ": one note per run";
    }
  }
}

TEST(StrictChunkOracle, TheStrictOracleIsPreparedOncePerLookupAndReleasesTheStandaloneHold) {
  struct Case {
    const char* note;
    std::u16string key;
  };
  // The first key is within the 10 to 24 syllables the gate admits, yet no words are loaded here
  // to carry it to the end. The others are turned away for being too long, too short or split by
  // apostrophes.
  const Case cases[] = {
      {"ten syllables", u"womenxihuanninihaomashiwoshi"},
      {"twenty-five syllables", u"wowowowowowowowowowowowowowowowowowowowowowowowowo"},
      {"three syllables", u"womenxi"},
      {"an apostrophe key", u"wo'men'xi'huan'ni'ni'hao'ma'shi'wo"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    prepare_strict_chunk_oracle(ctx);
    EXPECT_TRUE(ctx.strict_oracle_prepared) << c.note;
    EXPECT_FALSE(ctx.strict_oracle_found) << c.note;
    EXPECT_TRUE(ctx.strict_oracle_sentences.empty()) << c.note;
    // Zero means that any hold taken during the call was given back.
    EXPECT_EQ(f.e().long_search.m_disable_subspan_standalone_oracle, 0) << c.note;
    // A second call in the same lookup keeps what the first left.
    ctx.strict_oracle_found = true;
    // Planted by hand: a second preparation would clear this list, so finding it unchanged shows
    // that the call returned early.
    ctx.strict_oracle_sentences = {testing::rule_candidate(u"我们", 1)};
    prepare_strict_chunk_oracle(ctx);
    EXPECT_TRUE(ctx.strict_oracle_found) << c.note;
    EXPECT_EQ(testing::candidate_texts(ctx.strict_oracle_sentences), std::vector<std::u16string>{u"我们"}) << c.note;
    // A new lookup prepares again.
    TkxCandidateBuildContext& next = f.set_up(c.key);
    EXPECT_FALSE(next.strict_oracle_prepared) << c.note;
    EXPECT_TRUE(next.strict_oracle_sentences.empty()) << c.note;
  }
}

}  // namespace
}  // namespace kx
