/*
 * Checks the four-syllable promotions and filters against a fixture whose provider holds only the
 * rows each test loads. A test loads the rows, calls set_up with the key to get a build context,
 * runs one function on a small list and compares texts, scores and flags. Expected scores take the
 * evidence from the same service the code uses, so they pin down how a score is put together and
 * not how evidence is computed.
 */
#include "engine/sources/kx_sources_four_syllable.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_pass_harness.h"

namespace kx {
namespace {

using testing::load_provider_rows;
using testing::pair_evidence;
using testing::TkxLookupFixture;
using testing::TkxProviderRows;

std::u16string pair_path(const std::u16string& a, const std::u16string& b) { return a + kx_path_separator + b; }

TEST(SourcesFourSyllable, TwoPlusTwoPairsFromEvidenceAndHalves) {
  struct Case {
    const char* note;
    std::u16string key;
    TkxProviderRows rows;
    std::u16string pair;  // the pair text the case is about
    bool added;           // the pair is in the list afterwards
    bool first;           // and on top
    TkxCandidateDisplayKind kind;
  };
  // The base for the next three row sets, which differ from it only in the whole-key entry or the
  // pair evidence. A changed result therefore comes from that one difference.
  const TkxProviderRows halves{
      .exact = {{u"zhongguo", {rule_candidate(u"中国", 900)}}, {u"renmin", {rule_candidate(u"人民", 800)}}},
      .pairs = {{u"zhongguorenmin", {pair_evidence(pair_path(u"中国", u"人民"), 0, 400)}}}};
  TkxProviderRows user_whole = halves;
  user_whole.exact[u"zhongguorenmin"] = {user_candidate(u"中国人民", 100, u"")};
  TkxProviderRows base_whole = halves;
  base_whole.exact[u"zhongguorenmin"] = {rule_candidate(u"中国人民", 700)};
  TkxProviderRows weak_base_whole = base_whole;
  weak_base_whole.pairs[u"zhongguorenmin"] = {pair_evidence(pair_path(u"中国", u"人民"), 600, 0)};
  const Case cases[] = {
      {"pair evidence without a whole-key entry: a compound row on top", u"zhongguorenmin", halves, u"中国人民", true,
       true, cdk_lm_compound},
      {"a user phrase of the whole key: nothing changes", u"zhongguorenmin", user_whole, u"中国人民", false, false,
       cdk_default},
      {"a base word equal to the pair, evidence of 1000 or more: the word's row on top", u"zhongguorenmin", base_whole,
       u"中国人民", true, true, cdk_default},
      {"a base word equal to the pair, evidence below 1000: skipped", u"zhongguorenmin", weak_base_whole, u"中国人民",
       false, false, cdk_default},
      {"fourth syllable guo without a whole entry: pairs of the halves' words",
       u"womenquguo",
       {.exact = {{u"women", {rule_candidate(u"我们", 900)}}, {u"quguo", {rule_candidate(u"去过", 900)}}}},
       u"我们去过",
       true,
       true,
       cdk_lm_compound},
      {"fourth syllable men: the halves alone make no pair",
       u"womenqumen",
       {.exact = {{u"women", {rule_candidate(u"我们", 900)}}, {u"qumen", {rule_candidate(u"去们", 900)}}}},
       u"我们去们",
       false,
       false,
       cdk_default},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    load_provider_rows(*fx.provider, c.rows);
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    // One complete and one partial row stand in for earlier results. A rejected pair must leave
    // exactly these two, and an accepted one must rise above both.
    TkxCandidateList list = {rule_candidate(u"人", 500), rule_candidate(u"中", 400, u"guorenmin")};
    promote_two_plus_two_pair_candidate(ctx, split_query_syllables(fx.e(), c.key, false), list);
    const TkxCandidate* pair = find_candidate(list, c.pair);
    ASSERT_EQ(pair != nullptr, c.added) << u8(list[0].text);
    // The flag follows the result because the syllables passed in are those of the lookup key
    // itself. A pair that was refused must leave it unset.
    EXPECT_EQ(ctx.memos.short_pair_evidence.two_plus_two_pair_built, c.added);
    // The pair pointer is null in these cases, so the checks below must not be reached.
    if (!c.added) {
      EXPECT_EQ(list.size(), 2u);
      continue;
    }
    EXPECT_EQ(list[0].text == c.pair, c.first);
    EXPECT_EQ(pair->display_kind, c.kind);
    std::u16string path;
    std::int32_t evidence = 0;
    ASSERT_TRUE(get_four_syllable_pair_evidence(fx.e(), c.key, c.pair, path, evidence));
    // The halves' mean weight (900 + 800 or 900 + 900) plus the evidence.
    const std::int32_t halves_mean = c.key == u"zhongguorenmin" ? 850 : 900;
    // Exact equality also shows that no context bonus was added, as these rows load none. For 中国
    // and 人民 the mean is (900 + 800) / 2 = 850.
    EXPECT_EQ(pair->score, halves_mean + evidence);
  }
}

TEST(SourcesFourSyllable, PairPrefixOfALongerKeyIsAPartialRow) {
  const TkxProviderRows rows{
      .exact = {{u"zhongguo", {rule_candidate(u"中国", 900)}}, {u"renmin", {rule_candidate(u"人民", 800)}}},
      .pairs = {{u"zhongguorenmin", {pair_evidence(pair_path(u"中国", u"人民"), 0, 400)}}}};
  const TkxStringArray seven = {u"zhong", u"guo", u"ren", u"min", u"hen", u"hao", u"a"};
  TkxLookupFixture fx(true);
  load_provider_rows(*fx.provider, rows);
  TkxCandidateBuildContext& ctx = fx.set_up(u"zhongguorenminhenhaoa");
  // The function appends to this text instead of replacing it, so it is emptied first for the
  // exact comparison below. The marker is written only in debug mode.
  fx.e().last_lookup.m_last_full_path_debug_info.clear();
  TkxCandidateList list;
  add_four_syllable_pair_prefix_candidate(ctx, seven, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, u"中国人民");
  EXPECT_EQ(list[0].comment, u"henhaoa");
  std::u16string path;
  std::int32_t evidence = 0;
  ASSERT_TRUE(get_four_syllable_pair_evidence(fx.e(), u"zhongguorenmin", u"中国人民", path, evidence));
  const std::int32_t pair_score = 850 + evidence;
  EXPECT_EQ(list[0].score, pair_score - 240);  // three syllables past the pair, 80 each
  EXPECT_EQ(list[0].display_kind, cdk_lm_compound);
  EXPECT_FALSE(list[0].has_dict_weight);
  EXPECT_EQ(fx.e().last_lookup.m_last_full_path_debug_info, u" s42prefix=1");

  // The same text with the same remaining pinyin is rescored, not duplicated.
  list = {with_dict_weight(user_candidate(u"中国人民", 10, u"henhaoa"), 900)};
  add_four_syllable_pair_prefix_candidate(ctx, seven, list);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].score, pair_score - 240);
  EXPECT_EQ(list[0].source, cs_rule);
  EXPECT_FALSE(list[0].has_dict_weight);

