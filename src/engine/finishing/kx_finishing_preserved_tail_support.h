#pragma once
// The passes of the preserved-tail fast path: completing the preserved
// candidate with a one-syllable function word, placing the candidates a
// dangling initial letter calls for, putting a displaced preserved sentence
// back on top, and letting a much stronger sentence take the top.
#include <cstdint>
#include <string>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// wo he yi yu you yao shi zai bu le hai hen hui neng qu lai gei de ba ma ne a ya la.
bool is_function_syllable(const std::u16string& syllable);
// de le ba ma la a.
bool is_sentence_particle_syllable(const std::u16string& syllable);
// b, raised to 0 when negative, plus 8 below 80, else plus 24 per head
// character and 160.
std::int32_t particle_tail_score(std::int32_t base, std::int32_t head_chars);

// The preserved text followed by the best character of its one open function
// syllable (a direct exact lookup of that syllable); the path is recorded.
bool compose_function_syllable_tail(TkxCandidateBuildContext& ctx, const TkxCandidate& preserved,
                                    TkxCandidate& completed);
// For a pinned candidate waiting for one initial letter: its complete form,
// its partial form and, for w h q y one syllable short, the completed
// sentence, each at its slot.
void place_dangling_initial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                       const TkxCandidate& pinned);
// A pinned multi-segment sentence goes back to the first slot of the engine's
// list unless the top is much stronger or the sentence holds a word the
// dictionary ranks below another for its syllables.
void restore_preserved_sentence_top(TkxCandidateBuildContext& ctx, const TkxCandidate& pinned);
// With full passes on keys of 6 or more syllables, a full-length sentence
// among the next five at least 12000 stronger than the top takes its place.
void promote_much_stronger_sentence(TkxCandidateBuildContext& ctx, const TkxCandidate& pinned, bool full);

}  // namespace kx
