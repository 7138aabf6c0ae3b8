/*
 * Checks the candidate list utilities against a fixture whose dictionary provider holds only the
 * rows that a test loads into it. Most tests walk a table of cases, build a context for a pinyin
 * key, call one utility and compare texts, flags or counts. Output parameters often start with a
 * marker value, so that a utility which forgets to write them is noticed. The cases are paired
 * around limits and ties, such as weight 120 against 119, or score against dictionary weight, to
 * pin down which value decides.
 */
#include "engine/kit/kx_kit_list_utilities.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::TkxLookupFixture;
using testing::TkxPassCase;
using testing::TkxProviderRows;

TEST(KitListUtilities, MergeDuplicatesFoldsIntoTheFirstRow) {
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
    // Rows folded away, not rows left: three copies of 你好 under one comment give 2.
    std::int32_t merged;
  };
  // The key is text plus comment, both trimmed and compared without letter case. So u" ab " with
  // u"ni " folds into Ab with Ni, and the text of the first row survives. The same 你 under hao and
  // men stays as two rows.
  const Case cases[] = {
      {"a later user row lends its weight and source, the larger score stays",
       {rule_candidate(u"你好", 500), rule_candidate(u"拟好", 400),
        with_dict_weight(user_candidate(u"你好", 300, u""), 900)},
       {u"你好", u"拟好"},
       1},
      {"the same text with another comment is another row",
       {rule_candidate(u"你", 500, u"hao"), rule_candidate(u"你", 400, u"men")},
       {u"你", u"你"},
       0},
      {"texts and comments compare trimmed, letters without case",
       {rule_candidate(u"Ab", 100, u"Ni"), rule_candidate(u" ab ", 700, u"ni ")},
       {u"Ab"},
       1},
      {"distinct rows stay as they came",
       {rule_candidate(u"喜欢", 900), rule_candidate(u"我", 400, u"xihuan")},
       {u"喜欢", u"我"},
       0},
      {"one row", {rule_candidate(u"你", 500)}, {u"你"}, 0},
      {"an empty list", {}, {}, 0},
      {"a trimmed copy and a user copy fold into the first, another comment stays",
       {rule_candidate(u"你好", 500), rule_candidate(u"拟好", 400),
        with_dict_weight(user_candidate(u"你好", 300, u""), 900), rule_candidate(u" 你好 ", 10),
        rule_candidate(u"你好", 1, u"x")},
       {u"你好", u"拟好", u"你好"},
       2},
      {"the same text under another comment and another text stay",
       {rule_candidate(u"你", 1), rule_candidate(u"你", 2, u"hao"), rule_candidate(u"尼", 3)},
       {u"你", u"你", u"尼"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    TkxCandidateList list = c.incoming;
    // Starts at -1 to show that the count is set to 0 even for lists of one or no row, where the
    // merge returns early.
    std::int32_t merged = -1;
    merge_duplicate_candidates(fx.set_up(u"nihao"), list, merged);
    EXPECT_EQ(candidate_texts(list), c.expected);
    EXPECT_EQ(merged, c.merged);
  }
  // The fields of the folded row of the first case.
  TkxLookupFixture fx;
  // The table compares only texts and counts, so the first case runs once more to look at the
  // folded fields.
  TkxCandidateList list = cases[0].incoming;
  std::int32_t merged = 0;
  merge_duplicate_candidates(fx.set_up(u"nihao"), list, merged);
  // The kept row had score 500 and no dictionary weight; the user copy brought score 300 and
  // weight 900. The larger score stays while weight and source come from the copy.
  EXPECT_EQ(list[0].score, 500);
  EXPECT_TRUE(list[0].has_dict_weight);
  EXPECT_EQ(list[0].dict_weight, 900);
  EXPECT_EQ(list[0].source, cs_user);
  // A smaller weight and a rule source never replace the kept row's.
  list = {with_dict_weight(user_candidate(u"你", 100, u""), 800), with_dict_weight(rule_candidate(u"你", 900), 300)};
  // The count still holds 1 from the call before and is not reset by the test. Here the score
  // rises to 900 while weight 800 and the user source stay, since each field is folded by its own
  // rule.
  merge_duplicate_candidates(fx.ctx, list, merged);
  // Stops the test before list[0] is read if the merge left no row.
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].score, 900);
  EXPECT_EQ(list[0].dict_weight, 800);
  EXPECT_EQ(list[0].source, cs_user);
}

