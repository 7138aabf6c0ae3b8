/*
 * Runs the page passes on small hand-built pages with a fake provider and a fake character model,
 * then compares the texts, their source indices and the state a pass must clear or keep. The
 * fixtures set the typed key and the model; a test fills the page, pool or candidate list, adjusts
 * the provider or trees, and calls the pass last. Hand-made trees and fixed log-probabilities
 * settle the winner in many tests, so that a refusal can be traced to one condition. Table-driven
 * tests build a new fixture per case because a pass rewrites its input, except where the memo is
 * meant to carry over.
 */
#include "engine/page/kx_page_char_lm.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/models/testing/kx_test_trees.h"
#include "engine/page/testing/kx_page_model_fixture.h"
#include "engine/roads/kx_roads_pass_states.h"

namespace kx {
namespace {

using testing::make_fake_char_lm;
using testing::TkxPageModelFixture;
using testing::TkxTestTrees;

// Trees that score the short candidates by their index (feature 6).
struct TStairs {
  // Turns a list of scores into one step function over the candidate index. For {0.0, 0.25, 1.0,
  // 0.1} the thresholds are 0.5, 1.5 and 2.5, so index 2 lands on the third step and scores 1.0.
  explicit TStairs(const std::vector<double>& by_index) {
    std::vector<double> thresholds;
    // One threshold fewer than scores, since n steps have n - 1 edges. The edges lie halfway
    // between whole indices, so it does not matter on which side a value equal to a threshold
    // would fall.
    for (std::size_t i = 1; i < by_index.size(); ++i) thresholds.push_back(static_cast<double>(i) - 0.5);
    trees.add_stairs(6, thresholds, by_index);
    // The same tables fill all three roles, so the score of a candidate does not depend on which
    // of the models the pass consults, with or without a left context.
    models = {trees.tables(), trees.tables(), trees.tables()};
  }
  TkxTestTrees trees;
  TkxShortRerankModels models;
};

// "ni hao" with four base words on the page.
struct TShortFixture : TkxPageModelFixture {
  // The four words share the weight 500, so weight alone favours none of them. Each is also
  // entered as a base word under the typed key joined with its text; a test below erases the top's
  // entry to show that the rerank then declines.
  TShortFixture() {
    query({u"ni", u"hao"});
    for (const char16_t* t : {u"你好", u"拟好", u"泥好", u"倪浩"}) {
      add(weighted_rule(t, 500));
      provider->m_base_entries.insert(join_key({u"nihao", t}));
    }
    attach_lm(make_fake_char_lm(testing::fclm_plain));
  }
  // The default left context matters to the callers: tests that need the rules for a missing
  // context pass an empty string. A temporary TStairs may be given, as it lives until the end of
  // the calling expression and so outlasts the use of the pointer to its models.
  bool rerank(const TStairs& stairs, const std::u16string& context = u"我说") {
    return apply_char_lm_short_rerank(TkxPassReach(e()).page_services(), frame.page, frame.page_sources, context,
                                      u"nihao", 9, &stairs.models);
  }
};

// The scores 0.0, 0.25, 1.0, 0.1 make index 2 the winner and index 1 the runner-up; the two others
// follow in their old order, which gives 2, 1, 0, 3.
TEST(PageCharLmShort, TheChosenWordAndItsRunnerUpLeadThePage) {
  TShortFixture f;
  ASSERT_TRUE(f.rerank(TStairs({0.0, 0.25, 1.0, 0.1}), u""));
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"泥好", u"拟好", u"你好", u"倪浩"}));
  // The sources must be permuted together with the texts: each number still names the place its
  // entry had before the rerank.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{2, 1, 0, 3}));

  // Here index 1 wins and the other three tie at 0.0. The tie goes to the earliest, so the old top
  // becomes the second entry and the rest do not move.
  TShortFixture g;
  ASSERT_TRUE(g.rerank(TStairs({0.0, 1.0, 0.0, 0.0})));
  EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"拟好", u"你好", u"泥好", u"倪浩"}));
  EXPECT_EQ(g.frame.page_sources, (TkxIntArray{1, 0, 2, 3}));
}

