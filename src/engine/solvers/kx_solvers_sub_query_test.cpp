/*
 * Runs the whole sub-query solver on a small in-memory dictionary and judges it by the candidate
 * list, the found flag and the debug notes. A run fills the provider first, then sets up a context
 * for the key, and then lets the solver change the list in place. The tests cover the placing of a
 * sentence, the conditions under which the list must stay as it was, the time budget, and the
 * bonus per span length.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/chain/testing/kx_chain_fixture.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "platform/kx_clock.h"

#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/solvers/kx_solvers_sub_query.h"

namespace kx {
namespace {

using testing::entry;
using testing::TkxLookupFixture;

// wo men xi huan chi ping guo he xiang jiao
const std::u16string kTen = u"womenxihuanchipingguohexiangjiao";
// One character for each of the ten syllables of kTen.
const std::u16string kSentence = u"我们喜欢吃苹果和香蕉";

// The two-syllable words weigh 2000 and the single characters about half of that. For xiang and
// jiao the single characters are 想 and 叫, so the expected sentence needs 香蕉 to be found as a word.
std::map<std::u16string, TkxCandidateList> sentence_rows() {
  return {
      {u"women", {entry(u"我们", 2000)}},     {u"xihuan", {entry(u"喜欢", 2000)}}, {u"pingguo", {entry(u"苹果", 2000)}},
      {u"xiangjiao", {entry(u"香蕉", 2000)}}, {u"chi", {entry(u"吃", 1000)}},      {u"he", {entry(u"和", 1000)}},
      {u"wo", {entry(u"我", 900)}},           {u"men", {entry(u"们", 900)}},       {u"xi", {entry(u"喜", 900)}},
      {u"huan", {entry(u"欢", 900)}},         {u"ping", {entry(u"平", 900)}},      {u"guo", {entry(u"果", 900)}},
      {u"xiang", {entry(u"想", 900)}},        {u"jiao", {entry(u"叫", 900)}},
  };
}

// Keeps the fixture alive after the run, so a test can still read the notes and segment paths from
// its engine.
struct SolverRun {
  explicit SolverRun(bool debug = true) : f(debug) { f.provider->m_exact = sentence_rows(); }
  bool run(const std::u16string& key, TkxCandidateList& list) {
    TkxCandidateBuildContext& ctx = f.set_up(key);
    bool found = false;
    ensure_best_subquery_sentence_candidate_visible(ctx, list, found);
    return found;
  }
  std::u16string notes() { return f.e().last_lookup.m_last_full_path_debug_info; }
  TkxLookupFixture f;
};

TEST(SubquerySolver, PlacesTheSentenceOfALongQuery) {
  SolverRun r;
  // A partial row: it covers the first two syllables and carries the remaining pinyin. Its 5000 is
  // the top score the sentence must beat.
  TkxCandidateList list = {rule_candidate(u"我们", 5000, u"xihuanchipingguohexiangjiao")};
  ASSERT_TRUE(r.run(kTen, list)) << u8(r.notes());
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].text, kSentence) << u8(r.notes());
  EXPECT_GE(list[0].score, 5000 + 4096);
  EXPECT_FALSE(get_candidate_segment_path(r.f.e(), list[0], -1).empty());

  // Run again on its own result: the sentence is already first.
  const TkxCandidateList before = list;
  // A rerun must not lift the sentence by another 4096 or insert it twice.
  ASSERT_TRUE(r.run(kTen, list));
  EXPECT_TRUE(testing::same_candidate_rows(list, before));
}

TEST(SubquerySolver, GatesLeaveTheListAlone) {
  struct Row {
    const char* note;
    std::u16string key;
    std::function<void(TkxEngineState&)> prepare;
    bool empty_list = false;
  };
  // Each row upsets one condition for a search: the length, the key, the list, the engine flag or
  // the provider. Nine syllables is one short of a query that is solved.
  const std::vector<Row> rows = {
      {"nine syllables", u"womenxihuanchipingguoxiangjiao", nullptr},
      {"a key that is not full pinyin", kTen + u"x", nullptr},
      {"an empty list", kTen, nullptr, true},
      {"while the chunk oracle builds", kTen,
       [](TkxEngineState& e) { e.long_search.m_disable_subspan_standalone_oracle = 1; }},
      {"without a provider", kTen, [](TkxEngineState& e) { detach_dictionary_provider(e); }},
  };
  for (const Row& row : rows) {
    SolverRun r(false);
    TkxCandidateBuildContext& ctx = r.f.set_up(row.key);
    // Runs after the set-up, so the change reaches the engine state the solver will read. Rows
    // with nullptr hold an empty function and are skipped.
    if (row.prepare) row.prepare(r.f.e());
    TkxCandidateList list;
    if (!row.empty_list) list = {rule_candidate(u"我们", 5000, u"x")};
    const TkxCandidateList before = list;
    bool found = false;
    ensure_best_subquery_sentence_candidate_visible(ctx, list, found);
    EXPECT_FALSE(found) << row.note;
    EXPECT_TRUE(testing::same_candidate_rows(list, before)) << row.note;
  }
}

// Every reading of the clock is a second later than the one before.
class TkxRacingClock final : public IkxClock {
 public:
  // The counter is mutable because the interface makes this method const. Two readings lie at
  // least 1000 ms apart, far beyond the base of 288 ms for ten syllables.
  std::uint64_t now_ms() const override { return m_now += 1000; }

 private:
  mutable std::uint64_t m_now = 1000;
};

TEST(SubquerySolver, WallClockBudgetOnlyForIncrementalCompositions) {
  // Key, budget mode and clock are the same in both rounds, so the incremental flag alone accounts
  // for the different outcome.
  for (const bool incremental : {false, true}) {
    SolverRun r;
    // A strict sentence would be placed before any budget check: drop the
    // span words so that only the position search can find a sentence.
    TkxCandidateBuildContext& ctx = r.f.set_up(kTen);
    r.f.e().search_budget.m_search_budget_mode = sbm_wall_clock;
    r.f.e().composition.m_composition_built_incrementally = incremental;
    TkxCandidateList list = {rule_candidate(u"我们", 5000, u"x")};
    bool found = false;
    TkxRacingClock clock;
    // The current clock points at a local object, so it is reset right after the call, before any
    // expectation and before the object goes out of scope.
    set_current_clock(&clock);
    ensure_best_subquery_sentence_candidate_visible(ctx, list, found);
    set_current_clock(nullptr);
    const std::u16string notes = r.notes();
    if (incremental) {
      EXPECT_FALSE(found) << u8(notes);
      // The budget note without the miss note shows that time ended the search, not a completed
      // search without a result.
      EXPECT_NE(notes.find(u" tss_budget=[mode="), std::u16string::npos) << u8(notes);
      EXPECT_EQ(notes.find(u" tss=[miss]"), std::u16string::npos) << u8(notes);
      EXPECT_EQ(list.size(), 1u);
    } else {
      EXPECT_TRUE(found) << u8(notes);
      EXPECT_EQ(list.front().text, kSentence) << u8(notes);
    }
  }
}

TEST(SubquerySolver, SpanLengthBonus) {
  // Columns are length, segments and bonus. Up to three syllables the segment count changes
  // nothing; from four on, two segments earn more than one, such as 11400 against 9000.
  const std::vector<std::array<std::int32_t, 3>> rows = {{0, 1, 0},     {1, 1, 1200},  {1, 2, 1200}, {2, 1, 4800},
                                                         {3, 1, 10800}, {3, 2, 10800}, {4, 1, 9000}, {4, 2, 11400},
                                                         {5, 1, 7200},  {5, 2, 12000}};
  for (const auto& [len, segments, bonus] : rows)
    EXPECT_EQ(subquery_span_length_bonus(len, segments), bonus) << len << " " << segments;
}

}  // namespace
}  // namespace kx
