/*
 * Checks the engine's user-word maintenance against a provider that records each change asked of
 * it and answers as the test sets. The engine fixture seeds session memories and caches; after a
 * successful operation a test expects them gone, and after a refused one it looks for an entry
 * that must have survived. A second fixture adds a composition with a built page, for the rules on
 * which candidate stays on top after a removal, and a third offers a temporary folder for import
 * and export. Rows for the time after a removal must be set before the removal, since the provider
 * swaps them in during that call.
 */
#include "engine/core/kx_engine_state.h"
#include "engine/core/kx_engine_user_dictionary.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "common/kx_config.h"
#include "common/kx_text.h"
#include "dictionary/testing/kx_fixture_dictionary.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/roads/kx_roads_pipeline.h"
#include "platform/kx_file_ops.h"

namespace kx {
namespace {

namespace fs = std::filesystem;
using testing::user_word;

// Records the user-data calls and answers them as the test sets.
class UserDataProvider : public testing::TkxRecordingProvider {
 public:
  // Everything succeeds unless a test says otherwise. The export and forget results also decide
  // the two penalty calls below.
  bool m_clear_result = true;
  bool m_import_result = true;
  bool m_export_result = true;
  bool m_forget_result = true;
  // The imported and forgotten lists keep the last arguments received, even for a refused call;
  // the stored list is what an export hands out.
  std::vector<TkxUserWordImportEntry> m_imported;
  std::vector<TkxUserWordImportEntry> m_stored;
  std::vector<TkxUserWordImportEntry> m_forgotten;
  // What lookups of a key answer once something was removed.
  std::map<std::u16string, TkxCandidateList> m_lookup_after_removal;

