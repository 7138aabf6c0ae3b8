#include "engine/models/kx_char_lm.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/models/kx_long_choice_gbdt.h"
#include "engine/models/kx_one_key_completion_gbdt.h"
#include "engine/models/testing/kx_test_trees.h"

namespace kx {
namespace {

TEST(CharLmUnits, SurrogatePairsCountOnce) {
  struct Case {
    std::u16string text;
    std::int32_t units;
  };
  const Case cases[] = {
      {u"", 0},
      {u"abc", 3},
      {u"你好", 2},
      {u"\U00020000", 1},                         // one supplementary-plane character
      {u"\xD840", 1},                             // a lone high surrogate at the end
      {std::u16string{u'\xD840', u'a'}, 2},       // high surrogate before an ordinary character
      {std::u16string{u'\xDC00', u'\xD840'}, 2},  // low before high: two lone units
      {u"a\U00020000b\U0002A6A5", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(count_char_lm_units(c.text), c.units);
}

class PlainLm : public IkxCharLm {
 public:
  bool char_lm_ready() override { return true; }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t, std::int32_t,
                           std::vector<float>& logp) override {
    logp.assign(texts.size(), -1.0f);
    return static_cast<std::int32_t>(texts.size());
  }
};

class NextLm : public PlainLm, public IkxCharLmNext {
 public:
  std::int32_t score_texts_next(const std::u16string&, const std::vector<std::u16string>&, std::int32_t, std::int32_t,
                                const std::vector<std::int32_t>&, std::int32_t, std::vector<float>& logp,
                                std::vector<std::u16string>& next_chars, std::vector<float>& next_logp) override {
    logp.clear();
    next_chars.clear();
    next_logp.clear();
    return -1;
  }
};

TEST(CharLmCapabilities, AskedByIdentityAndAbsentOnANilReference) {
  const std::shared_ptr<IkxCharLm> none;
  EXPECT_EQ(query_char_lm<IkxCharLmNext>(none), nullptr);
  const std::shared_ptr<IkxCharLm> plain = std::make_shared<PlainLm>();
  EXPECT_EQ(query_char_lm<IkxCharLmNext>(plain), nullptr);
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(plain), nullptr);
  EXPECT_EQ(query_char_lm<IkxCharLmContinue>(plain), nullptr);
  const std::shared_ptr<IkxCharLm> next = std::make_shared<NextLm>();
  const std::shared_ptr<IkxCharLmNext> cap = query_char_lm<IkxCharLmNext>(next);
  ASSERT_NE(cap, nullptr);
  EXPECT_EQ(next.use_count(), 2) << "the capability shares ownership with the model";
  EXPECT_EQ(query_char_lm<IkxCharLmQuery>(next), nullptr);
  EXPECT_STREQ(IkxCharLm::kInterfaceId, "{6B0F3C2E-7A51-4D0B-9C1E-2F5D8A4B7E13}");
  EXPECT_STREQ(IkxCharLmNext::kInterfaceId, "{9D3A6E21-5B7C-4F08-A1E4-3C6B2D8F0A57}");
  EXPECT_STREQ(IkxCharLmQuery::kInterfaceId, "{2C7E5A93-4D18-4B6F-8E3A-91F0B6D47C25}");
  EXPECT_STREQ(IkxCharLmContinue::kInterfaceId, "{4E8B2D71-93C6-4A5F-B0E2-7D1C5A9F3E68}");
}

// A character LM that answers from a table of log-probabilities and keeps
// every batch it was asked to score.
class ScriptedLm : public IkxCharLm {
 public:
  bool ready = true;
  std::map<std::u16string, float> logp_of;
  std::vector<std::vector<std::u16string>> calls;
  int fail_call = -1;  // index of a call that answers -1
  bool char_lm_ready() override { return ready; }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>& texts, std::int32_t min_count,
                           std::int32_t, std::vector<float>& logp) override {
    calls.push_back(texts);
    logp.clear();
    if (static_cast<int>(calls.size()) - 1 == fail_call || min_count != static_cast<std::int32_t>(texts.size())) {
      return -1;
    }
    for (const std::u16string& t : texts) {
      const auto it = logp_of.find(t);
      logp.push_back(it == logp_of.end() ? -10.0f : it->second);
    }
    return static_cast<std::int32_t>(texts.size());
  }
};

std::u16string text_of(int i) { return u"t" + std::u16string(1, static_cast<char16_t>(u'A' + i)); }

std::vector<TkxCharLmCompletionCandidate> pool(int n) {
  std::vector<TkxCharLmCompletionCandidate> c(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    c[i].text = text_of(i);
    c[i].pool_rank = i + 1;
  }
  return c;
}

std::vector<std::u16string> texts_at(const std::vector<int>& positions) {
  std::vector<std::u16string> t;
  for (int p : positions) t.push_back(text_of(p));
  return t;
}

// One-split tables: feature f <= threshold scores low, else high.
struct OneSplit {
  std::int32_t roots[1] = {0};
  std::uint8_t feature[1];
  double threshold[1];
  std::int32_t next_le[1] = {-1};
  std::int32_t next_gt[1] = {-2};
  double leaf[2];
  OneSplit(std::uint8_t f, double t, double low, double high) : feature{f}, threshold{t}, leaf{low, high} {}
  TkxGbdtTables tables() const { return {1, 1, 1, 2, roots, feature, threshold, next_le, next_gt, leaf}; }
};

TEST(OneKeyRerank, NoModelDecisionWithoutAReadyModelOrAChoice) {
  auto lm = std::make_shared<ScriptedLm>();
  std::int32_t chosen = -5;
  EXPECT_FALSE(choose_one_key_rerank_candidate(nullptr, u"", pool(3), 1, 2, chosen));
  EXPECT_EQ(chosen, 1);
  EXPECT_FALSE(choose_one_key_rerank_candidate(lm, u"", pool(1), 0, 2, chosen));
  EXPECT_EQ(chosen, 0);
  lm->ready = false;
  EXPECT_FALSE(choose_one_key_rerank_candidate(lm, u"", pool(3), 2, 2, chosen));
  EXPECT_EQ(chosen, 2);
  EXPECT_TRUE(lm->calls.empty());
}

TEST(OneKeyRerank, SmallPoolsAreScoredInOneCallAndAnIncumbentModelKeepsTheIncumbent) {
  auto lm = std::make_shared<ScriptedLm>();
  for (int i = 0; i < 5; ++i) lm->logp_of[text_of(i)] = -1.0f - i;
  const OneSplit incumbent_first(3, 0.5, 0.0, 1.0);  // feature 3: the incumbent
  std::int32_t chosen = -1;
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"上文", pool(5), 2, 2, incumbent_first.tables(), chosen));
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0], texts_at({0, 1, 2, 3, 4}));
  EXPECT_EQ(chosen, 2) << "a model that scores the incumbent highest never displaces it";
}

