/*
 * Keeps the long pool of visible candidates, from which pages are cut, in step with the page on
 * show. A pool starts with the current page and goes on with admitted rows of the candidate list,
 * each displayed key once. Dropping rejected entries cleans both page and pool, while date and
 * Wubi candidates are merged into the pool, which is stored before the first page is cut from it
 * again. Candidates and source indices are parallel lists throughout, with -1 for an entry without
 * a known row.
 */
#include "engine/page/kx_page_full_pool.h"

#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_wubi.h"
#include "engine/page/kx_page_admission.h"
#include "engine/page/kx_page_checks.h"
#include "engine/page/kx_page_window.h"
#include "input/kx_quick_input.h"

namespace kx {
namespace {

bool first_page(const TkxPageServices& e) { return e.paging.m_page_index == 0; }

// Every key set in this code is filled through this function, so page entries, pool entries and
// list rows are compared in the same form.
std::u16string pool_key(const TkxPageServices& e, const TkxCandidate& c) {
  return e.variant_candidate_dedup_key(c, c.comment);
}

// Appends the admitted rows of m_candidates (from the first) while the list
// holds fewer than limit entries (no limit when negative): each text once
// by its displayed key, no empty text, and no partial whose text is a
// complete row of a one-syllable key.
void append_admitted_rows(const TkxPageServices& e, TkxPageFrame& frame, bool later_page, std::int64_t limit,
                          TkxStringMap<bool>& keys, TkxCandidateList& items, TkxIntArray& sources) {
  const TkxStringMap<bool> complete_texts = one_syllable_complete_texts(e, frame);
  const std::size_t total = e.list.size();
  for (std::size_t k = 0; k < total; ++k) {
    // Entries already in items count toward the limit. With a limit of 9 and 7 entries present, at
    // most two rows are added.
    if (limit >= 0 && static_cast<std::int64_t>(items.size()) >= limit) break;
    TkxCandidate c;
    if (!admit_page_candidate(e, frame, static_cast<std::int32_t>(k), later_page, c)) continue;
    const std::u16string t = ascii_lower(trim_view(c.text));
    if (t.empty()) continue;
    // A complete row with the same text is not affected, because only entries with a comment are
    // tested.
    if (!trim_view(c.comment).empty() && complete_texts.count(t) > 0) continue;
    // The key is claimed last, so a row dropped above cannot block a later one with the same key.
    // Among equal keys the earliest row wins.
    if (!keys.emplace(pool_key(e, c), true).second) continue;
    items.push_back(std::move(c));
    sources.push_back(static_cast<std::int32_t>(k));
  }
}

// The pool the page's first page is cut from: the current one, else a copy
// of the page.
void page_pool(const TkxPageServices& e, TkxPageFrame& frame, TkxCandidateList& pool, TkxIntArray& sources) {
  TkxVisibleCacheState& v = e.visible_pool();
  // A pool whose two lists differ in length is not used, since its indices could not be paired
  // with its candidates.
  if (e.long_visible_pool_cache_matches(frame.page_size) &&
      v.m_long_visible_candidate_pool_cache.size() == v.m_long_visible_candidate_pool_source_indices_cache.size()) {
    pool = v.m_long_visible_candidate_pool_cache;
    sources = v.m_long_visible_candidate_pool_source_indices_cache;
  } else {
    pool = frame.page;
    sources = frame.page_sources;
    sources.resize(pool.size(), -1);
  }
}

// Reads the stored pool, not a local one, so store_long_visible_pool has to run first.
void show_first_page_of_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  const TkxVisibleCacheState& v = e.visible;
  slice_candidate_page(v.m_long_visible_candidate_pool_cache, v.m_long_visible_candidate_pool_source_indices_cache, 0,
                       frame.page_size, frame.page, frame.page_sources);
}

}  // namespace

// Takes both lists by value so callers can move them in. Key and signature are taken from the
// current state at the moment of storing, and tie the pool to this page size and candidate list.
void store_long_visible_pool(const TkxPageServices& e, std::int32_t page_size, TkxCandidateList pool,
                             TkxIntArray sources) {
  TkxVisibleCacheState& v = e.visible_pool();
  sources.resize(pool.size(), -1);
  v.m_long_visible_candidate_pool_cache = std::move(pool);
  v.m_long_visible_candidate_pool_source_indices_cache = std::move(sources);
  v.m_long_visible_candidate_pool_cache_key = e.visible_pool_cache_key(page_size);
  v.m_long_visible_candidate_pool_source_signature = e.candidate_list_signature();
  v.m_long_visible_candidate_pool_cache_valid = true;
}

// Both checks use the frame's query key, so repeated calls for page and pool reuse the tables and
// verdicts kept in the frame.
bool is_rejected_visible_entry(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  return passes_longer_check(e.provider, frame, c, frame.query_key) ||
         is_rejected_split_particle_text(e.last_lookup, c, frame.query_key);
}

