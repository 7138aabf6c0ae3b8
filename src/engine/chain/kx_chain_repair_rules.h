#pragma once
// Segment rewrite rules of a fast chain reading's repairs. Each rule gets
// the syllable position of its first segment and answers whether it
// rewrites, with the new text and its segment path: measure phrases spelled
// with the wrong characters, a segment that swallowed a trailing function
// character, a pair of segments re-split around a function character, the
// regroupings of short segments into exact two- and three-syllable words,
// and the function-character span rule with the prefix shift built on it.
#include <cstdint>
#include <string>

#include "engine/chain/kx_chain_context.h"
#include "engine/chain/kx_chain_repair_words.h"

namespace kx {

// --- Single and paired segments ------------------------------------------------
bool is_measure_syllable(const std::u16string& syllable);
// 一 次 个 条 张 本 篇 部 轮 回 下 吧 in the configured variant; empty otherwise.
std::u16string measure_phrase_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable);
bool rewrite_measure_phrase_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t units,
                                    const std::u16string& segment, TkxReadingPiece& out);
bool split_function_tail_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t units,
                                 const std::u16string& segment, TkxReadingPiece& out);
bool resplit_two_segments(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t u1,
                          const std::u16string& s1, std::int32_t u2, const std::u16string& s2, TkxReadingPiece& out);

// --- Regroupings -----------------------------------------------------------------
bool regroup_one_two_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out);
bool regroup_two_one_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out);
bool regroup_one_two_two(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                         const std::u16string& s2, const std::u16string& s3, TkxReadingPiece& out);
bool regroup_one_two_two_one(TkxChunkChainSearchContext& sc, std::int32_t position, const std::u16string& s1,
                             const std::u16string& s2, const std::u16string& s3, const std::u16string& s4,
                             TkxReadingPiece& out);

// --- Function-character spans ------------------------------------------------------
// Three or four syllables led by a function syllable read as the lead
// character, the best two-syllable word after it and, over four, a closing
// function or particle character.
bool rewrite_function_char_span(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t span,
                                const std::u16string& current, TkxReadingPiece& out);
// Some entry of the list (complete or not) has the trimmed text with a
// weight above 0.
bool is_positive_exact_entry(const std::u16string& text, const TkxCandidateList& words);
// The span rule applied along a whole reading of one character per syllable.
bool shift_function_char_spans(TkxChunkChainSearchContext& sc, const std::u16string& text, TkxReadingPiece& out);

}  // namespace kx
