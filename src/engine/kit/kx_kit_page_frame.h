#pragma once
// The frame of one page request, shared by the retrieval driver and the page
// passes: the display query (key, parse, syllable count), the page being
// built with its source indices, the exact full entries of the key, and the
// stage stamp of the stage marks. Only the fields the built page passes read
// are here so far.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_state_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

struct TkxDisplayStageContext {
  std::uint64_t stage_stamp = 0;  // milliseconds
  std::int32_t page_size = 9;
  std::u16string query_key;
  // The normalised last lookup key (the query key when there is none).
  std::u16string last_query_key;
  TkxPinyinParseResult query_parse;
  std::int32_t syllable_count = 0;
  bool short_exact = false;
  // Memo of query_span_key: "start,count" -> key.
  TkxStringMap<std::u16string> span_keys;
  // The page and the index in m_candidates of each entry (-1: made by a pass).
  TkxCandidateList page;
  TkxIntArray page_sources;
  // The names of the page steps run, in order.
  std::vector<const char*> trace;
  // The exact entries of the key that cover every syllable (trimmed text,
  // empty comment), collected once per page assembly.
  TkxCandidateList exact_full_candidates;
};

// The composition display text when not empty, else the composition text.
std::u16string display_query_text(const TkxEngineState& e);

// Sets the query key, the normalised last lookup key, the parse and the
// syllable count of the frame.
void prepare_display_query(TkxEngineState& e, TkxDisplayStageContext& frame);

// The joined normalised keys of syllables start .. start+count-1 of the
// frame's parse; empty when the span leaves the parse.
std::u16string query_span_key(TkxDisplayStageContext& frame, std::int32_t start, std::int32_t count);

// The forced visible top was set for this composition and lookup key and the
// first page is shown.
bool is_forced_visible_top_current(const TkxEngineState& e);

// Restarts the stage stamp; in debug mode a stage that took 1 ms or more
// appends " gc_<label>=<ms>" to the lookup's debug notes.
void mark_display_stage(TkxEngineState& e, TkxDisplayStageContext& frame, const char16_t* label);

// The provider's exact full-pinyin entries of the key, cached for the lookup.
bool lookup_exact_display_cached(TkxEngineState& e, const std::u16string& key, TkxCandidateList& out);

// Every character of the text reads its apostrophe-separated piece of the
// composition.
bool text_matches_apostrophe_syllables(TkxEngineState& e, const std::u16string& text);

// Fills frame.exact_full_candidates: the exact base (or, for user entries,
// user) entries of the display key whose text has one CJK character per
// syllable, each once.
void collect_exact_full_candidates(TkxEngineState& e, TkxDisplayStageContext& frame);

}  // namespace kx
