#pragma once
// The segment-path quality model and the measure-word and path-quality
// promotion. The model scores how well a complete candidate of the query
// reads from the segment path it was assembled along: dictionary words at
// their pinyin, 一 followed by the measure word of the next syllable,
// function-word single characters, single characters that form the
// dictionary's two-character word with their neighbour, and 的/地 that fit
// what follows earn points; stray single characters, over-long segments and
// paths that do not cover the query lose them. Only differences between
// candidates of one list matter.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/kit/kx_kit_build_context.h"

namespace kx {

// The score of an incomplete candidate (only the top three bits set).
inline constexpr std::int32_t kIncompletePathQuality = -536870912;

// Working state of one promotion call: the query's syllables (standard
// parse) and, per syllable position, the best two-character word and its
// score once asked.
struct TkxPathQualityModel {
  explicit TkxPathQualityModel(TkxCandidateBuildContext& context);

  TkxCandidateBuildContext& ctx;
  TkxPinyinParseResult syllables;
  std::vector<bool> pair_computed;
  TkxStringArray pair_text;
  TkxIntArray pair_score;
};

// The two-character text is a direction head (上 下 东 内 前 北 南 右 后 外 左 西
// 里) followed by a side (侧 头 方 端 边 部 面).
bool is_direction_compound(TkxCandidateBuildContext& ctx, const std::u16string& text);
// One of the model's function-word characters (不 与 也 了 ... 高).
bool is_function_char(const std::u16string& text);
// The first character of the text is one of the model's action verbs.
bool starts_with_action_verb(const std::u16string& text);
// The measure word a syllable spells after 一 (ci 次, ge 个/個, ...); empty
// for other syllables.
std::u16string measure_word_for_syllable(const TkxEngineConfig& mode, const std::u16string& syllable);

// The quality of list entry index (its position in m_candidates, used to
// find its segment path); kIncompletePathQuality for an entry that is not
// complete with one character per syllable.
std::int32_t score_candidate_path_quality(TkxPathQualityModel& model, const TkxCandidate& candidate,
                                          std::int32_t index);
// The numeral + measure-word term alone: +22000 for each "yi" + measure-word
// syllable pair among the last three syllables spelt 一 + the measure word,
// -22000 for each spelt otherwise.
std::int32_t yi_measure_score(TkxPathQualityModel& model, const TkxCandidate& candidate);
// The dictionary score of segment s of len characters at key.
std::int32_t segment_word_score(TkxPathQualityModel& model, const std::u16string& key, const std::u16string& s,
                                std::int32_t len);
// The best exact word of k characters at syllable p and its score.
bool quality_word_at(TkxPathQualityModel& model, std::int32_t p, std::int32_t k, std::u16string& word,
                     std::int32_t& score);
// The same for two characters, cached per syllable position.
bool quality_pair_word_at(TkxPathQualityModel& model, std::int32_t p, std::u16string& word, std::int32_t& score);
// The term of a segment ending in 的 or 地 after prev and before next.
std::int32_t de_di_score(const std::u16string& prev, const std::u16string& s, const std::u16string& next);

// Full-pinyin keys of 4+ syllables, on m_candidates (its segment paths move
// with it): a complete entry among the next 8 that outweighs the top by more
// than 256 moves up; then, unless the top is a base entry of the whole key,
// the best path quality moves to the top (2400 better) or the second place
// (900 better than entry 1), and a candidate spelling "yi" + measure word as
// 一 + the measure word moves to the top when the top does not.
void promote_measure_word_candidate(TkxCandidateBuildContext& ctx, TkxCandidateList& list);

}  // namespace kx
