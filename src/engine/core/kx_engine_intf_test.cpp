/*
 * Checks what an engine owns, sets up and forgets over its life: creation, replacing and detaching
 * its dictionary provider, the two forms of reset, the end of a document and the clearing of
 * lookup state. The tests act mostly through the public engine calls and then read the internal
 * state directly, because much of it has no public getter. Recording doubles stand in for the
 * provider and the repair model, so a test can also see which calls the engine made and when the
 * provider was destroyed. Three tests start from the same filled state, and together they show
 * which fields each clearing operation touches and which it must leave alone.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_intf.h"

#include <gtest/gtest.h>

#include "common/kx_config.h"
#include "common/kx_shortcut.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_recording_repair.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/core/testing/kx_idle_pending_commit.h"

namespace kx {
namespace {

using testing::idle_pending_commit;
using testing::TkxProviderProbe;
using testing::TkxRecordingProvider;

// Runs the engine on the real candidate pipeline with a recording provider beneath it. A test
// passes a probe when it has to learn about the provider's destruction, since the provider itself
// cannot be asked once it is gone.
struct Engine : testing::TkxRecordingEngine {
  explicit Engine(const TkxEngineConfig& config = default_engine_config(), TkxProviderProbe* probe = nullptr)
      : TkxRecordingEngine(candidate_pipeline(), config, false, probe) {}
};

// Records what the engine tells the repair model about the document.
using RecordingRepair = testing::TkxRecordingRepair;

TEST(EngineLifecycle, FreshEngineStartsWithDocumentedDefaults) {
  TkxEngineConfig config = default_engine_config();
  // Debug mode and the fuzzy settings are set here explicitly, so the provider checks at the end
  // compare against known values and show that construction itself pushes them down.
  config.debug_mode = true;
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_z_zh);
  Engine fx(config);
  const TkxEngineState& e = fx.state();

  EXPECT_EQ(e.completion.m_one_key_completion_score, kx_no_score);
  EXPECT_EQ(e.search_budget.m_search_budget_scale_percent, 100);
  EXPECT_EQ(e.search_budget.m_search_budget_mode, sbm_production);
  // Both ranker profiles start at -1 rather than 0, so code that tests for an override must not
  // treat zero as the unset value.
  EXPECT_EQ(e.search_budget.m_debug_long_chain_ranker_profile, -1);
  EXPECT_EQ(e.search_budget.m_debug_long_final_ranker_profile, -1);
  EXPECT_TRUE(idle_pending_commit(e.pending_commit));
  EXPECT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_FALSE(e.composition.m_composition_built_incrementally);
  EXPECT_TRUE(e.settings.m_allow_one_key_completion_lookup);
  EXPECT_FALSE(e.settings.m_defer_optional_dictionary_models);
  EXPECT_NE(e.left_context.m_document_context_model, nullptr);
  EXPECT_EQ(e.left_context.m_punctuation_preceding_char, u'\0');
  EXPECT_EQ(e.models.m_char_lm, nullptr);
  EXPECT_EQ(e.models.m_long_local_repair, nullptr);

  // The provider passed in is the engine's, with the settings pushed into it;
  // not being a database provider, it records no paths.
  EXPECT_EQ(e.dictionary.m_dictionary.get(), fx.provider);
  // No setter has been called on the engine by this point, so these values can only have reached
  // the provider during construction.
  EXPECT_TRUE(fx.provider->m_debug_mode);
  EXPECT_TRUE(fx.provider->m_fuzzy_enabled);
  EXPECT_EQ(fx.provider->m_fuzzy_rules, config.fuzzy_pinyin_rules);
  EXPECT_TRUE(e.dictionary.m_dictionary_path.empty());
  EXPECT_TRUE(e.dictionary.m_user_dictionary_path.empty());
  EXPECT_EQ(e.dictionary.m_dictionary_write_time, 0);
}

TEST(EngineLifecycle, CreationNormalisesTheKeySettings) {
  TkxEngineConfig config = default_engine_config();
  // The two key settings depend on each other. The value 7 becomes ock_tab, and with Tab as the
  // completion key cpks_shift_tab cannot stay, so paging falls back to cpks_minus_plus.
  config.candidate_page_key_scheme = cpks_shift_tab;
  config.one_key_completion_key = static_cast<TkxOneKeyCompletionKey>(7);
  config.shortcuts.signature = 0;  // a record from an unknown writer
  // A changed key inside the rejected record. The final comparison with the complete default
  // record proves that a bad signature discards all shortcuts, not just the signature field.
  config.shortcuts.input_mode_toggle.key_code = 1;
  Engine fx(config);

  const TkxEngineConfig& c = fx.engine->config();
  EXPECT_EQ(c.one_key_completion_key, ock_tab);
  // Shift+Tab paging would take the Tab completion key away.
  EXPECT_EQ(c.candidate_page_key_scheme, cpks_minus_plus);
  EXPECT_EQ(c.shortcuts, default_shortcut_config());
}

TEST(EngineLifecycle, CustomPhrasesKeepTheFirstValidPhraseOfEachShortcut) {
  TkxEngineConfig config = default_engine_config();
  // Of the eight entries two survive. "AB" is folded to "ab" and, coming first, wins over the
  // later "ab"; " cd " is trimmed to "cd". Dropped are the shortcut with a digit, the blank text,
  // the text with a control character, the empty shortcut and the one of 33 letters.
  config.custom_phrases = {
      {u"AB", u"first"}, {u"ab", u"second"},      {u" cd ", u"padded"},  {u"a1", u"digit shortcut"},
      {u"ef", u"   "},   {u"gh", u"bad\x01text"}, {u"", u"no shortcut"}, {std::u16string(33, u'x'), u"too long"},
  };
  Engine fx(config);
  const TkxEngineState& e = fx.state();

  // The configured list is kept exactly as given, rejected entries included; only the map built
  // from it is filtered and normalised.
  EXPECT_EQ(e.settings.m_custom_phrase_config, config.custom_phrases);
  ASSERT_EQ(e.settings.m_custom_phrases.size(), 2u);
  EXPECT_EQ(e.settings.m_custom_phrases.at(u"ab"), u"first");
  EXPECT_EQ(e.settings.m_custom_phrases.at(u"cd"), u"padded");
}

TEST(EngineLifecycle, TheEngineFreesItsProviderWithItself) {
  // Declared outside the block because it is read after the engine and its provider have been
  // destroyed.
  TkxProviderProbe probe;
  {
    Engine fx(default_engine_config(), &probe);
    EXPECT_FALSE(probe.destroyed);
  }
  EXPECT_TRUE(probe.destroyed);
}

TEST(EngineLifecycle, ReplacingTheProviderFreesThePreviousOne) {
  // The probes come before the engine so that they outlive it: locals are destroyed in reverse
  // order, and the second provider still reports to its probe when the engine goes.
  TkxProviderProbe first_probe, second_probe;
  Engine fx(default_engine_config(), &first_probe);
  TkxEngineState& e = fx.state();
  // Seeds three caches and the reload tick by hand, so that finding them empty or zero later is
  // the work of the replacement and not just their initial state.
  e.lookup_caches.m_build_lookup_cache[u"#exact#ni"] = {};
  e.lookup_key.m_effective_pinyin_parse_cache[u"sc\x01ni"] = {};
  e.lookup_caches.m_lookup_query_bonus_cache[u"ni"] = 1;
  e.dictionary.m_last_dictionary_reload_check_tick = 42;

  auto second = std::make_unique<TkxRecordingProvider>(&second_probe);
  // Taken before the move, which leaves the unique_ptr empty. From the replacement on, fx.provider
  // points to a destroyed object, so the checks below use this pointer instead.
  TkxRecordingProvider* second_raw = second.get();
  fx.engine->set_dictionary_provider(std::move(second));

  EXPECT_TRUE(first_probe.destroyed);
  EXPECT_FALSE(second_probe.destroyed);
  EXPECT_EQ(e.dictionary.m_dictionary.get(), second_raw);
  // Exactly one push of each setting: a new provider knows nothing of the engine's configuration,
  // and pushing it twice would be wasted work.
  EXPECT_EQ(second_raw->count_calls("set_debug_mode"), 1u);
  EXPECT_EQ(second_raw->count_calls("set_fuzzy_pinyin_config"), 1u);
  // Everything derived from the old provider is gone.
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
  EXPECT_TRUE(e.lookup_key.m_effective_pinyin_parse_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_bonus_cache.empty());
  EXPECT_EQ(e.dictionary.m_last_dictionary_reload_check_tick, 0u);
}

TEST(EngineLifecycle, SettingTheCurrentProviderAgainChangesNothing) {
  TkxProviderProbe probe;
  Engine fx(default_engine_config(), &probe);
  const std::size_t calls = fx.provider->m_calls.size();
  // For the length of this call two unique_ptrs name the same provider. The engine has to
  // recognise its own pointer and release one of them without deleting, or the provider would be
  // freed while still in use and then freed again.
  fx.engine->set_dictionary_provider(std::unique_ptr<TkxDictionaryProvider>(fx.provider));
  EXPECT_FALSE(probe.destroyed);
  EXPECT_EQ(fx.state().dictionary.m_dictionary.get(), fx.provider);
  // An unchanged call count shows that the settings were not pushed a second time.
  EXPECT_EQ(fx.provider->m_calls.size(), calls);
}

TEST(EngineLifecycle, ADetachedProviderBelongsToTheCaller) {
  TkxProviderProbe probe;
  // Lives outside the block so that the provider can outlast the engine it came from. It is
  // declared after the probe, which must still exist when the provider is destroyed.
  std::unique_ptr<TkxDictionaryProvider> detached;
  {
    Engine fx(default_engine_config(), &probe);
    fx.state().lookup_caches.m_build_lookup_cache[u"#exact#ni"] = {};
    detached = fx.engine->detach_dictionary_provider();
    EXPECT_EQ(detached.get(), fx.provider);
    EXPECT_EQ(fx.state().dictionary.m_dictionary, nullptr);
    EXPECT_FALSE(fx.state().lookup_caches.m_build_lookup_cache.empty());  // caches are left alone
  }
  EXPECT_FALSE(probe.destroyed);
  detached.reset();
  EXPECT_TRUE(probe.destroyed);
}

// Puts something into every group that reset and clear_lookup_state touch.
void fill_session(TkxEngineState& e) {
  // Each value should differ from the idle one, or a test could not tell a cleared field from an
  // untouched one. A field newly added to a clearing operation needs an entry here as well.
  e.composition.m_composition_text = u"nihao";
  e.composition.m_composition_display_text = u"nihao";
  e.composition.m_composition_built_incrementally = true;
  e.composition.m_composition_decoded_as_whole = true;
  e.paging.m_candidate_navigation_started = true;
  e.paging.m_candidate_paging_expanded = true;
  e.raw_input.m_raw_input_candidate = u"nihao";
  e.raw_input.m_raw_input_selected = true;
  e.raw_input.m_raw_input_chosen = true;
  e.m_quick_input.kind = qik_symbols;
  e.wubi.m_wubi_page = true;
  e.wubi.m_wubi_code = u"khlg";
  e.completion.m_one_key_completion.text = u"你好吗";
  e.completion.m_one_key_completion_score = 5;
  e.pending_commit.m_has_pending_commit = true;
  e.pending_commit.m_pending_commit_text = u"你好";
  // Idle is true for this flag, so false is the value that reveals a missing restore. The same
  // holds for m_last_candidates_incrementally_reusable further down.
  e.pending_commit.m_pending_commit_allow_learning = false;
  e.pending_commit.m_pending_commit_learning_locked = true;
  e.pending_commit.m_pending_commit_explicit_choice = true;
  e.pending_commit.m_pending_commit_fuzzy_choice = true;
  e.pending_commit.m_pending_commit_segment_path = u"你\x03好";
  e.paging.m_page_index = 2;
  e.paging.m_selected_index = 3;
  e.confirmed.m_confirmed_text = u"你";
  e.confirmed.m_confirmed_explicit_choice = true;
  e.confirmed.m_confirmed_segments.push_back({u"你", u"ni", u"ni", u"", true, false, false, false});
  e.left_context.m_segment_left_context = u"你";
  e.left_context.m_external_left_context = u"今天";
  e.left_context.m_external_left_tail = u"今天";
  e.left_context.m_external_left_text = u"今天";
  e.left_context.m_punctuation_preceding_char = u'天';
  // This field and the next three form the memory of the document: reset(true) keeps them and
  // end_document clears them. The external fields above behave the other way round.
  e.left_context.m_left_context = u"我们";
  e.left_context.m_session_left_text = u"我们";
  e.left_context.m_left_context_document_key = u"doc";
  e.left_context.m_external_context_reported = true;
  // The two session maps have different lifetimes: the text counts survive clear_lookup_state,
  // while the ranked query paths are dropped by it.
  e.session.m_session_text_counts[u"你好"] = 2;
  e.session.m_session_ranked_query_paths[u"nihao"] = u"你好";
  e.debug.m_debug_target_recall_text = u"你好";
  e.debug.m_debug_target_final_state_found = true;
  e.candidates.m_candidates.push_back(testing::fake_candidate(u"你好", 900));
  e.last_lookup.m_last_lookup_key = u"nihao";
  e.last_lookup.m_last_candidates_incrementally_reusable = false;
  e.visible.m_visible_candidates_cache_valid = true;
  e.visible.m_has_forced_visible_top_candidate = true;
  e.visible.m_forced_visible_top_candidate.text = u"你好";
  e.lookup_caches.m_lookup_display_feature_cache[u"span\x01x"] = 1;
  e.lookup_caches.m_build_lookup_cache[u"#exact#nihao"] = {};
  e.segment_paths.m_current_segment_path_map[u"你好"] = u"你好";
}

TEST(EngineLifecycle, ResetForgetsTheCompositionButKeepsTheDocumentMemory) {
  Engine fx;
  TkxEngineState& e = fx.state();
  auto repair = std::make_shared<RecordingRepair>();
  fx.engine->set_long_local_repair(repair);
  // Must go through the engine, because fill_session writes plain fields only and never fills the
  // document model that is checked at the end.
  fx.engine->set_external_left_context(u"今天", u"doc", u"今天天气");
  fill_session(e);
  // Drops whatever the setup reported to the repair model, so the empty list expected at the end
  // speaks for reset alone.
  repair->contexts.clear();

  fx.engine->reset(true);

  EXPECT_TRUE(e.composition.m_composition_text.empty());
  EXPECT_TRUE(e.composition.m_composition_display_text.empty());
  EXPECT_FALSE(e.composition.m_composition_built_incrementally);
  EXPECT_FALSE(e.composition.m_composition_decoded_as_whole);
  EXPECT_FALSE(e.paging.m_candidate_navigation_started);
  EXPECT_FALSE(e.paging.m_candidate_paging_expanded);
  EXPECT_TRUE(e.raw_input.m_raw_input_candidate.empty());
  EXPECT_FALSE(e.raw_input.m_raw_input_selected);
  EXPECT_FALSE(e.raw_input.m_raw_input_chosen);
  EXPECT_EQ(e.m_quick_input.kind, qik_none);
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_TRUE(e.wubi.m_wubi_code.empty());
  EXPECT_TRUE(e.completion.m_one_key_completion.text.empty());
  EXPECT_EQ(e.completion.m_one_key_completion_score, kx_no_score);
  // The pending commit returns to "nothing pending, learning allowed".
  EXPECT_TRUE(idle_pending_commit(e.pending_commit));
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  EXPECT_TRUE(e.confirmed.m_confirmed_text.empty());
  EXPECT_FALSE(e.confirmed.m_confirmed_explicit_choice);
  EXPECT_TRUE(e.confirmed.m_confirmed_segments.empty());
  EXPECT_TRUE(e.left_context.m_segment_left_context.empty());
  EXPECT_TRUE(e.left_context.m_external_left_context.empty());
  EXPECT_TRUE(e.left_context.m_external_left_tail.empty());
  EXPECT_TRUE(e.left_context.m_external_left_text.empty());
  EXPECT_EQ(e.left_context.m_punctuation_preceding_char, u'\0');
  EXPECT_TRUE(e.debug.m_debug_target_recall_text.empty());
  EXPECT_FALSE(e.debug.m_debug_target_final_state_found);
  EXPECT_TRUE(e.candidates.m_candidates.empty());

  // What the engine committed into this document stays until the document ends.
  EXPECT_EQ(e.left_context.m_left_context, u"我们");
  EXPECT_EQ(e.left_context.m_session_left_text, u"我们");
  EXPECT_EQ(e.left_context.m_left_context_document_key, u"doc");
  EXPECT_TRUE(e.left_context.m_external_context_reported);
  EXPECT_EQ(e.session.m_session_text_counts.at(u"你好"), 2);
  // The document model and the repair model's context are preserved.
  EXPECT_EQ(e.left_context.m_document_context_model->m_document_key, u"doc");
  // The tail is the snapshot handed over as the third argument, 今天天气, not the shorter left context
  // 今天.
  EXPECT_EQ(e.left_context.m_document_context_model->semantic_tail(), u"今天天气");
  EXPECT_TRUE(repair->contexts.empty());
}

TEST(EngineLifecycle, ResetWithoutTheDocumentContextClearsBothModels) {
  Engine fx;
  TkxEngineState& e = fx.state();
  auto repair = std::make_shared<RecordingRepair>();
  fx.engine->set_long_local_repair(repair);
  // This call also supplies the document key checked at the end, since fill_session is not used
  // here.
  fx.engine->set_external_left_context(u"今天", u"doc", u"今天天气");
  repair->contexts.clear();

  fx.engine->reset(false);

  EXPECT_TRUE(e.left_context.m_document_context_model->m_document_key.empty());
  EXPECT_FALSE(e.left_context.m_document_context_model->has_context());
  // The repair model is told exactly once, with an empty key and empty preceding text; that pair
  // is how its document context is cleared.
  ASSERT_EQ(repair->contexts.size(), 1u);
  EXPECT_EQ(repair->contexts[0], std::make_pair(std::u16string(), std::u16string()));
  // The committed-text memory still belongs to the document key.
  EXPECT_EQ(e.left_context.m_left_context_document_key, u"doc");
}

TEST(EngineLifecycle, EndDocumentForgetsOnlyTheCommittedTextMemory) {
  Engine fx;
  TkxEngineState& e = fx.state();
  fill_session(e);
  fx.engine->end_document();
  EXPECT_TRUE(e.left_context.m_left_context.empty());
  EXPECT_TRUE(e.left_context.m_session_left_text.empty());
  EXPECT_TRUE(e.left_context.m_left_context_document_key.empty());
  EXPECT_FALSE(e.left_context.m_external_context_reported);
  // Ending a document can happen in the middle of typing, so the composition, the external context
  // and the commit still waiting to be fetched must all survive it.
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  EXPECT_EQ(e.left_context.m_external_left_context, u"今天");
  EXPECT_TRUE(e.pending_commit.m_has_pending_commit);
}

TEST(EngineLifecycle, ClearingTheLookupStateKeepsTheCompositionAndSelection) {
  Engine fx;
  TkxEngineState& e = fx.state();
  fill_session(e);
  // Called directly on the state, as it is a free function and not an operation of the engine
  // class.
  clear_lookup_state(e);

  EXPECT_TRUE(e.candidates.m_candidates.empty());
  EXPECT_TRUE(e.last_lookup.m_last_lookup_key.empty());
  EXPECT_TRUE(e.last_lookup.m_last_candidates_incrementally_reusable);
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
  // Only the flag is lowered while the candidate record stays filled, so readers have to test the
  // flag before using the record.
  EXPECT_FALSE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"你好");  // the record keeps its values
  EXPECT_TRUE(e.lookup_caches.m_lookup_display_feature_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
  EXPECT_TRUE(e.segment_paths.m_current_segment_path_map.empty());
  // The pending commit is only partly touched: its segment path goes with the lookup data, yet the
  // commit itself stays pending.
  EXPECT_TRUE(e.pending_commit.m_pending_commit_segment_path.empty());
  EXPECT_TRUE(e.session.m_session_ranked_query_paths.empty());

  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  // Page 2 and selection 3 remain although the candidate list is now empty. A caller that wants to
  // start at the first candidate has to reset the paging itself.
  EXPECT_EQ(e.paging.m_page_index, 2);
  EXPECT_EQ(e.paging.m_selected_index, 3);
  EXPECT_EQ(e.confirmed.m_confirmed_text, u"你");
  EXPECT_TRUE(e.pending_commit.m_has_pending_commit);
  EXPECT_EQ(e.session.m_session_text_counts.at(u"你好"), 2);
}

}  // namespace
}  // namespace kx
