/*
 * Runs each composer and the head promotion on small hand-written dictionaries and compares the
 * resulting text, score and segment path. The three composers with the same signature share one
 * table checker, while the promotion, which edits a list, and the five-syllable composer, which
 * needs pair evidence and a second output, have their own loops. Every case gets a new fixture:
 * rows go into its provider first, set_up then makes the context for the key, and the function
 * under test runs last. Composition scores are written as sums, so a changed bonus or threshold
 * shows up as one wrong term.
 */
#include "engine/sources/kx_sources_compositions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::TkxLookupFixture;
using testing::TkxProviderRows;

// Syllable 地 under de is absent here, and the WordPlusSingleCharacter case whose tail does not
// read as the last syllable depends on that. Adding it would change what that case tests.
void load_readings(TkxLookupFixture& fx) {
  // Syllable and character are joined into one key, so a syllable can hold several characters: ge
  // reads as both 个 and 各.
  for (const auto& [pinyin, ch] : std::initializer_list<std::pair<std::u16string, std::u16string>>{
           {u"wo", u"我"}, {u"yi", u"一"}, {u"ge", u"个"}, {u"ge", u"各"}, {u"de", u"的"}, {u"de", u"得"}})
    fx.provider->m_char_readings.insert(join_key({pinyin, ch}));
}

// A key and its rows, and the composition expected of them: its text (empty:
// nothing composed) and score.
struct CompositionCase {
  const char* note;
  std::u16string key;
  TkxProviderRows rows;
  std::u16string text;
  // Not compared when text is empty, so the 0 in those cases is only a filler.
  std::int32_t score;
  // Read only when check_compositions gets head_units 0; the default lets the other tables leave
  // it out.
  std::u16string path = {};  // when the head is not cut at a fixed length
};

using TkxComposeCandidate = bool (*)(TkxCandidateBuildContext&, TkxCandidate&, std::u16string&);

// Composes each case's key: a case with a text expects it, its score and a
// path split after the head's `head_units` (0: the case's own path); `also`
// checks more of it.
void check_compositions(const std::vector<CompositionCase>& cases, TkxComposeCandidate compose, std::size_t head_units,
                        const std::function<void(const TkxCandidate&, const CompositionCase&)>& also = {}) {
  for (const CompositionCase& c : cases) {
    SCOPED_TRACE(c.note);
    // A new fixture per case keeps rows of one case from being found by the next.
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, c.rows);
    load_readings(fx);
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    TkxCandidate out;
    std::u16string path;
    // A mismatch returns from this helper at once, so the later cases of the table do not run and
    // the checks below never read a candidate that was not composed.
    ASSERT_EQ(compose(ctx, out, path), !c.text.empty());
    if (c.text.empty()) continue;
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.score, c.score);
    // The cut counts UTF-16 units, which equal characters for the text used here: 1 turns 我吃饭 into
    // 我 and 吃饭, 2 turns 第一个 into 第一 and 个.
    EXPECT_EQ(path,
              head_units == 0 ? c.path : c.text.substr(0, head_units) + kx_path_separator + c.text.substr(head_units));
    // An omitted `also` is an empty std::function, which tests false; calling it would throw.
    if (also) also(out, c);
  }
}

