#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_page_services.h"

#include <gtest/gtest.h>

#include <memory>
#include <type_traits>
#include <utility>

#include "common/kx_config.h"
#include "engine/core/kx_engine_long_search_services.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/roads/kx_roads_pipeline.h"

namespace kx {
namespace {

struct PageServicesFixture {
  PageServicesFixture()
      : engine(candidate_pipeline(), pinned_config(), false, true, std::make_unique<testing::TkxRecordingProvider>()) {}
  static TkxEngineConfig pinned_config() {
    TkxEngineConfig config = default_engine_config();
    config.debug_mode = false;
    return config;
  }
  TkxEngineState& e() { return engine_state(engine); }
  TkxEngine engine;
};

// Every part the services show is read-only, whatever the constness of the
// handle: a pass writes only through the named operations.
template <class Member>
constexpr bool read_only_part = std::is_const_v<std::remove_reference_t<Member>>;
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().list)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().segment_paths)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().last_lookup)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().visible)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().lookup_caches)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().long_search)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().candidates)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().local_repair)>);
static_assert(read_only_part<decltype(std::declval<TkxPageServices&>().short_phrase)>);
// Made of the record of a pass's reach only, never converted from the state.
static_assert(!std::is_convertible_v<TkxEngineState&, TkxRankingServices>);
static_assert(!std::is_convertible_v<TkxEngineState&, TkxPageServices>);
static_assert(!std::is_convertible_v<const TkxPassReach&, TkxPageServices>);

// The parts the services show are the engine's own, not copies, and what a
// page pass writes through the named operations lands in them.
TEST(EnginePageServices, ItsPartsAreTheEnginesAndItsWritesLandInThem) {
  PageServicesFixture fx;
  const TkxPageServices services = TkxPassReach(fx.e()).page_services();
  EXPECT_EQ(&services.list, &fx.e().candidates.m_candidates);
  EXPECT_EQ(&services.last_lookup, &fx.e().last_lookup);
  EXPECT_EQ(&services.short_phrase, &fx.e().short_phrase);
  EXPECT_EQ(&services.local_repair, &fx.e().local_repair);
  EXPECT_EQ(&services.long_search, &fx.e().long_search);
  EXPECT_EQ(&services.models, &fx.e().models);
  EXPECT_EQ(&services.wubi, &fx.e().wubi);
  EXPECT_EQ(&services.quick_input, &fx.e().m_quick_input);
  EXPECT_EQ(&services.writable_session(), &fx.e().session);
  EXPECT_EQ(services.provider, fx.e().dictionary.m_dictionary.get());

  services.short_phrase_memory().m_short_phrase_debug = u"[sphrase]";
  services.local_repair_memo().m_local_repair_query_key = u"nihao";
  services.ranked_list().push_back(TkxCandidate{});
  services.ranked_paths().push_back(u"path");
  services.lookup_memos().m_lookup_display_feature_cache[u"k"] = 1;
  services.visible_pool().m_long_visible_candidate_pool_cache_valid = true;
  EXPECT_EQ(fx.e().short_phrase.m_short_phrase_debug, u"[sphrase]");
  EXPECT_EQ(fx.e().local_repair.m_local_repair_query_key, u"nihao");
  EXPECT_EQ(fx.e().candidates.m_candidates.size(), 1u);
  EXPECT_EQ(fx.e().segment_paths.m_candidate_segment_paths, TkxStringArray{u"path"});
  EXPECT_EQ(fx.e().lookup_caches.m_lookup_display_feature_cache.count(u"k"), 1u);
  EXPECT_TRUE(fx.e().visible.m_long_visible_candidate_pool_cache_valid);

  fx.e().visible.m_visible_candidates_cache_valid = true;
  services.mark_visible_stale();
  EXPECT_FALSE(fx.e().visible.m_visible_candidates_cache_valid);

  fx.e().long_search.m_char_lm_long_pool.push_back(TkxCandidate{});
  fx.e().long_search.m_char_lm_long_pool_ranks.push_back(1);
  fx.e().long_search.m_char_lm_long_pool_evidence.emplace_back();
  services.clear_long_pool();
  EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool.empty());
  EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool_ranks.empty());
  EXPECT_TRUE(fx.e().long_search.m_char_lm_long_pool_evidence.empty());

  services.remember_ranked_top(u"nihao", u"ni|hao");
  EXPECT_EQ(fx.e().last_lookup.m_last_ranked_query_key, u"nihao");
  EXPECT_EQ(fx.e().last_lookup.m_last_ranked_top_path, u"ni|hao");
}

// While a page is open the services a stage is given show and write the
// page's own list and paths: a stage's edits never reach the lookup's list,
// and the page hands them back whole.
TEST(EnginePageServices, WhileAPageIsOpenItsStagesRankThePagesOwnList) {
  PageServicesFixture fx;
  TkxCandidate row;
  row.text = u"你好";
  fx.e().candidates.m_candidates = {row};
  fx.e().segment_paths.m_candidate_segment_paths = {u"ni|hao"};
  open_page_list(fx.e().candidates, fx.e().segment_paths);
  const TkxPassReach reach(fx.e());
  const TkxRankingServices ranking = reach.ranking_services();
  const TkxPageServices page = reach.page_services();
  const TkxLongSearchServices long_search(reach);
  EXPECT_EQ(&ranking.list, &fx.e().candidates.m_page_list);
  EXPECT_EQ(&page.list, &fx.e().candidates.m_page_list);
  EXPECT_EQ(&long_search.list, &fx.e().candidates.m_page_list);
  EXPECT_EQ(&ranking.ranked_list(), &fx.e().candidates.m_page_list);
  EXPECT_EQ(&page.ranked_paths(), &fx.e().segment_paths.m_page_paths);
  EXPECT_EQ(ranking.segment_paths.working_paths(), TkxStringArray{u"ni|hao"});

  row.text = u"拟好";
  ranking.ranked_list().push_back(row);
  page.ranked_paths().push_back(u"ni|hao2");
  EXPECT_TRUE(fx.e().candidates.m_candidates.empty());
  EXPECT_TRUE(fx.e().segment_paths.m_candidate_segment_paths.empty());

  write_back_page_list(fx.e().candidates, fx.e().segment_paths);
  ASSERT_EQ(fx.e().candidates.m_candidates.size(), 2u);
  EXPECT_EQ(fx.e().candidates.m_candidates[1].text, u"拟好");
  EXPECT_EQ(fx.e().segment_paths.m_candidate_segment_paths, (TkxStringArray{u"ni|hao", u"ni|hao2"}));
  EXPECT_EQ(&TkxPassReach(fx.e()).ranking_services().ranked_list(), &fx.e().candidates.m_candidates);
}

