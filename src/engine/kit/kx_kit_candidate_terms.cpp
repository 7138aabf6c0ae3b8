#include "engine/kit/kx_kit_candidate_terms.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

bool is_partial_candidate(const TkxCandidate& c) { return !trim_view(c.comment).empty(); }

std::int32_t candidate_char_count(TkxEngineState& e, const TkxCandidate& c) { return count_text_units(e, trim(c.text)); }

bool is_exact_length_complete(const TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  if (is_partial_candidate(c)) return false;
  const std::u16string text = trim(c.text);
  return !text.empty() && count_text_units(*ctx.engine, text) == ctx.syllable_count;
}

std::int32_t boosted_strength(const TkxCandidate& c) {
  return c.weight() + (c.source == cs_user ? 1000 : 0);
}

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
  TkxCandidate c = base;
  c.text = text;
  c.comment.clear();
  c.source = cs_rule;
  c.has_dict_weight = false;
  c.dict_weight = 0;
  c.score = score;
  return c;
}

std::u16string normalized_comment(const TkxCandidate& c) { return normalize_lookup_key(trim(c.comment)); }

std::u16string candidate_path(const TkxCandidateBuildContext& ctx, const TkxCandidate& c, std::int32_t index) {
  return get_candidate_segment_path(*ctx.engine, c, index);
}

bool is_single_initial_letter(const std::u16string& text) {
  if (text.size() != 1) return false;
  const char16_t c = text[0];
  if (c < u'a' || c > u'z') return false;
  return c != u'a' && c != u'e' && c != u'i' && c != u'o' && c != u'u' && c != u'v';
}

void move_candidate_with_path(TkxEngineState& e, std::size_t from, std::size_t to) {
  TkxCandidateList& list = e.candidates.m_candidates;
  if (from >= list.size() || to >= list.size() || from == to) return;
  TkxStringArray& paths = e.segment_paths.m_candidate_segment_paths;
  if (paths.size() < list.size()) paths.resize(list.size());
  auto rotate = [from, to](auto& v) {
    if (from > to)
      std::rotate(v.begin() + to, v.begin() + from, v.begin() + from + 1);
    else
      std::rotate(v.begin() + from, v.begin() + from + 1, v.begin() + to + 1);
  };
  rotate(list);
  rotate(paths);
}

void move_list_entry(TkxCandidateList& list, std::int32_t from, std::int32_t to) {
  if (from < 0 || from >= static_cast<std::int32_t>(list.size())) return;
  to = std::clamp(to, 0, static_cast<std::int32_t>(list.size()) - 1);
  if (from == to) return;
  if (from > to)
    std::rotate(list.begin() + to, list.begin() + from, list.begin() + from + 1);
  else
    std::rotate(list.begin() + from, list.begin() + from + 1, list.begin() + to + 1);
}

void insert_list_entry(TkxCandidateList& list, std::int32_t p, const TkxCandidate& c) {
  p = std::clamp(p, 0, static_cast<std::int32_t>(list.size()));
  list.insert(list.begin() + p, c);
}

bool is_full_length_complete(TkxCandidateBuildContext& ctx, const TkxCandidate& cand) {
  return trim_view(cand.comment).empty() && count_text_units(*ctx.engine, trim(cand.text)) == ctx.syllable_count;
}

bool first_is_full_length_complete(TkxCandidateBuildContext& ctx) {
  const TkxCandidateList& list = ctx.engine->candidates.m_candidates;
  return !list.empty() && is_full_length_complete(ctx, list.front());
}

bool has_comment(const TkxCandidate& cand) { return !trim_view(cand.comment).empty(); }

bool fuzzy_rules_active(const TkxCandidateBuildContext& ctx) {
  const TkxEngineConfig& config = ctx.engine->settings.m_config;
  return config.fuzzy_pinyin_enabled && !config.fuzzy_pinyin_rules.empty();
}

}  // namespace kx
