#pragma once
// The frame of one page request, shared by the retrieval driver, the display
// stages and the page passes: the display query (key, parse, syllable count),
// the page being built with its source indices, the exact full entries of the
// key, the stage stamp of the stage marks, and what the display stages hand
// on to each other (route flags, remembered tops, memoised splits).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "input/kx_pinyin_parser.h"

namespace kx {

// What a word placement put on the first page, for its row's note.
struct TkxPlacedWord {
  bool placed = false;
  // The long word top's text, or the placed reading's path (its segments
  // joined by U+0003).
  std::u16string reading;
  // The word sentence went second, below the top the character model keeps.
  bool second = false;
  // The words' and the n-grams' first sentence went second, below the
  // model's pick from lower in the beam; its path.
  bool runner_up_placed = false;
  std::u16string runner_up_reading{};
};

struct TkxPageFrame {
  std::uint64_t stage_stamp = 0;  // milliseconds
  std::int32_t page_size = 9;
  std::u16string query_key;
  // The normalised last lookup key (the query key when there is none).
  std::u16string last_query_key;
  TkxPinyinParseResult query_parse;
  std::int32_t syllable_count = 0;
  // The short-query exact ranking has taken over the list.
  bool short_exact = false;
  // The page and the index in m_candidates of each entry (-1: made by a pass).
  TkxCandidateList page;
  TkxIntArray page_sources;
  // The names of the page steps run, in order.
  std::vector<const char*> trace;
  // The name of the row that ended the last group of rows that ended a route
  // (sequence_row): a route that ended on a group's row learns by it which
  // of the group's rows made the page.
  const char* group_end = nullptr;
  // The exact entries of the key that cover every syllable (trimmed text,
  // empty comment), collected once per page assembly.
  TkxCandidateList exact_full_candidates;

  // --- The display stages' shared state ---
  // The normalised key of each syllable of the parse and the memo of
  // query_span_key (n * n slots, start * n + count - 1), both filled on
  // demand and kept for the whole request, even when a later step parses the
  // key again into as many syllables.
  TkxStringArray span_syllable_keys;
  TkxStringArray span_key_memo;
  // The short-exact ranking met a prefix-completion query.
  bool predicted_prefix = false;
  // The text the no-context short promotion lifted, and its lead.
  std::u16string short_no_context_text;
  std::int32_t short_no_context_value = 0;
  // The partial top of a query typed with apostrophes, before any stage ran.
  bool has_apostrophe_partial_top = false;
  TkxCandidate apostrophe_partial_top;
  // The lookup's whole list for a key of one repeated initial.
  TkxCandidateList repeated_initial_candidates;
  // The complete multi-segment full-length top noted before the short-exact
  // ranking, with its path.
  bool has_noted_top = false;
  std::u16string noted_top_path;
  TkxCandidate noted_top_candidate;
  // The head + zero-initial tail split of the query, computed once.
  bool head_tail_split_done = false;
  bool head_tail_split_found = false;
  std::u16string head_tail_head_key, head_tail_tail_key;
  std::int32_t head_tail_head_syllables = 0, head_tail_tail_syllables = 0;
  // The u/v variant heads, collected once (text: a complete exact entry of a
  // head of the key, comment: the rest of the key).
  bool u_v_heads_collected = false;
  TkxCandidateList u_v_variant_heads;
  // Partials held out of the list by the single-syllable route, its left
  // context and zero-initial parse, and whether it ordered the single
  // characters by the character model.
  TkxCandidateList split_syllable_partials;
  std::u16string left_context;
  TkxPinyinParseResult zero_initial_parse;
  bool single_char_lm_ordered = false;

