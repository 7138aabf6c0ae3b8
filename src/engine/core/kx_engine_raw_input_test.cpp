#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_virtual_keys.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_raw_input.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

using testing::TkxRecordingProvider;

// Remembers raw choices and answers mixed-abbreviation words from tables.
class TkxRawChoiceProvider final : public TkxRecordingProvider {
 public:
  std::map<std::u16string, std::u16string> raw_choices;  // lower-cased letters -> letters as typed
  std::map<std::u16string, TkxCandidateList> mixed_words;

  void record_raw_input_choice(const std::u16string& input_key, const std::u16string& text) override {
    note("record_raw_input_choice " + u8(input_key) + " " + u8(text));
    raw_choices[input_key] = text;
  }
  std::u16string get_raw_input_choice(const std::u16string& input_key) override {
    auto it = raw_choices.find(input_key);
    return it == raw_choices.end() ? std::u16string() : it->second;
  }
  bool lookup_mixed_abbreviation_words(const std::u16string& pinyin, TkxCandidateList& results) override {
    return testing::answer_from(mixed_words, pinyin, results);
  }
};

// Log-probabilities by text; a text it does not know gets -20.
class TkxTableCharLm final : public IkxCharLm {
 public:
  std::map<std::u16string, float> logp_of;
  bool ready = true;
  bool fail = false;
  int calls = 0;
  std::u16string last_context;

  bool char_lm_ready() override { return ready; }
  std::int32_t score_texts(const std::u16string& context, const std::vector<std::u16string>& texts, std::int32_t,
                           std::int32_t, std::vector<float>& logp) override {
    ++calls;
    last_context = context;
    if (fail) throw std::runtime_error("model busy");
    logp.clear();
    for (const std::u16string& t : texts) {
      auto it = logp_of.find(t);
      logp.push_back(it == logp_of.end() ? -20.0f : it->second);
    }
    return static_cast<std::int32_t>(texts.size());
  }
};

// A dictionary reading of the typed letters, weighted as the dictionary
// weighs its entries.
TkxCandidate reading(const std::u16string& text, std::int32_t score, TkxCandidateSource source = cs_rule) {
  // Dictionary rows carry their weight, as the store's lookup gives them.
  return source == cs_rule ? fake_candidate(text, score) : word(text, score, u"", -1, source);
}

struct TkxRawFixture {
  explicit TkxRawFixture(bool debug_mode = true) {
    TkxEngineConfig config;
    config.debug_mode = debug_mode;
    auto owned = std::make_unique<TkxRawChoiceProvider>();
    provider = owned.get();
    engine = std::make_unique<TkxEngine>(candidate_pipeline(), config, false, true, std::move(owned));
  }

  // The store's exact lookup lists the words its lookup lists, as a real
  // store's does.
  void type(std::u16string_view keys) {
    provider->answer_listed_words_exactly();
    for (char16_t c : keys) {
      TkxKeyState state;
      std::uint16_t code = 0;
      if (c >= u'A' && c <= u'Z') {
        state.shift_down = true;
        code = static_cast<std::uint16_t>(VK_A + (c - u'A'));
      } else {
        code = static_cast<std::uint16_t>(VK_A + (c - u'a'));
      }
      key(code, state);
    }
  }
  void key(std::uint16_t code, const TkxKeyState& state = TkxKeyState{}) {
    if (engine->process_key(code, state)) {
      std::u16string text;
      engine->commit_text(text);
      engine->get_candidates();
    }
  }
  void attach_lm() {
    lm = std::make_shared<TkxTableCharLm>();
    engine->set_char_lm(lm, false, true);
  }
  TkxEngineState& e() { return engine_state(*engine); }

  TkxRawChoiceProvider* provider = nullptr;
  std::shared_ptr<TkxTableCharLm> lm;
  std::unique_ptr<TkxEngine> engine;
};