TEST(OneKeyRerank, TheShippedModelChoosesAsItsTablesWalkedAsTheyAre) {
  // The shipped tables are walked in their packed form, a copy of them as
  // it is: the same pick for pools of varied scores and priors.
  const TkxGbdtTables plain = kx_one_key_completion_tables;
  auto lm = std::make_shared<ScriptedLm>();
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<TkxCharLmCompletionCandidate> c = pool(2 + round % 11);
    for (std::size_t i = 0; i < c.size(); ++i) {
      const int x = static_cast<int>((round * 7 + i * 13) % 17);
      lm->logp_of[c[i].text] = -2.0f - 0.75f * static_cast<float>(x);
      c[i].popularity_prior = static_cast<std::int32_t>((round * 3 + i * 29) % 50) * 100;
      c[i].weight = static_cast<std::int32_t>((i * 11 + round) % 7) * 500;
      c[i].source_count = static_cast<std::int32_t>((i + round) % 4);
    }
    const auto incumbent = static_cast<std::int32_t>(round % static_cast<int>(c.size()));
    std::int32_t packed = -1, walked = -1;
    ASSERT_TRUE(choose_one_key_rerank_candidate(lm, u"上文", c, incumbent, 2, packed));
    ASSERT_TRUE(choose_one_key_rerank_candidate(lm, u"上文", c, incumbent, 2, plain, walked));
    EXPECT_EQ(packed, walked);
  }
}

