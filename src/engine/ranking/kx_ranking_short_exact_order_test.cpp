/*
 * Tests the item order with hand-made items, the fuzzy mix with a prepared state, and the left
 * context with values set one on top of the other. The no-context promotion goes through the full
 * short-query ranking instead, because the lift only sets a key and shows on the page once the
 * items are ordered again. There the weights come from the fixture's entries and must agree with
 * the stored summary.
 */
#include "engine/ranking/kx_ranking_short_exact_order.h"

#include <gtest/gtest.h>

#include "engine/ranking/kx_ranking_short_exact.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// Flags, prefix units and priorities keep their defaults, so a test sets just the key it is about.
// The length counts UTF-16 units, which equals the characters of the texts used here.
TkxShortExactRankItem rank_item(const std::u16string& text, std::int32_t index, std::int32_t category = 1,
                                std::int32_t rank = 0) {
  TkxShortExactRankItem i;
  i.candidate.text = text;
  i.original_index = index;
  i.category = category;
  i.rank_score = rank;
  i.text_length = static_cast<std::int32_t>(text.size());
  return i;
}

std::vector<std::u16string> item_texts(const TkxShortExactRankState& s) {
  std::vector<std::u16string> out;
  for (const TkxShortExactRankItem& i : s.rank_items) out.push_back(i.candidate.text);
  return out;
}

TEST(DisplayShortExactOrder, ADecisivePairGoesBeforeAnExactWordWhateverItsClass) {
  // The pair loses on exactness, class, score and index, so only the pair rule can put it first.
  TkxShortExactRankItem pair = rank_item(u"他的", 5, 2, 10);
  pair.decisive_transition_override = true;
  TkxShortExactRankItem exact = rank_item(u"她的", 0, 1, 9000);
  exact.actual_full_exact = true;
  EXPECT_TRUE(short_exact_item_before(pair, exact));
  EXPECT_FALSE(short_exact_item_before(exact, pair));
  // ... unless a user exact word or a recent choice decides first.
  exact.user_full_exact = true;
  EXPECT_TRUE(short_exact_item_before(exact, pair));
  // An item carrying both flags is not before itself.
  TkxShortExactRankItem both = pair;
  // The pair rule now holds in both directions and cancels out; otherwise the item would go before
  // itself.
  both.actual_full_exact = true;
  EXPECT_FALSE(short_exact_item_before(both, both));
  EXPECT_FALSE(short_exact_item_before(pair, pair));
}

TEST(DisplayShortExactOrder, TheKeysDecideInTheirOrder) {
  TkxShortExactRankState s;
  TkxShortExactRankItem partial2 = rank_item(u"你好", 0, 3, 1);
  partial2.prefix_units = 2;
  TkxShortExactRankItem partial1 = rank_item(u"你", 1, 5, 999);
  partial1.prefix_units = 1;
  TkxShortExactRankItem medical = rank_item(u"癌", 2, 1, 5000);
  medical.low_frequency_medical_exact = true;
  TkxShortExactRankItem lifted = rank_item(u"乙", 3, 1, 10);
  lifted.context_exact_priority = 4;
  TkxShortExactRankItem plain = rank_item(u"甲", 4, 1, 900);
  TkxShortExactRankItem tie_a = rank_item(u"ab", 6, 2, 5);
  TkxShortExactRankItem tie_b = rank_item(u"a", 5, 2, 5);
  s.rank_items = {partial1, partial2, medical, tie_a, plain, tie_b, lifted};
  sort_short_exact_rank_items_local(s);
  // Class 1 leads: 乙 by its lift of 4 over 甲 with 900, and 癌 last there despite 5000. In class 2
  // the scores tie at 5, so index 5 puts a before ab. The partials close the list, two units
  // before one, although 你 has the higher score of 999.
  EXPECT_EQ(item_texts(s), (std::vector<std::u16string>{u"乙", u"甲", u"癌", u"a", u"ab", u"你好", u"你"}));
}

TEST(DisplayShortExactOrder, FuzzySinglesMixInAmongTheExactItemsByWeight) {
  TkxDisplayFixture f(false);
  // The mix returns at once unless fuzzy rules are active, the query has one syllable and fuzzy
  // texts were found, so all three are set up here.
  f.e().settings.m_config.fuzzy_pinyin_enabled = true;
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = 1;
  f.query(u"shi");
  TkxShortExactRankState s;
  s.fuzzy_found = true;
  auto exact = [](const std::u16string& text, std::int32_t index, std::int32_t rank, bool user) {
    TkxShortExactRankItem i = rank_item(text, index, user ? 0 : 1, rank);
    i.actual_full_exact = true;
    i.user_full_exact = user;
    return i;
  };
  auto fuzzy = [](const std::u16string& text, std::int32_t index, std::int32_t score) {
    TkxShortExactRankItem i = rank_item(text, index, 2, 0);
    i.candidate.score = score;
    i.candidate.fuzzy_cost = 1;
    return i;
  };
  TkxShortExactRankItem rest = rank_item(u"是的", 9, 3, 99999);
  rest.candidate.comment = u"de";
  // x scores 316 + 384 = 700, y -84 + 384 = 300.
  s.rank_items = {exact(u"A", 0, 5000, true), exact(u"B", 1, 900, false), rest,
                  exact(u"C", 2, 500, false), fuzzy(u"y", 4, -84),        fuzzy(u"x", 3, 316)};
  mix_single_syllable_fuzzy_exacts_local(TkxPassReach(f.e()).ranking_services(), f.frame, s);
  // A is the user entry and B the first other exact word, so both precede the merge. Then x with
  // 700 beats C with 500, and C beats y with 300. 是的 has a comment and goes last in spite of its
  // 99999.
  EXPECT_EQ(item_texts(s), (std::vector<std::u16string>{u"A", u"B", u"x", u"C", u"y", u"是的"}));
  // Without fuzzy singles nothing moves.
  s.rank_items = {exact(u"B", 1, 900, false), rest, exact(u"C", 2, 500, false)};
  // 是的 keeps its place between B and C; had the mix run, it would stand at the end.
  mix_single_syllable_fuzzy_exacts_local(TkxPassReach(f.e()).ranking_services(), f.frame, s);
  EXPECT_EQ(item_texts(s), (std::vector<std::u16string>{u"B", u"是的", u"C"}));
}

