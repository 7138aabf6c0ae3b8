/*
 * Checks the two-word split through its suffix test, its fixed head characters and a table of
 * incoming lists with the order expected after the pass. The score of the tail 好人 comes from the
 * span solver, so each table run asks the solver for it first and the expected scores are written
 * relative to a placeholder. A last run checks the remembered segment path and the source of an
 * inserted reading.
 */
#include "engine/sources/kx_sources_two_word_split.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/testing/kx_recording_dictionary.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/spans/kx_spans_solver.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;
using Texts = std::vector<std::u16string>;

// Covers a suffix longer than the text, an empty suffix, and letters that differ only in ASCII
// case.
TEST(TwoWordSplit, TextEndsWith) {
  EXPECT_TRUE(text_ends_with(u"的好人", u"好人"));
  EXPECT_TRUE(text_ends_with(u"abC", u"Bc"));
  EXPECT_FALSE(text_ends_with(u"人", u"好人"));
  EXPECT_FALSE(text_ends_with(u"", u""));
  EXPECT_FALSE(text_ends_with(u"好人", u""));
}

TEST(TwoWordSplit, HeadFunctionCharacters) {
  TkxLookupFixture f(false);
  EXPECT_EQ(head_function_char(f.e().settings.m_config, u"de"), u"的");
  EXPECT_EQ(head_function_char(f.e().settings.m_config, u"yu"), u"于");
  EXPECT_EQ(head_function_char(f.e().settings.m_config, u"ta"), u"");
  EXPECT_EQ(head_function_char(f.e().settings.m_config, u"De"), u"");  // exact comparison
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  EXPECT_EQ(head_function_char(f.e().settings.m_config, u"yu"), u"於");
}

// One table case: the dictionary rows, the incoming list, and the texts and top score expected
// after the pass.
struct TkxSplitCase {
  const char* note;
  std::u16string key;
  std::map<std::u16string, TkxCandidateList> lookup;
  TkxCandidateList incoming;
  Texts expected;
  std::int32_t top_score;  // kTail stands for the span solver's score of 好人
};

// Placeholder far below the plain scores in the table, so that a sum built on it can be
// recognized: kTail + 520 + 960 is -998520, under the kTail / 2 = -500000 limit used below.
constexpr std::int32_t kTail = -1000000;

TEST(TwoWordSplit, PutsTheHeadAndTailReadingOnTop) {
  const std::map<std::u16string, TkxCandidateList> tail = {{u"haoren", {fake_candidate(u"好人", 800)}}};
  // emplace does not overwrite, so rows given by a case win over the shared haoren row.
  auto plus = [&](std::map<std::u16string, TkxCandidateList> extra) {
    for (const auto& [k, v] : tail) extra.emplace(k, v);
    return extra;
  };
  // 甲乙丙 has the full length but does not end with 好人, so it cannot be picked by its ending and
  // only a composed reading can take the top.
  const TkxCandidateList two = {fake_candidate(u"甲乙丙", 500), fake_candidate(u"丁", 400)};
  // In the case without a head, each listed row has three characters, so none can serve as the
  // one-syllable head and the search by ending is reached.
  const std::vector<TkxSplitCase> cases = {
      {"a one-syllable head de reads 的", u"dehaoren", tail, two, {u"的好人", u"甲乙丙", u"丁"}, kTail + 520 + 960},
      {"a dictionary word with a higher weight replaces 的",
       u"dehaoren",
       plus({{u"de", {fake_candidate(u"得", 600)}}}),
       two,
       {u"得好人", u"甲乙丙", u"丁"},
       kTail + 600 + 960},
      {"one below 520 does not",
       u"dehaoren",
       plus({{u"de", {fake_candidate(u"得", 519)}}}),
       two,
       {u"的好人", u"甲乙丙", u"丁"},
       kTail + 520 + 960},
      {"the reading already on top stops the pass",
       u"dehaoren",
       tail,
       {fake_candidate(u"的好人", 5), fake_candidate(u"得好人", 9000)},
       {u"的好人", u"得好人"},
       5},
      {"a listed reading moves up unchanged",
       u"dehaoren",
       tail,
       {fake_candidate(u"甲乙丙", 500), fake_candidate(u"的好人", 5)},
       {u"的好人", u"甲乙丙"},
       5},
      {"without a head the best full-length row ending with the tail moves up, the first of equals",
       u"xihaoren",
       tail,
       {fake_candidate(u"甲乙丙", 500), fake_candidate(u"喜好人", 400), fake_candidate(u"洗好人", 400)},
       {u"喜好人", u"甲乙丙", u"洗好人"},
       400},
      {"the head may be a partial of the list whose comment is the tail key",
       u"xihaoren",
       tail,
       {fake_candidate(u"甲乙丙", 500), word(u"洗", 300, u"haoren")},
       {u"洗好人", u"甲乙丙", u"洗"},
       kTail + 300 + 960},
      {"a list of one row is left alone", u"dehaoren", tail, {fake_candidate(u"甲乙丙", 500)}, {u"甲乙丙"}, 500},
      {"two syllables are left alone", u"haoren", tail, two, {u"甲乙丙", u"丁"}, 500},
  };
  for (const TkxSplitCase& row : cases) {
    TkxLookupFixture f(false);
    f.provider->m_lookup = row.lookup;
    TkxCandidateBuildContext& ctx = f.set_up(row.key);
    TkxCandidateList list = row.incoming;
    // The tail of 2 syllables is the span solver's answer for hao ren.
    std::u16string span_text;
    std::int32_t span_score = 0;
    std::int32_t segments = 0;
    std::u16string span_path;
    bool has_anchor = false;
    std::int32_t anchor = 0;
    // The length test skips haoren, whose 6 letters hold two syllables, so a span of two starting
    // at the second would run past the end.
    const bool spanned = row.key.size() > 6 &&
                         resolve_query_span(ctx, 1, 2, span_text, span_score, segments, span_path, has_anchor, anchor);
    promote_two_word_split_candidate(ctx, list);
    EXPECT_EQ(testing::candidate_texts(list), row.expected) << row.note;
    // Swaps the placeholder for the solver's score: kTail + 600 + 960 becomes 1560 + span_score.
    // Rows that were only moved keep plain scores and are compared directly.
    if (row.top_score < kTail / 2) {
      ASSERT_TRUE(spanned) << row.note;
      EXPECT_EQ(span_text, u"好人") << row.note;
      EXPECT_EQ(list.front().score, row.top_score - kTail + span_score) << row.note;
    } else {
      EXPECT_EQ(list.front().score, row.top_score) << row.note;
    }
  }
  // Repeats the first table case to look at what the text comparison cannot show.
  TkxLookupFixture f(false);
  f.provider->m_lookup = tail;
  TkxCandidateList list = two;
  promote_two_word_split_candidate(f.set_up(u"dehaoren"), list);
  TkxCandidate reading;
  reading.text = u"的好人";
  // A candidate holding nothing but the text is enough to find the path, since the pass remembered
  // it under the reading.
  EXPECT_EQ(get_candidate_segment_path(f.e(), reading, -1), seg_path({u"的", u"好人"}));
  EXPECT_EQ(list.front().source, cs_rule);
  // The composed row carries its sum as score only; no dictionary weight is set.
  EXPECT_FALSE(list.front().has_dict_weight);
}

}  // namespace
}  // namespace kx
