/*
 * Checks the scoring and rewriting rules for function characters with tables of short Chinese
 * examples. The early tests take the character sets and the two adjustments one by one, the join
 * test then combines them, and the later ones cover the rewritten chunk tail and chain head.
 * Output variables start with values the functions would not leave behind, so a result that was
 * never written shows up. The last test follows the debug notes and their counter through repeated
 * calls on one context.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context_alternatives.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::TkxChainFixture;

// The sizes themselves are asserted at compile time beside the sets; this test samples membership
// through the public predicates.
TEST(ChainContextAlternatives, CharacterSetSizes) {
  // Every member of each set is one code unit; a sample of members and non-members.
  const std::vector<std::tuple<bool (*)(const std::u16string&), std::u16string, std::u16string>> rows = {
      {is_complement_verb_char, u"顺", u"书"},  {is_verb_after_adverbial_char, u"首", u"书"},
      {is_complement_head_char, u"高", u"书"},  {is_locative_or_classifier_char, u"项", u"书"},
      {is_manner_char, u"默", u"书"},           {is_yi_object_char, u"此", u"书"},
      {is_wei_object_char, u"银", u"书"},       {is_degree_adverb_char, u"颇", u"很"},
      {is_yu_compound_head_char, u"限", u"书"}, {is_yu_verb_head_char, u"疲", u"关"},
  };
  for (const auto& [pred, member, other] : rows) {
    EXPECT_TRUE(pred(member)) << u8(member);
    EXPECT_FALSE(pred(other)) << u8(other);
    // Two members in a row must fail, since a predicate accepts one code unit and does not search
    // for a substring.
    EXPECT_FALSE(pred(member + member)) << u8(member);
    // The rules hand over an empty string for a missing neighbour and rely on this answer.
    EXPECT_FALSE(pred(u"")) << u8(member);
  }
}

TEST(ChainContextAlternatives, JoinAdjustments) {
  struct Row {
    std::u16string syllable, chunk, next;
    std::int32_t value;
  };
  // Each value is one branch of the rules. 便于 before 做 is the one sum, 3600 + 16000 = 19600. 好的
  // before 上 stays at 1500 because 上 is not in the verb set, while 书的 before 做 drops to 0 because
  // 做 is and 书 is no manner character. The last three rows cover empty input and a syllable
  // without rules.
  const std::vector<Row> rows = {
      {u"de", u"认真的", u"做", -26000}, {u"de", u"书的", u"做", 0},        {u"de", u"好的", u"书", 1500},
      {u"de", u"好的", u"上", 1500},     {u"de", u"慢慢地", u"书", -82000}, {u"de", u"慢慢地", u"走", 16000},
      {u"de", u"跑得", u"快", 12000},    {u"de", u"跑得", u"书", -52000},   {u"de", u"现在", u"做", 0},
      {u"zai", u"再", u"做", 6000},      {u"zai", u"在", u"上", 4500},      {u"zai", u"再", u"上", 0},
      {u"yi", u"可以", u"为", 5000},     {u"yi", u"可以", u"我", 5000},     {u"yi", u"可以", u"书", 0},
      {u"yi", u"一", u"我", -4500},      {u"yi", u"一", u"个", 2500},       {u"zhe", u"这", u"个", 6000},
      {u"zhe", u"看着", u"做", 2500},    {u"wei", u"最为", u"重要", 14000}, {u"wei", u"最未", u"重要", -120000},
      {u"wei", u"最好", u"重要", 0},     {u"wei", u"成为", u"他", 12000},   {u"wei", u"从未", u"他", -18000},
      {u"wei", u"从未", u"做", 5000},    {u"wei", u"认为", u"做", -5000},   {u"yu", u"关于", u"是", 3600},
      {u"yu", u"便于", u"做", 19600},    {u"yu", u"由于", u"做", -6000},    {u"yu", u"关与", u"书", -30000},
      {u"yu", u"终于", u"是", 5000},     {u"yu", u"给与", u"书", 6000},     {u"yu", u"终于", u"书", -5000},
      {u"yu", u"终于", u"做", 2200},     {u"yu", u"给与", u"做", 0},        {u"de", u"", u"做", 0},
      {u"de", u"好的", u"", 0},          {u"shu", u"好的", u"做", 0},
  };
  TkxChainFixture f;
  // The adjustments use the context for splitting text and for the script setting, not for its
  // key, so one context serves every row.
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  for (const Row& row : rows)
    EXPECT_EQ(function_char_context_adjustment(sc, row.syllable, row.chunk, row.next), row.value)
        << u8(row.syllable) << " " << u8(row.chunk) << "|" << u8(row.next);
}

TEST(ChainContextAlternatives, HeadAdjustments) {
  // For 快跑 before 得很好 the deciding pair is 跑 and 很. 跑 before a lone 得 has no second character to
  // confirm it and gets the full -90000, whereas 很 before 为重要 is 0 because 很 is no member of the
  // degree adverbs.
  const std::vector<std::tuple<std::u16string, std::u16string, std::int32_t>> rows = {
      {u"快跑", u"得很好", 14000}, {u"一本书", u"得很好", -90000}, {u"认真", u"地做", 18000},
      {u"认真", u"地书", -120000}, {u"最", u"为重要", 14000},      {u"最", u"未重要", -120000},
      {u"很", u"为重要", 0},       {u"跑", u"得", -90000},         {u"跑", u"书", 0},
      {u"", u"得很好", 0},
  };
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  for (const auto& [chunk, following, value] : rows)
    EXPECT_EQ(function_char_head_adjustment(sc, chunk, following), value) << u8(chunk) << "|" << u8(following);
}

TEST(ChainContextAlternatives, JoinTakesBothAdjustmentsAndDropsOnTheHeadOne) {
  // chain is the whole following text and first_chunk its first piece. They differ in most rows
  // because the head adjustment may need a character beyond the first piece, as with 得 in 得很好.
  struct Row {
    std::u16string syllable, chunk, chain, first_chunk;
    bool kept;
    std::int32_t context, head;
  };
  const std::vector<Row> rows = {
      {u"de", u"慢慢地", u"走路", u"走", true, 16000, 0},       // the context alone
      {u"shu", u"快跑", u"得很好", u"得", true, 0, 14000},      // the head alone
      {u"shu", u"一本书", u"得很好", u"得", false, 0, -90000},  // dropped at -90000
      {u"shu", u"认真", u"地书", u"地", false, 0, -120000},
      {u"shu", u"很", u"为重要", u"为", true, 0, 0},
      {u"shu", u"跑", u"书", u"书", true, 0, 0},
  };
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  for (const Row& row : rows) {
    // Both outputs must be overwritten in every row, including those where the expected value is
    // 0.
    std::int32_t context = -1;
    std::int32_t head = -1;
    EXPECT_EQ(function_char_join_adjustments(sc, row.syllable, row.chunk, row.chain, row.first_chunk, context, head),
              row.kept)
        << u8(row.chunk) << "|" << u8(row.chain);
    // Compared for dropped joins as well: a refusal still reports the context and the head score
    // that caused it.
    EXPECT_EQ(context, row.context) << u8(row.chunk) << "|" << u8(row.chain);
    EXPECT_EQ(head, row.head) << u8(row.chunk) << "|" << u8(row.chain);
  }
}

TEST(ChainContextAlternatives, DeTailAlternatives) {
  struct Row {
    std::u16string syllable, chunk, next;
    bool found;
    std::u16string alt;
    std::int32_t score;
  };
  // In the first row 做 proposes 地 and 真 confirms it; in the second 快 proposes 得 and 跑 confirms it.
  // Each later row breaks one of the conditions.
  const std::vector<Row> rows = {
      {u"de", u"认真的", u"做", true, u"认真地", 42000},
      {u"de", u"跑的", u"快", true, u"跑得", 18000},
      {u"de", u"书的", u"做", false, u"", 0},    // 书 is no manner character
      {u"de", u"书的", u"快", false, u"", 0},    // nor a complement verb
      {u"de", u"的", u"做", false, u"", 0},      // one character
      {u"de", u"认真地", u"做", false, u"", 0},  // already 地
      {u"de", u"认真的", u"书", false, u"", 0},  // 书 is in neither set
      {u"shi", u"认真的", u"做", false, u"", 0},
  };
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  for (const Row& row : rows) {
    // The placeholder shows that a refusal clears the text instead of leaving the caller's old
    // value.
    std::u16string alt = u"#";
    std::int32_t score = -1;
    EXPECT_EQ(de_tail_alternative(sc, row.syllable, row.chunk, row.next, alt, score), row.found) << u8(row.chunk);
    if (row.found) {
      EXPECT_EQ(alt, row.alt) << u8(row.chunk);
      EXPECT_EQ(score, row.score) << u8(row.chunk);
    } else {
      EXPECT_EQ(alt, u"") << u8(row.chunk);
    }
  }
}

TEST(ChainContextAlternatives, FollowingChainAlternatives) {
  struct Row {
    const char* note;
    bool traditional;
    std::u16string chunk, rest, path, first, key;
    bool found;
    std::u16string alt, alt_path;
    std::int32_t score;
  };
  const std::vector<Row> rows = {
      {"与是 after anything", false, u"书", u"与是他", u"与\u0003是他", u"与", u"yu", true, u"于是他", u"于\u0003是他",
       52000},
      {"traditional 於是", true, u"书", u"与是他", u"与\u0003是他", u"与", u"yu", true, u"於是他", u"於\u0003是他",
       52000},
      {"key not yu", false, u"书", u"与是他", u"与是\u0003他", u"与是", u"yishi", false, u"", u"", 0},
      {"与 after a compound head", false, u"关", u"与他", u"与\u0003他", u"与", u"yu", true, u"于他", u"于\u0003他",
       42000},
      {"于 before a wei object", false, u"书", u"于他们", u"于\u0003他们", u"于", u"yu", true, u"与他们",
       u"与\u0003他们", 16000},
      {"的 after a manner character", false, u"认真", u"的做事", u"的\u0003做事", u"的", u"de", true, u"地做事",
       u"地\u0003做事", 22000},
      {"的 after a complement verb", false, u"跑", u"的快", u"的快", u"的快", u"dekuai", true, u"得快", u"得", 18000},
      {"的 whose first chunk is not de", false, u"认真", u"的做事", u"的做\u0003事", u"目的", u"mudi", false, u"", u"",
       0},
      {"未 after a degree adverb", false, u"最", u"未重要", u"未\u0003重要", u"未", u"wei", true, u"为重要",
       u"为\u0003重要", 36000},
      {"a one-character rest", false, u"书", u"与", u"与", u"与", u"yu", false, u"", u"", 0},
      {"a rest behind blanks", false, u"认真", u" 的做事", u"的\u0003做事", u"的", u"de", true, u"地做事",
       u"地\u0003做事", 22000},
      {"a one-character rest with blanks", false, u"书", u" 与 ", u"与", u"与", u"yu", false, u"", u"", 0},
      {"a rest led by a surrogate pair", false, u"书", u"\U00020000与", u"\U00020000\u0003与", u"\U00020000", u"yu",
       false, u"", u"", 0},
      {"a rest led by another character", false, u"书", u"他与是", u"他\u0003与是", u"他", u"yu", false, u"", u"", 0},
  };
  for (const Row& row : rows) {
    // The script setting is passed to the fixture's constructor, so each row builds its own.
    TkxChainFixture f(false, row.traditional);
    TkxChunkChainSearchContext& sc = f.set_up(u"women");
    std::u16string alt = u"#";
    std::u16string alt_path = u"#";
    std::int32_t score = -1;
    EXPECT_EQ(
        function_char_context_alternative(sc, row.chunk, row.rest, row.path, row.first, row.key, alt, alt_path, score),
        row.found)
        << row.note;
    // All three outputs are compared for refused rows too, where they must be empty, empty and 0.
    EXPECT_EQ(alt, row.alt) << row.note;
    EXPECT_EQ(alt_path, row.alt_path) << row.note;
    EXPECT_EQ(score, row.score) << row.note;
  }
}

TEST(ChainContextAlternatives, MissLinesAreCappedPerLookup) {
  TkxChainFixture f(/*debug_mode=*/true);
  TkxChunkChainSearchContext& sc = f.set_up(u"women");
  // Empties the debug text first, so that the exact comparison below sees this call's note and
  // nothing written during set-up.
  f.debug_info().clear();
  std::u16string alt, path;
  std::int32_t score = 0;
  // A case applies (rest key yu, rest begins 与) but no rule does.
  EXPECT_FALSE(function_char_context_alternative(sc, u"书", u"与他 ", u"与\u0003他", u"与", u"yu", alt, path, score));
  // The suffix keeps the trailing blank of the chain text, while the next character is taken from
  // the trimmed text.
  EXPECT_EQ(f.debug_info(), u" ctxalt_miss=[left=书 next=他 key=yu suffix=与他 ]");
  // No case applies: silent.
  EXPECT_FALSE(function_char_context_alternative(sc, u"书", u"他们", u"他们", u"他们", u"tamen", alt, path, score));
  EXPECT_FALSE(
      function_char_context_alternative(sc, u"书", u"与他", u"与\u0003他", u"与他", u"yuta", alt, path, score));
  // A rest of one character returns before the miss counter is reached.
  EXPECT_FALSE(function_char_context_alternative(sc, u"书", u"与", u"与", u"与", u"yu", alt, path, score));
  // Together with the first call this makes eleven misses, three more than are noted.
  for (int i = 0; i < 10; ++i)
    function_char_context_alternative(sc, u"书", u"与他", u"与\u0003他", u"与", u"yu", alt, path, score);
  std::size_t lines = 0;
  // Counts the notes by restarting the search one position after each hit.
  for (std::size_t at = f.debug_info().find(u"ctxalt_miss"); at != std::u16string::npos;
       at = f.debug_info().find(u"ctxalt_miss", at + 1))
    ++lines;
  EXPECT_EQ(lines, 8u);
  EXPECT_EQ(sc.build_context->memos.chunk_chain.context_alternative_misses, 8);

  TkxChainFixture quiet(/*debug_mode=*/false);
  TkxChunkChainSearchContext& sq = quiet.set_up(u"women");
  quiet.debug_info().clear();
  function_char_context_alternative(sq, u"书", u"与他", u"与\u0003他", u"与", u"yu", alt, path, score);
  EXPECT_EQ(quiet.debug_info(), u"");
  // Without debug mode the counter must stay at 0 as well, not just the text empty.
  EXPECT_EQ(sq.build_context->memos.chunk_chain.context_alternative_misses, 0);
}

}  // namespace
}  // namespace kx