// Each case must return false and leave the page untouched. Apart from the first case the trees
// favour index 1, so it is the condition set up by the case, not the score, that holds the top.
TEST(PageCharLmShort, TheTopStays) {
  struct Case {
    const char* note;
    void (*setup)(TShortFixture&);
  };
  const Case cases[] = {
      {"the model keeps the top", [](TShortFixture&) {}},
      {"a user word on top", [](TShortFixture& f) { f.frame.page[0].source = cs_user; }},
      {"the user chose the top before",
       [](TShortFixture& f) {
         f.provider->m_query_choice_bonus[join_key({u"nihao", u"你好"})] = 1;
       }},
      {"chosen before after this context",
       [](TShortFixture& f) {
         // The bonus is stored under context, key and text joined in that order. It applies here
         // because rerank() passes the same context, 我说, by default.
         f.provider->m_context_query_bonus[join_key({u"我说", u"nihao", u"你好"})] = 1;
       }},
      {"the top is no dictionary word of the key",
       [](TShortFixture& f) {
         f.provider->m_base_entries.erase(join_key({u"nihao", u"你好"}));
       }},
      {"the short model is off", [](TShortFixture& f) { f.attach_lm(f.lm, true, false); }},
      {"no model", [](TShortFixture& f) { set_char_lm(f.e(), nullptr, true, true); }},
  };
  for (const Case& c : cases) {
    TShortFixture f;
    c.setup(f);
    const bool keeps = std::string(c.note) == "the model keeps the top";
    // The case in which the model itself agrees with the page needs trees that favour index 0; the
    // pass then reports no change.
    EXPECT_FALSE(f.rerank(keeps ? TStairs({1.0, 0.0, 0.0, 0.0}) : TStairs({0.0, 1.0, 0.0, 0.0}))) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"你好", u"拟好", u"泥好", u"倪浩"})) << c.note;
  }
}

// The margin excludes the hundred itself: 300 - 200 = 100 is refused, 300 - 201 = 99 is let
// through, and at 400 the choice is the more frequent word, so nothing holds it back.
TEST(PageCharLmShort, WithoutContextARarerChoiceMustStayWithinAHundred) {
  struct Case {
    std::int32_t chosen_frequency;
    bool moves;
  };
  // The top's word frequency is 300.
  const Case cases[] = {{200, false}, {201, true}, {400, true}};
  for (const Case& c : cases) {
    TShortFixture f;
    f.provider->m_word_frequency[u"你好"] = 300;
    f.provider->m_word_frequency[u"拟好"] = c.chosen_frequency;
    EXPECT_EQ(f.rerank(TStairs({0.0, 1.0, 0.0, 0.0}), u""), c.moves) << c.chosen_frequency;
    // With a left context no frequency margin applies.
    TShortFixture g;
    // The same pair of frequencies as above, now with the default context: even the choice refused
    // at 200 moves up.
    g.provider->m_word_frequency[u"你好"] = 300;
    g.provider->m_word_frequency[u"拟好"] = c.chosen_frequency;
    EXPECT_TRUE(g.rerank(TStairs({0.0, 1.0, 0.0, 0.0}))) << c.chosen_frequency;
  }
  // The conversation guard keeps a heavier top that people say more often.
  TShortFixture f;
  // The top leads on both counts, 900 to 500 in dictionary weight and 400 to 100 in conversation
  // frequency, so it stays although the trees favour index 1 and no left context is given.
  f.frame.page[0].dict_weight = 900;
  f.frame.page[1].dict_weight = 500;
  f.provider->m_conversation_frequency[u"你好"] = 400;
  f.provider->m_conversation_frequency[u"拟好"] = 100;
  EXPECT_FALSE(f.rerank(TStairs({0.0, 1.0, 0.0, 0.0}), u""));
}

