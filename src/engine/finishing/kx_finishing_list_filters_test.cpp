/*
 * Checks the unweighted filter against a table of keys, candidate lists and recorded segment
 * paths. Small helpers give a plain row the one trait that matters to the filter: a dictionary
 * weight, the user source or a fuzzy cost. Each case sets the fuzzy option, records its paths in a
 * fixture of its own, runs the filter and checks both the texts left and the returned flag.
 */
#include <gtest/gtest.h>

#include <functional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/finishing/kx_finishing_list_filters.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::row;

// The filter asks only whether a dictionary weight exists, not how large it is.
TkxCandidate filter_weighted(const std::u16string& text) { return with_dict_weight(row(text), 800); }

TkxCandidate user_word(const std::u16string& text) { return with_source(row(text), cs_user); }

// A cost above zero is what marks a fuzzy candidate for the filter.
TkxCandidate fuzzy(const std::u16string& text) { return testing::with_fuzzy_cost(row(text), 2); }

TEST(FinishingListFilters, UnweightedCompleteCandidatesNeedSupport) {
  struct Case {
    const char* note;
    std::u16string key;
    bool fuzzy_on;
    TkxCandidateList incoming;
    // In a recorded path \x03 parts the segments, so 我们\x03在 has two.
    std::vector<std::pair<std::u16string, std::u16string>> paths;  // text, recorded path
    std::vector<std::u16string> expected;
  };
  // In the anchored case the weighted 我们再 has as many characters as the key has syllables, three,
  // so 我们在 goes in spite of its two-segment path. 我们 has only two characters, is no exact-length
  // rival and is kept by its path.
  const Case cases[] = {
      {"one syllable: nothing happens", u"wo", false, {row(u"我们"), row(u"我")}, {}, {u"我们", u"我"}},
      {"two syllables: unweighted non-user words go, the rest stays",
       u"women",
       false,
       {row(u"我们"), filter_weighted(u"我门"), user_word(u"窝们"), row(u"我"), row(u"我们", u"men")},
       {{u"我们", u"我\x03们"}},
       {u"我门", u"窝们", u"我", u"我们"}},
      {"two syllables: an exact-length fuzzy candidate stays with fuzzy pinyin on",
       u"women",
       true,
       {fuzzy(u"我们"), fuzzy(u"我们好"), row(u"沃们")},
       {},
       {u"我们"}},
      {"fuzzy candidates are not kept with fuzzy pinyin off", u"women", false, {fuzzy(u"我们")}, {}, {}},
      {"three syllables: a plausible two-segment path keeps it",
       u"womenzai",
       false,
       {row(u"我们在"), row(u"我们仔")},
       {{u"我们在", u"我们\x03在"}, {u"我们仔", u"我们\x03仔"}},
       {u"我们在"}},
      {"three syllables: a path of one segment is no support",
       u"womenzai",
       false,
       {row(u"我们在")},
       {{u"我们在", u"我们在"}},
       {}},
      {"an anchored key drops an unweighted exact-length rival with a plausible path",
       u"womenzai",
       false,
       {filter_weighted(u"我们再"), row(u"我们在"), row(u"我们")},
       {{u"我们在", u"我们\x03在"}, {u"我们", u"我\x03们"}},
       {u"我们再", u"我们"}},
      {"five syllables: any path of two segments keeps it",
       u"womenzaixuexiao",
       false,
       {filter_weighted(u"我们在学校"), row(u"我们在雪小"), row(u"猫们学")},
       {{u"我们在雪小", u"我们\x03在\x03雪小"}, {u"猫们学", u"猫\x03们\x03学"}},
       {u"我们在学校", u"猫们学"}},
      {"five syllables, no anchor: an implausible exact-length path still keeps it",
       u"womenzaixuexiao",
       false,
       {row(u"我们猫学校")},
       {{u"我们猫学校", u"我们\x03猫\x03学校"}},
       {u"我们猫学校"}},
      {"four syllables: an implausible path does not",
       u"womenxuexiao",
       false,
       {row(u"我们猫校")},
       {{u"我们猫校", u"我们\x03猫\x03校"}},
       {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.fuzzy_pinyin_enabled = c.fuzzy_on;
    f.e().settings.m_config.fuzzy_pinyin_rules.bits = c.fuzzy_on ? 1 : 0;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    // The filter looks up paths for complete candidates only, hence the empty comment.
    for (const auto& [text, path] : c.paths) remember_candidate_segment_path(f.e(), text, u"", path, 0);
    TkxCandidateList list = c.incoming;
    const bool changed =
        drop_unweighted_complete_candidates(lookup_facts(ctx), f.e().segment_paths, f.e().long_search, list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    // The filter must answer true exactly when it removed something; comparing texts is enough
    // because it neither reorders nor edits candidates.
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
