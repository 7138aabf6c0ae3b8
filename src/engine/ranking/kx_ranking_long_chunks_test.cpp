/*
 * Google Test cases for the long-sentence passes and their scores. The list tests fill a display
 * fixture with rows and a few exact entries, run one pass through the ranking services and compare
 * the order of the texts. With so few entries, the chunk sums can be worked out by hand.
 */
#include "engine/ranking/kx_ranking_long_chunks.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

TkxStringArray chars_of(std::initializer_list<const char16_t*> chars) {
  TkxStringArray out;
  for (const char16_t* c : chars) out.emplace_back(c);
  return out;
}

TEST(DisplayLongChunks, ATailRewriteIsNoParticleSwap) {
  const TkxStringArray top = chars_of({u"我", u"们", u"走", u"了", u"的"});
  struct Case {
    const char* note;
    TkxStringArray best;
    bool rewrite;
  };
  const Case cases[] = {
      {"的 for 地 at the end", chars_of({u"我", u"们", u"走", u"了", u"地"}), false},
      {"another last character", chars_of({u"我", u"们", u"走", u"了", u"吗"}), true},
      {"a change before a final particle", chars_of({u"我", u"们", u"走", u"啦", u"的"}), false},
      {"a change earlier on", chars_of({u"我", u"门", u"走", u"了", u"吗"}), false},
      {"no change", top, false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_tail_rewrite(top, c.best), c.rewrite) << c.note;
  EXPECT_FALSE(is_tail_rewrite(chars_of({u"你", u"好", u"吗"}), chars_of({u"你", u"好", u"妈"})));
  // The second last character changes before 书, which is no final particle, so this counts as a
  // rewrite.
  EXPECT_TRUE(is_tail_rewrite(chars_of({u"你", u"好", u"书"}), chars_of({u"你", u"号", u"书"})));
}

// wo xi huan chi fan le.
TEST(DisplayLongChunks, MoreExactWordsTakeTheTopWhenTheyAlsoScore6000More) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500)};
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 500)};
  f.query(u"woxihuanchifanle", {rule_candidate(u"我洗欢吃饭了", 900), rule_candidate(u"我喜欢吃饭了", 800)});
  // 洗欢 has no entry, so just 吃饭 counts: 4 * 500 = 2000 for weight and 2500 * 2 * 2 = 10000 for
  // length.
  const TkxChunkScore top = exact_chunk_score(TkxPassReach(f.e()).ranking_services(), f.frame,
                                              chars_of({u"我", u"洗", u"欢", u"吃", u"饭", u"了"}));
  EXPECT_EQ(top.covered, 2);
  EXPECT_EQ(top.score, 2000 + 10000);
  // The rival reaches 24000 over four syllables, although its own score is 100 lower.
  promote_better_chunked_long_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  // Two more syllables covered and 12000 more: it takes the top.
  EXPECT_EQ(f.texts().front(), u"我喜欢吃饭了");
}

TEST(DisplayLongChunks, CompleteSentencesAreKeptBeforeTheFirstAlignedPartial) {
  TkxDisplayFixture f(false);
  // Round one moves 我喜欢吃饭 from row 2 to row 0. The first partial is then at row 1, where round two
  // puts 我洗欢吃饭 from row 3.
  f.query(u"woxihuanchifan", {rule_candidate(u"我喜欢", 900, u"chifan"), rule_candidate(u"我", 800, u"xihuanchifan"),
                              rule_candidate(u"我喜欢吃饭", 700), rule_candidate(u"我洗欢吃饭", 600)});
  keep_complete_candidates_before_partials(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我喜欢吃饭", u"我洗欢吃饭", u"我喜欢", u"我"}));
}

TEST(DisplayLongChunks, ABetterCoveredSentenceMovesAheadOfTheFirstAlternativeOnly) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500)};
  f.query(u"woxihuanchifanle", {rule_candidate(u"我洗欢吃饭了", 900), rule_candidate(u"我洗欢吃放了", 800),
                                rule_candidate(u"我喜欢吃饭了", 700)});
  // 喜欢 gives row 2 a cover of 4 * 2 * 500 + 2200 * 4 = 12800 against 0 for row 1, above the 6000
  // needed. The top also scores 0 yet keeps its place.
  promote_span_covered_complete_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"我洗欢吃饭了", u"我喜欢吃饭了", u"我洗欢吃放了"}));
}

TEST(DisplayLongChunks, AHeavierSentenceLeadsUnlessTheTopIsTheUsers) {
  struct Case {
    const char* note;
    TkxCandidate top;
    std::int32_t rival;
    bool moved;
  };
  // The margin is inclusive: 1000 + 12000 = 13000 is enough. A user top stays even against 90000.
  const Case cases[] = {
      {"12000 heavier", rule_candidate(u"我洗欢吃饭了", 1000), 13000, true},
      {"11999 heavier", rule_candidate(u"我洗欢吃饭了", 1000), 12999, false},
      {"a user top", user_candidate(u"我洗欢吃饭了", 1000), 90000, false},
  };
  for (const Case& c : cases) {
    TkxDisplayFixture f(true);
    f.query(u"woxihuanchifanle", {c.top, rule_candidate(u"我喜欢吃饭了", c.rival)});
    promote_head_score_leader(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), c.moved ? u"我喜欢吃饭了" : u"我洗欢吃饭了") << c.note;
    // The note must appear exactly when the row moves. The search text ends at "gain=", so the
    // figure itself is not compared.
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info.find(u" vhscore=[idx=1 gain=") != std::u16string::npos,
              c.moved)
        << c.note;
  }
}

}  // namespace
}  // namespace kx
