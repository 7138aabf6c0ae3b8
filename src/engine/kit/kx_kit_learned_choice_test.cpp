/*
 * Exercises the learned query choice helpers against a provider whose memory the tests fill by
 * hand. A test builds a TkxLookupFixture, writes rows into the provider's maps, calls set_up with
 * the current query to get a build context, and passes that context to a helper. The rows have to
 * be in place before the first helper call, because a lookup remembers its answers, refusals
 * included. Later tests move from the bare answer to its effects: the cached override list, the
 * bonuses added to scores, and the entry moved or inserted at the front of a list.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx {
namespace {

using testing::run_pass_on;
using testing::TkxLookupFixture;

// The provider's memory of one query: its latest choice and the query-choice
// bonus per text.
struct TkxChoiceRows {
  // Used unchanged as the key of both provider maps, so it must be spelled as the helpers look it
  // up: the case asking about NiHao finds its rows under nihao.
  std::u16string query;
  // An empty text writes no latest-choice row at all, which is how the case without a latest
  // choice is set up.
  std::u16string latest;
  std::vector<std::pair<std::u16string, std::int32_t>> bonuses;
};

// Bonus rows are stored per pair of query and text, so a text other than the latest choice can
// carry one too. That is how the rivals get their bonuses.
void load_choices(TkxLookupFixture& f, const TkxChoiceRows& rows) {
  if (!rows.latest.empty()) f.provider->m_latest_choice[rows.query] = rows.latest;
  for (const auto& [text, bonus] : rows.bonuses) f.provider->m_query_choice_bonus[join_key({rows.query, text})] = bonus;
}

TEST(KitLearnedChoice, OnlyTheWholeShortFullPinyinQueryHasAChoice) {
  struct Case {
    const char* note;
    std::u16string composition;  // the current query
    std::u16string key;          // the key asked about
    TkxChoiceRows choices;
    TkxCandidateList exact;  // the exact list of key
    std::u16string expected_text;
    std::int32_t expected_bonus;
  };
  // The accepted query length runs from 2 to 4 syllables, so the cases with 1 and 5 are refused
  // although their rows are otherwise like the accepted ones. A rival counts only when it is
  // complete, as long as the choice and strictly ahead: 340 against 340 keeps the choice, 341
  // drops it.
  const Case cases[] = {
      {"two syllables, two characters, positive bonus",
       u"nihao",
       u"NiHao",
       {u"nihao", u"你好", {{u"你好", 340}}},
       {},
       u"你好",
       340},
      {"a sub-key of a three-syllable query", u"nihaoma", u"nihao", {u"nihao", u"你好", {{u"你好", 340}}}, {}, u"", 0},
      {"a one-syllable query", u"ni", u"ni", {u"ni", u"你", {{u"你", 340}}}, {}, u"", 0},
      {"a four-syllable query",
       u"nihaomawo",
       u"nihaomawo",
       {u"nihaomawo", u"你好吗我", {{u"你好吗我", 340}}},
       {},
       u"你好吗我",
       340},
      {"a five-syllable query",
       u"nihaomawoni",
       u"nihaomawoni",
       {u"nihaomawoni", u"你好吗我你", {{u"你好吗我你", 340}}},
       {},
       u"",
       0},
      {"a text of the wrong length", u"nihao", u"nihao", {u"nihao", u"你", {{u"你", 340}}}, {}, u"", 0},
      {"a bonus of 0", u"nihao", u"nihao", {u"nihao", u"你好", {{u"你好", 0}}}, {}, u"", 0},
      {"no latest choice", u"nihao", u"nihao", {u"nihao", u"", {{u"你好", 340}}}, {}, u"", 0},
      {"a rival of equal bonus keeps the choice",
       u"nihao",
       u"nihao",
       {u"nihao", u"你好", {{u"你好", 340}, {u"拟好", 340}}},
       {rule_candidate(u"拟好", 500), rule_candidate(u"你好", 500)},
       u"你好",
       340},
      {"a rival of strictly greater bonus overrides it",
       u"nihao",
       u"nihao",
       {u"nihao", u"你好", {{u"你好", 340}, {u"拟好", 341}}},
       {rule_candidate(u"拟好", 500), rule_candidate(u"你好", 500)},
       u"",
       0},
      {"a greater partial or other-length rival does not",
       u"nihao",
       u"nihao",
       {u"nihao", u"你好", {{u"你好", 340}, {u"拟", 900}, {u"拟好", 900}}},
       {rule_candidate(u"拟", 500), rule_candidate(u"拟好", 500, u"hao")},
       u"你好",
       340},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_choices(f, c.choices);
    // The key is normalized here because a case may spell it in mixed case.
    if (!c.exact.empty()) f.provider->m_exact[normalize_lookup_key(c.key)] = c.exact;
    TkxCandidateBuildContext& ctx = f.set_up(c.composition);
    // Neither start value is a possible expectation, so the checks below also prove that a refusal
    // clears both outputs to an empty text and 0.
    std::u16string text = u"#";
    std::int32_t bonus = -1;
    EXPECT_EQ(lookup_learned_query_choice(ctx, c.key, text, bonus), !c.expected_text.empty()) << c.note;
    EXPECT_EQ(text, c.expected_text) << c.note;
    EXPECT_EQ(bonus, c.expected_bonus) << c.note;
    // The spaces around the text check that it is trimmed before the comparison. The four-syllable
    // case has a choice, but a different text, so this one still gets 0 there.
    EXPECT_EQ(learned_query_choice_bonus(ctx, c.key, u" 你好 "), c.expected_text == u"你好" ? 340 : 0) << c.note;
    // A rival gets nothing even where its own stored bonus of 341 or 900 is the larger one: the
    // bonus belongs to the accepted choice only.
    EXPECT_EQ(learned_query_choice_bonus(ctx, c.key, u"拟好"), 0) << c.note;
  }
}

// A low-evidence place alias is refused when the provider proposes it, and
// accepted when the session chose it.
TEST(KitLearnedChoice, PlaceAliasOnlyFromTheSession) {
  // Both rounds use the same provider rows and the same alias mark. Only the session row differs,
  // so it alone decides the answer.
  for (const bool from_session : {false, true}) {
    TkxLookupFixture f(false);
    load_choices(f, {u"nihao", u"你好", {{u"你好", 340}}});
    f.provider->m_admin_aliases.insert(join_key({u"nihao", u"你好"}));
    // The session supplies just the text. The expected 340 is still the bonus from the provider's
    // row.
    if (from_session) f.e().session.m_session_query_latest_text[u"nihao"] = u"你好";
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    std::u16string text;
    std::int32_t bonus = 0;
    EXPECT_EQ(lookup_learned_query_choice(ctx, u"nihao", text, bonus), from_session);
    EXPECT_EQ(bonus, from_session ? 340 : 0);
  }
}

// A rejection and an answer are both remembered for the lookup: the provider
// data changing later in the same lookup is not seen, the next lookup sees it.
TEST(KitLearnedChoice, AnswersAreRememberedForTheLookup) {
  TkxLookupFixture f(false);
  load_choices(f, {u"nihao", u"你好", {{u"你好", 0}}});
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  std::u16string text;
  std::int32_t bonus = 0;
  // This refusal is what fills the lookup's memory, so the rest of the test means nothing unless
  // it happens; hence an assertion that stops the test.
  ASSERT_FALSE(lookup_learned_query_choice(ctx, u"nihao", text, bonus));
  f.provider->m_query_choice_bonus[join_key({u"nihao", u"你好"})] = 340;
  // Reset to impossible values, so that the remembered refusal is seen to clear the outputs as a
  // fresh one does.
  text = u"#";
  bonus = -1;
  EXPECT_FALSE(lookup_learned_query_choice(ctx, u"nihao", text, bonus));
  EXPECT_EQ(text, u"");
  EXPECT_EQ(bonus, 0);
  // Setting up the same query again begins a new lookup, which reads the bonus of 340 stored above
  // instead of the remembered refusal.
  TkxCandidateBuildContext& next = f.set_up(u"nihao");
  EXPECT_TRUE(lookup_learned_query_choice(next, u"nihao", text, bonus));
  EXPECT_EQ(bonus, 340);
}

// Unlike the answers of one lookup, the list of overriding rivals is kept in the engine's build
// lookup cache and outlives set_up. The first lookup therefore counts one miss and the second one
// hit.
TEST(KitLearnedChoice, OverrideListIsCachedAcrossLookups) {
  TkxLookupFixture f(false);
  load_choices(f, {u"nihao", u"你好", {{u"你好", 340}, {u"拟好", 341}}});
  // The rival needs both parts: the bonus of 341 over 340, and a complete entry of the same length
  // in the exact list of the key.
  f.provider->m_exact[u"nihao"] = {rule_candidate(u"拟好", 500)};
  TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
  EXPECT_TRUE(learned_choice_overridden(ctx, u"nihao", u"你好"));
  EXPECT_EQ(ctx.cache_misses, 1);
  // The prefix keeps this entry apart from one stored under the plain key in the same cache.
  EXPECT_EQ(f.e().lookup_caches.m_build_lookup_cache.count(u"#choice_override#nihao"), 1u);
  TkxCandidateBuildContext& next = f.set_up(u"nihao");
  EXPECT_TRUE(learned_choice_overridden(next, u"nihao", u"你好"));
  EXPECT_EQ(next.cache_hits, 1);
  EXPECT_EQ(next.cache_misses, 0);
  // An empty key and a blank text are answered with false, although the cached list for nihao does
  // hold a rival.
  EXPECT_FALSE(learned_choice_overridden(next, u"", u"你好"));
  EXPECT_FALSE(learned_choice_overridden(next, u"nihao", u"  "));
}

TEST(KitLearnedChoice, BonusesGoToCompleteCandidatesOfTheCurrentKey) {
  struct Case {
    const char* note;
    std::u16string key;
    std::vector<std::int32_t> expected_scores;
  };
  // The scores follow the order of the list built below. With the current key the first and last
  // entries go from 500 to 500 + 340 = 840, while the partial and the other text keep 500.
  const Case cases[] = {
      {"the current key", u"nihao", {840, 500, 500, 840}},
      {"another key", u"nihaoma", {500, 500, 500, 500}},
      {"an empty key", u"", {500, 500, 500, 500}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_choices(f, {u"nihao", u"你好", {{u"你好", 340}}});
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    // The second entry has the learned text but a comment, which makes it a partial. The fourth
    // has spaces around the text and must still match.
    TkxCandidateList list = {rule_candidate(u"你好", 500), rule_candidate(u"你好", 500, u"hao"),
                             rule_candidate(u"拟好", 500), rule_candidate(u" 你好 ", 500)};
    add_learned_query_choice_bonuses(ctx, c.key, list);
    std::vector<std::int32_t> scores;
    for (const TkxCandidate& cand : list) scores.push_back(cand.score);
    EXPECT_EQ(scores, c.expected_scores) << c.note;
  }
}

TEST(KitLearnedChoice, LearnedChoiceLeadsTheList) {
  using Case = testing::TkxListCase;
  // The expected order shows that the pass does not sort: in the first case the learned text stays
  // on top with a score of 10 against 900. An entry that moves up keeps its own spelling, spaces
  // included, and the others keep their order.
  const Case cases[] = {
      {"the learned text already on top",
       u"nihao",
       {rule_candidate(u"你好", 10), rule_candidate(u"拟好", 900)},
       {u"你好", u"拟好"}},
      {"the entry carrying the bonus moves up",
       u"nihao",
       {rule_candidate(u"拟好", 900), rule_candidate(u"泥好", 800), rule_candidate(u" 你好 ", 1)},
       {u" 你好 ", u"拟好", u"泥好"}},
      {"no entry carries it: inserted on top",
       u"nihao",
       {rule_candidate(u"拟好", 900), rule_candidate(u"你", 800, u"hao")},
       {u"你好", u"拟好", u"你"}},
      {"a partial with the text is never chosen",
       u"nihao",
       {rule_candidate(u"拟好", 900), rule_candidate(u"你好", 800, u"x")},
       {u"你好", u"拟好", u"你好"}},
      {"another key has no choice",
       u"nihaoma",
       {rule_candidate(u"拟好吗", 900), rule_candidate(u"你好吗", 1)},
       {u"拟好吗", u"你好吗"}},
      {"an empty list stays empty", u"nihao", {}, {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    load_choices(f, {u"nihao", u"你好", {{u"你好", 340}}});
    // The key passed on may differ from the query nihao that the context was set up with; the
    // nihaoma case relies on that.
    const auto pass = [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
      ensure_learned_query_choice_visible(ctx, c.key, list);
    };
    EXPECT_EQ(run_pass_on(f, u"nihao", c.incoming, pass), c.expected) << c.note;
  }
  // The inserted entry: at least 50000 + the bonus and 2048 above the former
  // top, no weight, no comment.
  for (const std::int32_t top_score : {900, 60000}) {
    TkxLookupFixture f(false);
    load_choices(f, {u"nihao", u"你好", {{u"你好", 340}}});
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    TkxCandidateList list = {rule_candidate(u"拟好", top_score)};
    ensure_learned_query_choice_visible(ctx, u"nihao", list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.front().score, std::max(top_score + 2048, 50340));
    EXPECT_FALSE(list.front().has_dict_weight);
    EXPECT_EQ(list.front().source, cs_rule);
    EXPECT_TRUE(list.front().comment.empty());
  }
}

}  // namespace
}  // namespace kx