// A six-syllable key and a long pool as the final ranking leaves it.
struct TLongFixture : TkxPageModelFixture {
  // The number of syllables set here must agree with the 6 that the tests hand to the pass, and
  // the sentences that count as full have six characters.
  TLongFixture() {
    query({u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"});
    attach_lm(make_fake_char_lm(testing::fclm_plain));
  }
  // Fills the pool and its parallel list of ranks, which start at 1 in pool order. The pool is
  // assigned but the ranks are appended, so call this once per fixture or the two lists no longer
  // match.
  void pool(const TkxCandidateList& entries) {
    e().long_search.m_char_lm_long_pool = entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
      e().long_search.m_char_lm_long_pool_ranks.push_back(static_cast<std::int32_t>(i) + 1);
  }
  // Gives neither tables nor syllable keys: the shipped choice and gate decide, and the words of
  // the dictionary are not weighed against a pick.
  bool pick() {
    return apply_char_lm_long_top(TkxPassReach(e()).page_services(), frame.page, frame.page_sources, 6, 9);
  }
};

// The result is true although the top is unchanged, because the second slot is. 王小鸣去上学 comes in
// from the pool, the two other full sentences leave the page, and the partial 王小明 moves up behind
// the pair.
TEST(PageCharLmLong, TheRunnerUpTakesTheSecondSlotAndOnlyTwoFullSentencesStay) {
  // The shipped choice keeps the incumbent and names the best-ranked entry
  // runner-up; the placement with the key's length keeps two sentences.
  TLongFixture f;
  f.add(rule_candidate(u"王小明去上学", 900));
  f.add(rule_candidate(u"汪晓明去上学", 800));
  f.add(rule_candidate(u"王晓明去上学", 700));
  // The third argument is the part of the key the candidate leaves unread. It makes this entry a
  // partial one, which does not count towards the two full sentences and so survives.
  f.add(rule_candidate(u"王小明", 600, u"qushangxue"));
  f.pool({rule_candidate(u"王小鸣去上学", 1), rule_candidate(u"王小明去上学", 1)});
  EXPECT_TRUE(f.pick());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"王小明去上学", u"王小鸣去上学", u"王小明"}));
  // An entry taken from the pool has no earlier place on the page and gets -1; the top keeps 0 and
  // the partial word keeps 3, its old index.
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{0, -1, 3}));
  EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool.empty());
  EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool_ranks.empty());
}

TEST(PageCharLmLong, ASentenceChosenForTheKeyStaysOnTop) {
  // The model would put another sentence first and the runner-up second
  // (see above); a top the user chose for this key before stays where it is,
  // whether the store gives it a query-choice bonus or only remembers it as
  // the key's latest choice (a long sentence of dictionary words).
  struct Case {
    const char* note;
    void (*learn)(TLongFixture&);
  };
  const Case cases[] = {
      {"a query-choice bonus",
       [](TLongFixture& f) {
         // The store is keyed by the whole typed key without separators, joined with the sentence.
         // The two cases after this one record the choice by key alone, with the sentence as the
         // value.
         f.provider->m_query_choice_bonus[join_key({u"wangxiaomingqushangxue", u"汪晓明去上学"})] = 316;
       }},
      {"the key's latest choice",
       [](TLongFixture& f) { f.provider->m_latest_choice[u"wangxiaomingqushangxue"] = u"汪晓明去上学"; }},
      {"this session's choice",
       [](TLongFixture& f) { f.e().session.m_session_query_latest_text[u"wangxiaomingqushangxue"] = u"汪晓明去上学"; }},
  };
  for (const Case& c : cases) {
    TLongFixture f;
    f.add(rule_candidate(u"汪晓明去上学", 900));
    f.add(rule_candidate(u"王小明去上学", 800));
    f.pool({rule_candidate(u"王小鸣去上学", 1), rule_candidate(u"王小明去上学", 1)});
    c.learn(f);
    // The second slot is left alone as well: without the earlier choice the pool's first entry
    // could have entered the page. The pool is still emptied, so that its entries cannot reach a
    // later page.
    EXPECT_FALSE(f.pick()) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"汪晓明去上学", u"王小明去上学"})) << c.note;
    EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool.empty()) << c.note;
  }
}

