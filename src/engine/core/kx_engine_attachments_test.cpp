/*
 * Checks the operations that install, take over, detach, reload and prewarm an engine's dictionary
 * provider, and those that attach its character and repair models. The first tests use engines
 * with a recording provider, plant old values in the engine's state, call one operation and read
 * the state back to see what was kept and what was dropped. The tests on the fixture with files
 * redirect the environment to a temporary home and drive the clock, so that engines can open real
 * databases and a reload check falls due exactly when a test wants it. There, comparing provider
 * addresses tells a reopened dictionary from one that stayed open, and counting log lines shows
 * how often a failure was reported.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <utility>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "common/kx_log.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_commit.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_script.h"
#include "engine/core/kx_engine_user_dictionary.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_recording_repair.h"
#include "platform/kx_clock.h"
#include "platform/kx_environment.h"
#include "platform/kx_file_ops.h"
#include "platform/testing/kx_test_environment.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::TkxProviderProbe;
using testing::TkxRecordingProvider;

// An engine on the real candidate pipeline whose provider is a recording one. `deferred` makes the
// engine report its dictionary models as deferred, which an upgrade requires; `probe` lets a test
// learn that the provider was destroyed once its pointer can no longer be followed.
struct AttachmentsEngine : testing::TkxRecordingEngine {
  explicit AttachmentsEngine(const TkxEngineConfig& config = default_engine_config(), bool deferred = false,
                             TkxProviderProbe* probe = nullptr)
      : TkxRecordingEngine(candidate_pipeline(), config, deferred, probe) {}
};

using RecordingRepair = testing::TkxRecordingRepair;

// Claims to be ready but scores nothing: score_texts returns -1 and leaves the output vector
// alone. That is enough here, because the tests look at which model is attached and not at what it
// answers.
class SilentCharLm : public IkxCharLm {
 public:
  bool char_lm_ready() override { return true; }
  std::int32_t score_texts(const std::u16string&, const std::vector<std::u16string>&, std::int32_t, std::int32_t,
                           std::vector<float>&) override {
    return -1;
  }
};

TEST(EngineAttachments, UpgradeTakesTheReadyProviderOfAnotherEngine) {
  // Declared before the engines, so the probes are destroyed after them; a provider that dies with
  // its engine still has a live probe to report to.
  TkxProviderProbe own_probe, ready_probe;
  AttachmentsEngine deferred(default_engine_config(), true, &own_probe);
  AttachmentsEngine ready(default_engine_config(), false, &ready_probe);
  // An answer remembered from the engine's own provider. Its value is empty because only the
  // presence of the key matters: after the upgrade it must be gone, or the new provider's words
  // would stay hidden behind it.
  deferred.state().lookup_caches.m_build_lookup_cache[u"#exact#ni"] = {};

  // Starts as true so that the false expected below proves the call wrote the result, rather than
  // leaving the variable as it was.
  bool rebuilt = true;
  ASSERT_TRUE(deferred.engine->try_upgrade_dictionary_from(ready.engine.get(), rebuilt));
  EXPECT_FALSE(rebuilt);  // no composition to rebuild
  // Ownership moves from one engine to the other: the very same object now serves the deferred
  // engine, and the ready engine is left with a null provider.
  EXPECT_EQ(deferred.state().dictionary.m_dictionary.get(), ready.provider);
  EXPECT_FALSE(deferred.engine->dictionary_models_deferred());
  EXPECT_TRUE(deferred.state().lookup_caches.m_build_lookup_cache.empty());
  // The upgraded engine frees the provider it had, while the one taken over must survive the
  // change of owner.
  EXPECT_TRUE(own_probe.destroyed);
  EXPECT_FALSE(ready_probe.destroyed);
  EXPECT_EQ(ready.state().dictionary.m_dictionary, nullptr);
}

TEST(EngineAttachments, AnUpgradeDuringACompositionRebuildsItsList) {
  AttachmentsEngine deferred(default_engine_config(), true);
  AttachmentsEngine ready;
  // Only the provider to be handed over knows this word, so finding 你好 in the deferred engine's
  // list proves the list was built after the transfer.
  ready.provider->m_lookup[u"nihao"] = {testing::fake_candidate(u"你好", 900)};
  ready.provider->answer_listed_words_exactly();
  TkxEngineState& e = deferred.state();
  e.composition.m_composition_text = u"nihao";
  e.composition.m_composition_display_text = u"nihao";
  e.candidates.m_candidates = {testing::fake_candidate(u"ni_hao", 1)};
  bool rebuilt = false;
  ASSERT_TRUE(deferred.engine->try_upgrade_dictionary_from(ready.engine.get(), rebuilt));
  EXPECT_TRUE(rebuilt);
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"你好");
  // With nothing composed there is no list to build, and the rebuild reports false even though a
  // provider is installed.
  e.composition.m_composition_text.clear();
  EXPECT_FALSE(deferred.engine->rebuild_candidates_after_dictionary_upgrade());
}

TEST(EngineAttachments, UpgradeIsRefusedWhenItWouldNotHelpOrWouldDisturb) {
  // Each row differs from the accepted combination (this engine deferred, the other not deferred
  // and holding a provider, no paging, two separate engines) in a single field, so a failing row
  // points to the condition that was not honoured.
  struct Case {
    const char* name;
    bool this_deferred, other_deferred, other_has_provider, paging, self;
  } cases[] = {
      {"this engine is not deferred", false, false, true, false, false},
      {"the other engine is deferred", true, true, true, false, false},
      {"the other engine has no provider", true, false, false, false, false},
      {"the user is paging through a composition", true, false, true, true, false},
      {"the engine itself", true, false, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AttachmentsEngine self(default_engine_config(), c.this_deferred);
    AttachmentsEngine other(default_engine_config(), c.other_deferred);
    // Detaching returns the ownership to the caller; resetting the result frees the provider at
    // once and leaves the other engine with none.
    if (!c.other_has_provider) other.engine->detach_dictionary_provider().reset();
    // Sets a composition and the navigation flag together, so this row does not tell whether
    // either of them alone would refuse the upgrade.
    if (c.paging) {
      self.state().composition.m_composition_text = u"nihao";
      self.state().paging.m_candidate_navigation_started = true;
    }
    // True beforehand, as a refusal must also write false to the result and not merely return
    // false.
    bool rebuilt = true;
    EXPECT_FALSE(self.engine->try_upgrade_dictionary_from(c.self ? self.engine.get() : other.engine.get(), rebuilt));
    EXPECT_FALSE(rebuilt);
    // A refusal leaves no half-done upgrade behind: the provider is still the original object and
    // the deferred flag has not moved.
    EXPECT_EQ(self.state().dictionary.m_dictionary.get(), self.provider);
    EXPECT_EQ(self.engine->dictionary_models_deferred(), c.this_deferred);
  }
  // A null source is tried outside the table, because the loop always passes a live engine.
  AttachmentsEngine self(default_engine_config(), true);
  bool rebuilt = true;
  EXPECT_FALSE(self.engine->try_upgrade_dictionary_from(nullptr, rebuilt));
}

TEST(EngineAttachments, ANewProviderGetsTheSettingsAndDropsWhatTheOldOneAnswered) {
  TkxEngineConfig config = default_engine_config();
  config.debug_mode = true;
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_z_zh);
  TkxProviderProbe first_probe;
  AttachmentsEngine fx(config, false, &first_probe);
  TkxEngineState& e = fx.state();
  // Fills the caches and remembered queries that depend on a provider's answers. Each one has to
  // be emptied on installation, since a leftover entry would mix words or bonuses of the old
  // dictionary into results of the new one.
  e.lookup_caches.m_build_lookup_cache[u"#exact#zhi"] = {};
  e.lookup_caches.m_long_local_single_options_cache[u"zhi"] = {};
  e.lookup_caches.m_context_db_bonus_cache[u"之"] = 5;
  e.lookup_caches.m_context_db_bonus_cache_key = u"我";
  e.lookup_caches.m_lookup_query_bonus_cache[u"k"] = 1;
  e.short_query.m_short_exact_pair_tail_query = u"zhi";
  e.short_query.m_short_three_exact_pair_query = u"zhishi";
  // A value other than 0, so that the reset is visible. 0 means never checked, which lets the next
  // reload check look at the files without waiting for the interval.
  e.dictionary.m_last_dictionary_reload_check_tick = 77;

  auto next = std::make_unique<TkxRecordingProvider>();
  // Taken before the move, which leaves `next` empty; the engine owns the object from then on and
  // this pointer only observes it.
  TkxRecordingProvider* second = next.get();
  fx.engine->set_dictionary_provider(std::move(next));
  EXPECT_TRUE(first_probe.destroyed);
  // The second provider was created without any configuration, so these values can only have been
  // passed on by the installation.
  EXPECT_TRUE(second->m_debug_mode);
  EXPECT_TRUE(second->m_fuzzy_enabled);
  EXPECT_EQ(second->m_fuzzy_rules, config.fuzzy_pinyin_rules);
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_long_local_single_options_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache.empty());
  EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache_key.empty());
  EXPECT_TRUE(e.lookup_caches.m_lookup_query_bonus_cache.empty());
  EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_query.empty());
  EXPECT_TRUE(e.short_query.m_short_three_exact_pair_query.empty());
  EXPECT_EQ(e.dictionary.m_last_dictionary_reload_check_tick, 0u);
  EXPECT_TRUE(e.dictionary.m_dictionary_path.empty());  // not a database provider

  // Setting the same provider again changes nothing and keeps one owner.
  e.lookup_caches.m_build_lookup_cache[u"#exact#zhi"] = {};
  // The engine already owns this object, so for the length of the call there are two owners. The
  // call has to give up the second ownership without deleting the object, and the surviving cache
  // entry shows that it skipped the usual clearing as well.
  fx.engine->set_dictionary_provider(std::unique_ptr<TkxDictionaryProvider>(second));
  EXPECT_EQ(e.dictionary.m_dictionary.get(), second);
  EXPECT_FALSE(e.lookup_caches.m_build_lookup_cache.empty());

  // The test owns the provider from here on, and it is freed when `detached` goes out of scope.
  std::unique_ptr<TkxDictionaryProvider> detached = fx.engine->detach_dictionary_provider();
  EXPECT_EQ(detached.get(), second);
  EXPECT_EQ(e.dictionary.m_dictionary, nullptr);
  EXPECT_FALSE(e.lookup_caches.m_build_lookup_cache.empty());  // detaching leaves the caches
}

TEST(EngineAttachments, PageStateSurvivesAConfigWhosePagesAreTheSame) {
  TkxEngineConfig config = default_engine_config();
  config.candidate_page_size = 12;  // pages by 9
  AttachmentsEngine fx(config);
  TkxEngineState& e = fx.state();
  // Puts the engine on its second page with both visible-list caches marked valid. It is called
  // again before the last step, because the change to 5 per page has by then reset all of this.
  auto paged = [&e] {
    e.paging.m_page_index = 1;
    e.paging.m_selected_index = 2;
    e.paging.m_candidate_paging_expanded = true;
    e.visible.m_visible_candidates_cache_valid = true;
    e.visible.m_long_visible_candidate_pool_cache_valid = true;
  };
  paged();
  // 12 and 9 both give pages of 9, so page 1 still starts at the same candidate and neither the
  // position nor the caches need to go.
  config.candidate_page_size = 9;
  fx.engine->update_config(config);
  EXPECT_EQ(e.paging.m_page_index, 1);
  EXPECT_EQ(e.paging.m_selected_index, 2);
  EXPECT_TRUE(e.visible.m_visible_candidates_cache_valid);

  // With 5 per page the boundaries move: page 1 would start at the sixth candidate instead of the
  // tenth, so the old position and the cached pages no longer fit.
  config.candidate_page_size = 5;
  fx.engine->update_config(config);
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  EXPECT_FALSE(e.paging.m_candidate_paging_expanded);
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
  EXPECT_FALSE(e.visible.m_long_visible_candidate_pool_cache_valid);

  paged();
  // The page size stays at 5 here, which shows that the expansion setting alone is enough to reset
  // the page state.
  config.candidate_expand_on_paging = !config.candidate_expand_on_paging;
  fx.engine->update_config(config);
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
}

TEST(EngineAttachments, FuzzyChangesReachTheProviderAndDropTheSharedLookups) {
  AttachmentsEngine fx;
  TkxEngineState& e = fx.state();
  e.lookup_caches.m_build_lookup_cache[u"#exact#zhi"] = {};
  TkxEngineConfig config = fx.engine->config();
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_z_zh);
  fx.engine->update_config(config);
  EXPECT_TRUE(fx.provider->m_fuzzy_enabled);
  EXPECT_EQ(fx.provider->m_fuzzy_rules, config.fuzzy_pinyin_rules);
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());

  // Planted again, since the fuzzy change above emptied the cache. The next update must leave it,
  // because debug mode is passed to the provider without making the stored lookups wrong.
  e.lookup_caches.m_build_lookup_cache[u"#exact#zhi"] = {};
  config.debug_mode = true;  // not a fuzzy change
  fx.engine->update_config(config);
  EXPECT_TRUE(fx.provider->m_debug_mode);
  EXPECT_FALSE(e.lookup_caches.m_build_lookup_cache.empty());
}

TEST(EngineAttachments, ASchemeChangeDropsTheCompositionButNotTheDocument) {
  AttachmentsEngine fx;
  TkxEngineState& e = fx.state();
  e.composition.m_composition_text = u"nihao";
  e.left_context.m_left_context = u"我们";
  TkxEngineConfig config = fx.engine->config();
  // A change of input mode is not a change of scheme, so the typed letters stay. The scheme change
  // further down has to drop them, as the same letters would be read differently under it; the
  // text to the left belongs to the document and is kept.
  config.input_mode = im_english;
  fx.engine->update_config(config);
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");

  config.pinyin_input_scheme = pis_xiaohe_shuangpin;
  fx.engine->update_config(config);
  EXPECT_TRUE(e.composition.m_composition_text.empty());
  EXPECT_EQ(e.left_context.m_left_context, u"我们");
}

TEST(EngineAttachments, CharLmUseNeedsAModelAndDropsScoresOfTheOldOne) {
  AttachmentsEngine fx;
  TkxEngineState& e = fx.state();
  // Stands for scores already computed with an earlier model. The key must be cleared on
  // attachment, or those scores would be taken for the new model's.
  e.wubi.m_wubi_lm_key = u"old";
  auto model = std::make_shared<SilentCharLm>();
  fx.engine->set_char_lm(model, true, false);
  EXPECT_EQ(e.models.m_char_lm_model, model);
  EXPECT_EQ(e.models.m_char_lm, model);
  EXPECT_TRUE(e.models.m_char_lm_long_enabled);
  EXPECT_FALSE(e.models.m_char_lm_short_enabled);
  EXPECT_TRUE(e.wubi.m_wubi_lm_key.empty());

  // Both uses are requested but there is no model, so both flags have to end up false: a flag that
  // is on implies an attached model.
  fx.engine->set_char_lm(nullptr, true, true);
  EXPECT_FALSE(e.models.m_char_lm_long_enabled);
  EXPECT_FALSE(e.models.m_char_lm_short_enabled);
  // The engine keeps the model in two members, as attached and as used. A count of 1 shows that
  // both let go and only the test's own pointer is left.
  EXPECT_EQ(model.use_count(), 1);
}

// A pipeline whose passes keep one state that writes down every event.
class TkxEventRecordingPipeline final : public IkxCandidatePipeline {
 public:
  // Holds a reference to the pipeline's vector, so the states of every engine on one pipeline
  // write to the same list. The pipeline must therefore outlive them, which it does below because
  // it is declared before the engines.
  struct States final : IkxPassStates {
    explicit States(std::vector<TkxStateEvent>& heard) : heard(heard) {}
    void on_event(TkxStateEvent event) override { heard.push_back(event); }
    std::vector<TkxStateEvent>& heard;
  };
  std::unique_ptr<IkxPassStates> make_pass_states() override { return std::make_unique<States>(heard); }
  void build_candidates(TkxEngineState&) override {}
  TkxCandidateList assemble_page(TkxEngineState&, std::int32_t) override { return {}; }
  std::vector<TkxStateEvent> heard;
};

// The passes' states across keys belong to the pipeline, one per engine, and
// hear every event the engine's own parts hear, the model changes among them.
TEST(EngineAttachments, ThePipelinesPassStatesHearTheEnginesEvents) {
  auto pipeline = std::make_shared<TkxEventRecordingPipeline>();
  TkxEngine engine(pipeline, default_engine_config(), false, true, std::make_unique<TkxRecordingProvider>());
  TkxEngine other(pipeline, default_engine_config(), false, true, std::make_unique<TkxRecordingProvider>());
  ASSERT_NE(engine_state(engine).pass_states, nullptr);
  // Both engines share one pipeline object, yet each has asked it for a states object of its own;
  // otherwise one engine's events would disturb what the other remembers.
  EXPECT_NE(engine_state(engine).pass_states, engine_state(other).pass_states);
  struct Case {
    const char* note;
    void (*act)(TkxEngine&);
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // receive the engine as an argument.
    TkxStateEvent heard;
  };
  const Case cases[] = {
      {"a reset", [](TkxEngine& en) { en.reset(false); }, TkxStateEvent::reset},
      {"the end of a document", [](TkxEngine& en) { en.end_document(); }, TkxStateEvent::end_document},
      {"another character model", [](TkxEngine& en) { en.set_char_lm(std::make_shared<SilentCharLm>(), true, true); },
       TkxStateEvent::char_model_change},
      {"no character model", [](TkxEngine& en) { en.set_char_lm(nullptr, false, false); },
       TkxStateEvent::char_model_change},
      {"another repair model", [](TkxEngine& en) { en.set_long_local_repair(std::make_shared<RecordingRepair>()); },
       TkxStateEvent::repair_model_change},
      {"the user's words changed", [](TkxEngine& en) { clear_user_derived_caches(engine_state(en)); },
       TkxStateEvent::user_data_change},
  };
  for (const Case& c : cases) {
    // Forgets what construction or the row before caused, so that only the current action can
    // supply the event. The search accepts further events next to the expected one.
    pipeline->heard.clear();
    c.act(engine);
    EXPECT_NE(std::find(pipeline->heard.begin(), pipeline->heard.end(), c.heard), pipeline->heard.end()) << c.note;
  }
  // A model change is not the other model's.
  pipeline->heard.clear();
  engine.set_char_lm(nullptr, false, false);
  EXPECT_EQ(std::count(pipeline->heard.begin(), pipeline->heard.end(), TkxStateEvent::repair_model_change), 0);
}

TEST(EngineAttachments, TheRepairModelLearnsTheDocumentAndIsWrappedForTraditionalScript) {
  TkxEngineConfig config = default_engine_config();
  AttachmentsEngine fx(config);
  TkxEngineState& e = fx.state();
  // Set before the model is attached, so the model can only learn of it during the attachment. It
  // is given the document's name with the long text 整篇前文, not the shorter 前文.
  fx.engine->set_external_left_context(u"前文", u"doc", u"整篇前文");
  // Left over from an earlier repair model. The whole memo has to go, including the validated
  // path, as it would otherwise offer one model's answer in the name of another.
  e.local_repair.m_local_repair_text = u"旧的";
  e.local_repair.m_local_repair_validated.exact_path = true;
  e.short_phrase.m_short_phrase_key = u"old";
  auto repair = std::make_shared<RecordingRepair>();
  fx.engine->set_long_local_repair(repair);
  ASSERT_EQ(repair->contexts.size(), 1u);
  EXPECT_EQ(repair->contexts[0], std::make_pair(std::u16string(u"doc"), std::u16string(u"整篇前文")));
  // In simplified script the passes use the attached model itself. The traditional engine below
  // keeps the bare model in m_long_local_repair_model and gives the passes a wrapper.
  EXPECT_EQ(e.models.m_long_local_repair, repair);
  EXPECT_TRUE(e.local_repair.m_local_repair_text.empty());
  EXPECT_FALSE(e.local_repair.m_local_repair_validated.exact_path);
  EXPECT_TRUE(e.short_phrase.m_short_phrase_key.empty());

  config.dictionary_variant = dv_traditional;
  AttachmentsEngine traditional(config);
  traditional.engine->set_long_local_repair(repair);
  EXPECT_EQ(traditional.state().models.m_long_local_repair_model, repair);
  EXPECT_NE(std::dynamic_pointer_cast<TkxTraditionalLongRepair>(traditional.state().models.m_long_local_repair),
            nullptr);
  // Destroys both engines to show that no reference is kept, neither directly nor through the
  // wrapper. `e` refers into the first engine and must not be used after this.
  traditional.engine.reset();
  fx.engine.reset();
  EXPECT_EQ(repair.use_count(), 1);
}

// Engines that open their own providers on the standard files, with the
// user's folders in a temporary directory and a clock the test drives.
class DictionaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    m_dir = fs::path(u8(m_fixture.folder())) / "home";  // the fixture's folder is fresh and private
    fs::create_directories(m_dir);
    // Both variables lead to the same folder, so the standard paths land there whichever of the
    // two the platform reads.
    m_env.values["LOCALAPPDATA"] = m_dir.string();
    m_env.values["HOME"] = m_dir.string();
    // Has to be installed before the path is asked for below, because the standard paths are
    // worked out from the current environment.
    set_current_environment(&m_env);
    set_current_clock(&m_clock);
    const std::string sc = u8(base_dictionary_path_simplified());
    // A prefix test: the path must begin with the temporary folder. If it does not, write_base
    // would overwrite a dictionary outside the test's own folder, so the test is skipped.
    if (sc.rfind(m_dir.string(), 0) != 0) GTEST_SKIP() << "base dictionaries beside the executable take precedence";
  }
  void TearDown() override {
    // The clock and the environment are members of the fixture, so the global pointers to them
    // must be cleared before the fixture is destroyed.
    set_current_clock(nullptr);
    set_current_environment(nullptr);
  }

  // A base dictionary with one word per variant, copied to the standard path.
  void write_base(TkxDictionaryVariant variant) {
    // Each variant has its own path and its own spelling of the same key, so looking up nihao
    // tells which file a provider has open: 你好 for simplified, 妳好 for traditional.
    const std::u16string path =
        variant == dv_traditional ? base_dictionary_path_traditional() : base_dictionary_path_simplified();
    const std::u16string text = variant == dv_traditional ? u"妳好" : u"你好";
    const std::u16string written = m_fixture.write_base({{{u"nihao", text, 900}}}, u"written.db");
    fs::copy_file(fs::path(u8(written)), fs::path(u8(path)), fs::copy_options::overwrite_existing);
  }
  static void set_mtime(const std::u16string& path, int seconds_ago) {
    // Moves the time into the past. A reload still follows, so the check reacts to any difference
    // from the recorded time and not just to a newer file.
    fs::last_write_time(fs::path(u8(path)), fs::file_time_type::clock::now() - std::chrono::seconds(seconds_ago));
  }
  static std::size_t count_log_lines_with(const std::string& needle) {
    // A log that does not exist yet counts as empty, giving 0 lines instead of a failure.
    const std::string content = read_file_bytes(u8(default_log_path())).value_or(std::string());
    std::size_t n = 0;
    for (std::size_t at = content.find(needle); at != std::string::npos; at = content.find(needle, at + 1)) ++n;
    return n;
  }
  static std::u16string first_text(TkxDictionaryProvider* provider, const std::u16string& key) {
    TkxCandidateList list;
    // A missing provider, a failed lookup and an empty list all yield an empty text, so a test
    // reports a mismatch instead of crashing.
    if (provider == nullptr || !provider->lookup(key, list) || list.empty()) return {};
    return list.front().text;
  }
  static TkxSqliteDictionary* sqlite(const std::unique_ptr<TkxDictionaryProvider>& provider) {
    // Null when the provider is of another kind, such as the in-memory fallback; the tests use
    // this to make sure a database was really opened.
    return dynamic_cast<TkxSqliteDictionary*>(provider.get());
  }

  fs::path m_dir;
  TkxMapEnvironment m_env;
  // Starts well above 0, because a reload tick of 0 means that no check has been made.
  TkxManualClock m_clock{10'000};
  TkxFixtureDictionary m_fixture;
};

TEST_F(DictionaryFiles, AMissingBaseIsLoggedOncePerOpeningAttempt) {
  const std::string needle =
      "[ERROR] dictionary base dictionary not found: " + u8(base_dictionary_path_simplified()) + "\r\n";
  const std::size_t before = count_log_lines_with(needle);  // the log is shared by every run
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  EXPECT_EQ(count_log_lines_with(needle), before + 1);
  TkxEngine second(candidate_pipeline(), default_engine_config(), false, true);
  EXPECT_EQ(count_log_lines_with(needle), before + 2);
  // Without a base file the engine still gets a provider, the in-memory fallback, so callers do
  // not meet a null one.
  EXPECT_NE(engine_state(engine).dictionary.m_dictionary, nullptr);
}

// The sink is a free function with nowhere else to put its lines, so they are collected here; a
// test clears the list before it installs the sink.
std::vector<std::pair<TkxLogLevel, std::u16string>> g_sink_lines;
void record_sink_line(TkxLogLevel level, const std::u16string& message) { g_sink_lines.emplace_back(level, message); }

TEST_F(DictionaryFiles, DictionaryErrorsGoWhereTheEnginesOtherLinesGo) {
  // A program that gives the engine a log of its own (the host's service
  // log) gets the dictionary's errors there, not in the default log.
  const std::string needle =
      "[ERROR] dictionary base dictionary not found: " + u8(base_dictionary_path_simplified()) + "\r\n";
  const std::size_t before = count_log_lines_with(needle);
  g_sink_lines.clear();
  set_engine_log_sink(record_sink_line);
  { TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true); }
  // The sink is not tied to one engine, so leaving it in place would also divert the lines of
  // later tests away from the default log.
  set_engine_log_sink(nullptr);
  const std::pair<TkxLogLevel, std::u16string> expected{
      ll_error, u"dictionary base dictionary not found: " + base_dictionary_path_simplified()};
  // The sink receives the level and the bare message separately; the [ERROR] prefix and the line
  // ending belong to the default log.
  EXPECT_EQ(std::count(g_sink_lines.begin(), g_sink_lines.end(), expected), 1);
  EXPECT_EQ(count_log_lines_with(needle), before);
}

TEST_F(DictionaryFiles, ReloadLooksAtTheFilesAtMostEvery1500Ms) {
  write_base(dv_simplified);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  EXPECT_EQ(e.dictionary.m_dictionary_path, base_dictionary_path_simplified());
  EXPECT_EQ(e.dictionary.m_user_dictionary_path, user_dict_path());
  EXPECT_NE(e.dictionary.m_dictionary_write_time, 0);
  TkxDictionaryProvider* first = e.dictionary.m_dictionary.get();

  engine.reload_dictionary_if_needed();  // the first check looks at once: nothing changed
  EXPECT_EQ(e.dictionary.m_last_dictionary_reload_check_tick, 10'000u);
  EXPECT_EQ(e.dictionary.m_dictionary.get(), first);

  set_mtime(e.dictionary.m_dictionary_path, 60);
  // The last check was at 10000 and it is now 11499, one millisecond short of the interval. The
  // refused call also leaves the tick at 10000, so calling often does not push the next check
  // further away.
  m_clock.advance(1499);
  engine.reload_dictionary_if_needed();
  EXPECT_EQ(e.dictionary.m_dictionary.get(), first);  // too soon: the files are not looked at
  EXPECT_EQ(e.dictionary.m_last_dictionary_reload_check_tick, 10'000u);

  // At 11500 exactly 1500 ms have passed, which is already enough for the check to run.
  m_clock.advance(1);
  engine.reload_dictionary_if_needed();
  EXPECT_NE(e.dictionary.m_dictionary.get(), first);  // the base changed: reopened
  EXPECT_EQ(e.dictionary.m_dictionary_write_time, file_write_time(e.dictionary.m_dictionary_path));
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"你好");
}

TEST_F(DictionaryFiles, ATouchedUserFileReloadsUserDataAndKeepsTheProvider) {
  write_base(dv_simplified);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  // The test wrote only the base file, so the user file must have been created when the dictionary
  // was opened.
  ASSERT_TRUE(fs::exists(fs::path(u8(e.dictionary.m_user_dictionary_path))));
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  const TkxDateTime old_user_time = e.dictionary.m_user_dictionary_write_time;

  // While a learning batch is open the reload is refused and retried later.
  provider->begin_learning_batch();
  e.lookup_caches.m_build_lookup_cache[u"#exact#nihao"] = {};
  set_mtime(e.dictionary.m_user_dictionary_path, 30);
  // No check has been made before this one, so it is due at once; what stops the reload is the
  // open batch and not the interval.
  engine.reload_dictionary_if_needed();
  // The old time stays recorded, so the next check still sees a difference. Storing the new time
  // here would lose the change for good.
  EXPECT_EQ(e.dictionary.m_user_dictionary_write_time, old_user_time);
  EXPECT_FALSE(e.lookup_caches.m_build_lookup_cache.empty());

  provider->commit_learning_batch();
  m_clock.advance(1500);
  engine.reload_dictionary_if_needed();
  // A changed user file is read again inside the same provider, whereas a changed base file
  // replaces the provider. The lookup cache has to go in both cases.
  EXPECT_EQ(e.dictionary.m_dictionary.get(), provider);
  EXPECT_EQ(e.dictionary.m_user_dictionary_write_time, file_write_time(e.dictionary.m_user_dictionary_path));
  EXPECT_NE(e.dictionary.m_user_dictionary_write_time, old_user_time);
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
}

// A check asked for now looks at the files whenever the last check was: a
// benchmark that clears the user dictionary between clauses has it reopened
// there, not in the next clause's keys.
TEST_F(DictionaryFiles, ACheckAskedForNowLooksWithinTheInterval) {
  write_base(dv_simplified);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  engine.reload_dictionary_if_needed();
  const TkxDateTime old_user_time = e.dictionary.m_user_dictionary_write_time;

  set_mtime(e.dictionary.m_user_dictionary_path, 30);
  // Only 10 ms after the first check, so the ordinary call does not look at the files, while the
  // call for an immediate check below does so at the same tick.
  m_clock.advance(10);
  engine.reload_dictionary_if_needed();
  EXPECT_EQ(e.dictionary.m_user_dictionary_write_time, old_user_time);  // too soon

  engine.reload_dictionary_now();
  EXPECT_EQ(e.dictionary.m_user_dictionary_write_time, file_write_time(e.dictionary.m_user_dictionary_path));
  EXPECT_NE(e.dictionary.m_user_dictionary_write_time, old_user_time);
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"你好");
}

TEST_F(DictionaryFiles, AFailedReopenKeepsTheOpenDictionaryAndRetries) {
  write_base(dv_simplified);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  TkxDictionaryProvider* provider = e.dictionary.m_dictionary.get();
  const TkxDateTime old_time = e.dictionary.m_dictionary_write_time;
  const std::string failure = "[ERROR] dictionary reopen after a change failed, the open dictionary stays in use: " +
                              u8(e.dictionary.m_dictionary_path) + "\r\n";
  const std::size_t before = count_log_lines_with(failure);

  fs::remove(fs::path(u8(e.dictionary.m_dictionary_path)));  // being replaced
  // A missing file has the time 0, which differs from the recorded one, so the check tries to
  // reopen it and fails.
  engine.reload_dictionary_if_needed();
  EXPECT_EQ(e.dictionary.m_dictionary.get(), provider);
  // Keeping the old time and path makes the file look changed at every later check, and this is
  // what drives the retry.
  EXPECT_EQ(e.dictionary.m_dictionary_write_time, old_time);
  EXPECT_EQ(e.dictionary.m_dictionary_path, base_dictionary_path_simplified());
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"你好");
  EXPECT_EQ(count_log_lines_with(failure), before + 1);

  m_clock.advance(1500);
  engine.reload_dictionary_if_needed();  // tried again, logged once
  EXPECT_EQ(e.dictionary.m_dictionary.get(), provider);
  // The file is still missing, so its time is 0 as at the first failure and nothing more is
  // logged. This is also why the value for no failure is -1: with 0 the first failure on a missing
  // file would seem already reported.
  EXPECT_EQ(count_log_lines_with(failure), before + 1);

  write_base(dv_simplified);  // the new file is in place
  m_clock.advance(1500);
  engine.reload_dictionary_if_needed();
  EXPECT_NE(e.dictionary.m_dictionary.get(), provider);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"你好");
  EXPECT_EQ(e.dictionary.m_dictionary_write_time, file_write_time(e.dictionary.m_dictionary_path));
}

TEST_F(DictionaryFiles, AVariantSwitchReusesTheParkedProvider) {
  write_base(dv_simplified);
  write_base(dv_traditional);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  ASSERT_NE(sqlite(e.dictionary.m_dictionary), nullptr);
  TkxDictionaryProvider* simplified = e.dictionary.m_dictionary.get();

  TkxEngineConfig config = engine.config();
  config.dictionary_variant = dv_traditional;
  engine.update_config(config);
  EXPECT_EQ(e.dictionary.m_cached_dictionary_simplified.get(), simplified);
  EXPECT_EQ(e.dictionary.m_dictionary_path, base_dictionary_path_traditional());
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"妳好");
  TkxDictionaryProvider* traditional = e.dictionary.m_dictionary.get();

  config.dictionary_variant = dv_simplified;
  engine.update_config(config);
  EXPECT_EQ(e.dictionary.m_dictionary.get(), simplified);
  // The provider moved from the slot into use, so the slot must be empty; the two never own the
  // same object. The traditional provider took its own slot in the same switch.
  EXPECT_EQ(e.dictionary.m_cached_dictionary_simplified, nullptr);
  EXPECT_EQ(e.dictionary.m_cached_dictionary_traditional.get(), traditional);
  EXPECT_EQ(e.dictionary.m_dictionary_path, base_dictionary_path_simplified());
}

TEST_F(DictionaryFiles, AProviderOnOtherFilesIsNotParked) {
  write_base(dv_simplified);
  write_base(dv_traditional);
  // A third spelling for the same key, so that a lookup shows whether this file or the standard
  // one is open.
  const std::u16string other_base = m_fixture.write_base({{{u"nihao", u"尼好", 900}}}, u"other.db");
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true,
                   std::make_unique<TkxSqliteDictionary>(other_base, m_fixture.user_path(), false));
  TkxEngineState& e = engine_state(engine);
  ASSERT_TRUE(sqlite(e.dictionary.m_dictionary)->open());
  TkxEngineConfig config = engine.config();
  config.dictionary_variant = dv_traditional;
  engine.update_config(config);
  // Parking it would be wrong, because the switch back would then bring up 尼好 from this file
  // instead of opening the standard dictionary.
  EXPECT_EQ(e.dictionary.m_cached_dictionary_simplified, nullptr);
  config.dictionary_variant = dv_simplified;
  engine.update_config(config);
  EXPECT_EQ(first_text(e.dictionary.m_dictionary.get(), u"nihao"), u"你好");  // opened on the standard file
}

TEST_F(DictionaryFiles, PrewarmingParksAProviderOfTheOtherVariant) {
  write_base(dv_simplified);
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  engine.prewarm_dictionary_caches();
  // Prewarming parks nothing when the file is absent. A fallback in the slot would be taken at the
  // next variant switch, even if the real dictionary had arrived by then.
  EXPECT_EQ(e.dictionary.m_cached_dictionary_traditional, nullptr);  // no traditional file

  write_base(dv_traditional);
  engine.prewarm_dictionary_caches();
  ASSERT_NE(sqlite(e.dictionary.m_cached_dictionary_traditional), nullptr);
  TkxDictionaryProvider* warm = e.dictionary.m_cached_dictionary_traditional.get();
  EXPECT_EQ(sqlite(e.dictionary.m_cached_dictionary_traditional)->store().m_base_db_path,
            base_dictionary_path_traditional());
  engine.prewarm_dictionary_caches();  // the slot is taken: kept
  EXPECT_EQ(e.dictionary.m_cached_dictionary_traditional.get(), warm);

  TkxEngineConfig config = engine.config();
  config.dictionary_variant = dv_traditional;
  engine.update_config(config);
  // The switch uses the object that was warmed rather than opening the file a second time, and it
  // empties the slot.
  EXPECT_EQ(e.dictionary.m_dictionary.get(), warm);
  EXPECT_EQ(e.dictionary.m_cached_dictionary_traditional, nullptr);
}

TEST_F(DictionaryFiles, NewFuzzyRulesRebuildTheListUnlessTheVariantChangesToo) {
  auto owned = std::make_unique<TkxRecordingProvider>();
  owned->m_lookup[u"nihao"] = {testing::fake_candidate(u"你好", 900)};
  owned->answer_listed_words_exactly();
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true, std::move(owned));
  TkxEngineState& e = engine_state(engine);
  e.composition.m_composition_text = u"nihao";
  e.composition.m_composition_display_text = u"nihao";
  e.candidates.m_candidates = {testing::fake_candidate(u"旧的", 1)};
  e.paging.m_page_index = 3;

  TkxEngineConfig config = engine.config();
  config.fuzzy_pinyin_enabled = true;
  config.fuzzy_pinyin_rules.include(fpr_z_zh);
  // Changed in the same update as the fuzzy rules, which on their own would rebuild the list.
  config.dictionary_variant = dv_traditional;
  engine.update_config(config);
  ASSERT_EQ(e.candidates.m_candidates.size(), 1u);
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"旧的");  // the variant change leaves the list to the next key

  // The variant switch replaced the recording provider, so a new one with known words is installed
  // before the next step.
  engine.set_dictionary_provider(std::make_unique<TkxRecordingProvider>());
  auto* fresh = static_cast<TkxRecordingProvider*>(e.dictionary.m_dictionary.get());
  fresh->m_lookup[u"nihao"] = {testing::fake_candidate(u"妳好", 9)};
  fresh->answer_listed_words_exactly();
  // The variant is already traditional from the update before, so only the rules differ now and
  // the list is rebuilt at once from the new provider.
  config.fuzzy_pinyin_rules.include(fpr_c_ch);
  engine.update_config(config);
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"妳好");
  EXPECT_EQ(e.paging.m_page_index, 0);
}

TEST_F(DictionaryFiles, AVariantSwitchWrapsAndUnwrapsTheModels) {
  TkxEngine engine(candidate_pipeline(), default_engine_config(), false, true);
  TkxEngineState& e = engine_state(engine);
  auto repair = std::make_shared<RecordingRepair>();
  auto lm = std::make_shared<SilentCharLm>();
  engine.set_long_local_repair(repair);
  engine.set_char_lm(lm, true, false);
  TkxEngineConfig config = engine.config();
  config.dictionary_variant = dv_traditional;
  engine.update_config(config);
  EXPECT_NE(std::dynamic_pointer_cast<TkxTraditionalLongRepair>(e.models.m_long_local_repair), nullptr);
  // The bare model is kept beside the wrapper, so a later switch can start from it again instead
  // of wrapping a wrapper.
  EXPECT_EQ(e.models.m_long_local_repair_model, repair);
  EXPECT_EQ(e.models.m_char_lm_model, lm);
  EXPECT_TRUE(e.models.m_char_lm_long_enabled);
  EXPECT_FALSE(e.models.m_char_lm_short_enabled);

  config.dictionary_variant = dv_simplified;
  engine.update_config(config);
  // Back in simplified script the passes hold the original object itself, not a wrapped one.
  EXPECT_EQ(e.models.m_long_local_repair, repair);
}

}  // namespace
}  // namespace kx