TEST(OneKeyRerank, SelectionByPreScoreAndTheSecondPass) {
  // 30 candidates, incumbent 20: the nine best of 8-29 (without 20) join the
  // first call. Pre-scores rise with the popularity prior, so 21-29 win.
  std::vector<TkxCharLmCompletionCandidate> c = pool(30);
  for (int i = 8; i < 30; ++i) c[i].popularity_prior = i;
  const OneSplit flat(0, 0.0, 0.0, 0.0);  // every entry scores 0: margin 0
  auto lm = std::make_shared<ScriptedLm>();
  std::int32_t chosen = -1;
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 20, 3, flat.tables(), chosen));
  ASSERT_EQ(lm->calls.size(), 2u);
  EXPECT_EQ(lm->calls[0], texts_at({0, 1, 2, 3, 4, 5, 6, 7, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29}));
  EXPECT_EQ(lm->calls[1], texts_at({8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}));
  EXPECT_EQ(chosen, 0) << "equal scores: the earliest scored entry";

  // 60 candidates, incumbent 55: 19 texts first (55 does not count toward
  // the 18), then the other 30 of 8-47; 48-59 other than 55 never.
  c = pool(60);
  for (int i = 8; i < 60; ++i) c[i].popularity_prior = 100 - i;  // 8-17 best
  lm = std::make_shared<ScriptedLm>();
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 55, 3, flat.tables(), chosen));
  ASSERT_EQ(lm->calls.size(), 2u);
  EXPECT_EQ(lm->calls[0], texts_at({0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 55}));
  std::vector<int> rest;
  for (int i = 18; i < 48; ++i) rest.push_back(i);
  EXPECT_EQ(lm->calls[1], texts_at(rest));
}

TEST(OneKeyRerank, PreScoreOrder) {
  // 20 candidates: ten of positions 8-19 join the first call. Three-character
  // texts with engine_lm_score -9000: corpus 40 alone gives -2980; prior 200,
  // corpus 40, anchored, pool rank 10 gives about -2587.63 and joins first;
  // equal pre-scores join by position.
  std::vector<TkxCharLmCompletionCandidate> c = pool(20);
  for (int i = 8; i < 20; ++i) {
    c[i].text = u"ab" + text_of(i).substr(1);
    c[i].engine_lm_score = -9000;
    c[i].corpus_score = 40;
    c[i].popularity_prior = -1;
    c[i].pool_rank = 1;
  }
  c[18].popularity_prior = 200;
  c[18].prefix_anchored = true;
  c[18].pool_rank = 10;
  const OneSplit flat(0, 0.0, 0.0, 0.0);
  auto lm = std::make_shared<ScriptedLm>();
  std::int32_t chosen = -1;
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 0, 3, flat.tables(), chosen));
  ASSERT_FALSE(lm->calls.empty());
  std::vector<std::u16string> expected = texts_at({0, 1, 2, 3, 4, 5, 6, 7});
  for (int i : {8, 9, 10, 11, 12, 13, 14, 15, 16, 18}) expected.push_back(c[i].text);
  EXPECT_EQ(lm->calls[0], expected);
}

TEST(OneKeyRerank, MarginOfExactlyPointNineEndsAfterTheFirstPass) {
  // Feature 3 marks the incumbent: it scores high, everything else 0.0.
  for (const auto& [high, calls] : std::vector<std::pair<double, std::size_t>>{{0.9, 1}, {0.8999999999999999, 2}}) {
    const OneSplit by_incumbent(3, 0.5, 0.0, high);
    auto lm = std::make_shared<ScriptedLm>();
    std::int32_t chosen = -1;
    EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", pool(20), 1, 3, by_incumbent.tables(), chosen));
    EXPECT_EQ(lm->calls.size(), calls) << high;
    EXPECT_EQ(chosen, 1);
  }
}

TEST(OneKeyRerank, EligibilityAndTies) {
  // Feature 0 is lp: above -2.5 scores 1.0.
  const OneSplit by_lp(0, -2.5, 0.0, 1.0);
  std::vector<TkxCharLmCompletionCandidate> c = pool(3);
  auto lm = std::make_shared<ScriptedLm>();
  lm->logp_of = {{text_of(0), -1.0f}, {text_of(1), -3.0f}, {text_of(2), -4.0f}};
  c[1].feedback_count = 2;  // the incumbent has accepts entry 0 lacks
  std::int32_t chosen = -1;
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 1, 2, by_lp.tables(), chosen));
  EXPECT_EQ(chosen, 1) << "the best score may not displace the incumbent";
  // Two eligible entries with the highest score: the earlier one, even when
  // the later one is the incumbent.
  c = pool(3);
  lm->logp_of = {{text_of(0), -1.0f}, {text_of(1), -1.0f}, {text_of(2), -4.0f}};
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 1, 2, by_lp.tables(), chosen));
  EXPECT_EQ(chosen, 0);
  // An incumbent outside the pool: every entry is eligible.
  lm->logp_of = {{text_of(0), -4.0f}, {text_of(1), -4.0f}, {text_of(2), -1.0f}};
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 7, 2, by_lp.tables(), chosen));
  EXPECT_EQ(chosen, 2);
}