// Three ways to get no pick: the entry that would go second still has unread input, the page shown
// is not the first, or there is no model. The return value is false each time, yet the pool must
// be gone.
TEST(PageCharLmLong, APickThatIsNoCompletePoolEntryChangesNothingAndThePoolIsGone) {
  struct Case {
    const char* note;
    bool partial_runner_up;
    bool page_one;
    bool model;
  };
  const Case cases[] = {
      {"the runner-up is partial in the pool", true, false, true},
      {"a second page", false, true, true},
      {"no model", false, false, false},
  };
  for (const Case& c : cases) {
    TLongFixture f;
    if (!c.model) set_char_lm(f.e(), nullptr, true, true);
    if (c.page_one) f.e().paging.m_page_index = 1;
    f.add(rule_candidate(u"王小明去上学", 900));
    f.add(rule_candidate(u"汪晓明去上学", 800));
    // The text x as unread rest makes the best-ranked entry partial in the first case alone;
    // otherwise the pool is the same, with the incumbent at rank 2.
    f.pool({rule_candidate(u"王小鸣去上学", 1, c.partial_runner_up ? u"x" : u""), rule_candidate(u"王小明去上学", 1)});
    EXPECT_FALSE(f.pick()) << c.note;
    EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"王小明去上学", u"汪晓明去上学"})) << c.note;
    EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool.empty()) << c.note;
  }
  // An empty pool: nothing to pick.
  TLongFixture f;
  // pool() is not called, so the pass finds both the pool and its ranks empty and returns false.
  f.add(rule_candidate(u"王小明去上学", 900));
  EXPECT_FALSE(f.pick());
}

// The model prefers any sentence to the incumbent (feature 7): its pick is
// the best-ranked other entry of the pool, 王小鸣去上学. The dictionary reads
// 王小明去上学 as three words (王小明+去+上学) and the pick as five.
TEST(PageCharLmLong, ThePickGoesSecondWhereTheDictionarysWordsSpeakForTheTop) {
  // Keeping the top takes three things at once: syllable keys to read the words by, fewer words
  // than the pick, and a likelihood lead beyond the margin. The first case has them all; each
  // later one takes away one and lets the pick through.
  struct Case {
    const char* note;
    bool syllable_keys;
    std::int32_t ming_weight;          // 鸣, a word of its own
    std::int32_t wangxiaoming_weight;  // 王小明
    bool pick_is_a_word;               // 王小鸣 a word as well
    std::vector<std::u16string> page;
  };
  // The placement with the key's length keeps two sentences.
  const std::vector<std::u16string> kept = {u"王小明去上学", u"王小鸣去上学"};
  const std::vector<std::u16string> picked = {u"王小鸣去上学", u"王小明去上学"};
  const Case cases[] = {
      {"fewer words and likelier by far", true, 500, 900, false, kept},
      {"no syllables to read the words by", false, 500, 900, false, picked},
      {"the pick reads as few words", true, 500, 900, true, picked},
      {"likelier by less than the margin", true, 1300, 100, false, picked},
  };
  for (const Case& c : cases) {
    TLongFixture f;
    f.add(rule_candidate(u"王小明去上学", 900));
    f.add(rule_candidate(u"汪晓明去上学", 800));
    f.pool({rule_candidate(u"王小鸣去上学", 1), rule_candidate(u"王小明去上学", 1)});
    // These entries fix the word counts. 王小明 covers three syllables in one word, while 王小鸣 must be
    // read as 王+小+鸣 unless the case adds it as a word, which brings both sentences to three words.
    f.provider->m_exact[u"wangxiaoming"] = {weighted_rule(u"王小明", c.wangxiaoming_weight)};
    if (c.pick_is_a_word) f.provider->m_exact[u"wangxiaoming"].push_back(weighted_rule(u"王小鸣", 900));
    f.provider->m_exact[u"wang"] = {weighted_rule(u"王", 1000)};
    f.provider->m_exact[u"xiao"] = {weighted_rule(u"小", 1100)};
    f.provider->m_exact[u"ming"] = {weighted_rule(u"明", 900), weighted_rule(u"鸣", c.ming_weight)};
    f.provider->m_exact[u"qu"] = {weighted_rule(u"去", 1200)};
    f.provider->m_exact[u"shangxue"] = {weighted_rule(u"上学", 900)};
    TkxTestTrees trees;
    // A value of feature 7 below 0.5 scores 1.0 and a higher one 0.0. The incumbent is on the
    // higher side, so any other sentence beats it and the pool's best-ranked one becomes the pick.
    trees.add_split(7, 0.5, 1.0, 0.0);
    const TkxGbdtTables model = trees.tables();
    const std::vector<std::u16string> keys = {u"wang", u"xiao", u"ming", u"qu", u"shang", u"xue"};
    // True in all four cases: whether the pick goes first or second, it enters the page and 汪晓明去上学
    // drops out.
    EXPECT_TRUE(apply_char_lm_long_top(TkxPassReach(f.e()).page_services(), f.frame.page, f.frame.page_sources, 6, 9,
                                       &model, c.syllable_keys ? &keys : nullptr))
        << c.note;
    EXPECT_EQ(f.page_texts(), c.page) << c.note;
    EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool.empty()) << c.note;
  }
}

