/*
 * Checks the two passes that let a lower row take the top of a long sentence, and the helper that
 * rates exact words where two rows differ. A case scripts the dictionary through f.p(), then
 * f.query sets the list, the paths and a fresh frame for the call under test. Runs with debug on
 * and off show that the winner is the same and that only debug mode writes the trace.
 */
#include "engine/ranking/kx_ranking_visible_context.h"

#include <gtest/gtest.h>

#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/testing/kx_ranking_fixture.h"

namespace kx {
namespace {

constexpr char16_t kContextKey[] = u"woxihuanchifanshuijiao";

TEST(DisplayVisibleContext, ARowTheConfusionRulesFavourTakesTheTop) {
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    f.query(kContextKey, {rule_candidate(u"窝喜欢吃饭睡觉", 900), rule_candidate(u"我喜欢吃饭睡觉", 100)});
    // The trace is cleared first so that the comparison below sees just what this call writes.
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    promote_visible_context_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), u"我喜欢吃饭睡觉") << debug;
    // 22000 for 我 against 窝, less 512 for row 1.
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info,
              debug ? u" vctxq=[idx=1 gain=21488 text=我喜欢吃饭睡觉]" : u"");
  }
  // A partial top, or a query of fewer than six syllables, is left alone.
  TkxDisplayFixture f(false);
  // Row 0 still has jiao left in its comment, so it covers six of the seven syllables.
  f.query(kContextKey, {rule_candidate(u"窝喜欢吃饭睡", 900, u"jiao"), rule_candidate(u"我喜欢吃饭睡觉", 100)});
  promote_visible_context_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"窝喜欢吃饭睡");
  f.query(u"woxihuanchi", {rule_candidate(u"窝喜欢吃", 900), rule_candidate(u"我喜欢吃", 100)});
  promote_visible_context_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"窝喜欢吃");
}

TEST(DisplayVisibleContext, RowOneWithMoreExactSyllablesLeadsWhenTheRulesDidNotMoveIt) {
  for (bool debug : {false, true}) {
    TkxDisplayFixture f(debug);
    // 喜欢 and 吃饭 cover four of row 1's syllables; 睡觉 has no entry, and the top holds none of these
    // words.
    f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500)};
    f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 500)};
    // Seven differences: the rules take 32000 off, so the first pass keeps
    // the top; the exact words (2 * (2500 + 12000)) then decide.
    f.query(kContextKey, {rule_candidate(u"塔洗换迟返谁叫", 900), rule_candidate(u"她喜欢吃饭睡觉", 100)},
            {u"塔洗换迟返谁叫", seg_path({u"她", u"喜欢", u"吃饭", u"睡觉"})});
    f.e().last_lookup.m_last_full_path_debug_info.clear();
    promote_visible_context_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
    EXPECT_EQ(f.texts().front(), u"她喜欢吃饭睡觉") << debug;
    EXPECT_EQ(f.e().last_lookup.m_last_full_path_debug_info,
              debug ? u" vexact2=[gain=29000 path=0/0 text=她喜欢吃饭睡觉]" : u"");
  }
  // As many exact syllables as the top: row 1 stays.
  TkxDisplayFixture f(false);
  f.p().m_exact[u"xihuan"] = {weighted_rule(u"喜欢", 500)};
  f.p().m_exact[u"chifan"] = {weighted_rule(u"吃饭", 500)};
  // Both rows hold 喜欢 and 吃饭, so the cover is four syllables against four.
  f.query(kContextKey, {rule_candidate(u"塔喜欢吃饭谁叫", 900), rule_candidate(u"她喜欢吃饭睡觉", 100)});
  promote_visible_context_candidate(TkxPassReach(f.e()).ranking_services(), f.frame);
  EXPECT_EQ(f.texts().front(), u"塔喜欢吃饭谁叫");
}

TEST(DisplayVisibleContext, ADivergentExactWordCountsUnlessItDiffersAtAFunctionCharacter) {
  TkxDisplayFixture f(false);
  f.p().m_exact[u"womende"] = {weighted_rule(u"我们的", 500)};
  f.query(u"womendejia");
  // Calls the helper directly, so the six-syllable minimum of the whole pass does not matter for
  // this four-syllable key.
  const auto gain = [&](const std::u16string& top, const std::u16string& row) {
    return divergent_exact_span_gain(TkxPassReach(f.e()).ranking_services(), f.frame, split_text_units(f.e(), top),
                                     split_text_units(f.e(), row));
  };
  // The rows differ at 门 and 们, inside the three-character word 我们的, and the gain reaches its cap.
  EXPECT_EQ(gain(u"我门的家", u"我们的家"), 36000);
  EXPECT_EQ(gain(u"我们地家", u"我们的家"), 0);
  EXPECT_EQ(gain(u"我们的家", u"我们的家"), 0);
}

}  // namespace
}  // namespace kx