TEST(OneKeyRerank, FailedBatches) {
  const OneSplit flat(0, 0.0, 0.0, 0.0);
  std::vector<TkxCharLmCompletionCandidate> c = pool(20);
  c[2].text.clear();
  auto lm = std::make_shared<ScriptedLm>();
  std::int32_t chosen = -1;
  EXPECT_FALSE(choose_one_key_rerank_candidate(lm, u"", c, 3, 2, flat.tables(), chosen));
  EXPECT_EQ(chosen, 3);
  EXPECT_TRUE(lm->calls.empty()) << "an empty text stops the batch before the model";
  // A failure in the second batch keeps the first pass's pick.
  c = pool(20);
  lm = std::make_shared<ScriptedLm>();
  lm->fail_call = 1;
  EXPECT_TRUE(choose_one_key_rerank_candidate(lm, u"", c, 3, 2, flat.tables(), chosen));
  EXPECT_EQ(lm->calls.size(), 2u);
  EXPECT_EQ(chosen, 0);
  lm = std::make_shared<ScriptedLm>();
  lm->fail_call = 0;
  EXPECT_FALSE(choose_one_key_rerank_candidate(lm, u"", c, 3, 2, flat.tables(), chosen));
  EXPECT_EQ(chosen, 3);
}

TEST(OneKeyRerank, DisplacementRules) {
  using C = TkxCharLmCompletionCandidate;
  struct Case {
    const char* name;
    C a, b;
    bool displaces;
  };
  C plain;
  C fewer_accepts = plain;
  C incumbent_with_accepts = plain;
  incumbent_with_accepts.feedback_count = 1;
  C more_rejects = plain;
  more_rejects.feedback_reject_count = 1;
  C unanchored = plain;
  unanchored.popularity_prior = -1;
  C anchored = plain;
  anchored.prefix_anchored = true;
  anchored.popularity_prior = 50;
  C unanchored_accepted = unanchored;
  unanchored_accepted.feedback_count = 1;
  C layer3 = plain;
  layer3.vertical_layer_kind = 3;
  layer3.popularity_prior = 250;
  layer3.feedback_count = 1;
  C layer0 = plain;
  layer0.popularity_prior = 250;
  C layer3_popular = layer3;
  layer3_popular.popularity_prior = 300;
  C layer0_accepted = layer0;
  layer0_accepted.feedback_count = 1;
  C misread = plain;
  misread.misreads_typed_keys = true;
  const Case cases[] = {
      {"fewer accepts", fewer_accepts, incumbent_with_accepts, false},
      {"more rejects", more_rejects, plain, false},
      {"unanchored against anchored at equal accepts", unanchored, anchored, false},
      {"one accept more lifts rule 3", unanchored_accepted, anchored, true},
      {"layer kind 3 against kind 0", layer3, layer0, false},
      {"layer kind 3 with prior 300", layer3_popular, layer0, true},
      {"layer kind 3 against an incumbent with accepts", layer3, layer0_accepted, false},
      {"misread against not misread", misread, plain, false},
      {"both misread", misread, misread, true},
      {"plain against plain", plain, plain, true},
  };
  for (const Case& c : cases) EXPECT_EQ(can_displace_one_key_incumbent(c.a, c.b), c.displaces) << c.name;
}

// A model that scores only its first `answer` texts (at least 2).
class PartialLm : public ScriptedLm {
 public:
  std::int32_t answer = 0;  // 0: every text
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t,
                           std::int32_t max_nodes, std::vector<float>& logp) override {
    const std::int32_t n =
        ScriptedLm::score_texts(context, texts, static_cast<std::int32_t>(texts.size()), max_nodes, logp);
    if (answer > 0 && n > answer) {
      logp.resize(static_cast<std::size_t>(answer));
      return answer;
    }
    return n;
  }
};