// Compacts the page in place, then repairs whatever feeds it. With a matching pool, the pool is
// rebuilt without rejected entries and the page is cut from it. Without one, the first page is
// refilled from the candidate list and a later page just gets shorter.
void drop_rejected_visible_entries(const TkxPageServices& e, TkxPageFrame& frame) {
  TkxCandidateList& page = frame.page;
  TkxIntArray& sources = frame.page_sources;
  sources.resize(page.size(), -1);
  std::size_t kept = 0;
  for (std::size_t i = 0; i < page.size(); ++i) {
    if (is_rejected_visible_entry(e, frame, page[i])) continue;
    // Moving an entry onto itself could leave its strings empty, so entries that keep their place
    // are not touched.
    if (kept != i) {
      page[kept] = std::move(page[i]);
      sources[kept] = sources[i];
    }
    ++kept;
  }
  const bool removed = kept != page.size();
  TkxVisibleCacheState& v = e.visible_pool();
  const bool pool_ok =
      e.long_visible_pool_cache_matches(frame.page_size) &&
      v.m_long_visible_candidate_pool_cache.size() == v.m_long_visible_candidate_pool_source_indices_cache.size();
  bool pool_dirty = false;
  // A rejected entry may sit in the pool beyond the current page, so the pool is searched even
  // when the page lost nothing.
  if (pool_ok)
    for (const TkxCandidate& c : v.m_long_visible_candidate_pool_cache)
      if (is_rejected_visible_entry(e, frame, c)) {
        pool_dirty = true;
        break;
      }
  if (!removed && !pool_dirty) return;
  // The slots from kept onward hold rejected or moved-from entries. For three entries with the
  // second rejected, the third moves to slot 1 and the size becomes 2.
  page.resize(kept);
  sources.resize(kept);
  TkxStringMap<bool> keys;
  if (pool_ok) {
    TkxCandidateList items;
    TkxIntArray indices;
    // The first page may be ordered differently from the pool, so its surviving entries lead the
    // new one and their keys stop the pool's copies. On a later page they must not, or they would
    // jump to the front of the pool.
    if (first_page(e)) {
      items = page;
      indices = sources;
      for (const TkxCandidate& c : items) keys.emplace(pool_key(e, c), true);
    }
    // This refers to the cache itself, so the new lists are built aside and moved in only after
    // the loop.
    const TkxCandidateList& pool = v.m_long_visible_candidate_pool_cache;
    for (std::size_t i = 0; i < pool.size(); ++i) {
      if (is_rejected_visible_entry(e, frame, pool[i]) || !keys.emplace(pool_key(e, pool[i]), true).second) continue;
      items.push_back(pool[i]);
      indices.push_back(v.m_long_visible_candidate_pool_source_indices_cache[i]);
    }
    // The key, the signature and the valid flag stay: the list is the same.
    v.m_long_visible_candidate_pool_cache = std::move(items);
    v.m_long_visible_candidate_pool_source_indices_cache = std::move(indices);
    slice_candidate_page(v.m_long_visible_candidate_pool_cache, v.m_long_visible_candidate_pool_source_indices_cache,
                         e.paging.m_page_index, frame.page_size, page, sources);
    return;
  }
  if (!first_page(e)) return;
  // The surviving entries claim their keys first, so the refill cannot add a second copy of one.
  for (const TkxCandidate& c : page) keys.emplace(pool_key(e, c), true);
  append_admitted_rows(e, frame, false, frame.page_size, keys, page, sources);
}

void build_full_visible_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  // Later pages and a pool that still matches need no work.
  if (!first_page(e) || e.long_visible_pool_cache_matches(frame.page_size)) return;
  // These are copies: the page on show stays unchanged, and the pool begins with it in the same
  // order.
  TkxCandidateList pool = frame.page;
  TkxIntArray sources = frame.page_sources;
  sources.resize(pool.size(), -1);
  TkxStringMap<bool> keys;
  for (const TkxCandidate& c : pool) keys.emplace(pool_key(e, c), true);
  append_admitted_rows(e, frame, true, -1, keys, pool, sources);
  // A short page that the pool outgrows does not match it: paging would show
  // rows the first page held back. Date aliases and Wubi entries come later.
  const std::size_t shown = frame.page.size();
  // With a page size of 9, a page of 7 and a pool of 12 store nothing, while a page of 7 and a
  // pool of 7 do. Pending date aliases or Wubi entries lift this limit.
  if (shown < static_cast<std::size_t>(frame.page_size) && shown < pool.size() &&
      e.quick_input.kind != qik_date_alias && e.wubi.m_wubi_additions.empty() && e.wubi.m_wubi_followers.empty())
    return;
  store_long_visible_pool(e, frame.page_size, std::move(pool), std::move(sources));
}

// Starts from the matching pool if there is one, so rows beyond the first page are kept. The
// generated candidates may change the head of the pool, which is why the first page is cut again
// after storing.
void build_quick_input_date_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!first_page(e) || e.quick_input.kind != qik_date_alias) return;
  TkxCandidateList pool;
  TkxIntArray sources;
  page_pool(e, frame, pool, sources);
  insert_quick_input_candidates(pool, sources, e.quick_input.generated);
  store_long_visible_pool(e, frame.page_size, std::move(pool), std::move(sources));
  show_first_page_of_pool(e, frame);
}

void build_wubi_pool(const TkxPageServices& e, TkxPageFrame& frame) {
  // Additions or followers alone are enough to go on; with neither, page and pool stay as they
  // are.
  if (!first_page(e) || (e.wubi.m_wubi_additions.empty() && e.wubi.m_wubi_followers.empty())) return;
  TkxCandidateList pool;
  TkxIntArray sources;
  // A date pool stored earlier is picked up here while it still matches, so the Wubi entries join
  // it instead of replacing it.
  page_pool(e, frame, pool, sources);
  e.merge_wubi_additions_and_followers(pool, sources);
  store_long_visible_pool(e, frame.page_size, std::move(pool), std::move(sources));
  show_first_page_of_pool(e, frame);
}

}  // namespace kx
