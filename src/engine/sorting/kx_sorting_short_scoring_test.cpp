/*
 * Checks the scoring and order passes on small hand-made lists, each test taking a provider and a
 * build context from the short-query fixture. The usual path is to stock the provider, call fx.key
 * for the typed letters, run one pass on a list and compare scores or the joined texts. The narrow
 * passes get facts and services drawn from the context, and their answer is checked along with the
 * list, while the others take the context itself. In the joined texts a bar separates rows and a
 * slash precedes the comment of a partial.
 */
#include "common/kx_gcc_workarounds.h"
#include "engine/core/kx_engine_state.h"
#include "engine/sorting/kx_sorting_short_scoring.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::texts;
using testing::TkxShortQueryFixture;

// One list holds each kind of row, so a single call shows which lose points and which go. 妮好 is
// registered as a base entry as well, yet it is removed: being a user word outweighs being in the
// base. 你 stays because its comment hao makes it a partial, and falls from 700 to 400.
TEST(LookupShortScoring, CandidatePenalties) {
  TkxShortQueryFixture fx;
  auto& p = *fx.provider;
  p.m_penalties[join_key({u"nihao", u"你好"})] = 300;  // a base entry
  p.m_penalties[join_key({u"nihao", u"拟好"})] = 300;  // neither base nor user
  p.m_penalties[join_key({u"nihao", u"妮好"})] = 300;  // a user word
  p.m_penalties[join_key({u"nihao", u"你"})] = 300;    // a partial
  p.m_base_entries.insert(join_key({u"nihao", u"你好"}));
  p.m_base_entries.insert(join_key({u"nihao", u"妮好"}));
  TkxCandidateList list = {rule_candidate(u"你好", 1000), rule_candidate(u"拟好", 900),
                           user_candidate(u"妮好", 800),  rule_candidate(u"你", 700, u"hao"),
                           rule_candidate(u"", 600),      rule_candidate(u"泥好", 500)};
  EXPECT_TRUE(apply_candidate_penalties(pass_services(fx.key(u"nihao")), u"nihao", list));
  EXPECT_EQ(texts(list), "你好|你/hao|泥好");
  EXPECT_EQ(list[0].score, 700);
  EXPECT_EQ(list[1].score, 400);
  EXPECT_EQ(list[2].score, 500);

  // The key is empty here, so 拟好 survives although its penalty is still stored for nihao.
  TkxCandidateList unchanged = {rule_candidate(u"拟好", 900)};
  EXPECT_FALSE(apply_candidate_penalties(pass_services(fx.ctx), u"", unchanged));
  EXPECT_EQ(unchanged.size(), 1u);
  // Nothing penalised and every row with text: the list is as it was.
  TkxCandidateList clean = {rule_candidate(u"泥好", 500), rule_candidate(u"呢", 400, u"hao")};
  EXPECT_FALSE(apply_candidate_penalties(pass_services(fx.ctx), u"nihao", clean));
  EXPECT_EQ(texts(clean), "泥好|呢/hao");
  // A row without text goes even when nothing is penalised.
  TkxCandidateList blank = {rule_candidate(u"泥好", 500), rule_candidate(u"", 400)};
  EXPECT_TRUE(apply_candidate_penalties(pass_services(fx.ctx), u"nihao", blank));
  EXPECT_EQ(texts(blank), "泥好");
  // Without a provider the pass changes nothing.
  TkxPassServices none;
  // A row without text would go if a provider were present, so its survival shows that the pass
  // leaves before any clean-up.
  TkxCandidateList kept = {rule_candidate(u"", 600)};
  EXPECT_FALSE(apply_candidate_penalties(none, u"nihao", kept));
  EXPECT_EQ(kept.size(), 1u);
}

