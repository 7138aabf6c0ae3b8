/*
 * Pins down the helpers the chain search is built on: beam widths, span keys made from syllables,
 * weights and small text functions. Most tests set up a context from a pinyin key and then change
 * engine settings or syllables in place, so they also show that the helpers read current values,
 * not those seen at set-up. The span key tests go furthest, altering both the syllables and the
 * keys remembered for them. The remaining tests are mainly tables of inputs and expected results.
 */
#include <gtest/gtest.h>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_context.h"
#include "engine/chain/testing/kx_chain_fixture.h"

namespace kx {
namespace {

using testing::entry;
using testing::scored;
using testing::TkxChainFixture;

// Ten and fourteen syllables.
const std::u16string kTenContext = u"woxihuannichipingguoheputao";
const std::u16string kFourteen = u"womenyiqiquxuexiaokankanlaoshihetongxue";

// An override of 0 means none is set. Widths depend on one another: a beam of 40 lifts the
// pre-beam from 16 to 40, and a pre-beam of 4 is raised to the beam's 8 while the retained width
// comes down from 12 to 8. An option limit of 20 lifts the probe limit from 16 to 20, but options
// of 3 leave a probe limit of 30 alone.
TEST(ChainWidths, DefaultsAndOverridesByKeyLength) {
  struct Row {
    const char* note;
    std::u16string key;
    std::int32_t beam_override, prebeam_override, option_override, probe_override;
    std::int32_t beam, prebeam, retained, options, probes;
  };
  const std::vector<Row> rows = {
      {"short key defaults", kTenContext, 0, 0, 0, 0, 8, 16, 12, 4, 16},
      {"long key defaults", kFourteen, 0, 0, 0, 0, 8, 28, 20, 5, 16},
      {"beam override raises the default pre-beam", kTenContext, 40, 0, 0, 0, 40, 40, 12, 4, 16},
      {"pre-beam override below the default beam is raised", kTenContext, 0, 4, 0, 0, 8, 8, 8, 4, 16},
      {"option override raises the probe limit", kTenContext, 0, 0, 20, 0, 8, 16, 12, 20, 20},
      {"probe override above the options stays", kFourteen, 0, 0, 3, 30, 8, 28, 20, 3, 30},
      {"small widths keep a retained floor of the beam", kTenContext, 3, 3, 0, 0, 3, 3, 3, 4, 16},
  };
  for (const Row& row : rows) {
    // A new fixture for each row keeps one row's overrides from reaching the next.
    TkxChainFixture f;
    TkxChunkChainSearchContext& sc = f.set_up(row.key);
    // Held by reference, so the overrides land in the engine itself after the context was set up
    // and the width functions must pick them up from there.
    auto& o = f.e().search_budget;
    o.m_debug_long_chain_beam_width = row.beam_override;
    o.m_debug_long_chain_prebeam_width = row.prebeam_override;
    o.m_debug_long_chain_option_limit = row.option_override;
    o.m_debug_long_chain_probe_limit = row.probe_override;
    EXPECT_EQ(long_chain_beam_width(sc), row.beam) << row.note;
    EXPECT_EQ(long_chain_prebeam_width(sc), row.prebeam) << row.note;
    EXPECT_EQ(long_chain_retained_width(sc), row.retained) << row.note;
    EXPECT_EQ(long_chain_option_limit(sc), row.options) << row.note;
    EXPECT_EQ(long_chain_probe_limit(sc), row.probes) << row.note;
    // No combination of these overrides reserves a lineage.
    EXPECT_EQ(long_chain_reserved_lineage_count(sc), 0) << row.note;
  }
}

TEST(ChainWidths, ExpansionFollowsTheEngineSwitch) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(kTenContext);
  EXPECT_FALSE(long_chain_beam_states_expanded(sc));
  // Switched on after set-up, so the answer has to come from the engine at the time of the call.
  f.e().debug.m_debug_expand_long_beam_states = true;
  EXPECT_TRUE(long_chain_beam_states_expanded(sc));
}

TEST(ChainStageMarker, WritesOnlyWhileATargetIsSet) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(kTenContext);
  mark_chain_search_status(sc, 7);
  // The first mark is dropped, because no target text is set yet.
  EXPECT_EQ(f.e().debug.m_debug_target_chain_search_status, 0);
  f.e().debug.m_debug_target_recall_text = u"我喜欢";
  mark_chain_search_status(sc, 7);
  mark_chain_search_status(sc, 9);
  // Later marks replace earlier ones: 7 and then 9 leaves 9.
  EXPECT_EQ(f.e().debug.m_debug_target_chain_search_status, 9);
}