TEST(KitListUtilities, PickBestFullLengthTakesTheStrongestCompleteRow) {
  // Key nihao asks for two characters and woxihuanni for four. In the first case 拟好 wins with
  // strength 900, its dictionary weight, over 你好 with 600; the partial 你 has the highest score,
  // 950, but is not complete. On the four-syllable key the complete word 喜欢 is too short.
  const TkxPassCase cases[] = {
      {"the dictionary weight counts as strength",
       u"nihao",
       {},
       {rule_candidate(u"你好", 600), with_dict_weight(rule_candidate(u"拟好", 100), 900),
        rule_candidate(u"你", 950, u"hao")},
       {u"拟好"}},
      {"equal strength keeps the first",
       u"nihao",
       {},
       {rule_candidate(u"你好", 600), rule_candidate(u"拟好", 600)},
       {u"你好"}},
      {"partials and other lengths never qualify",
       u"nihao",
       {},
       {rule_candidate(u"你好", 900, u"ma"), rule_candidate(u"你", 900), rule_candidate(u"你好吗", 900)},
       {}},
      {"a two-character word and a partial on a four-syllable key",
       u"woxihuanni",
       {},
       {with_dict_weight(rule_candidate(u"喜欢", 900), 900), rule_candidate(u"我", 400, u"xihuan")},
       {}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fx;
    // The slot arrives already filled and with a comment, so the checks below can tell whether a
    // failed pick really empties it.
    TkxCandidate out = testing::marked_slot();
    out.comment = u"x";
    bool found = false;
    const auto texts = testing::run_pass_case(fx, c, [&](TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
      found = pick_best_full_length_candidate(ctx, list, out);
      // Turns the pick into a list of one or no row, so that it can be compared as texts like the
      // result of any other pass.
      list = found ? TkxCandidateList{out} : TkxCandidateList{};
    });
    EXPECT_EQ(texts, c.expected) << c.note;
    EXPECT_EQ(found, !c.expected.empty()) << c.note;
    // Holds in both outcomes: a found row has its comment cleared, and a failed pick leaves an
    // empty candidate.
    EXPECT_TRUE(out.comment.empty()) << c.note;
    // On failure the text and score of the marked slot must be gone as well, not just the comment.
    if (!found) {
      EXPECT_TRUE(out.text.empty()) << c.note;
      EXPECT_EQ(out.score, 0) << c.note;
    }
  }
}

TEST(KitListUtilities, PromoteLongestPartialMovesOneRowToTheFront) {
  // Only partials of two or more characters compete, so the complete 你好吗 with 900 never moves by
  // itself. In the tie case the scores are 500, 500 and 501: the second row does not displace the
  // first, the third does, and X, 你好 and 拟好 follow in their old order.
  const TkxPassCase cases[] = {
      {"the longest partial moves up, the rows before it shift down",
       u"nihaoma",
       {},
       {rule_candidate(u"你好吗", 900), rule_candidate(u"你", 800, u"haoma"), rule_candidate(u"你好", 500, u"ma")},
       {u"你好", u"你好吗", u"你"}},
      {"on equal lengths a later row needs a strictly higher score",
       u"nihaoma",
       {},
       {rule_candidate(u"X", 1), rule_candidate(u"你好", 500, u"ma"), rule_candidate(u"拟好", 500, u"ma"),
        rule_candidate(u"泥好", 501, u"ma")},
       {u"泥好", u"X", u"你好", u"拟好"}},
      {"already first: unchanged",
       u"nihaoma",
       {},
       {rule_candidate(u"你好", 500, u"ma"), rule_candidate(u"你好吗", 900)},
       {u"你好", u"你好吗"}},
      {"one-character partials only: unchanged",
       u"nihaoma",
       {},
       {rule_candidate(u"你好吗", 900), rule_candidate(u"你", 800, u"haoma")},
       {u"你好吗", u"你"}},
  };
  for (const TkxPassCase& c : cases) {
    TkxLookupFixture fx;
    // The utility already has the shape of a pass, so it is handed over without a wrapper.
    EXPECT_EQ(testing::run_pass_case(fx, c, promote_longest_partial_candidate), c.expected) << c.note;
  }
}

TEST(KitListUtilities, WholeKeyExactTestsTellStrengthFromStoredWeight) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList exact;  // rows of the provider's exact lookup of "nihao"
    bool exact_entry;        // has_full_key_exact_entry(512)
    bool exact_or_user;      // has_full_key_exact_or_user_entry(512)
  };
  // The second and third cases separate the two tests. Score 600 with stored weight 300 reaches
  // 512 only by strength, and a user word of weight 10 passes only where the user source counts.
  const Case cases[] = {
      {"a heavy complete word", u"nihao", {with_dict_weight(rule_candidate(u"你好", 100), 800)}, true, true},
      {"score above, stored weight below the minimum",
       u"nihao",
       {with_dict_weight(rule_candidate(u"你好", 600), 300)},
       true,
       false},
      {"a light user word", u"nihao", {with_dict_weight(user_candidate(u"你好", 10, u""), 10)}, false, true},
      {"a partial or a shorter row is not the whole key",
       u"nihao",
       {rule_candidate(u"你好", 900, u"ma"), rule_candidate(u"你", 900)},
       false,
       false},
      {"no exact rows", u"nihao", {}, false, false},
      {"a one-syllable key", u"ni", {with_dict_weight(rule_candidate(u"你", 900), 900)}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    // The same rows are loaded under nihao and ni, so in the one-syllable case the lookup would
    // find a heavy 你. That case can only fail on the key having a single syllable.
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{u"nihao", c.exact}, {u"ni", c.exact}}});
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    EXPECT_EQ(has_full_key_exact_entry(ctx, 512), c.exact_entry);
    EXPECT_EQ(has_full_key_exact_or_user_entry(ctx, 512), c.exact_or_user);
  }
}

