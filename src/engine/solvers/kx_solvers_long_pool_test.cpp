/*
 * Drives the whole pool through apply_long_complete_candidate_pool and checks what it does to the
 * visible list, the source indices and the engine's stored selection. The tests share one list,
 * two whole sentences around a partial one, because the partial row's place tells whether the pool
 * ran: it sinks to the end when it did and stays in the middle when a gate stopped it. The later
 * tests add chain records as seeds and a transition memo carried between runs, where the count of
 * dictionary questions matters as much as the resulting list.
 */
#include "engine/solvers/kx_solvers_long_pool.h"

#include <gtest/gtest.h>

#include <string>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/solvers/testing/kx_long_pool_fixture.h"

namespace kx {
namespace {

using testing::TkxLongPoolFixture;

// Two whole sentences around a partial one: the pool puts its sentences
// first and the partial one directly below them.
TkxCandidateList visible_rows() {
  // The third argument is the pinyin that 王小明 leaves unread, which makes this row partial.
  return {testing::rule_candidate(u"王小明去上学", 300), testing::rule_candidate(u"王小明", 200, u"qu shang xue"),
          testing::rule_candidate(u"汪晓明曲尚雪", 100)};
}

TEST(LongCompletePool, PoolSentencesLeadAndPartialRowsFollowInTheirOrder) {
  TkxLongPoolFixture fx;
  TkxCandidateList list = visible_rows();
  // One index for three rows, so the run also has to cope with an index list shorter than the
  // candidate list.
  TkxIntArray indices{7};
  apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, fx.query, fx.syllables,
                                     6);
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"王小明去上学", u"汪晓明曲尚雪", u"王小明"}));
  // The 7 stays with the first row and the rows without an index get -1, which makes both lists
  // equally long.
  EXPECT_EQ(indices, (TkxIntArray{7, -1, -1}));
  const auto& selected = fx.e().long_search.m_runtime_long_complete_pool_candidates;
  ASSERT_FALSE(selected.empty());
  EXPECT_EQ(selected[0].candidate.text, u"王小明去上学");
  EXPECT_EQ(selected[0].source_kind, lcps_visible);
  EXPECT_EQ(selected[0].seed_visible_index, 0);
  // The engine's all-single inference verifies first.
  EXPECT_EQ(selected[0].segment_path, testing::seg_path({u"王", u"小", u"明", u"去", u"上", u"学"}));
}

TEST(LongCompletePool, FailedGatesOnlyRankTheList) {
  struct Case {
    const char* note;
    // A setup may change the engine, the rows, the syllable count passed in and the number of
    // parsed syllables; each case breaks one condition and leaves the others as in the test above.
    void (*setup)(TkxLongPoolFixture&, TkxCandidateList&, std::int32_t&, std::size_t&);
  };
  const Case cases[] = {
      {"page 1",
       [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t&, std::size_t&) { fx.e().paging.m_page_index = 1; }},
      {"confirmed text", [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t&,
                            std::size_t&) { fx.e().confirmed.m_confirmed_text = u"我"; }},
      {"five syllables",
       [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t& count, std::size_t& parsed) {
         // The count and the parse shrink together, so it is the length of five that stops the
         // pool and not a disagreement between the two, which the next case covers.
         fx.syllables.pop_back();
         count = 5;
         parsed = 5;
       }},
      {"parse of another length",
       [](TkxLongPoolFixture&, TkxCandidateList&, std::int32_t&, std::size_t& parsed) { parsed = 5; }},
      {"one visible row",
       [](TkxLongPoolFixture&, TkxCandidateList& list, std::int32_t&, std::size_t&) { list.resize(1); }},
      {"forced visible top", [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t&,
                                std::size_t&) { fx.e().visible.m_has_forced_visible_top_candidate = true; }},
      {"user top",
       [](TkxLongPoolFixture&, TkxCandidateList& list, std::int32_t&, std::size_t&) { list[0].source = cs_user; }},
      {"user entry of the key",
       [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t&, std::size_t&) {
         // The row's own source stays as it was: a user entry in the dictionary for this key and
         // text is enough to protect it.
         fx.provider->m_user_entries.insert(testing::join_key({fx.query, u"王小明去上学"}));
       }},
      {"weighted base entry",
       [](TkxLongPoolFixture& fx, TkxCandidateList& list, std::int32_t&, std::size_t&) {
         // The weight and the base entry are both needed; the test after this one has the entry
         // without the weight, and there the pool runs.
         list[0].has_dict_weight = true;
         list[0].dict_weight = 10;
         fx.provider->m_base_entries.insert(testing::join_key({fx.query, u"王小明去上学"}));
       }},
      {"no dictionary",
       [](TkxLongPoolFixture& fx, TkxCandidateList&, std::int32_t&, std::size_t&) { fx.drop_provider(); }},
  };
  for (const Case& c : cases) {
    TkxLongPoolFixture fx;
    TkxCandidateList list = visible_rows();
    std::int32_t count = 6;
    std::size_t parsed = 6;
    c.setup(fx, list, count, parsed);
    // Brings the parse to the length the case asked for; for cases that leave parsed at 6 this
    // changes nothing.
    fx.syllables.resize(parsed);
    // Copied after the setup, so that rows removed or altered by the case itself do not count as
    // changes made by the pool.
    const TkxCandidateList before = list;
    TkxIntArray indices{7};
    apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, fx.query,
                                       fx.syllables, count);
    EXPECT_EQ(candidate_texts(list), candidate_texts(before)) << c.note;
    // An unchanged list could also come from a pool that ran and found the same order; the empty
    // selection rules that out.
    EXPECT_TRUE(fx.e().long_search.m_runtime_long_complete_pool_candidates.empty()) << c.note;
  }
}

