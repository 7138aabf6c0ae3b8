#pragma once
// The visible local repair: the top sentence of a long key (one character
// per syllable) may be replaced by a rewrite of the repair model that fixes
// wrong characters, weighed by the character LM and a learned gate and
// checked to read every syllable. The repaired text goes on top and the
// draft moves down. One decision is kept per composition, lookup key and
// preceding text (TkxLocalRepairMemo), also for the one-key completion.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_state_types.h"
#include "engine/models/kx_long_repair_gate_gbdt.h"

namespace kx {

class IkxLongLocalCorrector;

// Without gate tables the shipped gate weighs the corrector's rewrites.
// Given the normalised key of each syllable, a rewrite the dictionary's words
// speak clearly against (word_evidence_keeps_incumbent,
// kx_page_word_reading.h) is turned down and the draft stays.
void apply_visible_local_repair(const TkxPageServices& e, TkxCandidateList& page, TkxIntArray& sources,
                                std::int32_t syllable_count, const TkxGbdtTables* gate = nullptr,
                                const std::vector<std::u16string>* syllable_keys = nullptr);

// The preceding text the repair and the short-phrase corrector are given:
// the document model's semantic tail (else the reported context) when the
// host reported a context, else what this engine committed.
std::u16string repair_preceding_text(const TkxPageServices& e);

// Variants of the draft with one span of 2..4 syllables replaced by one of
// the span's three heaviest other words (aligned: one syllable per draft
// character, joined by U+0003).
std::vector<std::u16string> build_span_substitution_options(const TkxPageServices& e, const std::u16string& draft,
                                                            const std::u16string& aligned);

// The gate's features of alternative b against the draft.
std::array<double, kx_long_repair_gate_feature_count> repair_gate_features(
    const TkxPageServices& e, const std::u16string& draft, const std::u16string& b, float correction_gain,
    float lm_gain, char kind, std::int32_t alternatives, std::int32_t pass);

// One weighing of the corrector's rewrites of draft: the accepted text, or
// the draft. aligned receives the aligned pinyin of the correction. Without
// gate tables the shipped gate decides.
std::u16string weighed_rewrite(const TkxPageServices& e, IkxLongLocalCorrector& corrector,
                               const std::u16string& query_text, const std::u16string& preceding,
                               const std::u16string& draft, std::int32_t pass, std::u16string& aligned,
                               const TkxGbdtTables* gate = nullptr);

}  // namespace kx