  // The note holds the call name, key and text parted by blanks, so one string compare checks all
  // three. The rows are not worked out from the removed text: a test states the result itself, and
  // keys it does not list keep their rows.
  void remove_user_entry(const std::u16string& pinyin, const std::u16string& text) override {
    note("remove_user_entry " + u8(pinyin) + " " + u8(text));
    // Every row of these fixtures is a whole word of its key, so the exact
    // lookup answers the same rows.
    for (auto& [key, list] : m_lookup_after_removal) m_lookup[key] = m_exact[key] = list;
  }
  bool clear_user_dictionary() override {
    note("clear_user_dictionary");
    return m_clear_result;
  }
  bool import_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& imported) override {
    m_imported = entries;
    // One less than was offered, so a test can tell the provider's count from the parser's: two
    // entries give 1.
    imported = m_import_result ? static_cast<std::int32_t>(entries.size()) - 1 : 0;
    return m_import_result;
  }
  // The rows are filled in even when the answer is a refusal, so the engine has to go by the
  // return value.
  bool export_user_choices(std::vector<TkxUserWordImportEntry>& entries) override {
    entries = m_stored;
    return m_export_result;
  }
  bool forget_user_choices(const std::vector<TkxUserWordImportEntry>& entries, std::int32_t& removed) override {
    m_forgotten = entries;
    removed = m_forget_result ? static_cast<std::int32_t>(entries.size()) : 0;
    return m_forget_result;
  }
  // The first list is what the store offers, the second what the engine asked to remove.
  std::vector<TkxCandidatePenaltyEntry> m_penalty_rows;
  std::vector<TkxCandidatePenaltyEntry> m_penalties_removed;
  bool export_candidate_penalties(std::vector<TkxCandidatePenaltyEntry>& entries) override {
    entries = m_penalty_rows;
    return m_export_result;
  }
  bool remove_candidate_penalties(const std::vector<TkxCandidatePenaltyEntry>& entries,
                                  std::int32_t& removed) override {
    m_penalties_removed = entries;
    removed = m_forget_result ? static_cast<std::int32_t>(entries.size()) : 0;
    return m_forget_result;
  }
};

// Runs the full candidate pipeline, so a refresh builds its list from the provider's rows as the
// engine would in use.
struct UserDictionaryEngine : testing::TkxPinnedEngine<UserDataProvider> {
  UserDictionaryEngine() : TkxPinnedEngine(candidate_pipeline()) {}
  TkxEngineState& state() { return e(); }
  // Something learned and cached from user data in every memory and cache.
  void fill_user_derived_state() {
    TkxEngineState& e = state();
    // The values are arbitrary, as the checks look only at whether a container is empty. Pairs,
    // paths and penalty keys carry their control-character separators to look like real keys.
    e.session.m_context_pairs[u"我\x0001们"] = 2;
    e.session.m_context_order.push_back(u"我\x0001们");
    e.session.m_session_text_counts[u"你好"] = 1;
    e.session.m_session_query_latest_text[u"nihao"] = u"你好";
    e.session.m_session_ranked_query_paths[u"nihao"] = u"你\x0003好";
    // This is the one entry meant to survive; the matching check expects exactly one left.
    e.session.m_session_query_path_penalty_counts[u"nihao\x0004尼\x0003好"] = 1;
    e.lookup_caches.m_build_lookup_cache[u"#exact#nihao"] = {fake_candidate(u"你好", 9)};
    e.lookup_caches.m_long_local_single_options_cache[u"ni"] = {fake_candidate(u"你", 9)};
    e.lookup_key.m_effective_pinyin_parse_cache[u"nihao"] = {};
    e.lookup_caches.m_context_db_bonus_cache[u"你好"] = 3;
    e.lookup_caches.m_lookup_query_bonus_cache[u"nihao\x0001你好"] = 40;
    e.lookup_caches.m_lookup_query_latest_text_cache[u"nihao"] = u"你好";
    e.short_query.m_short_exact_pair_tail_query = u"nihao";
    e.short_query.m_short_exact_pair_tail_candidates = {fake_candidate(u"你好", 9)};
    e.short_query.m_short_exact_lexicon_completion_query = u"nihao";
    e.visible.m_visible_candidates_cache = {fake_candidate(u"你好", 9)};
    // The flags are set apart from the contents, because a cleared list with its flag still true
    // would be served as a valid empty page.
    e.visible.m_visible_candidates_cache_valid = true;
    e.visible.m_long_visible_candidate_pool_cache_valid = true;
  }
  // Call fill_user_derived_state first: the last check needs the seeded penalty. EXPECT is used so
  // that one run reports every container left over.
  void expect_user_derived_state_gone() {
    TkxEngineState& e = state();
    EXPECT_TRUE(e.session.m_context_pairs.empty());
    EXPECT_TRUE(e.session.m_context_order.empty());
    EXPECT_TRUE(e.session.m_session_text_counts.empty());
    EXPECT_TRUE(e.session.m_session_query_latest_text.empty());
    EXPECT_TRUE(e.session.m_session_ranked_query_paths.empty());
    EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
    EXPECT_TRUE(e.lookup_caches.m_long_local_single_options_cache.empty());
    EXPECT_TRUE(e.lookup_key.m_effective_pinyin_parse_cache.empty());
    EXPECT_TRUE(e.lookup_caches.m_context_db_bonus_cache.empty());
    EXPECT_TRUE(e.lookup_caches.m_lookup_query_bonus_cache.empty());
    EXPECT_TRUE(e.lookup_caches.m_lookup_query_latest_text_cache.empty());
    EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_query.empty());
    EXPECT_TRUE(e.short_query.m_short_exact_pair_tail_candidates.empty());
    EXPECT_TRUE(e.short_query.m_short_exact_lexicon_completion_query.empty());
    EXPECT_TRUE(e.visible.m_visible_candidates_cache.empty());
    EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
    EXPECT_FALSE(e.visible.m_long_visible_candidate_pool_cache_valid);
    // Rejected paths are the session's own judgement, not user data.
    EXPECT_EQ(e.session.m_session_query_path_penalty_counts.size(), 1u);
  }
};

