/*
 * Puts the forced visible top, or a page entry that reads further, at the head of the page.
 * Placement first gives way to a protected user entry, then looks for an extending entry, and only
 * without one moves or inserts the forced top itself. Page entries and their source indices are
 * parallel lists and must change together, so moves and inserts go through the frame helpers.
 */
#include "engine/page/kx_page_forced_top.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_user_dictionary.h"
#include "engine/page/kx_page_protection.h"
#include "engine/page/kx_page_short_heads.h"
#include "engine/ranking/kx_ranking_evidence.h"

namespace kx {
namespace {

// The winning text the lookup remembered for a four- or five-syllable key.
std::u16string remembered_winning_text(const TkxPageServices& e, const TkxPageFrame& frame) {
  // Other syllable counts have no tag and give an empty text, which makes placement fall back to
  // its prefix rule. The cache key joins the tag and the query key with U+0001.
  const char16_t* tag = frame.syllable_count == 4 ? u"S43W" : frame.syllable_count == 5 ? u"S5PW" : nullptr;
  if (!tag) return {};
  const auto& cache = e.lookup_caches.m_lookup_query_latest_text_cache;
  const auto it = cache.find(std::u16string(tag) + u'\u0001' + frame.query_key);
  return it == cache.end() ? std::u16string() : it->second;
}

}  // namespace

std::int32_t forced_visible_top_list_index(const TkxPageServices& e) {
  const TkxCandidateList& list = e.list;
  // Text and comment must both match, since the same text can stand for a complete candidate and
  // for a partial one.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_and_comment(list[i], e.visible.m_forced_visible_top_candidate)) return static_cast<std::int32_t>(i);
  return -1;
}

bool extends_forced_visible_top(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c, std::int32_t i) {
  const TkxCandidate& forced = e.visible.m_forced_visible_top_candidate;
  const std::u16string f = trim(forced.text);
  const std::u16string t = trim(c.text);
  if (forced.is_complete() || t.empty() || f.empty()) return false;
  const std::int32_t a = e.count_text_units(t);
  const std::int32_t b = e.count_text_units(f);
  const std::int32_t k = e.count_key_syllables(normalize_lookup_key(trim_view(forced.comment)), false);
  // The forced text and its remaining letters must account for the whole key: 我 with "menqu" is 1
  // + 2 = 3 syllables of "womenqu".
  if (k <= 0 || b + k != frame.syllable_count) return false;
  if (!c.is_complete()) {
    const std::int32_t tail = e.count_key_syllables(normalize_lookup_key(trim_view(c.comment)), false);
    // Another partial must cover the key in the same way and read more of it than the forced one.
    // 我们 with "qu" passes the counts, as 2 + 1 = 3 and 2 > 1, but its text must also be an exact
    // entry for the span it reads.
    if (tail <= 0 || a + tail != frame.syllable_count || a <= b) return false;
    const std::u16string span = query_span_key(frame, 0, a);
    return !span.empty() && exact_lookup_has_text(e, span, t);
  }
  if (a != frame.syllable_count) return false;
  if (starts_with(t, f)) return true;
  // A complete text that does not start with the forced text can extend it only after an
  // incremental LM prefix, and then needs exact backing or a path of several segments.
  if (!e.visible.m_forced_visible_top_from_incremental_lm_prefix) return false;
  if (exact_lookup_has_text(e, frame.query_key, t) || is_exact_backed_full_candidate(e, frame, frame.query_key, c))
    return true;
  // Page order differs from list order, so the page index is turned into the list row before the
  // path is fetched. With no usable row, the candidate itself is asked with -1.
  const std::int32_t s = i >= 0 && static_cast<std::size_t>(i) < frame.page_sources.size()
                             ? frame.page_sources[static_cast<std::size_t>(i)]
                             : -1;
  const TkxCandidateList& list = e.list;
  const std::u16string path = s >= 0 && static_cast<std::size_t>(s) < list.size()
                                  ? e.get_candidate_segment_path(list[static_cast<std::size_t>(s)], s)
                                  : e.get_candidate_segment_path(c, -1);
  return count_path_segments(path) >= 2;
}

void place_forced_visible_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!is_forced_visible_top_current(e)) return;
  TkxCandidateList& page = frame.page;
  TkxIntArray& sources = frame.page_sources;
  sources.resize(page.size(), -1);
  // This must come before any move: a protected user entry at the head leaves the page order as it
  // is.
  if (!page.empty() && page[0].source == cs_user && is_protected_page_candidate(e, frame, page[0])) return;
  const TkxCandidate forced = e.visible.m_forced_visible_top_candidate;
  const bool lm_prefix = e.visible.m_forced_visible_top_from_incremental_lm_prefix;
  const std::u16string f = trim(forced.text);
  const std::u16string w = remembered_winning_text(e, frame);
  std::size_t match = page.size();
  for (std::size_t i = 0; i < page.size(); ++i) {
    const TkxCandidate& c = page[i];
    // The first extending entry is the fallback match. Without an LM prefix a complete entry
    // cannot start the match, though it can still replace one found earlier.
    if (match == page.size() && (!c.is_complete() || lm_prefix) &&
        extends_forced_visible_top(e, frame, c, static_cast<std::int32_t>(i)))
      match = i;
    if (match == page.size()) continue;
    // From the match onward a better entry may take over: the remembered text if there is one,
    // otherwise the first complete that starts with the forced text. If neither turns up, the
    // first match stands.
    if (!w.empty()) {
      if (c.comment.empty() && c.text == w) {
        match = i;
        break;
      }
    } else if (c.is_complete() && starts_with(trim(c.text), f)) {
      match = i;
      break;
    }
  }
  // When the forced top has no row in the list this is -1, and an inserted entry carries that as
  // its source.
  const std::int32_t d = forced_visible_top_list_index(e);
  if (match < page.size()) {
    move_page_entry(frame, match, 0);
    if (!lm_prefix) return;
    // The extension now holds index 0, so the search starts at 1; a forced top already there stays
    // where it is.
    std::size_t j = 1;
    while (j < page.size() && !same_text_and_comment(page[j], forced)) ++j;
    if (j == page.size())
      insert_page_candidate(frame, 1, forced, d);
    else if (j > 1)
      move_page_entry(frame, j, 1);
    if (forced.display_kind == cdk_lm_compound && page.size() > 1) page[1].display_kind = cdk_lm_compound;
    return;
  }
  // The loop above skips complete entries without an LM prefix, so a complete head that already
  // extends the forced top is recognized here and left alone.
  if (!page.empty() && extends_forced_visible_top(e, frame, page[0], 0)) return;
  // The forced top already leads, so only its source index and display kind are brought up to
  // date.
  if (!page.empty() && same_text_and_comment(page[0], forced)) {
    if (forced.display_kind == cdk_lm_compound) page[0].display_kind = cdk_lm_compound;
    sources[0] = d;
    return;
  }
  std::size_t j = 1;
  while (j < page.size() && !same_text_and_comment(page[j], forced)) ++j;
  if (j < page.size()) {
    if (forced.display_kind == cdk_lm_compound) page[j].display_kind = cdk_lm_compound;
    move_page_entry(frame, j, 0);
    return;
  }
  // The forced top is nowhere on the page, which includes an empty page.
  insert_page_candidate(frame, 0, forced, d);
}

}  // namespace kx
