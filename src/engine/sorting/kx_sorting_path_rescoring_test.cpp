/*
 * Table-driven tests drive the three rescoring passes through a lookup fixture and compare the
 * resulting scores, order or debug text. Each row builds its own fixture, so caches and remembered
 * paths do not leak between rows. Provider data is filled in before set_up, engine state such as
 * the left context, the last lookup and the segment paths after it. Many rows sit right at a
 * threshold, so changing a limit in a pass calls for changing its rows as well.
 */
#include "engine/sorting/kx_sorting_path_rescoring.h"

#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::repeated_text;
using testing::TkxLookupFixture;

const std::u16string kLeft = u"\u6211\u4eec";  // 我们
const std::u16string kShi = u"\u662f";         // 是
const std::u16string kShi2 = u"\u4e16";        // 世
const std::u16string kShi3 = u"\u5e02";        // 市

// The character LM's continuation scores of the left context, as its cache holds them.
void set_context_scores(TkxLookupFixture& f, const std::vector<std::pair<std::u16string, std::int32_t>>& scores) {
  // The cache key is the left context, U+0001 and the character. It has to match the trimmed left
  // context the pass asks with, or the seeded score is not the one found.
  for (const auto& [text, score] : scores)
    f.e().lookup_caches.m_lookup_char_lm_context_score_cache[kLeft + u'\u0001' + text] = score;
}

// Pins both limits of the lift: a gap of 1800 passes and 1799 does not, a deficit of 900 passes
// and 901 does not.
TEST(SingleCharContext, LiftsACharacterTheLeftContextPrefers) {
  struct Row {
    const char* note;
    std::int32_t gap;
    // The first character weighs 1000, so the deficit is 1000 minus this value: 100 gives 900, and
    // 1500 is clamped to 0.
    std::int32_t second_weight;
    std::int32_t expected_lift;  // 0: no change
  };
  const std::vector<Row> rows = {
      {"gap 1799: no change", 1799, 100, 0},
      {"gap 1800, deficit 900: lifted by 996", 1800, 100, 996},
      {"deficit 901: no change", 1800, 99, 0},
      {"second stronger than the first: deficit 0, lifted by 96", 1800, 1500, 96},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
    fixture.e().left_context.m_segment_left_context = kLeft;
    // The first character scores 0, which makes the second one's score the gap itself; the third,
    // at 10, cannot win.
    set_context_scores(fixture, {{kShi, 0}, {kShi2, row.gap}, {kShi3, 10}});
    TkxCandidateList list = {fake_candidate(kShi, 1000), fake_candidate(kShi2, row.second_weight),
                             fake_candidate(kShi3, 50)};
    rank_single_chars_by_segment_context(ctx, list);
    std::int32_t second_score = 0;
    // Looked up by text because a lift sorts the list again and may move the character.
    for (const TkxCandidate& c : list)
      if (c.text == kShi2) second_score = c.score;
    EXPECT_EQ(second_score, row.second_weight + row.expected_lift) << row.note;
  }
}

// Each row has a single reason to stop. The seeded gap of 5000 and the deficit of 500 would
// otherwise be enough for a lift.
TEST(SingleCharContext, ChosenCharactersOrMissingContextStopThePass) {
  struct Row {
    const char* note;
    std::u16string left;
    std::u16string key;
    TkxCandidateSource third_source;
    std::int32_t choice_bonus;
  };
  const std::vector<Row> rows = {
      {"no left context", u"", u"shi", cs_rule, 0},
      {"key not full pinyin", kLeft, u"shx", cs_rule, 0},
      {"a user word among the characters", kLeft, u"shi", cs_user, 0},
      {"a query-choice bonus on another character", kLeft, u"shi", cs_rule, 50},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    // The bonus belongs to the third character, not to the one that would be lifted, which shows
    // that one choice stops the whole pass.
    if (row.choice_bonus) fixture.provider->m_query_choice_bonus[u"shi|" + kShi3] = row.choice_bonus;
    TkxCandidateBuildContext& ctx = fixture.set_up(row.key);
    fixture.e().left_context.m_segment_left_context = row.left;
    set_context_scores(fixture, {{kShi, 0}, {kShi2, 5000}, {kShi3, 0}});
    const TkxCandidateList incoming = {fake_candidate(kShi, 1000), fake_candidate(kShi2, 500),
                                       with_source(fake_candidate(kShi3, 50), row.third_source)};
    TkxCandidateList list = incoming;
    rank_single_chars_by_segment_context(ctx, list);
    EXPECT_TRUE(testing::same_candidate_rows(list, incoming)) << row.note;
  }
}