// Scores differ in the first case, which shows they are ignored. The last case pairs a capital and
// a small umlaut, which an ASCII fold must keep apart.
TEST(UserDictionaryMaintenance, SameTextAndCommentTrimsAndFoldsAsciiOnly) {
  const struct {
    const char* note;
    TkxCandidate a, b;
    bool same;
  } cases[] = {
      {"equal", fake_candidate(u"西安", 5, u"an"), fake_candidate(u"西安", 9, u"an"), true},
      {"blanks around both", fake_candidate(u" 西安 ", 5, u" an"), fake_candidate(u"西安", 5, u"an "), true},
      {"ASCII case", fake_candidate(u"QQ", 5, u"Hao"), fake_candidate(u"qq", 5, u"hao"), true},
      {"both complete", fake_candidate(u"你好", 5), fake_candidate(u"你好", 5, u"  "), true},
      {"another comment", fake_candidate(u"西安", 5, u"an"), fake_candidate(u"西安", 5, u"a"), false},
      {"a partial and a complete", fake_candidate(u"西", 5, u"an"), fake_candidate(u"西", 5), false},
      {"another text", fake_candidate(u"西安", 5), fake_candidate(u"先", 5), false},
      {"no folding beyond ASCII", fake_candidate(u"\u00C4", 5), fake_candidate(u"\u00E4", 5), false},
  };
  // Both orders are tried, since the comparison has to be symmetric.
  for (const auto& c : cases) {
    EXPECT_EQ(same_text_and_comment(c.a, c.b), c.same) << c.note;
    EXPECT_EQ(same_text_and_comment(c.b, c.a), c.same) << c.note;
  }
}

TEST(UserDictionaryMaintenance, WithoutADictionaryNothingHappens) {
  UserDictionaryEngine fx;
  // Detaching hands the provider back and reset destroys it, which leaves the engine with a null
  // dictionary.
  fx.engine->detach_dictionary_provider().reset();
  fx.state().candidates.m_candidates = {fake_candidate(u"你好", 9)};
  // Starting at 5, a count that an operation forgot to zero would show up in the sum.
  std::int32_t entries = 5, imported = 5, exported = 5, removed = 5;
  EXPECT_FALSE(fx.engine->remove_user_candidate(u"nihao", u"你好"));
  EXPECT_FALSE(fx.engine->clear_user_dictionary());
  EXPECT_FALSE(fx.engine->import_user_words(u"/nonexistent", entries, imported));
  EXPECT_FALSE(fx.engine->export_user_words(u"/nonexistent", exported));
  EXPECT_FALSE(fx.engine->forget_user_words({{u"nihao", u"你好", 1}}, removed));
  EXPECT_EQ(entries + imported + exported + removed, 0);
  // The list on screen must stay, as no data changed.
  EXPECT_EQ(fx.state().candidates.m_candidates.size(), 1u);
}

