/*
 * Keeps well-founded candidates in front and on the page while weak or repeated ones go. The
 * front-loading pass collects the exact full entries into the frame and rebuilds the ranked list
 * around them; the protection test reads that same collection, so its answers depend on the
 * collection being filled first. The page passes work on the frame instead: one cleans up a single
 * entry, and the dropping and de-duplicating passes share an in-place compaction that keeps the
 * page and its source indices aligned.
 */
#include "engine/page/kx_page_protection.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_page_placement.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/page/kx_page_backing.h"
#include "engine/ranking/kx_ranking_evidence.h"

namespace kx {
namespace {

// Keeps the entries the predicate answers true for, in order, with their
// source indices; the indices are cut with the page.
template <class Keep>
void keep_page_entries(TkxPageFrame& frame, Keep keep) {
  // Write position, never ahead of i. The predicate is asked about entry i before that entry is
  // moved, so it sees it intact, but entries before i may already be moved from and must not be
  // read by it. Keeping 0 and 2 of three entries moves entry 2 to slot 1 and cuts the page to two.
  std::size_t kept = 0;
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    if (!keep(i)) continue;
    // Skips moving an entry onto itself, which could lose its strings.
    if (kept != i) {
      frame.page[kept] = std::move(frame.page[i]);
      if (i < frame.page_sources.size() && kept < frame.page_sources.size())
        frame.page_sources[kept] = frame.page_sources[i];
    }
    ++kept;
  }
  frame.page.resize(kept);
  if (frame.page_sources.size() > kept) frame.page_sources.resize(kept);
}

}  // namespace

bool is_protected_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, const TkxCandidate& c) {
  const std::u16string t = trim(c.text);
  if (!c.is_complete() || t.empty()) return false;
  const bool full_length = e.count_text_units(t) == frame.syllable_count;
  TkxDictionaryProvider* provider = e.provider;
  if (e.last_lookup.m_last_lookup_literal_user_fast && c.source == cs_user && full_length && provider &&
      provider->is_user_entry(frame.query_key, t))
    return true;
  // A fuzzy user word needs no weight, while a rule word counts only with a dictionary weight.
  if (e.mode.fuzzy_pinyin_active() && c.fuzzy_cost > 0 && full_length &&
      (c.source == cs_user || (c.source == cs_rule && c.has_dict_weight)))
    return true;
  for (const TkxCandidate& exact : frame.exact_full_candidates)
    if (same_text_ascii_ci(exact.text, t)) return true;
  return false;
}

bool is_backed_apostrophe_head_partial(const TkxPageServices& e, TkxPageFrame& /*frame*/, const TkxCandidate& c) {
  const std::u16string display = display_query_text(e);
  if (display.find(u'\'') == std::u16string::npos || c.is_complete()) return false;
  const TkxPinyinParseResult pieces = typed_apostrophe_pieces(display);
  const std::int32_t n = static_cast<std::int32_t>(pieces.size());
  if (n < 3) return false;
  const std::int32_t tail =
      static_cast<std::int32_t>(e.split_query_syllables(normalize_lookup_key(trim_view(c.comment)), false).size());
  if (tail == 0) return false;
  // The comment holds the part still to be typed out, so the head covers the other pieces. For
  // xi'an'shi with the comment shi, n is 3, tail is 1 and h is 2, so the text must have two
  // characters, as 西安 has, and the head key becomes xian.
  const std::int32_t h = n - tail;
  if (h < 2) return false;
  const std::u16string t = trim(c.text);
  const TkxStringArray chars = e.split_text_units(t);
  if (static_cast<std::int32_t>(chars.size()) != h) return false;
  std::u16string head_key;
  for (std::int32_t i = 0; i < h; ++i) head_key += normalize_lookup_key(pieces[static_cast<std::size_t>(i)].text);
  if (!head_key.empty()) {
    if (exact_lookup_has_text(e, head_key, t)) return true;
    TkxDictionaryProvider* provider = e.provider;
    if (provider && (provider->is_base_entry(head_key, t) || provider->is_user_entry(head_key, t))) return true;
  }
  // Without an entry for the joined key, one character that does not read its piece rejects the
  // head. The strong flag is only there for the call; its value is not used.
  for (std::int32_t i = 0; i < h; ++i) {
    bool strong = false;
    if (!e.single_char_matches_key(normalize_lookup_key(pieces[static_cast<std::size_t>(i)].text),
                                   chars[static_cast<std::size_t>(i)], strong))
      return false;
  }
  return true;
}

