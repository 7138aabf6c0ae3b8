/*
 * Checks the full-query pass at two levels. The earlier tests build a TkxFullQueryRun on a
 * fixture's context and call its measures and comparisons directly, against exact numbers. The
 * later ones run the whole pass on a candidate list and look at the resulting rows, with the
 * placed flag or the debug notes where they matter. In those, provider rows are loaded first,
 * set_up then makes the context for a key, and script_spans fixes the span solver's answers before
 * the pass is called.
 */
#include "engine/promotions/kx_promotions_full_query.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/testing/kx_span_script.h"

namespace kx {
namespace {

using testing::script_spans;
using testing::TkxLookupFixture;
using testing::TkxScriptedSpan;

TEST(PromotionsFullQuery, AFourSyllableQueryListsSixWindowsWeightedTowardItsEnd) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  ASSERT_EQ(ctx.syllable_count, 4);
  // Score 0 is raised to the floor, so a plain pair weighs 512 + 2 * 96 = 704. The 40000 span goes
  // the other way: 40000 / 8 = 5000 is cut to 4096, then 288 for three syllables and 256 for the
  // anchor give 4640, and six times that is 27840.
  ASSERT_TRUE(script_spans(ctx, {{0, 2, u"我们", 0},
                                 {0, 3, u"我们喜", 0},
                                 {0, 4, u"我们喜欢", 0},
                                 {1, 2, u"们喜", 0},
                                 {1, 3, u"们喜欢", 40000, true},
                                 {2, 2, u"喜欢", 0}}));
  TkxCandidateList list;
  TkxFullQueryRun run(ctx, list);
  run.list_full_query_chunk_windows();
  struct Expected {
    std::int32_t start, span, weight;
  };
  // Base weight: the span score / 8 clamped to 512..4096, + 96 per syllable,
  // + 256 with an anchor; a window ending the query counts three times (nine
  // times for two syllables, six for three), one ending a syllable early
  // one and a half times.
  const Expected expected[] = {
      {0, 2, 704},                         // ends nowhere special
      {0, 3, 800 + 400},                   // ends one syllable early
      {0, 4, 896 * 3},                     // ends the query
      {1, 2, 704 + 352},                   // ends one syllable early
      {1, 3, (4096 + 288 + 256) * 3 * 2},  // ends the query, clamped score and anchor
      {2, 2, 704 * 9},                     // the final pair
  };
  ASSERT_EQ(run.windows().size(), std::size(expected));
  // The comparison is by position, so it also pins the listing order: by start syllable, then by
  // growing span.
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(run.windows()[i].start_idx, expected[i].start) << i;
    EXPECT_EQ(run.windows()[i].span_syllables, expected[i].span) << i;
    EXPECT_EQ(run.windows()[i].window_weight, expected[i].weight) << i;
  }
}

TEST(PromotionsFullQuery, WindowSupportRewardsAndPunishesTheFinalPairHardest) {
  struct Case {
    const char* note;
    std::u16string text;
    // The one window the solver can answer in this case. The expected totals hold its share alone,
    // so windows without an answer add nothing.
    TkxScriptedSpan span;
    bool oracle_building;
    std::int32_t expected;
  };
  const std::int32_t w = 704;  // the base weight of a pair of score 0
  // The final pair weighs 9 * 704 = 6336, so a match earns 28512 and a contradiction costs 38016.
  // One differing character is enough to contradict a window: 我门喜欢 against 们喜 loses 704 + 352 =
  // 1056.
  const Case cases[] = {
      {"a one-segment final pair matched earns four and a half times",
       u"我们喜欢",
       {2, 2, u"喜欢", 0},
       false,
       9 * w + 3 * 9 * w + 9 * w / 2},
      {"contradicted it costs six times", u"我们西环", {2, 2, u"喜欢", 0}, false, -6 * 9 * w},
      {"an inner pair contradicted costs its weight", u"我门喜欢", {1, 2, u"们喜", 0}, false, -(w + w / 2)},
      {"a two-segment weak pair contradicted costs nothing", u"我门喜欢", {1, 2, u"们喜", 0, false, 2}, false, 0},
      {"a four-syllable window contradicted costs half", u"我门喜欢", {0, 4, u"我们喜欢", 0}, false, -(896 * 3) / 2},
      {"a text of another length has no support", u"我们喜", {2, 2, u"喜欢", 0}, false, 0},
      {"no support while the strict oracle builds", u"我们喜欢", {2, 2, u"喜欢", 0}, true, 0},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
    ASSERT_TRUE(script_spans(ctx, {c.span})) << c.note;
    // Set before the support is asked for. With the flag on, even a matching final pair must
    // measure 0.
    f.e().long_search.m_disable_subspan_standalone_oracle = c.oracle_building ? 1 : 0;
    TkxCandidateList list;
    TkxFullQueryRun run(ctx, list);
    EXPECT_EQ(run.chunk_window_support(c.text), c.expected) << c.note;
  }
}