// In the first case the last lookup key is haode, so a result of nihao proves that the given
// pinyin wins. The other two leave the earlier sources empty to reach the next one.
TEST(UserDictionaryMaintenance, RemovalUsesTheGivenKeyElseTheLastLookupElseTheComposition) {
  struct Case {
    const char* name;
    std::u16string pinyin, last_lookup_key, composition;
    std::string expected;
  } cases[] = {
      {"the given pinyin, normalised", u"Ni'Hao", u"haode", u"", "remove_user_entry nihao 你好"},
      {"the last lookup key", u"", u"ni'hao", u"", "remove_user_entry nihao 你好"},
      {"the composition", u"", u"", u"NIHAO", "remove_user_entry nihao 你好"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDictionaryEngine fx;
    fx.state().last_lookup.m_last_lookup_key = c.last_lookup_key;
    fx.state().composition.m_composition_text = c.composition;
    // Calls recorded while the engine was set up would disturb the checks below.
    fx.provider->m_calls.clear();
    // The blanks around the text must be gone by the time it reaches the provider.
    EXPECT_TRUE(fx.engine->remove_user_candidate(c.pinyin, u" 你好 "));
    ASSERT_EQ(fx.provider->count_calls("remove_user_entry"), 1u);
    EXPECT_EQ(fx.provider->m_calls.back(), c.expected);
  }
  UserDictionaryEngine fx;
  // A text of blanks trims to nothing and is refused before the store is asked.
  EXPECT_FALSE(fx.engine->remove_user_candidate(u"nihao", u"  "));
  EXPECT_EQ(fx.provider->count_calls("remove_user_entry"), 0u);
}

TEST(UserDictionaryMaintenance, RemovalAfterAConfirmedPartialRemovesTheJoinedWord) {
  UserDictionaryEngine fx;
  TkxEngineState& e = fx.state();
  e.confirmed.m_confirmed_text = u"我们";
  // The segment's pinyin still has its apostrophe, so the joined key womenzou comes out right only
  // if each segment is normalised.
  e.confirmed.m_confirmed_segments = {TkxConfirmedSegment{u"我们", u"wo'men", u"women", {}, true}};
  e.composition.m_composition_text = u"zou";
  e.last_lookup.m_last_lookup_key = u"zou";
  // One row fits and each other fails a single condition: the second is not a user word, 我们 has no
  // rest, 我们走了 leaves 走了, and 他们走 has another beginning.
  fx.provider->m_lookup[u"womenzou"] = {user_word(u"我们走", 900), fake_candidate(u"我们走", 800),
                                        user_word(u"我们", 700), user_word(u"我们走了", 600),
                                        user_word(u"他们走", 500)};
  EXPECT_TRUE(fx.engine->remove_user_candidate(u"", u"走"));
  EXPECT_EQ(fx.provider->count_calls("remove_user_entry"), 1u);
  EXPECT_EQ(fx.provider->count_calls("remove_user_entry womenzou 我们走"), 1u);
  EXPECT_EQ(fx.provider->count_calls("remove_user_entry zou "), 0u);  // not the shorter word

  // Nothing joined to remove: the word itself goes under the typed key.
  fx.provider->m_calls.clear();
  // No joined row ends in 揍, so the removal falls back to the plain word. The pinyin is empty, and
  // the key zou is taken from the state.
  EXPECT_TRUE(fx.engine->remove_user_candidate(u"", u"揍"));
  ASSERT_EQ(fx.provider->count_calls("remove_user_entry"), 1u);
  EXPECT_EQ(fx.provider->m_calls.back(), "remove_user_entry zou 揍");
}

// No composition is set, so the removal does not refresh. A refresh could fill the caches again
// before they are checked.
TEST(UserDictionaryMaintenance, RemovalForgetsEverythingLearnedFromUserData) {
  UserDictionaryEngine fx;
  fx.fill_user_derived_state();
  // A forced top left by earlier input must go as well, together with the key stored beside it.
  fx.state().visible.m_has_forced_visible_top_candidate = true;
  fx.state().visible.m_forced_visible_top_lookup_key = u"nihao";
  EXPECT_TRUE(fx.engine->remove_user_candidate(u"nihao", u"你好"));
  fx.expect_user_derived_state_gone();
  EXPECT_FALSE(fx.state().visible.m_has_forced_visible_top_candidate);
  EXPECT_TRUE(fx.state().visible.m_forced_visible_top_lookup_key.empty());
}

TEST(UserDictionaryMaintenance, TheCandidateTheWindowNamesStaysOnTopAfterRemoval) {
  UserDictionaryEngine fx;
  TkxEngineState& e = fx.state();
  e.composition.m_composition_text = u"nihao";
  e.last_lookup.m_last_lookup_key = u"nihao";
  const TkxCandidate kept = fake_candidate(u"你好", 500);
  // 拟好 outranks the kept word by 900 to 500, so 你好 would not come first by rank.
  fx.provider->m_lookup[u"nihao"] = {fake_candidate(u"拟好", 900), kept};
  EXPECT_TRUE(fx.engine->remove_user_candidate(u"nihao", u"尼好", kept, true));
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"你好");
  // A count of one shows that the kept entry was not inserted beside a copy already in the list.
  EXPECT_EQ(std::count_if(e.candidates.m_candidates.begin(), e.candidates.m_candidates.end(),
                          [](const TkxCandidate& c) { return c.text == u"你好"; }),
            1);
  // Candidates and segment paths are matched by index, so their lengths must agree after the
  // reorder.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths.size(), e.candidates.m_candidates.size());
  EXPECT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_FALSE(e.visible.m_forced_visible_top_from_incremental_lm_prefix);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"你好");
  EXPECT_EQ(e.visible.m_forced_visible_top_composition_text, u"nihao");
  EXPECT_EQ(e.visible.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key);
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  // The page cached before the reorder must not be served again.
  EXPECT_FALSE(e.visible.m_visible_candidates_cache_valid);
}