std::u16string six(int i) { return u"abcde" + std::u16string(1, static_cast<char16_t>(u'A' + i)); }

std::vector<TkxCharLmLongCandidate> long_pool(int n) {
  std::vector<TkxCharLmLongCandidate> p(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    p[i].text = six(i);
    p[i].rank = i + 1;
  }
  return p;
}

const std::function<std::int32_t(const std::u16string&)> no_words = [](const std::u16string&) { return 0; };

TEST(LongChoice, NeedsALongQueryAReadyModelAndTwoTexts) {
  auto lm = std::make_shared<PartialLm>();
  std::u16string best = u"x", second = u"y";
  const std::vector<TkxCharLmLongCandidate> five = {{u"abcde", 1}, {u"abcdf", 2}};
  EXPECT_FALSE(choose_long_candidate_with_char_lm(lm, u"", five, u"", 5, best, second, no_words));
  EXPECT_TRUE(best.empty() && second.empty());
  EXPECT_TRUE(lm->calls.empty());
  EXPECT_TRUE(choose_long_candidate_with_char_lm(lm, u"", long_pool(2), u"", 6, best, second, no_words));
  // Texts of another length and an incumbent of the right one: one text.
  EXPECT_FALSE(choose_long_candidate_with_char_lm(lm, u"", five, six(9), 6, best, second, no_words));
  lm->ready = false;
  EXPECT_FALSE(choose_long_candidate_with_char_lm(lm, u"", long_pool(3), u"", 6, best, second, no_words));
  EXPECT_FALSE(choose_long_candidate_with_char_lm(nullptr, u"", long_pool(3), u"", 6, best, second, no_words));
}

TEST(LongChoice, TheShippedModelChoosesAsItsTablesWalkedAsTheyAre) {
  // The shipped tables are walked in their packed form; a copy of them (at
  // another address) is walked as it is. Pools of varied scores, ranks and
  // evidence must give the same top and runner-up both ways.
  const TkxGbdtTables plain = kx_long_choice_tables;
  auto lm = std::make_shared<PartialLm>();
  const std::function<std::int32_t(const std::u16string&)> words = [](const std::u16string& w) {
    return static_cast<std::int32_t>(w.size() * 37 % 11) * 1000;
  };
  for (int round = 0; round < 24; ++round) {
    SCOPED_TRACE(round);
    std::vector<TkxCharLmLongCandidate> pool = long_pool(3 + round % 9);
    lm->logp_of.clear();
    for (std::size_t i = 0; i < pool.size(); ++i) {
      const int x = static_cast<int>((round * 7 + i * 13) % 17);
      lm->logp_of[pool[i].text] = -10.0f - 1.5f * static_cast<float>(x);
      pool[i].rank = static_cast<std::int32_t>((i * 5 + round) % pool.size()) + 1;
      pool[i].has_evidence = (round + i) % 3 != 0;
      for (std::size_t k = 0; k < pool[i].evidence.size(); ++k)
        pool[i].evidence[k] = static_cast<double>((round + 3 * i + 7 * k) % 19) / 4.0 - 2.0;
    }
    const std::u16string incumbent = pool[static_cast<std::size_t>(round) % pool.size()].text;
    std::u16string best_packed, second_packed, best_plain, second_plain;
    ASSERT_TRUE(choose_long_candidate_with_char_lm(lm, u"", pool, incumbent, 6, best_packed, second_packed, words));
    ASSERT_TRUE(
        choose_long_candidate_with_char_lm(lm, u"", pool, incumbent, 6, best_plain, second_plain, words, plain));
    EXPECT_EQ(best_packed, best_plain);
    EXPECT_EQ(second_packed, second_plain);
  }
}

