#include "dictionary/kx_store_caches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_sqlite_store.h"

namespace kx {
namespace {

constexpr std::uint32_t k_user = sce_user_data_change | sce_rollback | sce_close;
constexpr std::uint32_t k_close = sce_close;

// Every cache of the store with the events that empty it. A cache added to
// the store shows up here; a changed event set is a changed behaviour.
TEST(StoreCaches, EveryCacheOfTheStoreIsListedWithItsEvents) {
  const std::map<std::u16string, std::uint32_t> expected = {
      {u"m_contains_popularity_cache", k_close},
      {u"m_prefix_popularity_cache", k_close},
      {u"m_pinyin_followup_popularity_cache", k_close},
      {u"m_contains_popularity_index_checked", k_close},
      {u"m_contains_popularity_index_ready", k_close},
      {u"m_single_char_weight_cache", k_close},
      {u"m_single_char_readings_cache", k_user},
      {u"m_syllable_prefix_cache", k_user},
      {u"m_query_choice_bonus_cache", k_user},
      {u"m_context_query_choice_bonus_cache", k_user},
      {u"m_query_latest_choice_text_cache", k_user},
      {u"m_recent_choice_times_cache", k_user},
      {u"m_query_path_bonus_cache", k_close},
      {u"m_query_path_bonus_cache_loaded", k_close},
      {u"m_base_query_path_pinyin_cache", k_close},
      {u"m_base_query_path_pinyin_cache_loaded", k_close},
      {u"m_lm_transition_bonus_cache", k_close},
      {u"m_lm_transition_loaded_queries", k_close},
      {u"m_exact_pair_path_evidence_cache", k_close},
      {u"m_query_path_penalty_cache", k_user},
      {u"m_char_lm_entry_cache", k_close},
      {u"m_char_lm_cache_order", k_close},
      {u"m_char_lm_text_score_cache", k_close},
      {u"m_char_lm_text_score_cache_order", k_close},
      {u"m_char_lm_short_context_text_score_cache", k_close},
      {u"m_char_lm_short_context_text_score_cache_order", k_close},
      {u"m_char_lm_available", k_close},
      {u"m_char_reverse_lm_entry_cache", k_close},
      {u"m_char_reverse_lm_cache_order", k_close},
      {u"m_char_reverse_lm_text_score_cache", k_close},
      {u"m_char_reverse_lm_text_score_cache_order", k_close},
      {u"m_char_reverse_lm_available", k_close},
      {u"m_compound_tail_support_cache", k_close},
      {u"m_query_path_tail_table_checked", k_close},
      {u"m_query_path_tail_table_ready", k_close},
      {u"m_user_choices_empty", k_user},
      {u"m_context_bonus_cache", k_user},
      {u"m_candidate_penalty_cache", k_user},
      {u"m_candidate_penalty_pinyin_loaded_cache", k_user},
      {u"m_exact_lookup_result_cache", k_user},
      {u"m_exact_component_lookup_cache", k_user},
      {u"m_lookup_result_cache", k_user},
      {u"m_mixed_abbreviation_cache", k_user},
      {u"m_word_completion_cache", k_user},
      {u"m_next_character_cache", k_user},
      {u"m_prefix_lookup_result_cache", k_user},
      {u"m_candidate_prefix_completion_cache", k_user},
      {u"m_one_key_completion_cache", k_user},
      {u"m_one_key_completion_extra_cache", k_user},
      {u"m_long_one_key_completion_cache", k_user},
      {u"m_one_key_completion_competition_cache", k_user},
      {u"m_one_key_completion_pair_audit_cache", k_user},
      {u"m_short_promotion_cache", k_user},
      {u"m_exact_text_prefix_cache", k_user},
      {u"m_pinyin_shape_cache", 0},
      {u"m_exact_base_entry_cache", k_user},
      {u"m_normalized_base_entry_cache", k_user},
      {u"m_explicit_user_entry_cache", k_user},
      {u"m_alignment_cache", k_close},
      {u"m_literal_lookup_result_cache", k_user},
      {u"m_literal_user_entry_cache", k_user},
      {u"m_word_frequency_cache", k_user},
      {u"m_word_frequency_missing", k_user},
      {u"m_conversation_frequency_missing", k_user},
      {u"m_text_readings_cache", k_user},
      {u"m_admin_place_longer_prefix_cache", k_user},
      {u"m_admin_place_query_syllable_count_cache", k_user},
      {u"m_fuzzy_lookup_result_cache", k_user | sce_fuzzy_rules_change},
      {u"m_fuzzy_choice_bonus_cache", sce_user_data_change | sce_rollback},
      {u"m_fuzzy_choice_query_loaded_cache", sce_user_data_change | sce_rollback},
      {u"m_base_exact_pinyin_bloom", k_close},
      {u"m_base_exact_pinyin_bloom_ready", k_close},
      {u"m_short_lookup_cache_prewarmed", k_close},
      {u"m_user_script", k_user},
  };
  TkxSqliteDictionary dict(u"", u"", false);
  std::map<std::u16string, std::uint32_t> actual;
  for (const TkxStoreCacheRegistry::TkxEntry& entry : dict.store().m_registries.m_caches.entries()) {
    EXPECT_TRUE(actual.emplace(std::u16string(entry.name), entry.events).second) << "registered twice";
    EXPECT_TRUE(entry.clear != nullptr);
  }
  EXPECT_EQ(actual.size(), dict.store().m_registries.m_caches.entries().size());
  for (const auto& [name, events] : expected) {
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << std::string(name.begin(), name.end());
    EXPECT_EQ(it->second, events) << std::string(name.begin(), name.end());
  }
  EXPECT_EQ(actual.size(), expected.size());
}

TEST(StoreCaches, AnEventEmptiesExactlyTheCachesRegisteredForIt) {
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<std::int32_t>> user_map{registry, u"user", k_user};
  TkxStoreCache<TkxKeyQueue> close_queue{registry, u"close", sce_close};
  TkxStoreCache<TkxStringMap<bool>> fuzzy_map{registry, u"fuzzy", sce_fuzzy_rules_change};
  TkxStoreCacheValue<std::int32_t> probe{registry, u"probe", sce_close | sce_rollback, -1};
  auto fill = [&] {
    user_map[u"a"] = 1;
    close_queue.push_back(u"a");
    fuzzy_map[u"a"] = true;
    probe = 7;
  };
  struct Case {
    TkxStoreCacheEvent event;
    bool user_empty, queue_empty, fuzzy_empty;
    std::int32_t probe;
  };
  const Case cases[] = {
      {sce_user_data_change, true, false, false, 7},
      {sce_rollback, true, false, false, -1},
      {sce_close, true, true, false, -1},
      {sce_fuzzy_rules_change, false, false, true, 7},
  };
  for (const Case& c : cases) {
    fill();
    registry.clear_for(c.event);
    EXPECT_EQ(user_map.empty(), c.user_empty) << c.event;
    EXPECT_EQ(close_queue.empty(), c.queue_empty) << c.event;
    EXPECT_EQ(fuzzy_map.empty(), c.fuzzy_empty) << c.event;
    EXPECT_EQ(static_cast<std::int32_t>(probe), c.probe) << c.event;
  }
}

TEST(StoreCaches, ACacheStillWorksWithTheFifoHelpers) {
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<std::int32_t>> map{registry, u"map", sce_close};
  TkxStoreCache<TkxKeyQueue> order{registry, u"order", sce_close};
  for (int i = 0; i < 5; ++i) fifo_cache_store(map, order, 3, std::u16string(1, char16_t(u'a' + i)), i);
  EXPECT_EQ(map.size(), 3u);
  std::int32_t value = 0;
  EXPECT_FALSE(cache_get(map, u"a", value));
  EXPECT_TRUE(cache_get(map, u"e", value));
  EXPECT_EQ(value, 4);
}

}  // namespace
}  // namespace kx