TEST(LongCompletePool, BaseEntryWithoutWeightDoesNotProtectTheTop) {
  TkxLongPoolFixture fx;
  fx.provider->m_base_entries.insert(testing::join_key({fx.query, u"王小明去上学"}));
  TkxCandidateList list = visible_rows();
  TkxIntArray indices;
  apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, fx.query, fx.syllables,
                                     6);
  // Row 2 was 汪晓明曲尚雪 before the call, so finding the partial row here shows that the pool ran.
  EXPECT_EQ(list[2].text, u"王小明");
}

TEST(LongCompletePool, ChainSentencesAreSeededAndRetainedEdgeChainsStayOutOfTheShadow) {
  TkxLongPoolFixture fx;
  TkxLongChainRuntimeCandidate chain;
  chain.text = u"汪小明去上学";
  chain.rank = 1;
  // Larger than a 32-bit score can hold; the record below must show 2147483647, the value clamped
  // and not wrapped.
  chain.second_stage_score = 5000000000LL;
  fx.e().long_search.m_runtime_long_chain_candidates = {chain};
  TkxLongChainRuntimeCandidate edge_chain;
  edge_chain.text = u"王小明去上学";
  edge_chain.rank = 2;
  // One retained edge is what sets this chain apart, and the three checks at the end of the test
  // depend on it.
  edge_chain.retained_exact_edge_count = 1;
  fx.e().long_search.m_runtime_long_chain_candidates.push_back(edge_chain);
  TkxCandidateList list = visible_rows();
  TkxIntArray indices;
  apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, fx.query, fx.syllables,
                                     6);
  const auto& selected = fx.e().long_search.m_runtime_long_complete_pool_candidates;
  bool chain_seen = false;
  for (const auto& r : selected)
    if (r.candidate.text == u"汪小明去上学") {
      chain_seen = true;
      EXPECT_EQ(r.source_kind, lcps_chain);
      EXPECT_EQ(r.candidate.score, 2147483647);
      EXPECT_EQ(r.seed_rank, 1);
    }
  EXPECT_TRUE(chain_seen);
  // The leading space is ignored. The chain without retained edges and a text that no chain has
  // both give false.
  EXPECT_TRUE(is_retained_edge_chain_text(TkxLongSearchServices(TkxPassReach(fx.e())), u" 王小明去上学"));
  EXPECT_FALSE(is_retained_edge_chain_text(TkxLongSearchServices(TkxPassReach(fx.e())), u"汪小明去上学"));
  EXPECT_FALSE(is_retained_edge_chain_text(TkxLongSearchServices(TkxPassReach(fx.e())), u"别的"));
}

