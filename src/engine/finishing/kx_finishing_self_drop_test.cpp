/*
 * Exercises the self-drop filter through the lookup fixture, comparing the candidate texts that
 * survive. Two tests hold tables of cases and pass each one to run_filter, which builds a new
 * fixture, loads dictionary data, seeds the candidates and runs the filter. Many cases come in
 * pairs that differ in one weight or one path, so each threshold is checked from both sides. The
 * last test sets the engine state directly, because it also checks the path list and the debug
 * text.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/testing/kx_path_texts.h"
#include "engine/kit/testing/kx_pass_harness.h"
#include "engine/finishing/kx_finishing_passes.h"
#include "engine/finishing/kx_finishing_self_drop.h"

namespace kx {
namespace {

using testing::TkxLookupFixture;
using testing::word;

using testing::S;

// One row of a table. The first table fills members by position and the second by designated
// names, which must follow declaration order too, so a new member belongs at the end and needs a
// default.
struct TkxSelfDropCase {
  const char* note;
  std::u16string key;
  TkxCandidateList incoming;
  std::vector<std::u16string> expected;
  std::vector<std::pair<std::u16string, std::u16string>> paths = {};  // text -> recorded path
  testing::TkxProviderRows rows = {};
  std::vector<std::u16string> base_entries = {};  // "pinyin|text"
  bool fuzzy = false;
  bool collected_pair = false;                // the three-syllable pair collection holds the first text
  std::vector<std::u16string> readings = {};  // "pinyin|character"
};

// A new fixture for each case keeps entries and cached lookups of one case from reaching the next.
// Dictionary rows, base entries and readings go in before set_up makes the context; paths and
// candidates are put into the engine state afterwards.
std::vector<std::u16string> run_filter(const TkxSelfDropCase& c) {
  TkxLookupFixture f(false);
  testing::load_provider_rows(*f.provider, c.rows);
  for (const std::u16string& b : c.base_entries) f.provider->m_base_entries.insert(b);
  for (const std::u16string& r : c.readings) f.provider->m_char_readings.insert(r);
  f.e().settings.m_config.fuzzy_pinyin_enabled = c.fuzzy;
  // The switch and one rule bit are set or cleared together, so fuzzy matching is not enabled
  // without a rule.
  f.e().settings.m_config.fuzzy_pinyin_rules.bits = c.fuzzy ? 1 : 0;
  TkxCandidateBuildContext& ctx = f.set_up(c.key);
  for (const auto& [text, path] : c.paths) remember_candidate_segment_path(f.e(), text, u"", path, 100);
  // The collected flag, the query and the texts are set as a group, with the query copied from the
  // context so that it equals the key the filter sees. The case must have at least one incoming
  // candidate, as its first text becomes the collected pair.
  if (c.collected_pair) {
    ctx.memos.short_pair_evidence.three_syllable_pairs_collected = true;
    f.e().short_query.m_short_three_exact_pair_query = ctx.lookup_key;
    f.e().short_query.m_short_three_exact_pair_texts = {c.incoming.front().text};
  }
  f.e().candidates.m_candidates = c.incoming;
  apply_self_drop_filter(ctx);
  return candidate_texts(f.e().candidates.m_candidates);
}

// Covers the limits of the filter, the fuzzy exemption, the two split shapes and the anchor rule.
// Rows of a length other than the key's syllable count are expected back unchanged.
TEST(SelfDropFilter, DropsCompositionsAndKeepsWords) {
  const std::u16string nihao = u"\u4f60\u597d", nihao2 = u"\u6ce5\u597d";
  const std::u16string wohenhao = u"\u6211\u5f88\u597d";
  // 天其热 is made a base entry in two cases to serve as the self word beside 天气|热. At weight 299 it
  // excuses that reading, at 300 it does not, because is_word_plus_trailing_char requires a
  // maximum under 300.
  const std::u16string tianqire = u"\u5929\u6c14\u70ed", tianqire2 = u"\u5929\u5176\u70ed";
  // Its path 吃饭|了 ends in a particle. The anchor in these cases is only in the provider's exact
  // rows and not in the incoming list, so it reaches the run through the first phase; 1599 spares
  // the reading and 1600 removes it.
  const std::u16string chifanle = u"\u5403\u996d\u4e86";
  // Weight 5 is within the limit of 8 for user rows that are no word of the key. The word
  // therefore goes when fuzzy pinyin is off, and survives only through the fuzzy exemption.
  TkxCandidate fuzzy_user = word(nihao2, 100, {}, 5, cs_user);
  fuzzy_user.fuzzy_cost = 1;
  const std::vector<TkxSelfDropCase> cases = {
      {"an unweighted rule reading of the whole key goes", u"nihao", {word(nihao2, 100)}, {}},
      {"a partial and a complete of another length stay",
       u"nihao",
       {word(u"\u6ce5", 100, u"hao"), word(u"\u6ce5\u597d\u5417", 100)},
       {u"\u6ce5", u"\u6ce5\u597d\u5417"}},
      {"one syllable is left alone", u"ni", {word(u"\u6ce5", 100)}, {u"\u6ce5"}},
      {"six syllables are left alone",
       u"woxihuanchimifan",
       {word(u"\u6211\u559c\u6b22\u5403\u7c73\u996d", 100)},
       {u"\u6211\u559c\u6b22\u5403\u7c73\u996d"}},
      {"a key that is not full pinyin is left alone",
       u"nihaom",
       {word(u"\u6ce5\u597d\u5417", 100)},
       {u"\u6ce5\u597d\u5417"}},
      {"a user word of weight 8 that is no word of the key goes", u"nihao", {word(nihao2, 100, {}, 8, cs_user)}, {}},
      {"weight 9 stays", u"nihao", {word(nihao2, 100, {}, 9, cs_user)}, {nihao2}},
      {"fuzzy pinyin on: a fuzzy user word stays before any drop rule",
       u"nihao",
       {fuzzy_user},
       {nihao2},
       {},
       {},
       {},
       true},
      {"fuzzy pinyin off: the same word goes through the rules", u"nihao", {fuzzy_user}, {}},
      {"a one-plus-two path that is no trusted word goes",
       u"wohenhao",
       {word(wohenhao, 100, {}, 500)},
       {},
       {{wohenhao, u"\u6211" + S + u"\u5f88\u597d"}}},
      {"...unless it is a collected pair text",
       u"wohenhao",
       {word(wohenhao, 100, {}, 500)},
       {wohenhao},
       {{wohenhao, u"\u6211" + S + u"\u5f88\u597d"}},
       {},
       {},
       false,
       true},
      {"a two-plus-one path whose last character is no particle goes",
       u"tianqire",
       {word(tianqire, 100, {}, 500)},
       {},
       {{tianqire, u"\u5929\u6c14" + S + u"\u70ed"}}},
      {"...but a word plus one character stays beside a self word under 300",
       u"tianqire",
       {word(tianqire, 100, {}, 500), word(tianqire2, 100, {}, 299)},
       {tianqire, tianqire2},
       {{tianqire, u"\u5929\u6c14" + S + u"\u70ed"}},
       {},
       {u"tianqire|" + tianqire2}},
      {"...and goes beside a self word of 300",
       u"tianqire",
       {word(tianqire, 100, {}, 500), word(tianqire2, 100, {}, 300)},
       {tianqire2},
       {{tianqire, u"\u5929\u6c14" + S + u"\u70ed"}},
       {},
       {u"tianqire|" + tianqire2}},
      {"an ordinal plus measure path is no two-plus-one target",
       u"diyige",
       {word(u"\u7b2c\u4e00\u4e2a", 100, {}, 100)},
       {u"\u7b2c\u4e00\u4e2a"},
       {{u"\u7b2c\u4e00\u4e2a", u"\u7b2c\u4e00" + S + u"\u4e2a"}}},
      // (A user reading without a user entry and without weight: no self word, no trusted word.)
      {"a particle ending passes an anchor of 1599",
       u"chifanle",
       {word(chifanle, 100, {}, -1, cs_user)},
       {chifanle},
       {{chifanle, u"\u5403\u996d" + S + u"\u4e86"}},
       {.exact = {{u"chifanle", {word(u"\u6c60\u996d\u4e50", 1599, {}, 1599)}}}}},
      {"...and goes against an anchor of 1600",
       u"chifanle",
       {word(chifanle, 100, {}, -1, cs_user)},
       {},
       {{chifanle, u"\u5403\u996d" + S + u"\u4e86"}},
       {.exact = {{u"chifanle", {word(u"\u6c60\u996d\u4e50", 1600, {}, 1600)}}}}},
      {"a base entry of the key stays",
       u"nihao",
       {word(nihao, 100), word(nihao2, 90)},
       {nihao},
       {},
       {},
       {u"nihao|" + nihao}},
  };
  // EXPECT_EQ lets the loop go on after a failure, and the note tells which case failed.
  for (const TkxSelfDropCase& c : cases) EXPECT_EQ(run_filter(c), c.expected) << c.note;
}

// Here the verdict depends on what the dictionary holds for parts of the key, such as a pair in
// the middle or the word after a conjunction, and on how a neighbouring self word is segmented.
TEST(SelfDropFilter, SpanWordsAndShapesDecide) {
  // The path used is 中国人|好. Since 好 is a function character, the path has no loose single
  // character, and the three-character segment decides: it goes when only 中国 and the reading of 人
  // exist, and stays once 中国人 itself has weight 700.
  const std::u16string zhongguorenhao = u"\u4e2d\u56fd\u4eba\u597d";  // 中国人好
  const std::u16string zhongguoren = u"\u4e2d\u56fd\u4eba";
  const std::u16string henkuailede = u"\u5f88\u5feb\u4e50\u7684";                            // 很快乐的
  // 我 and 跟 have readings in both cases; only the base entry for 你好 differs, so the result turns
  // on the remaining word.
  const std::u16string wogennihao = u"\u6211\u8ddf\u4f60\u597d";                             // 我跟你好
  // 在家里 is a base entry of weight 200, light enough to excuse 再加|力. Read as 在|家里 it also sets the
  // function-head flag, which removes that reading after all; read as 在家|里 it leaves the flag
  // unset and both stay.
  const std::u16string zaijiali = u"\u5728\u5bb6\u91cc", zaijiali2 = u"\u518d\u52a0\u529b";  // 在家里, 再加力
  // Supplies 很快乐得 at weight 900 as an anchor for the whole key, so 很快乐的 needs the function-head
  // shape to survive. Only the weight of 快乐 varies: 360 meets the minimum and 359 misses it.
  const auto pair_rows = [](std::int32_t pair_weight) {
    return testing::TkxProviderRows{.exact = {{u"henkuailede", {word(u"\u5f88\u5feb\u4e50\u5f97", 900, {}, 900)}},
                                              {u"kuaile", {word(u"\u5feb\u4e50", pair_weight, {}, pair_weight)}}}};
  };
  const std::vector<TkxSelfDropCase> cases = {
      {.note = "a three-character segment that is only a pair plus a character goes",
       .key = u"zhongguorenhao",
       .incoming = {word(zhongguorenhao, 100, {}, 500)},
       .expected = {},
       .paths = {{zhongguorenhao, zhongguoren + S + u"\u597d"}},
       .rows = {.exact = {{u"zhongguo", {word(u"\u4e2d\u56fd", 900, {}, 900)}}}},
       .readings = {u"ren|\u4eba"}},
      {.note = "...and stays when the store weighs the three characters as a word",
       .key = u"zhongguorenhao",
       .incoming = {word(zhongguorenhao, 100, {}, 500)},
       .expected = {zhongguorenhao},
       .paths = {{zhongguorenhao, zhongguoren + S + u"\u597d"}},
       .rows = {.exact = {{u"zhongguo", {word(u"\u4e2d\u56fd", 900, {}, 900)}},
                          {u"zhongguoren", {word(zhongguoren, 700, {}, 700)}}}},
       .readings = {u"ren|\u4eba"}},
      {.note = "function head, a middle pair of 360 and a particle pass the anchor",
       .key = u"henkuailede",
       .incoming = {word(henkuailede, 100)},
       .expected = {henkuailede},
       .rows = pair_rows(360),
       .readings = {u"hen|\u5f88", u"de|\u7684"}},
      {.note = "...a middle pair of 359 does not",
       .key = u"henkuailede",
       .incoming = {word(henkuailede, 100)},
       .expected = {},
       .rows = pair_rows(359),
       .readings = {u"hen|\u5f88", u"de|\u7684"}},
      {.note = "pronoun, conjunction and a word of the rest stay",
       .key = u"wogennihao",
       .incoming = {word(wogennihao, 100)},
       .expected = {wogennihao},
       .base_entries = {u"nihao|\u4f60\u597d"},
       .readings = {u"wo|\u6211", u"gen|\u8ddf"}},
      {.note = "...and go when the rest is no word",
       .key = u"wogennihao",
       .incoming = {word(wogennihao, 100)},
       .expected = {},
       .readings = {u"wo|\u6211", u"gen|\u8ddf"}},
      // A light self word lets a word plus one character pass the drop
      // targets; beside a function-head one-plus-two self word a two-plus-one
      // reading goes all the same.
      {.note = "a two-plus-one reading goes beside a function-head one-plus-two self word",
       .key = u"zaijiali",
       .incoming = {word(zaijiali, 100, {}, 200), word(zaijiali2, 100, {}, 500)},
       .expected = {zaijiali},
       .paths = {{zaijiali, u"\u5728" + S + u"\u5bb6\u91cc"}, {zaijiali2, u"\u518d\u52a0" + S + u"\u529b"}},
       .base_entries = {u"zaijiali|" + zaijiali}},
      {.note = "...and stays beside the same self word read two-plus-one",
       .key = u"zaijiali",
       .incoming = {word(zaijiali, 100, {}, 200), word(zaijiali2, 100, {}, 500)},
       .expected = {zaijiali, zaijiali2},
       .paths = {{zaijiali, u"\u5728\u5bb6" + S + u"\u91cc"}, {zaijiali2, u"\u518d\u52a0" + S + u"\u529b"}},
       .base_entries = {u"zaijiali|" + zaijiali}},
  };
  for (const TkxSelfDropCase& c : cases) EXPECT_EQ(run_filter(c), c.expected) << c.note;
}

// The same input runs with debug mode off and on, showing that the mode changes the debug text but
// not the rows or paths.
TEST(SelfDropFilter, KeptRowsKeepTheirPathsAndDebugModeNotesTheDrops) {
  for (const bool debug_mode : {false, true}) {
    TkxLookupFixture f(debug_mode);
    f.provider->m_base_entries.insert(u"nihao|\u4f60\u597d");
    TkxCandidateBuildContext& ctx = f.set_up(u"nihao");
    TkxEngineState& e = f.e();
    // Cleared after set_up so that the final comparison covers only what the filter call itself
    // appends.
    e.last_lookup.m_last_full_path_debug_info.clear();
    // The dropped row comes first, so both survivors have to move up by one. 泥好 goes because the
    // base entry 你好 is an anchor, and 你 stays because it leaves hao unread and is not complete.
    e.candidates.m_candidates = {word(u"\u6ce5\u597d", 100), word(u"\u4f60\u597d", 90), word(u"\u4f60", 80, u"hao")};
    // Marker texts, one for each row, that show which path ended up beside which candidate.
    e.segment_paths.m_candidate_segment_paths = {u"p-drop", u"p-word", u"p-partial"};
    apply_self_drop_filter(ctx);
    EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"\u4f60\u597d", u"\u4f60"}));
    // Checks order and length together: the markers must move with their rows, and the slot left
    // over at the end must be gone.
    EXPECT_EQ(e.segment_paths.m_candidate_segment_paths, (TkxStringArray{u"p-word", u"p-partial"}));
    // The filter's prefix lookup of the key misses the tagged cache, which
    // notes the miss before the filter notes its drops.
    EXPECT_EQ(e.last_lookup.m_last_full_path_debug_info,
              debug_mode ? u" pmiss=nihao selfdrop=[n=1 top=\u4f60\u597d]" : std::u16string());
  }
}

}  // namespace
}  // namespace kx
