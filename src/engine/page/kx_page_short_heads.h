#pragma once
// Page passes for short keys whose first page mixes a head word plus open
// pinyin with complete readings: the head + particle reading moved right
// before its partial (我们 de -> 我们的), the exact words of the head span
// offered as alternative partials for 3-5 syllables, and the backed partial
// with the longest head placed right after the complete full-length entries.
// Also the page edits they share: insert, remove and find an entry.
#include <cstdint>
#include <string>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/kit/kx_kit_page_frame.h"

namespace kx {

// The particle character a tail key stands for (de 的, le 了, zhe 着/著,
// la 啦, ba 吧, ma 吗/嗎, a 啊, hao 好); empty for any other key.
std::u16string particle_char_of_syllable(const TkxPageServices& e, const std::u16string& key);
// A two-character numeral + measure-word head (一个) before a particle-like
// tail (dao, de, le, guo, ...).
bool is_numeral_measure_before_particle(const std::u16string& text, const std::u16string& tail);

// The page grows by one only while it is shorter than the page size; the
// position is clamped to the page; the last entry of a full page falls off.
void insert_page_candidate(TkxPageFrame& frame, std::int32_t position, const TkxCandidate& c, std::int32_t source);
void remove_page_candidate(TkxPageFrame& frame, std::int32_t index);
// The first entry with the trimmed text and comment (ASCII case folded), or -1.
std::int32_t find_page_candidate(const TkxPageFrame& frame, const std::u16string& text, const std::u16string& comment);

void promote_particle_tail_composition(const TkxPageServices& e, TkxPageFrame& frame);
void insert_exact_head_alternatives(const TkxPageServices& e, TkxPageFrame& frame);
void promote_longest_backed_partial(const TkxPageServices& e, TkxPageFrame& frame);

}  // namespace kx
