#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_gcc_workarounds.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/roads/kx_roads_after_cascade.h"
#include "engine/sources/kx_sources_short_pairs.h"

namespace kx {
namespace {

using testing::fake_candidate;
using testing::join_key;
using testing::pair_evidence;
using testing::seg_path;
using testing::spelt_trace;
using testing::texts_of;
using testing::trace_has;
using testing::TkxLookupFixture;

using Texts = std::vector<std::u16string>;

// The single characters of ni and hao, as their exact lists hold them: a
// two-syllable pair is made only of characters its syllables spell.
void add_single_chars(TkxLookupFixture& f) {
  f.provider->m_exact[u"ni"] = {fake_candidate(u"你", 700), fake_candidate(u"尼", 700), fake_candidate(u"泥", 700)};
  f.provider->m_exact[u"hao"] = {fake_candidate(u"好", 600)};
}

TEST(LookupEvidence, FreshPairsCountAsNewEvenWhenNoneIsMissing) {
  TkxLookupFixture f(true);
  add_single_chars(f);
  f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"你", u"好"}), 0, 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  TkxEngineState& e = f.e();
  // 你好 is listed (by the general lookup) but is no exact word of the key.
  e.candidates.m_candidates = {fake_candidate(u"你好", 900)};
  e.visible.m_visible_candidates_cache_valid = true;
  const TkxRoadTrace trace = apply_short_evidence_contract(ctx);
  // Nothing was missing, but the pairs were collected now: they are placed.
  EXPECT_EQ(spelt_trace(trace),
            "short-evidence > short-evidence-two-syllable-pairs > short-evidence-missing > "
            "short-evidence-place > short-evidence-marks > short-evidence-note");
  EXPECT_EQ(texts_of(e.candidates.m_candidates), Texts{u"你好"});
  EXPECT_EQ(e.candidates.m_candidates.front().display_kind, cdk_lm_compound);  // the pair took its place
  EXPECT_EQ(e.short_query.m_short_two_single_pair_query, u"nihao");
  EXPECT_EQ(e.short_query.m_short_two_single_pair_texts, Texts{u"你好"});
  EXPECT_TRUE(is_short_two_single_pair_text(f.e(), u"nihao", u" 你好 "));
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(
                u" short-evidence-contract=[units=2 admitted=1 recovered=0 new=1 unlock=0]"),
            std::u16string::npos)
      << u8(e.last_lookup.m_last_lookup_debug_extra);
}

TEST(LookupEvidence, AMissingPairIsInsertedAfterTheEstablishedWords) {
  TkxLookupFixture f(true);
  f.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900), fake_candidate(u"拟好", 800)};
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"拟好", 800)};  // the key's only exact word
  add_single_chars(f);
  f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"尼", u"好"}), 0, 450),
                                   pair_evidence(seg_path({u"你", u"好"}), 0, 500),
                                   pair_evidence(seg_path({u"泥", u"好"}), 900, 100),   // too weak a transition
                                   pair_evidence(seg_path({u"你好", u"啊"}), 0, 900)};  // not a single pair
  f.build(u"nihao");
  const TkxEngineState& e = f.e();
  // The key has an exact word, so its list is the store's exact words, and
  // that road puts the pairs after the established word 拟好 itself; the
  // contract then finds both pairs placed and nothing to insert.
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"拟好", u"你好", u"尼好"}))
      << u8(e.last_lookup.m_last_full_path_debug_info);
  EXPECT_EQ(e.short_query.m_short_two_single_pair_texts, (Texts{u"你好", u"尼好"}));  // strongest first
  EXPECT_EQ(spelt_trace(e.last_lookup.m_last_closing_trace),
            "short-evidence-contract > short-evidence > short-evidence-two-syllable-pairs > short-evidence-missing > "
            "short-evidence-marks > short-evidence-note > "
            "penalized-filter > ranked-top-path > first-page");
}