// The provider gets no rows here, so once the named candidate is refused the visible page has no
// other top to offer.
TEST(UserDictionaryMaintenance, NoTopIsForcedForTheRemovedTextOrWithoutAComposition) {
  struct Case {
    const char* name;
    std::u16string composition;
    TkxCandidate preserve;
  } cases[] = {
      {"the window names the removed text", u"nihao", fake_candidate(u" 你好 ", 9)},
      {"the window names an empty text", u"nihao", fake_candidate(u"  ", 9)},
      {"no composition", u"", fake_candidate(u"", 9)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDictionaryEngine fx;
    fx.state().composition.m_composition_text = c.composition;
    fx.state().last_lookup.m_last_lookup_key = u"nihao";
    // The flag is true in each case, so it is the candidate's text that gets it refused, not a
    // missing name.
    EXPECT_TRUE(fx.engine->remove_user_candidate(u"nihao", u"你好", c.preserve, true));
    EXPECT_FALSE(fx.state().visible.m_has_forced_visible_top_candidate);
  }
}

// A composition whose page shows 你好 first; the removal makes the provider
// rank 拟好 first.
struct ShownPage : UserDictionaryEngine {
  // The order counts: rows first, then the composition, then the refresh that builds the list, and
  // last the page read from it. The exact rows equal the plain ones, so both kinds of lookup
  // agree.
  ShownPage() {
    provider->m_lookup[u"nihao"] = {fake_candidate(u"你好", 3000), user_word(u"尼好", 800),
                                    fake_candidate(u"拟好", 700)};
    provider->m_exact[u"nihao"] = provider->m_lookup[u"nihao"];
    state().composition.m_composition_text = u"nihao";
    state().composition.m_composition_display_text = u"nihao";
    refresh_candidates(state());
    shown = get_candidates(state());
  }
  // The page as the user saw it before the removal, kept for checking the starting point.
  TkxCandidateList shown;
};

TEST(UserDictionaryMaintenance, RemovalKeepsTheFirstVisibleEntryOnTop) {
  ShownPage fx;
  TkxEngineState& e = fx.state();
  ASSERT_FALSE(fx.shown.empty());
  ASSERT_EQ(fx.shown.front().text, u"你好");
  // After the removal 拟好 leads by 950 to 900, so 你好 can be first only because it was kept.
  fx.provider->m_lookup_after_removal[u"nihao"] = {fake_candidate(u"拟好", 950), fake_candidate(u"你好", 900)};
  e.paging.m_page_index = 0;
  // The selection starts on the second entry, so the later check for 0 proves a reset.
  e.paging.m_selected_index = 1;
  e.paging.m_candidate_navigation_started = true;

  // No candidate is named and no pinyin given: the top comes from the visible page, and the key
  // from the engine's state.
  ASSERT_TRUE(fx.engine->remove_user_candidate(u"", u"尼好"));
  EXPECT_EQ(fx.provider->m_calls.back(), "remove_user_entry nihao 尼好");
  // The kept top goes back in front of the rebuilt list (the store's exact
  // word 拟好, with no partials).
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"你好", u"拟好"}));
  EXPECT_TRUE(e.visible.m_has_forced_visible_top_candidate);
  EXPECT_EQ(e.visible.m_forced_visible_top_candidate.text, u"你好");
  EXPECT_EQ(e.visible.m_forced_visible_top_composition_text, u"nihao");
  EXPECT_EQ(e.visible.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key);
  EXPECT_EQ(e.paging.m_page_index, 0);
  EXPECT_EQ(e.paging.m_selected_index, 0);
  // The page is read once more, because the forced top must hold in what the user sees and not
  // just in the inner list.
  const TkxCandidateList page = get_candidates(e);
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.front().text, u"你好");
}

