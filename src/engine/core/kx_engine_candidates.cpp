// The visible caches that page assembly fills, and the engine's page read:
// the quick-input and Wubi pool is sliced here, a page stored for the lookup
// is served from the cache, and every other page comes from the pipeline's
// retrieval driver (kx_roads_retrieval), which runs the display routes and
// page assembly.
#include <stdexcept>
#include <utility>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_ops.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_output_script.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_pipeline_intf.h"
#include "engine/core/kx_engine_state.h"
#include "platform/kx_clock.h"

namespace kx {

void open_page_list(TkxCandidateState& candidates, TkxSegmentPathState& paths) {
  if (candidates.m_page_open || paths.m_page_open) throw std::logic_error("a page list is open already");
  candidates.m_page_list = std::move(candidates.m_candidates);
  candidates.m_candidates.clear();
  paths.m_page_paths = std::move(paths.m_candidate_segment_paths);
  paths.m_candidate_segment_paths.clear();
  candidates.m_page_open = true;
  paths.m_page_open = true;
}

void write_back_page_list(TkxCandidateState& candidates, TkxSegmentPathState& paths) {
  if (!candidates.m_page_open || !paths.m_page_open) throw std::logic_error("no page list is open");
  if (!candidates.m_candidates.empty() || !paths.m_candidate_segment_paths.empty())
    throw std::logic_error("the lookup's list was written while a page had it");
  candidates.m_candidates = std::move(candidates.m_page_list);
  candidates.m_page_list.clear();
  paths.m_candidate_segment_paths = std::move(paths.m_page_paths);
  paths.m_page_paths.clear();
  candidates.m_page_open = false;
  paths.m_page_open = false;
}

namespace {

constexpr std::uint64_t kSignatureSeed = 14695981039346656037ull;

// One 64-bit word into the signature: each word is spread over all bits and
// the state multiplied and folded, so two changes cannot cancel out as they
// can under a shift-and-xor.
void hash_word(std::uint64_t& h, std::uint64_t w) {
  w *= 0x9E3779B97F4A7C15ull;
  w ^= w >> 29;
  h = (h ^ w) * 0xBF58476D1CE4E5B9ull;
  h ^= h >> 31;
}

// A text four UTF-16 units to a word, after its length.
void hash_text(std::uint64_t& h, const std::u16string& text) {
  hash_word(h, text.size());
  std::size_t i = 0;
  for (; i + 4 <= text.size(); i += 4)
    hash_word(h, std::uint64_t{text[i]} | std::uint64_t{text[i + 1]} << 16 | std::uint64_t{text[i + 2]} << 32 |
                     std::uint64_t{text[i + 3]} << 48);
  if (i == text.size()) return;
  std::uint64_t last = 0;
  for (unsigned shift = 0; i < text.size(); ++i, shift += 16) last |= std::uint64_t{text[i]} << shift;
  hash_word(h, last);
}

}  // namespace

std::u16string visible_pool_cache_key(const TkxEngineState& e, std::int32_t page_size) {
  std::u16string key;
  const std::u16string parts[] = {e.composition.m_composition_text,      e.composition.m_composition_display_text,
                                  e.last_lookup.m_last_lookup_key,       e.confirmed.m_confirmed_text,
                                  e.left_context.m_segment_left_context, e.left_context.m_external_left_context,
                                  e.left_context.m_left_context,         int_to_text(page_size)};
  for (const std::u16string& part : parts) {
    if (!key.empty()) key += u'\u0000';
    key += part;
  }
  return key;
}

std::uint64_t candidate_list_signature(const TkxEngineState& e) {
  // Over the fields the page is built from. The fuzzy cost is not a field
  // of the page and is left out.
  std::uint64_t h = kSignatureSeed;
  const TkxStringArray& paths = e.segment_paths.working_paths();
  hash_word(h, e.candidates.working_list().size());
  for (std::size_t i = 0; i < e.candidates.working_list().size(); ++i) {
    const TkxCandidate& c = e.candidates.working_list()[i];
    hash_text(h, c.text);
    hash_text(h, c.comment);
    hash_word(h, static_cast<std::uint32_t>(c.score) | std::uint64_t{static_cast<std::uint8_t>(c.source)} << 32 |
                     std::uint64_t{static_cast<std::uint8_t>(c.display_kind)} << 40 |
                     std::uint64_t{c.has_dict_weight ? 1u : 0u} << 48);
    hash_word(h, static_cast<std::uint32_t>(c.dict_weight) | std::uint64_t{i < paths.size() ? 1u : 0u} << 32);
    if (i < paths.size()) hash_text(h, paths[i]);
  }
  return h;
}

bool visible_cache_matches(const TkxEngineState& e, std::int32_t page_size) {
  return e.visible.m_visible_candidates_cache_valid &&
         same_text_ascii_ci(e.visible.m_visible_candidates_cache_composition_text, e.composition.m_composition_text) &&
         same_text_ascii_ci(e.visible.m_visible_candidates_cache_lookup_key, e.last_lookup.m_last_lookup_key) &&
         e.visible.m_visible_candidates_cache_page_index == e.paging.m_page_index &&
         e.visible.m_visible_candidates_cache_page_size == page_size;
}

bool visible_page_cache_current(const TkxEngineState& e, std::int32_t page_size) {
  return visible_cache_matches(e, page_size) &&
         e.visible.m_visible_candidates_cache_generation == e.candidates.m_lookup_generation &&
         e.visible.m_visible_candidates_cache_context_key == visible_pool_cache_key(e, page_size) &&
         e.visible.m_visible_candidates_cache_signature == candidate_list_signature(e);
}

bool long_visible_pool_cache_matches(const TkxEngineState& e, std::int32_t page_size) {
  return e.visible.m_long_visible_candidate_pool_cache_valid &&
         same_text_ascii_ci(e.visible.m_long_visible_candidate_pool_cache_key, visible_pool_cache_key(e, page_size)) &&
         e.visible.m_long_visible_candidate_pool_source_signature == candidate_list_signature(e);
}

void store_visible_candidates_cache(TkxEngineState& e, TkxCandidateList& page, TkxIntArray& sources,
                                    std::int32_t page_size) {
  if (page.size() != sources.size()) throw std::invalid_argument("Visible candidate/source count mismatch");
  if (e.settings.m_config.traditional_script()) {
    // The conversion writes into m_candidates: a pool built from the list as
    // it was stays usable under the new signature.
    const bool pool_matched = long_visible_pool_cache_matches(e, page_size);
    convert_visible_page_to_traditional(e, page, sources);
    if (pool_matched) e.visible.m_long_visible_candidate_pool_source_signature = candidate_list_signature(e);
  }
  TkxVisibleCacheState& v = e.visible;
  v.m_visible_candidates_cache = page;
  v.m_visible_candidate_source_indices_cache = sources;
  v.m_visible_candidates_cache_composition_text = e.composition.m_composition_text;
  v.m_visible_candidates_cache_lookup_key = e.last_lookup.m_last_lookup_key;
  v.m_visible_candidates_cache_page_index = e.paging.m_page_index;
  v.m_visible_candidates_cache_page_size = page_size;
  v.m_visible_candidates_cache_valid = true;
  v.m_visible_candidates_cache_generation = e.candidates.m_lookup_generation;
  v.m_visible_candidates_cache_context_key = visible_pool_cache_key(e, page_size);
  v.m_visible_candidates_cache_signature = candidate_list_signature(e);
  e.completion.m_exact_tail_completion_checked = false;
  if (e.paging.m_page_index == 0) {
    v.m_first_page_top_text.clear();
    if (!page.empty() && trim_view(page.front().comment).empty()) v.m_first_page_top_text = trim(page.front().text);
    v.m_first_page_top_composition_text = e.composition.m_composition_text;
    v.m_first_page_top_lookup_key = e.last_lookup.m_last_lookup_key;
  }
  const std::int32_t rows = static_cast<std::int32_t>(page.size());
  if (rows == 0 || e.paging.m_selected_index < 0)
    e.paging.m_selected_index = 0;
  else if (e.paging.m_selected_index >= rows)
    e.paging.m_selected_index = rows - 1;
}

TkxCandidateList get_candidates(TkxEngineState& e) {
  const std::int32_t p = effective_page_size(e);
  if (quick_input_state_active(e.m_quick_input) || e.wubi.m_wubi_page) {
    TkxCandidateList page;
    std::vector<std::int32_t> sources;
    slice_candidate_page(e.visible.m_long_visible_candidate_pool_cache,
                         e.visible.m_long_visible_candidate_pool_source_indices_cache, e.paging.m_page_index, p, page,
                         sources);
    if (page.empty()) return {};
    store_visible_candidates_cache(e, page, sources, p);
    return page;
  }
  // The page is assembled once for a lookup and a page; a later read gets
  // the page the first one stored. Everything else is the retrieval
  // driver's: its exits, its routes and page assembly. An empty list goes to
  // the driver too: its short-query exact ranking may fill it (a list a
  // user-dictionary change emptied is rebuilt from the store's words).
  if (visible_page_cache_current(e, p)) return e.visible.m_visible_candidates_cache;
  return e.pipeline->assemble_page(e, p);
}

TkxCandidateList TkxEngine::get_candidates() { return kx::get_candidates(*m_state); }

}  // namespace kx