// The words are stocked under women, the confirmed wo followed by the typed men, and the query is
// men alone. Of the four entries only the user word 我们 yields a row: the other 我们 is no user word,
// 我 leaves no remainder, and 窝们 does not begin with the confirmed 我.
TEST(LookupShortScoring, ConfirmedPrefixUserContinuations) {
  TkxShortQueryFixture fx;
  TkxConfirmedSegment s;
  s.text = u"我";
  s.pinyin = u"wo";
  fx.e().confirmed.m_confirmed_segments.push_back(s);
  KX_GCC12_BOGUS_RESTRICT_BEGIN
  fx.e().confirmed.m_confirmed_text = u"我";
  KX_GCC12_BOGUS_RESTRICT_END
  fx.lookup(u"women", {user_candidate(u"我们", 1000), rule_candidate(u"我们", 5000), user_candidate(u"我", 900),
                       user_candidate(u"窝们", 800)});
  auto& ctx = fx.key(u"men");
  TkxCandidateList list = {fake_candidate(u"门", 700)};
  add_confirmed_prefix_user_continuations(ctx, list);
  ASSERT_EQ(texts(list), "门|们");
  EXPECT_EQ(list[1].source, cs_user);
  // The stored 1000 gains 480 on the way to the continuation.
  EXPECT_EQ(list[1].score, 1480);
  EXPECT_FALSE(list[1].has_dict_weight);

  // An entry that is already there becomes the user continuation.
  list = {rule_candidate(u"们", 2000, u"x"), fake_candidate(u"门", 700)};
  // A dictionary weight is planted so that the checks below can show it being wiped when the row
  // turns into a user row.
  list[0].has_dict_weight = true;
  list[0].dict_weight = 2000;
  add_confirmed_prefix_user_continuations(ctx, list);
  ASSERT_EQ(texts(list), "们|门");
  // The row keeps its own 2000, which is above the 1480 a new row gets. Its comment x is gone too,
  // as the joined text shows.
  EXPECT_EQ(list[0].score, 2000);
  EXPECT_EQ(list[0].source, cs_user);
  EXPECT_FALSE(list[0].has_dict_weight);
  EXPECT_EQ(list[0].dict_weight, 0);

  // Nothing without confirmed text.
  fx.e().confirmed.m_confirmed_text.clear();
  // Only the joined text was cleared and the segment 我 is still stored, so the text alone decides
  // whether the pass works.
  list = {fake_candidate(u"门", 700)};
  add_confirmed_prefix_user_continuations(ctx, list);
  EXPECT_EQ(list.size(), 1u);
}

// The expected changes are written as sums so that a failing row points at the term that moved.
// The first term is 36 a character, capped at the syllable count: 我们走路了吗 has six characters over
// four syllables and gets 144, not 216. Rows also depend on their neighbours: the partial 我们/zoulu
// loses 980 beside the weighted 我们走路, but 800 where the longest weighted word is 我们走.
TEST(LookupShortScoring, ShapeScoresByLength) {
  struct Row {
    TkxCandidate candidate;
    std::int32_t delta;
  };
  struct Case {
    std::u16string composition;
    std::vector<Row> rows;
  } cases[] = {
      {u"womenzoulu",
       {
           {fake_candidate(u"我们走路", 800), 144 + 220 + 260 + 580 + 180},
           {rule_candidate(u"我们走录", 0), 144 + 220 + 260 - 540},
           {fake_candidate(u"窝们走路", 400), 144 + 220 + 260 - 4200 + 580 + 40},
           {fake_candidate(u"我们走", 600), 108 + 220 + 80 + 176 + 48},
           {rule_candidate(u"我们走路了吗", 0), 144 + 220 - 180 - (360 + 5200)},
           {rule_candidate(u"我", 0), -520},
           {rule_candidate(u"我们", 0, u"zoulu"), -620 - 180 - 180},
           {rule_candidate(u"我", 0, u"menzoulu"), -620 - 180 - 360},
       }},
      // No full-length weighted word, a weighted one a character short.
      {u"womenzoulu",
       {
           {fake_candidate(u"我们走", 600), 108 + 220 + 80 + 176 + 48},
           {rule_candidate(u"我们走录", 0), 144 + 220 + 260 - 48},
           {rule_candidate(u"我们", 0, u"zoulu"), -620 - 180},
       }},
      {u"womenzoululu",
       {
           {fake_candidate(u"我们走路路", 500), 180 + 220 + 260 + 360 + 84},
           {fake_candidate(u"我们走路", 730), 144 + 220 + 80 + 96 + 72},
       }},
      // Two syllables: only the length bonus.
      {u"nihao",
       {
           {fake_candidate(u"你好", 800), 72 + 220},
           {rule_candidate(u"你", 0), 0},
           {rule_candidate(u"你", 0, u"hao"), -620},
       }},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    auto& ctx = fx.key(c.composition);
    TkxCandidateList list;
    for (const Row& r : c.rows) list.push_back(r.candidate);
    EXPECT_TRUE(shape_scores_by_length(lookup_facts(ctx), pass_services(ctx), list)) << u8(c.composition);
    // Rows are matched by position, which relies on the pass neither reordering nor dropping
    // entries.
    for (std::size_t i = 0; i < list.size(); ++i)
      EXPECT_EQ(list[i].score - c.rows[i].candidate.score, c.rows[i].delta)
          << u8(c.composition) << " " << u8(list[i].text) << "/" << u8(list[i].comment);
  }

  // One syllable, or no complete multi-character entry: unchanged.
  TkxShortQueryFixture fx;
  TkxCandidateList list = {rule_candidate(u"你", 100), rule_candidate(u"你", 100, u"hao")};
  auto& two = fx.key(u"nihao");
  EXPECT_FALSE(shape_scores_by_length(lookup_facts(two), pass_services(two), list));
  EXPECT_EQ(list[1].score, 100);
  // A complete word is present this time, so the single syllable of ni is the only reason to leave
  // the list alone.
  list = {rule_candidate(u"你好", 100)};
  auto& one = fx.key(u"ni");
  EXPECT_FALSE(shape_scores_by_length(lookup_facts(one), pass_services(one), list));
  EXPECT_EQ(list[0].score, 100);
  // The syllables are the composition's: a key set up from another composition
  // is measured by what was typed.
  auto& typed = fx.key(u"womenzoululu");
  list = {fake_candidate(u"我们走路", 730)};
  TkxLookupFacts facts = lookup_facts(typed);
  const std::u16string shorter = u"nihao";
  // The facts hold a pointer, so the string has to outlive the call below. The context stays keyed
  // to the longer composition, which makes the two sources disagree on purpose.
  facts.typed = &shorter;
  EXPECT_TRUE(shape_scores_by_length(facts, pass_services(typed), list));
  // Two syllables cap the length term at 72, giving 292 in total. Measured by the five syllables
  // of the key, the same word gains 612 in the table above.
  EXPECT_EQ(list[0].score - 730, 36 * 2 + 220);
}