TEST(UserDictionaryMaintenance, RemovingTheWordShownFirstForcesNothing) {
  ShownPage fx;
  TkxEngineState& e = fx.state();
  // 尼好 is still among the rows, to show that the next entry of the old page is not kept in place
  // of the removed one.
  fx.provider->m_lookup_after_removal[u"nihao"] = {fake_candidate(u"拟好", 3000), user_word(u"尼好", 800)};
  // The removed word is itself first on the page, so it cannot be the kept top and the new ranking
  // decides.
  ASSERT_TRUE(fx.engine->remove_user_candidate(u"nihao", u"你好"));
  EXPECT_FALSE(e.visible.m_has_forced_visible_top_candidate);
  ASSERT_FALSE(e.candidates.m_candidates.empty());
  EXPECT_EQ(e.candidates.m_candidates.front().text, u"拟好");  // shown as ranked
}

TEST(UserDictionaryMaintenance, AKeptTopMissingFromTheRebuiltListIsPutBack) {
  ShownPage fx;
  TkxEngineState& e = fx.state();
  // 你好 is missing from the new rows, so the kept copy has to be inserted and not moved.
  fx.provider->m_lookup_after_removal[u"nihao"] = {fake_candidate(u"拟好", 950)};
  ASSERT_TRUE(fx.engine->remove_user_candidate(u"nihao", u"尼好"));
  // The kept top goes back in front of the rebuilt list (the store's exact
  // word 拟好, with no partials).
  EXPECT_EQ(candidate_texts(e.candidates.m_candidates), (std::vector<std::u16string>{u"你好", u"拟好"}));
  // The inserted candidate needs a path of its own, even an empty one, or each later path would
  // belong to the wrong entry.
  EXPECT_EQ(e.segment_paths.m_candidate_segment_paths.size(), e.candidates.m_candidates.size());
}

// The refusal must stop before the notification; one list and one cache stand for the whole state.
TEST(UserDictionaryMaintenance, AClearThatFailsChangesNothing) {
  UserDictionaryEngine fx;
  fx.provider->m_clear_result = false;
  fx.fill_user_derived_state();
  fx.state().candidates.m_candidates = {fake_candidate(u"你好", 9)};
  EXPECT_FALSE(fx.engine->clear_user_dictionary());
  EXPECT_EQ(fx.state().candidates.m_candidates.size(), 1u);
  EXPECT_FALSE(fx.state().lookup_caches.m_build_lookup_cache.empty());
}

TEST(UserDictionaryMaintenance, AfterAClearAPinyinListStaysEmptyUntilTheNextKey) {
  UserDictionaryEngine fx;
  TkxEngineState& e = fx.state();
  fx.fill_user_derived_state();
  e.composition.m_composition_text = u"nihao";
  e.candidates.m_candidates = {fake_candidate(u"你好", 9)};
  // Paths live in three places: the list beside the candidates, the map by text, and the pending
  // commit. Each is seeded, because they are not all cleared by one call.
  e.segment_paths.m_candidate_segment_paths = {u"你\x0003好"};
  e.segment_paths.m_current_segment_path_map[u"你好"] = u"你\x0003好";
  e.pending_commit.m_pending_commit_segment_path = u"你\x0003好";
  e.visible.m_has_forced_visible_top_candidate = true;
  e.paging.m_page_index = 1;
  EXPECT_TRUE(fx.engine->clear_user_dictionary());
  EXPECT_EQ(fx.provider->count_calls("clear_user_dictionary"), 1u);
  fx.expect_user_derived_state_gone();
  EXPECT_TRUE(e.candidates.m_candidates.empty());
  EXPECT_TRUE(e.segment_paths.m_candidate_segment_paths.empty());
  EXPECT_TRUE(e.segment_paths.m_current_segment_path_map.empty());
  EXPECT_TRUE(e.pending_commit.m_pending_commit_segment_path.empty());
  EXPECT_FALSE(e.visible.m_has_forced_visible_top_candidate);
  // Only derived data goes; what the user has typed stays, ready for the next lookup.
  EXPECT_EQ(e.composition.m_composition_text, u"nihao");
}