// The gap is 2000 and the deficit 100, so the second character rises from 500 to 696 and passes
// 600. The reordering is expected in both modes; only the note depends on debug mode.
TEST(SingleCharContext, DebugNoteOnlyInDebugMode) {
  for (const bool debug_mode : {false, true}) {
    TkxLookupFixture fixture(debug_mode);
    TkxCandidateBuildContext& ctx = fixture.set_up(u"shi");
    fixture.e().left_context.m_segment_left_context = kLeft;
    set_context_scores(fixture, {{kShi, 0}, {kShi2, 2000}});
    // An earlier note is present so that the separating space is covered too.
    fixture.e().last_lookup.m_last_lookup_debug_extra = u"x=1";
    TkxCandidateList list = {fake_candidate(kShi, 600), fake_candidate(kShi2, 500)};
    rank_single_chars_by_segment_context(ctx, list);
    EXPECT_EQ(candidate_texts(list), (std::vector<std::u16string>{kShi2, kShi})) << "lifted and sorted again";
    EXPECT_EQ(fixture.e().last_lookup.m_last_lookup_debug_extra,
              debug_mode ? u"x=1 singlectx=" + kShi2 + u":2000" : u"x=1");
  }
}

// "wo" repeated: every exact word is a run of 我.
TEST(BoundaryShiftedPaths, PenalisesCutsOneSyllableEarly) {
  struct Row {
    const char* note;
    std::int32_t syllables;
    std::vector<std::int32_t> segments;  // characters per segment
    // The pass asks for 520 on both sides, so 519 is the highest weight that must change nothing.
    std::int32_t weight;                 // of the exact words
    std::int32_t expected_change;
  };
  const std::vector<Row> rows = {
      {"[2][2], strong words across the boundary", 4, {2, 2}, 600, -3600},
      {"two such boundaries", 6, {2, 2, 2}, 600, -7200},
      {"weak words across the boundary", 4, {2, 2}, 519, 0},
      {"a one-character segment is never penalised", 4, {1, 3}, 600, 0},
      {"a one-character right segment", 4, {3, 1}, 600, 0},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    // Lengths 1 to 3 cover what the rows need: a two-character segment extended by one syllable,
    // and a right-hand word of up to three.
    for (std::int32_t h = 1; h <= 3; ++h)
      fixture.provider->m_exact[repeated_text(u"wo", h)] = {fake_candidate(repeated_text(u"\u6211", h), row.weight)};
    const std::u16string key = repeated_text(u"wo", row.syllables);
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    fixture.e().last_lookup.m_last_lookup_key = key;
    // Has to equal the number of syllables in the key; otherwise the pass returns early and the
    // rows expecting a penalty fail.
    fixture.e().last_lookup.m_last_lookup_syllable_count = row.syllables;
    std::u16string path;
    for (const std::int32_t n : row.segments) path += (path.empty() ? u"" : u"\u0003") + repeated_text(u"\u6211", n);
    const std::u16string text = repeated_text(u"\u6211", row.syllables);
    // The pass reads the cut from this memory, not from the candidate, so the text stored here
    // must be the candidate's own.
    remember_candidate_segment_path(fixture.e(), text, u"", path, 100);
    TkxCandidateList list = {fake_candidate(text, 100)};
    penalize_boundary_shifted_paths(ctx, list);
    EXPECT_EQ(list[0].score, 100 + row.expected_change) << row.note;
  }
}

// Segments add up to 5 characters in each row, matching the five-syllable key, so the full-length
// condition holds and the cut or the completeness decides.
TEST(LongSegmentPaths, RewardsALongWordInTheCut) {
  struct Row {
    const char* note;
    std::vector<std::int32_t> segments;
    // A non-empty comment makes the candidate partial.
    std::u16string comment;
    // Computed from the longest segment n as 120 x n + 400. The row {5} would give 1000 if a
    // single segment counted as a cut.
    std::int32_t expected_change;
  };
  const std::vector<Row> rows = {
      {"longest segment of 3", {3, 2}, u"", 760},
      {"longest segment of 4", {4, 1}, u"", 880},
      {"two-character segments only", {2, 2, 1}, u"", 0},
      {"a partial is never rewarded", {3, 2}, u"wo", 0},
      {"one segment is no cut", {5}, u"", 0},
  };
  for (const Row& row : rows) {
    TkxLookupFixture fixture;
    const std::u16string key = repeated_text(u"wo", 5);
    TkxCandidateBuildContext& ctx = fixture.set_up(key);
    std::u16string path;
    for (const std::int32_t n : row.segments) path += (path.empty() ? u"" : u"\u0003") + repeated_text(u"\u6211", n);
    const std::u16string text = repeated_text(u"\u6211", 5);
    // Stored with the candidate's own comment, so the partial row has a path too and its 0 comes
    // from being incomplete.
    remember_candidate_segment_path(fixture.e(), text, row.comment, path, 100);
    TkxCandidate c = fake_candidate(text, 100);
    c.comment = row.comment;
    TkxCandidateList list = {c};
    reward_long_segment_paths(ctx, list);
    EXPECT_EQ(list[0].score, 100 + row.expected_change) << row.note;
  }
}

}  // namespace
}  // namespace kx