// The list for ni repeats 你 and contains 你们 to show that neither takes up a rank: 尼 still counts
// as second. A first rank is worth 100, a second 90 and an unlisted character -48, and a word gets
// the average of its two.
TEST(LookupShortScoring, TwoSyllableWordsByCharacterRank) {
  TkxShortQueryFixture fx;
  fx.lookup(u"ni", {rule_candidate(u"你", 1), rule_candidate(u"你", 1), rule_candidate(u"尼", 1),
                    rule_candidate(u"你们", 1), rule_candidate(u"泥", 1)});
  fx.lookup(u"hao", {rule_candidate(u"好", 1), rule_candidate(u"号", 1)});
  auto& ctx = fx.key(u"nihao");
  TkxCandidateList list = {rule_candidate(u"你好", 1000),   rule_candidate(u"尼号", 1000),
                           rule_candidate(u"拟豪", 1000),   rule_candidate(u"你豪", 1000),
                           rule_candidate(u"泥好", 859),    user_candidate(u"你好", 1000),
                           rule_candidate(u"你好吗", 1000), rule_candidate(u"你", 1000, u"hao")};
  adjust_two_syllable_words_by_char_rank(ctx, list);
  // 你豪 shows the average: 100 for 你 and -48 for 豪 make 26. The row at 859 stays put although both
  // its characters are listed, and so do the user word, the three-character word and the partial.
  const std::int32_t expected[] = {1100, 1090, 952, 1026, 859, 1000, 1000, 1000};
  for (std::size_t i = 0; i < list.size(); ++i) EXPECT_EQ(list[i].score, expected[i]) << u8(list[i].text);

  // One syllable without a list: its map is left out of the average.
  fx.provider->m_lookup.erase(u"hao");
  auto& one = fx.key(u"nihao");
  list = {rule_candidate(u"尼好", 1000)};
  adjust_two_syllable_words_by_char_rank(one, list);
  // 尼 alone decides with its 90. Had 好 still counted with 100, the average would be 95 and the
  // score 1095.
  EXPECT_EQ(list[0].score, 1090);
}