TEST(UserDictionaryMaintenance, AfterAClearAQuickInputPageIsRebuiltAndKeepsItsSelection) {
  UserDictionaryEngine fx;
  TkxEngineState& e = fx.state();
  // The explicit entry flag and the leading i make the refresh treat this as quick input, here of
  // the number kind.
  e.m_quick_input.explicit_entry = true;
  e.composition.m_composition_display_text = u"i123";
  e.composition.m_composition_text = u"i123";
  refresh_candidates(e);
  ASSERT_EQ(e.m_quick_input.kind, qik_number);
  // At least three entries are needed for the selection at index 2 to be a valid one.
  ASSERT_GE(e.candidates.m_candidates.size(), 3u);
  // A copy, since the clear empties the engine's own list before rebuilding it.
  const TkxCandidateList page = e.candidates.m_candidates;
  e.paging.m_selected_index = 2;
  e.paging.m_candidate_navigation_started = true;
  // Seeded after the refresh, so that building the page cannot disturb what was put in.
  fx.fill_user_derived_state();

  ASSERT_TRUE(fx.engine->clear_user_dictionary());
  EXPECT_EQ(e.candidates.m_candidates.size(), page.size());
  EXPECT_EQ(e.paging.m_page_index, 0);
  // The rebuilt page is as long as before, so clamping leaves the restored selection at 2.
  EXPECT_EQ(e.paging.m_selected_index, 2);
  EXPECT_TRUE(e.paging.m_candidate_navigation_started);
  // The rebuild of a quick-input page must not bring back cached lookups.
  EXPECT_TRUE(e.lookup_caches.m_build_lookup_cache.empty());
}

class UserWordFiles : public ::testing::Test {
 protected:
  // Binary mode keeps the bytes as given, without newline translation. The stream is a temporary,
  // closed at the end of its statement, so the file is complete when the path is returned.
  std::u16string write_file(const std::string& name, const std::string& bytes) {
    const std::u16string path = m_fixture.path(u16(name));
    std::ofstream(fs::path(u8(path)), std::ios::binary) << bytes;
    return path;
  }
  // A file that cannot be read gives an empty string, which then fails the content checks.
  static std::string read_file(const std::u16string& path) { return read_file_bytes(u8(path)).value_or(std::string()); }
  TkxFixtureDictionary m_fixture;  // a private temporary folder
};

TEST_F(UserWordFiles, ImportParsesTheFileAndTellsTheEngine) {
  UserDictionaryEngine fx;
  fx.fill_user_derived_state();
  // Five kinds of line: a comment, a comma form with a count, a blank, a tab form without one, and
  // a line that does not parse. The last is skipped without failing the import.
  const std::u16string path = write_file("words.txt", "# my words\n你好,nihao,3\n\n中国\tzhongguo\nnot a line\n");
  std::int32_t entries = -1, imported = -1;
  ASSERT_TRUE(fx.engine->import_user_words(path, entries, imported));
  EXPECT_EQ(entries, 2);
  EXPECT_EQ(imported, 1);  // the provider's count
  ASSERT_EQ(fx.provider->m_imported.size(), 2u);
  EXPECT_EQ(fx.provider->m_imported[0], (TkxUserWordImportEntry{u"nihao", u"你好", 3}));
  // With no count in the file the word gets 1.
  EXPECT_EQ(fx.provider->m_imported[1], (TkxUserWordImportEntry{u"zhongguo", u"中国", 1}));
  fx.expect_user_derived_state_gone();
}

