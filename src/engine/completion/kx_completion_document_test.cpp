/*
 * Checks the thresholds, the score arithmetic and the empty result of the document copy. The
 * selection tests pass hand-made scored lists straight to select_document_copy, so the limits are
 * tested apart from the scoring, and the last test runs the whole refresh over a composed fixture.
 */
#include "engine/completion/kx_completion_document.h"

#include <gtest/gtest.h>

#include "engine/completion/kx_completion_refresh.h"
#include "engine/completion/testing/kx_completion_fixture.h"

namespace kx {
namespace {

// The anchor is the same for each entry, so entries in one list differ just in text, score, width
// and occurrences.
TkxDocumentScoredCompletion scored_entry(const std::u16string& text, std::int32_t score, std::int32_t width,
                                         std::int32_t occurrences) {
  TkxDocumentScoredCompletion e;
  e.value.text = text;
  e.value.source = okcs_document_copy;
  e.value.anchor_path = u"我们";
  e.value.suffix_text = text;
  e.score = score;
  e.context_width = width;
  e.occurrence_count = occurrences;
  return e;
}

std::int32_t no_feedback(const std::u16string&, const std::u16string&) { return 0; }

TEST(DocumentCopy, TheBestIsOfferedOnlyFrom700WithEnoughContext) {
  struct Case {
    const char* name;
    std::int32_t score;
    std::int32_t width;
    std::int32_t occurrences;
    std::int32_t feedback;
    bool offered;
  };
  // 699 misses the limit by one point. At width 3 even a score of 5000 needs a second occurrence
  // or positive feedback to get through.
  for (const Case& c : {Case{"699", 699, 4, 1, 0, false}, Case{"700, width 4", 700, 4, 1, 0, true},
                        Case{"width 3, once", 5000, 3, 1, 0, false}, Case{"width 3, twice", 5000, 3, 2, 0, true},
                        Case{"width 3, liked", 5000, 3, 1, 180, true}}) {
    const TkxDocumentScoredCompletionList list = {scored_entry(u"去公园", c.score, c.width, c.occurrences)};
    const std::int32_t fb = c.feedback;
    const std::int32_t chosen =
        select_document_copy(list, {}, [fb](const std::u16string&, const std::u16string&) { return fb; });
    EXPECT_EQ(chosen, c.offered ? 0 : -1) << c.name;
  }
}

TEST(DocumentCopy, ARunnerUpWithin87PointsBlocksTheOfferUnlessItIsShown) {
  const TkxDocumentScoredCompletionList close = {scored_entry(u"去公园", 900, 6, 1),
                                                 scored_entry(u"去学校", 813, 6, 1)};
  // 900 - 813 is 87, one short of the lead of 88, so neither entry is offered.
  EXPECT_EQ(select_document_copy(close, {}, no_feedback), -1);
  TkxOneKeyCompletion shown;
  // Source and text are enough here to mark an entry as the copy shown; the pinyin and the anchor
  // stay empty.
  shown.source = okcs_document_copy;
  shown.text = u"去公园";
  EXPECT_EQ(select_document_copy(close, shown, no_feedback), 0);
  const TkxDocumentScoredCompletionList apart = {scored_entry(u"去学校", 812, 6, 1),
                                                 scored_entry(u"去公园", 900, 6, 1)};
  // The lead is now exactly 88, and the result is the index in the list as given, where the best
  // entry stands second.
  EXPECT_EQ(select_document_copy(apart, {}, no_feedback), 1);
}

// A unit counts 44, so 3 units give 132 and 2 give 88; the top candidate brings 96.
TEST(DocumentCopy, TheEntryScoreAddsItsTerms) {
  // 3 units, evidence 100, weight 600 (div 6 = 100), no feedback, top
  // candidate, narrow context, one occurrence.
  EXPECT_EQ(score_document_copy_entry(3, 100, 600, 0, 0, 4, 1, false), 132 + 100 + 100 + 96);
  // The weight term is limited to -120..240; the second candidate loses 32;
  // a wide context adds 112; repeats add 72 each up to 4; the shown copy 192.
  EXPECT_EQ(score_document_copy_entry(2, 0, 6000, 0, 1, 6, 9, true), 88 + 240 - 32 + 112 + 4 * 72 + 192);
  // -6000 / 6 would be -1000 but stops at -120, while the feedback of -220 enters in full. The sum
  // is -156, so a score may be negative.
  EXPECT_EQ(score_document_copy_entry(2, 0, -6000, -220, 0, 2, 1, false), 88 - 120 - 220 + 96);
}

TEST(DocumentCopy, NoModelOrNoCandidatesGivesNothing) {
  testing::TkxCompletionFixture f;
  f.compose(u"women");
  TkxOneKeyCompletion completion;
  std::int32_t score = 0;
  // The score starts at 0, so finding kx_no_score afterwards shows that the refusal writes it.
  EXPECT_FALSE(try_refresh_document_copy_completion(document_copy_sources(TkxCompletionParts(TkxPassReach(f.state()))),
                                                    u"women", {}, completion, score));
  EXPECT_EQ(score, kx_no_score);
  EXPECT_TRUE(completion.text.empty());
}

}  // namespace
}  // namespace kx