// A two-syllable query typed without left context whose learned short
// promotion names the second exact word.
struct TNoContext {
  TkxDisplayFixture f{true};
  void set_up(std::int32_t second_weight, const std::u16string& stored_summary) {
    f.p().m_exact[u"shiyan"] = {weighted_rule(u"实验", 520), weighted_rule(u"试验", second_weight)};
    f.base(u"shiyan", {u"实验", u"试验"});
    // The key joins the query and the current first word; the value holds the text to lift, the
    // summary to match and the lead of 77.
    f.p().m_short_promotion[testing::join_key({u"shiyan", u"实验"})] = {u"试验", stored_summary, 77};
    f.query(u"shiyan");
    // Cleared after the query is set, so the later search sees only what the ranking itself adds.
    f.e().last_lookup.m_last_lookup_debug_extra.clear();
  }
};

TEST(DisplayShortExactOrder, TheNoContextPromotionLiftsTheStoredTextWhenTheSummaryMatches) {
  TNoContext run;
  run.set_up(300, u"实验:520|试验:300");
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(run.f.e()).ranking_services(), run.f.frame));
  // 试验 leads with 300 against 520, because the no-context priority is compared before the rank
  // score.
  EXPECT_EQ(run.f.texts(), (std::vector<std::u16string>{u"试验", u"实验"}));
  EXPECT_EQ(run.f.frame.short_no_context_text, u"试验");
  EXPECT_EQ(run.f.frame.short_no_context_value, 77);
  EXPECT_EQ(run.f.e().last_lookup.m_debug_short_promotion_candidates, u"实验:520|试验:300");
  EXPECT_NE(run.f.e().last_lookup.m_last_lookup_debug_extra.find(u"shortexact=1 shortnoctx=试验:77"),
            std::u16string::npos);

  struct Case {
    const char* note;
    std::int32_t second_weight;
    std::u16string summary;
  };
  // In the second row the summary spells the present weights exactly, yet the word of weight 0
  // drops out, leaving one word where two are needed.
  const Case unchanged[] = {
      {"a summary that differs in one character", 300, u"实验:520|试验:301"},
      {"a second word of weight 0 is not collected", 0, u"实验:520|试验:0"},
  };
  for (const Case& c : unchanged) {
    TNoContext other;
    other.set_up(c.second_weight, c.summary);
    ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(other.f.e()).ranking_services(), other.f.frame))
        << c.note;
    EXPECT_EQ(other.f.texts(), (std::vector<std::u16string>{u"实验", u"试验"})) << c.note;
    EXPECT_TRUE(other.f.frame.short_no_context_text.empty()) << c.note;
  }
  // Left context, or a learned choice among the words, turns it off.
  TNoContext context;
  context.set_up(300, u"实验:520|试验:300");
  // One character is enough, as the promotion asks for an empty left context.
  context.f.e().left_context.m_left_context = u"做";
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(context.f.e()).ranking_services(), context.f.frame));
  EXPECT_EQ(context.f.texts().front(), u"实验");
  TNoContext learned;
  learned.set_up(300, u"实验:520|试验:300");
  // Even a bonus of 1 gives a priority of 50,001,000, and a priority above zero ends the
  // promotion.
  learned.f.p().m_query_choice_bonus[testing::join_key({u"shiyan", u"试验"})] = 1;
  ASSERT_TRUE(apply_short_query_exact_display_ranking(TkxPassReach(learned.f.e()).ranking_services(), learned.f.frame));
  EXPECT_TRUE(learned.f.frame.short_no_context_text.empty());
}

TEST(DisplayShortExactOrder, LeftContextIsTheSentenceTailOfTheMostSpecificOne) {
  TkxDisplayFixture f(false);
  f.e().left_context.m_left_context = u"今天";
  EXPECT_EQ(short_exact_left_context(TkxPassReach(f.e()).ranking_services()), u"今天");
  // The sentence end cuts off 好的, and the blanks around 我们 are trimmed.
  f.e().left_context.m_external_left_context = u"好的。 我们 ";
  EXPECT_EQ(short_exact_left_context(TkxPassReach(f.e()).ranking_services()), u"我们");
  // All three contexts are set by now: the segment one wins over the external one, which won over
  // m_left_context.
  f.e().left_context.m_segment_left_context = u"他";
  EXPECT_EQ(short_exact_left_context(TkxPassReach(f.e()).ranking_services()), u"他");
}

}  // namespace
}  // namespace kx