TEST(LookupEvidence, PairsAlreadyCollectedAndPlacedChangeNothing) {
  TkxLookupFixture f(true);
  add_single_chars(f);
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"拟好", 900)};
  f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"你", u"好"}), 0, 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  f.e().candidates.m_candidates = {fake_candidate(u"拟好", 900)};
  ensure_two_syllable_single_pairs_visible(ctx, f.e().candidates.m_candidates);
  ASSERT_EQ(texts_of(f.e().candidates.m_candidates), (Texts{u"拟好", u"你好"}));
  const std::size_t calls = f.provider->m_pair_calls;
  f.e().last_lookup.m_last_lookup_prefix_partial_fast = true;
  f.e().last_lookup.m_last_lookup_short312_head_fast = true;
  f.e().visible.m_visible_candidates_cache_valid = true;

  const TkxRoadTrace trace = apply_short_evidence_contract(ctx);
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (Texts{u"拟好", u"你好"}));
  EXPECT_EQ(
      spelt_trace(trace),
      "short-evidence > short-evidence-two-syllable-pairs > short-evidence-missing > short-evidence-marks > short-evidence-note");  // nothing to place
  EXPECT_EQ(f.provider->m_pair_calls, calls);  // collected once per build
  EXPECT_FALSE(f.e().last_lookup.m_last_lookup_prefix_partial_fast);
  EXPECT_FALSE(f.e().last_lookup.m_last_lookup_short312_head_fast);
  EXPECT_TRUE(f.e().visible.m_visible_candidates_cache_valid);
}

// A four-syllable key asks the store for its pairs' path evidence, then
// whether it has an exact entry, and builds the two-plus-two pair only with
// path evidence and no exact entry.
TEST(LookupEvidence, AFourSyllableKeyBuildsItsPairOnlyWithPathEvidenceAndNoExactEntry) {
  struct Case {
    const char* note;
    bool pair_paths;
    bool exact_entry;
    const char* rows;
  };
  const Case cases[] = {
      {"no path evidence", false, false, "short-evidence > short-evidence-pair-paths > short-evidence-missing"},
      {"path evidence and an exact entry", true, true,
       "short-evidence > short-evidence-pair-paths > short-evidence-exact-entry > short-evidence-missing"},
      {"path evidence, no exact entry", true, false,
       "short-evidence > short-evidence-pair-paths > short-evidence-exact-entry > short-evidence-two-plus-two > "
       "short-evidence-missing"},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    const std::u16string key = u"nihaoshijie";
    if (c.pair_paths) f.provider->m_pairs[key] = {pair_evidence(seg_path({u"你好", u"世界"}), 0, 500)};
    if (c.exact_entry) f.provider->m_exact[key] = {fake_candidate(u"你好世界", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(key);
    ASSERT_EQ(ctx.syllable_count, 4) << c.note;
    const TkxRoadTrace trace = apply_short_evidence_contract(ctx);
    // The rows up to the count of missing pairs; what follows depends on the
    // pair found.
    const std::string spelt = spelt_trace(trace);
    EXPECT_EQ(spelt.substr(0, std::string(c.rows).size()), c.rows) << c.note << ": " << spelt;
    EXPECT_EQ(f.provider->m_pair_calls, 1u) << c.note;
  }
}

TEST(LookupEvidence, KeysOutsideTheContractAreLeftAlone) {
  // Each list stays as the lookup left it: the key's own word, or for the
  // six-syllable key (not looked up whole before its segments are built)
  // the typed letters of the main road's fallback.
  struct Case {
    const char16_t* composition;
    Texts texts;
  } cases[] = {
      {u"ni'hao", {u"甲乙"}},
      {u"nihaowomenhao", {u"nihaowomenhao"}},
      {u"nhao", {u"甲乙"}},
      {u"ni", {u"你", u"甲乙"}},  // the finishing pass puts the fixed top 你 of ni in front
  };
  for (const Case& c : cases) {
    const char16_t* composition = c.composition;
    TkxLookupFixture f(true);
    const std::u16string key = normalize_lookup_key(composition);
    // Two characters, listed for the typed key too: a typed apostrophe keeps
    // only candidates of one character per syllable that respect it.
    f.provider->m_lookup[key] = {fake_candidate(u"甲乙", 900)};
    f.provider->m_lookup[composition] = f.provider->m_lookup[key];
    // The two-syllable key's store lists its word exactly too.
    if (key == u"nihao") f.provider->m_exact[key] = f.provider->m_lookup[key];
    f.provider->m_pairs[key] = {pair_evidence(seg_path({u"你", u"好"}), 900)};
    f.build(composition);
    EXPECT_EQ(texts_of(f.e().candidates.m_candidates), c.texts) << u8(composition);
    EXPECT_FALSE(trace_has(f.e().last_lookup.m_last_closing_trace, "short-evidence"))
        << spelt_trace(f.e().last_lookup.m_last_closing_trace);
    EXPECT_EQ(f.provider->m_pair_calls, 0u) << u8(composition);
  }
}

// The isolated components of ni hao ma, each weighing 500.
void add_three_syllable_components(TkxLookupFixture& f) {
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 500), fake_candidate(u"拟好", 500)};
  f.provider->m_exact[u"ma"] = {fake_candidate(u"吗", 500), fake_candidate(u"马", 500)};
  f.provider->m_exact[u"ni"] = {fake_candidate(u"尼", 500), fake_candidate(u"泥", 500)};
  f.provider->m_exact[u"haoma"] = {fake_candidate(u"好吗", 500), fake_candidate(u"号码", 500)};
}

