#pragma once
// Completion lists compared field for field, entry by entry.
#include <cstddef>
#include <tuple>

#include <gtest/gtest.h>

#include "common/kx_types.h"

namespace kx::testing {

// Every field of a completion.
inline auto completion_fields(const TkxOneKeyCompletion& c) {
  return std::tie(c.text, c.full_pinyin, c.path_text, c.weight, c.popularity_prior, c.corpus_score, c.document_score,
                  c.source_count, c.path_score, c.vertical_penalty, c.vertical_layer_kind, c.has_popularity_prior,
                  c.feedback_count, c.feedback_reject_count, c.prefix_anchored, c.anchor_text, c.suffix_text,
                  c.anchor_path, c.source);
}

// a and b hold as many entries, each alike in every field.
inline void expect_same_completions(const TkxOneKeyCompletionList& a, const TkxOneKeyCompletionList& b) {
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(completion_fields(a[i]) == completion_fields(b[i])) << i;
}

}  // namespace kx::testing