TEST(RawInput, WithoutChineseReadingsTheLettersAreOfferedByWhatTheyLookLike) {
  struct Case {
    const char16_t* typed;
    bool offered;
    bool selected;
    const char16_t* state;
  } cases[] = {
      {u"hello", true, true, u"state=first"},  // a listed word that is no pinyin
      {u"xqzt", true, false, u"state=shown"},  // neither pinyin nor English-looking
      {u"tv", true, true, u"state=first"},     // listed, no pinyin cut
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.typed));
    TkxRawFixture fx;
    fx.type(c.typed);
    EXPECT_EQ(fx.engine->raw_input_candidate(), c.offered ? std::u16string(c.typed) : std::u16string());
    EXPECT_EQ(fx.engine->raw_input_selected(), c.selected);
    EXPECT_NE(fx.engine->raw_input_debug().find(c.state), std::u16string::npos) << u8(fx.engine->raw_input_debug());
    EXPECT_EQ(fx.e().raw_input.m_raw_input_sticky, c.selected ? std::u16string(c.typed) : std::u16string());
  }
}

TEST(RawInput, RulesOverChineseReadingsBeforeTheModelIsAsked) {
  // The model prefers the letters by far, so every case that reaches it is "first".
  struct Case {
    const char16_t* typed;
    const char16_t* key;
    TkxCandidate top;
    const char16_t* expected;  // "none", "first" or "shown"
  } cases[] = {
      {u"Word", u"word", reading(u"我的", 900), u"first"},            // capital
      {u"hello", u"hello", reading(u"哈喽", 900, cs_user), u"none"},  // user word not learned
      {u"pc", u"pc", reading(u"拼车", 900), u"none"},                 // two initials of a ranked word
      {u"kfc", u"kfc", reading(u"开发层", 900), u"none"},             // rare token, not a dictionary word
      {u"wang", u"wang", reading(u"王", 900), u"none"},               // a pinyin syllable
      {u"ming", u"ming", reading(u"明", 900), u"none"},               // nothing English about it
      {u"tv", u"tv", reading(u"电视", 900), u"first"},                // left to the model
      {u"hello", u"hello", reading(u"哈喽", 900), u"first"},          // left to the model
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.typed));
    TkxRawFixture fx;
    fx.attach_lm();
    fx.lm->logp_of[c.typed] = -1.0f;
    fx.provider->m_lookup[c.key] = {c.top};
    fx.type(c.typed);
    const std::u16string expected = c.expected;
    EXPECT_EQ(fx.engine->raw_input_candidate(), expected == u"none" ? std::u16string() : std::u16string(c.typed));
    EXPECT_EQ(fx.engine->raw_input_selected(), expected == u"first");
  }
}

TEST(RawInput, OoBeforeItsInterjectionIsOnlyShown) {
  // The model prefers the letters; only the interjection on top holds them
  // back. oo is a two-syllable key the store has words for: its list is the
  // store's exact words, and the interjection, its fixed top, leads whenever
  // the store lists it; another reading on top lets the letters be chosen.
  struct Case {
    std::vector<std::u16string> readings;
    bool selected;
  } cases[] = {{{u"哦哦"}, false}, {{u"喔喔", u"哦哦"}, false}, {{u"喔喔"}, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.readings.front()) + " of " + std::to_string(c.readings.size()));
    TkxRawFixture fx;
    fx.attach_lm();
    fx.lm->logp_of[u"oo"] = -1.0f;
    fx.provider->raw_choices[u"oo"] = u"oo";  // learned, so the gate holds
    std::int32_t score = 900;
    for (const std::u16string& r : c.readings) fx.provider->m_lookup[u"oo"].push_back(reading(r, score -= 100));
    fx.type(u"oo");
    EXPECT_EQ(fx.engine->raw_input_candidate(), u"oo");
    EXPECT_EQ(fx.engine->raw_input_selected(), c.selected);
  }
}

TEST(RawInput, AUserWordReadingGivesWayWhenTheLettersWereChosenBefore) {
  TkxRawFixture fx;
  fx.provider->raw_choices[u"hello"] = u"Hello";  // the stored spelling may differ in case
  fx.provider->m_lookup[u"hello"] = {reading(u"哈喽", 900, cs_user)};
  fx.type(u"hello");
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"hello");
  EXPECT_TRUE(fx.engine->raw_input_selected());
  EXPECT_NE(fx.engine->raw_input_debug().find(u"learned=1"), std::u16string::npos);
}

