#pragma once
// The table of a source test: each row types a key over a provider that
// answers only the row's exact entries, runs a source (a builder called as
// source(ctx, key, out), out holding out_before) and checks the texts of the
// list it leaves; a row that expects none checks that the source answers
// false.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "engine/kit/testing/kx_pass_harness.h"

namespace kx::testing {

struct TkxSourceCase {
  const char* note;  // what the row shows; printed with a failure
  std::u16string key;
  std::map<std::u16string, TkxCandidateList> exact;  // the provider's exact entries by key
  std::vector<std::u16string> expected;              // texts of the list the source leaves
  TkxDictionaryVariant variant = dv_simplified;
};

template <class Source>
void expect_source_cases(const std::vector<TkxSourceCase>& rows, Source source,
                         const TkxCandidateList& out_before = {}) {
  for (const TkxSourceCase& row : rows) {
    TkxLookupFixture fixture;
    fixture.e().settings.m_config.dictionary_variant = row.variant;
    fixture.provider->m_exact = row.exact;
    TkxCandidateBuildContext& ctx = fixture.set_up(row.key);
    TkxCandidateList out = out_before;
    EXPECT_EQ(source(ctx, row.key, out), !row.expected.empty()) << row.note;
    EXPECT_EQ(candidate_texts(out), row.expected) << row.note;
  }
}

}  // namespace kx::testing