void front_load_exact_full_candidates(const TkxPageServices& e, TkxPageFrame& frame) {
  // Has to come before the protection flags below, which compare against the entries collected
  // here.
  collect_exact_full_candidates(e, frame);
  if (frame.exact_full_candidates.empty()) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  TkxCandidateList out;
  TkxStringArray out_paths;
  out.reserve(list.size() + frame.exact_full_candidates.size());
  out_paths.reserve(out.capacity());
  // Looks at complete entries only, so a partial with the same text does not keep a complete word
  // out.
  auto has_complete_text = [&out](const std::u16string& t) {
    for (const TkxCandidate& c : out)
      if (trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), t)) return true;
    return false;
  };
  // The path list may be shorter than the candidates; a missing path becomes an empty one, which
  // keeps both output lists the same length.
  auto path_of = [&paths](std::size_t i) { return i < paths.size() ? paths[i] : std::u16string(); };
  // The flags are fixed before the rebuild so that the first and last loops split the list the
  // same way. A protected repeat skipped by the first loop is skipped by the last one too and
  // disappears together with its path.
  std::vector<bool> is_protected(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) is_protected[i] = is_protected_page_candidate(e, frame, list[i]);
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (!is_protected[i] || has_complete_text(trim(list[i].text))) continue;
    out.push_back(list[i]);
    out_paths.push_back(path_of(i));
  }
  for (const TkxCandidate& exact : frame.exact_full_candidates) {
    if (has_complete_text(exact.text)) continue;
    out.push_back(exact);
    out_paths.emplace_back();
  }
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (is_protected[i]) continue;
    out.push_back(list[i]);
    out_paths.push_back(path_of(i));
  }
  list = std::move(out);
  paths = std::move(out_paths);
}

void normalize_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, TkxCandidate& c) {
  if (c.comment.empty()) {
    std::u16string head, letters;
    if (split_trailing_letters(c.text, head, letters)) {
      c.text = head;
      c.comment = letters;
    }
  }
  // Runs after the split, so a text such as 你hao, just turned into 你 with the comment hao, already
  // counts as a partial and gets the default kind.
  if (!trim_view(c.comment).empty()) {
    c.display_kind = cdk_default;
    return;
  }
  std::u16string spare;
  const std::u16string& t = trimmed(c.text, spare);
  if (e.is_short_two_single_pair_text(frame.query_key, t) || e.is_short_three_exact_pair_text(frame.query_key, t))
    c.display_kind = cdk_lm_compound;
}

void drop_unsupported_page_candidates(const TkxPageServices& e, TkxPageFrame& frame) {
  if (frame.page.empty()) return;
  keep_page_entries(frame, [&](std::size_t i) {
    const TkxCandidate& c = frame.page[i];
    // Protection is tested first because it overrides both rejections below.
    if (is_protected_page_candidate(e, frame, c) || is_backed_apostrophe_head_partial(e, frame, c)) return true;
    return !is_overlong_partial_candidate(e, frame, c) && !is_unbacked_short_complete_candidate(e, frame, c);
  });
}

void dedupe_page_candidates(const TkxPageServices& e, TkxPageFrame& frame) {
  if (frame.page.size() <= 1) return;
  TkxStringMap<bool> seen;
  keep_page_entries(frame, [&](std::size_t i) {
    const TkxCandidate& c = frame.page[i];
    if (trim_view(c.text).empty()) return true;
    // Inserting fails for a key already seen, so the first of equal entries stays. Comments are
    // normalised for the key: a and A' count as the same.
    return seen.emplace(e.variant_candidate_dedup_key(c, normalize_lookup_key(trim_view(c.comment))), true).second;
  });
}

}  // namespace kx
