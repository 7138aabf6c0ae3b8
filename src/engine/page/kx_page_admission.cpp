/*
 * Decides row by row whether a ranked candidate may stand on a page, and rearranges the first page
 * for keys of repeated initials. admit_page_candidate relabels and normalizes a copy before
 * testing it, so the ranked list keeps its rows unchanged. The reduplication test ties the rest
 * together: later pages refuse the words it accepts unless they are protected, the first page puts
 * them in front, and the count says how many of them lay outside the first nine rows.
 */
#include "engine/page/kx_page_admission.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/page/kx_page_backing.h"
#include "engine/page/kx_page_checks.h"
#include "engine/page/kx_page_protection.h"

namespace kx {
namespace {

std::u16string display_key(const TkxPageServices& e) { return normalize_lookup_key(display_query_text(e)); }

}  // namespace

bool is_reduplicated_candidate(const TkxPageServices& e, TkxPageFrame& /*frame*/, const TkxCandidate& c) {
  if (!c.is_complete() || !(c.has_dict_weight || c.source == cs_user)) return false;
  const std::u16string key = display_key(e);
  if (!is_repeated_initial_key(key)) return false;
  const TkxStringArray chars = e.split_text_units(trim(c.text));
  // One character per letter: 哈哈 under hhh gives 2 against 3 and fails here.
  if (chars.size() != key.size()) return false;
  bool all_equal = true;
  for (const std::u16string& ch : chars) all_equal = all_equal && same_text_ascii_ci(ch, chars[0]);
  // At three characters only the last two need to match, so 乐呵呵 passes while 哈哈笑 fails on 哈
  // against 笑.
  return all_equal || (chars.size() == 3 && same_text_ascii_ci(chars[1], chars[2]));
}

bool ends_with_doubled_particle(const TkxPageServices& e, TkxPageFrame& /*frame*/, const TkxCandidate& c) {
  if (!c.is_complete()) return false;
  std::u16string particle_key, particle_char, head_key;
  if (!e.split_trailing_particle(display_key(e), particle_key, particle_char, head_key)) return false;
  const TkxStringArray chars = e.split_text_units(trim(c.text));
  // The test below indexes the last two characters, so a shorter text has to leave first.
  if (chars.size() < 2) return false;
  return same_text_ascii_ci(chars[chars.size() - 1], particle_char) &&
         same_text_ascii_ci(chars[chars.size() - 2], particle_char);
}

bool admit_page_candidate(const TkxPageServices& e, TkxPageFrame& frame, std::int32_t index, bool later_page,
                          TkxCandidate& out) {
  out = e.list[static_cast<std::size_t>(index)];
  // A row without text is nothing the user could choose; it never reaches
  // the page, whichever pass left it in the list.
  if (trim_view(out.text).empty()) return false;
  const std::u16string& lookup_key = e.last_lookup.m_last_lookup_key;
  // Asked before normalizing, with the trimmed text as the list holds it. A match gives up the
  // dictionary weight, yet the reduplication test still accepts the row, because it takes a user
  // source in place of a weight.
  if (e.provider && !lookup_key.empty() && out.is_complete() && e.provider->is_user_entry(lookup_key, trim(out.text))) {
    out.source = cs_user;
    out.has_dict_weight = false;
    out.dict_weight = 0;
  }
  normalize_page_candidate(e, frame, out);
  // Normalizing edits out in place, so the text is checked for blankness once more.
  if (trim_view(out.text).empty()) return false;
  // Protection is settled first because it overrides every refusal below, including the one that
  // keeps reduplicated words off later pages.
  const bool is_protected = is_protected_page_candidate(e, frame, out);
  if (!is_protected && later_page && is_reduplicated_candidate(e, frame, out)) return false;
  if (is_protected || is_backed_apostrophe_head_partial(e, frame, out)) return true;
  const std::u16string key = display_key(e);
  return !is_overlong_partial_candidate(e, frame, out) && !is_unbacked_short_complete_candidate(e, frame, out) &&
         !ends_with_doubled_particle(e, frame, out) && !is_weak_three_char_composition(e, frame, out, index) &&
         !passes_longer_check(e.provider, frame, out, key) && !is_rejected_split_particle_text(e.last_lookup, out, key);
}

std::int32_t count_reduplicated_beyond_first_page(const TkxPageServices& e, TkxPageFrame& frame) {
  if (!is_repeated_initial_key(display_key(e))) return 0;
  const TkxCandidateList& list = e.list;
  std::int32_t count = 0;
  // The scan stops once nine are counted, which bounds how far a later page can move back: 11 such
  // words still count as 9.
  for (std::size_t i = 0; i < list.size() && count < max_candidate_page_size(); ++i) {
    TkxCandidate c = list[i];
    normalize_page_candidate(e, frame, c);
    if (i >= static_cast<std::size_t>(max_candidate_page_size()) && is_reduplicated_candidate(e, frame, c)) ++count;
  }
  return count;
}

void front_load_reduplicated_candidates(const TkxPageServices& e, TkxPageFrame& frame) {
  if (e.paging.m_page_index != 0 || !is_repeated_initial_key(display_key(e))) return;
  TkxCandidateList front;
  TkxIntArray front_sources;
  // Refuses an entry once nine are held, or when one with the same text and comment, ignoring
  // ASCII case and outer blanks, is already there. front and front_sources grow together, so equal
  // indexes belong together.
  auto add = [&](const TkxCandidate& c, std::int32_t source) {
    if (static_cast<std::int32_t>(front.size()) >= max_candidate_page_size()) return;
    for (const TkxCandidate& f : front)
      if (same_text_ascii_ci(trim_view(f.text), trim_view(c.text)) &&
          same_text_ascii_ci(trim_view(f.comment), trim_view(c.comment)))
        return;
    front.push_back(c);
    front_sources.push_back(source);
  };
  const TkxCandidateList& list = e.list;
  for (std::size_t i = 0; i < list.size(); ++i) {
    TkxCandidate c = list[i];
    normalize_page_candidate(e, frame, c);
    if (is_reduplicated_candidate(e, frame, c)) add(c, static_cast<std::int32_t>(i));
  }
  // Without a reduplicated word the page stays exactly as it was filled.
  if (front.empty()) return;
  // Reduplicated entries of the page were already offered from the full list, so only the others
  // follow, each with its own row number, or -1 where the page has none.
  for (std::size_t i = 0; i < frame.page.size(); ++i)
    if (!is_reduplicated_candidate(e, frame, frame.page[i]))
      add(frame.page[i], i < frame.page_sources.size() ? frame.page_sources[i] : -1);
  frame.page = std::move(front);
  frame.page_sources = std::move(front_sources);
}

}  // namespace kx
