/*
 * Runs both clearing passes on the same one-row list and checks that the path row and the path map
 * are emptied together or left together. A further test covers a page entry that has no source
 * row.
 */
#include "engine/page/kx_page_path_consistency.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_state.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"

namespace kx {
namespace {

struct TPathFixture : testing::TkxScoringFixture {
  explicit TPathFixture(std::int32_t syllables) {
    e().settings.m_config.debug_mode = false;
    frame.syllable_count = syllables;
  }
  // Stores the path in both places the passes clear, the list row and the map under the
  // candidate's key.
  void row(const TkxCandidate& c, const std::u16string& path) {
    testing::add_list_row(e(), c, path);
    e().segment_paths.m_current_segment_path_map[segment_path_map_key(c.text, c.comment)] = path;
  }
  TkxPageFrame frame;
};

TEST(PagePathConsistency, StalePathsOfPartialsAreForgotten) {
  struct Case {
    const char* note;
    TkxCandidate candidate;
    std::u16string path;
    std::int32_t syllables;
    bool cleared;
  };
  // The first two rows are stale partials, one with a wrong character and one with an empty
  // segment between separators. The others each lack one condition: a mismatch, a second segment,
  // a comment, or a key of at most five syllables.
  const Case cases[] = {
      {"a path of another text", rule_candidate(u"你好", 1, u"ma"), seg_path({u"你", u"号"}), 3, true},
      {"an empty segment", rule_candidate(u"你好", 1, u"ma"), u"你\u0003\u0003好", 3, true},
      {"a path that spells it", rule_candidate(u"你好", 1, u"ma"), seg_path({u"你", u"好"}), 3, false},
      {"one segment", rule_candidate(u"你好", 1, u"ma"), u"号", 3, false},
      {"a complete", rule_candidate(u"你好", 1), seg_path({u"你", u"号"}), 3, false},
      {"six syllables", rule_candidate(u"你好", 1, u"ma"), seg_path({u"你", u"号"}), 6, false},
  };
  for (const Case& c : cases) {
    for (bool on_page : {false, true}) {
      TPathFixture f(c.syllables);
      f.row(c.candidate, c.path);
      // On the page the entry equals its list row, so both erase the same key.
      if (on_page) {
        f.frame.page = {c.candidate};
        f.frame.page_sources = {0};
        clear_mismatched_page_partial_paths(f.e().candidates.m_candidates, f.e().segment_paths, f.frame);
      } else {
        clear_mismatched_partial_paths(f.e().candidates.m_candidates, f.e().segment_paths, f.frame.syllable_count);
      }
      EXPECT_EQ(f.e().segment_paths.m_candidate_segment_paths[0].empty(), c.cleared) << c.note << on_page;
      EXPECT_EQ(f.e().segment_paths.m_current_segment_path_map.empty(), c.cleared) << c.note << on_page;
    }
  }
}

TEST(PagePathConsistency, AnEntryAPassMadeKeepsItsPath) {
  TPathFixture f(3);
  f.row(rule_candidate(u"你好", 1, u"ma"), seg_path({u"你", u"号"}));
  f.frame.page = {rule_candidate(u"你好", 1, u"ma")};
  // The path is stale, yet source -1 ties the entry to no row, so the pass skips it and row 0
  // stays.
  f.frame.page_sources = {-1};
  clear_mismatched_page_partial_paths(f.e().candidates.m_candidates, f.e().segment_paths, f.frame);
  EXPECT_FALSE(f.e().segment_paths.m_candidate_segment_paths[0].empty());
}

}  // namespace
}  // namespace kx