TEST(LookupEvidence, ThreeSyllablePairsAreMovedOrInsertedInOrder) {
  TkxLookupFixture f(true);
  // The key has no three-character exact word; its general lookup lists
  // readings, two of which are compositions.
  f.provider->m_lookup[u"nihaoma"] = {fake_candidate(u"甲乙丙", 900), fake_candidate(u"拟好马", 700),
                                      fake_candidate(u"你好吗", 600)};
  add_three_syllable_components(f);
  // Evidence 298, 420, 286, 328: totals 1596, 1840, 1572, 1656.
  f.provider->m_pairs[u"nihaoma"] = {
      pair_evidence(seg_path({u"拟好", u"马"}), 450), pair_evidence(seg_path({u"你好", u"吗"}), 700),
      pair_evidence(seg_path({u"泥", u"号码"}), 430), pair_evidence(seg_path({u"尼", u"好吗"}), 500)};
  f.build(u"nihaoma");
  const TkxEngineState& e = f.e();
  // The pairs were put first, in their order; the fixed head partial of the
  // prefix road may take the third place after them.
  const Texts got = texts_of(e.candidates.m_candidates);
  ASSERT_GE(got.size(), 3u);
  EXPECT_EQ(Texts(got.begin(), got.begin() + 2), (Texts{u"你好吗", u"尼好吗"}));
  EXPECT_NE(std::find(got.begin(), got.end(), u"拟好马"), got.end())
      << u8(e.last_lookup.m_last_lookup_debug_extra) << "\n"
      << u8(e.last_lookup.m_last_full_path_debug_info);
  EXPECT_EQ(e.short_query.m_short_three_exact_pair_query, u"nihaoma");
  EXPECT_EQ(e.short_query.m_short_three_exact_pair_texts, (Texts{u"你好吗", u"尼好吗", u"拟好马"}));  // at most three
  // Strong pair evidence: the character model is not asked, no lifted path.
  EXPECT_TRUE(e.short_query.m_short_three_char_pair_path.empty());
  EXPECT_EQ(e.short_query.m_short_three_char_pair_evidence, 0);
}

