/*
 * Checks how the store's caches register themselves, which events empty them, and how they report
 * their size. Each cache hands the registry a name and a mask of events on construction; the
 * registry then clears by event and lists its entries with functions for their entry count and
 * bytes. Most tests build a small registry of their own, while the first reads the one inside a
 * real store. The last test runs a dictionary over a fixture base and depends on its order of
 * steps: ask, fill the memos to their bound, change the base, ask again.
 */
#include "dictionary/kx_store_caches.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "common/kx_text.h"
#include "dictionary/kx_dictionary_keys.h"
#include "dictionary/kx_dictionary_sqlite.h"
#include "dictionary/kx_store_char_lm.h"
#include "dictionary/kx_store_paths.h"
#include "dictionary/kx_store_popularity.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "dictionary/kx_sqlite_store.h"
#include "dictionary/kx_store_lru_cache.h"

namespace kx {
namespace {

// Masks are combined bits, so a cache with this one is emptied by any of the three events.
constexpr std::uint32_t k_user = sce_user_data_change | sce_rollback | sce_close;
// A cache with this mask keeps its answers through user data changes and rollbacks; of the four
// events tested below, only the close empties it.
constexpr std::uint32_t k_close = sce_close;

// Every cache of the store with the events that empty it. A cache added to
// the store shows up here; a changed event set is a changed behaviour.
TEST(StoreCaches, EveryCacheOfTheStoreIsListedWithItsEvents) {
  // The value is the exact mask, not a minimum. A 0, as for m_pinyin_shape_cache, means that no
  // event empties the cache, and the two fuzzy choice caches leave out sce_close, which is why
  // they spell their mask out instead of using k_user.
  const std::map<std::u16string, std::uint32_t> expected = {
      {u"m_contains_popularity_cache", k_close},
      {u"m_prefix_popularity_cache", k_close},
      {u"m_pinyin_followup_popularity_cache", k_close},
      {u"m_contains_popularity_index_checked", k_close},
      {u"m_contains_popularity_index_ready", k_close},
      {u"m_single_char_weight_cache", k_close},
      {u"m_single_char_readings_cache", k_close},
      {u"m_syllable_prefix_cache", k_close},
      {u"m_query_choice_bonus_cache", k_user},
      {u"m_context_query_choice_bonus_cache", k_user},
      {u"m_query_latest_choice_text_cache", k_user},
      {u"m_recent_choice_times_cache", k_user},
      {u"m_query_path_bonus_cache", k_close},
      {u"m_query_path_bonus_cache_loaded", k_close},
      {u"m_base_query_path_pinyin_cache", k_close},
      {u"m_base_query_path_pinyin_cache_loaded", k_close},
      {u"m_lm_transition_bonus_cache", k_close},
      {u"m_exact_pair_path_evidence_cache", k_close},
      {u"m_query_path_penalty_cache", k_user},
      {u"m_query_path_penalties_empty", k_user},
      {u"m_char_lm_entry_cache", k_close},
      {u"m_char_lm_text_score_cache", k_close},
      {u"m_char_lm_short_context_text_score_cache", k_close},
      {u"m_char_lm_window_scores", k_close},
      {u"m_char_lm_available", k_close},
      {u"m_char_reverse_lm_entry_cache", k_close},
      {u"m_char_reverse_lm_text_score_cache", k_close},
      {u"m_char_reverse_lm_window_scores", k_close},
      {u"m_char_reverse_lm_available", k_close},
      {u"m_compound_tail_support_cache", k_close},
      {u"m_query_path_tail_table_checked", k_close},
      {u"m_query_path_tail_table_ready", k_close},
      {u"m_user_choices_empty", k_user},
      {u"m_context_bonus_cache", k_user},
      {u"m_candidate_penalty_cache", k_user},
      {u"m_candidate_penalty_pinyin_loaded_cache", k_user},
      {u"m_candidate_penalties_empty", k_user},
      {u"m_base_rows_cache", k_close},
      {u"m_exact_lookup_result_cache", k_user},
      {u"m_exact_component_lookup_cache", k_user},
      {u"m_lookup_result_cache", k_user},
      {u"m_base_scan_cache", k_close},
      {u"m_letter_scan_cache", k_close},
      {u"m_mixed_abbreviation_cache", k_user},
      {u"m_word_completion_cache", k_close},
      {u"m_next_character_cache", k_close},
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
      {u"m_exact_base_entry_cache", k_close},
      {u"m_normalized_base_entry_cache", k_close},
      {u"m_explicit_user_entry_cache", k_user},
      {u"m_alignment_cache", k_close},
      {u"m_literal_lookup_result_cache", k_user},
      {u"m_literal_user_entry_cache", k_user},
      {u"m_word_frequency_cache", k_user},
      {u"m_word_frequency_missing", k_user},
      {u"m_conversation_frequency_missing", k_user},
      {u"m_text_readings_cache", k_user},
      {u"m_admin_place_longer_prefix_cache", k_close},
      {u"m_admin_place_query_syllable_count_cache", k_close},
      {u"m_fuzzy_lookup_result_cache", k_user | sce_fuzzy_rules_change},
      {u"m_fuzzy_choice_bonus_cache", sce_user_data_change | sce_rollback},
      {u"m_fuzzy_choice_query_loaded_cache", sce_user_data_change | sce_rollback},
      {u"m_base_exact_pinyin_bloom", k_close},
      {u"m_base_exact_pinyin_bloom_ready", k_close},
      {u"m_short_lookup_cache_prewarmed", k_close},
      {u"m_user_script", k_user},
  };
  // The dictionary is never opened: the caches register while the store is being built, so the
  // list is already complete here.
  TkxSqliteDictionary dict(u"", u"", false);
  std::map<std::u16string, std::uint32_t> actual;
  for (const TkxStoreCacheRegistry::TkxEntry& entry : dict.store().m_registries.m_caches.entries()) {
    // emplace keeps the first entry of a name and returns false for a second, so a name used twice
    // is reported instead of silently overwriting the earlier mask.
    EXPECT_TRUE(actual.emplace(std::u16string(entry.name), entry.events).second) << "registered twice";
    EXPECT_TRUE(entry.clear != nullptr);
  }
  EXPECT_EQ(actual.size(), dict.store().m_registries.m_caches.entries().size());
  // This direction finds caches that are expected but not registered, or registered with another
  // mask. The names are plain ASCII, so copying their UTF-16 units into a narrow string for the
  // message loses nothing.
  for (const auto& [name, events] : expected) {
    auto it = actual.find(name);
    ASSERT_NE(it, actual.end()) << std::string(name.begin(), name.end());
    EXPECT_EQ(it->second, events) << std::string(name.begin(), name.end());
  }
  // Every expected name was found above, so equal sizes leave no room for a registered cache that
  // the list lacks. A new cache fails here until it is added to the list.
  EXPECT_EQ(actual.size(), expected.size());
}

TEST(StoreCaches, AnEventEmptiesExactlyTheCachesRegisteredForIt) {
  // Declared before the caches because they take it in their constructors; being declared first,
  // it is also destroyed last and outlives them.
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<std::int32_t>> user_map{registry, u"user", k_user};
  TkxStoreCache<TkxKeyQueue> close_queue{registry, u"close", sce_close};
  TkxStoreCache<TkxStringMap<bool>> fuzzy_map{registry, u"fuzzy", sce_fuzzy_rules_change};
  // The last argument is the value the scalar goes back to when it is cleared, so -1 below means
  // cleared and 7 means left alone.
  TkxStoreCacheValue<std::int32_t> probe{registry, u"probe", sce_close | sce_rollback, -1};
  // Runs before every case, so that a cache found empty was emptied by that case's event and not
  // by an earlier one. Only emptiness is compared, so what an earlier case left behind does no
  // harm.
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
  // Each row follows from the masks above. A rollback, for example, is in k_user and in the
  // probe's mask but not in those of the queue or the fuzzy map, so it empties user_map, resets
  // probe to -1 and leaves the other two filled.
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

// The registry reports how many entries each container holds (what the
// memory soak prints to find a cache that keeps growing); a cached scalar
// reports none.
TEST(StoreCaches, TheRegistryReportsTheEntriesOfEveryContainer) {
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<std::int32_t>> map{registry, u"map", sce_close};
  TkxStoreCache<TkxKeyQueue> queue{registry, u"queue", sce_close};
  // Bounded to 2 entries and 1 MiB; with values this small the entry bound is the one that takes
  // effect.
  TkxStoreCache<TkxLruCache<std::int32_t>> lru{registry, u"lru", sce_close, 2, 1u << 20};
  TkxStoreCacheValue<bool> flag{registry, u"flag", sce_close, false};
  map[u"a"] = 1;
  map[u"b"] = 2;
  queue.push_back(u"a");
  // Three puts against a bound of 2 drop one entry, so the reported size must be 2: what the cache
  // holds, not how often it was written.
  for (const char16_t* key : {u"a", u"b", u"c"}) lru.put(key, 1);
  std::map<std::u16string, std::size_t> sizes;
  for (const TkxStoreCacheRegistry::TkxEntry& entry : registry.entries()) {
    // A scalar has a null size function, so callers must test it before calling, as the loop after
    // clear_for does.
    if (entry.name == u"flag") {
      EXPECT_EQ(entry.size, nullptr);
      continue;
    }
    ASSERT_NE(entry.size, nullptr) << std::string(entry.name.begin(), entry.name.end());
    sizes[std::u16string(entry.name)] = entry.size();
  }
  const std::map<std::u16string, std::size_t> expected = {{u"map", 2}, {u"queue", 1}, {u"lru", 2}};
  EXPECT_EQ(sizes, expected);
  registry.clear_for(sce_close);
  for (const TkxStoreCacheRegistry::TkxEntry& entry : registry.entries()) {
    if (entry.size) {
      EXPECT_EQ(entry.size(), 0u);
    }
  }
}

// What the memory soak prints beside the entries: a container's bytes grow
// with the strings and lists it holds and fall back when it is emptied.
TEST(StoreCaches, TheRegistryEstimatesTheBytesOfEveryContainer) {
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<TkxCandidateList>> lists{registry, u"lists", sce_close};
  TkxStoreCache<TkxKeyQueue> queue{registry, u"queue", sce_close};
  TkxStoreCache<TkxLruCache<std::int32_t>> lru{registry, u"lru", sce_close, 100, 1u << 20};
  // Gives 0 both for an unknown name and for an entry without a bytes function. The growth checks
  // below would fail on such a 0, so the zeros expected after clearing do come from emptied
  // containers.
  const auto bytes_of = [&](std::u16string_view name) {
    for (const TkxStoreCacheRegistry::TkxEntry& entry : registry.entries())
      if (entry.name == name && entry.bytes) return entry.bytes();
    return std::size_t{0};
  };
  // Taken before filling, because a container may report some bytes of its own even when it holds
  // nothing.
  const std::size_t empty_lists = bytes_of(u"lists");
  TkxCandidateList rows(10);
  // Fifty units are too long for the buffer inside a string object, so each text has heap storage
  // of at least 51 units, the terminator included.
  for (TkxCandidate& row : rows) row.text = std::u16string(50, u'字');
  // The keys differ only in their last letter, 'a' to 't', which makes 20 separate lists. Their
  // texts alone come to 20 * 10 * 51 * 2 = 20400 bytes.
  for (int i = 0; i < 20; ++i)
    lists[u"query" + std::u16string(20, u'a') + std::u16string(1, char16_t(u'a' + i))] = rows;
  queue.push_back(std::u16string(100, u'q'));
  lru.put(u"key", 1);
  // Each list alone holds ten rows of 51 characters in its strings.
  EXPECT_GT(bytes_of(u"lists"), empty_lists + 20 * 10 * 51 * sizeof(char16_t));
  EXPECT_GE(bytes_of(u"queue"), 101 * sizeof(char16_t));
  EXPECT_EQ(bytes_of(u"lru"), lru.bytes());
  registry.clear_for(sce_close);
  // Asks only that the total falls below the filled bound, not that it returns to empty_lists, so
  // an emptied map may keep some storage. The queue and the LRU cache must report exactly 0.
  EXPECT_LT(bytes_of(u"lists"), empty_lists + 20 * 10 * 51 * sizeof(char16_t));
  EXPECT_EQ(bytes_of(u"queue"), 0u);
  EXPECT_EQ(bytes_of(u"lru"), 0u);
}

TEST(StoreCaches, ACacheStillWorksWithTheFifoHelpers) {
  TkxStoreCacheRegistry registry;
  TkxStoreCache<TkxStringMap<std::int32_t>> map{registry, u"map", sce_close};
  TkxStoreCache<TkxKeyQueue> order{registry, u"order", sce_close};
  // Keys a to e are stored with the values 0 to 4 under a bound of 3. First in, first out leaves
  // c, d and e, so a must miss and e must give 4. The map and its order queue are passed together
  // and have to stay in step.
  for (int i = 0; i < 5; ++i) fifo_cache_store(map, order, 3, std::u16string(1, char16_t(u'a' + i)), i);
  EXPECT_EQ(map.size(), 3u);
  std::int32_t value = 0;
  EXPECT_FALSE(cache_get(map, u"a", value));
  EXPECT_TRUE(cache_get(map, u"e", value));
  EXPECT_EQ(value, 4);
}

// Joins two segments the way path_text holds them; the SQL inserts further down write the
// separator as char(3).
std::u16string two_segments(const std::u16string& head, const std::u16string& tail) {
  return head + kx_segment_path_sep + tail;
}

// The store's memos of sums and evidence the base gives again are bounded:
// a memo at its entry bound (its byte bound leaves room for that many small
// answers) drops the least recently used answer first. The dropped answer is
// read afresh (the base changed behind the store, so it shows), a recently
// used one is still served from the memo.
TEST(StoreCaches, BoundedMemosDropTheLeastRecentlyUsedAnswerFirst) {
  TkxFixtureDictionary fx;
  // These rows give every key asked below a positive answer. The tail 美国, for instance, gets its
  // support from the path 老 + 美国 with weight 400, and 老人 from 汉 + 老人.
  const std::vector<TkxFixtureRow> paths = {
      {u"meiguoren", two_segments(u"美国", u"人"), 300}, {u"zhongguoren", two_segments(u"中国", u"人"), 200},
      {u"laomeiguo", two_segments(u"老", u"美国"), 400}, {u"laozhongguo", two_segments(u"老", u"中国"), 400},
      {u"laoren", two_segments(u"老", u"人"), 100},      {u"hanren", two_segments(u"汉", u"老人"), 100},
  };
  fx.write_base(TkxFixtureBase{{{u"meiguo", u"美国", 50}, {u"zhongguo", u"中国", 100}, {u"laoren", u"老人", 30}},
                               {{u"dict_base_query_path", {u"query_pinyin", u"path_text", u"weight"}, paths}}});
  fx.write_user({});
  TkxSqliteDictionary dict(fx.base_path(), fx.user_path(), false);
  ASSERT_TRUE(dict.open());
  TkxSqliteStore& s = dict.store();
  // Folds an evidence list into one number so that all cases can share one comparison. The factor
  // 1000 keeps the two weights apart, and an empty list gives 0, which the checks for a positive
  // answer reject.
  const auto pair_weights = [&dict](const std::u16string& query) {
    TkxPairPathEvidenceList list;
    dict.get_exact_pair_path_evidence(query, list);
    std::int64_t sum = 0;
    for (const TkxPairPathEvidence& e : list) sum += e.query_path_weight + 1000 * e.lm_transition_weight;
    return sum;
  };
  // One memo under test: ask goes through the real lookup, while size and put_filler work on the
  // memo directly. The two answers are filled in by the first loop and compared in the second.
  struct Case {
    const char* name;
    std::function<std::size_t()> size;
    std::size_t limit;
    std::function<void(const std::u16string&)> put_filler;
    std::function<std::int64_t(const std::u16string&)> ask;
    std::u16string old_key, recent_key, new_key;
    std::int64_t old_answer = 0, recent_answer = 0;
  };
  TkxPopularityState& pop = s.m_popularity;
  // The tail keys have two characters because get_compound_tail_support returns 0 for fewer than
  // two Han characters before it reaches its memo. Numeric fillers would stop there too, so they
  // are put into the memo directly.
  std::vector<Case> cases = {
      {"contains popularity", [&] { return pop.m_contains_popularity_cache.size(); }, k_popularity_cache_limit,
       [&](const std::u16string& k) { pop.m_contains_popularity_cache.put(k, 1); },
       [&](const std::u16string& k) { return get_contains_popularity(s, k); }, u"美", u"中", u"老"},
      {"prefix popularity", [&] { return pop.m_prefix_popularity_cache.size(); }, k_popularity_cache_limit,
       [&](const std::u16string& k) { pop.m_prefix_popularity_cache.put(k, 1); },
       [&](const std::u16string& k) { return get_prefix_popularity(s, k); }, u"美", u"中", u"老"},
      {"compound tail support", [&] { return s.m_char_lm.m_compound_tail_support_cache.size(); },
       k_compound_tail_cache_limit,
       [&](const std::u16string& k) { s.m_char_lm.m_compound_tail_support_cache.put(k, 1); },
       [&](const std::u16string& k) { return dict.get_compound_tail_support(k); }, u"美国", u"中国", u"老人"},
      {"pair-path evidence", [&] { return s.m_paths.m_exact_pair_path_evidence_cache.size(); },
       k_pair_path_evidence_cache_limit,
       [&](const std::u16string& k) {
         s.m_paths.m_exact_pair_path_evidence_cache.put(k, {{u"x", 1, 1}});
       },
       pair_weights, u"meiguoren", u"zhongguoren", u"laoren"},
  };
  for (Case& c : cases) {
    // The old key is asked before the recent one, which makes it the least recently used of the
    // two.
    c.old_answer = c.ask(c.old_key);
    c.recent_answer = c.ask(c.recent_key);
    ASSERT_GT(c.old_answer, 0) << c.name;
    ASSERT_GT(c.recent_answer, 0) << c.name;
    // Starts from the entries already held, so the memo ends exactly at its bound and nothing has
    // been dropped yet. The numeric keys cannot collide with the keys that are asked.
    for (std::size_t i = c.size(); i < c.limit; ++i) c.put_filler(int_to_text(static_cast<std::int64_t>(i)));
    ASSERT_EQ(c.size(), c.limit) << c.name << ": the byte bound must leave room for the entry bound";
    // Besides checking the answer, this hit moves the recent key behind all fillers in the order
    // of use and leaves the old key as the next to be dropped.
    EXPECT_EQ(c.ask(c.recent_key), c.recent_answer) << c.name;
  }
  // Every old and recent answer changes in the base.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base(pinyin, text, weight) VALUES('meiguohua', '美国话', 7), "
                            u"('zhongguohua', '中国话', 7);"));
  // The added paths change the evidence and the tail support. For the tail 美国 the count goes from
  // 1 to 2, the sum from 400 to 1300 and the maximum from 400 to 900.
  ASSERT_TRUE(fx.exec_under(dict,
                            u"INSERT INTO dict_base_query_path VALUES "
                            u"('meiguoren', '美' || char(3) || '国人', 50), "
                            u"('zhongguoren', '中' || char(3) || '国人', 50), "
                            u"('xinmeiguo', '新' || char(3) || '美国', 900), "
                            u"('xinzhongguo', '新' || char(3) || '中国', 900);"));
  for (Case& c : cases) {
    // The memo is full, so storing this answer must push out exactly one entry, the old key's.
    c.ask(c.new_key);
    EXPECT_EQ(c.size(), c.limit) << c.name;
    // A changed answer proves a fresh read, since the memo would have repeated the earlier one.
    // Storing it again drops the next least recently used entry, a filler, so the size stays at
    // the bound.
    EXPECT_NE(c.ask(c.old_key), c.old_answer) << c.name << ": the least recently used answer is read again";
    EXPECT_EQ(c.size(), c.limit) << c.name;
    // The base now holds a different answer for this key too, so getting the earlier one shows
    // that it came from the memo and survived both drops.
    EXPECT_EQ(c.ask(c.recent_key), c.recent_answer) << c.name << ": a recently used answer is kept";
  }
}

}  // namespace
}  // namespace kx
