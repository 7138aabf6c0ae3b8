#pragma once
// The visible promotions: the resolved whole query, the best full window, the
// window-supported candidate and top, and the locked complete candidate, each
// a timed row of one group (kx_visible_promotion_rows), under the budget that
// skips them on a long key typed key by key. A road's row runs the group
// (group_rows); a finisher or an exit runs the same rows through
// run_visible_promotions.
#include "engine/kit/kx_kit_build_context.h"
#include "engine/roads/kx_roads_frame.h"

namespace kx {

// The rows, in order: the budget's check (a delayed key over 10 syllables
// typed key by key, 1200 ms on the wall clock or 320 ms of production time
// since the lookup began) and its skip note; a complete top of a key over 24
// syllables skips the rest with its note; the resolved whole query (tpvrs);
// up to 10 syllables the full window (tpvfull), the window-supported
// candidate (tpvsup), the window-supported top (tpprom) and the locked
// complete candidate (tplock); over 10 the window-supported top (tppromlg)
// unless its budget (700 ms on the wall clock) is spent, which leaves its skip
// note instead.
extern const TkxSequenceRow kx_visible_promotion_rows[11];

// The group's rows over list, as a finisher or an exit runs them: the lookup
// has ended at the row that asked, which stays the trace's last, so their
// names are traced nowhere.
void run_visible_promotions(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
