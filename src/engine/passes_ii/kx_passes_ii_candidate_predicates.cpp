#include "engine/passes_ii/kx_passes_ii_candidate_predicates.h"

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

bool is_trusted_complete_candidate(TkxCandidateBuildContext& /*ctx*/, const TkxCandidate& /*candidate*/) {
  // Stand-in until the candidate predicates land: finds nothing.
  return false;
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

}  // namespace kx
