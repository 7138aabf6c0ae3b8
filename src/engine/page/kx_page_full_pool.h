#pragma once
// The last pool passes of the page: entries the longer check or the
// split-particle choice rejects leave the page and the stored pool (the page
// is refilled); the first page followed by every other admissible row is
// stored as the pool for paging when none is current; and on the first page
// the quick-input date candidates and the Wubi additions join the pool.
#include <cstdint>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// Stores the pool and its source indices as the long visible pool, keyed
// and signed for the current list and the page size, and marks it valid.
void store_long_visible_pool(const TkxPageServices& e, std::int32_t page_size, TkxCandidateList pool,
                             TkxIntArray sources);

// The longer check or the split-particle choice rejects the entry for the
// display key.
bool is_rejected_visible_entry(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c);
void drop_rejected_visible_entries(const TkxPageServices& e, TkxPageFrame& frame);
void build_full_visible_pool(const TkxPageServices& e, TkxPageFrame& frame);

// Page 0 of a date alias typed in quick-input mode: the pool (the page when
// no pool is current) takes the generated dates, and the page is its first
// page again.
void build_quick_input_date_pool(const TkxPageServices& e, TkxPageFrame& frame);
// The same for the Wubi additions and followers.
void build_wubi_pool(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
