/*
 * Runs the fixed-word passes on lists and dictionary entries written by hand and checks the
 * resulting order, scores and display paths. f.p().m_exact supplies the exact entries for a
 * syllable or word, query() sets the key and the list, and the pass then edits that list in place.
 * Entries must therefore be in place before the pass runs. The expected orders also show what is
 * left alone: rows that are not moved keep their relative order.
 */
#include "engine/ranking/kx_ranking_fixed_words.h"

#include <gtest/gtest.h>

#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

// Holds decoys next to the wanted characters: 曲 and 那 outscore 去 and 哪, and one 哪 has a comment
// and is not complete. Choosing by score instead of by text would build the wrong word.
void give_naer_entries(TkxDisplayFixture& f) {
  f.p().m_exact[u"qu"] = {rule_candidate(u"曲", 900), rule_candidate(u"去", 100)};
  f.p().m_exact[u"na"] = {rule_candidate(u"那", 800), rule_candidate(u"哪", 600, u"x"), rule_candidate(u"哪", 600)};
  f.p().m_exact[u"er"] = {rule_candidate(u"儿", 400), rule_candidate(u"兒", 300)};
}

// The listed 那儿 differs from 哪儿 in its first character, so it must not count as the word being
// present, and a new row is inserted.
TEST(DisplayFixedWords, NaerIsBuiltFromItsSingleCharactersAtTheTop) {
  TkxDisplayFixture f(false);
  give_naer_entries(f);
  f.query(u"naer", {rule_candidate(u"那", 900, u"er"), rule_candidate(u"那儿", 800)});
  ensure_naer_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"哪儿", u"那", u"那儿"}));
  const TkxCandidate& top = f.e().candidates.m_candidates[0];
  // 2 x (600 + 400) + 40 x 2 + 560; the dictionary weight is the mean.
  EXPECT_EQ(top.score, 2640);
  EXPECT_TRUE(top.has_dict_weight);
  EXPECT_EQ(top.dict_weight, 500);
  EXPECT_EQ(top.source, cs_rule);
  EXPECT_TRUE(top.comment.empty());
  // The path is the whole word, not its two characters apart.
  EXPECT_EQ(f.paths()[0], u"哪儿");
}

// Both spellings run on the same entries, so equal texts and scores show that they share one
// composition.
TEST(DisplayFixedWords, QnerIsQunaerAndOtherKeysAreLeftAlone) {
  std::vector<std::u16string> texts[2];
  std::int32_t scores[2] = {};
  const std::u16string keys[2] = {u"qunaer", u"qner"};
  for (int k = 0; k < 2; ++k) {
    TkxDisplayFixture f(false);
    give_naer_entries(f);
    f.query(keys[k], {rule_candidate(u"去", 900, u"naer")});
    ensure_naer_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
    texts[k] = f.texts();
    scores[k] = f.e().candidates.m_candidates[0].score;
  }
  EXPECT_EQ(texts[0], (std::vector<std::u16string>{u"去哪儿", u"去"}));
  EXPECT_EQ(texts[1], texts[0]);
  EXPECT_EQ(scores[1], scores[0]);
  // 去 100, 哪 600 and 儿 400 make 1100, and three characters add 3 x 40 = 120.
  EXPECT_EQ(scores[0], 2 * 1100 + 120 + 560);

  // "nar" resembles the handled keys but is none of them, so the list must come back unchanged
  // even though na and er have entries.
  TkxDisplayFixture f(false);
  give_naer_entries(f);
  f.query(u"nar", {rule_candidate(u"那", 900, u"r")});
  ensure_naer_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"那"}));
}

TEST(DisplayFixedWords, AListedNaerIsPromotedAndAMissingCharacterComposesNothing) {
  TkxDisplayFixture f(false);
  give_naer_entries(f);
  f.query(u"naer", {rule_candidate(u"那", 900, u"er"), rule_candidate(u"那儿", 800), rule_candidate(u"哪儿", 10)});
  ensure_naer_compositions(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"哪儿", u"那", u"那儿"}));
  // The score of 10 proves that the listed row was moved; a composed one would have 2640.
  EXPECT_EQ(f.e().candidates.m_candidates[0].score, 10);

  // The traditional variant needs 兒, which er lists; without it nothing is built.
  TkxDisplayFixture t(false);
  give_naer_entries(t);
  t.e().settings.m_config.dictionary_variant = dv_traditional;
  t.query(u"ner", {rule_candidate(u"那", 900, u"er")});
  ensure_naer_compositions(TkxPassReach(t.e()).ranking_services(), t.frame);
  EXPECT_EQ(t.texts(), (std::vector<std::u16string>{u"哪兒", u"那"}));
  // The lookup of er still succeeds but lists only 二, so the missing character, not a failed
  // lookup, stops the composition.
  t.p().m_exact[u"er"] = {rule_candidate(u"二", 400)};
  t.query(u"ner", {rule_candidate(u"那", 900, u"er")});
  ensure_naer_compositions(TkxPassReach(t.e()).ranking_services(), t.frame);
  EXPECT_EQ(t.texts(), (std::vector<std::u16string>{u"那"}));
}