// The long top gate weighs a pick of the model against the incumbent: a
// pick it turns down goes second and the top stays.
TEST(PageCharLmLong, ThePickGoesSecondWhereTheGateTurnsItDown) {
  // The pick changes one character of the incumbent, 明 to 鸣. With the cut at 0.5 a count of 1 lies
  // above it and scores 1.0, so the pick leads; at 1.5 it lies below, scores -1.0 and is turned
  // down.
  struct Case {
    const char* note;
    bool refusing;         // every pick sums below 0
    double differing_cut;  // else: a pick changing more characters is let through
    bool picked;
  };
  const Case cases[] = {
      {"a gate that turns every pick down", true, 0.0, false},
      {"a one-character change is let through", false, 0.5, true},
      {"only changes of two characters are let through", false, 1.5, false},
  };
  for (const Case& c : cases) {
    TLongFixture f;
    f.add(rule_candidate(u"王小明去上学", 900));
    f.add(rule_candidate(u"汪晓明去上学", 800));
    f.pool({rule_candidate(u"王小鸣去上学", 1), rule_candidate(u"王小明去上学", 1)});
    // The model prefers any sentence to the incumbent: its pick is 王小鸣去上学.
    TkxTestTrees choice;
    choice.add_split(7, 0.5, 1.0, 0.0);
    const TkxGbdtTables model = choice.tables();
    TkxTestTrees gate;
    if (c.refusing) {
      // Both leaves are -1.0, so the sum is negative whatever the feature holds.
      gate.add_split(42, 100.0, -1.0, -1.0);
    } else {
      gate.add_split(41, c.differing_cut, -1.0, 1.0);
      // Both leaves are 0.0, so this tree adds nothing and the sign of the sum rests on the split
      // above.
      gate.add_split(42, 100.0, 0.0, 0.0);
    }
    const TkxGbdtTables gate_tables = gate.tables();
    // No syllable keys are passed, which keeps the word evidence out of the decision: a pick that
    // goes second was turned down by the gate.
    EXPECT_TRUE(apply_char_lm_long_top(TkxPassReach(f.e()).page_services(), f.frame.page, f.frame.page_sources, 6, 9,
                                       &model, nullptr, &gate_tables))
        << c.note;
    const std::vector<std::u16string> expected = c.picked
                                                     ? std::vector<std::u16string>{u"王小鸣去上学", u"王小明去上学"}
                                                     : std::vector<std::u16string>{u"王小明去上学", u"王小鸣去上学"};
    EXPECT_EQ(f.page_texts(), expected) << c.note;
    EXPECT_TRUE(f.e().long_search.m_char_lm_long_pool.empty()) << c.note;
  }
}

// "n hao": a full syllable after an initial, with three mixed words.
struct TMixedFixture : TkxPageModelFixture {
  // The typed text is set directly instead of through query(), and the provider's words are filed
  // under that same text. Both page entries read only the first letter and leave hao, so the
  // promoted words are the ones that cover the whole key.
  TMixedFixture() {
    e().composition.m_composition_text = u"nhao";
    add(rule_candidate(u"那", 900, u"hao"));
    add(rule_candidate(u"你", 800, u"hao"));
    provider->m_mixed_words[u"nhao"] = {rule_candidate(u"你好", 50), rule_candidate(u"拟好", 40),
                                        rule_candidate(u"泥好", 30)};
  }
  bool promote() {
    return promote_mixed_abbreviation_words(TkxPassReach(e()).page_services(), frame.page, frame.page_sources, 9);
  }
};