TEST(RawInput, ModelMarginsDecide) {
  struct Case {
    const char16_t* typed;
    bool learned;
    float letters;
    float best_reading;
    const char16_t* expected;
  } cases[] = {
      {u"hello", false, -5.0f, -7.0f, u"first"},                                              // margin exactly 2
      {u"hello", false, -5.0f, -6.5f, u"shown"}, {u"hello", false, -10.0f, -7.0f, u"shown"},  // exactly -3
      {u"hello", false, -10.5f, -7.0f, u"none"}, {u"mama", true, -9.0f, -7.0f, u"first"},     // -2 plus the learned 4
      {u"mama", true, -9.5f, -7.0f, u"shown"},  // learned letters are at least shown
      {u"mama", true, -30.0f, -7.0f, u"shown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(u8(c.typed) + " " + std::to_string(c.letters));
    TkxRawFixture fx;
    fx.attach_lm();
    if (c.learned) fx.provider->raw_choices[c.typed] = c.typed;
    const std::u16string first = c.learned ? u"妈妈" : u"哈喽";
    fx.provider->m_lookup[c.typed] = {reading(first, 900), reading(u"嘛嘛", 800)};
    fx.lm->logp_of = {{c.typed, c.letters}, {first, c.best_reading}, {u"嘛嘛", c.best_reading - 3.0f}};
    fx.type(c.typed);
    const std::u16string expected = c.expected;
    EXPECT_EQ(fx.engine->raw_input_candidate(), expected == u"none" ? std::u16string() : std::u16string(c.typed));
    EXPECT_EQ(fx.engine->raw_input_selected(), expected == u"first");
    EXPECT_NE(fx.engine->raw_input_debug().find(u"state=" + expected), std::u16string::npos)
        << u8(fx.engine->raw_input_debug());
  }
}

TEST(RawInput, UnscoredComparisonsOfferOnlyLearnedLetters) {
  struct Case {
    const char* name;
    bool attach;
    bool ready;
    bool fail;
    bool learned;
    bool offered;
  } cases[] = {
      {"no model", false, true, false, false, false},
      {"model not ready", true, false, false, false, false},
      {"model raises", true, true, true, false, false},
      {"no model, learned", false, true, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxRawFixture fx;
    if (c.attach) {
      fx.attach_lm();
      fx.lm->ready = c.ready;
      fx.lm->fail = c.fail;
      fx.lm->logp_of[u"mama"] = 0.0f;
    }
    if (c.learned) fx.provider->raw_choices[u"mama"] = u"mama";
    fx.provider->m_lookup[u"mama"] = {reading(u"妈妈", 900)};
    fx.type(u"mama");
    EXPECT_EQ(fx.engine->raw_input_candidate().empty(), !c.offered);
    EXPECT_FALSE(fx.engine->raw_input_selected());
    EXPECT_NE(fx.engine->raw_input_debug().find(u"scored=0"), std::u16string::npos);
  }
}

TEST(RawInput, TheComparisonIsCachedByItsTextsAndLeftContext) {
  TkxRawFixture fx;
  fx.attach_lm();
  fx.provider->m_lookup[u"hello"] = {reading(u"哈喽", 900)};
  fx.lm->logp_of = {{u"hello", -5.0f}, {u"哈喽", -6.0f}};
  fx.type(u"hello");
  ASSERT_EQ(fx.lm->calls, 1);
  EXPECT_EQ(fx.e().raw_input.m_raw_input_arbitration_key,
            u"hello" + std::u16string(1, u'\0') + u"哈喽" + std::u16string(1, u'\0'));
  EXPECT_FLOAT_EQ(fx.e().raw_input.m_raw_input_arbitration_margin, 1.0f);

  arbitrate_raw_input(fx.e(), false);
  EXPECT_EQ(fx.lm->calls, 1);
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"hello");

  fx.e().left_context.m_left_context = u"我说";
  arbitrate_raw_input(fx.e(), false);
  EXPECT_EQ(fx.lm->calls, 2);
  EXPECT_EQ(fx.lm->last_context, u"我说");
}

TEST(RawInput, ReadingsComeFromTheFirstThreeChineseRowsOrTheMixedAbbreviation) {
  TkxRawFixture fx;
  fx.attach_lm();
  fx.provider->m_lookup[u"hello"] = {reading(u"哈", 900, cs_quick_input),
                                     reading(u"hello", 890),
                                     reading(u"哈喽", 880),
                                     reading(u"哈", 870),
                                     reading(u"喝", 860),
                                     reading(u"和", 850),
                                     reading(u"河", 840)};
  fx.provider->m_lookup[u"hello"][3].comment = u"llo";  // a partial is no reading
  fx.type(u"hello");
  EXPECT_NE(fx.engine->raw_input_debug().find(u"readings=3"), std::u16string::npos) << u8(fx.engine->raw_input_debug());
  EXPECT_NE(fx.engine->raw_input_debug().find(u"whole=哈喽]"), std::u16string::npos);

  TkxRawFixture mixed;
  mixed.provider->mixed_words[u"test"] = {reading(u" 特色 ", 500), reading(u"提示", 400)};
  mixed.type(u"test");
  // The page's mixed-abbreviation pass puts both words on the first page, so
  // they are its Chinese rows.
  EXPECT_NE(mixed.engine->raw_input_debug().find(u"readings=2"), std::u16string::npos)
      << u8(mixed.engine->raw_input_debug());
  EXPECT_NE(mixed.engine->raw_input_debug().find(u"whole=特色]"), std::u16string::npos);
}

TEST(RawInput, AnExplicitChoiceSticksAlongItsLetters) {
  TkxRawFixture fx;
  fx.provider->m_lookup[u"hello"] = {reading(u"哈喽", 900)};
  fx.provider->m_lookup[u"hellos"] = {reading(u"哈喽斯", 900)};
  fx.provider->m_lookup[u"hell"] = {reading(u"黑儿", 900)};
  fx.type(u"hello");
  // No model: an unlearned word with readings is not offered by itself.
  ASSERT_TRUE(fx.engine->raw_input_candidate().empty());

  fx.e().raw_input.m_raw_input_candidate = u"hello";
  ASSERT_TRUE(fx.engine->activate_raw_input_candidate());
  EXPECT_TRUE(fx.e().raw_input.m_raw_input_chosen);
  EXPECT_TRUE(fx.e().paging.m_candidate_navigation_started);

  fx.type(u"s");
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"hellos");
  EXPECT_TRUE(fx.engine->raw_input_selected());
  EXPECT_EQ(fx.engine->raw_input_debug(), u"[english state=first chosen=1]");
  EXPECT_EQ(fx.e().raw_input.m_raw_input_sticky, u"hellos");

  fx.key(VK_BACK);
  fx.key(VK_BACK);
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"hell");
  EXPECT_TRUE(fx.engine->raw_input_selected());
  EXPECT_TRUE(fx.e().raw_input.m_raw_input_chosen);

  fx.key(VK_BACK);
  fx.key(VK_BACK);
  fx.key(VK_BACK);  // one letter: no arbitration, the choice is gone
  fx.type(u"e");
  EXPECT_FALSE(fx.e().raw_input.m_raw_input_chosen);
  EXPECT_FALSE(fx.engine->raw_input_selected());
}