// The entry count tells how far the import came: 0 if reading or parsing failed, 1 if the provider
// refused a parsed word.
TEST_F(UserWordFiles, AFailedImportLeavesCountsAndEngineAlone) {
  struct Case {
    const char* name;
    std::string bytes;
    bool create, provider_accepts;
    std::int32_t entries;
  } cases[] = {
      {"no file", "", false, true, 0},
      {"no entry in the file", "# nothing\n\nnot a line\n", true, true, 0},
      {"the provider refuses", "你好,nihao,3\n", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UserDictionaryEngine fx;
    fx.provider->m_import_result = c.provider_accepts;
    fx.fill_user_derived_state();
    const std::u16string path = c.create ? write_file("import.txt", c.bytes) : m_fixture.path(u"missing.txt");
    // Starting at -1 shows that both counts are written even on failure.
    std::int32_t entries = -1, imported = -1;
    EXPECT_FALSE(fx.engine->import_user_words(path, entries, imported));
    EXPECT_EQ(entries, c.entries);
    EXPECT_EQ(imported, 0);
    EXPECT_FALSE(fx.state().lookup_caches.m_build_lookup_cache.empty());
  }
}

TEST_F(UserWordFiles, ExportWritesTheProvidersEntries) {
  UserDictionaryEngine fx;
  fx.provider->m_stored = {{u"nihao", u"你好", 3}, {u"zhongguo", u"中国", 1}};
  const std::u16string path = m_fixture.path(u"export.txt");
  std::int32_t exported = -1;
  ASSERT_TRUE(fx.engine->export_user_words(path, exported));
  EXPECT_EQ(exported, 2);
  const std::string text = read_file(path);
  // rfind with position 0 tests for a prefix: the UTF-8 byte order mark, followed at once by the
  // heading comment.
  EXPECT_EQ(text.rfind("\xEF\xBB\xBF# Virelune IME user words, ", 0), 0u);
  EXPECT_NE(text.find(": text,pinyin,count"), std::string::npos);
  EXPECT_NE(text.find("你好,nihao,3"), std::string::npos);
  EXPECT_NE(text.find("中国,zhongguo,1"), std::string::npos);

  // The same variable still holds 2 from the first export, so the 0 below proves it was reset.
  fx.provider->m_export_result = false;
  EXPECT_FALSE(fx.engine->export_user_words(m_fixture.path(u"refused.txt"), exported));
  EXPECT_EQ(exported, 0);
  // The provider is asked before the file is opened, so a refused export leaves no empty file.
  EXPECT_FALSE(fs::exists(fs::path(u8(m_fixture.path(u"refused.txt")))));
}

TEST(UserDictionaryMaintenance, ForgettingPassesTheEntriesAndTellsTheEngine) {
  UserDictionaryEngine fx;
  fx.fill_user_derived_state();
  const std::vector<TkxUserWordImportEntry> entries = {{u"nihao", u"你好", 1}};
  std::int32_t removed = -1;
  ASSERT_TRUE(fx.engine->forget_user_words(entries, removed));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(fx.provider->m_forgotten, entries);
  fx.expect_user_derived_state_gone();

  // A second engine is used because the first has just lost its caches and could not show that a
  // refusal keeps them.
  UserDictionaryEngine refused;
  refused.provider->m_forget_result = false;
  refused.fill_user_derived_state();
  EXPECT_FALSE(refused.engine->forget_user_words(entries, removed));
  EXPECT_EQ(removed, 0);
  EXPECT_FALSE(refused.state().lookup_caches.m_build_lookup_cache.empty());
}

TEST(UserDictionaryMaintenance, PenaltiesAreListedAndTheirRemovalTellsTheEngine) {
  // What was built while the penalties held (pages, caches, session
  // memories) goes with them; a refused removal changes nothing.
  UserDictionaryEngine fx;
  // Two rows that differ in every field, so a mixed-up or shortened list would not compare equal.
  fx.provider->m_penalty_rows = {{u"nihao", u"拟好", 24, false}, {u"nihaoma", u"你\u0003好吗", 96, true}};
  std::vector<TkxCandidatePenaltyEntry> listed;
  ASSERT_TRUE(fx.engine->export_candidate_penalties(listed));
  EXPECT_EQ(listed, fx.provider->m_penalty_rows);
  fx.fill_user_derived_state();
  std::int32_t removed = -1;
  // One of the two listed rows is passed on, so a count of 1 shows that the request was not
  // widened to the whole list.
  ASSERT_TRUE(fx.engine->remove_candidate_penalties({listed[0]}, removed));
  EXPECT_EQ(removed, 1);
  EXPECT_EQ(fx.provider->m_penalties_removed, (std::vector<TkxCandidatePenaltyEntry>{listed[0]}));
  fx.expect_user_derived_state_gone();

  UserDictionaryEngine refused;
  // The forget result governs the removal of penalties as well, so this makes the provider refuse
  // it.
  refused.provider->m_forget_result = false;
  refused.fill_user_derived_state();
  EXPECT_FALSE(refused.engine->remove_candidate_penalties({listed[0]}, removed));
  EXPECT_EQ(removed, 0);
  EXPECT_FALSE(refused.state().lookup_caches.m_build_lookup_cache.empty());
}

}  // namespace
}  // namespace kx