// 泥好 is last in the dictionary's order but has the highest log-probability, -1 against -5 and -6,
// so it leads. The three words get source -1 because they were not on the page, and the old
// entries follow with 0 and 1.
TEST(PageMixedAbbreviation, TheModelsPickLeadsTheWordsInDictionaryOrder) {
  TMixedFixture f;
  auto lm = make_fake_char_lm(testing::fclm_plain);
  lm->logp_of = {{u"你好", -5.0f}, {u"拟好", -6.0f}, {u"泥好", -1.0f}};
  f.attach_lm(lm);
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"泥好", u"你好", u"拟好", u"那", u"你"}));
  EXPECT_EQ(f.frame.page_sources, (TkxIntArray{-1, -1, -1, 0, 1}));
  // Without a model the dictionary's order is kept.
  TMixedFixture g;
  ASSERT_TRUE(g.promote());
  EXPECT_EQ(g.page_texts(), (std::vector<std::u16string>{u"你好", u"拟好", u"泥好", u"那", u"你"}));
}

// When the lead word is as long as 你好中国朋友, six characters, 拟好 is not added behind it. The cases
// that follow are those in which nothing is promoted.
TEST(PageMixedAbbreviation, ALongWordComesAloneAndSomeTopsStay) {
  TMixedFixture f;
  f.provider->m_mixed_words[u"nhao"] = {rule_candidate(u"你好中国朋友", 50), rule_candidate(u"拟好", 40)};
  ASSERT_TRUE(f.promote());
  EXPECT_EQ(f.page_texts(), (std::vector<std::u16string>{u"你好中国朋友", u"那", u"你"}));

  struct Case {
    const char* note;
    void (*setup)(TMixedFixture&);
  };
  const Case cases[] = {
      {"a user word on top that is none of the words",
       [](TMixedFixture& m) { m.frame.page[0] = user_candidate(u"那好", 900); }},
      {"the lead word is on top already", [](TMixedFixture& m) { m.frame.page[0] = rule_candidate(u"你好", 900); }},
      {"a full-pinyin key", [](TMixedFixture& m) { m.e().composition.m_composition_text = u"nihao"; }},
      {"an apostrophe", [](TMixedFixture& m) { m.e().composition.m_composition_text = u"n'hao"; }},
      {"a second page", [](TMixedFixture& m) { m.e().paging.m_page_index = 1; }},
  };
  for (const Case& c : cases) {
    TMixedFixture m;
    // The words are filed under the full key too, so the full-pinyin case is refused for the form
    // of its key and not for want of words.
    m.provider->m_mixed_words[u"nihao"] = m.provider->m_mixed_words[u"nhao"];
    c.setup(m);
    // Taken after the setup, since some cases replace the top entry themselves.
    const std::vector<std::u16string> before = m.page_texts();
    EXPECT_FALSE(m.promote()) << c.note;
    EXPECT_EQ(m.page_texts(), before) << c.note;
  }
}

// "ta" after a left context, the single characters of m_candidates.
struct TSingleFixture : TkxPageModelFixture {
  // The fake model is kept in query_lm so that tests can set the probability of a character after
  // a given one, make a call fail, and count the calls.
  TSingleFixture() {
    query({u"ta"});
    query_lm = make_fake_char_lm(testing::fclm_query);
    attach_lm(query_lm);
  }
  // Each segment path is made from its candidate's text, so a path that did not move with its
  // candidate shows up at once. The paths are rebuilt on each call to stay parallel to the list.
  void list(const TkxCandidateList& candidates) {
    e().candidates.m_candidates = candidates;
    e().segment_paths.m_candidate_segment_paths.clear();
    for (const TkxCandidate& c : candidates) e().segment_paths.m_candidate_segment_paths.push_back(u"p" + c.text);
  }
  // The engine's own memo, which the pipeline holds across keys.
  TkxSingleCharLmMemo& memo() { return pass_states(e()).single_char_lm; }
  bool order(const std::u16string& context = u"我爱") {
    return apply_single_char_lm_order(TkxPassReach(e()).page_services(), memo(), context, u"ta");
  }
  std::shared_ptr<testing::TkxFakeCharLm> query_lm;
};