TEST(KitListUtilities, EntryTestsAndJoins) {
  TkxLookupFixture fx;
  // Each row differs from a plain match in one way: padding, a dictionary weight of 0, a comment,
  // or mixed letter case.
  load_provider_rows(
      *fx.provider,
      TkxProviderRows{.exact = {{u"nihao",
                                 {rule_candidate(u" 你好 ", 500), with_dict_weight(rule_candidate(u"拟好", 500), 0),
                                  rule_candidate(u"你们", 500, u"men"), rule_candidate(u"Ok好", 500)}}}});
  // One text is known only as a base entry and the other only as a user entry, so both halves of
  // the test are needed to pass. 拟好 is in neither set, although the exact lookup has a row for it.
  fx.provider->m_base_entries.insert(join_key({u"nihao", u"你好"}));
  fx.provider->m_user_entries.insert(join_key({u"nihao", u"泥好"}));
  TkxCandidateBuildContext& ctx = fx.set_up(u"nihao");

  struct ExactCase {
    std::u16string text;
    std::int32_t n;
    bool exists;
  };
  // The plain 你好 is found although its row is stored with spaces and has no dictionary weight. The
  // same text with n = 3 fails on the count alone.
  const ExactCase exact_cases[] = {
      {u"你好", 2, true},  {u"你好", 3, false}, {u"拟好", 2, false},  // weight 0 is not usable
      {u"你们", 2, false},                                            // partial
      {u"oK好", 3, true},                                             // ASCII case is ignored
      {u"", 0, false},
  };
  for (const ExactCase& c : exact_cases)
    EXPECT_EQ(exact_entry_exists(ctx, u"nihao", c.text, c.n), c.exists) << u8(c.text) << " " << c.n;
  // An empty key is turned down before any lookup.
  EXPECT_FALSE(exact_entry_exists(ctx, u"", u"你好", 2));

  EXPECT_TRUE(is_base_or_user_entry(ctx, u"nihao", u"你好"));
  EXPECT_TRUE(is_base_or_user_entry(ctx, u"nihao", u"泥好"));
  EXPECT_FALSE(is_base_or_user_entry(ctx, u"nihao", u"拟好"));
  EXPECT_FALSE(is_base_or_user_entry(ctx, u"", u"你好"));

  const TkxPinyinParseResult syllables = split_query_syllables(fx.e(), u"woxihuanni", false);
  // The joins below rely on exactly four syllables, so a different split ends the test here.
  ASSERT_EQ(syllables.size(), 4u);
  struct JoinCase {
    std::int32_t start, count;
    std::u16string key;
  };
  // Start 3 with count 2 would reach a fifth syllable. That, a negative start and a count of 0 all
  // give an empty text, not a shortened one.
  const JoinCase joins[] = {
      {0, 4, u"woxihuanni"}, {1, 2, u"xihuan"}, {3, 1, u"ni"}, {3, 2, u""}, {-1, 2, u""}, {0, 0, u""},
  };
  for (const JoinCase& j : joins)
    EXPECT_EQ(join_syllable_keys(syllables, j.start, j.count), j.key) << j.start << "+" << j.count;
  // The same ranges again over text units, which are joined as they are, without the key
  // normalisation.
  const TkxStringArray units = {u"我", u"喜", u"欢", u"你"};
  const JoinCase unit_joins[] = {
      {0, 4, u"我喜欢你"}, {1, 2, u"喜欢"}, {3, 1, u"你"}, {3, 2, u""}, {-1, 2, u""}, {0, 0, u""},
  };
  for (const JoinCase& j : unit_joins)
    EXPECT_EQ(join_text_units(units, j.start, j.count), j.key) << j.start << "+" << j.count;

  // Comes last because the checks above need the provider. The first two questions were answered
  // with true before, so the false below comes from the missing provider alone.
  detach_dictionary_provider(fx.e());
  EXPECT_FALSE(exact_entry_exists(ctx, u"nihao", u"你好", 2));
  EXPECT_FALSE(is_base_or_user_entry(ctx, u"nihao", u"你好"));
  // Without a provider the bonus is 0, not an error.
  EXPECT_EQ(base_text_prefix_bonus(ctx, u"你好"), 0);
}

