#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/kx_engine_state.h"
#include "common/kx_long_ablation.h"
#include "common/kx_text.h"
#include "common/kx_virtual_keys.h"
#include "platform/kx_environment.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_keys.h"
#include "engine/core/kx_engine_paging.h"
#include "engine/core/kx_engine_pending_commit.h"
#include "engine/core/kx_engine_refresh.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_selection.h"
#include "engine/kit/testing/kx_host_driver.h"

namespace kx {
namespace {

using testing::texts_of;
using testing::TkxHostDriver;
using testing::word;

TEST(EngineRefresh, ASingleSyllableAlsoOffersItsZeroInitialSplitAsPartials) {
  TkxHostDriver host;
  host.dict->m_lookup[u"xian"] = {word(u"先", 900, u"", 900), word(u"西", 850, u"an", 850), word(u"线", 800, u"", 800)};
  host.dict->m_exact[u"xian"] = {word(u"先", 900, u"", 900), word(u"线", 800, u"", 800)};
  host.dict->m_exact[u"xi"] = {word(u"西", 900, u"", 900), word(u" 喜 ", 800, u"", 800), word(u"西西", 700, u"", 700),
                               word(u"系", 600, u"an", 600)};
  host.type(u"xian");
  const TkxEngineState& e = host.state();
  ASSERT_EQ(e.candidates.m_candidates.size(), 4u);
  // The lookup's final pipeline keeps the complete entries of the one-syllable
  // key; the split adds 西 and 喜 with the comment an below all of them, each
  // one below the one before, 西 once and 系 (a partial of xi) not at all.
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"先", u"线", u"西", u"喜"}));
  EXPECT_EQ(e.candidates.m_candidates[2].comment, u"an");
  EXPECT_EQ(e.candidates.m_candidates[2].score, 799);  // one below the lowest score of the lookup
  EXPECT_EQ(e.candidates.m_candidates[3].comment, u"an");
  EXPECT_EQ(e.candidates.m_candidates[3].score, 798);
  EXPECT_EQ(e.candidates.m_split_syllable_partials.size(), 2u);
  EXPECT_EQ(e.candidates.m_split_syllable_partials.count(u"西\u0001an"), 1u);
  EXPECT_EQ(e.candidates.m_split_syllable_partials.count(u"喜\u0001an"), 1u);

  // A partial the list already holds with the same comment is not added
  // again: the split step run on a list that has 西 (an) adds only 喜.
  host.state().candidates.m_candidates = {word(u"先", 900, u"", 900), word(u"西", 850, u"an", 850)};
  add_split_syllable_partials(host.state());
  EXPECT_EQ(texts_of(host.state().candidates.m_candidates), (std::vector<std::u16string>{u"先", u"西", u"喜"}));
  EXPECT_EQ(host.state().candidates.m_candidates[2].score, 849);
  EXPECT_EQ(host.state().candidates.m_split_syllable_partials.size(), 1u);
}

TEST(EngineRefresh, ASingleSyllableFindsTheWordItsSplitSpells) {
  TkxHostDriver host;
  host.dict->m_lookup[u"xian"] = {word(u"先", 900, u"", 900)};
  host.dict->m_lookup[u"xi'an"] = {word(u"西安", 500, u"", 500), word(u"喜安", 900, u"", 900)};
  host.dict->readings = {{u"西", {u"xi"}}, {u"安", {u"an"}}, {u"喜", {u"xi"}}};
  host.dict->frequencies = {{u"西安", 300}, {u"喜安", 100}};
  host.type(u"xian");
  const TkxEngineState& e = host.state();
  ASSERT_EQ(e.candidates.m_split_syllable_word.size(), 1u);
  EXPECT_EQ(e.candidates.m_split_syllable_word[0].text, u"西安");
  EXPECT_EQ(e.candidates.m_split_syllable_word_key, u"xian");

  host.dict->frequencies[u"西安"] = 199;
  host.key(VK_BACK);
  host.type(u"n");
  EXPECT_TRUE(host.state().candidates.m_split_syllable_word.empty());
}

TEST(EngineRefresh, WholeKeyReadingsOfKeysThatAreNoSyllable) {
  TkxHostDriver host;
  host.dict->key_single_chars[u"zh"] = {word(u"这", 900)};
  host.dict->key_single_chars[u"ma"] = {word(u"妈", 900)};
  host.type(u"zh");
  EXPECT_EQ(texts_of(host.state().candidates.m_whole_key_readings), (std::vector<std::u16string>{u"这"}));
  host.engine->reset(false);
  host.type(u"ma");
  EXPECT_TRUE(host.state().candidates.m_whole_key_readings.empty());
}