// The debug notes: text is added as it is, a word after a space unless the
// note is empty, and the extra note can be set anew; the short promotion's
// note is set and cleared whole.
TEST(EnginePageServices, DebugNotesLandInTheLastLookup) {
  PageServicesFixture fx;
  const TkxRankingServices services = TkxPassReach(fx.e()).ranking_services();
  const TkxLastLookupState& last = fx.e().last_lookup;
  services.note_lookup_debug_word(u"a=1");
  services.note_lookup_debug_word(u"b=2");
  services.note_lookup_debug(u" c");
  EXPECT_EQ(last.m_last_lookup_debug_extra, u"a=1 b=2 c");
  services.set_lookup_debug(u"d");
  EXPECT_EQ(last.m_last_lookup_debug_extra, u"d");
  services.note_full_path_debug(u" x=[1]");
  services.note_full_path_debug(u" y=[2]");
  EXPECT_EQ(last.m_last_full_path_debug_info, u" x=[1] y=[2]");
  services.note_short_prefix_reason(TkxShortPrefixReason::particle);
  EXPECT_TRUE(last.gave_short_prefix_reason(TkxShortPrefixReason::particle));
  EXPECT_FALSE(last.gave_short_prefix_reason(TkxShortPrefixReason::exact));

  services.note_short_promotion(u"nihao", u"你好", u"拟好", 12, u"你好:3|拟好:2");
  EXPECT_EQ(last.m_debug_short_promotion_pinyin, u"nihao");
  EXPECT_EQ(last.m_debug_short_promotion_baseline, u"你好");
  EXPECT_EQ(last.m_debug_short_promotion_text, u"拟好");
  EXPECT_EQ(last.m_debug_short_promotion_lead, 12);
  EXPECT_EQ(last.m_debug_short_promotion_candidates, u"你好:3|拟好:2");
  services.clear_short_promotion_note();
  EXPECT_TRUE(last.m_debug_short_promotion_pinyin.empty() && last.m_debug_short_promotion_baseline.empty() &&
              last.m_debug_short_promotion_text.empty() && last.m_debug_short_promotion_candidates.empty());
  EXPECT_EQ(last.m_debug_short_promotion_lead, 0);
}

// The split-particle note: begun for a query and key (which drops what an
// earlier one rejected), its debug text and rejected texts, and cleared.
TEST(EnginePageServices, SplitParticleNoteLandsInTheLastLookup) {
  PageServicesFixture fx;
  const TkxPageServices services = TkxPassReach(fx.e()).page_services();
  const TkxLastLookupState& last = fx.e().last_lookup;
  services.set_split_particle_rejected({u"旧啊"});
  services.set_split_particle_debug(u"old");
  services.begin_split_particle_note(u"xihua", u"xi'hua");
  EXPECT_EQ(last.m_split_particle_query, u"xihua");
  EXPECT_EQ(last.m_split_particle_key, u"xi'hua");
  EXPECT_TRUE(last.m_split_particle_debug.empty());
  EXPECT_TRUE(last.m_split_particle_rejected.empty());
  services.set_split_particle_rejected({u"西花啊"});
  services.add_split_particle_rejected(u"西华啊");
  services.set_split_particle_debug(u"[sparticle]");
  EXPECT_EQ(last.m_split_particle_rejected, (TkxStringArray{u"西花啊", u"西华啊"}));
  EXPECT_EQ(last.m_split_particle_debug, u"[sparticle]");
  services.clear_split_particle_note();
  EXPECT_TRUE(last.m_split_particle_query.empty() && last.m_split_particle_key.empty() &&
              last.m_split_particle_debug.empty() && last.m_split_particle_rejected.empty());
}

// The page's edits and questions are the engine's, live: a path remembered
// through the handle is the one the engine's helper finds, and a handle made
// before the configuration changed answers the new page size.
TEST(EnginePageServices, ItsEditsAndQuestionsAreTheEngines) {
  PageServicesFixture fx;
  const TkxPageServices services = TkxPassReach(fx.e()).page_services();
  TkxCandidate row;
  row.text = u"你好";
  EXPECT_TRUE(get_candidate_segment_path(fx.e(), row, -1).empty());
  const std::u16string path = u"你" + std::u16string(1, kx_sep_segment) + u"好";
  services.remember_candidate_segment_path(row.text, u"", path, 100);
  EXPECT_EQ(get_candidate_segment_path(fx.e(), row, -1), path);
  EXPECT_EQ(services.get_candidate_segment_path(row, -1), path);
  fx.e().settings.m_config.candidate_page_size = 7;
  EXPECT_EQ(services.effective_page_size(), effective_page_size(fx.e()));
  EXPECT_EQ(services.effective_page_size(), 7);
}

}  // namespace
}  // namespace kx
