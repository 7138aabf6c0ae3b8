/*
 * Provides the shared vocabulary for judging, building and moving candidates. Whether a candidate
 * is partial rests on its trimmed comment, and lengths are counted on the trimmed text and
 * compared with the key's syllable count. The rule builders lean on one another, so a change to
 * derived_rule_candidate also reaches compound rows. The moves come in two kinds: the ones with a
 * path rotate the candidate list and its parallel segment paths together, while the list-only ones
 * leave paths untouched and suit lists that have no paths aligned by index.
 */
#include "engine/kit/kx_kit_candidate_terms.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {

bool is_partial_candidate(const TkxCandidate& c) { return !trim_view(c.comment).empty(); }

std::int32_t candidate_char_count(const TkxKeyReading& reading, const TkxCandidate& c) {
  return reading.count_text_units(trim(c.text));
}

std::int32_t candidate_char_count(const TkxRankingServices& e, const TkxCandidate& c) {
  return candidate_char_count(e.reading, c);
}

bool is_exact_length_complete(const TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (is_partial_candidate(c)) return false;
  const std::u16string text = trim(c.text);
  // The empty check matters for a key of zero syllables, where a blank text would otherwise match
  // with 0 == 0.
  return !text.empty() && key_reading(ctx).count_text_units(text) == ctx.syllable_count;
}

// A user entry of weight 600 counts as 1600 and so beats a rule entry of 1500.
std::int32_t boosted_strength(const TkxCandidate& c) { return c.weight() + (c.source == cs_user ? 1000 : 0); }

bool same_candidate_text(const TkxCandidate& c, const std::u16string& text) {
  return same_text_ascii_ci(trim_view(c.text), trim_view(text));
}

TkxCandidate weighted_rule_candidate(const std::u16string& text, std::int32_t score) {
  return weighted_rule_candidate(text, score, score);
}

TkxCandidate weighted_rule_candidate(const std::u16string& text, std::int32_t score, std::int32_t weight) {
  TkxCandidate c;
  c.text = text;
  c.score = score;
  c.source = cs_rule;
  c.has_dict_weight = true;
  c.dict_weight = weight;
  return c;
}

TkxCandidate derived_rule_candidate(const TkxCandidate& base, const std::u16string& text, std::int32_t score) {
  // Starting from a copy keeps the base fields not reset below, such as display_kind.
  TkxCandidate c = base;
  c.text = text;
  c.comment.clear();
  c.source = cs_rule;
  // The old weight must go, since a dictionary weight takes precedence over the score: a base of
  // weight 900 rescored to 50 would otherwise still rank as 900.
  c.has_dict_weight = false;
  c.dict_weight = 0;
  c.score = score;
  return c;
}

TkxCandidate compound_rule_candidate(const std::u16string& text, std::int32_t score) {
  // The blank base ensures that nothing but the text, score and display kind is carried in.
  TkxCandidate c = derived_rule_candidate(TkxCandidate{}, text, score);
  c.display_kind = cdk_lm_compound;
  return c;
}

std::u16string normalized_comment(const TkxCandidate& c) { return normalize_lookup_key(trim_view(c.comment)); }

std::u16string candidate_path(const TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t index) {
  return segment_path_memory(ctx).candidate_path(c, index);
}

bool is_single_initial_letter(const std::u16string& text) {
  if (text.size() != 1) return false;
  const char16_t c = text[0];
  // Capitals, digits and hanzi stop here. "b" passes the whole test, while "zh" already failed on
  // its size.
  if (c < u'a' || c > u'z') return false;
  return c != u'a' && c != u'e' && c != u'i' && c != u'o' && c != u'u' && c != u'v';
}

namespace {

void move_row_with_path(TkxCandidateList& list, TkxStringArray& paths, std::size_t from, std::size_t to) {
  if (from >= list.size() || to >= list.size() || from == to) return;
  // Paths may lag behind the list, and rotating a shorter array would run past its end. Extra
  // paths beyond the list are kept.
  if (paths.size() < list.size()) paths.resize(list.size());
  // Moving 3 to 1 turns a b c d into a d b c; moving 1 to 3 gives a c d b. The ranges are
  // half-open, hence the + 1.
  auto rotate = [from, to](auto& v) {
    if (from > to)
      std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    else
      std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  };
  rotate(list);
  // Both arrays get the same rotation, so path i still belongs to candidate i.
  rotate(paths);
}

}  // namespace

void move_candidate_with_path(TkxCandidateList& list, TkxSegmentPathState& segment_paths, std::size_t from,
                              std::size_t to) {
  move_row_with_path(list, segment_paths.working_paths(), from, to);
}

void move_candidate_with_path(const TkxRankingServices& e, std::size_t from, std::size_t to) {
  move_row_with_path(e.ranked_list(), e.ranked_paths(), from, to);
}

void move_list_entry(TkxCandidateList& list, std::int32_t from, std::int32_t to) {
  // This check also rejects an empty list, which the clamp below relies on: its upper bound would
  // be -1, under its lower bound.
  if (from < 0 || from >= static_cast<std::int32_t>(list.size())) return;
  to = std::clamp(to, 0, static_cast<std::int32_t>(list.size()) - 1);
  if (from == to) return;
  if (from > to)
    std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
  else
    std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
}

void move_entry_to_front(TkxCandidateList& list, std::size_t index) {
  if (index == 0 || index >= list.size()) return;
  std::rotate(list.begin(), list.begin() + static_cast<std::ptrdiff_t>(index),
              list.begin() + static_cast<std::ptrdiff_t>(index) + 1);
}

void move_entry_to(TkxCandidateList& list, std::size_t from, std::size_t to) {
  if (from == to || from >= list.size() || to >= list.size()) return;
  const auto at = [&](std::size_t i) { return list.begin() + static_cast<std::ptrdiff_t>(i); };
  if (from > to)
    std::rotate(at(to), at(from), at(from + 1));
  else
    std::rotate(at(from), at(from + 1), at(to + 1));
}

// Only the list side is trimmed, so a text passed with outer spaces finds nothing. With duplicates
// the lowest index wins.
std::int32_t find_complete_text(const TkxCandidateList& list, const std::u16string& text) {
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].is_complete() && same_text_ascii_ci(trim_view(list[i].text), text)) return static_cast<std::int32_t>(i);
  return -1;
}

void insert_list_entry(TkxCandidateList& list, std::int32_t p, const TkxCandidate& c) {
  // A p beyond the end appends, and a negative one inserts at the top.
  p = std::clamp(p, 0, static_cast<std::int32_t>(list.size()));
  list.insert(list.begin() + p, c);
}

bool is_full_length_complete(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  return trim_view(cand.comment).empty() && key_reading(ctx).count_text_units(trim(cand.text)) == ctx.syllable_count;
}

bool first_is_full_length_complete(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ranking_services(ctx).list;
  // The emptiness test must come first, because front() needs an entry.
  return !list.empty() && is_full_length_complete(ctx, list.front());
}

bool has_comment(const TkxCandidate& cand) { return !trim_view(cand.comment).empty(); }

bool fuzzy_rules_active(const TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = lookup_mode(ctx);
  return config.fuzzy_pinyin_active();
}

}  // namespace kx
