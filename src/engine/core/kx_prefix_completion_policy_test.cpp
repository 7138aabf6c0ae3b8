/*
 * Checks the admission rules and the rank of prefix completions. The tests start from one
 * well-supported completion and change a few fields, so a rejection can be traced to the changed
 * field or call argument.
 */
#include "engine/core/kx_prefix_completion_policy.h"

#include <gtest/gtest.h>

namespace kx {
namespace {

// Clears every evidence threshold at once: corpus 60 against 40, path 150 against 120 with 3
// sources against 2, prior 500 against 480. The vertical layer kind keeps its default, and the
// tests for short completions rely on that being 0.
TkxOneKeyCompletion strong_completion() {
  TkxOneKeyCompletion c;
  c.text = u"中华人民";
  c.source = okcs_base_exact;
  c.weight = 700;
  c.popularity_prior = 500;
  c.has_popularity_prior = true;
  c.corpus_score = 60;
  c.path_score = 150;
  c.source_count = 3;
  return c;
}

TEST(PrefixCompletionPolicy, RejectsWhatCannotBeOffered) {
  struct Case {
    const char* name;
    void (*change)(TkxOneKeyCompletion&);
    std::int32_t typed, units;
    bool long_completion;
  } cases[] = {
      {"vertical-only layer", [](TkxOneKeyCompletion& c) { c.vertical_layer_kind = 4; }, 2, 4, false},
      {"one typed syllable", [](TkxOneKeyCompletion&) {}, 1, 4, false},
      {"shorter than the typed syllables", [](TkxOneKeyCompletion&) {}, 4, 3, false},
      {"not a base-exact completion", [](TkxOneKeyCompletion& c) { c.source = okcs_transition; }, 2, 4, false},
      {"no text", [](TkxOneKeyCompletion& c) { c.text.clear(); }, 2, 4, false},
      {"long without a prior", [](TkxOneKeyCompletion& c) { c.has_popularity_prior = false; }, 2, 4, true},
      {"long without corpus or path support",
       [](TkxOneKeyCompletion& c) {
         // Both values sit one below their thresholds of 40 and 120, so neither kind of support
         // holds although there are three sources.
         c.corpus_score = 39;
         c.path_score = 119;
       },
       2, 4, true},
      {"long plain layer with a weak prior", [](TkxOneKeyCompletion& c) { c.popularity_prior = 119; }, 2, 4, true},
      {"long other layer needs a prior of 480",
       [](TkxOneKeyCompletion& c) {
         // A prior of 479 would be ample for layer 0, where 120 is enough; the changed layer is
         // what makes it fail.
         c.vertical_layer_kind = 1;
         c.popularity_prior = 479;
       },
       2, 4, true},
      {"long other layer needs two sources",
       [](TkxOneKeyCompletion& c) {
         c.vertical_layer_kind = 1;
         c.source_count = 1;
         // With one source the path no longer counts as support, but a corpus score of exactly 40
         // does. The case therefore gets past the support test and fails on the source count
         // alone.
         c.corpus_score = 40;
       },
       2, 4, true},
      {"short, unsupported and not an exact full word",
       [](TkxOneKeyCompletion& c) {
         c.corpus_score = 0;
         c.path_score = 0;
       },
       2, 4, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxOneKeyCompletion completion = strong_completion();
    c.change(completion);
    // Starts at a nonzero value so the check below proves that a rejection writes 0 instead of
    // leaving the rank alone.
    std::int64_t rank = 99;
    EXPECT_FALSE(evaluate_prefix_completion(completion, c.typed, c.units, false, c.long_completion, rank));
    EXPECT_EQ(rank, 0);
  }
}

TEST(PrefixCompletionPolicy, UnsupportedShortCompletionsPassAsTheTypedCandidateOrAnExactFullWord) {
  TkxOneKeyCompletion c = strong_completion();
  c.corpus_score = 0;
  c.path_score = 0;
  std::int64_t rank = 0;
  EXPECT_TRUE(evaluate_prefix_completion(c, 2, 4, true, false, rank));  // the prefix is a candidate
  // Being the typed candidate helps only on layer 0, so the same call now fails.
  c.vertical_layer_kind = 1;
  EXPECT_FALSE(evaluate_prefix_completion(c, 2, 4, true, false, rank));
  c.vertical_layer_kind = 0;
  EXPECT_TRUE(evaluate_prefix_completion(c, 4, 4, false, false, rank));  // exact full word: b = a, prior 480+
  c.has_popularity_prior = false;  // without a prior nothing is asked of the evidence
  EXPECT_TRUE(evaluate_prefix_completion(c, 2, 4, false, false, rank));
}

TEST(PrefixCompletionPolicy, RankAddsClampedEvidenceAndLongCompletionsRankByPrior) {
  TkxOneKeyCompletion c = strong_completion();
  c.weight = -50;             // counts as 0
  c.popularity_prior = 1500;  // clamped to 1000 in the sum
  c.corpus_score = 900;       // 400
  c.path_score = 150;
  std::int64_t rank = 0;
  ASSERT_TRUE(evaluate_prefix_completion(c, 2, 5, false, false, rank));
  // Three untyped units, 5 - 2, cost 24 each: 1000 + 400 + 150 - 72 = 1478, the base for the two
  // ranks below.
  EXPECT_EQ(rank, 0 + 1000 + 400 + 150 - 24 * 3);
  ASSERT_TRUE(evaluate_prefix_completion(c, 2, 5, true, false, rank));
  EXPECT_EQ(rank, 1478 + 400);
  ASSERT_TRUE(evaluate_prefix_completion(c, 2, 5, true, true, rank));
  EXPECT_EQ(rank, 1878 + 100000LL * 1500);  // 64-bit, the prior unclamped
}

}  // namespace
}  // namespace kx
