/*
 * Runs the guard over a three-row list and checks the path array afterwards. Each case builds its
 * own TkxAlignedListParts, changes a list inside an inner block and compares only after that
 * block, because it is the destructor that writes the paths.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/kx_text.h"
#include "engine/kit/kx_kit_aligned_segment_paths.h"
#include "engine/kit/testing/kx_candidate_builders.h"

namespace kx {
namespace {

using testing::row;

// The engine's list with one path a row, aligned.
struct TkxAlignedListParts {
  TkxCandidateState candidates;
  TkxSegmentPathState paths;

  TkxAlignedListParts() {
    candidates.m_candidates = {row(u"我们"), row(u"我", u"men"), row(u"窝们")};
    // Three different paths, so a path handed to the wrong row shows in the comparison.
    paths.m_candidate_segment_paths = {u"我们", u"我", u"窝\u0003们"};
  }
};

TEST(KitAlignedSegmentPaths, PathsFollowTheirRowsThroughAReorder) {
  TkxAlignedListParts parts;
  TkxCandidateList& list = parts.candidates.m_candidates;
  {
    TkxAlignedSegmentPaths aligned(parts.candidates, parts.paths, list);
    std::reverse(list.begin(), list.end());
  }
  EXPECT_EQ(parts.paths.m_candidate_segment_paths, (TkxStringArray{u"窝\u0003们", u"我", u"我们"}));
}

TEST(KitAlignedSegmentPaths, ANewRowTakesItsRememberedPathAndDroppedRowsLeave) {
  TkxAlignedListParts parts;
  parts.paths.m_current_segment_path_map[segment_path_map_key(u"沃们", u"")] = u"沃\u0003们";
  TkxCandidateList& list = parts.candidates.m_candidates;
  {
    TkxAlignedSegmentPaths aligned(parts.candidates, parts.paths, list);
    list.erase(list.begin());                 // 我们 goes
    list.insert(list.begin(), row(u"沃们"));  // remembered path
    list.push_back(row(u"握们"));             // nothing remembered
  }
  // 沃们 is served from the memory, 我 and 窝们 from the old paths; 握们 is in neither and gets an empty
  // path, which keeps four paths for four rows.
  EXPECT_EQ(parts.paths.m_candidate_segment_paths, (TkxStringArray{u"沃\u0003们", u"我", u"窝\u0003们", u""}));
}

TEST(KitAlignedSegmentPaths, OnlyTheEnginesAlignedListIsGuarded) {
  struct Case {
    const char* note;
    bool other_list;
    bool misaligned;
  };
  const Case cases[] = {
      {"another list than the engine's", true, false},
      {"paths not aligned with the list", false, true},
  };
  for (const Case& c : cases) {
    TkxAlignedListParts parts;
    // Two paths for three rows fail the constructor's size test.
    if (c.misaligned) parts.paths.m_candidate_segment_paths.pop_back();
    const TkxStringArray before = parts.paths.m_candidate_segment_paths;
    // A copy with equal rows but another address, which is what the constructor compares.
    TkxCandidateList other = parts.candidates.m_candidates;
    TkxCandidateList& list = c.other_list ? other : parts.candidates.m_candidates;
    {
      TkxAlignedSegmentPaths aligned(parts.candidates, parts.paths, list);
      std::reverse(list.begin(), list.end());
    }
    EXPECT_EQ(parts.paths.m_candidate_segment_paths, before) << c.note;
  }
}

}  // namespace
}  // namespace kx