// Only 他, 她 and 它 are ranked; 他们 has two characters and 塔 leaves input unread, so both keep their
// places. 它 reaches about -40 + 40.3 = 0.3, ahead of 她 at -1 and 他 at -2, and the three fill slots
// 0, 2 and 3 in that order.
TEST(PageSingleCharLm, CharactersFollowTheContextAndOtherRowsStay) {
  TSingleFixture f;
  f.list({rule_candidate(u"他", 900), rule_candidate(u"他们", 850), rule_candidate(u"她", 800),
          rule_candidate(u"它", 700), rule_candidate(u"塔", 600, u"a")});
  f.query_lm->query_of[{u"爱", u"她"}] = -1.0f;
  f.query_lm->query_of[{u"爱", u"他"}] = -2.0f;
  // 它 has no probability (-40) but a dictionary weight worth 40.3.
  f.e().candidates.m_candidates[3].has_dict_weight = true;
  f.e().candidates.m_candidates[3].dict_weight = 7000;
  ASSERT_TRUE(f.order());
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates),
            (std::vector<std::u16string>{u"它", u"他们", u"她", u"他", u"塔"}));
  EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p它", u"p他们", u"p她", u"p他", u"p塔"}));
  ASSERT_EQ(f.query_lm->calls.size(), 1u);
  // The left context 我爱 is split: its last character is the text whose continuation is asked for,
  // and what precedes it is the context. One call covers the three characters, in list order.
  const testing::TkxFakeCharLmCall& call = f.query_lm->calls[0];
  EXPECT_EQ(call.context, u"我");
  EXPECT_EQ(call.texts, (std::vector<std::u16string>{u"爱"}));
  EXPECT_EQ(call.next_texts, (std::vector<std::int32_t>{0}));
  EXPECT_EQ(call.query_chars, (std::vector<std::u16string>{u"他", u"她", u"它"}));
  EXPECT_EQ(call.max_nodes, 128);
}

TEST(PageSingleCharLm, AtMostSixteenInTheSimplifiedVariant) {
  TSingleFixture f;
  TkxCandidateList many;
  // Eighteen characters, two more than the pass collects. Index 15 is the last one scored and
  // index 16 the first left out.
  const std::u16string chars = u"一二三四五六七八九十百千万亿兆京垓秭";
  for (std::size_t i = 0; i < chars.size(); ++i)
    many.push_back(rule_candidate(chars.substr(i, 1), 1000 - static_cast<std::int32_t>(i)));
  f.list(many);
  // The last collected one and the first uncollected one score best.
  f.query_lm->query_of[{u"爱", chars.substr(15, 1)}] = -1.0f;
  f.query_lm->query_of[{u"爱", chars.substr(16, 1)}] = -0.5f;
  ASSERT_TRUE(f.order());
  EXPECT_EQ(f.query_lm->calls[0].query_chars.size(), 16u);
  const std::vector<std::u16string> texts = candidate_texts(f.e().candidates.m_candidates);
  // Index 15 scores -1.0 and takes the lead. Index 16 would score better at -0.5 but is not
  // collected, so it stays in its slot.
  EXPECT_EQ(texts[0], chars.substr(15, 1));
  EXPECT_EQ(texts[1], chars.substr(0, 1)) << "equal scores keep their order";
  EXPECT_EQ(texts[16], chars.substr(16, 1));
  EXPECT_EQ(texts[17], chars.substr(17, 1));
}