  // Four or nine syllables: nothing.
  for (const TkxStringArray& s : {TkxStringArray{u"zhong", u"guo", u"ren", u"min"},
                                  TkxStringArray{u"zhong", u"guo", u"ren", u"min", u"a", u"a", u"a", u"a", u"a"}}) {
    // The list still holds the row of the step before. The lengths 4 and 9 lie just outside the
    // accepted range of 5 to 8.
    list.clear();
    add_four_syllable_pair_prefix_candidate(ctx, s, list);
    EXPECT_TRUE(list.empty()) << s.size();
  }
}

TEST(SourcesFourSyllable, ParticlePairsNeedAParticleSyllable) {
  TkxLookupFixture fx;
  // Evidence for the three-syllable head is loaded on purpose. Since men is no particle syllable,
  // the function must stop before using it, and the missing particle is the only reason the list
  // stays the same.
  load_provider_rows(*fx.provider,
                     TkxProviderRows{.exact = {{u"chifan", {rule_candidate(u"吃饭", 900)}}},
                                     .pairs = {{u"nichifan", {pair_evidence(pair_path(u"你", u"吃饭"), 0, 500)}}}});
  TkxCandidateBuildContext& ctx = fx.set_up(u"nichifanmen");
  TkxCandidateList list = {rule_candidate(u"你", 500)};
  promote_particle_pair_candidates(ctx, split_query_syllables(fx.e(), u"nichifanmen", false), list);
  EXPECT_EQ(candidate_texts(list), std::vector<std::u16string>{u"你"});
}

TEST(SourcesFourSyllable, SplitSupportOfFourCharacterTexts) {
  struct Case {
    const char* note;
    std::u16string key;
    std::u16string text;
    bool traditional;
    bool lacks;
  };
  // Each supported text is built to pass one split, named by its letter in the code. The texts
  // with 卧 share all but the first character with a supported one, so the first character alone
  // decides.
  const Case cases[] = {
      {"function character + a word of the last three syllables (E)", u"wohenxihuan", u"我很喜欢", false, false},
      {"no split holds", u"wohenxihuan", u"卧很喜欢", false, true},
      {"a base word of the key", u"wohenxihuan", u"窝很喜欢", false, false},
      {"pronoun + linking character + a word (C)", u"wohetamen", u"我和他们", false, false},
      {"a word + pronoun + linking character (B)", u"xihuanwohe", u"喜欢我和", false, false},
      {"fixed phrase + a word (A)", u"youdianxihuan", u"有点喜欢", false, false},
      {"the traditional variant takes its own form of the phrase", u"youdianxihuan", u"有點喜欢", true, false},
      {"... and not the simplified one", u"youdianxihuan", u"有点喜欢", true, true},
      {"a three-character word + the particle (F)", u"xihuannile", u"喜欢你了", false, false},
      {"function character + a word + the particle (D)", u"henxihuanle", u"很喜欢了", false, false},
      {"a three-syllable key is never judged", u"henxihuan", u"卧很喜欢", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxLookupFixture fx;
    // The words stay simplified in all cases, which is why the traditional case reads 有點喜欢: the
    // phrase must be in the traditional form, while 喜欢 has to equal the loaded row.
    load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{u"henxihuan", {rule_candidate(u"很喜欢", 900)}},
                                                               {u"tamen", {rule_candidate(u"他们", 900)}},
                                                               {u"xihuan", {rule_candidate(u"喜欢", 900)}},
                                                               {u"xihuanni", {rule_candidate(u"喜欢你", 900)}}}});
    // This text is entered as a base entry and not as an exact row, so it is accepted by the entry
    // test before any split is tried; 窝 would pass none of them.
    fx.provider->m_base_entries.insert(join_key({u"wohenxihuan", u"窝很喜欢"}));
    TkxEngineConfig config = fx.e().settings.m_config;
    config.dictionary_variant = c.traditional ? dv_traditional : dv_simplified;
    // The variant is written before set_up, so the context is made under the setting the case asks
    // for.
    fx.e().settings.m_config = config;
    TkxCandidateBuildContext& ctx = fx.set_up(c.key);
    EXPECT_EQ(four_char_text_lacks_split_support(ctx, c.text), c.lacks);
  }
}

