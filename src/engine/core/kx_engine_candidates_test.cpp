/*
 * Checks when the engine reuses, rebuilds or refuses a candidate page, and how that page stays in
 * step with the lookup's list, its segment paths and the long pool. Some tests type into a whole
 * engine whose pipeline counts its calls, so a reused page shows up as a counter that did not
 * move. The others fill an engine state by hand through TCacheFixture and call the cache, page and
 * placement functions directly. Throughout, a list and its companion array (paths or source rows)
 * are matched by index, so edits have to hit both. The fixture's rows must be in place before its
 * pool is made, because the pool is signed from them.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_lookup_reset.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "common/kx_config.h"
#include "engine/core/testing/kx_pinned_engine.h"
#include "engine/core/testing/kx_recording_provider.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_host_driver.h"
#include "engine/kit/testing/kx_scoring_provider.h"

namespace kx {
namespace {

// A pipeline that gives every lookup the same three rows and assembles a
// page by cutting the window, counting its calls.
class TCountingPipeline final : public IkxCandidatePipeline {
 public:
  // Replaces the rows whatever was typed and leaves the segment paths alone. Clearing first keeps
  // the count at three however many lookups a test causes.
  void build_candidates(TkxEngineState& e) override {
    ++lookups;
    e.candidates.m_candidates.clear();
    for (const char16_t* text : {u"你好", u"拟好", u"你"}) {
      TkxCandidate c;
      c.text = text;
      c.score = 100;
      e.candidates.m_candidates.push_back(c);
    }
    // The stored page was cut from the rows just replaced. Without dropping the flag here, the
    // pipeline would leave a page marked valid for a list that is gone.
    e.visible.m_visible_candidates_cache_valid = false;
  }
  TkxCandidateList assemble_page(TkxEngineState& e, std::int32_t page_size) override {
    // Counted before any work, so a call that ends in an empty page still shows in the counter.
    ++pages;
    // The rows are shown in list order, so entry i simply maps to row i. The slice then fills page
    // and sources side by side, and sources tells the cache which list row a page entry came from.
    TkxIntArray rows(e.candidates.m_candidates.size());
    for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<std::int32_t>(i);
    TkxCandidateList page;
    TkxIntArray sources;
    slice_candidate_page(e.candidates.m_candidates, rows, e.paging.m_page_index, page_size, page, sources);
    // An empty page is returned but not stored, so it leaves no cached page behind.
    if (!page.empty()) store_visible_candidates_cache(e, page, sources, page_size);
    return page;
  }
  int lookups = 0;
  int pages = 0;
};

// Declaration order matters: members are initialised from top to bottom, and the engine's
// initialiser passes on the pipeline, which must exist by then. The pipeline is shared so that a
// test can read the counters while the engine uses it.
struct TPipelineEngine {
  void type(const std::u16string& letters) { testing::type_letters(*engine, letters); }
  std::shared_ptr<TCountingPipeline> pipeline = std::make_shared<TCountingPipeline>();
  std::unique_ptr<TkxEngine> engine =
      testing::make_pinned_engine(pipeline, false, std::make_unique<testing::TkxRecordingProvider>());
};

// The configuration and the provider are real ones, which leaves the null pipeline as the argument
// that the exception is about.
TEST(EngineCandidates, AnEngineNeedsAPipeline) {
  EXPECT_THROW(
      TkxEngine(nullptr, default_engine_config(), false, true, std::make_unique<testing::TkxRecordingProvider>()),
      std::invalid_argument);
}

TEST(EngineCandidates, ThePageIsAssembledOnceForALookupAndAPage) {
  TPipelineEngine f;
  f.type(u"ni");
  // Typing may run several lookups and assemble pages by itself, so later checks compare with the
  // counts taken here and not with fixed numbers.
  const int lookups = f.pipeline->lookups;
  ASSERT_GT(lookups, 0);
  const TkxCandidateList first = f.engine->get_candidates();
  ASSERT_EQ(first.size(), 3u);
  const int pages = f.pipeline->pages;
  ASSERT_GE(pages, 1);
  const TkxCandidateList again = f.engine->get_candidates();
  EXPECT_EQ(again.size(), first.size());
  EXPECT_EQ(f.pipeline->pages, pages) << "a second read is the stored page";
  EXPECT_EQ(f.pipeline->lookups, lookups);

  // Whatever the page was assembled from changing makes it stale: a left
  // context, the candidate list, a new lookup.
  engine_state(*f.engine).left_context.m_left_context = u"今天";
  // The context was written straight into the state, with no lookup and no flag cleared. The extra
  // assembly therefore shows that a read compares the stored page with the present state.
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 1);
  // Row 0 goes from 100 to 5 while its text stays the same, which is enough to cost one assembly.
  // The read after the next one finds nothing changed and leaves the count at pages + 2.
  engine_state(*f.engine).candidates.m_candidates[0].score = 5;
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 2);
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, pages + 2);
  f.type(u"h");
  EXPECT_GT(f.pipeline->lookups, lookups);
  f.engine->get_candidates();
  // The key press may assemble pages of its own, so the exact number is not fixed. It is taken
  // after one read, and the next read has to leave it alone.
  const int after_key = f.pipeline->pages;
  EXPECT_GT(after_key, pages + 2);
  f.engine->get_candidates();
  EXPECT_EQ(f.pipeline->pages, after_key);
}

// An engine on the scoring provider with a lookup of the key and rows.
struct TCacheFixture : testing::TkxScoringFixture {
  // The composition and the looked-up key start as the same string. A test that needs them to
  // differ changes the composition afterwards.
  explicit TCacheFixture(const std::u16string& key = u"nihao") {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = key;
    lookup(key, 2);
  }
  // Appends to what the list already holds, with one empty path for each row so that index i means
  // the same row in both arrays. A test that counts on row numbers starting at 0 has to clear both
  // first.
  void rows(std::initializer_list<const char16_t*> texts) {
    for (const char16_t* t : texts) {
      e().candidates.m_candidates.push_back(rule_candidate(t, 100));
      e().segment_paths.m_candidate_segment_paths.emplace_back();
    }
  }
  // Makes the long pool of the current list and contexts, rows as given.
  void pool(TkxCandidateList list, TkxIntArray sources) {
    TkxVisibleCacheState& v = e().visible;
    v.m_long_visible_candidate_pool_cache = std::move(list);
    v.m_long_visible_candidate_pool_source_indices_cache = std::move(sources);
    v.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(e(), 9);
    v.m_long_visible_candidate_pool_source_signature = candidate_list_signature(e());
    v.m_long_visible_candidate_pool_cache_valid = true;
  }
};

TEST(EngineCandidates, AnEmptyPinyinListStillGoesToTheRetrievalDriver) {
  // The driver's short-query exact ranking can fill an empty list, so an
  // empty list is no reason to skip it: the counting pipeline is asked.
  TPipelineEngine fx;
  fx.type(u"nihao");
  TkxEngineState& e = engine_state(*fx.engine);
  e.candidates.m_candidates.clear();
  // The stored page goes too, otherwise the read below might be answered from it and the pipeline
  // would not be asked.
  e.visible.clear();
  const int pages = fx.pipeline->pages;
  fx.engine->get_candidates();
  EXPECT_EQ(fx.pipeline->pages, pages + 1);

  // The real driver refills a list that a user-data change emptied from the
  // store's exact words of the key.
  testing::TkxHostDriver host;
  // The two words differ in weight, 900 against 800, so the refilled page has a definite first
  // entry to check.
  host.dict->m_lookup[u"nihao"] = {testing::word(u"你好", 900, u"", 900), testing::word(u"拟好", 800, u"", 800)};
  host.dict->answer_listed_words_exactly();
  host.type(u"nihao");
  // Shows that the lookup did produce a page, so the empty list found after the notification comes
  // from the notification and not from a lookup that found nothing.
  ASSERT_FALSE(host.page.empty());
  host.engine->notify_user_dictionary_cleared();
  ASSERT_TRUE(host.state().candidates.m_candidates.empty());
  const TkxCandidateList page = host.engine->get_candidates();
  ASSERT_FALSE(page.empty());
  EXPECT_EQ(page.front().text, u"你好");
}

TEST(EngineCandidates, TheListSignatureFollowsWhatThePageShows) {
  struct Case {
    const char* note;
    void (*change)(TkxEngineState&);
    bool changes;
  };
  // The fuzzy cost is the one change that must leave the signature as it was. The case with a path
  // left out leaves one path for two rows, so the signature also has to cope with paths that end
  // before the list does.
  const Case cases[] = {
      {"the fuzzy cost", [](TkxEngineState& e) { e.candidates.m_candidates[0].fuzzy_cost = 3; }, false},
      {"the display kind", [](TkxEngineState& e) { e.candidates.m_candidates[0].display_kind = cdk_lm_compound; },
       true},
      {"a segment path", [](TkxEngineState& e) { e.segment_paths.m_candidate_segment_paths[1] = u"你\u0003好"; }, true},
      {"a path left out", [](TkxEngineState& e) { e.segment_paths.m_candidate_segment_paths.pop_back(); }, true},
      {"a comment", [](TkxEngineState& e) { e.candidates.m_candidates[1].comment = u"a"; }, true},
      {"the weight", [](TkxEngineState& e) { e.candidates.m_candidates[1].dict_weight = 7; }, true},
      // Two changes that cancel each other under a shift-and-xor mix.
      {"two swapped scores",
       [](TkxEngineState& e) { std::swap(e.candidates.m_candidates[0].score, e.candidates.m_candidates[1].score); },
       true},
  };
  for (const Case& c : cases) {
    TCacheFixture f;
    f.rows({u"你好", u"拟好"});
    // Gives the rows different scores, 100 and 90, so that swapping them is a real change. With
    // the fixture's equal scores of 100 the swapped list would be identical and its signature
    // could not differ.
    f.e().candidates.m_candidates[1].score = 90;
    const std::uint64_t before = candidate_list_signature(f.e());
    c.change(f.e());
    EXPECT_EQ(candidate_list_signature(f.e()) != before, c.changes) << c.note;
  }
}

TEST(EngineCandidates, ThePoolMatchesItsKeyWithoutRegardToCase) {
  TCacheFixture f;
  f.rows({u"你好"});
  f.pool({rule_candidate(u"你好", 100)}, {0});
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
  // The pool was keyed under "nihao", so this spelling differs from it in case alone.
  f.e().composition.m_composition_text = u"NiHao";
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
  // The page size is part of the key: a pool made for pages of 9 does not serve pages of 8.
  EXPECT_FALSE(long_visible_pool_cache_matches(f.e(), 8));
  // The key still fits after this, but the score going from 100 to 1 changes the list's signature.
  // A match needs both.
  f.e().candidates.m_candidates[0].score = 1;
  EXPECT_FALSE(long_visible_pool_cache_matches(f.e(), 9));
}

// While a page is assembled the list and its paths are the page's: the
// lookup's are empty, and what reads the list (the signature, the pool's
// match) reads the page's. Handing it back makes the page's edits the
// lookup's list.
TEST(EngineCandidates, APageHasTheListToItselfUntilItHandsItBack) {
  TCacheFixture f;
  f.rows({u"你好", u"拟好"});
  // Only row 0 gets a path, which makes it possible to tell later whether the paths moved along
  // with their rows.
  f.e().segment_paths.m_candidate_segment_paths[0] = u"你\u0003好";
  f.pool({rule_candidate(u"你好", 100)}, {0});
  const std::uint64_t before = candidate_list_signature(f.e());
  TkxCandidateState& c = f.e().candidates;
  TkxSegmentPathState& p = f.e().segment_paths;
  open_page_list(c, p);
  EXPECT_TRUE(c.m_candidates.empty());
  EXPECT_TRUE(p.m_candidate_segment_paths.empty());
  // Comparing addresses shows that the accessor hands out the page's own list and not a copy, so a
  // stage's edits land where the writeback takes them from.
  EXPECT_EQ(&c.working_list(), &c.m_page_list);
  EXPECT_EQ(&p.working_paths(), &p.m_page_paths);
  EXPECT_EQ(candidate_texts(c.working_list()), (std::vector<std::u16string>{u"你好", u"拟好"}));
  // The lookup's list is empty by now, so an unchanged signature means that it was computed from
  // the working list and paths.
  EXPECT_EQ(candidate_list_signature(f.e()), before);
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
  // A stage's edit: the first row and its path go.
  c.working_list().erase(c.working_list().begin());
  // The path at the same index has to go with the row. Otherwise 拟好 would slide to index 0 and
  // inherit the path 你|好 of the row that was removed.
  p.working_paths().erase(p.working_paths().begin());
  write_back_page_list(c, p);
  EXPECT_FALSE(c.m_page_open);
  EXPECT_FALSE(p.m_page_open);
  EXPECT_EQ(&c.working_list(), &c.m_candidates);
  EXPECT_EQ(&p.working_paths(), &p.m_candidate_segment_paths);
  EXPECT_EQ(candidate_texts(c.m_candidates), (std::vector<std::u16string>{u"拟好"}));
  // The one path left is the empty one that belonged to 拟好.
  EXPECT_EQ(p.m_candidate_segment_paths, (TkxStringArray{u""}));
  EXPECT_TRUE(c.m_page_list.empty());
  EXPECT_TRUE(p.m_page_paths.empty());
}

// The page's writeback is the only writer of the lookup's list while a page
// has it: a list or paths written meanwhile are refused, and the page keeps
// its own; a page opened twice or handed back unopened is refused too.
TEST(EngineCandidates, OnlyThePageHandsItsListBack) {
  struct Case {
    const char* note;
    void (*meanwhile)(TkxEngineState&);
    bool reopen;
  };
  const Case cases[] = {
      {"a row written into the lookup's list",
       [](TkxEngineState& e) { e.candidates.m_candidates.push_back(rule_candidate(u"泥好", 50)); }, false},
      {"a path written beside the lookup's list",
       [](TkxEngineState& e) { e.segment_paths.m_candidate_segment_paths.emplace_back(u"泥\u0003好"); }, false},
      {"a page opened again", nullptr, true},
  };
  for (const Case& k : cases) {
    TCacheFixture f;
    f.rows({u"你好", u"拟好"});
    TkxCandidateState& c = f.e().candidates;
    TkxSegmentPathState& p = f.e().segment_paths;
    open_page_list(c, p);
    // The case that reopens has no meanwhile function, so the loop must move on before the call
    // below would go through a null pointer.
    if (k.reopen) {
      EXPECT_THROW(open_page_list(c, p), std::logic_error) << k.note;
      continue;
    }
    k.meanwhile(f.e());
    EXPECT_THROW(write_back_page_list(c, p), std::logic_error) << k.note;
    // A refusal changes nothing on the page's side: it stays open with both rows and both paths,
    // and the flag is not dropped halfway.
    EXPECT_TRUE(c.m_page_open) << k.note;
    EXPECT_EQ(candidate_texts(c.m_page_list), (std::vector<std::u16string>{u"你好", u"拟好"})) << k.note;
    EXPECT_EQ(p.m_page_paths.size(), 2u) << k.note;
  }
  // No page was opened on this fixture, so there is nothing to hand back and the writeback must
  // throw.
  TCacheFixture closed;
  EXPECT_THROW(write_back_page_list(closed.e().candidates, closed.e().segment_paths), std::logic_error);
  // A page left open where its list was refused ends with its lookup: the
  // next lookup's page opens.
  TCacheFixture refused;
  refused.rows({u"你好"});
  open_page_list(refused.e().candidates, refused.e().segment_paths);
  refused.e().candidates.m_candidates.push_back(rule_candidate(u"泥好", 50));
  EXPECT_THROW(write_back_page_list(refused.e().candidates, refused.e().segment_paths), std::logic_error);
  // The refused page would otherwise stay open for good, since opening it again throws and the
  // stray row blocks its writeback. The reset clears the flag on the list and on the paths.
  reset_state_for_lookup(refused.e());
  EXPECT_FALSE(refused.e().candidates.m_page_open);
  EXPECT_FALSE(refused.e().segment_paths.m_page_open);
  EXPECT_NO_THROW(open_page_list(refused.e().candidates, refused.e().segment_paths));
}

TEST(EngineCandidates, StoringAPageClampsTheSelection) {
  struct Case {
    const char* note;
    TkxCandidateList page;
    std::int32_t page_index;
    std::int32_t selected;
    std::int32_t selected_after;
  };
  // With two entries, a selection of 5 becomes the last index, 1; -2 becomes 0. An empty page has
  // no last index, so 3 falls back to 0 and not to -1.
  const Case cases[] = {
      {"past the end", {rule_candidate(u" 你好 ", 1), rule_candidate(u"拟好", 1)}, 0, 5, 1},
      {"negative", {rule_candidate(u"你", 1, u"hao")}, 0, -2, 0},
      {"an empty page", {}, 0, 3, 0},
      {"a later page", {rule_candidate(u"拟好", 1)}, 1, 0, 0},
  };
  for (const Case& c : cases) {
    TCacheFixture f;
    f.e().paging.m_page_index = c.page_index;
    f.e().paging.m_selected_index = c.selected;
    TkxCandidateList page = c.page;
    // A source of -1 marks an entry that has no row in the lookup's list. There must still be one
    // source for each entry, as the refusal at the end of this test shows.
    TkxIntArray sources(page.size(), -1);
    store_visible_candidates_cache(f.e(), page, sources, 9);
    EXPECT_EQ(f.e().paging.m_selected_index, c.selected_after) << c.note;
    // This holds for the empty page as well: the cache function stores it and it counts as a
    // match.
    EXPECT_TRUE(visible_cache_matches(f.e(), 9)) << c.note;
  }
  TCacheFixture f;
  TkxCandidateList page = {rule_candidate(u"你好", 1)};
  // One entry but no source: the lengths differ, so the store throws, and the valid flag stays
  // down so that no later read takes this page for a stored one.
  TkxIntArray sources;
  EXPECT_THROW(store_visible_candidates_cache(f.e(), page, sources, 9), std::invalid_argument);
  EXPECT_FALSE(f.e().visible.m_visible_candidates_cache_valid);
}

TEST(EngineCandidates, StoringTheFirstPageNotesItsCompleteTop) {
  struct Case {
    const char* note;
    TkxCandidateList page;
    std::int32_t page_index;
    std::u16string top;
  };
  // What the first page of another composition noted stays until page 0 is
  // stored again.
  const Case cases[] = {
      {"a complete top, trimmed", {rule_candidate(u" 你好 ", 1), rule_candidate(u"你", 1, u"hao")}, 0, u"你好"},
      {"a partial top", {rule_candidate(u"你", 1, u"hao"), rule_candidate(u"你好", 1)}, 0, u""},
      {"an empty page", {}, 0, u""},
      {"a later page", {rule_candidate(u"拟好", 1)}, 1, u"旧"},
  };
  for (const Case& c : cases) {
    TCacheFixture f;
    TkxVisibleCacheState& v = f.e().visible;
    // Values of another composition are planted first, so that a field left alone can be told from
    // one rewritten with an empty text.
    v.m_first_page_top_text = u"旧";
    v.m_first_page_top_composition_text = u"jiu";
    v.m_first_page_top_lookup_key = u"jiu";
    // Set beforehand so that the check at the end of the loop can see the store clear it.
    f.e().completion.m_exact_tail_completion_checked = true;
    f.e().paging.m_page_index = c.page_index;
    TkxCandidateList page = c.page;
    TkxIntArray sources(page.size(), -1);
    store_visible_candidates_cache(f.e(), page, sources, 9);
    // Only the entry at the top counts. In the partial case 你 leaves "hao" over, so the noted text
    // is empty although the complete 你好 stands second.
    EXPECT_EQ(v.m_first_page_top_text, c.top) << c.note;
    const bool first = c.page_index == 0;
    // On page 0 the composition and the key are noted even when the top text is empty, so the note
    // then says that this composition has no complete top.
    EXPECT_EQ(v.m_first_page_top_composition_text, first ? f.e().composition.m_composition_text : u"jiu") << c.note;
    EXPECT_EQ(v.m_first_page_top_lookup_key, first ? f.e().last_lookup.m_last_lookup_key : u"jiu") << c.note;
    // Every stored page lets the exact-tail fallback try again.
    EXPECT_FALSE(f.e().completion.m_exact_tail_completion_checked) << c.note;
  }
}

TEST(EngineCandidates, ATraditionalPageCollapsesEntriesThatConvertToOneText) {
  TCacheFixture f(u"fa");
  f.e().settings.m_config.dictionary_variant = dv_traditional;
  f.rows({u"发", u"發", u"头发"});
  // Row 2 no longer holds the page entry's text: it keeps its own.
  TkxCandidateList page = {rule_candidate(u"发", 1), rule_candidate(u"發", 1), rule_candidate(u"发", 1, u"a"),
                           rule_candidate(u"头", 1)};
  // The first two entries both become 發 and collapse into one that keeps row 0. The third converts
  // to the same text but carries the comment "a", so it stays as a separate entry without a row.
  // The result is the sources 0, -1, 2.
  TkxIntArray sources = {0, 1, -1, 2};
  f.pool({rule_candidate(u"发", 1)}, {0});
  store_visible_candidates_cache(f.e(), page, sources, 9);
  EXPECT_EQ(candidate_texts(page), (std::vector<std::u16string>{u"發", u"發", u"頭"}));
  EXPECT_EQ(page[1].comment, u"a");
  EXPECT_EQ(sources, (TkxIntArray{0, -1, 2}));
  // Row 0 held the same text as its page entry and is converted with it. Row 2 holds 头发 where the
  // page entry said 头, so it is left as it was.
  EXPECT_EQ(candidate_texts(f.e().candidates.m_candidates), (std::vector<std::u16string>{u"發", u"發", u"头发"}));
  EXPECT_EQ(f.e().visible.m_visible_candidates_cache.size(), 3u);
  // The list changed under the pool, which was re-signed and still serves.
  EXPECT_TRUE(long_visible_pool_cache_matches(f.e(), 9));
}

TEST(EngineCandidates, PlacingACandidateOnThePageAndInThePool) {
  struct Case {
    const char* note;
    std::u16string text;
    std::int32_t page_size;
    // With 0 the page size alone limits the page. With 2, in the last case, the entries are two
    // characters long and just two of them stay, so 丙丁 and 戊己 go although a page of 9 has room.
    std::int32_t exact_length;
    std::int32_t position;
    std::vector<std::u16string> page;
    TkxIntArray sources;
  };
  // The page 甲乙 丙丁 戊己 from rows 0, 1, 2; the new entry has source 7.
  const Case cases[] = {
      {"a new entry on a full page", u"庚辛", 3, 0, 1, {u"甲乙", u"庚辛", u"丙丁"}, {0, 7, 1}},
      {"a new entry on a page with room", u"庚辛", 9, 0, 1, {u"甲乙", u"庚辛", u"丙丁", u"戊己"}, {0, 7, 1, 2}},
      {"an entry already there moves", u"戊己", 3, 0, 0, {u"戊己", u"甲乙", u"丙丁"}, {2, 0, 1}},
      {"the position is clamped", u"庚辛", 9, 0, 40, {u"甲乙", u"丙丁", u"戊己", u"庚辛"}, {0, 1, 2, 7}},
      {"two full-length entries stay", u"庚辛", 9, 2, 0, {u"庚辛", u"甲乙"}, {7, 0}},
  };
  for (const Case& c : cases) {
    TCacheFixture f;
    f.rows({u"甲乙", u"丙丁", u"戊己"});
    TkxCandidateList page = {rule_candidate(u"甲乙", 1), rule_candidate(u"丙丁", 1), rule_candidate(u"戊己", 1)};
    TkxIntArray sources = {0, 1, 2};
    f.pool(page, sources);
    // The fixture keyed the pool for a page size of 9. The cases with a page size of 3 need a key
    // of their own for the pool to belong to the page being edited.
    f.e().visible.m_long_visible_candidate_pool_cache_key = visible_pool_cache_key(f.e(), c.page_size);
    // Source 7 is used when the text is new. For 戊己, which is already on the page, the entry moves
    // to the front and keeps its own source 2.
    place_candidate_on_page_and_pool(f.e(), page, sources, rule_candidate(c.text, 1), 7, c.page_size, c.exact_length,
                                     c.position);
    EXPECT_EQ(candidate_texts(page), c.page) << c.note;
    EXPECT_EQ(sources, c.sources) << c.note;
    // The pool gets the same placement and is never cut.
    const TkxCandidateList& pool = f.e().visible.m_long_visible_candidate_pool_cache;
    // A new entry at position 1 of a full page of 3 pushes 戊己 off the page, while the pool grows
    // to four entries and keeps it.
    EXPECT_GE(pool.size(), page.size()) << c.note;
    EXPECT_EQ(pool.size(), f.e().visible.m_long_visible_candidate_pool_source_indices_cache.size()) << c.note;
    // Position 40 is clamped to the end of the page, so it is no index into either list and must
    // be left out of this comparison.
    if (c.position < 3) {
      EXPECT_EQ(pool[static_cast<std::size_t>(c.position)].text, page[static_cast<std::size_t>(c.position)].text)
          << c.note;
    }
  }
}

TEST(EngineCandidates, PlacingACompleteTextOnTop) {
  struct Case {
    const char* note;
    std::u16string text;
    bool with_path;
    std::vector<std::u16string> page;
    TkxIntArray sources;  // rows past the list's first four are the added ones
    bool added;
    // The defaults describe the cases for the top: position 0, and 30, which is the score of the
    // page's first entry.
    std::int32_t position = 0;
    std::int32_t added_score = 30;
  };
  // The list 甲乙 丙丁 戊己 庚辛(partial) 壬癸; the page shows its first three rows.
  const Case cases[] = {
      {"the page's own entry moves up", u"戊己", true, {u"戊己", u"甲乙", u"丙丁"}, {2, 0, 1}, false},
      {"the list's entry comes onto the page", u"壬癸", true, {u"壬癸", u"甲乙", u"丙丁"}, {4, 0, 1}, false},
      {"a partial entry is not the text's", u"庚辛", true, {u"庚辛", u"甲乙", u"丙丁"}, {5, 0, 1}, true},
      {"a new text is added with its path", u"子丑", true, {u"子丑", u"甲乙", u"丙丁"}, {5, 0, 1}, true},
      {"a new text without a path", u"子丑", false, {u"子丑", u"甲乙", u"丙丁"}, {5, 0, 1}, true},
      {"second: the page's own entry moves up", u"戊己", true, {u"甲乙", u"戊己", u"丙丁"}, {0, 2, 1}, false, 1},
      {"second: the entry already there stays", u"丙丁", true, {u"甲乙", u"丙丁", u"戊己"}, {0, 1, 2}, false, 1},
      {"second: the top moves down", u"甲乙", true, {u"丙丁", u"甲乙", u"戊己"}, {1, 0, 2}, false, 1},
      {"second: the list's entry comes onto the page", u"壬癸", true, {u"甲乙", u"壬癸", u"丙丁"}, {0, 4, 1}, false, 1},
      {"second: a new text at the second's score", u"子丑", true, {u"甲乙", u"子丑", u"丙丁"}, {0, 5, 1}, true, 1, 20},
      {"past the page: a new text last, at the last one's score",
       u"子丑",
       false,
       {u"甲乙", u"丙丁", u"戊己"},
       {0, 1, 2},
       true,
       7,
       10},
  };
  for (const Case& c : cases) {
    TCacheFixture f;
    // The rows below must start at index 0, because the expected sources are row numbers: 壬癸 has
    // to be row 4 and an added text row 5.
    f.e().candidates.m_candidates.clear();
    f.e().segment_paths.m_candidate_segment_paths.clear();
    f.rows({u"甲乙", u"丙丁", u"戊己", u"庚辛", u"壬癸"});
    // The comment makes this row partial. Asking for a complete 庚辛 then has to add row 5 with the
    // same text instead of lifting row 3.
    f.e().candidates.m_candidates[3].comment = u"geng";
    // The page's scores 30, 20 and 10 differ from the 100 of the list's rows, so an added row's
    // score shows that it was taken from the page entry whose place it takes.
    TkxCandidateList page = {rule_candidate(u"甲乙", 30), rule_candidate(u"丙丁", 20), rule_candidate(u"戊己", 10)};
    TkxIntArray sources = {0, 1, 2};
    const std::u16string path = u"子\u0003丑";
    if (c.position == 0) {
      place_complete_text_on_top(f.e(), page, sources, c.text, c.with_path ? &path : nullptr, 3);
    } else {
      // Position 7 lies past a full page of three, so the page stays as it is while the text still
      // joins the list, with the last entry's score of 10.
      place_complete_text_at(f.e(), page, sources, c.text, c.with_path ? &path : nullptr, 3, c.position);
    }
    EXPECT_EQ(candidate_texts(page), c.page) << c.note;
    EXPECT_EQ(sources, c.sources) << c.note;
    const TkxCandidateList& list = f.e().candidates.m_candidates;
    const TkxStringArray& paths = f.e().segment_paths.m_candidate_segment_paths;
    ASSERT_EQ(list.size(), c.added ? 6u : 5u) << c.note;
    // A text added without a path leaves five paths for six rows, so code that reads a row's path
    // has to allow for the paths being shorter. A path given for a text that is already in the
    // list adds nothing.
    EXPECT_EQ(paths.size(), c.added && c.with_path ? 6u : 5u) << c.note;
    // When nothing was added the last row is still 壬癸, so the checks on the list's end would look
    // at the wrong row.
    if (!c.added) continue;
    // The added entry is a complete rule entry at the score the entry whose
    // place it takes had.
    EXPECT_EQ(list.back().text, c.text) << c.note;
    EXPECT_TRUE(list.back().is_complete()) << c.note;
    EXPECT_EQ(list.back().source, cs_rule) << c.note;
    EXPECT_EQ(list.back().score, c.added_score) << c.note;
    if (c.with_path) {
      EXPECT_EQ(paths.back(), path) << c.note;
    }
  }
}

}  // namespace
}  // namespace kx
