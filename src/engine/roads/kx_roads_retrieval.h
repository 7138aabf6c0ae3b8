#pragma once
// The retrieval driver: one page request from the list the lookup left to the
// visible page. Its exits come first (the fuzzy fields cleared when fuzzy
// pinyin is off, the visible cache, the long visible pool); then the display
// sequence (kx_roads_display) runs the query preparation, the early routes,
// the common first stages and the short routes (an empty list, one syllable,
// the short-query exact ranking). A query the exact ranking declines takes
// the first route of the table below whose test holds; each route is a table
// of rows in the order its stages run, and a row may run a whole sequence
// (its rows follow its name in the trace).
//
// The fast-result routes come first; the short-complete route may give up
// after its first pruning stages, and the next route then takes the pruned
// list. The main road runs its prelude; a sentence whose top is already
// ready goes on with the rows kept for such a top (the fast long-query
// sequence, which only the lookup's debug-mode note enables, or else the
// closing sequence without the long rule sequence); any other query goes on
// to the short endings, one group the ready top's road runs too (mark
// first, the short-complete and short-prefix sequences, either of which may
// make the page), the long rule sequence (skipped when a long top already
// has a segment path) and the closing sequence. Every route that leaves
// candidates ends in page assembly; an empty list the exact ranking cannot
// fill gives an empty page and assembles nothing.
#include <cstddef>

#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"
#include "engine/roads/kx_roads_display.h"

namespace kx {

struct TkxRetrievalRoute {
  const char* name;
  // The route is taken when it answers true (nullptr: always).
  bool (*applies)(TkxEngineState&, TkxPageFrame&);
  const TkxDisplayRow* rows;
  std::size_t count;
};

// The routes after the short-query exact ranking, in the order they are
// tried; the last one, the main road, takes every query.
const TkxRetrievalRoute* retrieval_routes(std::size_t& count);

// The sequences the main road runs as rows, by name ("composition",
// "ready", "longfastprelude", "longfast", "shortcomplete", "shortprefix",
// "shortendings", "long"), each with the test that lets it run (nullptr: none of its own).
const TkxRetrievalRoute* retrieval_sequences(std::size_t& count);

// The driver on a frame whose stage stamp and page size are set: the page
// and its source indices are left in the frame, the names of the rows run in
// its trace. Answers the name of the exit or route that made the page
// ("visiblecache", "longvisiblecache", "nopage" for an empty list nothing
// fills, a display row that ended a short route, a route of the table, or
// the sequence that made the page inside the main road: "longfast",
// "shortcomplete", "shortprefix").
const char* retrieve_visible_page(TkxEngineState& e, TkxPageFrame& frame);

}  // namespace kx