TEST(ChainSpanKey, CoversTheSyllablesInsideTheKeyOnly) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");  // wo xi huan ni
  ASSERT_EQ(sc.syllable_count, 4);
  // A span that does not fit is refused as a whole, not shortened: starting at 3 with a count of 2
  // gives an empty key, not ni. A negative start and a count of 0 are answered the same way.
  const std::vector<std::tuple<std::int32_t, std::int32_t, std::u16string>> rows = {
      {0, 1, u"wo"}, {2, 2, u"huanni"}, {0, 4, u"woxihuanni"}, {3, 2, u""}, {-1, 2, u""}, {1, 0, u""},
  };
  for (const auto& [start, count, key] : rows)
    EXPECT_EQ(syllable_span_key(sc, start, count), key) << start << "+" << count;
}

TEST(ChainSpanKey, FollowsASyllableWhoseTextChanges) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");
  ASSERT_EQ(sc.syllable_count, 4);
  EXPECT_EQ(syllable_span_key(sc, 0, 4), u"woxihuanni");
  // The keys are normalised (folded to lower case, apostrophes dropped)
  // from the syllables' current text, also after a span was asked for once
  // and when the split grows.
  struct Row {
    std::int32_t index;
    std::u16string text;
    std::int32_t start, count;
    std::u16string key;
  };
  // The rows build on each other. By the fourth, syllable 1 is 'ta and syllable 3 is Ma from the
  // rows before, hence wotahuanma; the fifth appends a syllable and reads across the old end.
  const Row rows[] = {
      {1, u"XI", 0, 2, u"woxi"},       {1, u"'ta", 1, 2, u"tahuan"}, {3, u"Ma", 2, 2, u"huanma"},
      {0, u"wo", 0, 4, u"wotahuanma"}, {4, u"ba", 3, 2, u"maba"},
  };
  for (const Row& row : rows) {
    if (row.index >= static_cast<std::int32_t>(sc.syllables.size())) {
      sc.syllables.push_back(sc.syllables.back());
      // The count is a field of its own and has to follow the vector by hand. The remembered keys
      // are not touched here, so the span key must cope with the added syllable itself.
      sc.syllable_count = static_cast<std::int32_t>(sc.syllables.size());
    }
    sc.syllables[static_cast<std::size_t>(row.index)].text = row.text;
    EXPECT_EQ(syllable_span_key(sc, row.start, row.count), row.key) << row.start << "+" << row.count;
  }
}

TEST(ChainSpanKey, KeyIsCurrentOnlyForTheTextItWasMadeFrom) {
  TkxChainFixture f;
  TkxChunkChainSearchContext& sc = f.set_up(u"woxihuanni");
  ASSERT_EQ(sc.syllable_count, 4);
  EXPECT_EQ(syllable_span_key(sc, 0, 2), u"woxi");
  // Asking for the span is what made these keys, so both must now count as current; the rows below
  // start from that state.
  ASSERT_TRUE(syllable_key_current(sc, 0));
  ASSERT_TRUE(syllable_key_current(sc, 1));
  // Each row sets syllable 1's text and its remembered source and key, then
  // asks whether the key still stands for the text.
  struct Row {
    const char* note;
    std::u16string text, source, normalized;
    bool current;
  };
  // Source and text are compared exactly, so XI against xi is stale even though both normalise to
  // xi. An equal source is not enough either: an empty key for a text that is not blank means it
  // was never made.
  const Row rows[] = {
      {"same text", u"xi", u"xi", u"xi", true},
      {"same length, other units", u"xu", u"xi", u"xi", false},
      {"same length, a later unit differs", u"huan", u"huai", u"huai", false},
      {"case differs", u"XI", u"xi", u"xi", false},
      {"longer text", u"xia", u"xi", u"xi", false},
      {"shorter text", u"x", u"xi", u"xi", false},
      {"a key never made", u"xi", u"xi", u"", false},
      {"blank text and key", u"", u"", u"", true},
  };
  for (const Row& row : rows) {
    sc.syllables[1].text = row.text;
    sc.normalized_syllables[1] = {row.source, row.normalized};
    EXPECT_EQ(syllable_key_current(sc, 1), row.current) << row.note;
  }
  // A key that is not current is made again from the text.
  sc.syllables[1].text = u"XU";
  // The remembered key is plausible but belongs to XI, so reusing it would give woxi where woxu is
  // right.
  sc.normalized_syllables[1] = {u"XI", u"xi"};
  EXPECT_EQ(syllable_span_key(sc, 0, 2), u"woxu");
  EXPECT_TRUE(syllable_key_current(sc, 1));
}

