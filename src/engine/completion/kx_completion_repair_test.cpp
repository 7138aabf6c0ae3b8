/*
 * Checks the projection of a long completion onto repaired text, first as a function of plain
 * values and then through an engine whose page and repair memo are set by hand. The shared
 * builders give a matching repair and draft completion, and each refusal case alters them just
 * enough to break one condition. The engine tests begin from a usable repair, so that changing a
 * switch, the first candidate or the input alone decides the result.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/completion/kx_completion_repair.h"

#include <gtest/gtest.h>

#include "engine/completion/testing/kx_completion_fixture.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing::kSep;
using testing::TkxCompletionFixture;
using testing::word;

std::u16string joined(std::initializer_list<std::u16string> parts) {
  std::u16string out;
  for (const std::u16string& p : parts) {
    if (!out.empty()) out += kSep;
    out += p;
  }
  return out;
}

// The draft 她门今天去了 repaired to 她们今天去了 (ta men jin tian qu le), and
// a long completion built on the draft.
TkxValidatedRepairPath repaired_path() {
  TkxValidatedRepairPath v;
  v.text = u"她们今天去了";
  v.aligned_pinyin = joined({u"ta", u"men", u"jin", u"tian", u"qu", u"le"});
  // The words follow the same boundaries as the draft's path, and only the first one differs.
  v.segment_path = joined({u"她们", u"今天", u"去了"});
  v.exact_path = true;
  // This lies above the 80 that the trust switch asks for.
  v.lm_gain = 100;
  return v;
}

// The fields have to agree with each other: text is anchor plus suffix, the path spells the text,
// and the anchor path holds the last two words before the suffix, away from the wrong 她门.
TkxOneKeyCompletion draft_completion() {
  TkxOneKeyCompletion c;
  c.source = okcs_long_transition;
  c.anchor_text = u"她门今天去了";
  c.suffix_text = u"公园";
  c.text = u"她门今天去了公园";
  c.full_pinyin = u"tamenjintianqulegongyuan";
  c.anchor_path = joined({u"今天", u"去了"});
  c.path_text = joined({u"她门", u"今天", u"去了", u"公园"});
  c.prefix_anchored = true;
  return c;
}

// The repair's own aligned pinyin is passed as the syllable path, so these two cannot disagree in
// any case here.
bool project(const TkxOneKeyCompletion& c, TkxOneKeyCompletion& out, TkxValidatedRepairPath v = repaired_path(),
             const std::u16string& draft = u"她门今天去了") {
  return project_tab_completion_through_repair(draft, u"tamenjintianqule", v.aligned_pinyin, v, c, out);
}

TEST(RepairProjection, ALongCompletionOnTheDraftMovesOntoTheRepairedText) {
  TkxOneKeyCompletion out;
  ASSERT_TRUE(project(draft_completion(), out));
  EXPECT_EQ(out.text, u"她们今天去了公园");
  EXPECT_EQ(out.anchor_text, u"她们今天去了");
  EXPECT_EQ(out.path_text, joined({u"她们", u"今天", u"去了", u"公园"}));
  // The reading and suffix are expected unchanged, because the repair swaps characters without
  // touching the keys.
  EXPECT_EQ(out.full_pinyin, u"tamenjintianqulegongyuan");
  EXPECT_EQ(out.suffix_text, u"公园");
}

TEST(RepairProjection, RefusedProjectionsLeaveTheCompletionAsItWas) {
  struct Case {
    const char* name;
    TkxOneKeyCompletion completion;
    TkxValidatedRepairPath validated;
    std::u16string draft;
  };
  std::vector<Case> cases;
  {
    // Only 他 against 她: no real repair.
    TkxOneKeyCompletion c = draft_completion();
    // Anchor, text, path and draft change together, so the consistency checks pass and the refusal
    // comes from the he and she rule.
    c.anchor_text = u"他们今天去了";
    c.text = u"他们今天去了公园";
    c.path_text = joined({u"他们", u"今天", u"去了", u"公园"});
    cases.push_back({"he against she", c, repaired_path(), u"他们今天去了"});
  }
  {
    TkxOneKeyCompletion c = draft_completion();
    // Three anchor words are still allowed, but the first one, 她门, does not match 她们 in the
    // repaired path.
    c.anchor_path = joined({u"她门", u"今天", u"去了"});
    cases.push_back({"anchor on a repaired word", c, repaired_path(), u"她门今天去了"});
  }
  {
    TkxOneKeyCompletion c = draft_completion();
    // The first two segments have 2 + 5 = 7 characters, which oversteps the 6 of the anchor.
    c.path_text = joined({u"她门", u"今天去了公", u"园"});
    cases.push_back({"segment across the boundary", c, repaired_path(), u"她门今天去了"});
  }
  {
    TkxOneKeyCompletion c = draft_completion();
    c.source = okcs_base_exact;
    cases.push_back({"not a long completion", c, repaired_path(), u"她门今天去了"});
  }
  {
    TkxValidatedRepairPath v = repaired_path();
    v.exact_path = false;
    cases.push_back({"inexact repair", draft_completion(), v, u"她门今天去了"});
  }
  for (const Case& c : cases) {
    TkxOneKeyCompletion out;
    EXPECT_FALSE(project(c.completion, out, c.validated, c.draft)) << c.name;
    // The output must hold the input completion even on refusal, since the engine returns it
    // without looking at the answer.
    EXPECT_EQ(out.text, c.completion.text) << c.name;
  }
}

TEST(RepairProjection, TheRepairedTextMustHave6To40Units) {
  // The values sit on both sides of each limit, so a shifted comparison would show.
  for (std::size_t units : {5u, 6u, 40u, 41u}) {
    // Two characters go to the repaired word, so the whole text has exactly the wanted number of
    // units.
    const std::u16string tail(units - 2, u'了');
    TkxValidatedRepairPath v;
    v.text = u"她们" + tail;
    v.segment_path = u"她们" + std::u16string(1, kSep) + tail;
    v.exact_path = true;
    std::u16string syllables = u"ta" + std::u16string(1, kSep) + u"men";
    std::u16string key = u"tamen";
    for (std::size_t i = 0; i < tail.size(); ++i) {
      syllables += kSep;
      syllables += u"le";
      key += u"le";
    }
    v.aligned_pinyin = syllables;
    TkxOneKeyCompletion c;
    c.source = okcs_long_transition;
    c.prefix_anchored = true;
    c.anchor_text = u"她门" + tail;
    c.suffix_text = u"公园";
    c.text = c.anchor_text + c.suffix_text;
    c.full_pinyin = key + u"gongyuan";
    // The whole tail serves as one anchor word. Even at 5 units it has 3 characters, more than the
    // required 2, so only the length can cause a refusal.
    c.anchor_path = tail;
    c.path_text = u"她门" + std::u16string(1, kSep) + tail + std::u16string(1, kSep) + u"公园";
    TkxOneKeyCompletion out;
    EXPECT_EQ(project_tab_completion_through_repair(c.anchor_text, key, syllables, v, c, out),
              units >= 6 && units <= 40)
        << units;
  }
}

// Only its presence matters: usability needs a repair object to be attached, while the tests write
// the repair result into the memo themselves.
class FakeRepair : public IkxLongLocalRepair {
 public:
  void set_document_context(const std::u16string&, const std::u16string&) override {}
  bool try_repair(const std::u16string&, const std::u16string&, const std::u16string&, const std::u16string&,
                  std::u16string&, std::u16string&, double&) override {
    return false;
  }
};

// An engine whose first page shows the validated repair of the draft.
class RepairSwitches : public ::testing::Test {
 protected:
  RepairSwitches() {
    // Composing comes first, because the query key below is built from the resulting composition
    // and lookup key.
    f.compose(u"tamenjintianqule");
    f.show_page({word(u"她们今天去了", 900, u"", 900)});
    TkxEngineState& e = f.state();
    e.models.m_long_local_repair = std::make_shared<FakeRepair>();
    e.local_repair.m_local_repair_text = u"她们今天去了";
    e.local_repair.m_local_repair_draft = u"她门今天去了";
    e.local_repair.m_local_repair_validated = repaired_path();
    // Follows the order and separators of the key that the engine code computes for comparison,
    // including the lone NUL when there is no document model.
    std::u16string key = e.composition.m_composition_text + u'\0' + e.last_lookup.m_last_lookup_key + u'\0';
    if (e.left_context.m_document_context_model)
      key += e.left_context.m_document_context_model->m_document_key + u'\0' +
             e.left_context.m_document_context_model->semantic_tail();
    else
      key += u'\0';
    e.local_repair.m_local_repair_query_key = key;
  }

  TkxCompletionFixture f;
  TkxMapEnvironment env_values;
  // Declared after the values it refers to, so it is destroyed before them.
  TkxScopedEnvironment env{env_values};
};

TEST_F(RepairSwitches, TheRepairedPrefixModeNeedsExactlyOne) {
  // Confirms that the repair itself is usable, so the answers below depend on the switch alone.
  ASSERT_TRUE(local_repair_usable_for_tab(TkxCompletionParts(TkxPassReach(f.state()))));
  struct Case {
    const char* value;
    bool on;
  };
  // The comparison is exact, without trimming or reading other words as true.
  for (const Case& c : {Case{"true", false}, Case{" 1", false}, Case{"1", true}}) {
    env_values.values["VIRELUNE_TAB_REPAIRED_PREFIX"] = c.value;
    EXPECT_EQ(tab_repaired_prefix_enabled(TkxCompletionParts(TkxPassReach(f.state()))), c.on) << c.value;
  }
  // An unset switch means off for this mode.
  env_values.values.erase("VIRELUNE_TAB_REPAIRED_PREFIX");
  EXPECT_FALSE(tab_repaired_prefix_enabled(TkxCompletionParts(TkxPassReach(f.state()))));
}

TEST_F(RepairSwitches, TrustingTheRepairNeedsAGainOf80) {
  env_values.values["VIRELUNE_TAB_REPAIRED_PREFIX"] = "1";
  env_values.values["VIRELUNE_TAB_REPAIR_TRUST"] = "1";
  // The gain is changed in place, as it is not part of the query key and leaves the repair
  // current.
  f.state().local_repair.m_local_repair_validated.lm_gain = 79;
  EXPECT_FALSE(tab_repaired_prefix_enabled(TkxCompletionParts(TkxPassReach(f.state()))));
  f.state().local_repair.m_local_repair_validated.lm_gain = 80;
  EXPECT_TRUE(tab_repaired_prefix_enabled(TkxCompletionParts(TkxPassReach(f.state()))));
}

TEST_F(RepairSwitches, TheFinalProjectionIsOffOnlyForZero) {
  struct Case {
    const char* value;  // null: unset
    bool projected;
  };
  // Unlike the prefix mode, this one is on when unset, and even "00" does not turn it off.
  for (const Case& c : {Case{nullptr, true}, Case{"00", true}, Case{"0", false}}) {
    if (c.value)
      env_values.values["VIRELUNE_TAB_FINAL_REPAIR"] = c.value;
    else
      env_values.values.erase("VIRELUNE_TAB_FINAL_REPAIR");
    const TkxOneKeyCompletion shown =
        project_completion_through_final_repair(TkxCompletionParts(TkxPassReach(f.state())), draft_completion());
    EXPECT_EQ(shown.text, c.projected ? u"她们今天去了公园" : u"她门今天去了公园") << (c.value ? c.value : "unset");
  }
}

TEST_F(RepairSwitches, AUserWordOnTopOrAnotherKeyNeverFeedsTheCompletion) {
  TkxEngineState& e = f.state();
  e.visible.m_visible_candidates_cache.front().source = cs_user;
  EXPECT_FALSE(local_repair_usable_for_tab(TkxCompletionParts(TkxPassReach(e))));
  // The projection relies on the same usability test, so the draft text comes back unchanged.
  EXPECT_EQ(project_completion_through_final_repair(TkxCompletionParts(TkxPassReach(e)), draft_completion()).text,
            u"她门今天去了公园");
  // A source other than user removes the first obstacle, so the next refusal is due to the altered
  // key.
  e.visible.m_visible_candidates_cache.front().source = cs_rule;
  e.local_repair.m_local_repair_query_key += u"x";
  EXPECT_FALSE(local_repair_usable_for_tab(TkxCompletionParts(TkxPassReach(e))));
  // Taking the added letter off makes the key match again and leaves fuzzy pinyin as the only
  // reason.
  e.local_repair.m_local_repair_query_key.pop_back();
  e.settings.m_config.fuzzy_pinyin_enabled = true;
  EXPECT_FALSE(local_repair_usable_for_tab(TkxCompletionParts(TkxPassReach(e))));
}

}  // namespace
}  // namespace kx
