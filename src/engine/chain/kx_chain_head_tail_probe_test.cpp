/*
 * Checks which head and tail the probe joins and the exact score it gives them, using keys of
 * seven, six and two syllables. Dictionary lists are filled per case, and list order matters
 * because the probe takes the first entry that qualifies. A separate table covers the check that a
 * span path tiles its syllables and contains a listed word, which the probe applies to span solver
 * results.
 */
#include <gtest/gtest.h>

#include "engine/chain/kx_chain_head_tail_probe.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::scored;
using testing::TkxChainFixture;

// wo men xi huan chi fan ma: a six-syllable head and a particle tail.
const std::u16string kProbeKey = u"womenxihuanchifanma";
// The first six syllables of kProbeKey, which is the head key the probe forms for a one-syllable
// tail.
const std::u16string kHeadKey = u"womenxihuanchifan";

TEST(ChainHeadTailProbe, HeadWordWithAParticleTail) {
  struct Row {
    const char* note;
    bool traditional;
    TkxCandidateList head;
    TkxCandidateList tail;
    std::u16string path;  // empty: no chain
    std::int32_t score;
  };
  // The score and the flagged weight disagree on purpose. Its row expects 92400, which needs a
  // head weight of 5000; using 1000 would give 88400.
  TkxCandidate low_dict = scored(u"我们喜欢吃饭", 5000);
  low_dict.has_dict_weight = true;
  low_dict.dict_weight = 1000;
  // 92400 is 5000 for the head, 2400 for an unlisted particle, 2300 * 36 for six syllables and
  // 2200. In the last row the text has five characters under a six-syllable key, so its length
  // rules it out despite its weight.
  const std::vector<Row> rows = {
      {"particle tail without an entry", false, {entry(u"我们喜欢吃饭", 5000)}, {}, u"我们喜欢吃饭\u0003吗", 92400},
      {"traditional particle", true, {entry(u"我們喜歡吃飯", 5000)}, {}, u"我們喜歡吃飯\u0003嗎", 92400},
      {"a listed particle raises the tail",
       false,
       {entry(u"我们喜欢吃饭", 5000)},
       {entry(u"吗", 2000)},
       u"我们喜欢吃饭\u0003吗",
       5000 + 3200 + 82800 + 2200},
      {"a head with a comment is skipped",
       false,
       {entry(u"我们喜欢吃饭", 9000, u"wo"), entry(u"我门喜欢吃饭", 5000)},
       {},
       u"我门喜欢吃饭\u0003吗",
       92400},
      {"peak weight 599 is skipped, 600 taken",
       false,
       {entry(u"我们喜欢吃饭", 599), entry(u"我门喜欢吃饭", 600)},
       {},
       u"我门喜欢吃饭\u0003吗",
       600 + 2400 + 82800 + 2200},
      {"a lower flagged weight keeps the score as peak", false, {low_dict}, {}, u"我们喜欢吃饭\u0003吗", 92400},
      {"a head of other length is no head", false, {entry(u"我们喜欢吃", 5000)}, {}, u"", 0},
  };
  for (const Row& row : rows) {
    TkxChainFixture f(false, row.traditional);
    f.provider().m_exact[kHeadKey] = row.head;
    // Most rows store an empty list here, so the particle has to come from the language rules and
    // not from the dictionary.
    f.provider().m_exact[u"ma"] = row.tail;
    TkxChunkChainSearchContext& sc = f.set_up(kProbeKey);
    // The expected head length and scores rest on this split into seven syllables, so a different
    // segmentation stops the test here.
    ASSERT_EQ(sc.syllable_count, 7);
    TExactChunkChainState state;
    state.text = u"#";
    const bool found = build_head_tail_probe_chain(sc, state);
    EXPECT_EQ(found, !row.path.empty()) << row.note;
    if (!found) continue;
    EXPECT_EQ(state.path, row.path) << row.note;
    EXPECT_EQ(state.score, row.score) << row.note;
    EXPECT_EQ(state.segments, 2) << row.note;
    EXPECT_TRUE(state.has_anchor) << row.note;
    EXPECT_EQ(state.anchor_units, 6) << row.note;
    EXPECT_EQ(state.first_chunk_query_key, kHeadKey) << row.note;
  }
}