// A support of -960 means no path, and -959 already counts as supported. Without a path or a head
// word the score part of 5000 ends 12000 lower, at -7000, and a score of 50000 still adds nothing
// above the chunk part. Each head hit is worth 8192 and the chunk counts twice. Above 24000 only
// half of the score counts: 48000 gives 24000 + 12000 = 36000, which is also the ceiling.
TEST(PromotionsFullQuery, RerankScoresCapTheScoreAndPunishUnsupportedTextsWithoutHeadWords) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"womenxihuan");
  TkxCandidateList list;
  TkxFullQueryRun run(ctx, list);
  struct Case {
    std::int32_t score, chunk, support, hits, expected;
  } const cases[] = {
      {50000, 100, -960, 0, 200},                       // unsupported, no head words: at most 2 x chunk
      {5000, 100, -960, 0, 200 - 7000},                 //
      {5000, 100, -960, 1, 5000 + 200 + 8192},          // a head word lifts the penalty
      {48000, 0, 0, 0, 36000},                          // supported: the score part tops out at 36000
      {100000, 0, 0, 0, 36000},                         //
      {30000, 10, -959, 2, 24000 + 3000 + 20 + 16384},  // half of the score above 24000
  };
  for (const Case& c : cases)
    EXPECT_EQ(run.full_query_rerank_score(c.score, c.chunk, c.support, c.hits), c.expected)
        << c.score << " " << c.chunk << " " << c.support << " " << c.hits;
}

TEST(PromotionsFullQuery, HeadFunctionWordsFollowTheTableAndTheVariant) {
  for (const bool traditional : {false, true}) {
    TkxLookupFixture f(false);
    // The variant is chosen before set_up and before the run is built, and the function word table
    // must answer in that variant's characters.
    f.e().settings.m_config.dictionary_variant = traditional ? dv_traditional : dv_simplified;
    TkxCandidateBuildContext& ctx = f.set_up(u"yutaqingbeide");
    TkxCandidateList list;
    TkxFullQueryRun run(ctx, list);
    EXPECT_EQ(run.function_word_for_syllable(u"yu"), traditional ? u"於" : u"于");
    EXPECT_EQ(run.function_word_for_syllable(u"sui"), traditional ? u"雖" : u"虽");
    for (const char16_t* none : {u"ta", u"qing", u"bei", u"hao"}) EXPECT_EQ(run.function_word_for_syllable(none), u"");
    // yu ta qing bei de: only the first four positions count, and ta, qing,
    // bei never do.
    EXPECT_EQ(run.count_head_function_words(traditional ? u"於他请被的" : u"于他请被的"), 1);
    // The other variant's character for yu earns no hit. The total of 0 also shows that 的 in fifth
    // place is not counted.
    EXPECT_EQ(run.count_head_function_words(traditional ? u"于他请被的" : u"於他请被的"), 0);
  }
}