TEST(ChainWeights, LengthBonusWeightsAndDamping) {
  // Up to six the bonus is 2000 times the square of the length, for example 2000 * 9 = 18000 for
  // three. From there each further step adds just 900, as in 72900 for seven.
  const std::vector<std::int32_t> bonus = {2000, 8000, 18000, 32000, 50000, 72000, 72900, 73800};
  for (std::int32_t n = 1; n <= 8; ++n) EXPECT_EQ(chunk_length_bonus(n), bonus[n - 1]) << n;

  TkxCandidate weighted = entry(u"你好", 900);
  weighted.score = 5;
  // The weight given to the entry wins over the score set afterwards; the scored candidate below
  // answers with its score.
  EXPECT_EQ(weighted.stored_weight(), 900);
  EXPECT_EQ(scored(u"你好", 77).stored_weight(), 77);

  TkxChainFixture f;
  struct Row {
    TkxCandidate c;
    std::int32_t damped;
  };
  // Weight above a threshold set by text length is divided down, using integer division. Two
  // characters at 900 give 240 + 660 / 10 = 306, three at 1000 give 300 + 700 / 24 = 329. Weights
  // at or below the threshold pass unchanged, negative ones included. Blanks around 你好 do not
  // count towards its length, and an empty text is damped like one of five characters.
  const std::vector<Row> rows = {
      {entry(u"你好", 900), 240 + 660 / 10},
      {entry(u"好", 180), 180},
      {entry(u"好", 300), 180 + 120 / 12},
      {entry(u"喜欢你", 1000), 300 + 700 / 24},
      {entry(u"我喜欢你", 1000), 360 + 640 / 32},
      {entry(u"我们喜欢你", 1000), 434},
      {entry(u"", 1000), 434},
      {entry(u" 你好 ", 240), 240},
      {entry(u"你好", -500), -500},
  };
  for (const Row& row : rows) EXPECT_EQ(damped_candidate_weight(row.c), row.damped) << u8(row.c.text);
}

TEST(ChainTextHelpers, PathSegmentsAndCharacters) {
  // The blank piece between the two separators is skipped, so three segments count as two.
  EXPECT_EQ(count_nonblank_path_segments(u"我\u0003 \u0003喜欢"), 2);
  EXPECT_EQ(count_nonblank_path_segments(u"  "), 0);
  EXPECT_EQ(count_nonblank_path_segments(u"我们"), 1);

  TkxChainFixture f;
  EXPECT_EQ(last_text_unit(u" 我\U00020000 "), u"\U00020000");
  EXPECT_EQ(last_text_unit(u"  "), u"");
  // A lone surrogate is a character of its own, at either end.
  const std::pair<std::u16string, std::u16string> lasts[] = {
      {u"我\xDC00", u"\xDC00"},     {u"\xDC00", u"\xDC00"},         {u"我\xD840", u"\xD840"},
      {u"\xDC00\xD840", u"\xD840"}, {u"\U00020000", u"\U00020000"}, {u"\t好\n", u"好"}};
  for (const auto& [text, last] : lasts) EXPECT_EQ(last_text_unit(text), last) << u8(text);
  EXPECT_EQ(first_char_of(u" 地方 "), u"地");
  EXPECT_EQ(last_char_of(u" 地方 "), u"方");
  // Works on single code units, so a surrogate pair yields its second half, where last_text_unit
  // returns the whole character.
  EXPECT_EQ(last_char_of(u"\U00020000"), std::u16string(1, u'\xDC00'));
  EXPECT_EQ(first_char_of(u" "), u"");
  EXPECT_TRUE(is_char_code(u"地", u'地'));
  EXPECT_FALSE(is_char_code(u"地方", u'地'));
  // No trimming here, so a leading blank makes the match fail; first_char_is below does look past
  // it.
  EXPECT_FALSE(is_char_code(u" 地", u'地'));
  EXPECT_TRUE(first_char_is(u" 地方", u'地'));
  EXPECT_FALSE(first_char_is(u"", u'地'));
}

TEST(ChainTextHelpers, SameTextAgreesWithTheOrder) {
  // same_chain_text answers what compare_chain_text(a, b) == 0 answers.
  struct Row {
    std::u16string a, b;
    bool same;
  };
  // Case is folded for the ASCII letters alone. @ and `, like [ and {, differ by the same bit as
  // upper and lower case letters, so folding by that bit without a range check would wrongly make
  // them equal. é and É stay different.
  const Row rows[] = {
      {u"我们", u"我们", true}, {u"我们", u"我门", false},     {u"abc", u"ABC", true},
      {u"aBc", u"AbC", true},   {u"ab", u"abc", false},        {u"", u"", true},
      {u"", u"a", false},       {u"a@", u"A`", false},         {u"[z", u"{Z", false},
      {u"x我", u"X我", true},   {u"\u00E9", u"\u00C9", false}, {u"好a", u"好b", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(same_chain_text(row.a, row.b), row.same) << u8(row.a) << " / " << u8(row.b);
    EXPECT_EQ(compare_chain_text(row.a, row.b) == 0, row.same) << u8(row.a) << " / " << u8(row.b);
    // Swapping the arguments must not change the answer.
    EXPECT_EQ(same_chain_text(row.b, row.a), row.same) << u8(row.b) << " / " << u8(row.a);
  }
}

TEST(ChainStates, EndStateHasNoAnchor) {
  const TExactChunkChainState end = chain_end_state();
  // The missing anchor is shown twice, by -1 here and by has_anchor below, and the two have to
  // agree.
  EXPECT_EQ(end.anchor_units, -1);
  EXPECT_TRUE(end.text.empty());
  EXPECT_EQ(end.score, 0);
  EXPECT_FALSE(end.has_anchor);
}

}  // namespace
}  // namespace kx