TEST(DisplayFixedWords, TheZhePartialComesFirstUnlessALongerZheHeadIsListed) {
  TkxDisplayFixture f(false);
  // 折 has the right comment but another text, so it is not promoted.
  f.query(u"zhege", {rule_candidate(u"这个", 900), rule_candidate(u"折", 800, u"ge"), rule_candidate(u"这", 1, u"ge")});
  promote_zhe_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"这", u"这个", u"折"}));

  f.e().settings.m_config.dictionary_variant = dv_traditional;
  // In traditional mode the simplified 这 with the same comment is passed over, although it is
  // listed first.
  f.query(u"zhege", {rule_candidate(u"這個", 900), rule_candidate(u"这", 1, u"ge"), rule_candidate(u"這", 1, u"ge")});
  promote_zhe_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"這", u"這個", u"这"}));
  // The fixture is used again below, and those cases expect 这.
  f.e().settings.m_config.dictionary_variant = dv_simplified;

  // 这个 and "ren" cover all three syllables, so 这 stays second. In the next query 折个人 does not
  // begin with 这 and blocks nothing.
  f.query(u"zhegeren", {rule_candidate(u"这个", 900, u"ren"), rule_candidate(u"这", 1, u"geren")});
  promote_zhe_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"这个", u"这"}));
  f.query(u"zhegeren", {rule_candidate(u"折个人", 1), rule_candidate(u"这", 1, u"geren")});
  promote_zhe_partial(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"这", u"折个人"}));
}

TEST(DisplayFixedWords, AWeakPairBeforeAnExactWordIsRespelledAsFunctionCharacters) {
  struct Case {
    const char* note;
    std::int32_t pair_weight;
    bool respelled;
  };
  // 700 is the lowest weight at which the best pair of its span is kept.
  const Case cases[] = {{"a weak pair", 100, true}, {"the strongest pair of its syllables", 700, false}};
  for (const Case& c : cases) {
    TkxDisplayFixture f(false);
    f.p().m_exact[u"tahui"] = {weighted_rule(u"塔会", c.pair_weight)};
    // 塔 is heavier than 他, yet the respelling must use 他: the choice goes by function characters,
    // not by weight alone. Taking 塔 would give back the same pair.
    f.p().m_exact[u"ta"] = {weighted_rule(u"塔", 900), weighted_rule(u"他", 800)};
    f.p().m_exact[u"hui"] = {weighted_rule(u"会", 700)};
    f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 900)};
    f.query(u"tahuichifanle", {rule_candidate(u"塔会吃饭了", 1000)});
    // Five syllables is the fewest the pass accepts; a shorter split would leave the list alone
    // and hide the reason.
    ASSERT_EQ(f.frame.syllable_count, 5);
    respell_weak_two_char_word_as_single_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
    if (!c.respelled) {
      EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"塔会吃饭了"})) << c.note;
      continue;
    }
    // The full-length top keeps row 0 against the newcomer.
    ASSERT_EQ(f.texts(), (std::vector<std::u16string>{u"塔会吃饭了", u"他会吃饭了"})) << c.note;
    EXPECT_EQ(f.e().candidates.m_candidates[1].score, 1000 + 800 + 700 + 900 + 4096);
    EXPECT_EQ(f.paths()[1], seg_path({u"他", u"会", u"吃饭", u"了"}));
  }
}

// The source scores 1000 and the listed respelling 2024, exactly the lead of 1024 that promotion
// needs.
TEST(DisplayFixedWords, AListedRespellingThatOutscoresItsSourceIsPromoted) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"tahui"] = {weighted_rule(u"塔会", 100)};
  f.p().m_exact[u"ta"] = {weighted_rule(u"他", 800)};
  f.p().m_exact[u"hui"] = {weighted_rule(u"会", 700)};
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 900)};
  // The first row has the same text but carries a comment, so it is not complete and cannot be the
  // source; the second row is.
  f.query(u"tahuichifanle", {rule_candidate(u"塔会吃饭了", 1000, u"x"), rule_candidate(u"塔会吃饭了", 1000),
                             rule_candidate(u"他会吃饭了", 2024)});
  respell_weak_two_char_word_as_single_chars(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts(), (std::vector<std::u16string>{u"他会吃饭了", u"塔会吃饭了", u"塔会吃饭了"}));
  // Still three rows: the respelling was moved up, not inserted a second time.
  EXPECT_EQ(f.e().candidates.m_candidates.size(), 3u);
}

}  // namespace
}  // namespace kx
