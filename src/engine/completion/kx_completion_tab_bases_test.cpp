/*
 * Drives the one-key completion key by key against a provider and a character model whose answers
 * the tests choose, and checks what survives from one key to the next. Most tests go through the
 * test class's type helper, which repeats the host's order of calls, then read the engine's
 * completion state and the tab base memory kept by the pipeline. Where a rule needs one precise
 * starting state, a base, a carry or a current proposal is planted by hand. Switch changes go
 * through a test environment, which the test class takes down again when each test ends.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/completion/kx_completion_tab_bases.h"

#include <gtest/gtest.h>

#include "common/kx_long_ablation.h"
#include "engine/completion/testing/kx_completion_fixture.h"
#include "platform/testing/kx_test_environment.h"

namespace kx {
namespace {

using testing::completion_item;
using testing::kSep;
using testing::TkxCompletionFixture;
using testing::word;

// An engine with a character model whose first page the test gives per key,
// asked for its completion as the host asks after every key.
class TabBases : public ::testing::Test {
 protected:
  // The model has to be attached first, because without one no tab base is kept, as the "no model"
  // case further down checks. The provider entries then make m the start of both 吗 and 明, and 明天 a
  // single known word.
  TabBases() {
    f.attach_char_lm();
    f.provider->prefix_chars[u"m"] = {{u"吗", u"ma"}, {u"明", u"ming"}};
    f.provider->readings = {{u"明", {u"ming"}}, {u"吗", {u"ma"}}};
    f.provider->add_word(u"明天", u"mingtian");
  }
  // The environment pointer set by switch_off refers to a member of this object, so it is cleared
  // here, before members are destroyed. The switches are then loaded again so that the next test
  // does not inherit a switched-off feature.
  ~TabBases() override {
    set_current_environment(nullptr);
    load_long_ablation_switches();
  }
  // Plays one key in the host's order: the sources are refreshed from the new composition before
  // the page exists, and the shown completion is computed once the page is in place. Memory and
  // the previous proposal stay as the last call left them, which is what lets a test type a
  // sequence such as nihao, nihaom, nihaomi.
  TkxOneKeyCompletion type(const std::u16string& typed, const TkxCandidateList& page,
                           const std::vector<std::u16string>& paths = {}) {
    f.compose(typed);
    refresh_completion_sources(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases());
    f.show_page(page, paths);
    return compute_shown_completion(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases());
  }
  // The environment must be installed before the switches are loaded, since loading is what makes
  // the new value take effect. It stays in force for the rest of the test.
  void switch_off(const std::string& names) {
    env.values["VIRELUNE_LONG_ABLATE"] = names;
    set_current_environment(&env);
    load_long_ablation_switches();
  }
  TkxOneKeyCompletionState& c() { return f.state().completion; }
  const TkxOneKeyCompletion& proposal() { return c().m_one_key_completion; }
  // The model's answer for the partly typed last syllable: 明 read ming,
  // extended by 天.
  bool answer_partial(float confidence) {
    // The result is applied with the request now stored in the state, so a half-typed key must
    // have been typed first. The answer holds 明 with its pinyin but gives 天 without any.
    TkxLongNeuralCompletionResult result;
    result.suffix_text = u"明";
    result.suffix_pinyin_path = u"ming";
    result.extension = u"天";
    result.partial = true;
    result.confidence = confidence;
    return apply_long_neural_completion(TkxCompletionParts(TkxPassReach(f.state())),
                                        c().m_long_neural_completion_request, result);
  }

  TkxCompletionFixture f;
  // The environment hook keeps a bare pointer to this object once switch_off has run, so it has to
  // live until the destructor body resets the hook.
  TkxMapEnvironment env;
};

// Follows one sentence through three stages: a full key leaves a base, one more letter turns that
// base into a model request, and the answer extends the base.
TEST_F(TabBases, AHalfTypedSentenceAsksForTheCharacterAfterItsBase) {
  // The path list has one entry for two candidates. The fixture pads the rest with empty paths, so
  // 拟好 has none.
  type(u"nihao", {word(u"你好", 900, u"", 900), word(u"拟好", 500, u"", 500)}, {std::u16string(u"你") + kSep + u"好"});
  ASSERT_EQ(f.tab_bases().m_tab_bases.size(), 1u);
  const TkxTabBase& base = f.tab_bases().m_tab_bases.back();
  EXPECT_EQ(base.query, u"nihao");
  EXPECT_EQ(base.syllables, u"ni'hao");
  EXPECT_EQ(base.text, u"你好");
  EXPECT_EQ(base.path, std::u16string(u"你") + kSep + u"好");
  EXPECT_EQ(base.anchor_path, base.path);
  // The key is typed in full: the model is asked only for the next character.
  ASSERT_TRUE(c().m_has_long_neural_completion_request);
  EXPECT_EQ(c().m_long_neural_completion_request.top1_text, u"你好");
  EXPECT_TRUE(c().m_long_neural_completion_request.sure_next_only);
  EXPECT_TRUE(c().m_long_neural_completion_request.partial_letters.empty());

  type(u"nihaom", {word(u"你好", 900, u"m", 900)});
  ASSERT_TRUE(c().m_has_long_neural_completion_request);
  const TkxLongNeuralCompletionRequest& r = c().m_long_neural_completion_request;
  EXPECT_EQ(r.query_prefix, u"nihaom");
  EXPECT_EQ(r.query_syllables, u"ni'hao");
  EXPECT_EQ(r.partial_letters, u"m");
  EXPECT_FALSE(r.partial_is_syllable);
  EXPECT_EQ(r.top1_text, u"你好");
  EXPECT_EQ(r.partial_base_text, u"你好");
  // Characters and syllables are parallel lists in the provider's order: 吗 belongs to ma and 明 to
  // ming at the same index.
  EXPECT_EQ(r.partial_chars, (std::vector<std::u16string>{u"吗", u"明"}));
  EXPECT_EQ(r.partial_syllables, (std::vector<std::u16string>{u"ma", u"ming"}));
  EXPECT_TRUE(c().m_exact_tail_completion_checked);
  EXPECT_EQ(f.tab_bases().m_tab_bases.size(), 1u);  // a half-typed key leaves no base
  TkxLongNeuralCompletionRequest offered;           // what the host hands its worker
  ASSERT_TRUE(f.engine->get_long_neural_completion_request(offered));
  EXPECT_EQ(offered.partial_letters, u"m");

  // The answer is installed after the base the user saw, not in its place.
  ASSERT_TRUE(answer_partial(0.95f));
  // The proposal is the base 你好, then 明 from the answer, then its extension 天.
  EXPECT_EQ(proposal().text, u"你好明天");
  // The letter m is absorbed by the full syllable: nihao + ming + tian, not nihaom + ming. The
  // answer gave no pinyin for 天; this test supplies tian through the dictionary word 明天, mingtian.
  EXPECT_EQ(proposal().full_pinyin, u"nihaomingtian");
  EXPECT_EQ(proposal().path_text, std::u16string(u"你") + kSep + u"好" + kSep + u"明天");
  EXPECT_EQ(proposal().source, okcs_syllable_completion);
  // The score is the confidence in thousandths: 0.95 becomes 950.
  EXPECT_EQ(c().m_one_key_completion_score, 950);
}

// The list holds at most four bases, one for each typed key, with the newest at the back.
TEST_F(TabBases, EachKeyKeepsOneBaseAndTheOldestOfFiveIsForgotten) {
  const std::vector<std::pair<std::u16string, std::u16string>> keys = {
      {u"nihao", u"你好"}, {u"women", u"我们"}, {u"tamen", u"他们"}, {u"nimen", u"你们"}};
  for (const auto& [key, text] : keys) type(key, {word(text, 900, u"", 900)});
  // Reads the list afresh on each call, so the same lambda can be used after every change.
  const auto queries = [&] {
    std::vector<std::u16string> out;
    for (const TkxTabBase& b : f.tab_bases().m_tab_bases) out.push_back(b.query);
    return out;
  };
  EXPECT_EQ(queries(), (std::vector<std::u16string>{u"nihao", u"women", u"tamen", u"nimen"}));
  // nihao again: its base is replaced by the newest, not added twice.
  type(u"nihao", {word(u"拟好", 900, u"", 900)});
  // Retyping moves nihao from the front to the back and leaves the size at four, so women is now
  // the oldest.
  EXPECT_EQ(queries(), (std::vector<std::u16string>{u"women", u"tamen", u"nimen", u"nihao"}));
  EXPECT_EQ(f.tab_bases().m_tab_bases.back().text, u"拟好");
  type(u"dajia", {word(u"大家", 900, u"", 900)});
  // dajia is the fifth distinct key, and women falls out at the front. nihao survives because
  // retyping it made it newer.
  EXPECT_EQ(queries(), (std::vector<std::u16string>{u"tamen", u"nimen", u"nihao", u"dajia"}));
  // The same state asked again is not processed again.
  f.tab_bases().m_tab_bases.clear();
  // Only the page is set again; composition and lookup key are still dajia. A second run of the
  // step would add dajia to the emptied list, so an empty list shows that it was skipped.
  f.show_page({word(u"大家", 900, u"", 900)});
  compute_shown_completion(TkxCompletionParts(TkxPassReach(f.state())), f.tab_bases());
  EXPECT_TRUE(f.tab_bases().m_tab_bases.empty());
}

// Each failing case differs from the plain one in a single condition, so a missing base can be put
// down to that condition. The plain case guards against a setup that would leave no base at all.
TEST_F(TabBases, NoBaseWhereTheTypedKeyIsNotReadAsPlainPinyin) {
  struct Case {
    const char* name;
    std::u16string typed;
    std::int32_t page_index;
    bool fuzzy;
    bool lm;
  };
  for (const Case& k : {Case{"apostrophe", u"ni'hao", 0, false, true}, Case{"page 1", u"nihao", 1, false, true},
                        Case{"fuzzy rules", u"nihao", 0, true, true}, Case{"no model", u"nihao", 0, false, false},
                        Case{"plain", u"nihao", 0, false, true}}) {
    // A fresh engine for each case keeps bases and the remembered last state from leaking into the
    // next one.
    TkxCompletionFixture g;
    if (k.lm) g.attach_char_lm();
    TkxEngineState& e = g.state();
    e.settings.m_config.fuzzy_pinyin_enabled = k.fuzzy;
    if (k.fuzzy) e.settings.m_config.fuzzy_pinyin_rules.include(fpr_z_zh);
    g.compose(k.typed);
    e.paging.m_page_index = k.page_index;
    g.show_page({word(u"你好", 900, u"", 900)});
    // The step is called directly, so the outcome depends on its own conditions and not on the
    // refresh that type would run first.
    build_tab_bases(TkxCompletionParts(TkxPassReach(e)), g.tab_bases());
    EXPECT_EQ(g.tab_bases().m_tab_bases.size(), std::string(k.name) == "plain" ? 1u : 0u) << k.name;
  }
}

// The page shows 拟好 as its first candidate while the short phrase state names 你好 as its tab text.
// The base must take 你好 and the path that goes with it.
TEST_F(TabBases, TheShortPhraseTabTextIsTheBaseWithItsOwnPath) {
  TkxShortPhraseState& s = f.state().short_phrase;
  s.m_short_phrase_texts = {u"拟好"};
  s.m_short_phrase_tab_text = u"你好";
  s.m_short_phrase_tab_path = std::u16string(u"你") + kSep + u"好";
  // The zero characters are appended one at a time because a string built from a plain literal
  // would end at the first of them.
  s.m_short_phrase_key = std::u16string(u"nihao") + u'\0' + u"nihao" + u'\0';
  type(u"nihao", {word(u"拟好", 900, u"", 900)}, {u"拟好"});
  ASSERT_EQ(f.tab_bases().m_tab_bases.size(), 1u);
  EXPECT_EQ(f.tab_bases().m_tab_bases.back().text, u"你好");
  EXPECT_EQ(f.tab_bases().m_tab_bases.back().path, s.m_short_phrase_tab_path);
}

// The switch stops the request for the next character, not the bookkeeping: the base is still
// stored for later keys.
TEST_F(TabBases, WithoutTheNextCharacterSwitchNoRequestIsMade) {
  switch_off("tab_short_next");
  type(u"nihao", {word(u"你好", 900, u"", 900)});
  EXPECT_EQ(f.tab_bases().m_tab_bases.size(), 1u);
  EXPECT_FALSE(c().m_has_long_neural_completion_request);
}

// The suffix comes from the typed-run table and its reading from the exact path table, so both
// need an entry for 吗. Text, pinyin and path are then each the base's value followed by the
// suffix's: nihao + ma gives nihaoma.
TEST_F(TabBases, ATypedContinuationIsProposedAfterTheBase) {
  f.provider->typed_continuations[u"你好"] = {u"吗", 7};
  f.provider->exact_paths[u"吗"] = {true, u"吗", u"ma", u"吗", 0, 1, 1};
  EXPECT_EQ(type(u"nihao", {word(u"你好", 900, u"", 900)}, {u"你好"}).text, u"你好吗");
  EXPECT_EQ(proposal().full_pinyin, u"nihaoma");
  EXPECT_EQ(proposal().path_text, std::u16string(u"你好") + kSep + u"吗");
  EXPECT_EQ(proposal().anchor_text, u"你好");
  EXPECT_EQ(proposal().suffix_text, u"吗");
  EXPECT_EQ(proposal().source, okcs_typed_memory);
  // The score of a typed continuation is its support, here 7, and not a confidence in thousandths.
  EXPECT_EQ(c().m_one_key_completion_score, 7);
  EXPECT_EQ(c().m_one_key_completion_query_prefix, u"nihao");
  EXPECT_TRUE(c().m_exact_tail_completion_checked);
  // It ends the step: no model request goes out for that key.
  EXPECT_FALSE(c().m_has_long_neural_completion_request);
}

// With nihaom typed, nihaoma leaves one letter to complete and is refused, while nihaomingtian
// leaves seven and is proposed. 你们 fails because 你 is not among the characters that m can start.
TEST_F(TabBases, AHalfTypedSyllableMustReadAsTheContinuationsStartWithTwoLettersToSpare) {
  struct Case {
    const char* name;
    std::u16string suffix;
    std::u16string pinyin;
    bool memory_on;
    bool proposed;
  };
  for (const Case& k :
       {Case{"ma adds one letter to m", u"吗", u"ma", true, false}, Case{"ming tian", u"明天", u"mingtian", true, true},
        Case{"not a reading of m", u"你们", u"nimen", true, false},
        Case{"memory switched off", u"明天", u"mingtian", false, false}}) {
    TkxCompletionFixture g;
    g.attach_char_lm();
    g.state().settings.m_config.tab_memory = k.memory_on;
    g.provider->prefix_chars[u"m"] = {{u"吗", u"ma"}, {u"明", u"ming"}};
    g.provider->typed_continuations[u"你好"] = {k.suffix, 5};
    g.provider->exact_paths[k.suffix] = {true, k.suffix, k.pinyin, k.suffix, 0, 1, 2};
    TkxEngineState& e = g.state();
    // The base is planted as if nihao had been typed before; the half-typed key leaves none of its
    // own and needs one to extend.
    g.tab_bases().m_tab_bases = {{u"nihao", u"ni'hao", u"你好", u"你好", u"你好"}};
    g.compose(u"nihaom");
    g.show_page({word(u"你好", 900, u"m", 900)});
    const TkxOneKeyCompletion shown = compute_shown_completion(TkxCompletionParts(TkxPassReach(e)), g.tab_bases());
    // The source is compared, not the text, because a refused case may still end with some other
    // proposal or with none.
    EXPECT_EQ(e.completion.m_one_key_completion.source == okcs_typed_memory, k.proposed) << k.name;
    // Only the 明天 case gets past this line, which is why the expected strings below are fixed.
    if (!k.proposed) continue;
    EXPECT_EQ(shown.text, u"你好明天") << k.name;
    EXPECT_EQ(shown.full_pinyin, u"nihaomingtian");
    EXPECT_EQ(e.completion.m_one_key_completion_query_prefix, u"nihaom");
  }
}

// Both calls use the same base and the same typed continuation, and only the source of the
// standing proposal changes. A document copy stays untouched and the call returns false; a long
// transition gives way.
TEST_F(TabBases, ATypedContinuationDoesNotReplaceADocumentCopy) {
  f.provider->typed_continuations[u"你好"] = {u"吗", 7};
  f.provider->exact_paths[u"吗"] = {true, u"吗", u"ma", u"吗", 0, 1, 1};
  const TkxTabBase base{u"nihao", u"ni'hao", u"你好", u"你好", u"你好"};
  c().m_one_key_completion = completion_item(u"你好世界", u"nihaoshijie", 700, okcs_document_copy);
  EXPECT_FALSE(try_typed_memory_completion(TkxCompletionParts(TkxPassReach(f.state())), base, u"nihao", {}));
  EXPECT_EQ(proposal().text, u"你好世界");
  c().m_one_key_completion.source = okcs_long_transition;
  EXPECT_TRUE(try_typed_memory_completion(TkxCompletionParts(TkxPassReach(f.state())), base, u"nihao", {}));
  EXPECT_EQ(proposal().text, u"你好吗");
}

// The model's answer for nihao|m, 你好明天, shown; then the user types on.
class CarriedProposal : public TabBases {
 protected:
  // Leaves the model request for nihaom waiting and no answer installed, so each test can choose
  // the confidence it answers with.
  CarriedProposal() {
    type(u"nihao", {word(u"你好", 900, u"", 900)});
    type(u"nihaom", {word(u"你好", 900, u"m", 900)});
  }
};

// nihaomi and nihaomin are both beginnings of nihaomingtian, so the proposal stays although the
// page now leads with 你好米 or 你好民. The query prefix moves on with the typed key while source and
// score are kept.
TEST_F(CarriedProposal, ComesBackWhileTheKeysStayInsideItsPinyin) {
  ASSERT_TRUE(answer_partial(0.95f));
  // mi: the page's top no longer shows it, but the carry still fits.
  EXPECT_EQ(type(u"nihaomi", {word(u"你好米", 900, u"", 900)}).text, u"你好明天");
  EXPECT_EQ(proposal().source, okcs_syllable_completion);
  EXPECT_EQ(c().m_one_key_completion_query_prefix, u"nihaomi");
  EXPECT_EQ(c().m_one_key_completion_score, 950);
  EXPECT_FALSE(c().m_has_long_neural_completion_request);  // no request over a carried proposal
  // min: the carry is carried again from the proposal it came back as.
  EXPECT_EQ(type(u"nihaomin", {word(u"你好民", 900, u"", 900)}).text, u"你好明天");
  EXPECT_EQ(f.tab_bases().m_tab_carry.text, u"你好明天");
}

// The typed key nihaomi has seven letters. nihaomin would add one and is dropped, nihaoming adds
// two and comes back, and 拟好明 has a fitting pinyin but begins with other characters than 你好.
TEST_F(TabBases, ACarryComesBackOnlyWithTwoLettersToSpareAndTheSameHead) {
  struct Case {
    std::u16string text;
    std::u16string pinyin;
    bool back;
  };
  for (const Case& k : {Case{u"你好明", u"nihaomin", false}, Case{u"你好明", u"nihaoming", true},
                        Case{u"拟好明", u"nihaoming", false}}) {
    clear_one_key_completion(f.state());
    f.tab_bases().m_tab_carry = completion_item(k.text, k.pinyin, 900, okcs_long_neural);
    // Each round types the same nihaomi. Without clearing the remembered state, the second round
    // would count as already processed and the new carry would not be looked at.
    f.tab_bases().m_partial_completion_key.clear();
    EXPECT_EQ(type(u"nihaomi", {word(u"你好米", 900, u"", 900)}).text, k.back ? k.text : u"") << u8(k.pinyin);
  }
}

// The dictionary offers 你好米饭 for nihaomi, so the carry has to displace a proposal instead of
// filling an empty place. At 0.85 it stays below the 0.9 threshold and the dictionary keeps its
// place; at 0.95 it takes over.
TEST_F(CarriedProposal, TakesADictionaryProposalsPlaceOnlyWithTheModelsConfidence) {
  f.provider->completions[u"nihaomi"] = {completion_item(u"你好米饭", u"nihaomifan", 500)};
  struct Case {
    float confidence;
    std::u16string shown;
  };
  // A short context needs 0.9.
  const auto answered_then_typed_on = [&](float confidence) {
    clear_one_key_completion(f.state());  // nothing carried from the last round
    f.tab_bases().m_tab_carry = {};
    // The constructor has already typed nihaom, so the first round needs this reset to have that
    // key processed again.
    f.tab_bases().m_partial_completion_key.clear();
    type(u"nihaom", {word(u"你好", 900, u"m", 900)});
    EXPECT_TRUE(answer_partial(confidence));
    f.tab_bases().m_partial_completion_key.clear();
    return type(u"nihaomi", {word(u"你好米", 900, u"", 900)}).text;
  };
  for (const Case& k : {Case{0.85f, u"你好米饭"}, Case{0.95f, u"你好明天"}})
    EXPECT_EQ(answered_then_typed_on(k.confidence), k.shown) << k.confidence;
  // Without the carry's yield rule it comes back whatever its confidence.
  switch_off("tab_carry_yield");
  // 0.5 is far below the threshold, so the carry can come back here only because the switch has
  // turned the yield rule off.
  EXPECT_EQ(answered_then_typed_on(0.5f), u"你好明天");
}

}  // namespace
}  // namespace kx