TEST(ChainHeadTailProbe, WordTailsAndTheirLength) {
  // wo men xi huan chi fan: a four-syllable head and a two-syllable word
  // tail, or a three-syllable head and a three-syllable tail.
  TkxChainFixture f;
  // Nothing is listed under the five-syllable head "womenxihuanchi", so the one-syllable tail
  // fails and the probe moves on to this split.
  f.provider().m_exact[u"womenxihuan"] = {entry(u"我们喜欢", 1000)};
  f.provider().m_exact[u"chifan"] = {entry(u"吃饭", 800)};
  TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
  TExactChunkChainState state;
  ASSERT_TRUE(build_head_tail_probe_chain(sc, state));
  EXPECT_EQ(state.path, u"我们喜欢\u0003吃饭");
  // 8000 is the length bonus of a two-syllable tail word; the total is 48800.
  EXPECT_EQ(state.score, 1000 + 800 + 8000 + 2300 * 16 + 2200);
  // The two-syllable tail adds no anchor, so the 4 comes from the head.
  EXPECT_EQ(state.anchor_units, 4);

  // A second fixture is needed: with "womenxihuan" still listed, the shorter tail would be reached
  // first and the three-syllable tail would not be tried.
  TkxChainFixture g;
  g.provider().m_exact[u"womenxi"] = {entry(u"我们喜", 1000)};
  g.provider().m_exact[u"huanchifan"] = {entry(u"还吃饭", 700)};
  TkxChunkChainSearchContext& sg = g.set_up(u"womenxihuanchifan");
  ASSERT_TRUE(build_head_tail_probe_chain(sg, state));
  EXPECT_EQ(state.path, u"我们喜\u0003还吃饭");
  // A three-syllable tail word earns 18000, which makes 42600 in total.
  EXPECT_EQ(state.score, 1000 + 700 + 18000 + 2300 * 9 + 2200);
  EXPECT_EQ(state.segments, 2);
}

TEST(ChainHeadTailProbe, ExactPieceOfASpanPath) {
  struct Row {
    const char* note;
    std::u16string path;
    bool expected;
  };
  const std::vector<Row> rows = {
      {"pieces tile the span with an exact word", u"我们\u0003喜\u0003欢", true},
      {"single characters never count", u"我\u0003们\u0003喜\u0003欢", false},
      {"a word that is not among the entries", u"我门\u0003喜欢", false},
      {"pieces short of the span", u"我们\u0003喜", false},
      {"pieces past the span", u"我们\u0003喜欢\u0003吃", false},
      {"a blank piece", u"我们\u0003 \u0003喜欢", false},
      {"an empty path", u"", false},
  };
  for (const Row& row : rows) {
    TkxChainFixture f;
    // This is the one listed word, so a true result can only come from a piece 我们 placed on the
    // first two syllables.
    f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
    TkxChunkChainSearchContext& sc = f.set_up(u"womenxihuanchifan");
    // The span covers four of the six syllables. A piece 吃 therefore runs past the span even
    // though the key has a syllable for it.
    EXPECT_EQ(span_path_has_exact_piece(sc, 0, 4, row.path), row.expected) << row.note;
  }
}

TEST(ChainHeadTailProbe, NeedsAProviderAndThreeSyllables) {
  TkxChainFixture f;
  // The whole key is a listed word, so the refusal below comes from the length alone: two
  // syllables leave no room for a head of two and a tail.
  f.provider().m_exact[u"women"] = {entry(u"我们", 900)};
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  TExactChunkChainState state;
  EXPECT_FALSE(build_head_tail_probe_chain(sc, state));
  EXPECT_TRUE(state.text.empty());
  // The scores expected in the other tests count on weight() giving back the number passed to
  // entry().
  EXPECT_EQ(entry(u"我", 700).weight(), 700);
}

}  // namespace
}  // namespace kx