// Each case costs nothing or one pair. In the first, 添其 stands where tianqi has 天气 and is charged,
// while 很好 equals the best word of henhao and is free.
TEST(LookupShortScoring, PairsAgainstBestWords) {
  struct Case {
    std::u16string composition;
    TkxCandidate candidate;
    bool with_path;
    std::int32_t cost;
  } cases[] = {
      {u"tianqihenhao", rule_candidate(u"添其很好", 5000), true, 920},
      {u"tianqihenhao", rule_candidate(u"天气很好", 5000), true, 0},
      {u"tianqihenhao", rule_candidate(u"添其很好", 5000), false, 0},   // no path, no reading: not free
      {u"tianqishihao", rule_candidate(u"添其是好", 5000), true, 920},  // pairs with shi are never charged
      {u"tamenhenhao", rule_candidate(u"她们很好", 5000), true, 920},   // ta has no fixed character
      {u"tianqihenhao", rule_candidate(u"添其很", 5000, u"hao"), true, 0},
  };
  // A fresh fixture for each case keeps a remembered path from leaking: 添其很好 appears both with and
  // without one, and the expected cost differs.
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.exact(u"tianqi", {fake_candidate(u"天气", 800)});
    fx.exact(u"henhao", {fake_candidate(u"很好", 700)});
    fx.exact(u"qishi", {fake_candidate(u"其实", 900)});
    fx.exact(u"shihao", {fake_candidate(u"是好", 100), fake_candidate(u"视好", 600)});
    fx.exact(u"tamen", {fake_candidate(u"他们", 800)});
    auto& ctx = fx.key(c.composition);
    // The pairs are found by syllable position, so the costs mean something only if the letters
    // split into four syllables.
    ASSERT_EQ(ctx.syllable_count, 4);
    if (c.with_path) {
      // The path cuts after the second character, so the first two characters form one segment.
      // For the partial the second segment is the single 很.
      const std::u16string t = c.candidate.text;
      remember_candidate_segment_path(fx.e(), t, c.candidate.comment, seg_path({t.substr(0, 2), t.substr(2)}), 5000);
    }
    TkxCandidateList list = {c.candidate};
    demote_pairs_against_best_words(ctx, list);
    EXPECT_EQ(5000 - list[0].score, c.cost) << u8(c.composition) << " " << u8(c.candidate.text);
  }
}

// [excerpt test] quoted in docs/adding-a-pass.md
TEST(LookupShortScoring, WordMovesAheadOfItsFirstCharacterPartial) {
  TkxShortQueryFixture fx;
  auto& ctx = fx.key(u"nihao");
  // Facts and services are taken once for nihao and serve several lists, as the pass gets each
  // list as an argument.
  const TkxLookupFacts facts = lookup_facts(ctx);
  const TkxPassServices services = pass_services(ctx);
  TkxCandidateList list = {rule_candidate(u"拟", 900, u"hao"), rule_candidate(u"你", 900, u"hao"),
                           rule_candidate(u"拟好", 800), fake_candidate(u"你好", 700)};
  EXPECT_FALSE(promote_word_over_first_char_partial(facts, services, list));
  // The first partial character is 拟; the word that begins with it, 拟好, has no weight.
  EXPECT_EQ(texts(list), "拟/hao|你/hao|拟好|你好");

  // The word takes the place of the partial itself, passing 拟好 on the way, and it does so with 700
  // against 900: position moves, whatever the scores say.
  list = {rule_candidate(u"你", 900, u"hao"), rule_candidate(u"拟好", 800), fake_candidate(u"你好", 700)};
  EXPECT_TRUE(promote_word_over_first_char_partial(facts, services, list));
  EXPECT_EQ(texts(list), "你好|你/hao|拟好");

  // A user word qualifies as a weighted one does. The match is on the first character only, so 你们
  // moves although it is not a reading of nihao.
  list = {rule_candidate(u"你", 900, u"hao"), user_candidate(u"你们", 800)};
  EXPECT_TRUE(promote_word_over_first_char_partial(facts, services, list));
  EXPECT_EQ(texts(list), "你们|你/hao");

  // A word already ahead of the partial stays where it is.
  list = {fake_candidate(u"你好", 700), rule_candidate(u"你", 900, u"hao")};
  EXPECT_FALSE(promote_word_over_first_char_partial(facts, services, list));
  EXPECT_EQ(texts(list), "你好|你/hao");

  // The list would qualify under nihao; the third syllable is what stops the move.
  auto& three = fx.key(u"nihaoma");
  list = {rule_candidate(u"你", 900, u"haoma"), fake_candidate(u"你好", 700)};
  EXPECT_FALSE(promote_word_over_first_char_partial(lookup_facts(three), pass_services(three), list));
  EXPECT_EQ(texts(list), "你/haoma|你好");
}
// [excerpt end]

}  // namespace
}  // namespace kx
