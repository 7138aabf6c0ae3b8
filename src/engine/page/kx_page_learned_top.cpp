/*
 * Finds the remembered sentence for a long key and puts it at the head of the first page. The
 * lookup of the choice is separate from the placement, which first checks that the page may be
 * changed and then hands the page and its source indexes to the placement service.
 */
#include "engine/page/kx_page_learned_top.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

// Keys of up to four syllables have the lookup's learned query choice.
constexpr std::int32_t kLongKeySyllables = 5;

}  // namespace

std::u16string learned_long_key_choice(const TkxPageServices& e, std::int32_t syllable_count) {
  if (!e.provider || syllable_count < kLongKeySyllables) return {};
  const std::u16string key = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  if (key.empty() || !e.is_full_pinyin_key(key)) return {};
  std::u16string latest;
  // A session entry wins even when it trims to nothing; the stored choice is read only when the
  // session has no entry for the key.
  if (auto it = e.session.m_session_query_latest_text.find(key); it != e.session.m_session_query_latest_text.end())
    latest = trim(it->second);
  else
    latest = e.get_query_latest_choice_text_cached(key);
  if (latest.empty() || e.count_text_units(latest) != syllable_count) return {};
  // A text the user passed over since (penalised) is no longer the choice.
  if (e.provider->get_candidate_penalty(key, latest) > 0) return {};
  return latest;
}

bool keep_learned_sentence_on_top(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                  std::int32_t syllable_count, std::int32_t page_size) {
  // Page and sources are parallel, so differing sizes rule out placement. So do started
  // navigation, a forced top candidate and confirmed text.
  if (e.paging.m_page_index != 0 || e.paging.m_candidate_navigation_started ||
      e.visible.m_has_forced_visible_top_candidate || page.empty() || page.size() != sources.size() ||
      !e.confirmed.m_confirmed_text.empty())
    return false;
  const std::u16string learned = learned_long_key_choice(e, syllable_count);
  if (learned.empty()) return false;
  // Only a complete row counts as already placed; a partial with the same text does not.
  if (page.front().is_complete() && trim(page.front().text) == learned) return false;
  e.place_complete_text_on_top(page, sources, learned, nullptr, page_size);
  return true;
}

}  // namespace kx