TEST(LookupEvidence, SegmentPathsFollowTheirCandidates) {
  TkxLookupFixture f;
  add_three_syllable_components(f);
  f.provider->m_pairs[u"nihaoma"] = {pair_evidence(seg_path({u"你好", u"吗"}), 700),
                                     pair_evidence(seg_path({u"尼", u"好吗"}), 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihaoma");
  TkxEngineState& e = f.e();
  e.candidates.m_candidates = {fake_candidate(u"甲乙丙", 900), fake_candidate(u"丁", 800),
                               fake_candidate(u"你好吗", 600)};
  e.segment_paths.m_candidate_segment_paths = {u"p0", u"p1", u"p2"};
  EXPECT_TRUE(trace_has(apply_short_evidence_contract(ctx), "short-evidence-place"));
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (Texts{u"你好吗", u"尼好吗", u"甲乙丙", u"丁"}));
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (Texts{u"p2", seg_path({u"尼", u"好吗"}), u"p0", u"p1"}));
}

TEST(LookupEvidence, FourSyllablesGetThePairCompoundUnlessAWordSpellsTheKey) {
  TkxLookupFixture f(true);
  f.provider->m_lookup[u"wozaijiali"] = {fake_candidate(u"我在加力", 900)};
  f.provider->m_exact[u"wozai"] = {fake_candidate(u"我在", 800)};
  f.provider->m_exact[u"jiali"] = {fake_candidate(u"家里", 800)};
  f.provider->m_pairs[u"wozaijiali"] = {pair_evidence(seg_path({u"我在", u"家里"}), 600)};
  f.build(u"wozaijiali");
  // The pair compound leads, already built by the four-syllable road before
  // the contract runs; the lookup's row for the whole key, not an exact
  // entry, is filtered as constructed once the compound stands.
  EXPECT_EQ(texts_of(f.e().candidates.m_candidates), (Texts{u"我在家里", u"我"}))
      << u8(f.e().last_lookup.m_last_full_path_debug_info);
  const TkxRoadTrace& pair_trace = f.e().last_lookup.m_last_closing_trace;
  EXPECT_TRUE(trace_has(pair_trace, "short-evidence-marks")) << spelt_trace(pair_trace);
  EXPECT_FALSE(trace_has(pair_trace, "short-evidence-place")) << spelt_trace(pair_trace);

  TkxLookupFixture word(true);
  word.provider->m_lookup = f.provider->m_lookup;
  word.provider->m_exact = f.provider->m_exact;
  word.provider->m_pairs = f.provider->m_pairs;
  // A strong dictionary word of the key (weighted, in the base): a weak one
  // leaves the key to the stable-prefix row.
  word.provider->m_exact[u"wozaijiali"] = {fake_candidate(u"我再加力", 900)};
  word.provider->m_base_entries.insert(testing::join_key({u"wozaijiali", u"我再加力"}));
  word.build(u"wozaijiali");
  // The exact word stands alone: the key's list is the store's exact words,
  // and the contract adds nothing.
  EXPECT_EQ(texts_of(word.e().candidates.m_candidates), (Texts{u"我再加力"}))
      << u8(word.e().last_lookup.m_last_lookup_debug_extra) << "\n"
      << u8(word.e().last_lookup.m_last_full_path_debug_info);
  // The key's shape holds, but with an exact word the contract has no pairs.
  const TkxRoadTrace& word_trace = word.e().last_lookup.m_last_closing_trace;
  EXPECT_TRUE(trace_has(word_trace, "short-evidence")) << spelt_trace(word_trace);
  EXPECT_FALSE(trace_has(word_trace, "short-evidence-marks")) << spelt_trace(word_trace);
  EXPECT_FALSE(trace_has(word_trace, "short-evidence-note")) << spelt_trace(word_trace);
}