TEST(EngineRefresh, ALongKeyTypedKeyByKeyIsDecodedAsAWhole) {
  TkxHostDriver host;
  host.type(u"nihaowoaizhong");
  EXPECT_FALSE(host.state().composition.m_composition_decoded_as_whole);  // five syllables
  host.type(u"guo");
  EXPECT_TRUE(host.state().composition.m_composition_decoded_as_whole);

  // The same letters with apostrophes on their own boundaries are decoded as
  // a whole too; an apostrophe that splits a syllable keeps the key typed.
  TkxHostDriver apostrophes;
  apostrophes.type(u"ni'hao'wo'ai'zhong'guo");
  EXPECT_TRUE(apostrophes.state().composition.m_composition_decoded_as_whole);
  TkxHostDriver splitting;
  splitting.type(u"ni'hao'wo'ai'zhong'xi'an");
  EXPECT_FALSE(splitting.state().composition.m_composition_decoded_as_whole);

  // An eight-syllable key that the dictionary knows only by its first
  // syllable's character: the lookup offers that character as a partial,
  // whose choice confirms it and keeps the rest open.
  TkxHostDriver confirmed;
  confirmed.dict->m_lookup[u"ni"] = {word(u"你", 900, u"", 900)};
  confirmed.type(u"nihaowoaizhongguoren");
  confirmed.key(VK_SPACE);
  ASSERT_EQ(confirmed.state().confirmed.m_confirmed_text, u"你");
  EXPECT_FALSE(confirmed.state().composition.m_composition_decoded_as_whole);
}

class TkxAblationEnvironment final : public IkxEnvironment {
 public:
  std::optional<std::string> get(const std::string& name) const override {
    if (name == "VIRELUNE_LONG_ABLATE") return std::string("keystroke_whole_decode");
    return std::nullopt;
  }
};

TEST(EngineRefresh, TheWholeKeyDecodeCanBeSwitchedOff) {
  TkxAblationEnvironment environment;
  set_current_environment(&environment);
  load_long_ablation_switches();
  TkxHostDriver host;
  host.type(u"nihaowoaizhongguo");
  EXPECT_FALSE(host.state().composition.m_composition_decoded_as_whole);
  set_current_environment(nullptr);
  load_long_ablation_switches();
}

TEST(EngineRefresh, EveryRefreshStartsWithoutARawCandidate) {
  TkxHostDriver host;
  host.type(u"ni");
  host.state().raw_input.m_raw_input_candidate = u"ni";
  host.state().raw_input.m_raw_input_selected = true;
  host.type(u"h");
  EXPECT_TRUE(host.state().raw_input.m_raw_input_candidate.empty());
  EXPECT_FALSE(host.engine->raw_input_selected());
  EXPECT_EQ(host.engine->get_page_index(), 0);
}

// A composition that begins with i or v and holds a dot, left by number
// entry when a letter follows the digits, is typed key by key. When its
// lookup finds nothing (the page holds only the typed text, the lookup's
// fallback) it becomes one literal candidate that quick input owns.
TEST(EngineRefresh, ADottedCompositionNothingReadsBecomesOneLiteralCandidate) {
  struct Case {
    const char* note;
    std::u16string head;  // typed before the dot
    char16_t last;        // typed after "5"; upper case with Shift
    bool known;           // the dictionary has a character for the first piece, i or v
    bool literal;
  } cases[] = {
      {"i, digits, a letter with Shift", u"i3", u'A', false, true},
      {"i, digits, a letter that is no number selection key", u"i3", u'x', false, true},
      {"v, digits, a letter", u"v3", u'x', false, true},
      {"the lookup finds a character for the first piece", u"i3", u'x', true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.note);
    TkxHostDriver host;
    const std::u16string typed = c.head + u".5" + std::u16string(1, c.last);
    if (c.known) host.dict->m_lookup[c.head.substr(0, 1)] = {word(u"词", 900, u"", 900)};
    host.type(c.head);
    host.key(VK_OEM_PERIOD);
    host.type(u"5");
    ASSERT_EQ(host.state().m_quick_input.kind, qik_number);  // number entry so far
    host.type(std::u16string(1, c.last));
    const TkxEngineState& e = host.state();
    ASSERT_EQ(e.composition.m_composition_display_text, typed);
    if (!c.literal) {
      EXPECT_NE(e.m_quick_input.kind, qik_literal);
      const std::vector<std::u16string> texts = texts_of(e.candidates.m_candidates);
      EXPECT_NE(std::find(texts.begin(), texts.end(), u"词"), texts.end());
      continue;
    }
    ASSERT_EQ(e.candidates.m_candidates.size(), 1u);
    const TkxCandidate& top = e.candidates.m_candidates[0];
    EXPECT_EQ(e.m_quick_input.kind, qik_literal);
    EXPECT_EQ(top.text, typed);
    EXPECT_EQ(top.source, cs_quick_input);
    EXPECT_TRUE(top.comment.empty());
    EXPECT_EQ(top.score, 0);
    EXPECT_FALSE(top.has_dict_weight);
    EXPECT_EQ(texts_of(e.visible.m_long_visible_candidate_pool_cache), std::vector<std::u16string>{typed});
    EXPECT_EQ(e.visible.m_long_visible_candidate_pool_source_indices_cache, std::vector<std::int32_t>{0});
    EXPECT_TRUE(e.completion.m_one_key_completion.text.empty());
    EXPECT_EQ(texts_of(host.page), std::vector<std::u16string>{typed});
  }
}