  // --- Page assembly: the state one assembly keeps between its steps -------
  // The window of m_candidates cut for the page: its first and last index,
  // and how far the start moved back on a later page.
  std::int32_t window_start = 0;
  std::int32_t window_end = -1;
  std::int32_t page_shift = 0;
  // A visible re-ranker or a first-page placement changed the page.
  bool page_changed = false;
  // What the last word placement placed, read by its row's note.
  TkxPlacedWord placed_word;
  // The pair-evidence top of the first page, put back after the list passes.
  bool has_protected_pair_top = false;
  TkxCandidate protected_pair_top;
  std::u16string protected_pair_top_path;
  // The full-length complete texts of a short exact key, in their order at
  // the start of the assembly.
  TkxStringArray short_exact_complete_texts;
  // The longer check's tables for one key (passes_longer_check,
  // kx_page_checks.h): the fewest syllable groups of the key, its letter
  // spans by start and length 1..6, whether each span is an initial, and the
  // verdicts by trimmed text.
  struct TkxLongerCheckMemo {
    std::u16string query;
    bool built = false;
    std::int32_t min_groups = 0;
    std::vector<std::vector<std::u16string>> groups;
    std::vector<std::vector<bool>> initials;
    TkxStringMap<bool> verdicts;
  } longer_check;
};

// The composition display text when not empty, else the composition text.
std::u16string display_query_text(const TkxRankingServices& e);

// Sets the query key, the normalised last lookup key, the parse and the
// syllable count of the frame. Under double pinyin the key and the syllables
// come from the decoded display text; a display text with apostrophes is
// parsed piece by piece (parse_apostrophe_segmented_query); otherwise, and
// when that parse is empty, the key's standard parse is used.
void prepare_display_query(const TkxRankingServices& e, TkxPageFrame& frame);

// The syllables of a text that may hold apostrophes, each piece between
// apostrophes parsed alone (start indices run on over the pieces' keys);
// empty when a piece is empty or does not parse.
TkxPinyinParseResult parse_apostrophe_segmented_query(const TkxRankingServices& e, const std::u16string& text);

// The pieces the user typed between apostrophes, each trimmed and normalised,
// empty ones left out: a piece of several syllables stays one piece, so
// ni'haoshijie is two pieces, not four.
TkxPinyinParseResult typed_apostrophe_pieces(const std::u16string& display);

// Remembers the top of a query typed with apostrophes when it is a partial
// of two or more characters.
void remember_apostrophe_partial_top(const TkxRankingServices& e, TkxPageFrame& frame);

// The joined normalised keys of syllables start .. start+count-1 of the
// frame's parse; empty when the span leaves the parse.
std::u16string query_span_key(TkxPageFrame& frame, std::int32_t start, std::int32_t count);

// The forced visible top was set for this composition and lookup key and the
// first page is shown.
bool is_forced_visible_top_current(const TkxRankingServices& e);

// Restarts the stage stamp; in debug mode a stage that took 1 ms or more
// appends " gc_<label>=<ms>" to the lookup's debug notes.
void mark_display_stage(const TkxRankingServices& e, TkxPageFrame& frame, const char16_t* label);

// The provider's exact full-pinyin entries of the key, cached for the lookup.
bool lookup_exact_display_cached(const TkxRankingServices& e, const std::u16string& key, TkxCandidateList& out);
// The same entries without a copy, valid until the map is emptied (an empty
// list without a key or a provider).
const TkxCandidateList& exact_display_cached_entries(const TkxRankingServices& e, const std::u16string& key);

// Every character of the text reads its apostrophe-separated piece of the
// composition.
bool text_matches_apostrophe_syllables(const TkxRankingServices& e, const std::u16string& text);

// Moves page entry from to position to, the entries between shifting by one;
// its source index goes with it.
void move_page_entry(TkxPageFrame& frame, std::size_t from, std::size_t to);

// A text of a leading part followed by ASCII letters: the part and the
// letters. False when there are no trailing letters or nothing before them.
bool split_trailing_letters(const std::u16string& text, std::u16string& head, std::u16string& letters);
// The text cut before its trailing run of ASCII letters: true when the part
// before it is not empty and the letters end the query key (ASCII case
// ignored). The split is returned whenever there is one, also when false.
bool split_trailing_letters(const std::u16string& text, const std::u16string& query_key, std::u16string& head,
                            std::u16string& tail);

// Fills frame.exact_full_candidates: the exact base (or, for user entries,
// user) entries of the display key whose text has one CJK character per
// syllable, each once.
void collect_exact_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame);

}  // namespace kx