TEST(SourcesCompositions, SingleCharacterPlusWord) {
  // 吃 has the highest number but only one character, so 吃饭 at 800 must win. 迟饭 loses by its score
  // of 100 as well as by its dictionary weight of 700.
  const TkxCandidateList tail = {rule_candidate(u"吃", 900), rule_candidate(u"吃饭", 800),
                                 with_dict_weight(rule_candidate(u"迟饭", 100), 700)};
  // The score is tail plus head plus 120000, so the first case gives 121300. In the second, the
  // user row counts as 10 + 1000 = 1010, beats 800 and gives 121510. The yi case keeps a strong
  // head and tail, so only the first syllable can reject it.
  const std::vector<CompositionCase> cases = {
      {"a head character and the strongest two-character tail",
       u"wochifan",
       {.exact = {{u"wo", {rule_candidate(u"窝", 900), rule_candidate(u"我", 500)}}, {u"chifan", tail}}},
       u"我吃饭",
       800 + 500 + 120000},
      {"a user tail weighs 1000 more",
       u"wochifan",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}},
                  {u"chifan", {rule_candidate(u"吃饭", 800), user_candidate(u"池饭", 10, u"")}}}},
       u"我池饭",
       1010 + 500 + 120000},
      {"a first syllable yi composes nothing",
       u"yichifan",
       {.exact = {{u"yi", {rule_candidate(u"一", 900)}}, {u"chifan", tail}}},
       u"",
       0},
      {"a best tail of 359 composes nothing",
       u"wochifan",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}}, {u"chifan", {rule_candidate(u"吃饭", 359)}}}},
       u"",
       0},
      {"a full-length exact entry of 512 composes nothing",
       u"wochifan",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}},
                  {u"chifan", tail},
                  {u"wochifan", {rule_candidate(u"我吃饭", 512)}}}},
       u"",
       0},
  };
  check_compositions(cases, compose_single_plus_word_candidate, 1,
                     [](const TkxCandidate& out, const CompositionCase& c) {
                       // The dictionary weight carries the whole composed score, the 120000
                       // included, not just the sum of the two rows.
                       EXPECT_EQ(out.dict_weight, c.score);
                       EXPECT_TRUE(out.has_dict_weight);
                       EXPECT_TRUE(out.comment.empty());
                       EXPECT_EQ(out.display_kind, cdk_default);  // 我 is a personal head
                     });
}

TEST(SourcesCompositions, WordPlusSingleCharacter) {
  // The 4096 bonus decides the choice of piece as well as the total. 第一 counts 4396 against 900
  // for 地衣, and 个 counts 4196 against 900 for 各, giving 128592. 的 likewise beats 得 with 4196, for
  // a total of 124796. In the 511 case the strong 的 does not make up for the weak head word.
  const std::vector<CompositionCase> cases = {
      {"an ordinal word takes a measure character against stronger rows",
       u"diyige",
       {.exact = {{u"diyi", {rule_candidate(u"地衣", 900), rule_candidate(u"第一", 300)}},
                  {u"ge", {rule_candidate(u"各", 900), rule_candidate(u"个", 100)}}}},
       u"第一个",
       (300 + 4096) + (100 + 4096) + 120000},
      {"de read as 的 gains 4096",
       u"chifande",
       {.exact = {{u"chifan", {rule_candidate(u"吃饭", 600)}},
                  {u"de", {rule_candidate(u"得", 900), rule_candidate(u"的", 100)}}}},
       u"吃饭的",
       600 + (100 + 4096) + 120000},
      {"a head word of 511 composes nothing",
       u"chifande",
       {.exact = {{u"chifan", {rule_candidate(u"吃饭", 511)}}, {u"de", {rule_candidate(u"的", 900)}}}},
       u"",
       0},
      {"a tail that does not read as the last syllable composes nothing",
       u"chifande",
       {.exact = {{u"chifan", {rule_candidate(u"吃饭", 600)}}, {u"de", {rule_candidate(u"地", 900)}}}},
       u"",
       0},
  };
  check_compositions(cases, compose_word_plus_single_candidate, 2);
}

TEST(SourcesCompositions, ThreeSyllableHeadPromotion) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    // Score of whichever candidate ends up first, whether or not it was moved.
    std::int32_t top_score;
  };
  // The third argument is the pinyin left over: this candidate covers only wo.
  const TkxCandidate head = rule_candidate(u"我", 500, u"chifan");
  // List position, not score, decides what counts as first: the user phrase with 100 stays ahead
  // of 900 and keeps its score. A promoted candidate gets the old top score plus one, 900 + 1 =
  // 901, and the others keep their relative order. 窝 has the same leftover and a higher score than
  // 我, yet it is 我 that moves.
  const Case cases[] = {
      {"the user's three-character phrase already first: unchanged",
       {user_candidate(u"我吃饭", 100, u""), rule_candidate(u"喔吃饭", 900), head},
       {u"我吃饭", u"喔吃饭", u"我"},
       100},
      {"a user phrase further down moves up above the top score",
       {rule_candidate(u"喔吃饭", 900), head, user_candidate(u"我吃饭", 100, u"")},
       {u"我吃饭", u"喔吃饭", u"我"},
       901},
      {"a head modifier before a strong word moves up with top + 1",
       {rule_candidate(u"喔吃饭", 900), rule_candidate(u"窝", 800, u"chifan"), head},
       {u"我", u"喔吃饭", u"窝"},
       901},
      {"a strong two-character partial of one syllable left keeps the order",
       {rule_candidate(u"喔吃饭", 900), with_dict_weight(rule_candidate(u"我吃", 10, u"fan"), 1000), head},
       {u"喔吃饭", u"我吃", u"我"},
       900},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    // The word after the head comes from the lookup rows here, not the exact rows the composers
    // use. It is the same for all cases, so they differ only in the incoming list.
    load_provider_rows(*fx.provider, TkxProviderRows{.lookup = {{u"chifan", {rule_candidate(u"吃饭", 600)}}}});
    TkxCandidateBuildContext& ctx = fx.set_up(u"wochifan");
    // The promotion works in place, so it gets a copy of the const case.
    TkxCandidateList list = c.incoming;
    promote_three_syllable_head_candidate(ctx, list);
    EXPECT_EQ(candidate_texts(list), c.expected);
    EXPECT_EQ(list[0].score, c.top_score);
  }
}