TEST(KitListUtilities, PathPrefixSegmentsReadTheFirstSyllables) {
  TkxLookupFixture fx;
  // The word is stored under the apostrophe-joined key, which is how the path test looks up a
  // segment of several characters.
  load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{u"xi'huan", {rule_candidate(u"喜欢", 900)}}}});
  // Single characters are checked against readings instead of exact rows. 卧 and 泥 get no reading
  // here, so they fail wherever they are read.
  fx.provider->m_char_readings.insert(join_key({u"wo", u"我"}));
  fx.provider->m_char_readings.insert(join_key({u"ni", u"你"}));
  TkxCandidateBuildContext& ctx = fx.set_up(u"woxihuanni");
  const TkxPinyinParseResult syllables = split_query_syllables(fx.e(), u"woxihuanni", false);
  struct Case {
    const char* note;
    TkxStringArray segments;
    // last is the index of the final segment to read, and total the number of syllables that the
    // segments up to it must cover.
    std::int32_t last, total;
    bool exact;
  };
  // In the second case last = 1 stops before 泥, which has no reading, and 1 + 2 characters cover
  // the total of 3. The same two segments fail with a total of 4. 喜欢你们 would need syllables 1 to 4
  // of a parse that ends at index 3, so it fails before any lookup.
  const Case cases[] = {
      {"a character, a word, a character cover all four", {u"我", u"喜欢", u"你"}, 2, 4, true},
      {"the first two segments cover three syllables", {u"我", u"喜欢", u"泥"}, 1, 3, true},
      {"covering fewer syllables than the total", {u"我", u"喜欢"}, 1, 4, false},
      {"a character that does not read as its syllable", {u"卧", u"喜欢"}, 1, 3, false},
      {"a word that is not an exact entry", {u"我", u"喜换"}, 1, 3, false},
      {"a segment running past the syllables", {u"我", u"喜欢你们"}, 1, 5, false},
      {"an empty segment", {u"我", u" "}, 1, 1, false},
      {"last index beyond the segments", {u"我"}, 1, 1, false},
      {"negative last index", {u"我"}, -1, 1, false},
      {"no total", {u"我"}, 0, 0, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(path_prefix_segments_are_exact(ctx, c.segments, c.last, syllables, c.total), c.exact) << c.note;
}

TEST(KitListUtilities, DebugTargetStageMarksOnlyACompleteMatch) {
  struct Case {
    const char* note;
    std::u16string target;
    TkxCandidateList list;
    // The whole mask after the call, including the bit that was set before it.
    std::int32_t mask;
  };
  // The row text is trimmed before it is compared, so u" 喜欢 " matches and gives 0x800 | 0x1 =
  // 0x801. A partial with the same text leaves the mask at 0x1.
  const Case cases[] = {
      {"a complete row with the target text", u"喜欢", {rule_candidate(u" 喜欢 ", 900)}, 0x800 | 0x1},
      {"a partial row with the text", u"喜欢", {rule_candidate(u"喜欢", 900, u"ni")}, 0x1},
      {"no target set", u"", {rule_candidate(u"喜欢", 900)}, 0x1},
  };
  for (const Case& c : cases) {
    TkxLookupFixture fx;
    TkxCandidateBuildContext& ctx = fx.set_up(u"xihuan");
    fx.e().debug.m_debug_target_recall_text = c.target;
    // An earlier stage bit is already set, to show that a match adds its bit and does not
    // overwrite the mask.
    fx.e().debug.m_debug_target_candidate_stage_mask = 0x1;
    note_debug_target_stage(ctx, 0x800, c.list);
    EXPECT_EQ(fx.e().debug.m_debug_target_candidate_stage_mask, c.mask) << c.note;
  }
}

TEST(KitListUtilities, ClearCommentsMakesEveryRowComplete) {
  TkxLookupFixture fx;
  TkxCandidateList list = {rule_candidate(u"你", 500, u"hao"), rule_candidate(u"你好", 900)};
  clear_candidate_comments(fx.set_up(u"nihao"), list);
  EXPECT_TRUE(list[0].comment.empty());
  EXPECT_TRUE(list[1].comment.empty());
  // Rows, their order and their texts stay; only the comments go.
  EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"你", u"你好"}));
}

