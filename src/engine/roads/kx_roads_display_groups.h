#pragma once
// Sequences of display stages that several display tables (the closing
// sequence, the long rule sequence, the long fast sequence, the short-prefix
// sequence) run in the same order: each is defined once here and run by name
// as a group (sequence_row<kx_..._rows>), its rows following the group's row
// in the trace.
#include "engine/roads/kx_roads_display.h"

namespace kx {

// 的 respelt as the adverbial 地 and as the attributive 的, then the 于/與
// variant.
extern const TkxDisplayRow kx_respelling_rows[3];
// The span-supported long candidate, then the long candidate the divergent
// span evidence backs.
extern const TkxDisplayRow kx_span_evidence_rows[2];
// The full query's exact candidate inserted, then the query-choice-backed
// candidate.
extern const TkxDisplayRow kx_full_query_choice_rows[2];
// A poorly structured top replaced, then a poorly structured long top.
extern const TkxDisplayRow kx_poor_structure_rows[2];
// The respellings above, then 上位 as 尚未.
extern const TkxDisplayRow kx_respelling_and_shang_wei_rows[2];
// The candidate ending in a tail character promoted, then the respellings.
extern const TkxDisplayRow kx_tail_char_respelling_rows[2];
// The query-choice-backed candidate, then the best numeral with its measure
// word.
extern const TkxDisplayRow kx_query_choice_numeral_rows[2];
// The head plus a tail character composed, then the 一 + measure-word tail
// (run for four or more syllables by most tables: the guard is the group's).
extern const TkxDisplayRow kx_tail_char_rows[2];
// The tail-character compositions above, then the head + tail word composed.
extern const TkxDisplayRow kx_tail_char_word_rows[2];
// The bad tail and measure-word compositions dropped, then the partials a
// long initials query keeps.
extern const TkxDisplayRow kx_bad_tail_initials_rows[2];
// The head-split partials added, then the complete head-tail split promoted.
extern const TkxDisplayRow kx_head_split_rows[2];
// The better-segmented complete candidate, then an unbacked long top
// replaced.
extern const TkxDisplayRow kx_segmented_top_rows[2];
// The weak two-plus-two compositions, then the weak short head partials
// dropped.
extern const TkxDisplayRow kx_weak_short_drop_rows[2];
// The penalised non-base candidates, then the unbacked prefix partials
// dropped.
extern const TkxDisplayRow kx_prefix_drop_rows[2];
// The prefix drops above, the best backed prefix partial promoted and the
// self-composed three-syllable candidates dropped.
extern const TkxDisplayRow kx_backed_prefix_rows[3];
// The penalised non-base candidates dropped, then the unbacked partials
// pruned.
extern const TkxDisplayRow kx_partial_drop_rows[2];
// The best grammar-scored candidate, then the span-supported long
// candidate.
extern const TkxDisplayRow kx_grammar_span_rows[2];

}  // namespace kx