TEST(SourcesFourSyllable, SplitFilterKeepsUserWeightedAndSupportedRows) {
  TkxLookupFixture fx;
  load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{u"henxihuan", {rule_candidate(u"很喜欢", 900)}}}});
  TkxCandidateBuildContext& ctx = fx.set_up(u"wohenxihuan");
  // Each row but one has its own reason to stay: split E, the user source, a weight of 5, pinyin
  // left over, and a length of three characters. Only 卧很喜欢 has none.
  TkxCandidateList list = {
      rule_candidate(u"我很喜欢", 900),        rule_candidate(u"卧很喜欢", 800),
      user_candidate(u"握很喜欢", 700, u""),   with_dict_weight(rule_candidate(u"沃很喜欢", 600), 5),
      rule_candidate(u"卧很", 500, u"xihuan"), rule_candidate(u"卧很喜", 400)};
  filter_four_syllable_split_candidates(ctx, list);
  // The order is unchanged too: neither promotion finds anything to build from these rows, so the
  // list is not sorted.
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{u"我很喜欢", u"握很喜欢", u"沃很喜欢", u"卧很", u"卧很喜"}));

  // Keys of three or five syllables: untouched.
  for (const std::u16string key : {u"henxihuan", u"wohenxihuanni"}) {
    // The same text was dropped above for the four-syllable key, so its survival here comes from
    // the syllable count alone.
    TkxCandidateList other = {rule_candidate(u"卧很喜欢", 800)};
    filter_four_syllable_split_candidates(fx.set_up(key), other);
    EXPECT_EQ(other.size(), 1u) << u8(key);
  }
}

TEST(SourcesFourSyllable, PartialFilterDropsUnsupportedCoveringPartials) {
  TkxLookupFixture fx;
  load_provider_rows(*fx.provider, TkxProviderRows{.exact = {{u"xihuan", {rule_candidate(u"喜欢", 900)}}}});
  TkxCandidateBuildContext& ctx = fx.set_up(u"zaixihuanma");
  // The first and third rows are the ones to go: 在喜 covers two syllables with two left, and 再洗换
  // starts with a function character but 洗换 is no entry of xihuan. The same 在喜 stays as a user
  // row, and also with only huan left, where 2 + 1 does not cover the key.
  const TkxCandidateList incoming = {rule_candidate(u"在喜", 900, u"huanma"),
                                     rule_candidate(u"在喜欢", 800, u"ma"),
                                     rule_candidate(u"再洗换", 700, u"ma"),
                                     user_candidate(u"在喜", 600, u"huanma"),
                                     with_dict_weight(rule_candidate(u"在洗", 500, u"huanma"), 3),
                                     rule_candidate(u"在", 400, u"xihuanma"),
                                     rule_candidate(u"在喜", 300, u"huan"),
                                     rule_candidate(u"在喜欢吗", 200)};
  TkxCandidateList list = incoming;
  filter_four_syllable_partial_candidates(ctx, list);
  EXPECT_EQ(candidate_texts(list),
            (std::vector<std::u16string>{u"在喜欢", u"在喜", u"在洗", u"在", u"在喜", u"在喜欢吗"}));
  // Starts from a fresh copy of the input, since running on the filtered list would hide a
  // difference between the two functions.
  TkxCandidateList same = incoming;
  drop_unsupported_four_syllable_partials(ctx, same);
  EXPECT_EQ(candidate_texts(same), candidate_texts(list));

  TkxCandidateList other = incoming;
  // A three-syllable key turns the filter off, so even the rows dropped above remain.
  filter_four_syllable_partial_candidates(fx.set_up(u"xihuanma"), other);
  EXPECT_EQ(other.size(), incoming.size());
}

}  // namespace
}  // namespace kx
