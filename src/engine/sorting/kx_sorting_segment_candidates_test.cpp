/*
 * Checks the segment-candidate builder and its helpers against a fixture whose dictionary is a
 * small table from pinyin key to candidates. Two table-driven tests run the whole builder on a
 * composition: one compares the full set of rows it returns, the other reads the three-syllable
 * analysis from the engine's last-lookup state and the path scores remembered for the emitted
 * rows. The other two tests build a segment context directly and call the merge and strength
 * helpers alone. Each table row gets its own fixture, so caches and remembered scores cannot pass
 * from one row to the next.
 */
#include "engine/sorting/kx_sorting_segment_candidates.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sorting/testing/kx_segment_fixture.h"

namespace kx {
namespace {

using testing::remembered_path_score;
using testing::rows_of;
using testing::segment_context;
using testing::TkxLookupFixture;
using testing::segment_weighted;
using testing::word;

struct TkxBuildCase {
  const char* note;
  std::u16string composition;
  bool include_full_path;
  std::map<std::u16string, TkxCandidateList> lookup;
  // The middle part is the pinyin the word leaves uncovered and is empty when the word covers the
  // whole composition, as in 你好||960.
  std::vector<std::u16string> expected;  // text|comment|score, any order
};

// The same text may appear twice when the uncovered pinyin differs. In womenhaod, 我们 found under
// women leaves haod (1384) and found under womenhao leaves d (1040). Scores may be negative, and
// such rows stay in the list: 我|menhaod is -1300.
TEST(SegmentCandidateBuilder, PrefixCandidatesAreScoredByCoverage) {
  std::u16string twenty_five;
  // One syllable more than the builder's limit of 24. The table does hold a word for wo, so the
  // empty result comes from the length and not from a lack of entries.
  for (int i = 0; i < 25; ++i) twenty_five += u"wo";
  const std::vector<TkxBuildCase> cases = {
      {"one syllable builds nothing", u"wo", false, {{u"wo", {word(u"我", 600)}}}, {}},
      {"25 syllables build nothing", twenty_five, false, {{u"wo", {word(u"我", 600)}}}, {}},
      {"two syllables: single characters of the first with the rest as comment, the whole-key word complete",
       u"nihao",
       false,
       {{u"ni", {word(u"你", 500), word(u"泥", 300), word(u"你们", 900)}},
        {u"nihao", {segment_weighted(u"你好", 800)}}},
       {u"你|hao|240", u"泥|hao|40", u"你好||960"}},
      {"a trailing lone initial: the prefix before it takes no word as long as itself; the three-syllable head "
       "word partial is added",
       u"womenhaod",
       false,
       {{u"wo", {word(u"我", 600)}},
        {u"women", {segment_weighted(u"我们", 800)}},
        {u"womenhao", {segment_weighted(u"我们好", 900), segment_weighted(u"我们", 800)}}},
       {u"我|menhaod|-1300", u"我们|haod|1384", u"我们|d|1040", u"我们好|d|1616"}},
      {"zhege with the path search: the first character with ge as comment, no complete pair of characters",
       u"zhege",
       true,
       {{u"zhe", {segment_weighted(u"这", 600)}}, {u"ge", {segment_weighted(u"个", 500)}}},
       {u"这|ge|340"}},
      {"eight syllables without the path search: only one- and two-syllable prefixes",
       u"wowowowonininini",
       false,
       {{u"wo", {word(u"我", 600)}},
        {u"wowo", {segment_weighted(u"喔喔", 500)}},
        {u"wowowo", {segment_weighted(u"我我我", 700)}}},
       {u"我|wowowonininini|-8420", u"喔喔|wowonininini|-5960"}},
  };
  for (const TkxBuildCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup = row.lookup;
    TkxCandidateBuildContext& ctx = f.set_up(row.composition);
    // The stale entry and the 7 below are leftovers the call must replace. The rows that expect
    // nothing fail if the builder returns early without emptying the list.
    TkxCandidateList out = {word(u"stale", 1)};
    std::uint64_t path_ms = 7;
    const bool found = build_segment_candidates(ctx, out, row.include_full_path, path_ms, false);
    std::vector<std::u16string> got = rows_of(out);
    std::vector<std::u16string> want = row.expected;
    // Both sides are sorted because this test fixes which rows come out and their scores, not
    // their order.
    std::sort(got.begin(), got.end());
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << row.note;
    EXPECT_EQ(found, !want.empty()) << row.note;
    // With the path search on, the value is elapsed time and varies from run to run, so only the
    // zero of the other mode can be checked.
    if (!row.include_full_path) {
      EXPECT_EQ(path_ms, 0u) << row.note;
    }
  }
}

TEST(SegmentCandidateBuilder, EqualKeysMergeAndOtherCommentsStaySeparate) {
  TkxLookupFixture f(false);
  TkxSegmentBuildContext sc = segment_context(f, u"nihao", false);
  const TkxFuzzyPinyinRules none{};
  add_segment_candidate(sc, u"你", 300, cs_user, u"hao", true, 900, 1, none);
  // The spaces are trimmed for the key, so this merges with the entry above. The merged entry
  // keeps the higher score, 300 over 200, and the lower fuzzy cost, 1 over 2.
  add_segment_candidate(sc, u" 你 ", 200, cs_rule, u"hao", false, 0, 2, none);
  add_segment_candidate(sc, u"你", 100, cs_rule, u"ha", false, 0, 0, none);
  // An empty text is dropped even with the highest score of all, which is why the list below holds
  // two entries and not three.
  add_segment_candidate(sc, u"", 999, cs_rule, u"hao", false, 0, 0, none);
  // A fatal check, since the lines below index entries 0 and 1.
  ASSERT_EQ(sc.segment_candidates.size(), 2u);
  const TkxCandidate& merged = sc.segment_candidates[0];
  EXPECT_EQ(merged.text, u"你");
  EXPECT_EQ(merged.score, 300);
  EXPECT_EQ(merged.source, cs_user);
  // A user emission is stored without a dictionary weight...
  EXPECT_FALSE(merged.has_dict_weight);
  EXPECT_EQ(merged.fuzzy_cost, 1);
  // ...until a later emission of the same key brings one.
  add_segment_candidate(sc, u"你", 50, cs_rule, u"hao", true, 640, 0, none);
  // The weight is taken although this emission scores only 50 and comes from another source. The
  // source stays cs_user, so a merge settles each field by its own rule. These checks index the
  // list again rather than use the reference taken before the add.
  EXPECT_TRUE(sc.segment_candidates[0].has_dict_weight);
  EXPECT_EQ(sc.segment_candidates[0].dict_weight, 640);
  EXPECT_EQ(sc.segment_candidates[0].fuzzy_cost, 0);
  EXPECT_EQ(sc.segment_candidates[0].source, cs_user);
  EXPECT_EQ(sc.segment_candidates[1].comment, u"ha");
}

// Above the knee a strength still grows, but slowly. For one character the knee is 180 and 240
// more adds 20, so 420 gives 200. For two characters, going from 480 to 740 moves the result only
// from 264 to 290, a tenth of the difference.
TEST(SegmentCandidateBuilder, StrengthCompressesAboveTheKneeOfEachLength) {
  struct Row {
    const char* note;
    TkxCandidate entry;
    bool fuzzy_enabled;
    bool fuzzy_rules;
    std::int32_t expected;
  };
  TkxCandidate fuzzy_entry = segment_weighted(u"你好", 740);
  // Score and weight differ on purpose, so the result shows which one was rated: 480 gives 264 and
  // 740 gives 290.
  fuzzy_entry.score = 480;
  fuzzy_entry.fuzzy_cost = 1;
  const std::vector<Row> rows = {
      {"two characters, weight 740", segment_weighted(u"你好", 740), false, false, 290},
      {"one character without weight, score 420", word(u"好", 420), false, false, 200},
      {"at the knee nothing changes", word(u"好", 180), false, false, 180},
      {"three characters", segment_weighted(u"我们好", 540), false, false, 310},
      {"four characters", segment_weighted(u"一二三四", 680), false, false, 370},
      {"five characters", segment_weighted(u"一二三四五", 820), false, false, 430},
      {"a fuzzy entry is rated by its score when fuzzy pinyin is on", fuzzy_entry, true, true, 264},
      {"fuzzy enabled without rules rates by the weight", fuzzy_entry, true, false, 290},
  };
  for (const Row& row : rows) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.fuzzy_pinyin_enabled = row.fuzzy_enabled;
    // Clears the rule set first, so that a row without rules tests the enabled switch alone.
    // Rating by score needs both the switch and at least one rule.
    f.e().settings.m_config.fuzzy_pinyin_rules = TkxFuzzyPinyinRules{};
    if (row.fuzzy_rules) f.e().settings.m_config.fuzzy_pinyin_rules.include(fpr_uan_uang);
    TkxSegmentBuildContext sc = segment_context(f, u"nihao", false);
    EXPECT_EQ(segment_candidate_strength(sc, row.entry), row.expected) << row.note;
  }
}

struct TkxAnalysisCase {
  const char* note;
  std::u16string composition;
  bool include_full_path;
  std::map<std::u16string, TkxCandidateList> lookup;
  std::int32_t kind;
  // False means the note must stay empty even in debug mode.
  bool note_written;                      // in debug mode
  std::u16string note_part;               // a part the note must hold
  std::vector<std::u16string> emitted;    // text|comment|score rows that must be present
  // May be shorter than the emitted list; rows beyond its end are checked for presence only.
  std::vector<std::int32_t> path_scores;  // remembered for the emitted rows, in order
};

// A remembered path score is the kind marker plus a score. 你好|ma with 1404 is stored as 1020000 +
// 1404 = 1021404, and 我|kanshu with 634 as 1010634. In the early-decision row, 我看 is stored as
// 1020000 + 692 - 48 = 1020644 while its row still shows 740. In the numeral row, 一个 wins as head
// although 个人 has the higher weight, 900 against 800.
TEST(ThreeSyllableAnalysis, PrefersAReadingAndEmitsItsHeadPartials) {
  const std::vector<TkxAnalysisCase> cases = {
      {"two syllables leave everything cleared",
       u"nihao",
       false,
       {{u"ni", {word(u"你", 500)}}, {u"nihao", {segment_weighted(u"你好", 800)}}},
       0,
       false,
       u"",
       {},
       {}},
      {"only the head pair is a word: two plus one, no note",
       u"nihaoma",
       false,
       {{u"ni", {word(u"你", 500)}},
        {u"hao", {word(u"好", 500)}},
        {u"ma", {word(u"吗", 400)}},
        {u"nihao", {segment_weighted(u"你好", 800)}}},
       2,
       false,
       u"",
       {u"你好|ma|1404"},
       {1021404}},
      {"only the tail pair is a word: one plus two, the best first character with the rest",
       u"wokanshu",
       false,
       {{u"wo", {word(u"我", 600)}},
        {u"kan", {word(u"看", 500)}},
        {u"shu", {word(u"书", 500)}},
        {u"kanshu", {segment_weighted(u"看书", 700)}}},
       1,
       false,
       u"",
       {u"我|kanshu|634"},
       {1010634}},
      {"a much stronger tail word decides early; the two-character head partial's path score is set 48 below the single character's (its row keeps the prefix score)",
       u"wokanshu",
       false,
       {{u"wo", {word(u"我", 600)}},
        {u"kan", {word(u"看", 500)}},
        {u"shu", {word(u"书", 500)}},
        {u"wokan", {segment_weighted(u"我看", 700)}},
        {u"kanshu", {segment_weighted(u"看书", 3000)}}},
       1,
       false,
       u"",
       {u"我|kanshu|692", u"我看|shu|740"},
       {1010692, 1020644}},
      {"a numeral and a measure word make the head",
       u"yigeren",
       false,
       {{u"yi", {segment_weighted(u"一", 600)}},
        {u"ge", {segment_weighted(u"个", 500)}},
        {u"ren", {segment_weighted(u"人", 600)}},
        {u"yige", {segment_weighted(u"一个", 800)}},
        {u"geren", {segment_weighted(u"个人", 900)}}},
       2,
       true,
       u" b3qty=1 b3unit=206 ",
       {},
       {}},
      {"with the path search the analysis runs but emits nothing",
       u"wokanshu",
       true,
       {{u"wo", {word(u"我", 600)}},
        {u"kan", {word(u"看", 500)}},
        {u"shu", {word(u"书", 500)}},
        {u"kanshu", {segment_weighted(u"看书", 700)}}},
       1,
       false,
       u"",
       {u"我|kanshu|-320"},
       {}},
  };
  // Debug mode may change the note and nothing else, so kind, rows and path scores are held to the
  // same values in both passes.
  for (const bool debug_mode : {false, true}) {
    for (const TkxAnalysisCase& row : cases) {
      TkxLookupFixture f(debug_mode);
      f.provider->m_lookup = row.lookup;
      TkxCandidateBuildContext& ctx = f.set_up(row.composition);
      TkxCandidateList out;
      std::uint64_t path_ms = 0;
      // The analysis is reached through the builder rather than called directly, so its results
      // are read from the last-lookup state afterwards.
      build_segment_candidates(ctx, out, row.include_full_path, path_ms, false);
      const TkxLastLookupState& last = f.e().last_lookup;
      EXPECT_EQ(last.m_last_three_syllable_partial_preference_kind, row.kind) << row.note;
      const std::u16string& note = last.m_last_three_syllable_partial_debug_info;
      EXPECT_EQ(!note.empty(), debug_mode && row.note_written) << row.note;
      if (debug_mode && row.note_written) {
        EXPECT_NE(note.find(row.note_part), std::u16string::npos) << row.note;
      }
      if (row.kind == 0) {
        EXPECT_EQ(last.m_last_three_syllable_head_strength, 0) << row.note;
        EXPECT_EQ(last.m_last_three_syllable_tail_strength, 0) << row.note;
        EXPECT_TRUE(last.m_last_three_syllable_head_exact_text.empty()) << row.note;
      }
      const std::vector<std::u16string> got = rows_of(out);
      for (std::size_t i = 0; i < row.emitted.size(); ++i) {
        EXPECT_NE(std::find(got.begin(), got.end(), row.emitted[i]), got.end())
            << row.note << " " << u8(row.emitted[i]);
        if (i < row.path_scores.size()) {
          // Text and comment together identify a remembered score, so the expected row is split to
          // get both back; the third part, the row's score, is not used here.
          const std::vector<std::u16string> parts = split_text(row.emitted[i], u'|');
          EXPECT_EQ(remembered_path_score(f.e(), parts[0], parts[1]), row.path_scores[i]) << row.note;
        }
      }
    }
  }
}

}  // namespace
}  // namespace kx