TEST(PromotionsFullQuery, ComparisonsWidenTheirMarginsWithTheQueryLength) {
  TkxLookupFixture f(false);
  TkxCandidateBuildContext& ctx = f.set_up(u"wowowowowowowowowowo");
  ASSERT_EQ(ctx.syllable_count, 10);
  TkxCandidateList list;
  TkxFullQueryRun run(ctx, list);
  // A supported rival 6000 below the best's support needs 2048 + 1024 + 3000.
  EXPECT_FALSE(run.score_clearly_better(16071, 10000, 1000, 7000));
  // The margin is inclusive: a lead of exactly 6072 wins and 6071 does not. The 3000 in it is half
  // of the 6000 support deficit.
  EXPECT_TRUE(run.score_clearly_better(16072, 10000, 1000, 7000));
  // Support margin 512 from seven syllables on.
  EXPECT_FALSE(run.support_exceeds(1512, 1000));
  // The support margin is strict, unlike the score margin: a lead of 512 fails and 513 passes.
  EXPECT_TRUE(run.support_exceeds(1513, 1000));
  // An unsupported text never out-reranks a supported best.
  EXPECT_FALSE(run.rerank_clearly_better(99999, 0, -960, 0));
  // With both texts unsupported the support rule no longer blocks the rival, and a lead of 7025 is
  // enough at ten syllables.
  EXPECT_TRUE(run.rerank_clearly_better(6001 + 1024, 0, -960, -960));
  // The fixture is set up again for a four-syllable key, so the checks on the ten-syllable run all
  // stand above this line.
  TkxCandidateBuildContext& short_ctx = f.set_up(u"womenxihuan");
  TkxFullQueryRun short_run(short_ctx, list);
  EXPECT_TRUE(short_run.support_exceeds(1129, 1000));
  // At four syllables and equal support the score margin is 1024, again inclusive.
  EXPECT_TRUE(short_run.score_clearly_better(11024, 10000, 0, 0));
  EXPECT_FALSE(short_run.score_clearly_better(11023, 10000, 0, 0));
}

// The pass on the engine's list, in debug mode; the span solver answers
// nothing unless a case scripts it.
struct TkxFullQueryCase {
  const char* note;
  std::u16string key;
  testing::TkxProviderRows rows;
  TkxCandidateList incoming;
  // The whole list in order. When placed is true, the first text also names the row whose comment
  // must be empty.
  std::vector<std::u16string> expected;
  // Expected value of the context's placed flag. It is false as well when the pass defers to a
  // partial, even though that may reorder the list.
  bool placed;
};