TEST(SourcesCompositions, ExactPieceSentences) {
  // Kept as a string so that it can be added to a literal; a literal plus a bare character would
  // be pointer arithmetic.
  const std::u16string sep(1, kx_path_separator);
  // A three-syllable word in the tail adds 256: 500 + 656 + 300000 = 301156. With 的 inside the
  // tail the sum is 500 + 1124 + 756 + 4096 + 300000 = 306476. The word, particle, word shape adds
  // none of these extras and gives 301200. A 的喜欢 row of 360 shuts that shape off, and with no row
  // for ta the head-character shape finds nothing either.
  const std::vector<CompositionCase> cases = {
      {"four syllables: a head character and one three-syllable word",
       u"woxihuanni",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}}, {u"xihuanni", {rule_candidate(u"喜欢你", 400)}}}},
       u"我喜欢你",
       500 + (400 + 256) + 300000,
       u"我" + sep + u"喜欢你"},
      {"four syllables whose tail needs two pieces: nothing",
       u"woxihuanni",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}},
                  {u"xihuan", {rule_candidate(u"喜欢", 900)}},
                  {u"ni", {rule_candidate(u"你", 900)}}}},
       u"",
       0},
      {"a structural particle inside the tail: 1024 + 4096 extra",
       u"wodehaopengyou",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}},
                  {u"de", {rule_candidate(u"的", 100)}},
                  {u"haopengyou", {rule_candidate(u"好朋友", 500)}}}},
       u"我的好朋友",
       500 + (100 + 1024) + (500 + 256) + 4096 + 300000,
       u"我" + sep + u"的" + sep + u"好朋友"},
      {"a plain character inside the tail is not a piece",
       u"wokanhaopengyou",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}},
                  {u"kan", {rule_candidate(u"看", 900)}},
                  {u"haopengyou", {rule_candidate(u"好朋友", 500)}}}},
       u"",
       0},
      {"five syllables: word + particle-syllable character + word",
       u"tamendexihuan",
       {.exact = {{u"tamen", {rule_candidate(u"他们", 600)}},
                  {u"de", {rule_candidate(u"的", 100)}},
                  {u"xihuan", {rule_candidate(u"喜欢", 500)}}}},
       u"他们的喜欢",
       600 + 100 + 500 + 300000,
       u"他们" + sep + u"的" + sep + u"喜欢"},
      {"five syllables whose last three form a word: only the head-character shape",
       u"tamendexihuan",
       {.exact = {{u"tamen", {rule_candidate(u"他们", 600)}},
                  {u"de", {rule_candidate(u"的", 100)}},
                  {u"xihuan", {rule_candidate(u"喜欢", 500)}},
                  {u"dexihuan", {rule_candidate(u"的喜欢", 360)}}}},
       u"",
       0},
      {"a full-pinyin key of three syllables: nothing",
       u"wochifan",
       {.exact = {{u"wo", {rule_candidate(u"我", 500)}}, {u"chifan", {rule_candidate(u"吃饭", 500)}}}},
       u"",
       0},
  };
  // With head_units 0 the path comes from the case, since these sentences have two or three pieces
  // of varying length.
  check_compositions(cases, compose_exact_piece_candidate, 0, [](const TkxCandidate& out, const CompositionCase& c) {
    EXPECT_EQ(out.dict_weight, c.score);
    EXPECT_EQ(out.display_kind, cdk_default);
  });
}

