/*
 * Puts a partial that respects the typed apostrophes first, both in the ranked list and on the
 * first page. The head comes from the first listed row that counts as backed, else from the
 * partial top remembered in the frame, else from dictionary entries looked up for the leading
 * pieces. Moving it shifts the list, the segment paths that run parallel to it, and the page's
 * source indexes, and these must stay in step: a source has to name the row that holds the page
 * entry's text.
 */
#include "engine/page/kx_page_apostrophe_top.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/page/kx_page_protection.h"
#include "engine/core/kx_engine_user_dictionary.h"  // same_text_and_comment

namespace kx {
namespace {

// The exact entries of the key, else its plain lookup.
bool head_entries(const TkxPageServices& e, const std::u16string& key, TkxCandidateList& out) {
  if (lookup_exact_display_cached(e, key, out)) return true;
  // Whatever the exact lookup left behind must not mix with the results of the plain one.
  out.clear();
  return e.provider && e.provider->lookup(key, out) && !out.empty();
}

bool first_head_of_length(const TkxPageServices& e, const TkxCandidateList& entries, std::int32_t h,
                          TkxCandidate& out) {
  for (const TkxCandidate& entry : entries) {
    // An entry with a comment is itself a partial, and one of another length does not read one
    // character per piece, so neither can be the head.
    if (!trim_view(entry.comment).empty() || e.count_text_units(trim(entry.text)) != h) continue;
    out = entry;
    return true;
  }
  return false;
}

}  // namespace

std::u16string display_text_head_span(const TkxPageServices& e, const TkxPinyinParseResult& pieces, std::int32_t h) {
  // Only the number of letters is taken from the pieces; the text comes from the display. For
  // xi'an'shi and h = 2 that is 4 letters, and the copy stops right after the n of xi'an, before
  // the next apostrophe.
  const std::size_t letters = joined_syllable_range(pieces, 0, static_cast<std::size_t>(h)).size();
  if (letters == 0) return {};
  const std::u16string display = display_query_text(e);
  std::u16string out;
  std::size_t counted = 0;
  for (char16_t c : display) {
    out += c;
    if (c != u'\'') ++counted;
    if (counted >= letters) break;
  }
  return ascii_lower(trim_view(out));
}

bool build_apostrophe_head_partial(const TkxPageServices& e, const TkxPinyinParseResult& pieces, TkxCandidate& out) {
  out = TkxCandidate();
  const std::int32_t n = static_cast<std::int32_t>(pieces.size());
  // The longest head wins, and at least one piece is left for the tail. Fewer than three pieces
  // never enter the loop.
  for (std::int32_t h = n - 1; h >= 2; --h) {
    const std::u16string head_key = joined_syllable_range(pieces, 0, static_cast<std::size_t>(h));
    const std::u16string tail_key = joined_syllable_range(pieces, static_cast<std::size_t>(h), pieces.size());
    if (head_key.empty() || tail_key.empty()) continue;
    const std::u16string raw = display_text_head_span(e, pieces, h);
    TkxCandidateList entries;
    const bool raw_found = !raw.empty() && head_entries(e, raw, entries);
    TkxCandidate head;
    // The span as typed, such as xi'an, is tried before the joined xian. The joined key also gets
    // its turn when the typed one has entries but none of h characters.
    bool found = raw_found && first_head_of_length(e, entries, h, head);
    if (!found && head_entries(e, head_key, entries)) found = first_head_of_length(e, entries, h, head);
    if (!found) continue;
    out = head;
    // The comment turns the complete entry into a partial: for xi'an'shi the head 西安 gets shi.
    out.comment = tail_key;
    return true;
  }
  return false;
}

void ensure_apostrophe_split_top(const TkxPageServices& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0 || display_query_text(e).find(u'\'') == std::u16string::npos) return;
  const TkxPinyinParseResult pieces = typed_apostrophe_pieces(display_query_text(e));
  if (pieces.size() < 3) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  TkxCandidate chosen;
  std::int32_t index = -1;
  for (std::size_t i = 0; i < list.size(); ++i) {
    // Normalizing a copy leaves the rows that are passed over untouched.
    TkxCandidate copy = list[i];
    normalize_page_candidate(e, frame, copy);
    if (!is_backed_apostrophe_head_partial(e, frame, copy)) continue;
    chosen = std::move(copy);
    index = static_cast<std::int32_t>(i);
    break;
  }
  // Nothing in the list passes: the partial top the list had before the
  // display stages ran, else a head built from the pieces.
  if (index < 0) {
    if (frame.has_apostrophe_partial_top)
      chosen = frame.apostrophe_partial_top;
    else if (!build_apostrophe_head_partial(e, pieces, chosen))
      return;
  }
  if (trim_view(chosen.text).empty()) return;

  // The chosen head stands first in m_candidates.
  if (index == 0) {
    list[0] = chosen;
  } else {
    // k is the slot the shift fills last: the row the head leaves, or the new slot at the end when
    // the head was not in the list. It must be read before the list grows.
    const std::size_t k = index > 0 ? static_cast<std::size_t>(index) : list.size();
    if (index < 0) {
      list.emplace_back();
      if (paths.size() < list.size()) paths.resize(list.size());
    }
    for (std::size_t i = k; i > 0; --i) {
      list[i] = std::move(list[i - 1]);
      // paths may be shorter than the list, so only slots it has are shifted.
      if (i < paths.size()) paths[i] = std::move(paths[i - 1]);
    }
    list[0] = chosen;
    // The shift moved this string down to slot 1, and the head gets no segment path of its own.
    if (!paths.empty()) paths[0].clear();
    // The rows before k moved down by one; the page names them where they are.
    for (std::int32_t& s : frame.page_sources)
      if (s >= 0 && static_cast<std::size_t>(s) < k) ++s;
  }

  // ... and on the page, with row 0 of m_candidates as its source: the index
  // it had before the move names another candidate now, whose path would
  // become the learned top path.
  TkxCandidateList& page = frame.page;
  TkxIntArray& sources = frame.page_sources;
  sources.resize(page.size(), -1);
  std::size_t j = 0;
  while (j < page.size() && !same_text_and_comment(page[j], chosen)) ++j;
  // On an empty page j is 0 too, but there it means not found, so the head must still be added.
  if (j == 0 && !page.empty()) return;
  // A page below the maximum grows by one. On a full page the last entry gives way; it stays in
  // the ranked list.
  if (j == page.size()) {
    if (page.size() < static_cast<std::size_t>(max_candidate_page_size())) {
      page.emplace_back();
      sources.push_back(-1);
    }
    j = page.size() - 1;
  }
  for (std::size_t i = j; i > 0; --i) {
    page[i] = std::move(page[i - 1]);
    sources[i] = sources[i - 1];
  }
  page[0] = chosen;
  sources[0] = 0;
}

}  // namespace kx
