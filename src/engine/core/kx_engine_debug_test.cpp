/*
 * Tests the engine's debug surface through its public calls and through its internal state. A
 * typical case builds a host or pinned engine over a fake provider, writes state fields directly
 * or drives a lookup, then reads the result back through a debug getter or from the same state.
 * The cases go from the text lines describing the last lookup and the dictionary, through the
 * switches and search overrides, the captures recorded for a target text and the getters that copy
 * state out, to drivers that run a single engine step. Captures depend on order: capture must be
 * on and a target set before edges are recorded, and setting a target or starting a lookup clears
 * earlier target results.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "common/kx_text.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_debug.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "engine/core/testing/kx_idle_pending_commit.h"

namespace kx {
namespace {

using testing::idle_pending_commit;
using testing::TkxHostDriver;
using testing::TkxRecordingProvider;
using testing::word;

// Leaves the other settings at their defaults, so a difference between two hosts built this way
// comes from debug mode alone.
TkxEngineConfig config_with_debug(bool debug_mode) {
  TkxEngineConfig config;
  config.debug_mode = debug_mode;
  return config;
}

// An omitted path_text stays empty. The pool scoring test relies on this, because a completion
// without a path must not be asked for a transition bonus.
TkxOneKeyCompletion completion(const std::u16string& text, const std::u16string& full_pinyin,
                               const std::u16string& path_text = {}) {
  TkxOneKeyCompletion c = testing::completion_item(text, full_pinyin, 0, okcs_none);
  c.path_text = path_text;
  return c;
}

// Answers one-key completions and character-LM scores from tables; a score
// kind can be made to fail. Every scoring call is recorded with its context.
class TkxCompletionProvider final : public TkxRecordingProvider {
 public:
  std::map<std::u16string, TkxOneKeyCompletionList> completions;
  std::map<std::u16string, TkxOneKeyCompletionList> extras;
  // A text missing from this table scores -999 before the kind offset, which makes an unexpected
  // query stand out from the small negative scores the tests list.
  std::map<std::u16string, std::int32_t> text_scores;  // kind 0; suffix and reverse derive from it
  bool fail_suffix = false;
  bool fail_continuation = false;
  // Filled before the failure flag is looked at, so a call that is made to fail still leaves its
  // context here.
  std::vector<std::u16string> continuation_contexts;
  // Holds one entry per bonus request, the query key and the path in UTF-8 with a space between
  // them, so a test can check both the arguments and the number of calls.
  std::vector<std::string> transition_calls;
  std::int32_t lookups = 0;

  // Counts the call and then hands over to the recording base, so a test can prove that an
  // operation ran no dictionary lookup at all.
  bool lookup(const std::u16string& pinyin, TkxCandidateList& results) override {
    ++lookups;
    return TkxRecordingProvider::lookup(pinyin, results);
  }
  bool lookup_one_key_completions(const std::u16string& prefix, TkxOneKeyCompletionList& results) override {
    return testing::answer_from(completions, prefix, results);
  }
  bool lookup_one_key_completion_extras(const std::u16string& prefix, TkxOneKeyCompletionList& results) override {
    return testing::answer_from(extras, prefix, results);
  }
  bool get_char_lm_text_scores(const StringArray& texts, IntArray& scores) override { return score(texts, scores, 0); }
  bool get_char_lm_suffix_scores(const StringArray& texts, IntArray& scores) override {
    // The flag short-circuits the scoring, so a failing call returns false and leaves the caller's
    // array as it was. The engine has to supply its own values in that case.
    return !fail_suffix && score(texts, scores, 1);
  }
  bool get_char_reverse_lm_suffix_scores(const StringArray& texts, IntArray& scores) override {
    return score(texts, scores, 5);
  }
  bool get_char_lm_continuation_scores(const std::u16string& left_context, const StringArray& texts,
                                       IntArray& scores) override {
    continuation_contexts.push_back(left_context);
    return !fail_continuation && score(texts, scores, 2);
  }
  std::int32_t get_lm_transition_bonus(const std::u16string& query_key, const std::u16string& path) override {
    transition_calls.push_back(u8(query_key) + " " + u8(path));
    // A constant makes the result easy to read: 40 in a path slot means the engine asked for the
    // bonus, and 0 means it did not.
    return 40;
  }

 private:
  // Produces one score per text, in the order given, by subtracting the kind from the table value.
  // The offsets 0, 1, 2 and 5 show which method supplied a number: a text listed at -100 gives
  // -100 as a full text, -101 as a suffix, -102 as a continuation and -105 in reverse.
  bool score(const StringArray& texts, IntArray& scores, std::int32_t kind) {
    scores.clear();
    for (const std::u16string& t : texts) {
      auto it = text_scores.find(t);
      scores.push_back((it == text_scores.end() ? -999 : it->second) - kind);
    }
    return true;
  }
};

// Pins the engine to the shared candidate pipeline with the completion provider above, and gives
// the tests the engine, its state and the provider, so scores can be set and calls inspected
// around a driver.
struct TkxCompletionFixture : testing::TkxPinnedEngine<TkxCompletionProvider> {
  TkxCompletionFixture() : TkxPinnedEngine(candidate_pipeline()) {}
};

// --- Information lines --------------------------------------------------------------

TEST(EngineDebugLines, AreEmptyBeforeAnyLookup) {
  for (bool debug_mode : {false, true}) {
    TkxHostDriver host(config_with_debug(debug_mode));
    EXPECT_TRUE(host.engine->get_lookup_perf_info().empty());
    EXPECT_TRUE(host.engine->get_lookup_debug_info().empty());
  }
}

TEST(EngineDebugLines, ALookupReportsItsKeySyllablesAndTiming) {
  TkxHostDriver host(config_with_debug(false));
  host.dict->m_lookup[u"nihao"] = {word(u"你好", 900)};
  host.type(u"nihao");
  const std::u16string perf = host.engine->get_lookup_perf_info();
  // rfind with start 0 matches only at the very beginning, so this is a prefix test. The timing
  // figures change from run to run, so only the text before them and the closing bracket are
  // checked.
  EXPECT_EQ(perf.rfind(u"query=[nihao] syll=2 perf=[", 0), 0u) << u8(perf);
  EXPECT_EQ(perf.back(), u']');
  EXPECT_EQ(host.engine->get_lookup_debug_info(), u"query=[nihao]");
}

// Fills every note by hand and leaves debug mode off. The debug line drops them all, while the
// perf line still reports the syllable count and the timing, which do not depend on the mode.
TEST(EngineDebugLines, OutsideDebugModeTheDebugLineHoldsOnlyTheQuery) {
  TkxHostDriver host(config_with_debug(false));
  TkxEngineState& e = host.state();
  e.last_lookup.m_last_lookup_key = u"nihao";
  e.last_lookup.m_last_lookup_syllable_count = 2;
  e.left_context.m_left_context = u"我说";
  e.last_lookup.m_last_lookup_debug_extra = u"multi=1";
  e.short_phrase.m_short_phrase_debug = u"short=1";
  e.raw_input.m_raw_input_debug = u"[english state=none]";
  e.last_lookup.m_last_lookup_timing_info = u"perf=[lk=0]";
  EXPECT_EQ(host.engine->get_lookup_debug_info(), u"query=[nihao]");
  EXPECT_EQ(host.engine->get_lookup_perf_info(), u"query=[nihao] syll=2 perf=[lk=0]");
}

TEST(EngineDebugLines, DebugModeAddsEveryNoteInOrderWithoutQuotes) {
  TkxHostDriver host(config_with_debug(true));
  TkxEngineState& e = host.state();
  e.last_lookup.m_last_lookup_key = u"nihao";
  // A key recorded as normalized from another spelling changes the label from query to query_norm
  // and shows both, as typed->looked up.
  e.last_lookup.m_last_lookup_normalized_from = u"nihoa";
  e.last_lookup.m_last_lookup_syllable_count = 2;
  // The blanks around the context show that it is trimmed before it goes into ctx=[...].
  e.left_context.m_left_context = u"  他说： ";
  e.last_lookup.m_last_lookup_debug_extra = u"multi=1 seg=0";
  e.short_phrase.m_short_phrase_debug = u"short=\"你好\"";
  e.last_lookup.m_split_particle_debug = u"particle=0";
  e.raw_input.m_raw_input_debug = u"[english state=none]";
  e.last_lookup.m_last_lookup_timing_info = u"perf=[lk=3 total=5]";
  EXPECT_EQ(host.engine->get_lookup_debug_info(),
            u"query_norm=[nihoa->nihao] syll=2 ctx=[他说：] multi=1 seg=0 short=你好 particle=0 "
            u"[english state=none] perf=[lk=3 total=5]");
  // The perf line keeps its short form in debug mode too: query, syllable count and timing,
  // without the context or the other notes.
  EXPECT_EQ(host.engine->get_lookup_perf_info(), u"query_norm=[nihoa->nihao] syll=2 perf=[lk=3 total=5]");

  // Empty notes leave no gaps.
  e.last_lookup.m_last_lookup_syllable_count = 0;
  e.left_context.m_left_context = u"   ";
  e.last_lookup.m_last_lookup_debug_extra.clear();
  e.short_phrase.m_short_phrase_debug.clear();
  // A note made only of a quote becomes empty once quotes are stripped. It must then be skipped
  // like a cleared note, or a stray space would be left in the line.
  e.last_lookup.m_split_particle_debug = u"\"";
  e.raw_input.m_raw_input_debug.clear();
  e.last_lookup.m_last_lookup_timing_info.clear();
  EXPECT_EQ(host.engine->get_lookup_debug_info(), u"query_norm=[nihoa->nihao]");
}

TEST(EngineDebugLines, JoiningDropsEveryQuote) {
  // Quotes are removed inside an item as well as around it, while inner spaces stay, so a="b c"
  // becomes a=b c. The items are then joined by single spaces.
  EXPECT_EQ(join_debug_info_items({u"a=\"b c\"", u"\"d\"", u"e"}), u"a=b c d e");
  // Emptiness is judged after the quotes are gone: the first item vanishes and x comes out without
  // a leading space.
  EXPECT_EQ(join_debug_info_items({u"\"", u"x"}), u"x");
  EXPECT_EQ(join_debug_info_items({}), u"");
}

TEST(EngineDebugLines, TheDictionaryLineOfTheFallbackAndOfNoProvider) {
  TkxEngine memory(candidate_pipeline(), config_with_debug(false), false, true,
                   std::make_unique<TkxInMemoryDictionary>());
  const std::u16string line = memory.get_dictionary_debug_info();
  // The expected path is computed from the engine's own state, so the test does not depend on
  // where dictionaries live on the machine running it.
  const std::u16string base = variant_base_dictionary_path(engine_state(memory));
  // The match stops right after exists=, because whether a file is present depends on the machine.
  // The same holds for the sc, tc and user entries below.
  EXPECT_EQ(
      line.rfind(
          u"provider=memory ready=0 base_ready=0 user_ready=0 variant=simplified dict_path=" + base + u" exists=", 0),
      0u)
      << u8(line);
  EXPECT_NE(line.find(u" dict_sc=" + base_dictionary_path_simplified() + u" sc_exists="), std::u16string::npos);
  EXPECT_NE(line.find(u" dict_tc=" + base_dictionary_path_traditional() + u" tc_exists="), std::u16string::npos);
  EXPECT_NE(line.find(u" user_path=" + user_dict_path() + u" user_exists="), std::u16string::npos);

  TkxEngineConfig traditional;
  traditional.dictionary_variant = dv_traditional;
  // The recording provider is neither the in-memory nor the SQLite dictionary, so the line names
  // it none. The traditional setting must still show up as the variant.
  TkxEngine none(candidate_pipeline(), traditional, false, true, std::make_unique<TkxRecordingProvider>());
  EXPECT_EQ(none.get_dictionary_debug_info().rfind(u"provider=none ready=0 base_ready=0 user_ready=0 "
                                                   u"variant=traditional dict_path=",
                                                   0),
            0u);
}

TEST(EngineDebugLines, TheDictionaryLineOfAnOpenSqliteStore) {
  TkxFixtureDictionary fx;
  // Writing the base file before the open below is what lets the line report the base as ready and
  // its path as existing.
  fx.write_base({{{u"nihao", u"你好", 900}}});
  auto sqlite = std::make_unique<TkxSqliteDictionary>(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(sqlite->open());
  // The raw pointer has to be taken before the move, since the unique_ptr is null afterwards. The
  // engine then owns the dictionary, so the pointer may be used only while the engine lives.
  TkxSqliteDictionary* store = sqlite.get();
  TkxEngine engine(candidate_pipeline(), config_with_debug(true), false, true, std::move(sqlite));
  // With a store that was opened on real fixture files, the readiness and existence flags have
  // known values, so this prefix can run on past exists=1.
  EXPECT_EQ(engine.get_dictionary_debug_info().rfind(u"provider=sqlite ready=1 base_ready=1 user_ready=1 "
                                                     u"variant=simplified dict_path=" +
                                                         fx.base_path() + u" exists=1 dict_sc=",
                                                     0),
            0u)
      << u8(engine.get_dictionary_debug_info());
  EXPECT_NE(engine.get_dictionary_debug_info().find(u" user_path=" + fx.user_path() + u" user_exists=1"),
            std::u16string::npos);

  // In debug mode the store's own hint closes the debug line.
  TkxEngineState& e = engine_state(engine);
  // Only the key and the store's hint are set, so the other notes are empty and the expected line
  // shows the hint directly after the query.
  e.last_lookup.m_last_lookup_key = u"nihao";
  store->store().m_last_lookup_debug_hint = u"hint=exact";
  EXPECT_EQ(engine.get_lookup_debug_info(), u"query=[nihao] hint=exact");
}

// --- Switches and overrides -----------------------------------------------------------

TEST(EngineDebugOverrides, WidthsLimitsAndProfilesAreClamped) {
  // Columns a and b are the two arguments of both setters. Zero or less turns an override off as
  // 0. Otherwise the beam is held to 2..64, the option limit to 2..32 and the probe limit to
  // 4..64. The prebeam is capped at 128 and never ends up below the beam: 100 and 50 give a beam
  // of 64 and a prebeam raised from 50 to 64, while 0 and 300 give no beam and a prebeam of 128.
  struct Case {
    std::int32_t a, b;
    std::int32_t beam, prebeam;
    std::int32_t option, probe;
  } cases[] = {
      {1, 1, 2, 2, 2, 4},  {100, 50, 64, 64, 32, 50}, {0, 300, 0, 128, 0, 64},
      {-5, 3, 0, 3, 0, 4}, {10, 0, 10, 0, 10, 0},     {8, 4, 8, 8, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.a) + "," + std::to_string(c.b));
    // A new host per row keeps an override from one case out of the next.
    TkxHostDriver host;
    host.engine->debug_set_long_chain_beam_widths(c.a, c.b);
    host.engine->debug_set_long_chain_option_limits(c.a, c.b);
    EXPECT_EQ(host.state().search_budget.m_debug_long_chain_beam_width, c.beam);
    EXPECT_EQ(host.state().search_budget.m_debug_long_chain_prebeam_width, c.prebeam);
    EXPECT_EQ(host.state().search_budget.m_debug_long_chain_option_limit, c.option);
    EXPECT_EQ(host.state().search_budget.m_debug_long_chain_probe_limit, c.probe);
  }

  // Profiles are held to the range -1..2, so 5 is stored as 2 and -7 as -1. Unlike the widths, -1
  // is kept as a value of its own and is not turned into 0.
  struct Profile {
    std::int32_t given, stored;
  } profiles[] = {{5, 2}, {-7, -1}, {1, 1}, {-1, -1}, {0, 0}};
  for (const Profile& p : profiles) {
    TkxHostDriver host;
    host.engine->debug_set_long_chain_ranker_profile(p.given);
    host.engine->debug_set_long_final_ranker_profile(p.given);
    EXPECT_EQ(host.state().search_budget.m_debug_long_chain_ranker_profile, p.stored) << p.given;
    EXPECT_EQ(host.state().search_budget.m_debug_long_final_ranker_profile, p.stored) << p.given;
  }
}

TEST(EngineDebugCaptures, SwitchesEmptyTheirCaptures) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  // Puts one entry into each capture so that a switch can be seen to empty its own data and leave
  // the rest. It is called again before the second switch, because the first has already emptied
  // some of them.
  auto fill = [&] {
    e.debug.m_debug_long_beam_states = {TkxLongBeamStateDebug{}};
    e.debug.m_debug_long_exact_edge_stages = {TkxLongExactEdgeStageDebug{}};
    // The index maps an edge key to its row number in the stage list. The two must be emptied
    // together, or a later edge would be merged into a row that is gone.
    e.debug.m_debug_long_exact_edge_stage_index = {{u"k", 0}};
    e.debug.m_debug_long_ranking_stages = {TkxLongRankingStageDebug{u"stage", u"a", u"b"}};
    e.completion.m_debug_long_one_key_completion_pool = {completion(u"你好", u"ni'hao")};
  };

  fill();
  // Switching on beam capture also switches on expansion, and starts from empty beam states, edge
  // stages and edge index. The ranking stages belong to another switch and keep their entry.
  host.engine->debug_enable_long_beam_state_capture(true);
  EXPECT_TRUE(e.debug.m_debug_capture_long_beam_states);
  EXPECT_TRUE(e.debug.m_debug_expand_long_beam_states);
  EXPECT_TRUE(e.debug.m_debug_long_beam_states.empty());
  EXPECT_TRUE(e.debug.m_debug_long_exact_edge_stages.empty());
  EXPECT_TRUE(e.debug.m_debug_long_exact_edge_stage_index.empty());
  EXPECT_EQ(e.debug.m_debug_long_ranking_stages.size(), 1u);

  // Expansion can be taken back on its own, and capture goes on without it.
  host.engine->debug_enable_long_beam_state_expansion(false);
  EXPECT_TRUE(e.debug.m_debug_capture_long_beam_states);
  EXPECT_FALSE(e.debug.m_debug_expand_long_beam_states);

  host.engine->debug_enable_long_final_candidate_capture(true);
  EXPECT_TRUE(e.debug.m_debug_capture_long_final_candidates);

  fill();
  host.engine->debug_enable_long_ranking_stage_capture(true);
  EXPECT_TRUE(e.debug.m_debug_capture_long_ranking_stages);
  EXPECT_TRUE(e.debug.m_debug_long_ranking_stages.empty());
  EXPECT_EQ(e.debug.m_debug_long_beam_states.size(), 1u);

  host.engine->debug_enable_long_one_key_completion_pool_capture(true);
  EXPECT_EQ(e.completion.m_debug_long_one_key_completion_pool.size(), 1u);  // switching on keeps the pool
  // Switching off is what empties the pool, so it has to be read before capture is turned off.
  host.engine->debug_enable_long_one_key_completion_pool_capture(false);
  EXPECT_FALSE(e.completion.m_debug_capture_long_one_key_completion_pool);
  EXPECT_TRUE(e.completion.m_debug_long_one_key_completion_pool.empty());
}

// Fills a sample of result fields, a flag, a score and two lists, and sets a new target over them.
// The target is stored trimmed, and the fields return to false, 0 and empty while the capture
// switch stays on.
TEST(EngineDebugCaptures, ANewTargetClearsTheResultsButKeepsTheSwitches) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  host.engine->debug_enable_long_beam_state_capture(true);
  e.debug.m_debug_target_final_state_found = true;
  e.debug.m_debug_target_chain_top_score = 77;
  e.debug.m_debug_target_full_path_budget_exhausted = true;
  e.debug.m_debug_long_chain_candidates = {TkxLongChainCandidateDebug{}};
  e.debug.m_debug_long_final_candidates = {TkxLongFinalCandidateDebug{}};
  host.engine->debug_set_target_recall_text(u"  我们去  ");
  EXPECT_EQ(e.debug.m_debug_target_recall_text, u"我们去");
  EXPECT_FALSE(e.debug.m_debug_target_final_state_found);
  EXPECT_EQ(e.debug.m_debug_target_chain_top_score, 0);
  EXPECT_FALSE(e.debug.m_debug_target_full_path_budget_exhausted);
  EXPECT_TRUE(e.debug.m_debug_long_chain_candidates.empty());
  EXPECT_TRUE(e.debug.m_debug_long_final_candidates.empty());
  EXPECT_TRUE(e.debug.m_debug_capture_long_beam_states);

  // Every lookup starts from cleared results too, and keeps the target.
  e.debug.m_debug_target_chain_top_score = 5;
  // Typing runs a real lookup, so the 5 written above must be gone afterwards although the target
  // itself was not set again.
  host.type(u"ni");
  EXPECT_EQ(e.debug.m_debug_target_chain_top_score, 0);
  EXPECT_EQ(e.debug.m_debug_target_recall_text, u"我们去");
}

TEST(EngineDebugCaptures, EachSearchKeepsTheTargetsBestFinalRankAndTheBestOverall) {
  // A plain state object is enough here. The call takes a source bit, a reference to that search's
  // own rank and the new rank, and updates the search's rank, the overall rank and the source mask
  // together.
  TkxDebugCaptureState d;
  // The chain search sees the target at rank 3, then at 5 (kept: 3), then 2.
  d.note_target_final_state(1, d.m_debug_target_chain_final_state_rank, 3);
  // A rank of 0 means the target was not seen, so the first real rank replaces it although 3 is
  // the larger number. After that a rank changes only when a smaller one arrives.
  EXPECT_TRUE(d.m_debug_target_final_state_found);
  EXPECT_EQ(d.m_debug_target_final_state_rank, 3);
  d.note_target_final_state(1, d.m_debug_target_chain_final_state_rank, 5);
  EXPECT_EQ(d.m_debug_target_chain_final_state_rank, 3);
  d.note_target_final_state(1, d.m_debug_target_chain_final_state_rank, 2);
  EXPECT_EQ(d.m_debug_target_chain_final_state_rank, 2);
  EXPECT_EQ(d.m_debug_target_final_state_rank, 2);
  // A later search at a worse rank keeps its own rank, not the overall one.
  d.note_target_final_state(8, d.m_debug_target_oracle_final_state_rank, 4);
  EXPECT_EQ(d.m_debug_target_oracle_final_state_rank, 4);
  EXPECT_EQ(d.m_debug_target_final_state_rank, 2);
  // A better one moves the overall rank.
  d.note_target_final_state(16, d.m_debug_target_full_final_state_rank, 1);
  EXPECT_EQ(d.m_debug_target_full_final_state_rank, 1);
  EXPECT_EQ(d.m_debug_target_final_state_rank, 1);
  // Source bits accumulate whether or not the rank improved: the search with bit 8 came in at a
  // worse rank and still counts, giving 25.
  EXPECT_EQ(d.m_debug_target_final_state_source_mask, 1 | 8 | 16);
  // A search that never reported keeps 0, which must not be read as the best rank.
  EXPECT_EQ(d.m_debug_target_light_final_state_rank, 0);
}

TEST(EngineDebugCaptures, TargetPrefixIgnoresAsciiCase) {
  TkxHostDriver host;
  // The target is compared after trimming the text and ignoring ASCII case. The whole target
  // counts as its own prefix, while a longer text, a later part of the target or a blank one does
  // not.
  host.state().debug.m_debug_target_recall_text = u"Wifi密码";
  struct Case {
    const char16_t* text;
    bool prefix;
  } cases[] = {{u"wifi", true},        {u" WIFI密 ", true}, {u"Wifi密码", true},
               {u"Wifi密码呢", false}, {u"密码", false},    {u"  ", false}};
  for (const Case& c : cases) EXPECT_EQ(is_debug_target_prefix(host.state(), c.text), c.prefix) << u8(c.text);
  host.state().debug.m_debug_target_recall_text.clear();
  // With no target set nothing is a prefix, so callers need no separate check for an empty target.
  EXPECT_FALSE(is_debug_target_prefix(host.state(), u"w"));
}

// The defaults describe a valid edge, two characters at position 0 with rank 1 and stage 1, so a
// case needs to spell out only what differs. The members are filled by position in the braces
// below, so their order must not change.
struct TkxEdgeArgs {
  std::int32_t position = 0;
  std::u16string text = u"我们";
  std::int32_t chunk_units = 2;
  std::int32_t exact_rank = 1;
  std::int32_t stage_mask = 1;
};

// Passes four consecutive numbers, from which a mixed-up field can be told at once. A weight of
// 100 must come back as raw weight 100, top weight 101, effective score 102 and edge score 103.
// The key women and its two syllables are the same for all edges, so rows differ only by position
// and text.
void record(TkxEngineState& e, const TkxEdgeArgs& a, std::int32_t weight = 100, bool user = false) {
  record_debug_exact_edge_stage(e, a.position, 2, u"women", a.text, a.chunk_units, a.exact_rank, weight, weight + 1,
                                weight + 2, weight + 3, user, false, a.stage_mask);
}

TEST(EngineDebugCaptures, ExactEdgesNeedCaptureATargetAndAValidEdge) {
  // The first row is the valid edge, and each later one breaks a single condition, so a failing
  // row names the check that is missing. An edge that fails a condition is dropped without leaving
  // a row.
  struct Case {
    const char* name;
    bool capture;
    const char16_t* target;
    TkxEdgeArgs args;
    bool recorded;
  } cases[] = {
      {"valid", true, u"我们去", {}, true},
      {"capture off", false, u"我们去", {}, false},
      {"no target", true, u"", {}, false},
      {"negative position", true, u"我们去", {-1, u"我们", 2, 1, 1}, false},
      {"no units", true, u"我们去", {0, u"我们", 0, 1, 1}, false},
      {"no rank", true, u"我们去", {0, u"我们", 2, 0, 1}, false},
      {"no stage", true, u"我们去", {0, u"我们", 2, 1, 0}, false},
      {"blank text", true, u"我们去", {0, u"  ", 2, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TkxHostDriver host;
    // Capture is set before the target here, and the edge is recorded last, because both must be
    // in place when it arrives.
    host.engine->debug_enable_long_beam_state_capture(c.capture);
    host.engine->debug_set_target_recall_text(c.target);
    record(host.state(), c.args);
    EXPECT_EQ(host.engine->get_debug_long_exact_edge_stages().size(), c.recorded ? 1u : 0u);
  }
}

TEST(EngineDebugCaptures, ARepeatedEdgeMergesIntoItsRow) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  host.engine->debug_enable_long_beam_state_capture(true);
  host.engine->debug_set_target_recall_text(u"我们去公园");

  // Position and unit count are measured in characters of the target. The padded text is stored
  // trimmed, which is why the later calls with the bare text find this row instead of adding a
  // fifth.
  record(e, {0, u" 我们 ", 2, 3, 1}, 100);
  record(e, {2, u"去", 1, 1, 2}, 50);      // on the target at 2
  record(e, {1, u"去", 1, 1, 2}, 50);      // not on the target at 1
  record(e, {3, u"公园啊", 3, 1, 1}, 50);  // runs past the target's end
  ASSERT_EQ(e.debug.m_debug_long_exact_edge_stages.size(), 4u);
  // This is a copy, so the checks on it describe the row as first recorded, whatever the later
  // calls merge into the list.
  const TkxLongExactEdgeStageDebug first = e.debug.m_debug_long_exact_edge_stages[0];
  EXPECT_EQ(first.text, u"我们");
  EXPECT_TRUE(first.target);
  EXPECT_EQ(first.query_key, u"women");
  EXPECT_EQ(first.input_syllable_count, 2);
  EXPECT_EQ(first.edge_score, 103);
  EXPECT_TRUE(e.debug.m_debug_long_exact_edge_stages[1].target);
  EXPECT_FALSE(e.debug.m_debug_long_exact_edge_stages[2].target);
  EXPECT_FALSE(e.debug.m_debug_long_exact_edge_stages[3].target);

  // A worse rank only adds its stages and flags.
  record(e, {0, u"我们", 2, 5, 4}, 999, true);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages.size(), 4u);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].stage_mask, 5);
  EXPECT_TRUE(e.debug.m_debug_long_exact_edge_stages[0].source_user);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].exact_rank, 3);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].raw_weight, 100);

  // A better rank takes the new weights as well.
  record(e, {0, u"我们", 2, 2, 8}, 300);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].stage_mask, 13);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].exact_rank, 2);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].raw_weight, 300);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].top_weight, 301);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].effective_score, 302);
  EXPECT_EQ(e.debug.m_debug_long_exact_edge_stages[0].edge_score, 303);
  EXPECT_TRUE(e.debug.m_debug_long_exact_edge_stages[0].source_user);
}

TEST(EngineDebugCaptures, TheFinalPathMarksTheEdgesItCovers) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  host.engine->debug_enable_long_beam_state_capture(true);
  host.engine->debug_set_target_recall_text(u"我们去公园");
  record(e, {0, u"我们", 2, 1, 1});
  record(e, {2, u"去", 1, 1, 2 | 4});
  record(e, {3, u"公园", 2, 1, 1});
  // This edge starts at a position the path does reach, but with a different text. It checks that
  // a mark needs both to match.
  record(e, {2, u"去公", 2, 1, 1});

  mark_debug_exact_edge_path(e, u"我们\u0003 去 \u0003\u0003公园");
  const auto& rows = e.debug.m_debug_long_exact_edge_stages;
  // The final path is the bit of value 8, above the search's stages 1, 2 and 4.
  EXPECT_EQ(kx_debug_edge_on_final_path, 8);
  // The mark is added to the stages already recorded and does not replace them.
  EXPECT_EQ(rows[0].stage_mask, 1 | 8);
  EXPECT_EQ(rows[1].stage_mask, 2 | 4 | 8);
  EXPECT_EQ(rows[2].stage_mask, 1 | 8);
  EXPECT_EQ(rows[3].stage_mask, 1);

  // Without capture nothing is marked.
  TkxHostDriver off;
  off.engine->debug_enable_long_beam_state_capture(true);
  off.engine->debug_set_target_recall_text(u"我们");
  record(off.state(), {0, u"我们", 2, 1, 1});
  // Writing the flag directly leaves the recorded row in place, so its mask can still be read
  // afterwards. It stays 1, without the bit of value 8.
  off.state().debug.m_debug_capture_long_beam_states = false;
  mark_debug_exact_edge_path(off.state(), u"我们");
  EXPECT_EQ(off.state().debug.m_debug_long_exact_edge_stages[0].stage_mask, 1);
}

// --- Read-back ----------------------------------------------------------------------------

TEST(EngineDebugReadBack, TargetRecallRanksCompleteCandidatesOnly) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  // The first entry still has pinyin left over (ma), so it is partial, and the second is blank.
  // Neither counts as complete, which leaves three of the five. The last two both match the target
  // when blanks and ASCII case are ignored, so the first of them must win.
  e.candidates.m_candidates = {word(u"WiFi密", 900, u"ma"), word(u"  ", 890), word(u"我们", 880),
                               word(u" wifi密码 ", 870), word(u"WIFI密码", 860)};
  // Runs parallel to the candidate list. Index 3 belongs to the expected match, so its path is the
  // one to be returned.
  e.segment_paths.m_candidate_segment_paths = {u"", u"", u"我们", u"wifi\u0003密码", u""};
  e.last_lookup.m_last_lookup_syllable_count = 4;
  e.debug.m_debug_target_chain_beam_syllable = 3;
  e.debug.m_debug_target_chain_build_accepted = true;

  const TkxTargetRecallDebug r = host.engine->get_debug_target_recall(u" WiFi密码");
  EXPECT_TRUE(r.found);
  // Ranks count from 1. The match is the fourth entry of the full list, but only the second among
  // the complete ones, after 我们.
  EXPECT_EQ(r.raw_rank, 4);
  EXPECT_EQ(r.complete_rank, 2);
  EXPECT_EQ(r.raw_candidate_count, 5);
  EXPECT_EQ(r.complete_candidate_count, 3);
  EXPECT_EQ(r.score, 870);
  EXPECT_EQ(r.segment_path, u"wifi\u0003密码");
  EXPECT_EQ(r.input_syllable_count, 4);
  EXPECT_EQ(r.chain_beam_syllable, 3);
  EXPECT_TRUE(r.chain_build_accepted);

  // The partial spells the target's start but is never a match.
  const TkxTargetRecallDebug partial = host.engine->get_debug_target_recall(u"WiFi密");
  EXPECT_FALSE(partial.found);
  EXPECT_EQ(partial.raw_rank, 0);
  EXPECT_EQ(partial.complete_candidate_count, 3);
}

TEST(EngineDebugReadBack, CandidateSegmentPathsFollowTheVisibleRows) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  e.candidates.m_candidates = {word(u"甲", 3), word(u"乙", 2), word(u"丙", 1)};
  e.segment_paths.m_candidate_segment_paths = {u"甲", u"乙", u"丙"};
  // Maps a visible row to its candidate, with -1 for a row that has none. Row 0 leads to candidate
  // 2 and so to 丙, and row 1 gives an empty path. Index 2 lies past this cache and is taken as a
  // candidate index itself, which again gives 丙. Index 3 is outside both lists.
  e.visible.m_visible_candidate_source_indices_cache = {2, -1};
  struct Case {
    std::int32_t index;
    const char16_t* path;
  } cases[] = {{0, u"丙"}, {1, u""}, {2, u"丙"}, {3, u""}, {-1, u""}};
  for (const Case& c : cases) EXPECT_EQ(host.engine->get_debug_candidate_segment_path(c.index), c.path) << c.index;
}

TEST(EngineDebugReadBack, PhraseContextPairsAreReadUnderTrimmedTexts) {
  TkxHostDriver host;
  host.state().session.m_phrase_context_pairs[u"今天\u0001天气"] = 3;
  EXPECT_EQ(host.engine->get_debug_phrase_context_pair_count(u" 今天 ", u"天气 "), 3);
  EXPECT_EQ(host.engine->get_debug_phrase_context_pair_count(u"今天", u"天"), 0);
  EXPECT_EQ(host.engine->get_debug_phrase_context_pair_count(u"  ", u"天气"), 0);
  EXPECT_EQ(host.engine->get_debug_phrase_context_pair_count(u"今天", u""), 0);
}

TEST(EngineDebugReadBack, CopiesReportWhetherTheyHoldAnything) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  // The outputs start with stale values on purpose: a getter with nothing to report must overwrite
  // them as well as return false, or a caller could take old data for a result.
  TkxCandidateList candidates{word(u"旧", 1)};
  TkxOneKeyCompletionList pool{completion(u"旧", u"jiu")};
  TkxOneKeyCompletion lexical = completion(u"旧", u"jiu");
  std::u16string pinyin = u"x", baseline = u"x", promoted = u"x", listed = u"x";
  std::int32_t lead = 9;
  EXPECT_FALSE(host.engine->debug_get_ranked_candidates(candidates));
  EXPECT_TRUE(candidates.empty());
  EXPECT_FALSE(host.engine->debug_get_long_one_key_completion_pool(pool));
  EXPECT_TRUE(pool.empty());
  // The lexical completion is copied out even when its text is blank. Only the return value says
  // that it is not usable.
  e.completion.m_debug_lexical_one_key_completion.text = u"  ";
  EXPECT_FALSE(host.engine->debug_get_lexical_one_key_completion(lexical));
  EXPECT_EQ(lexical.text, u"  ");
  EXPECT_FALSE(host.engine->get_debug_short_promotion(pinyin, baseline, promoted, listed, lead));
  EXPECT_TRUE(promoted.empty());
  EXPECT_EQ(lead, 0);

  // From here on every source holds something, and the same getters must return true with the
  // stored values in the matching outputs.
  e.candidates.m_candidates = {word(u"你好", 900)};
  e.completion.m_debug_long_one_key_completion_pool = {completion(u"你好吗", u"ni'hao'ma")};
  e.completion.m_debug_lexical_one_key_completion = completion(u"你好", u"ni'hao");
  e.last_lookup.m_debug_short_promotion_pinyin = u"nihao";
  e.last_lookup.m_debug_short_promotion_baseline = u"拟好";
  e.last_lookup.m_debug_short_promotion_text = u"你好";
  e.last_lookup.m_debug_short_promotion_candidates = u"你好|拟好";
  e.last_lookup.m_debug_short_promotion_lead = 120;
  e.session.m_last_output_commit_text = u"你好";
  e.confirmed.m_last_debug_commit_segment_path = u"你\u0003好";
  e.pending_commit.m_pending_commit_segment_path = u"你好";
  e.long_search.m_runtime_long_retained_exact_edges = {
      TkxLongRetainedExactEdge{.position = 0, .chunk_units = 2, .query_key = u"nihao", .text = u"你好"}};
  e.debug.m_debug_long_ranking_stages = {TkxLongRankingStageDebug{u"final", u"你好", u"拟好"}};

  EXPECT_TRUE(host.engine->debug_get_ranked_candidates(candidates));
  EXPECT_EQ(candidates[0].text, u"你好");
  EXPECT_TRUE(host.engine->debug_get_long_one_key_completion_pool(pool));
  EXPECT_EQ(pool[0].text, u"你好吗");
  EXPECT_TRUE(host.engine->debug_get_lexical_one_key_completion(lexical));
  EXPECT_EQ(lexical.full_pinyin, u"ni'hao");
  EXPECT_TRUE(host.engine->get_debug_short_promotion(pinyin, baseline, promoted, listed, lead));
  EXPECT_EQ(pinyin, u"nihao");
  EXPECT_EQ(baseline, u"拟好");
  EXPECT_EQ(promoted, u"你好");
  EXPECT_EQ(listed, u"你好|拟好");
  EXPECT_EQ(lead, 120);
  EXPECT_EQ(host.engine->get_debug_last_output_commit_text(), u"你好");
  EXPECT_EQ(host.engine->get_debug_last_commit_segment_path(), u"你\u0003好");
  EXPECT_EQ(host.engine->get_debug_pending_commit_segment_path(), u"你好");
  ASSERT_EQ(host.engine->get_debug_long_retained_exact_edges().size(), 1u);
  EXPECT_EQ(host.engine->get_debug_long_retained_exact_edges()[0].text, u"你好");
  ASSERT_EQ(host.engine->get_debug_long_ranking_stages().size(), 1u);
  EXPECT_EQ(host.engine->get_debug_long_ranking_stages()[0].top2_text, u"拟好");
}

// --- Single-step drivers ----------------------------------------------------------------

TEST(EngineDebugDrivers, SetCompositionRebuildsFromAFreshInputState) {
  TkxHostDriver host;
  TkxEngineState& e = host.state();
  host.dict->m_lookup[u"nihao"] = {word(u"你好", 900, u"", 900)};
  host.dict->answer_listed_words_as_base_entries();
  // The stale state below covers what earlier typing could leave behind. The confirmed text is the
  // exception: it must survive, since setting the composition replaces only the part still being
  // typed.
  e.confirmed.m_confirmed_text = u"我说";
  e.pending_commit.m_has_pending_commit = true;
  e.pending_commit.m_pending_commit_text = u"旧";
  e.pending_commit.m_pending_commit_allow_learning = false;
  e.pending_commit.m_pending_commit_segment_path = u"旧";
  e.pending_commit.m_pending_commit_query_key = u"jiu";
  e.pending_commit.m_pending_commit_fuzzy_choice = true;
  e.pending_commit.m_pending_commit_learning_locked = true;
  e.wubi.m_wubi_code = u"ggg";
  e.wubi.m_wubi_page = true;
  e.wubi.m_wubi_followers = {word(u"王", 1)};
  e.wubi.m_wubi_commit_remaining = u"G";
  e.wubi.m_wubi_commit_explicit = true;
  e.m_quick_input.pending_commit = true;
  e.composition.m_composition_built_incrementally = true;
  e.paging.m_page_index = 3;

  host.engine->debug_set_composition_text(u"nihao");
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  EXPECT_EQ(e.composition.m_composition_display_text, u"nihao");
  EXPECT_FALSE(e.composition.m_composition_built_incrementally);
  // Checks the pending commit as a whole, so a leftover learning lock, fuzzy choice or query key
  // would fail here as well as a leftover text.
  EXPECT_TRUE(idle_pending_commit(e.pending_commit));
  EXPECT_TRUE(e.wubi.m_wubi_code.empty());
  EXPECT_FALSE(e.wubi.m_wubi_page);
  EXPECT_TRUE(e.wubi.m_wubi_followers.empty());
  // Letters a group commit left behind must not be typed into the driven composition.
  EXPECT_TRUE(e.wubi.m_wubi_commit_remaining.empty());
  EXPECT_FALSE(e.wubi.m_wubi_commit_explicit);
  EXPECT_FALSE(e.m_quick_input.pending_commit);
  EXPECT_EQ(e.confirmed.m_confirmed_text, u"我说");
  EXPECT_EQ(e.paging.m_page_index, 0);
  // The driver goes on to run the lookup, so candidates and the last key are ready without a
  // further call.
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates[0].text, u"你好");
  EXPECT_EQ(e.last_lookup.m_last_lookup_key, u"nihao");

  struct Case {
    const char16_t* text;
    bool explicit_entry;
  } cases[] = {{u"Uxh", true}, {u"V12", true}, {u"I3", true}, {u"uxh", false}, {u"", false}};
  for (const Case& c : cases) {
    host.engine->debug_set_composition_text(c.text);
    EXPECT_EQ(e.m_quick_input.explicit_entry, c.explicit_entry) << u8(c.text);
  }
}

TEST(EngineDebugDrivers, SetCompositionDecodesDoublePinyinButNotQuickInput) {
  TkxEngineConfig config;
  config.pinyin_input_scheme = pis_microsoft_shuangpin;
  TkxHostDriver host(config);
  TkxEngineState& e = host.state();
  // In this scheme the keys h and k stand for hao. The display text keeps the keys as typed, while
  // the composition text holds the full pinyin that lookups use.
  host.engine->debug_set_composition_text(u"nihk");
  EXPECT_EQ(e.composition.m_composition_display_text, u"nihk");
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");

  // An explicit quick input entry must pass through unchanged. Read as double pinyin keys, its
  // letters and digits would be lost.
  host.engine->debug_set_composition_text(u"V12");
  EXPECT_EQ(e.composition.m_composition_text, u"V12");
}

TEST(EngineDebugDrivers, QueryOneKeyCompletionRunsNoLookup) {
  TkxCompletionFixture fx;
  TkxEngineState& e = fx.e();
  e.confirmed.m_confirmed_text = u"我";
  e.pending_commit.m_has_pending_commit = true;
  e.pending_commit.m_pending_commit_text = u"旧";
  e.wubi.m_wubi_code = u"ggg";
  e.wubi.m_wubi_commit_remaining = u"g";
  // Resets the counter so that the check below covers the driver call alone.
  fx.provider->lookups = 0;
  // The typed text is trimmed and lowered to nihao before it becomes the composition. Unlike
  // setting the composition, this driver also drops the confirmed text, and it records the given
  // context as reported from outside.
  const TkxOneKeyCompletion result = fx.engine->debug_query_one_key_completion(u"  NiHao ", u"他说：今天");
  EXPECT_EQ(fx.provider->lookups, 0);
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
  EXPECT_EQ(e.composition.m_composition_display_text, u"nihao");
  EXPECT_TRUE(e.confirmed.m_confirmed_text.empty());
  EXPECT_TRUE(idle_pending_commit(e.pending_commit));
  EXPECT_TRUE(e.wubi.m_wubi_code.empty());
  EXPECT_TRUE(e.wubi.m_wubi_commit_remaining.empty());
  EXPECT_TRUE(e.left_context.m_external_context_reported);
  // The returned completion is the one stored in the state, so a later read of the state agrees
  // with what the caller got.
  EXPECT_EQ(result.text, e.completion.m_one_key_completion.text);
  EXPECT_EQ(result.source, e.completion.m_one_key_completion.source);
}

TEST(EngineDebugDrivers, CompletionCandidatesComeFromTheProvider) {
  TkxCompletionFixture fx;
  fx.provider->completions[u"nih"] = {completion(u"你好", u"ni'hao")};
  // Starts with an old entry, so the test shows that the answer replaces the list and is not
  // appended to it.
  TkxOneKeyCompletionList list{completion(u"旧", u"jiu")};
  EXPECT_TRUE(fx.engine->debug_query_one_key_completion_candidates(u"nih", list));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].text, u"你好");
  EXPECT_FALSE(fx.engine->debug_query_one_key_completion_candidates(u"zzz", list));
  EXPECT_TRUE(list.empty());

  // Without a provider the call must return false and still empty the list, the same outcome as
  // for a prefix that has no completions.
  fx.engine->detach_dictionary_provider();
  list = {completion(u"旧", u"jiu")};
  EXPECT_FALSE(fx.engine->debug_query_one_key_completion_candidates(u"nih", list));
  EXPECT_TRUE(list.empty());
}

TEST(EngineDebugDrivers, CompletionCandidatesAreScoredAfterTheContext) {
  TkxCompletionFixture fx;
  fx.provider->completions[u"nih"] = {completion(u"你好", u"ni'hao"), completion(u"你", u"ni")};
  // Duplicates are recognised by text and pinyin together, ignoring ASCII case. Both 你好 extras
  // match the first completion, and the second 你好吗 matches the extra added just before it, so a
  // single new entry joins the two completions.
  fx.provider->extras[u"nih"] = {completion(u"你好", u"ni'hao"), completion(u"你好", u"Ni'Hao"),
                                 completion(u"你好吗", u"ni'hao'ma"), completion(u"你好吗", u"NI'HAO'MA")};
  fx.provider->text_scores = {{u"你好", -100}, {u"你", -50}, {u"你好吗", -300}};
  TkxOneKeyCompletionList list;
  std::vector<std::int32_t> forward, reverse, prefix1, prefix2;
  ASSERT_TRUE(fx.engine->debug_score_one_key_completion_candidates(u"nih", u"第一句。今天我们真的很想去北京公园玩",
                                                                   list, forward, reverse, prefix1, prefix2));
  ASSERT_EQ(list.size(), 3u);  // extras already present, in any ASCII case, are skipped
  EXPECT_EQ(list[2].text, u"你好吗");
  // Continuation scores are kind 2 (offset 2 in the fake), reverse ones kind 5.
  EXPECT_EQ(forward, (std::vector<std::int32_t>{-102, -52, -302}));
  EXPECT_EQ(reverse, (std::vector<std::int32_t>{-105, -55, -305}));
  // Prefix scores rate the first one and the first two characters of each completion. All three
  // begin with 你, giving -52. For two characters the first and third give 你好 at -102, while 你 is
  // too short and is scored whole at -52.
  EXPECT_EQ(prefix1, (std::vector<std::int32_t>{-52, -52, -52}));
  EXPECT_EQ(prefix2, (std::vector<std::int32_t>{-102, -52, -102}));
  ASSERT_FALSE(fx.provider->continuation_contexts.empty());
  // Only the last 12 characters of the context reach the model, so 今天 and the sentence before it
  // are gone.
  EXPECT_EQ(fx.provider->continuation_contexts.front(), u"我们真的很想去北京公园玩");

  // A failed continuation call must not fail the whole request. Forward and prefix scores become
  // zeros, one per candidate so that they still line up with the list, and the reverse scores come
  // from a separate call and are unaffected.
  fx.provider->fail_continuation = true;
  ASSERT_TRUE(
      fx.engine->debug_score_one_key_completion_candidates(u"nih", u"别的", list, forward, reverse, prefix1, prefix2));
  EXPECT_EQ(forward, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(prefix1, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(reverse, (std::vector<std::int32_t>{-105, -55, -305}));

  // With no candidates the call returns false and empties its outputs, so scores of the previous
  // query cannot be paired with a new list.
  EXPECT_FALSE(
      fx.engine->debug_score_one_key_completion_candidates(u"zzz", u"", list, forward, reverse, prefix1, prefix2));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(forward.empty());
  EXPECT_TRUE(prefix2.empty());
}

TEST(EngineDebugDrivers, APoolIsScoredByKindAndPath) {
  TkxCompletionFixture fx;
  fx.provider->text_scores = {{u"你好", -100}, {u"好的", -200}};
  fx.provider->fail_suffix = true;
  // Only the first entry has both a pinyin and a path. The second lacks the path and the third
  // lacks the pinyin, so neither may cause a transition call and their path scores stay 0.
  const TkxOneKeyCompletionList pool{completion(u"你好", u"Ni'Hao", u"你\u0003好"), completion(u"好的", u"hao'de"),
                                     completion(u"好的", u"", u"好的")};
  std::vector<std::int32_t> full, suffix, reverse, path;
  ASSERT_TRUE(fx.engine->debug_score_one_key_completion_pool(pool, full, suffix, reverse, path));
  EXPECT_EQ(full, (std::vector<std::int32_t>{-100, -200, -200}));
  // The failed suffix scores are filled with zeros, one per entry, and the call still succeeds
  // with the other kinds.
  EXPECT_EQ(suffix, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(reverse, (std::vector<std::int32_t>{-105, -205, -205}));
  EXPECT_EQ(path, (std::vector<std::int32_t>{40, 0, 0}));
  ASSERT_EQ(fx.provider->transition_calls.size(), 1u);
  // The key is the pinyin in lower case without its apostrophes, so Ni'Hao is asked for as nihao.
  // The path is passed on with its separator intact.
  EXPECT_EQ(fx.provider->transition_calls[0], "nihao 你\x03好");

  EXPECT_FALSE(fx.engine->debug_score_one_key_completion_pool({}, full, suffix, reverse, path));
  EXPECT_TRUE(full.empty());
  fx.engine->detach_dictionary_provider();
  EXPECT_FALSE(fx.engine->debug_score_one_key_completion_pool(pool, full, suffix, reverse, path));
  // Without a provider the call returns false, but the outputs still hold one zero per pool entry,
  // unlike the empty pool above, which leaves them empty. Callers may therefore index them by pool
  // position in this case.
  EXPECT_EQ(full, (std::vector<std::int32_t>{0, 0, 0}));
  EXPECT_EQ(path, (std::vector<std::int32_t>{0, 0, 0}));
}

}  // namespace
}  // namespace kx