TEST(SourcesCompositions, FiveSyllableChainsOfThreeWords) {
  using testing::pair_evidence;
  const std::u16string sep(1, kx_path_separator);
  // These rows also spell the 1+2+2 split 我, 门西, 欢你. No case gives it pair evidence, so the cases
  // expecting nothing also show that words alone do not make a chain.
  const std::map<std::u16string, TkxCandidateList> words = {
      {u"women", {rule_candidate(u"我们", 600)}},
      {u"xihuan", {rule_candidate(u"喜欢", 500)}},
      {u"ni", {rule_candidate(u"你", 900), rule_candidate(u"泥", 950)}},
      {u"wo", {rule_candidate(u"我", 500)}},
      {u"menxi", {rule_candidate(u"门西", 500)}},
      {u"huanni", {rule_candidate(u"欢你", 500)}}};
  struct Case {
    const char* note;
    std::map<std::u16string, TkxCandidateList> exact;
    // Keyed by the joined pinyin of two neighbouring words; the evidence inside names the two
    // words as a path.
    std::map<std::u16string, TkxPairPathEvidenceList> pairs;
    std::u16string text;
    std::int64_t score;
  };
  // Copies the shared rows, so the whole-key entry is the only difference from the first case.
  std::map<std::u16string, TkxCandidateList> with_whole = words;
  with_whole[u"womenxihuanni"] = {rule_candidate(u"我们喜欢你", 512)};
  // The words sum to 2000. Transition weights 500 and 420 count three times, as 1500 and 1260, and
  // their sum times 8 adds 22080, so the total is 324080. 泥 outweighs 你 by 950 to 900 but loses
  // for lack of evidence. In the third case the leading row of 100 hides the 900 behind it.
  const Case cases[] = {
      {"2+2+1: both transitions carry evidence; 泥 has none",
       words,
       {{u"womenxihuan", {pair_evidence(u"我们" + sep + u"喜欢", 0, 500)}},
        {u"xihuanni", {pair_evidence(u"喜欢" + sep + u"你", 0, 420)}}},
       u"我们喜欢你",
       600 + 500 + 900 + 300000 + (1500 + 1260) * 8},
      {"a transition weight of 419 gives no evidence and no chain",
       words,
       {{u"womenxihuan", {pair_evidence(u"我们" + sep + u"喜欢", 0, 500)}},
        {u"xihuanni", {pair_evidence(u"喜欢" + sep + u"你", 0, 419)}}},
       u"",
       0},
      {"the first evidence row of a path decides",
       words,
       {{u"womenxihuan",
         {pair_evidence(u"我们" + sep + u"喜欢", 0, 100), pair_evidence(u"我们" + sep + u"喜欢", 0, 900)}},
        {u"xihuanni", {pair_evidence(u"喜欢" + sep + u"你", 0, 420)}}},
       u"",
       0},
      {"a five-character exact entry of 512: nothing composed",
       with_whole,
       {{u"womenxihuan", {pair_evidence(u"我们" + sep + u"喜欢", 0, 500)}},
        {u"xihuanni", {pair_evidence(u"喜欢" + sep + u"你", 0, 420)}}},
       u"",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = c.exact, .pairs = c.pairs});
    TkxCandidateBuildContext& ctx = fx.set_up(u"womenxihuanni");
    TkxCandidate out;
    // Starting from marked_slot() keeps the emptiness check below from passing merely because the
    // candidate was default-constructed.
    TkxCandidate second = testing::marked_slot();
    std::u16string path;
    ASSERT_EQ(compose_five_syllable_exact_candidate(ctx, out, path, second), !c.text.empty());
    // Stands before the continue, so the second slot must be empty after a false return too.
    EXPECT_TRUE(second.text.empty());  // no overturn without character model scores
    if (c.text.empty()) continue;
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.score, c.score);
    EXPECT_EQ(out.dict_weight, c.score);
    EXPECT_EQ(out.display_kind, cdk_lm_compound);
    // Fixed to the 2+2+1 split because only the first case composes; a case with another split
    // would need its own path field.
    EXPECT_EQ(path, u"我们" + sep + u"喜欢" + sep + u"你");
  }
}

}  // namespace
}  // namespace kx