TEST(LookupEvidence, OnlyANonUserPartialForcedTopIsReleased) {
  struct Case {
    const char16_t* comment;
    TkxCandidateSource source;
    const char16_t* composition;
    bool released;
  } cases[] = {
      {u"hao", cs_rule, u"nihao", true},
      {u"", cs_rule, u"nihao", false},      // a complete top stays
      {u"hao", cs_user, u"nihao", false},   // a user word stays
      {u"hao", cs_rule, u"nihaoa", false},  // forced for another composition
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    f.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900)};
    add_single_chars(f);
    f.provider->m_pairs[u"nihao"] = {pair_evidence(seg_path({u"你", u"好"}), 0, 500)};
    TkxEngineState& e = f.e();
    e.visible.m_has_forced_visible_top_candidate = true;
    e.visible.m_forced_visible_top_from_incremental_lm_prefix = true;
    e.visible.m_forced_visible_top_candidate = fake_candidate(u"你", 900, c.comment);
    e.visible.m_forced_visible_top_candidate.source = c.source;
    e.visible.m_forced_visible_top_composition_text = c.composition;
    e.visible.m_forced_visible_top_lookup_key = u"NiHao";
    f.build(u"nihao");
    SCOPED_TRACE(u8(c.comment) + " " + std::to_string(c.source) + " " + u8(c.composition));
    EXPECT_EQ(e.visible.m_has_forced_visible_top_candidate, !c.released);
    EXPECT_EQ(e.visible.m_forced_visible_top_from_incremental_lm_prefix, !c.released);
    EXPECT_EQ(trace_has(e.last_lookup.m_last_closing_trace, "short-evidence-unlock"), c.released);
    // The note says so too.
    EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(c.released ? u"unlock=1]" : u"unlock=0]"),
              std::u16string::npos);
  }
}

TEST(LookupEvidence, LiteralWordsStayInFrontAndTheTailIsCut) {
  TkxLookupFixture f(true);
  // Single-character partials, also the first syllable's entries, so that
  // the road keeps 256 of them; the literal word of one of them is the same
  // row (same text and comment) and is folded into it.
  TkxCandidateList many;
  for (int i = 0; i < 300; ++i)
    many.push_back(fake_candidate(std::u16string(1, static_cast<char16_t>(0x4E00 + i)), 1000 - i, u"hao"));
  f.provider->m_lookup[u"nihao"] = many;
  for (TkxCandidate c : many) {
    c.comment.clear();
    f.provider->m_exact[u"ni"].push_back(c);
    f.provider->m_lookup[u"ni"].push_back(c);
  }
  f.provider->m_literal[u"nihao"] = {fake_candidate(u"尼豪", 1), fake_candidate(many[3].text, 1, u"hao")};
  f.e().visible.m_visible_candidates_cache = {fake_candidate(u"旧", 1)};
  f.build(u"nihao");
  const TkxEngineState& e = f.e();
  ASSERT_EQ(e.candidates.m_candidates.size(), 256u);
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"尼豪");
  EXPECT_EQ(e.candidates.m_candidates[1].text, many[3].text);
  EXPECT_EQ(e.candidates.m_candidates[2].text, many[0].text);
  EXPECT_EQ(e.candidates.m_candidates.back().text, many[254].text)  // the last old entry is cut
      << u8(e.candidates.m_candidates[3].text) << u8(e.candidates.m_candidates[4].text) << " "
      << u8(e.last_lookup.m_last_lookup_debug_extra);
  EXPECT_TRUE(e.last_lookup.m_last_lookup_literal_user_fast);
  EXPECT_TRUE(trace_has(e.last_lookup.m_last_closing_trace, "literal-user-words"));
  EXPECT_FALSE(e.last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_TRUE(e.visible.m_visible_candidates_cache.empty());
  EXPECT_EQ(e.last_lookup.m_last_lookup_debug_extra.substr(e.last_lookup.m_last_lookup_debug_extra.size() - 14),
            u" literaluser=1");
}

TEST(LookupEvidence, WithoutLiteralWordsTheListIsUntouched) {
  TkxLookupFixture f;
  f.provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 900)};
  f.build(u"nihao");
  EXPECT_FALSE(f.e().last_lookup.m_last_lookup_literal_user_fast);
  EXPECT_FALSE(trace_has(f.e().last_lookup.m_last_closing_trace, "literal-user-words"));
  EXPECT_TRUE(f.e().last_lookup.m_last_candidates_incrementally_reusable);
}

}  // namespace
}  // namespace kx
