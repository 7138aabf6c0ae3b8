#pragma once
// Test support for the passes over the page frame: an engine over a scoring
// provider whose composition and lookup are one key, with debug mode off and
// the frame's query prepared for that key, and its page made of the lookup's
// rows; the state a page step of a lookup reads, and a page step run over it;
// a word placement run as a page step, with the checks every placement's page
// cases share.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/kx_engine_intf.h"
#include "engine/core/kx_engine_state.h"
#include "engine/core/testing/kx_typed_letters.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/kit/testing/kx_candidate_builders.h"
#include "engine/kit/testing/kx_scoring_provider.h"
#include "engine/page/testing/kx_page_rows.h"
#include "input/kx_pinyin_parser.h"

namespace kx::testing {

struct TkxPageFrameFixture : TkxScoringFixture {
  TkxPageFrameFixture(const std::u16string& key, std::int32_t syllables, std::int32_t page_size = 9) {
    e().settings.m_config.debug_mode = false;
    e().composition.m_composition_text = key;
    lookup(key, syllables);
    prepare_display_query(TkxPassReach(e()).ranking_services(), frame);
    frame.page_size = page_size;
  }
  // Appends entries to the page, each from its place on the page;
  // m_candidates is left alone.
  void add_to_page(const TkxCandidateList& entries) {
    for (const TkxCandidate& c : entries) {
      frame.page.push_back(c);
      frame.page_sources.push_back(static_cast<std::int32_t>(frame.page_sources.size()));
    }
  }
  // Appends entries to m_candidates and to the page, each from its new row.
  void add_rows_to_page(const TkxCandidateList& entries) {
    for (const TkxCandidate& c : entries) add_page_row(e(), frame, c);
  }
  // Rows from .. from + n - 1 of m_candidates as the page, each from its row.
  void page_of_rows(std::size_t from, std::size_t n) {
    frame.page.clear();
    frame.page_sources.clear();
    for (std::size_t i = from; i < from + n; ++i) {
      frame.page.push_back(e().candidates.m_candidates[i]);
      frame.page_sources.push_back(static_cast<std::int32_t>(i));
    }
  }
  std::vector<std::u16string> page_texts() const { return candidate_texts(frame.page); }
  TkxPageFrame frame;
};

// The state a page step sees after the lookup of key: rows are the lookup's
// list and its first page, or a later page is shown.
inline void set_page_step_state(TkxEngineState& e, const std::u16string& key, const TkxCandidateList& rows,
                                bool later_page) {
  e.composition.m_composition_text = key;
  e.last_lookup.m_last_lookup_key = key;
  e.candidates.m_candidates = rows;
  e.paging.m_page_index = later_page ? 1 : 0;
}

// Runs a page step, step(e, page, sources, letters, syllables, page_size),
// as the lookup of key left rows (its first page, or a later page shown):
// over a copy of rows, each row its own source, for the letters of key
// (apostrophes dropped), on a page of nine. Answers the step's result; page
// and sources are what it leaves.
template <class Step>
bool run_page_step(TkxEngineState& e, const std::u16string& key, const TkxCandidateList& rows, bool later_page,
                   TkxCandidateList& page, TkxIntArray& sources, Step step) {
  set_page_step_state(e, key, rows, later_page);
  page = rows;
  sources.clear();
  for (std::size_t i = 0; i < page.size(); ++i) sources.push_back(static_cast<std::int32_t>(i));
  std::u16string letters = key;
  std::erase(letters, u'\'');
  const TkxPinyinParser parser;
  return step(e, page, sources, letters, parser.parse(letters), 9);
}

// A word placement as a page step for run_page_step: what it placed is left
// in placed (emptied first).
template <auto place>
auto placing_step(TkxPlacedWord& placed) {
  return [&placed](TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources, const std::u16string& key,
                   const TkxPinyinParseResult& syllables, std::int32_t page_size) {
    placed = {};
    return place(e, page, sources, key, syllables, page_size, placed);
  };
}

// What a word placement run as a page step left: the step's result, the page
// and its sources, and what it placed.
struct TkxPlacementRun {
  bool changed = false;
  TkxCandidateList page;
  TkxIntArray sources;
  TkxPlacedWord placed;
};

// Runs the word placement place as the page step of key over rows (see
// run_page_step).
template <auto place>
TkxPlacementRun run_placement(TkxEngineState& e, const std::u16string& key, const TkxCandidateList& rows,
                              bool later_page) {
  TkxPlacementRun run;
  run.changed = run_page_step(e, key, rows, later_page, run.page, run.sources, placing_step<place>(run.placed));
  return run;
}

// A page the lookup of key left (or a later page shown) and the texts the
// page step should leave on it; the step changes the page when the first
// text is another.
struct TkxPageStepCase {
  bool changes() const { return texts.front() != page.front().text; }

  // Runs place as this case's page step and checks what any placement
  // leaves: a changed page exactly when another first text is expected, the
  // texts expected, and a placement noted exactly when the page changed.
  // Answers the run for the placement's own checks.
  template <auto place>
  TkxPlacementRun check(TkxEngineState& e) const {
    TkxPlacementRun run = run_placement<place>(e, key, page, second_page);
    EXPECT_EQ(run.changed, changes()) << note;
    EXPECT_EQ(candidate_texts(run.page), texts) << note;
    EXPECT_EQ(run.placed.placed, changes()) << note;
    return run;
  }

  const char* note;
  std::u16string key;
  TkxCandidateList page;
  std::vector<std::u16string> texts;
  bool second_page = false;
};

}  // namespace kx::testing
