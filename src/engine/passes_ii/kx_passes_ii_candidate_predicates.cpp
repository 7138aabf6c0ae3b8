#include "engine/passes_ii/kx_passes_ii_candidate_predicates.h"

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_shape_tests.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {

void put_candidate_first(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/,
                         const TkxCandidate& /*candidate*/) {
  // Stand-in until the candidate predicates land: changes nothing.
}

bool is_covering_partial_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

void drop_weak_partial_candidates(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: changes nothing.
}

void drop_overlong_partials(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: changes nothing.
}

bool best_exact_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/,
                                   TkxCandidate& /*out*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

void promote_first_weak_long_partial(TkxCandidateBuildContext& /*ctx*/, TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: changes nothing.
}

bool is_trusted_complete_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate) {
  TkxEngineState& e = ctx.eng();
  const std::int32_t n = ctx.syllable_count;
  if (!is_full_pinyin_key(e, ctx.lookup_key) || !trim(candidate.comment).empty()) return false;
  const std::u16string text = trim(candidate.text);
  if (text.empty() || count_text_units(e, text) != n) return false;
  if (n <= 4) return true;
  if (is_char_composed_candidate(e, ctx.lookup_key, candidate)) return false;
  if (candidate.source == cs_user) return true;
  if (e.dictionary.m_dictionary && e.dictionary.m_dictionary->is_base_entry(ctx.lookup_key, text)) return true;
  const std::u16string path = trim(get_candidate_segment_path(e, candidate, -1));
  if (n < 8) return path.find(u'\u0003') != std::u16string::npos;
  std::int32_t score = 0;
  std::int32_t segments = 0;
  const std::u16string inferred =
      infer_segment_path_for_query_text_with_score(e, ctx.lookup_key, text, score, segments, false);
  if (!inferred.empty() && count_path_segments(inferred) > 1 && score >= -959) return true;
  return !path.empty() && count_path_segments(path) > 1;
}

bool is_supported_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

bool has_full_length_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

bool has_multi_char_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

bool top_comment_has_several_syllables(TkxCandidateBuildContext& /*ctx*/, const TkxCandidateList& /*list*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
}

bool is_sentence_final_particle_syllable(const std::u16string& syllable) {
  for (const char16_t* particle : {u"ba", u"ma", u"ne", u"a", u"ya", u"la", u"le", u"wa"})
    if (syllable == particle) return true;
  return false;
}

}  // namespace kx
