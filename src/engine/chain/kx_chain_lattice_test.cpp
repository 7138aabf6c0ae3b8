/*
 * Runs the whole-key search on small keys, then checks the bounded insertion and the
 * word-transition terms on hand-made states. A test fills the tables of its own fixture, splits a
 * key with set_up, and then either searches or calls one helper with the context it got back. The
 * state lists stay in that context after a search, so the runner-up chains can be read beside the
 * result. Many expectations are exact sums or list orders and change with the bonuses, limits and
 * tie rules.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_lattice.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::chain_texts;
using testing::entry;
using testing::TkxChainFixture;

TExactChunkChainState chain_state(std::u16string text, std::int32_t score, bool lineage = false,
                                  std::u16string path = u"") {
  TExactChunkChainState s;
  // The path has to be copied before the next line moves text away, or the default would come from
  // a moved-from string.
  s.path = path.empty() ? text : path;
  s.text = std::move(text);
  s.score = score;
  s.segments = 1;
  s.has_anchor = true;
  s.anchor_units = 1;
  s.baseline_lineage = lineage;
  return s;
}

using ExactRows = std::vector<std::pair<std::u16string, TkxCandidate>>;

// Sets f up for key with one exact entry a listed key and runs the whole-key
// search; f.sc keeps the chain states it left.
bool search_lattice(TkxChainFixture& f, const ExactRows& exact, const std::u16string& key, TkxLatticeResult& r) {
  for (const auto& [part, row] : exact) f.provider().m_exact[part] = {row};
  return search_exact_chunk_lattice(f.set_up(key), r);
}

TEST(ChainLattice, FindsTheWholeKeyChain) {
  TkxChainFixture f;
  TkxLatticeResult r;
  ASSERT_TRUE(search_lattice(f, {{u"xihuan", entry(u"喜欢", 900)}}, u"woxihuanni", r));
  const TkxChunkChainSearchContext& sc = f.sc;
  EXPECT_EQ(r.text, u"我喜欢你");
  EXPECT_EQ(r.path, u"我\u0003喜欢\u0003你");
  // 我: 1200 + 768; 喜欢你 as the two-part option of its three syllables
  // (3378 + 1200 + 21712 + 2200 + 1600) beats 喜欢 (16196) + 你 (1968).
  EXPECT_EQ(r.score, 1968 + 30090);
  EXPECT_EQ(r.segments, 3);
  EXPECT_TRUE(r.has_anchor);
  EXPECT_EQ(r.anchor_units, 2);
  ASSERT_EQ(sc.chain_states.size(), 5u);
  ASSERT_EQ(sc.chain_states[4].size(), 1u);
  EXPECT_EQ(sc.chain_states[4][0].anchor_units, -1);
  ASSERT_FALSE(sc.chain_states[3].empty());
  EXPECT_EQ(sc.chain_states[3][0].score, 1968) << "a chunk at the key's end keeps its option score";
  EXPECT_TRUE(sc.chain_states[2].empty()) << "huan starts no chunk";
  ASSERT_EQ(sc.chain_states[1].size(), 1u) << "the two 喜欢你 chains merged";
  EXPECT_EQ(sc.chain_states[1][0].score, 30090);
  EXPECT_EQ(sc.chain_states[1][0].first_chunk_text, u"喜欢你");
}

// The syllable without a character is the last one, so no chain can reach the end of the key and
// the entry for xihuan does not help. The result keeps its missing values.
TEST(ChainLattice, AnUncoverableSyllableGivesNoChain) {
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanshu");  // shu has no function character
  TkxLatticeResult r;
  EXPECT_FALSE(search_exact_chunk_lattice(sc, r));
  EXPECT_EQ(r.text, u"");
  EXPECT_EQ(r.score, INT32_MIN);
  EXPECT_EQ(r.segments, INT32_MAX);
  EXPECT_EQ(r.anchor_units, -1);
  EXPECT_TRUE(sc.chain_states[0].empty());
}

TEST(ChainLattice, JoinTermsAlternativesAndDroppedPairs) {
  struct Case {
    const char* note;
    ExactRows exact;
    std::u16string key;
    std::u16string text;  // empty: no chain
  };
  const Case cases[] = {
      {"ren zhen de ba: 吧 is the function character of ba",
       {{u"renzhende", entry(u"认真的", 900)}},
       u"renzhendeba",
       u"认真的吧"},
      {"kuai pao de hen hao: a following 得很好 after 快跑 earns 14000",
       {{u"kuaipao", entry(u"快跑", 900)}, {u"dehenhao", entry(u"得很好", 900)}},
       u"kuaipaodehenhao",
       u"快跑得很好"},
      {"with the 得 chunk read after 书包 the pair is dropped, and no other chain exists",
       {{u"kuaipao", entry(u"书包", 900)}, {u"dehenhao", entry(u"得很好", 900)}},
       u"kuaipaodehenhao",
       u""},
  };
  // A new fixture for each case keeps the entries apart: 快跑 and 书包 share the key kuaipao.
  for (const Case& c : cases) {
    TkxChainFixture f;
    TkxLatticeResult r;
    EXPECT_EQ(search_lattice(f, c.exact, c.key, r), !c.text.empty()) << c.note;
    if (!c.text.empty()) {
      EXPECT_EQ(r.text, c.text) << c.note;
    }
  }
}

TEST(ChainLattice, DeTailAlternativeReplacesTheContextTerm) {
  // ren zhen de zuo shi: 认真的 + 做事; the alternative 认真地 scores
  // score - (-26000) + 42000 against the plain chain's score.
  TkxChainFixture f;
  TkxLatticeResult r;
  ASSERT_TRUE(search_lattice(f, {{u"renzhende", entry(u"认真的", 900)}, {u"zuoshi", entry(u"做事", 900)}},
                             u"renzhendezuoshi", r));
  EXPECT_EQ(r.text, u"认真地做事");
  EXPECT_EQ(r.path, u"认真地\u0003做事");
  // The two readings differ in text, so they do not merge and both stay at position 0. The plain
  // one carries the -26000, hence a difference of 68000 when the alternative sheds it and gains
  // 42000.
  const std::vector<TExactChunkChainState>& top = f.sc.chain_states[0];
  ASSERT_EQ(top.size(), 2u);
  EXPECT_EQ(top[1].text, u"认真的做事");
  EXPECT_EQ(top[0].score - top[1].score, 26000 + 42000);
}

TEST(ChainLattice, ContextAlternativeOfTheFollowingChain) {
  // wo yu ta men lia: after 我, the chain 于他们俩 is offered as 与他们俩
  // with 16000 (no word covers yu ta men, so 于 stands alone).
  TkxChainFixture f;
  TkxLatticeResult r;
  ASSERT_TRUE(search_lattice(f, {{u"tamenlia", entry(u"他们俩", 900)}}, u"woyutamenlia", r));
  EXPECT_EQ(r.text, u"我与他们俩");
  EXPECT_EQ(r.path, u"我\u0003与\u0003他们俩");
  // The offered text stands beside the original and does not replace it, so 16000 is the whole
  // difference between the two. The first chunk stays 我 because the rewriting touches the chain
  // after it.
  const std::vector<TExactChunkChainState>& top = f.sc.chain_states[0];
  ASSERT_GE(top.size(), 2u);
  EXPECT_EQ(top[1].text, u"我于他们俩");
  EXPECT_EQ(top[0].score - top[1].score, 16000);
  EXPECT_EQ(top[0].first_chunk_text, u"我");
}

TEST(ChainLattice, InsertionKeepsOrderMergesAndBounds) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");
  std::vector<TExactChunkChainState> list;
  insert_chain_state(sc, list, chain_state(u"", 100), 0, 3);
  EXPECT_TRUE(list.empty()) << "an empty text is ignored";
  insert_chain_state(sc, list, chain_state(u"a", 10), 0, 3);
  insert_chain_state(sc, list, chain_state(u"b", 30), 0, 3);
  insert_chain_state(sc, list, chain_state(u"c", 20), 0, 3);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"b", u"c", u"a"}));
  insert_chain_state(sc, list, chain_state(u"d", 5), 0, 3);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"b", u"c", u"a"})) << "the last one beyond the limit goes";
  // An equal text that wins takes the loser's index and is not moved.
  insert_chain_state(sc, list, chain_state(u"A", 40), 0, 3);
  // Texts are compared without regard to case, so A counts as a. Its 40 stays at index 2 behind 30
  // and 20: after such a replacement the list is no longer strictly in score order.
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"b", u"c", u"A"}));
  EXPECT_EQ(list[2].score, 40);
  insert_chain_state(sc, list, chain_state(u"C", 1), 0, 3);
  EXPECT_EQ(list[1].score, 20) << "a losing equal text changes nothing";
  // A baseline lineage replaces a non-baseline equal text and is then moved.
  insert_chain_state(sc, list, chain_state(u"c", 50, true), 0, 3);
  // The 50 rises past the 30 of b, while A keeps the last place with 40, since the move concerns
  // the replaced state alone.
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"c", u"b", u"A"}));
  // ... and a non-baseline state never replaces it.
  insert_chain_state(sc, list, chain_state(u"c", 90), 0, 3);
  EXPECT_EQ(list[0].score, 50);
}

TEST(ChainLattice, PreBeamInsertionProtectsBaselineLineage) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");
  auto& o = f.e().search_budget;
  o.m_debug_long_chain_beam_width = 2;
  o.m_debug_long_chain_prebeam_width = 4;  // retained max(2, min(12, 4)) = 4: no protection
  EXPECT_EQ(long_chain_retained_width(sc), 4);
  std::vector<TExactChunkChainState> list;
  for (int i = 0; i < 4; ++i)
    insert_chain_state(sc, list, chain_state(std::u16string(1, u'a' + i), 100 - i, i == 3), 0, 4);
  insert_chain_state(sc, list, chain_state(u"z", 1), 0, 4);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"a", u"b", u"c", u"d"}));
  // The scores of a to d are 100, 99, 98 and 97. y ties with b and lands behind it, which pushes c
  // to the last place and d out.
  insert_chain_state(sc, list, chain_state(u"y", 99), 0, 4);
  EXPECT_EQ(chain_texts(list), (std::vector<std::u16string>{u"a", u"b", u"y", u"c"}))
      << "retained equals the pre-beam: the lineage entry at the end goes";

  // Pre-beam 16 with retained 12: the last entry without lineage goes.
  TkxChainFixture g;
  TkxChunkChainSearchContext& sg = g.set_up(u"woxihuanni");
  ASSERT_EQ(long_chain_prebeam_width(sg), 16);
  ASSERT_EQ(long_chain_retained_width(sg), 12);
  std::vector<TExactChunkChainState> big;
  for (int i = 0; i < 16; ++i)
    insert_chain_state(sg, big, chain_state(u"s" + int_to_text(100 + i), 1000 - i, i == 15), 0, 16);
  // The scores run from 1000 for s100 down to 985 for s115, and the new state ties with s110 at
  // 990. It is expected ahead of it, which moves s110 to s113 to the indexes 11 to 14, so s114 is
  // the one removed.
  insert_chain_state(sg, big, chain_state(u"new", 990), 0, 16);
  ASSERT_EQ(big.size(), 16u);
  EXPECT_EQ(big[10].text, u"new");
  EXPECT_EQ(big.back().text, u"s115") << "the lineage entry at the end is protected";
  EXPECT_EQ(big[14].text, u"s113") << "the last entry without lineage went";
}

// Each row fills a beam of two with 200000 and 100000, then offers a third chain that plain score
// order would drop. A rescue needs a bonus of at least 360, at least 120 more than the edge chain
// has, and a score at most 90000 behind it. The rows sit on both sides of these limits: 419
// against 300 leads by 119 and fails, 420 passes.
TEST(ChainLattice, WordModelRescueAtTheBeamEdge) {
  struct Row {
    const char* note;
    std::int32_t position;
    std::int32_t edge_bonus, candidate_bonus, candidate_score;
    bool rescued;
  };
  const std::vector<Row> rows = {
      {"a strong transition takes the last beam place", 1, 0, 360, 20000, true},
      {"below 360", 1, 0, 359, 20000, false},
      {"not 120 above the edge", 1, 300, 419, 20000, false},
      {"120 above the edge", 1, 300, 420, 20000, true},
      {"trailing by exactly 90000", 1, 0, 500, 100000 - 90000, true},
      {"trailing by more than 90000", 1, 0, 500, 100000 - 90001, false},
      {"never at position 0", 0, 0, 500, 20000, false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // A 6-syllable key so that the transition terms apply.
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuannimen");  // wo men xi huan ni men
    // With five syllables or fewer the transition bonus is 0, and no row could be rescued.
    ASSERT_EQ(sc.syllable_count, 6);
    auto& lm = f.provider().m_lm_transition;
    // Chains from syllable 1: men + xi... two one-character words each.
    lm[u"menxi|们\u0003喜"] = row.edge_bonus;
    lm[u"menxi|门\u0003洗"] = row.candidate_bonus;
    f.e().search_budget.m_debug_long_chain_beam_width = 2;
    std::vector<TExactChunkChainState> list;
    insert_chain_state(sc, list, chain_state(u"昂昂", 200000), row.position, 0);
    insert_chain_state(sc, list, chain_state(u"们喜", 100000, false, u"们\u0003喜"), row.position, 0);
    insert_chain_state(sc, list, chain_state(u"门洗", row.candidate_score, false, u"门\u0003洗"), row.position, 0);
    ASSERT_EQ(list.size(), 2u) << row.note;
    EXPECT_EQ(list[0].text, u"昂昂") << row.note;
    EXPECT_EQ(list[1].text, row.rescued ? u"门洗" : u"们喜") << row.note;
  }
}

TEST(ChainLattice, TransitionTermsOfAPath) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuannimen");  // wo men xi huan ni men
  auto& lm = f.provider().m_lm_transition;
  lm[u"womenxihuan|我们\u0003喜欢"] = 200;
  lm[u"womenxihuanni|我们\u0003喜欢\u0003你"] = 500;
  lm[u"xihuanni|喜欢\u0003你"] = -40;
  lm[u"nimen|你\u0003们"] = 0;
  lm[u"xihuannimen|喜欢\u0003你\u0003们"] = 400;

  const TExactChunkChainState chain = chain_state(u"我们喜欢你们", 0, false, u"我们\u0003喜欢\u0003你\u0003们");
  EXPECT_EQ(chain_head_lm_bonus(sc, chain, 0), 500) << "the trigram is larger";
  EXPECT_EQ(chain_head_lm_bonus(sc, chain_state(u"喜欢你", 0, false, u"喜欢\u0003你"), 2), 0)
      << "a negative bigram alone";
  EXPECT_EQ(chain_head_lm_bonus(sc, chain, 3), 0) << "the words run past the key";

  TLongWordLmBoundaryStats stats;
  // Boundaries: 我们|喜欢 200; 喜欢|你 max(-40, 500) = 500; 你|们 max(0, 400) = 400.
  EXPECT_EQ(collect_word_lm_boundary_stats(sc, chain, 0, stats), (200 + 500 + 400) / 3);
  EXPECT_EQ(stats.boundary_count, 3);
  // This walk pairs a boundary with the word before it, so the first one has its bigram alone and
  // gives 200. chain_head_lm_bonus looks ahead to the third word and gives 500 for the same start.
  EXPECT_EQ(stats.first_bonus, 200);
  EXPECT_EQ(stats.last_bonus, 400);
  EXPECT_EQ(stats.min_bonus, 200);
  EXPECT_EQ(stats.max_bonus, 500);
  EXPECT_EQ(stats.supported_count, 3);
  EXPECT_EQ(stats.strong_count, 2);
  EXPECT_EQ(stats.trigram_count, 2);
  // The bigrams of -40 and 0 are not counted here, because the larger trigram bonus stands for
  // their boundaries.
  EXPECT_EQ(stats.zero_count, 0);

  // The call resets what the walk before left in stats. A single word has no boundary, and
  // min_bonus stays at its starting value INT32_MAX, so it means nothing while boundary_count is
  // 0.
  EXPECT_EQ(collect_word_lm_boundary_stats(sc, chain_state(u"我们", 0), 0, stats), 0);
  EXPECT_EQ(stats.min_bonus, INT32_MAX);
  EXPECT_EQ(stats.boundary_count, 0);

  // A walk that stops on an empty part keeps what it counted but no boundary count.
  EXPECT_EQ(collect_word_lm_boundary_stats(sc, chain_state(u"我们喜欢", 0, false, u"我们\u0003喜欢\u0003 "), 0, stats),
            0);
  // The third part is blank, so the walk breaks off after the 200 of its first boundary. The
  // running fields keep that value, while the boundary count and the mean stay 0.
  EXPECT_EQ(stats.boundary_count, 0);
  EXPECT_EQ(stats.supported_count, 1);
  EXPECT_EQ(stats.first_bonus, 200);

  TkxChainFixture short_key;
  TkxChunkChainSearchContext& ss = short_key.set_up(u"womenxihuan");
  // The entry fits the chain, so the expected 0 comes from the key's four syllables and not from a
  // failed lookup.
  short_key.provider().m_lm_transition[u"womenxihuan|我们\u0003喜欢"] = 200;
  EXPECT_EQ(chain_head_lm_bonus(ss, chain_state(u"我们喜欢", 0, false, u"我们\u0003喜欢"), 0), 0)
      << "five syllables or fewer";
}

TEST(ChainLattice, DebugTargetCounters) {
  TkxChainFixture f;
  f.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");
  f.e().debug.m_debug_target_recall_text = u"我喜欢你";
  TkxLatticeResult r;
  ASSERT_TRUE(search_exact_chunk_lattice(sc, r));
  // The target spans four syllables, so the counters that follow it through the whole key read 4,
  // while the pre-beam counter is expected to stay 0.
  EXPECT_EQ(f.e().debug.m_debug_target_max_generated_syllable, 4);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_generated_syllable, 4);
  EXPECT_EQ(f.e().debug.m_debug_target_max_retained_syllable, 4);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_beam_syllable, 4);
  EXPECT_EQ(f.e().debug.m_debug_target_chain_prebeam_syllable, 0);

  TkxChainFixture g;
  g.provider().m_exact[u"xihuan"] = {entry(u"喜欢", 900)};
  TkxChunkChainSearchContext& sg = g.set_up(u"woxihuanni");
  ASSERT_TRUE(search_exact_chunk_lattice(sg, r));
  EXPECT_EQ(g.e().debug.m_debug_target_max_generated_syllable, 0) << "no target, no counting";
}

}  // namespace
}  // namespace kx