TEST(KitListUtilities, CharacterTests) {
  struct Case {
    TkxCandidate candidate;
    // Expected count of the trimmed text; a surrogate pair counts as 1 and an empty text as 0.
    std::int32_t code_points;
    bool single, cjk, strong;
  } cases[] = {
      {rule_candidate(u"你", 120), 1, true, true, true},
      {rule_candidate(u" 你 ", 119), 1, true, true, false},
      {with_dict_weight(rule_candidate(u"你", 500), 90), 1, true, true, false},  // the dictionary weight decides
      {rule_candidate(u"\U00020000", 500), 1, true, false, false},
      {rule_candidate(u"你好", 500), 2, false, false, false},
      {rule_candidate(u"a", 500), 1, true, false, false},
      {rule_candidate(u"", 500), 0, false, false, false},
  };
  for (const Case& c : cases) {
    // The text is trimmed here for the count, while the three tests below take the candidate as
    // stored and trim by themselves. U+20000 is a single character but not in the tested CJK
    // range, and the letter a is single but below that range. Weight 120 is just strong enough,
    // 119 is not.
    EXPECT_EQ(count_code_points(trim(c.candidate.text)), c.code_points) << u8(c.candidate.text);
    EXPECT_EQ(is_single_code_point_text(c.candidate.text), c.single) << u8(c.candidate.text);
    EXPECT_EQ(is_single_cjk_candidate(c.candidate), c.cjk) << u8(c.candidate.text);
    EXPECT_EQ(is_strong_single_cjk_candidate(c.candidate), c.strong) << u8(c.candidate.text);
  }
}

TEST(KitListUtilities, CodePointsOfBrokenAndPairedSurrogates) {
  struct Case {
    std::u16string text;
    std::int32_t count;
    bool single;
    // The value expected in the output, 0 whenever the text is not exactly one well-formed
    // character.
    std::uint32_t code_point;
  };
  // A lone surrogate counts as one character but cannot be decoded. So the single D840 has count 1
  // and still gives false, and 好 followed by D840 counts 2.
  const Case cases[] = {
      {u"\U00020000", 1, true, 0x20000},
      {std::u16string(u"好") + char16_t(0xD840), 2, false, 0},  // a lone high surrogate at the end counts once
      {std::u16string(1, char16_t(0xDC00)) + u"a", 2, false, 0},
      {std::u16string(1, char16_t(0xD840)), 1, false, 0},
      {u"你", 1, true, 0x4F60},
      {u"", 0, false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a failed call must write the 0 itself.
    std::uint32_t cp = 99;
    EXPECT_EQ(count_code_points(c.text), c.count) << u8(c.text);
    EXPECT_EQ(single_code_point_of(c.text, cp), c.single) << u8(c.text);
    EXPECT_EQ(cp, c.code_point) << u8(c.text);
  }
}

}  // namespace
}  // namespace kx
