#include <gtest/gtest.h>

#include <functional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/finishing/kx_finishing_list_filters.h"

namespace kx {
namespace {

using testing::candidate_texts;
using testing::TkxLookupFixture;
using testing::row;

TkxCandidate filter_weighted(const std::u16string& text) {
  TkxCandidate c = row(text);
  c.has_dict_weight = true;
  c.dict_weight = 800;
  return c;
}

TkxCandidate user_word(const std::u16string& text) {
  TkxCandidate c = row(text);
  c.source = cs_user;
  return c;
}

TkxCandidate fuzzy(const std::u16string& text) {
  TkxCandidate c = row(text);
  c.fuzzy_cost = 2;
  return c;
}

using TkxListEdit = std::function<bool(TkxCandidateList&)>;

// Each filter answers whether it changed the list: here, whether the texts
// it leaves differ from those it was given.

TEST(FinishingListFilters, LengthAndSingleCharacterFilters) {
  struct Case {
    const char* note;
    TkxListEdit edit;
    TkxCandidateList incoming;
    std::vector<std::u16string> expected;
  };
  const auto shorter_than = [](std::int32_t n) {
    return [n](TkxCandidateList& l) { return drop_candidates_shorter_than(l, n); };
  };
  const TkxListEdit drop_single = [](TkxCandidateList& l) { return drop_single_char_complete_candidates(l); };
  const Case cases[] = {
      {"n = 1 keeps everything", shorter_than(1), {row(u"我"), row(u"我们"), row(u"是", u"shi")},
       {u"我", u"我们", u"是"}},
      {"n = 0 keeps everything", shorter_than(0), {row(u"我"), row(u"")}, {u"我", u""}},
      {"n = 2 drops one-character partials too", shorter_than(2),
       {row(u"我"), row(u"我们"), row(u"是", u"shi"), row(u"学校", u"le"), row(u" 你 ")},
       {u"我们", u"学校"}},
      {"n = 3 counts a surrogate pair once", shorter_than(3), {row(u"我\U00020000"), row(u"我\U00020000们")},
       {u"我\U00020000们"}},
      {"single complete characters go, partials and words stay", drop_single,
       {row(u"我"), row(u"是", u"shi"), row(u"我们"), row(u" 他 ")}, {u"是", u"我们"}},
      {"a blank comment is not empty as stored", drop_single, {row(u"我", u" "), row(u"你")}, {u"我"}},
  };
  for (const Case& c : cases) {
    TkxCandidateList list = c.incoming;
    const bool changed = c.edit(list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

TEST(FinishingListFilters, UnweightedCompleteCandidatesNeedSupport) {
  struct Case {
    const char* note;
    std::u16string key;
    bool fuzzy_on;
    TkxCandidateList incoming;
    std::vector<std::pair<std::u16string, std::u16string>> paths;  // text, recorded path
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"one syllable: nothing happens", u"wo", false, {row(u"我们"), row(u"我")}, {}, {u"我们", u"我"}},
      {"two syllables: unweighted non-user words go, the rest stays", u"women", false,
       {row(u"我们"), filter_weighted(u"我门"), user_word(u"窝们"), row(u"我"), row(u"我们", u"men")},
       {{u"我们", u"我\x03们"}},
       {u"我门", u"窝们", u"我", u"我们"}},
      {"two syllables: an exact-length fuzzy candidate stays with fuzzy pinyin on", u"women", true,
       {fuzzy(u"我们"), fuzzy(u"我们好"), row(u"沃们")}, {}, {u"我们"}},
      {"fuzzy candidates are not kept with fuzzy pinyin off", u"women", false, {fuzzy(u"我们")}, {}, {}},
      {"three syllables: a plausible two-segment path keeps it", u"womenzai", false,
       {row(u"我们在"), row(u"我们仔")},
       {{u"我们在", u"我们\x03在"}, {u"我们仔", u"我们\x03仔"}},
       {u"我们在"}},
      {"three syllables: a path of one segment is no support", u"womenzai", false, {row(u"我们在")},
       {{u"我们在", u"我们在"}}, {}},
      {"an anchored key drops an unweighted exact-length rival with a plausible path", u"womenzai", false,
       {filter_weighted(u"我们再"), row(u"我们在"), row(u"我们")},
       {{u"我们在", u"我们\x03在"}, {u"我们", u"我\x03们"}},
       {u"我们再", u"我们"}},
      {"five syllables: any path of two segments keeps it", u"womenzaixuexiao", false,
       {filter_weighted(u"我们在学校"), row(u"我们在雪小"), row(u"猫们学")},
       {{u"我们在雪小", u"我们\x03在\x03雪小"}, {u"猫们学", u"猫\x03们\x03学"}},
       {u"我们在学校", u"猫们学"}},
      {"five syllables, no anchor: an implausible exact-length path still keeps it", u"womenzaixuexiao", false,
       {row(u"我们猫学校")}, {{u"我们猫学校", u"我们\x03猫\x03学校"}}, {u"我们猫学校"}},
      {"four syllables: an implausible path does not", u"womenxuexiao", false, {row(u"我们猫校")},
       {{u"我们猫校", u"我们\x03猫\x03校"}}, {}},
  };
  for (const Case& c : cases) {
    TkxLookupFixture f(false);
    f.e().settings.m_config.fuzzy_pinyin_enabled = c.fuzzy_on;
    f.e().settings.m_config.fuzzy_pinyin_rules.bits = c.fuzzy_on ? 1 : 0;
    TkxCandidateBuildContext& ctx = f.set_up(c.key);
    for (const auto& [text, path] : c.paths) remember_candidate_segment_path(f.e(), text, u"", path, 0);
    TkxCandidateList list = c.incoming;
    const bool changed = drop_unweighted_complete_candidates(key_facts(ctx), f.e(), list);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

TEST(FinishingListFilters, PartialIsBroughtToTheLastSlotOfTheFirstN) {
  const auto numbered = [](std::size_t count, std::size_t partial_at) {
    TkxCandidateList list;
    for (std::size_t i = 0; i < count; ++i) {
      list.push_back(row(u"c" + int_to_text(static_cast<std::int64_t>(i)), i == partial_at ? u"xx" : u""));
    }
    return list;
  };
  struct Case {
    const char* note;
    TkxCandidateList incoming;
    std::int32_t n;
    std::vector<std::u16string> expected;
  };
  const Case cases[] = {
      {"partial at 11 of 12 moves to 8", numbered(12, 11), 9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c11", u"c8", u"c9", u"c10"}},
      {"the first partial behind the top moves", numbered(12, 9), 9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c9", u"c8", u"c10", u"c11"}},
      {"a partial within the top leaves the list", numbered(12, 3), 9,
       {u"c0", u"c1", u"c2", u"c3", u"c4", u"c5", u"c6", u"c7", u"c8", u"c9", u"c10", u"c11"}},
      {"no partial at all", numbered(4, 99), 2, {u"c0", u"c1", u"c2", u"c3"}},
      {"a list of n entries is left as it is", numbered(3, 2), 3, {u"c0", u"c1", u"c2"}},
      {"n = 0 does nothing", numbered(3, 2), 0, {u"c0", u"c1", u"c2"}},
      {"n = 1 puts the partial first", numbered(3, 2), 1, {u"c2", u"c0", u"c1"}},
  };
  for (const Case& c : cases) {
    TkxCandidateList list = c.incoming;
    const bool changed = keep_partial_candidate_in_top_n(list, c.n);
    EXPECT_EQ(candidate_texts(list), c.expected) << c.note;
    EXPECT_EQ(changed, candidate_texts(c.incoming) != c.expected) << c.note;
  }
}

}  // namespace
}  // namespace kx