TEST(RawInput, LettersTheRulesSelectedFeedTheStickyPrefix) {
  TkxRawFixture fx;
  fx.type(u"hello");
  ASSERT_TRUE(fx.engine->raw_input_selected());
  EXPECT_FALSE(fx.e().raw_input.m_raw_input_chosen);
  // xqzt alone is only shown; after the selected letters it is selected.
  fx.e().composition.m_composition_text = fx.e().composition.m_composition_display_text = u"helloxqzt";
  arbitrate_raw_input(fx.e(), false);
  EXPECT_TRUE(fx.engine->raw_input_selected());
  EXPECT_EQ(fx.e().raw_input.m_raw_input_sticky, u"helloxqzt");
}

TEST(RawInput, NothingIsOfferedOutsidePlainChineseLetterInput) {
  struct Case {
    const char* name;
    void (*change)(TkxEngineState&);
  } cases[] = {
      {"auto English off", [](TkxEngineState& e) { e.settings.m_config.auto_english = false; }},
      {"English mode", [](TkxEngineState& e) { e.settings.m_config.input_mode = im_english; }},
      {"full width", [](TkxEngineState& e) { e.settings.m_config.full_width_mode = true; }},
      {"double pinyin", [](TkxEngineState& e) { e.settings.m_config.pinyin_input_scheme = pis_microsoft_shuangpin; }},
      {"Wubi code", [](TkxEngineState& e) { e.wubi.m_wubi_code = u"hell"; }},
      {"one letter", [](TkxEngineState& e) { e.composition.m_composition_display_text = u"h"; }},
      {"a digit", [](TkxEngineState& e) { e.composition.m_composition_display_text = u"hello1"; }},
      {"33 letters", [](TkxEngineState& e) { e.composition.m_composition_display_text = std::u16string(33, u'x'); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxRawFixture fx;
    fx.type(u"hello");
    ASSERT_FALSE(fx.engine->raw_input_candidate().empty());
    c.change(fx.e());
    arbitrate_raw_input(fx.e(), true);
    EXPECT_TRUE(fx.engine->raw_input_candidate().empty());
    EXPECT_FALSE(fx.engine->raw_input_selected());
    EXPECT_TRUE(fx.e().raw_input.m_raw_input_sticky.empty());
    EXPECT_TRUE(fx.engine->raw_input_debug().empty());
  }
}

TEST(RawInput, SwitchingEnglishRecognitionReArbitratesTheLetters) {
  TkxRawFixture fx;
  fx.type(u"hello");
  ASSERT_TRUE(fx.engine->raw_input_selected());
  TkxEngineConfig config = fx.engine->config();
  config.auto_english = false;
  fx.engine->update_config(config);
  EXPECT_TRUE(fx.engine->raw_input_candidate().empty());
  EXPECT_FALSE(fx.engine->raw_input_selected());
  config.auto_english = true;
  fx.engine->update_config(config);
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"hello");
  EXPECT_TRUE(fx.engine->raw_input_selected());
}

TEST(RawInput, TheTraceReportsRefusedLettersOutsideDebugMode) {
  TkxRawFixture fx(false);
  fx.provider->m_lookup[u"ming"] = {reading(u"明", 900)};
  fx.type(u"ming");
  EXPECT_TRUE(fx.engine->raw_input_debug().empty());  // no note outside debug mode

  arbitrate_raw_input(fx.e(), true);
  EXPECT_TRUE(fx.engine->raw_input_candidate().empty());
  const std::u16string line = fx.engine->raw_input_debug();
  EXPECT_EQ(line.rfind(u"[english state=none gate=0 listed=0 band=-1 spelled=0 pinyin=1 progress=1 syllable=1 ", 0), 0u)
      << u8(line);
  EXPECT_NE(line.find(u"readings=1 user=0 scored=0 lm=0.000 margin=0.000 dictionary=0 whole=明]"), std::u16string::npos)
      << u8(line);
}

TEST(RawInput, TheTraceRunsTheComparisonWithoutChangingARuleOutcome) {
  TkxRawFixture fx(false);
  fx.attach_lm();
  fx.provider->m_lookup[u"word"] = {reading(u"我的", 900)};
  fx.lm->logp_of = {{u"Word", -9.0f}, {u"我的", -2.0f}};
  fx.type(u"Word");
  EXPECT_EQ(fx.lm->calls, 0);  // a capital settles it without the model
  arbitrate_raw_input(fx.e(), true);
  EXPECT_EQ(fx.lm->calls, 1);
  EXPECT_TRUE(fx.engine->raw_input_selected());
  EXPECT_NE(fx.engine->raw_input_debug().find(u"state=first"), std::u16string::npos);
  EXPECT_NE(fx.engine->raw_input_debug().find(u"scored=1 lm=-7.000 margin=0.000"), std::u16string::npos)
      << u8(fx.engine->raw_input_debug());
}

TEST(RawInput, PastTheFirstPageTheLettersAreOnlyShown) {
  TkxRawFixture fx;
  TkxCandidateList rows;
  for (int i = 0; i < 12; ++i) rows.push_back(reading(std::u16string(1, static_cast<char16_t>(u'一' + i)), 900 - i));
  fx.provider->m_lookup[u"word"] = rows;
  fx.type(u"Word");
  ASSERT_TRUE(fx.engine->raw_input_selected());
  ASSERT_TRUE(fx.engine->next_page());
  arbitrate_raw_input(fx.e(), false);
  EXPECT_EQ(fx.engine->raw_input_candidate(), u"Word");
  EXPECT_FALSE(fx.engine->raw_input_selected());
  EXPECT_TRUE(fx.e().raw_input.m_raw_input_sticky.empty());
}

TEST(RawInput, ActivationNeedsAnOfferedCandidate) {
  TkxRawFixture fx;
  fx.provider->m_lookup[u"ming"] = {reading(u"明", 900), reading(u"名", 800)};
  fx.type(u"ming");
  ASSERT_TRUE(fx.engine->raw_input_candidate().empty());
  EXPECT_FALSE(fx.engine->activate_raw_input_candidate());
  EXPECT_FALSE(fx.e().raw_input.m_raw_input_chosen);

  TkxRawFixture offered;
  offered.type(u"xqzt");
  offered.e().paging.m_selected_index = 0;
  ASSERT_TRUE(offered.engine->activate_raw_input_candidate());
  EXPECT_TRUE(offered.engine->raw_input_selected());
  EXPECT_EQ(offered.e().raw_input.m_raw_input_sticky, u"xqzt");
  EXPECT_EQ(offered.engine->get_page_index(), 0);
}

TEST(RawInput, AChoiceIsRememberedOnlyForPlainLettersOfAFreshComposition) {
  struct Case {
    const char* name;
    void (*change)(TkxEngineState&);
    bool recorded;
  } cases[] = {
      {"plain letters", [](TkxEngineState&) {}, true},
      {"confirmed text", [](TkxEngineState& e) { e.confirmed.m_confirmed_text = u"我"; }, false},
      {"auto English off", [](TkxEngineState& e) { e.settings.m_config.auto_english = false; }, false},
      {"double pinyin", [](TkxEngineState& e) { e.settings.m_config.pinyin_input_scheme = pis_microsoft_shuangpin; },
       false},
      {"quick input", [](TkxEngineState& e) { e.m_quick_input.kind = qik_symbols; }, false},
      {"apostrophe", [](TkxEngineState& e) { e.composition.m_composition_display_text = u"hel'lo"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxRawFixture fx;
    fx.e().composition.m_composition_text = u"hello";
    fx.e().composition.m_composition_display_text = u"HeLLo";
    c.change(fx.e());
    fx.provider->m_calls.clear();
    remember_raw_input_choice(fx.e());
    EXPECT_EQ(fx.provider->count_calls("record_raw_input_choice hello HeLLo"), c.recorded ? 1u : 0u);
    EXPECT_EQ(fx.provider->count_calls("record_raw_input_choice"), c.recorded ? 1u : 0u);
  }
}

TEST(RawInput, CommittingTheSelectedLettersTeachesTheProvider) {
  TkxRawFixture fx;
  fx.type(u"hello");
  ASSERT_TRUE(fx.engine->raw_input_selected());
  fx.provider->m_calls.clear();
  TkxKeyState none;
  ASSERT_TRUE(fx.engine->process_key(VK_SPACE, none));
  std::u16string text;
  ASSERT_TRUE(fx.engine->commit_text(text));
  EXPECT_EQ(text, u"hello");
  EXPECT_EQ(fx.provider->count_calls("record_raw_input_choice hello hello"), 1u);
}

}  // namespace
}  // namespace kx
