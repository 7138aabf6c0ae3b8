/*
 * Adds beginnings of the top sentence to the cached long pool, so that a user can take a first
 * part of it and go on with the rest. The top's segment path is walked word by word against the
 * exact dictionary, the words kept become prefixes with the remaining key as their comment, and
 * exact words for the head of the key follow them. Nothing in the pool changes until the prefixes
 * exist, so a failed walk leaves it as it was. At the end the page is cut again from the pool,
 * which keeps the two in agreement.
 */
#include "engine/page/kx_page_sentence_prefixes.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_candidate_presentation.h"
#include "engine/core/kx_engine_candidates.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"

namespace kx {
namespace {

// Positions in the text are used as character counts below, which holds only while each character
// is one code unit; a surrogate pair takes two.
bool has_surrogates(const std::u16string& text) {
  return std::any_of(text.begin(), text.end(), [](char16_t u) { return u >= 0xD800 && u <= 0xDFFF; });
}

// The walk over the top's segments: the words kept and the syllables they
// cover.
struct TWalk {
  TkxStringArray kept;
  std::int32_t covered = 0;
};

// Cuts the segment into exact words of up to 4 characters, longest first;
// the pieces found stay kept even when the rest does not cut.
bool split_segment_into_exact_pieces(const TkxPageServices& e, TkxPageFrame& frame, const std::u16string& segment,
                                     TWalk& walk) {
  if (has_surrogates(segment)) return false;
  std::size_t at = 0;
  while (at < segment.size()) {
    const std::int32_t remaining = static_cast<std::int32_t>(segment.size() - at);
    bool found = false;
    // For six characters it tries 4, 3, 2 and then 1; if the first four are a word, the next round
    // tries the remaining two.
    for (std::int32_t n = std::min(remaining, 4); n >= 1 && !found; --n) {
      const std::u16string piece = segment.substr(at, static_cast<std::size_t>(n));
      // The key span starts at the syllables covered so far, so covered and at have to advance by
      // the same n.
      if (!exact_lookup_has_text(e, query_span_key(frame, walk.covered, n), piece)) continue;
      walk.kept.push_back(piece);
      walk.covered += n;
      at += static_cast<std::size_t>(n);
      found = true;
    }
    if (!found) return false;
  }
  return true;
}

bool pool_contains_text_and_comment(const TkxCandidateList& items, const TkxCandidate& c) {
  return std::any_of(items.begin(), items.end(),
                     [&](const TkxCandidate& x) { return x.text == c.text && x.comment == c.comment; });
}

void merge_head_exact_partials(const TkxPageServices& e, TkxPageFrame& frame, TkxCandidateList& items,
                               TkxIntArray& indices, std::int32_t prefix_count, std::int32_t lead) {
  const std::int32_t n = frame.syllable_count;
  TkxCandidateList extra;
  // Heads run from long to short and leave at least one syllable over: 5 down to 2 for six
  // syllables, 6 down to 2 for ten. The part of the key after the head becomes the comment.
  for (std::int32_t h = std::min(n - 1, 6); h >= 2; --h) {
    TkxCandidateList entries;
    if (!lookup_exact_display_cached(e, query_span_key(frame, 0, h), entries)) continue;
    for (const TkxCandidate& entry : entries) {
      if (!entry.is_complete() || count_text_units(trim_view(entry.text)) != h) continue;
      TkxCandidate c = entry;
      c.comment = query_span_key(frame, h, n - h);
      c.display_kind = cdk_default;
      extra.push_back(std::move(c));
    }
  }
  // Starts behind the leading entries and the prefixes, then passes the entries of several
  // characters, so the heads land before the first single character or at the end of the pool.
  std::int32_t p = std::min<std::int32_t>(prefix_count + lead, static_cast<std::int32_t>(items.size()));
  while (p < static_cast<std::int32_t>(items.size()) &&
         count_text_units(trim_view(items[static_cast<std::size_t>(p)].text)) > 1)
    ++p;
  TkxCandidateList fresh;
  for (TkxCandidate& c : extra)
    if (!pool_contains_text_and_comment(items, c)) fresh.push_back(std::move(c));
  merge_sentence_prefix_pool(items, indices, fresh, p);
}

}  // namespace

void extend_long_pool_with_sentence_prefixes(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  const TkxEngineConfig& config = e.mode;
  if (e.paging.m_page_index != 0 || frame.short_exact || n < 5 || n > 64 || frame.page.empty() || !e.provider ||
      config.fuzzy_pinyin_active() || !e.long_visible_pool_cache_matches(frame.page_size))
    return;
  // The stored pool is read, and extended, where it stands: it changes only
  // once the prefixes are made.
  TkxVisibleCacheState& v = e.visible_pool();
  TkxCandidateList& items = v.m_long_visible_candidate_pool_cache;
  TkxIntArray& indices = v.m_long_visible_candidate_pool_source_indices_cache;
  if (items.empty() || items.size() != indices.size()) return;
  // Counts the complete entries in front, at most two, and is at least 1 so that the top keeps its
  // place. It sets where the prefixes go in and how many are asked for: 3 after one leading entry,
  // 2 after two.
  std::int32_t lead = 0;
  while (lead < 2 && static_cast<std::size_t>(lead) < items.size() &&
         items[static_cast<std::size_t>(lead)].is_complete())
    ++lead;
  if (lead == 0) lead = 1;

  const std::u16string path = e.get_candidate_segment_path(items[0], indices[0]);
  if (path.empty()) return;
  // The path must spell the top's text exactly; otherwise its segments would yield prefixes of
  // some other sentence.
  std::u16string spelled;
  for (char16_t u : path)
    if (u != u'\u0003') spelled += u;
  if (spelled != items[0].text) return;
  TWalk walk;
  const std::int32_t parse_size = static_cast<std::int32_t>(frame.query_parse.size());
  for (const std::u16string& segment : split_text(path, u'\u0003')) {
    if (segment.empty()) continue;
    const std::int32_t a = e.count_text_units(segment);
    if (a == 0 || walk.covered + a > parse_size) return;
    if (exact_lookup_has_text(e, query_span_key(frame, walk.covered, a), segment)) {
      walk.kept.push_back(segment);
      walk.covered += a;
      continue;
    }
    if (split_segment_into_exact_pieces(e, frame, segment, walk)) continue;
    // From four covered syllables on, the rest of the text is kept as one last word. In a top of
    // seven characters with four covered, that is the last three. The covered count serves as an
    // offset into the text, hence the surrogate check.
    if (walk.covered >= 4 && !has_surrogates(items[0].text)) {
      walk.kept.push_back(items[0].text.substr(static_cast<std::size_t>(walk.covered)));
      break;
    }
    return;
  }
  // One remaining key per kept word. Words of 2, 2 and 3 characters in a key of seven syllables
  // leave 5, 3 and 0 syllables.
  TkxStringArray tails;
  std::int32_t c = 0;
  for (const std::u16string& word : walk.kept) {
    c += e.count_text_units(word);
    tails.push_back(query_span_key(frame, c, n - c));
  }
  const TkxCandidateList prefixes = build_sentence_prefix_candidates(items[0], walk.kept, tails, 4 - lead);
  if (prefixes.empty()) return;
  std::u16string joined_path, joined_text;
  for (std::size_t j = 0; j < walk.kept.size(); ++j) {
    if (j > 0) joined_path += u'\u0003';
    joined_path += walk.kept[j];
    joined_text += walk.kept[j];
    // Each prefix is a beginning of the same text, so equal length is enough to find the one these
    // joined words spell.
    for (const TkxCandidate& p : prefixes)
      if (p.text.size() == joined_text.size())
        e.remember_candidate_segment_path(p.text, p.comment, joined_path, INT32_MIN);
  }
  // A sentence prefix already standing behind the single leading entry makes room for the new
  // ones; its index goes with it to keep the two lists parallel.
  if (lead == 1 && items.size() > 1 && items[1].display_kind == cdk_sentence_prefix) {
    items.erase(items.begin() + 1);
    indices.erase(indices.begin() + 1);
  }
  merge_sentence_prefix_pool(items, indices, prefixes,
                             std::min<std::int32_t>(lead, static_cast<std::int32_t>(items.size())));
  // Follows the prefix merge because its insertion point counts the prefixes as already in the
  // pool.
  merge_head_exact_partials(e, frame, items, indices, static_cast<std::int32_t>(prefixes.size()), lead);
  slice_candidate_page(items, indices, 0, frame.page_size, frame.page, frame.page_sources);
}

}  // namespace kx
