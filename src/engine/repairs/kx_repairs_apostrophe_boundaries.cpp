/*
 * Tests candidates of a key with a typed apostrophe against the syllable boundaries it forces. The
 * filter asks candidate_respects_apostrophes about complete multi-character rows; that tries the
 * provider's rows for the typed key first and only then matches characters with the parsed
 * syllables. The parse is kept in ctx.memos, so the calls of one build share it.
 */
#include "engine/repairs/kx_repairs_apostrophe_boundaries.h"

#include <algorithm>
#include <set>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/repairs/kx_repairs_apostrophe.h"
#include "engine/kit/kx_kit_key_facts.h"

namespace kx {

bool parse_apostrophe_syllables(TkxCandidateBuildContext& ctx) {
  if (!ctx.has_apostrophe || ctx.syllable_count <= 1) return false;
  TkxApostropheBoundaryMemo& memo = ctx.memos.apostrophe_boundaries;
  if (!memo.apostrophe_syllables_parsed) {
    // Set before the work so that a failed parse is remembered too: its empty list can't equal a
    // syllable_count above 1, and later calls return false without parsing again.
    memo.apostrophe_syllables_parsed = true;
    memo.apostrophe_syllables.clear();
    const TkxPinyinParser parser;
    std::int32_t offset = 0;
    for (const std::u16string& piece : split_text(lookup_facts(ctx).composition(), u'\'')) {
      const std::u16string normalized = normalize_lookup_key(piece);
      const TkxPinyinParseResult parse = normalized.empty() ? TkxPinyinParseResult{} : parser.parse(normalized);
      // One piece without syllables voids the whole parse, including the pieces already stored.
      if (parse.empty()) {
        memo.apostrophe_syllables.clear();
        break;
      }
      for (const TkxPinyinSyllable& s : parse) {
        memo.apostrophe_syllables.push_back({normalize_lookup_key(s.text), s.start_index + offset, s.length});
      }
      // Starts count letters without the apostrophes: in xi'an the second piece begins at 2, not
      // 3.
      offset += static_cast<std::int32_t>(normalized.size());
    }
  }
  return static_cast<std::int32_t>(memo.apostrophe_syllables.size()) == ctx.syllable_count;
}

bool candidate_respects_apostrophes(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  if (!ctx.has_apostrophe || ctx.syllable_count <= 1) return false;
  if (is_explicit_apostrophe_key_candidate(ctx, text)) return true;
  const TkxKeyReading reading = key_reading(ctx);
  const TkxStringArray chars = reading.split_text_units(trim(text));
  if (static_cast<std::int32_t>(chars.size()) != ctx.syllable_count || !parse_apostrophe_syllables(ctx)) return false;
  const TkxPinyinParseResult& syllables = ctx.memos.apostrophe_boundaries.apostrophe_syllables;
  for (std::size_t i = 0; i < chars.size(); ++i) {
    // The call needs this output, but a weak match is accepted as well.
    bool strong = false;
    if (!reading.single_char_matches_key(trim(syllables[i].text), chars[i], strong)) return false;
  }
  return true;
}

void filter_candidates_by_apostrophes(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                      const TkxCandidateList& reference) {
  // The supported texts are gathered before the list is edited: reference
  // may be the list itself.
  std::set<std::u16string> supported;
  for (const TkxCandidate& c : reference) {
    if (!c.comment.empty()) continue;
    const std::u16string text = trim(c.text);
    if (count_text_units(text) <= 1) continue;
    if (candidate_respects_apostrophes(ctx, c.text)) supported.insert(ascii_lower(text));
  }
  TkxCandidateList kept;
  kept.reserve(list.size());
  for (const TkxCandidate& c : list) {
    const std::u16string text = trim(c.text);
    // Rows are compared trimmed and lower-cased but kept exactly as they came.
    if (!c.comment.empty() || count_text_units(text) <= 1 || supported.count(ascii_lower(text)) > 0 ||
        candidate_respects_apostrophes(ctx, c.text))
      kept.push_back(c);
  }
  list = std::move(kept);
}

}  // namespace kx