// The transition values carried from one key to the next: a key asks the
// dictionary none that the key before asked and gets the list it gets
// without them, and what is kept after a run is that run's questions alone.
TEST(LongCompletePool, CarriedTransitionsAreNotAskedAgainAndChangeNothing) {
  // Two engines alike: one runs the pool on a memo of its own each time, the
  // other on one memo carried from run to run.
  TkxLongPoolFixture plain_fx;
  TkxLongPoolFixture carried_fx;
  // Both engines need the same answers, or a difference between the lists could come from the stub
  // and not from the memo.
  for (TkxLongPoolFixture* fx : {&plain_fx, &carried_fx}) {
    fx->provider->m_lm_transition[testing::join_key({u"xiaoming", u"小\u0003明"})] = 400;
    fx->provider->m_path_bonus[testing::join_key({u"qushang", u"去\u0003上"})] = 500;
    fx->provider->m_exact[u"xuan"] = {testing::exact_entry(u"选", 900), testing::exact_entry(u"宣", 500)};
    fx->provider->m_exact[u"shangxuan"] = {testing::exact_entry(u"上选", 300)};
  }
  struct Run {
    TkxCandidateList list;
    TkxIntArray indices{7};
    std::size_t asked = 0;
  };
  const auto run = [](TkxLongPoolFixture& fx, const std::vector<TkxPinyinSyllable>& syllables,
                      TkxLongPoolTransitions* carried) {
    Run r;
    // The rows have to fit the key, so the run on the other last syllable gets sentences ending in
    // 选 and 宣.
    r.list = syllables.back().text == u"xue" ? visible_rows()
                                             : TkxCandidateList{testing::rule_candidate(u"王小明去上选", 300),
                                                                testing::rule_candidate(u"汪晓明曲尚宣", 100)};
    // Set back for each run, so that asked counts the questions of this run alone.
    fx.pool_provider->m_transition_calls = 0;
    std::u16string query;
    for (const TkxPinyinSyllable& s : syllables) query += s.text;
    apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), r.list, r.indices, query, syllables,
                                       6, carried);
    r.asked = fx.pool_provider->m_transition_calls;
    return r;
  };
  // Copied before any run; the second key differs from it in the last syllable and nowhere else.
  const std::vector<TkxPinyinSyllable> same = plain_fx.syllables;
  std::vector<TkxPinyinSyllable> other = same;
  other.back().text = u"xuan";

  TkxLongPoolTransitions carried;
  // The null memo gives the baseline in questions and in rows that the carried runs are held
  // against.
  const Run plain = run(plain_fx, same, nullptr);
  const Run first = run(carried_fx, same, &carried);
  const Run again = run(carried_fx, same, &carried);
  ASSERT_GT(plain.asked, 0u);
  // An empty memo saves nothing on the first run; the same key asked again finds every answer in
  // it and asks 0.
  EXPECT_EQ(first.asked, plain.asked);
  EXPECT_EQ(again.asked, 0u);
  for (const Run* r : {&first, &again}) {
    EXPECT_EQ(candidate_texts(r->list), candidate_texts(plain.list));
    EXPECT_EQ(r->indices, plain.indices);
  }

  // Another last syllable: only the questions that name it are new, and the
  // memo keeps this run's questions, as a run on an empty memo would, but for
  // those of the lattice layers it took from the run before (nothing of older
  // runs piles up).
  const Run other_plain = run(plain_fx, other, nullptr);
  const Run other_carried = run(carried_fx, other, &carried);
  EXPECT_EQ(candidate_texts(other_carried.list), candidate_texts(other_plain.list));
  EXPECT_EQ(other_carried.indices, other_plain.indices);
  // Some questions are new because of xuan, but those about the unchanged syllables before it are
  // answered from the memo.
  EXPECT_GT(other_carried.asked, 0u);
  EXPECT_LT(other_carried.asked, other_plain.asked);
  // A run on an empty memo records all the questions of this key, which gives the size to compare
  // the carried memo with.
  TkxLongPoolTransitions fresh;
  run(plain_fx, other, &fresh);
  EXPECT_GT(carried.memo.size(), 0u);
  EXPECT_LT(carried.memo.size(), fresh.memo.size());
  // What the run before left has been used up or dropped by the end of a run, so the memo cannot
  // grow from key to key.
  EXPECT_EQ(carried.previous.size(), 0u);
}

TEST(LongCompletePool, DebugModeWritesStageMarkersOnly) {
  TkxLongPoolFixture fx;
  TkxCandidateList list = visible_rows();
  TkxIntArray indices;
  apply_long_complete_candidate_pool(TkxLongSearchServices(TkxPassReach(fx.e())), list, indices, fx.query, fx.syllables,
                                     6);
  EXPECT_TRUE(fx.e().last_lookup.m_last_lookup_debug_extra.empty());
}

}  // namespace
}  // namespace kx