// A failed ASSERT returns from this helper and drops the remaining cases, while a failed EXPECT
// lets them go on.
void run_full_query_cases(const std::vector<TkxFullQueryCase>& cases) {
  for (const TkxFullQueryCase& c : cases) {
    // A fresh fixture for each case, because the placed flag lives in the context and would stop
    // the next run.
    TkxLookupFixture f(true);
    testing::load_provider_rows(*f.provider, c.rows);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    ASSERT_TRUE(script_spans(ctx, {})) << c.note;
    TkxCandidateList list = c.incoming;
    ensure_full_query_exact_complete_candidate_visible(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(ctx.full_query_exact_placed, c.placed) << c.note;
    for (const TkxCandidate& row : list)
      if (row.text == c.expected.front() && c.placed) {
        // A comment holds the part of the key a row leaves unread, as hao does for 你, so a winner
        // that writes the whole query has none.
        EXPECT_EQ(row.comment, u"") << c.note;
      }
  }
}

TEST(PromotionsFullQuery, TheStrongestExactEntryOfATwoSyllableQueryGoesOnTopLocked) {
  TkxCandidate listed = rule_candidate(u"你好", 100);
  listed.has_dict_weight = true;
  listed.dict_weight = 50;
  // The exact entry wins although 泥豪 scores 99999 in the list, since a locked best is not
  // challenged by list rows. In the tie 你好 wins over 拟好 despite coming second in the provider's
  // rows. A winner already in the list is moved, not inserted, so no text appears twice.
  const std::vector<TkxFullQueryCase> cases = {
      {"the heaviest entry is inserted on top",
       u"nihao",
       {.exact = {{u"nihao", {fake_candidate(u"拟好", 800), fake_candidate(u"你好", 900)}}}},
       {rule_candidate(u"泥豪", 99999), rule_candidate(u"你", 500, u"hao")},
       {u"你好", u"泥豪", u"你"},
       true},
      {"equal weights go to the text that sorts first",
       u"nihao",
       {.exact = {{u"nihao", {fake_candidate(u"拟好", 900), fake_candidate(u"你好", 900)}}}},
       {rule_candidate(u"泥豪", 99999), rule_candidate(u"你", 500, u"hao")},
       {u"你好", u"泥豪", u"你"},
       true},
      {"a winner further down moves up",
       u"nihao",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {rule_candidate(u"泥豪", 99999), rule_candidate(u"你", 500, u"hao"), listed},
       {u"你好", u"泥豪", u"你"},
       true},
      {"a single row is left alone",
       u"nihao",
       {.exact = {{u"nihao", {fake_candidate(u"你好", 900)}}}},
       {rule_candidate(u"泥豪", 99999)},
       {u"泥豪"},
       false},
      {"a one-syllable query is left alone",
       u"ni",
       {.exact = {{u"ni", {fake_candidate(u"你", 900)}}}},
       {rule_candidate(u"泥", 99999), rule_candidate(u"尼", 1)},
       {u"泥", u"尼"},
       false},
  };
  run_full_query_cases(cases);

  // The raised row keeps its place's fields but takes the best's score and
  // weight.
  TkxLookupFixture f(false);
  f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  ASSERT_TRUE(script_spans(ctx, {}));
  TkxCandidateList list = {rule_candidate(u"泥豪", 99999), listed};
  ensure_full_query_exact_complete_candidate_visible(ctx, list);
  ASSERT_EQ(list.front().text, u"你好");
  // The row came in with score 100 and dictionary weight 50; both are replaced by the entry's 900.
  EXPECT_EQ(list.front().score, 900);
  EXPECT_EQ(list.front().dict_weight, 900);
  EXPECT_EQ(list.size(), 2u);
  // A later run of the same lookup stops while the top writes the query.
  std::swap(list[0], list[1]);
  // After the swap 泥豪 is on top, which still has one character per syllable. With the winner
  // already placed, the run returns early and leaves 你好 second.
  ensure_full_query_exact_complete_candidate_visible(ctx, list);
  EXPECT_EQ(list.front().text, u"泥豪");
}

TEST(PromotionsFullQuery, ALockedExactBestStillMeetsTheLearnedChoiceOfAShortQuery) {
  for (const bool learned : {false, true}) {
    TkxLookupFixture f(true);
    f.provider->m_exact[u"nihao"] = {fake_candidate(u"你好", 900)};
    if (learned) {
      // The provider has no dictionary row for 拟好, so it can reach the list only as the learned
      // choice. Its choice weight is 500 + 1200 for being the latest, 1700 in all. The readings
      // tie each character to its syllable.
      f.provider->m_latest_choice[u"nihao"] = u"拟好";
      f.provider->m_query_choice_bonus[join_key({u"nihao", u"拟好"})] = 500;
      f.provider->m_char_readings.insert(join_key({u"ni", u"拟"}));
      f.provider->m_char_readings.insert(join_key({u"hao", u"好"}));
    }
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    ASSERT_TRUE(script_spans(ctx, {}));
    // The list's heavy complete row never challenges the locked exact best.
    TkxCandidateList list = {rule_candidate(u"泥豪", 99999), rule_candidate(u"你", 500, u"hao")};
    ensure_full_query_exact_complete_candidate_visible(ctx, list);
    EXPECT_EQ(candidate_texts(list), learned ? (std::vector<std::u16string>{u"拟好", u"泥豪", u"你"})
                                             : (std::vector<std::u16string>{u"你好", u"泥豪", u"你"}));
    const std::u16string& notes = f.e().last_lookup.m_last_full_path_debug_info;
    // The lock note is expected in both rounds: the exact best is locked first, and the learned
    // choice replaces it afterwards.
    EXPECT_NE(notes.find(u" fqvlock=[exact text=你好]"), std::u16string::npos) << learned;
    if (learned) {
      // Two thousand and forty-eight above the old top.
      EXPECT_EQ(list.front().score, 99999 + 2048);
      // The learned row is built without a dictionary entry, so it must not claim a dictionary
      // weight.
      EXPECT_FALSE(list.front().has_dict_weight);
    }
  }
}

TEST(PromotionsFullQuery, AWeakWinnerDefersToACoveringPartialOnAnOpenKey) {
  // The syllable ma can still grow into man or mang, so the key is open; shuang cannot grow, so it
  // is closed. A covering partial leaves only the last syllable unread. In the second case 你
  // scores 900 but leaves haoma, so 你好 with 500 is the one raised.
  const std::vector<TkxFullQueryCase> cases = {
      {"an open last syllable: the covering partial stays on top",
       u"nihaoma",
       {},
       {rule_candidate(u"你好", 500, u"ma"), rule_candidate(u"你好马", 100)},
       {u"你好", u"你好马"},
       false},
      {"a covering partial further down comes up",
       u"nihaoma",
       {},
       {rule_candidate(u"你好马", 100), rule_candidate(u"你", 900, u"haoma"), rule_candidate(u"你好", 500, u"ma")},
       {u"你好", u"你好马", u"你"},
       false},
      {"a closed key: the winner goes on top",
       u"nihaoshuang",
       {},
       {rule_candidate(u"你好", 500, u"shuang"), rule_candidate(u"你好爽", 100)},
       {u"你好爽", u"你好"},
       true},
  };
  run_full_query_cases(cases);
}

TEST(PromotionsFullQuery, AnEndingOfLeAndAParticleFixesTheBest) {
  // 号了吗 wins with 20 against 10 for 好了吗, and the 100 of 好了马 does not save it because 马 is no
  // particle. 好乐吗 is passed over since 乐 is not 了. The second case has ye in the query where le is
  // needed, so the same ending in a row changes nothing.
  const std::vector<TkxFullQueryCase> cases = {
      {"the highest-scored row ending in le and the particle wins",
       u"haolema",
       {},
       {rule_candidate(u"好了马", 100), rule_candidate(u"好乐吗", 50), rule_candidate(u"好了吗", 10),
        rule_candidate(u"号了吗", 20)},
       {u"号了吗", u"好了马", u"好乐吗", u"好了吗"},
       true},
      {"a query whose second-last syllable is not le keeps the first row",
       u"haoyema",
       {},
       {rule_candidate(u"好也马", 100), rule_candidate(u"好了吗", 10)},
       {u"好也马", u"好了吗"},
       true},
  };
  run_full_query_cases(cases);
}

TEST(PromotionsFullQuery, ALongQueryWhoseLastSyllableHasNoSingleCharacterIsSkipped) {
  for (const bool single : {false, true}) {
    TkxLookupFixture f(true);
    // 我们 comes first to show that a longer row does not satisfy the check; the one-character 我
    // behind it does.
    if (single) f.provider->m_lookup[u"wo"] = {fake_candidate(u"我们", 900), fake_candidate(u"我", 800)};
    f.provider->m_exact[u"wowowowowowo"] = {fake_candidate(u"我我我我我我", 900)};
    TkxCandidateBuildContext& ctx = f.set_up(u"wowowowowowo");
    ASSERT_EQ(ctx.syllable_count, 6);
    ASSERT_TRUE(script_spans(ctx, {}));
    // Both rows are partials, so the exact entry is the only complete text that can win.
    TkxCandidateList list = {rule_candidate(u"窝", 100, u"wowowowowo"), rule_candidate(u"喔", 50, u"wowowowowo")};
    ensure_full_query_exact_complete_candidate_visible(ctx, list);
    const std::u16string& notes = f.e().last_lookup.m_last_full_path_debug_info;
    // The skip must happen even though an exact entry for all six syllables is present, and the
    // note must be absent once the syllable has its character.
    EXPECT_EQ(notes.find(u" fqv=[skip incomplete_tail]") != std::u16string::npos, !single);
    EXPECT_EQ(list.front().text, single ? u"我我我我我我" : u"窝");
  }
}

}  // namespace
}  // namespace kx