TEST(LongChoice, EntriesIncumbentAndAnOrderKeepingModel) {
  // A model that keeps the incumbent first (feature 7) and the others in
  // rank order (feature 6, the rank's logarithm), as the untrained one did.
  testing::TkxTestTrees order_keeping;
  order_keeping.add_stairs(6, {0.92, 1.25, 1.50, 1.87, 2.01}, {-0.01, -0.02, -0.03, -0.04, -0.05, -0.06});
  order_keeping.add_split(7, 0.5, 0.0, 1.0);
  const TkxGbdtTables model = order_keeping.tables();
  // Ranks out of pool order, a duplicate after trimming and a wrong length:
  // the entries are sorted by rank, the duplicate and the short text dropped,
  // the missing incumbent appended and scored first.
  std::vector<TkxCharLmLongCandidate> pool = long_pool(4);
  pool[0].rank = 3;
  pool[1].rank = 1;
  pool[2].text = u"  " + six(1) + u" ";
  pool[3].text = u"abc";
  auto lm = std::make_shared<PartialLm>();
  lm->logp_of = {{six(0), -1.0f}, {six(1), -2.0f}, {six(7), -30.0f}};
  std::u16string best, second;
  EXPECT_TRUE(choose_long_candidate_with_char_lm(lm, u"", pool, u" " + six(7), 6, best, second, no_words, model));
  ASSERT_EQ(lm->calls.size(), 1u);
  EXPECT_EQ(lm->calls[0], (std::vector<std::u16string>{six(7), six(1), six(0)}));
  EXPECT_EQ(best, six(7)) << "an order-keeping model keeps the incumbent on top";
  EXPECT_EQ(second, six(1)) << "and makes the best-ranked entry the runner-up";
  // An incumbent from the pool is scored first, once.
  lm->calls.clear();
  EXPECT_TRUE(choose_long_candidate_with_char_lm(lm, u"", pool, six(0), 6, best, second, no_words, model));
  EXPECT_EQ(lm->calls[0], (std::vector<std::u16string>{six(0), six(1)}));
  EXPECT_EQ(best, six(0));
  EXPECT_EQ(second, six(1));
}

TEST(LongChoice, ScoringListSizes) {
  auto lm = std::make_shared<PartialLm>();
  std::u16string best, second;
  struct Case {
    const char* incumbent_is;
    std::u16string incumbent;
    std::size_t texts;
  };
  const Case cases[] = {{"among the first 32", six(3), 32}, {"beyond them", six(35), 33}, {"absent", u"", 32}};
  for (const Case& c : cases) {
    lm->calls.clear();
    EXPECT_TRUE(choose_long_candidate_with_char_lm(lm, u"", long_pool(40), c.incumbent, 6, best, second, no_words));
    ASSERT_EQ(lm->calls.size(), 1u);
    EXPECT_EQ(lm->calls[0].size(), c.texts) << c.incumbent_is;
    if (!c.incumbent.empty()) {
      EXPECT_EQ(lm->calls[0][0], c.incumbent);
    }
  }
}

TEST(LongChoice, OnlyAnsweredTextsCompeteAndTiesKeepTheEarlier) {
  // Feature 0 is lp: above -2.5 scores 1.0. Entry 6 would win but the model
  // answers only five texts.
  const OneSplit by_lp(0, -2.5, 0.0, 1.0);
  auto lm = std::make_shared<PartialLm>();
  lm->answer = 5;
  lm->logp_of = {{six(6), -1.0f}, {six(3), -2.0f}, {six(4), -2.0f}};
  std::u16string best, second;
  EXPECT_TRUE(
      choose_long_candidate_with_char_lm(lm, u"", long_pool(10), u"", 6, best, second, no_words, by_lp.tables()));
  EXPECT_EQ(best, six(3));
  EXPECT_EQ(second, six(4));
  // The incumbent wins a tie.
  lm->answer = 0;
  lm->logp_of = {{six(0), -1.0f}, {six(5), -1.0f}};
  EXPECT_TRUE(
      choose_long_candidate_with_char_lm(lm, u"", long_pool(10), six(5), 6, best, second, no_words, by_lp.tables()));
  EXPECT_EQ(best, six(5));
  EXPECT_EQ(second, six(0));
  // A model answering one text, or more than it was sent: no choice.
  lm->answer = 1;
  EXPECT_FALSE(
      choose_long_candidate_with_char_lm(lm, u"", long_pool(10), u"", 6, best, second, no_words, by_lp.tables()));
  EXPECT_TRUE(best.empty() && second.empty());
}

TEST(LongChoice, WordFrequencyEvidenceFeedsTheLastFeatures) {
  // Feature 47 is the longest word: a model that prefers texts with a known
  // two-character word.
  const OneSplit by_longest(47, 0.5, 0.0, 1.0);
  auto lm = std::make_shared<PartialLm>();
  const auto words = [](const std::u16string& w) { return w == u"eC" ? 7 : 0; };
  std::u16string best, second;
  EXPECT_TRUE(
      choose_long_candidate_with_char_lm(lm, u"", long_pool(4), u"", 6, best, second, words, by_longest.tables()));
  EXPECT_EQ(best, six(2));
  EXPECT_EQ(second, six(0));
}

