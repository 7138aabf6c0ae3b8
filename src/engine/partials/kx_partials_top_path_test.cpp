#include "engine/partials/kx_partials_top_path.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_short_query_fixture.h"

namespace kx {
namespace {

using testing::texts;
using testing::TkxShortQueryFixture;

// 我们走路 composed of 我们 + 走路, where 走路 has no dictionary weight: the
// head word 我们 with the tail key as comment goes first; a five-syllable key
// too; a three-syllable key is left as it came.
TEST(LookupTopPathPartials, TheHeadWordOfAComposedTopGoesFirst) {
  struct Case {
    const char* note;
    std::u16string key, top, head, head_key, tail, tail_key;
    const char* expected;
  };
  const Case cases[] = {
      {"four syllables", u"womenzoulu", u"我们走路", u"我们", u"women", u"走路", u"zoulu",
       "我们/zoulu|我们走路|我/menzoulu"},
      {"five syllables", u"womenqunali", u"我们去哪里", u"我们去", u"womenqu", u"哪里", u"nali",
       "我们去/nali|我们去哪里|我/menzoulu"},
      {"three syllables", u"womenzou", u"我们走", u"我们", u"women", u"走", u"zou", "我们走|我/menzoulu|我们/zou"},
  };
  for (const Case& c : cases) {
    TkxShortQueryFixture fx;
    fx.exact(c.head_key, {fake_candidate(c.head, 900)});
    fx.exact(c.tail_key, {rule_candidate(c.tail, 700)});
    auto& ctx = fx.key(c.key);
    TkxCandidate top = rule_candidate(c.top, 3000);
    remember_candidate_segment_path(fx.e(), top.text, top.comment, testing::seg_path({c.head, c.tail}), 3000);
    TkxCandidateList list = {top, rule_candidate(u"我", 100, u"menzoulu"), rule_candidate(c.head, 900, c.tail_key)};
    add_top_path_segment_prefix_partials(ctx, list);
    EXPECT_EQ(texts(list), c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
