#pragma once
// The lightweight candidate sort the candidate passes use to order a working
// list during a lookup: one rank score per entry from its score, the session
// and learned-choice memories, its left-context bonus and rules over the
// key's syllables, the candidate's segment path and the strongest two- and
// three-character words of the key; then rank, character count and text
// decide, and a word plus sentence particle is put in front of the partial
// it completes.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// Orders the list in place: higher rank score first, then more characters,
// then the texts in ascending order with the ASCII letters folded to upper
// case (a proper prefix first). A list of at most one entry is left
// untouched, with no lookup.
void sort_candidates_lightweight(TkxCandidateBuildContext& ctx, TkxCandidateList& list);
// The rank score the sort gives each entry of the list, in list order
// (computed with the same per-call state as one sort call).
std::vector<std::int32_t> lightweight_rank_scores(TkxCandidateBuildContext& ctx, const TkxCandidateList& list);

// Three-way code-unit order with the ASCII letters folded to upper case:
// negative, 0 or positive; a proper prefix sorts first.
int compare_folded_upper(std::u16string_view a, std::u16string_view b);

// The sentence particle of a syllable (trimmed, normalized): de 的, le 了,
// zhe 着 (著), la 啦, ba 吧, ma 吗 (嗎), a 啊; else empty.
std::u16string sentence_particle_char(const std::u16string& syllable, bool traditional);
// The function-word character of a syllable (normalized) that the path
// terms of the sort test two- and three-character segments against; else
// empty.
std::u16string function_word_char(const std::u16string& syllable, bool traditional);
// The final particle the sort expects after a key's last syllable: ba 吧,
// ma 吗 (嗎), ne 呢, a 啊, ya 呀, la 啦, le 了, wa 哇; else empty.
std::u16string final_particle_char(const std::u16string& syllable, bool traditional);

}  // namespace kx
