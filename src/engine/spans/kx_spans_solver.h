#pragma once
// The span solver: the best text for syllables start .. start + len - 1 of
// a full-pinyin lookup key (1 to 8 syllables), one CJK character per
// syllable, with its score, the number of edges it was assembled from, the
// edge texts joined by U+0003 and the longest word of three or more
// syllables that carries it (its anchor). A backward dynamic program over
// fixed function-word characters, the six best characters of each syllable,
// the learned query choice and exact words of 2 to 8 syllables, followed by
// the whole-span and the three-syllable corrections. Answers, word lists,
// character lists and fixed-character weights are cached for the lookup in
// ctx.memos.span_solver.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// True when the span has an answer. The outputs start as the failure values
// (empty text and path, score 0, segments 0, no anchor, anchor -1) and keep
// them when the result is false. Nothing is stored while the engine's
// m_disable_subspan_standalone_oracle is above 0; stored answers are still
// read then.
bool resolve_query_span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len, std::u16string& text,
                        std::int32_t& score, std::int32_t& segments, std::u16string& path, bool& has_anchor,
                        std::int32_t& anchor);

// One span's answer as resolve_query_span gives it; found is its answer.
struct TkxResolvedSpan {
  bool found = false;
  std::u16string text;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  std::u16string path;
  bool has_anchor = false;
  std::int32_t anchor = -1;
};
TkxResolvedSpan resolved_query_span(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t len);
// A resolved span's score, plus 192 for each syllable of its anchor and less
// 96 for each edge after the first.
std::int64_t anchored_span_value(const TkxResolvedSpan& span);

// The extra score a sub-span oracle would give text for a span key. This
// system has no such oracle: always 0.
std::int32_t span_oracle_extra_bonus(TkxCandidateBuildContext& ctx, const std::u16string& key,
                                     const std::u16string& text);

// The solver's fixed function-word character of a syllable (normalized
// first), in the configured script; empty for a syllable without one.
std::u16string fixed_syllable_char(const TkxEngineConfig& mode, std::u16string_view syllable);

// Edge scores compressed by edge length: one syllable above 180 and two
// syllables above 240 grow by a twelfth and a tenth; longer edges keep x.
std::int32_t compress_span_score(std::int32_t x, std::int32_t k);

// The n best characters of syllable p of the solver's split (at most 16
// exact entries examined), best first, with their scores; cached per
// syllable. Empty without a provider.
void collect_top_span_chars(TkxCandidateBuildContext& ctx, std::int32_t p, std::int32_t n, TkxStringArray& chars,
                            TkxIntArray& scores);
// The exact words of k syllables (2..8) at syllable p among the first 8
// entries of the exact list, with their compressed edge scores; cached per
// (p, k). Empty without a provider.
void collect_span_words(TkxCandidateBuildContext& ctx, std::int32_t p, std::int32_t k, TkxStringArray& words,
                        TkxIntArray& scores);

}  // namespace kx