// The memo is checked by changing the fake's answers after the first call: an order that still
// follows the old scores, with an unchanged call count, can only come from the memo.
TEST(PageSingleCharLm, TheScoresOfAKeyAreReusedForTheSameCharacters) {
  TSingleFixture f;
  f.list({rule_candidate(u"他", 900), rule_candidate(u"她", 800), rule_candidate(u"它", 700)});
  f.query_lm->query_of[{u"爱", u"她"}] = -1.0f;
  f.query_lm->query_of[{u"爱", u"他"}] = -2.0f;
  f.query_lm->query_of[{u"爱", u"它"}] = -3.0f;
  ASSERT_TRUE(f.order());
  ASSERT_EQ(f.query_lm->calls.size(), 1u);
  const std::vector<std::u16string> ordered{u"她", u"他", u"它"};
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), ordered);
  // The same characters in another order: each keeps its own score, and the
  // model is not asked again (it would now answer otherwise).
  f.query_lm->query_of[{u"爱", u"它"}] = -0.5f;
  // The stored scores have to be matched by character and not by position, as the list now begins
  // with 它.
  f.list({rule_candidate(u"它", 900), rule_candidate(u"他", 800), rule_candidate(u"她", 700)});
  ASSERT_TRUE(f.order());
  EXPECT_EQ(f.query_lm->calls.size(), 1u);
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), ordered);

  struct Case {
    const char* note;
    std::u16string context;
    TkxCandidateList list;
  };
  // Each of these asks the model again; the new scores put 它 first.
  const Case cases[] = {
      {"another left context",
       u"你爱",
       {rule_candidate(u"他", 900), rule_candidate(u"她", 800), rule_candidate(u"它", 700)}},
      {"a character more",
       u"我爱",
       {rule_candidate(u"他", 900), rule_candidate(u"她", 800), rule_candidate(u"它", 700),
        rule_candidate(u"塌", 600)}},
      {"another character",
       u"我爱",
       {rule_candidate(u"他", 900), rule_candidate(u"塌", 800), rule_candidate(u"它", 700)}},
  };
  for (const Case& c : cases) {
    // From the scores of 他她它 after 我爱, only the case's change differs.
    f.list({rule_candidate(u"他", 900), rule_candidate(u"她", 800), rule_candidate(u"它", 700)});
    // Brings the memo back to 他她它 after 我爱 before each case. This may itself ask the model, which
    // is why the calls are counted afterwards.
    ASSERT_TRUE(f.order());
    const std::size_t calls = f.query_lm->calls.size();
    f.list(c.list);
    // In the first case the last character of the context is still 爱, so the scores would be the
    // same, but the memo compares the whole left context and asks again.
    ASSERT_TRUE(f.order(c.context)) << c.note;
    EXPECT_EQ(f.query_lm->calls.size(), calls + 1) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"它") << c.note;
  }
  // Another key after the same context is scored anew.
  const std::size_t calls = f.query_lm->calls.size();
  f.list({rule_candidate(u"他", 900), rule_candidate(u"她", 800), rule_candidate(u"它", 700)});
  ASSERT_TRUE(apply_single_char_lm_order(TkxPassReach(f.e()).page_services(), f.memo(), u"我爱", u"tan"));
  EXPECT_EQ(f.query_lm->calls.size(), calls + 1);
  // A new model is asked, whatever the old one said.
  auto other = make_fake_char_lm(testing::fclm_query);
  other->query_of[{u"爱", u"他"}] = -0.1f;
  f.attach_lm(other);
  // Key, context and characters equal those of the call before, so the new call is due to the
  // change of model alone, which must have emptied the memo.
  ASSERT_TRUE(apply_single_char_lm_order(TkxPassReach(f.e()).page_services(), f.memo(), u"我爱", u"tan"));
  EXPECT_EQ(other->calls.size(), 1u);
  EXPECT_EQ(f.e().candidates.m_candidates[0].text, u"他");
}

// 她 is given the better score in each case, so the order would change if the pass ran to its end.
// A context of one space counts as no context, and a failed model call leaves the list as it was.
TEST(PageSingleCharLm, TheListStays) {
  struct Case {
    const char* note;
    std::u16string context;
    void (*setup)(TSingleFixture&);
  };
  const Case cases[] = {
      {"no left context", u" ", [](TSingleFixture&) {}},
      {"a user word on top", u"我爱", [](TSingleFixture& f) { f.e().candidates.m_candidates[0].source = cs_user; }},
      {"the user chose the top", u"我爱",
       [](TSingleFixture& f) {
         f.provider->m_query_choice_bonus[join_key({u"ta", u"他"})] = 5;
       }},
      {"a model without character queries", u"我爱",
       [](TSingleFixture& f) { f.attach_lm(make_fake_char_lm(testing::fclm_plain)); }},
      {"the model fails", u"我爱", [](TSingleFixture& f) { f.query_lm->failing_calls.insert(0); }},
  };
  for (const Case& c : cases) {
    TSingleFixture f;
    f.list({rule_candidate(u"他", 900), rule_candidate(u"她", 800)});
    f.query_lm->query_of[{u"爱", u"她"}] = -1.0f;
    c.setup(f);
    EXPECT_FALSE(f.order(c.context)) << c.note;
    EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"他", u"她"})) << c.note;
  }
}

}  // namespace
}  // namespace kx