TEST(LongChoice, APickOtherThanTheIncumbentLeavesTheGatesFeatures) {
  // A model that prefers any sentence to the incumbent (feature 7), the
  // best-ranked first: the pick of the pool six(0..3) is six(0).
  testing::TkxTestTrees any_other;
  any_other.add_split(7, 0.5, 1.0, 0.0);
  any_other.add_stairs(6, {0.92, 1.25}, {0.3, 0.2, 0.1});
  const TkxGbdtTables model = any_other.tables();
  auto lm = std::make_shared<PartialLm>();
  lm->logp_of = {{six(0), -4.0f}, {six(3), -10.0f}};
  const auto words = [](const std::u16string& w) { return w == six(0) ? 70 : w == six(3) ? 30 : 0; };
  std::u16string best, second;
  TkxLongChoiceOverrule overrule;
  ASSERT_TRUE(
      choose_long_candidate_with_char_lm(lm, u"", long_pool(4), six(3), 6, best, second, words, model, &overrule));
  EXPECT_EQ(best, six(0));
  ASSERT_TRUE(overrule.differs);
  const TkxLongChoiceGateFeatures& g = overrule.features;
  EXPECT_DOUBLE_EQ(g[0], 1.2);  // the pick's sum less the incumbent's (1.0 + 0.3 against 0.1)
  EXPECT_DOUBLE_EQ(g[1], 0.1);
  EXPECT_DOUBLE_EQ(g[2], 6.0);  // the model's gain
  EXPECT_DOUBLE_EQ(g[3], 1.0);  // a character
  EXPECT_DOUBLE_EQ(g[4], -10.0 / 6);
  EXPECT_DOUBLE_EQ(g[5], -4.0 / 6);
  EXPECT_DOUBLE_EQ(g[6], 6.0);
  EXPECT_DOUBLE_EQ(g[9], 1.0);  // second in the pass, after the incumbent
  EXPECT_DOUBLE_EQ(g[39], 70.0);
  EXPECT_DOUBLE_EQ(g[40], 30.0);
  EXPECT_DOUBLE_EQ(g[41], 1.0);  // one character differs, in one run
  EXPECT_DOUBLE_EQ(g[42], 1.0);

  // The pick is the incumbent, or there is none: nothing for the gate.
  struct Case {
    const char* note;
    std::u16string incumbent;
  };
  const Case cases[] = {{"no incumbent", u""}, {"an incumbent of another length", u"abc"}};
  for (const Case& c : cases) {
    overrule.differs = true;
    ASSERT_TRUE(choose_long_candidate_with_char_lm(lm, u"", long_pool(4), c.incumbent, 6, best, second, words, model,
                                                   &overrule))
        << c.note;
    EXPECT_FALSE(overrule.differs) << c.note;
  }
  testing::TkxTestTrees keeping;
  keeping.add_split(7, 0.5, 0.0, 1.0);
  ASSERT_TRUE(choose_long_candidate_with_char_lm(lm, u"", long_pool(4), six(3), 6, best, second, words,
                                                 keeping.tables(), &overrule));
  EXPECT_EQ(best, six(3));
  EXPECT_FALSE(overrule.differs);
}

TEST(LongChoice, TheGatesFeaturesCountTheChangedCharactersAndRuns) {
  struct Case {
    std::u16string pick, incumbent;
    double differing, runs;
  };
  const Case cases[] = {
      {u"abcdef", u"abcdef", 0, 0},
      {u"xbcdef", u"abcdef", 1, 1},
      {u"xycdez", u"abcdef", 3, 2},
      {u"xbxdxf", u"abcdef", 3, 3},
  };
  const std::array<double, 49> none{};
  for (const Case& c : cases) {
    const TkxLongChoiceGateFeatures g = long_choice_gate_features(c.pick, c.incumbent, none, none, 0, 0, 6, 1, 0, 0);
    EXPECT_DOUBLE_EQ(g[41], c.differing) << u8(c.pick);
    EXPECT_DOUBLE_EQ(g[42], c.runs) << u8(c.pick);
  }
}

}  // namespace
}  // namespace kx
