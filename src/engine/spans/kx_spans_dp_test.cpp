/*
 * Runs the span sentence pass and the window counts over a fixture loaded with the weather rows,
 * mostly on one eight-syllable key. The cases cover lists that must stay as they are, a sentence
 * inserted at the top, an existing row moved up, and a top row supported well enough to skip the
 * program. Whether the program ran is read from its notes: ldptry once it has a text, ldp once
 * that text is promoted. Spliced counts are held against a full recount of the same text.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/kit/testing/kx_weather_rows.h"
#include "engine/promotions/kx_promotions_full_query.h"
#include "engine/spans/kx_spans_dp.h"

namespace kx {
namespace {

using testing::load_weather_rows;
using testing::same_candidate_rows;
using testing::TkxLookupFixture;

using testing::k_eight;

TEST(SpansSpanDp, ShortKeysAndEmptyListsAreLeftAlone) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxCandidateList incoming;
  };
  // Each row trips a different guard at the start of the pass: one syllable short of the minimum
  // of 7, no rows, and a trailing h that breaks the full-pinyin test.
  const Case cases[] = {
      {"six syllables", u"jintiantianqihenhao", {rule_candidate(u"今天", 10, u"tianqihenhao")}},
      {"an empty list", k_eight, {}},
      {"a key that is not full pinyin", k_eight + u"h", {rule_candidate(u"今天", 10, u"tianqizhendehenhaoh")}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(true);
    load_weather_rows(f);
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    TkxCandidateList list = c.incoming;
    promote_span_dp_sentence(ctx, list);
    EXPECT_TRUE(same_candidate_rows(list, c.incoming)) << c.note;
    // ldptry begins with ldp too, so this one check rules out both notes.
    EXPECT_FALSE(f.noted(u"ldp")) << c.note;
  }
}

TEST(SpansSpanDp, TheProgramsSentenceIsInsertedAtTheTopWithItsPath) {
  TkxLookupFixture f(true);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_eight);
  // The top row has a comment, so it cannot stand as a whole-key reading and the program runs. No
  // row spells its sentence, which forces an insertion.
  TkxCandidateList list = {rule_candidate(u"今天", 10, u"tianqizhendehenhao"), rule_candidate(u"金田天气真的很好", 20)};
  promote_span_dp_sentence(ctx, list);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气真的很好", u"今天", u"金田天气真的很好"}));
  const TkxCandidate& top = list.front();
  // An inserted row never scores below the floor of 4096.
  EXPECT_GE(top.score, 4096);
  EXPECT_TRUE(top.has_dict_weight);
  EXPECT_EQ(top.dict_weight, top.score);
  EXPECT_TRUE(top.comment.empty());
  EXPECT_EQ(top.source, cs_rule);
  EXPECT_TRUE(f.noted(u" ldptry=[text=今天天气真的很好 seg="));
  EXPECT_TRUE(f.noted(u" ldp=[text=今天天气真的很好 seg="));
  // The remembered path is the program's spans, one per segment at least.
  EXPECT_GE(count_path_segments(get_candidate_segment_path(f.e(), top, -1)), 1);
}

TEST(SpansSpanDp, AFoundRowKeepsItsDictionaryWeightAndOnlyGainsScore) {
  TkxLookupFixture f(false);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_eight);
  // This row already spells the program's sentence, so it is moved instead of inserted. Its weight
  // of 77 must survive, while its score of 10 is low enough to be raised.
  TkxCandidate lower = rule_candidate(u"今天天气真的很好", 10);
  lower.has_dict_weight = true;
  lower.dict_weight = 77;
  TkxCandidateList list = {rule_candidate(u"今天", 10, u"tianqizhendehenhao"), lower};
  promote_span_dp_sentence(ctx, list);
  ASSERT_EQ(candidate_texts(list), (std::vector<std::u16string>{u"今天天气真的很好", u"今天"}));
  EXPECT_GT(list.front().score, 10);
  EXPECT_EQ(list.front().dict_weight, 77);
}

TEST(SpansSpanDp, ATopTheWindowsSupportIsLeftWithoutRunningTheProgram) {
  TkxLookupFixture f(true);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_eight);
  // The top row now spells the whole key without a comment, so the window counts decide, and the
  // pass returns before the program starts.
  const TkxCandidateList incoming = {rule_candidate(u"今天天气真的很好", 10), rule_candidate(u"金田天气真的很好", 20)};
  TkxCandidateList list = incoming;
  promote_span_dp_sentence(ctx, list);
  EXPECT_TRUE(same_candidate_rows(list, incoming));
  EXPECT_FALSE(f.noted(u"ldptry"));

  // Starting from -1, sx can only compare equal to 0 below if the call wrote it.
  std::int32_t m = -1, x = -1, sm = -1, sx = -1;
  count_window_agreement(ctx, u"今天天气真的很好", m, x, sm, sx);
  EXPECT_GT(sm, 0);
  EXPECT_EQ(sx, 0);
  // A text of another length is not compared at all.
  count_window_agreement(ctx, u"今天天气", m, x, sm, sx);
  // The call before left sm above 0 and counts are not negative, so a sum of 0 shows that the old
  // values were overwritten.
  EXPECT_EQ(m + x + sm + sx, 0);
}

TEST(SpansSpanDp, ASplicedTextCountsAsTheWholeCountOfItsWindows) {
  TkxLookupFixture f(true);
  load_weather_rows(f);
  TkxCandidateBuildContext& ctx = f.set_up(k_eight);
  const TkxKeyReading reading = key_reading(ctx);
  const TkxStringArray base = reading.split_text_units(u"今天天气真的很好");
  // Agrees with the base only at indices 2 and 4, so a splice of width 1 there changes nothing and
  // each other splice changes the text.
  const TkxStringArray other = reading.split_text_units(u"金田天汽真得狠号");
  ASSERT_EQ(base.size(), 8u);
  ASSERT_EQ(other.size(), 8u);
  TkxWindowAgreementCounts base_total;
  std::vector<TkxWindowAgreementCounts> base_each;
  window_agreement_counts(ctx, base, base_total, base_each);
  // If the base had no strong match, the splices would hardly test that old shares are taken out
  // again.
  ASSERT_GT(base_total.strong_matches, 0);
  // Every splice of one to six characters of the other text into the base.
  for (std::int32_t start = 0; start < 8; ++start) {
    // The width is cut at the end of the text, so start 6 allows only 1 and 2; that makes 33
    // splices in all.
    for (std::int32_t width = 1; width <= std::min(6, 8 - start); ++width) {
      TkxStringArray units = base;
      std::u16string text;
      for (std::int32_t i = 0; i < 8; ++i) {
        if (i >= start && i < start + width) units[static_cast<std::size_t>(i)] = other[static_cast<std::size_t>(i)];
        text += units[static_cast<std::size_t>(i)];
      }
      TkxWindowAgreementCounts whole;
      // The recount from scratch is the reference for the spliced result.
      count_window_agreement(ctx, text, whole.matches, whole.mismatches, whole.strong_matches, whole.strong_mismatches);
      const TkxWindowAgreementCounts spliced =
          spliced_window_agreement(ctx, units, start, width, base_total, base_each);
      EXPECT_EQ(spliced.matches, whole.matches) << start << "+" << width;
      EXPECT_EQ(spliced.mismatches, whole.mismatches) << start << "+" << width;
      EXPECT_EQ(spliced.strong_matches, whole.strong_matches) << start << "+" << width;
      EXPECT_EQ(spliced.strong_mismatches, whole.strong_mismatches) << start << "+" << width;
    }
  }
  // Units of another count are not compared at all.
  const TkxWindowAgreementCounts short_text =
      spliced_window_agreement(ctx, reading.split_text_units(u"今天天气"), 0, 2, base_total, base_each);
  // The base counts passed in are not all 0, so a sum of 0 shows that they are not handed back for
  // a text of the wrong length.
  EXPECT_EQ(short_text.matches + short_text.mismatches + short_text.strong_matches + short_text.strong_mismatches, 0);
}

}  // namespace
}  // namespace kx