TEST(EngineLookupCore, TheProvidersListElseTheTypedTextAsFallback) {
  TkxHostDriver host;
  host.dict->m_lookup[u"nihao"] = {word(u"你好", 900, u"", 900)};
  host.dict->answer_listed_words_as_base_entries();
  host.type(u"NiHao");
  const TkxEngineState& e = host.state();
  // The store's word of the two-syllable key, alone: a key the store has
  // words for gets no partials.
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"你好"}));
  EXPECT_EQ(e.last_lookup.m_last_lookup_syllable_count, 2);
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths.size(), 1u);
  EXPECT_EQ(e.last_lookup.m_last_lookup_timing_info.rfind(u"perf=[lk=", 0), 0u);
  EXPECT_TRUE(e.last_lookup.m_last_lookup_debug_extra.empty());  // debug mode only

  host.key(VK_BACK);
  ASSERT_EQ(e.candidates.m_candidates.size(), 1u);
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"NiHa");
  EXPECT_EQ(e.candidates.m_candidates[0].comment, u"ni ha");
  EXPECT_EQ(e.candidates.m_candidates[0].score, 0);
  EXPECT_EQ(e.candidates.m_candidates[0].source, cs_rule);
}

TEST(EngineLookupCore, AnEmptyCompositionLeavesNoLookupBehind) {
  TkxHostDriver host;
  host.type(u"n");
  host.state().last_lookup.m_partial_tail_swap_key = u"n";
  host.key(VK_BACK);
  const TkxEngineState& e = host.state();
  EXPECT_TRUE(e.candidates.m_candidates.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_key.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_timing_info.empty());
  EXPECT_TRUE(e.last_lookup.m_partial_tail_swap_key.empty());
}

TEST(EngineLookupCore, ASwappedLetterPairIsRepairedBeforeTheLookup) {
  TkxHostDriver host;
  host.dict->m_lookup[u"zhong"] = {word(u"中", 900, u"", 900)};
  host.type(u"zhnog");
  const TkxEngineState& e = host.state();
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, u"zhong");
  EXPECT_EQ(e.last_lookup.m_last_lookup_normalized_from, u"zhnog");
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"中"}));
  host.key(VK_SPACE);
  EXPECT_EQ(host.committed, (std::vector<std::u16string>{u"中"}));
  EXPECT_EQ(host.dict->calls_starting_with("record_commit"), (std::vector<std::string>{"record_commit zhong 中 1"}));
}

TEST(EngineLookupCore, LiteralUserWordsGoInFront) {
  TkxEngineConfig config;
  config.debug_mode = true;
  TkxHostDriver host(config);
  host.dict->m_lookup[u"nh"] = {word(u"你好", 900, u"", 900), word(u"内涵", 800, u"", 800)};
  host.dict->literal_words[u"nh"] = {word(u"内涵", 100, u"", -1, cs_user), word(u"年货", 50, u"", -1, cs_user)};
  host.type(u"nh");
  const TkxEngineState& e = host.state();
  EXPECT_EQ(texts_of(e.candidates.m_candidates), (std::vector<std::u16string>{u"内涵", u"年货", u"你好"}));
  EXPECT_EQ(e.candidates.m_candidates[0].source, cs_user);
  // The lookup's duplicate strengthens the user word but leaves it a user word.
  EXPECT_GE(e.candidates.m_candidates[0].score, 800);
  EXPECT_TRUE(e.candidates.m_candidates[0].has_dict_weight);
  EXPECT_TRUE(e.last_lookup.m_last_lookup_literal_user_fast);
  EXPECT_FALSE(e.last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_NE(e.last_lookup.m_last_lookup_debug_extra.find(u"literaluser=1"), std::u16string::npos);
}

TEST(EngineLookupCore, PenalisedCandidatesAreFilteredUnlessTheBaseOrTheirShapeVouchForThem) {
  TkxHostDriver host;
  // The partial 泥 (hao) is the engine's own, from the entries of "ni".
  host.dict->m_lookup[u"nihao"] = {word(u"拟好", 900, u"", 900), word(u"你好", 800, u"", 800),
                                   word(u"妮好", 600, u"", -1, cs_user)};
  host.dict->m_lookup[u"ni"] = {word(u"泥", 700, u"", 700)};
  // The store's exact entries of the key: its dictionary words.
  host.dict->m_exact[u"nihao"] = {word(u"拟好", 900, u"", 900), word(u"你好", 800, u"", 800)};
  for (const char16_t* text : {u"拟好", u"你好", u"泥", u"妮好"}) host.dict->penalties[{u"nihao", text}] = 1;
  host.dict->base_entries.insert({u"nihao", u"你好"});
  host.type(u"nihao");
  // The key's list is the store's exact words: the stronger 拟好 leads until
  // the filter drops it (the base knows only 你好). The first syllable's
  // partial 泥 (hao) is penalised only as a whole-key word: a partial stays.
  EXPECT_EQ(texts_of(host.state().candidates.m_candidates), (std::vector<std::u16string>{u"你好", u"泥"}));
  EXPECT_EQ(host.state().candidates.m_candidates[1].comment, u"hao");
  EXPECT_EQ(host.state().segment_paths.m_candidate_segment_paths.size(), 2u);
}

}  // namespace
}  // namespace kx
