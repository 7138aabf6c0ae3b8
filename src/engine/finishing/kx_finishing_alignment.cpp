// Segment alignment filter and numeral readings.
#include "engine/finishing/kx_finishing_alignment.h"

#include <array>

#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_page_services.h"

namespace kx {

using namespace pipeline_terms;

namespace {

// The two character fields are sets, not words: each character in them is accepted on its own for
// the syllable.
struct TkxReadingRow {
  std::u16string_view syllable;
  std::u16string_view simplified;   // characters accepted in simplified mode
  std::u16string_view traditional;  // characters accepted in traditional mode
};

// The first row with the syllable decides, so a syllable needs all its characters in one row; a
// second row for it would not be reached.
constexpr std::array<TkxReadingRow, 26> kx_numeral_readings{{
    {u"yi", u"一", u"一"},   {u"er", u"二两", u"二兩"}, {u"liang", u"二两", u"二兩"}, {u"san", u"三", u"三"},
    {u"si", u"四", u"四"},   {u"wu", u"五", u"五"},     {u"liu", u"六", u"六"},       {u"qi", u"七", u"七"},
    {u"ba", u"八", u"八"},   {u"jiu", u"九", u"九"},    {u"shi", u"十", u"十"},       {u"di", u"第", u"第"},
    {u"zi", u"字", u"字"},   {u"xiang", u"项", u"項"},  {u"ci", u"次", u"次"},        {u"ge", u"个", u"個"},
    {u"tiao", u"条", u"條"}, {u"zhang", u"张", u"張"},  {u"dian", u"点", u"點"},      {u"bu", u"步", u"步"},
    {u"lun", u"轮", u"輪"},  {u"jie", u"节", u"節"},    {u"ye", u"页", u"頁"},        {u"duan", u"段", u"段"},
    {u"hang", u"行", u"行"}, {u"lie", u"列", u"列"},
}};

// Without a provider no character is read as anything.
bool single_char_reads(TkxCandidateBuildContext& ctx, const std::u16string& syllable, const std::u16string& ch) {
  TkxDictionaryProvider* provider = provider_of(ctx);
  return provider && provider->single_char_matches_pinyin(syllable, ch);
}

// Every character of the text is one character read as its syllable.
bool spells_char_by_char(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxStringArray units = key_reading(ctx).split_text_units(text);
  // The counts must agree before the loop, which uses one index for both syllables and characters.
  if (static_cast<std::int32_t>(units.size()) != ctx.syllable_count) return false;
  for (std::int32_t i = 0; i < ctx.syllable_count; ++i)
    if (key_reading(ctx).count_text_units(units[static_cast<std::size_t>(i)]) != 1 ||
        !single_char_reads(ctx, join_normalized_syllables(ctx, i, 1), units[static_cast<std::size_t>(i)]))
      return false;
  return true;
}

}  // namespace

std::u16string join_normalized_syllables(TkxCandidateBuildContext& ctx, std::int32_t start, std::int32_t count) {
  if (start < 0 || count <= 0) return {};
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(ctx.lookup_key, false);
  // Compared as size_t so that the sum of two large 32-bit values cannot overflow. For the key
  // sange, start 1 and count 1 give ge, while start 1 and count 2 give the empty text.
  if (static_cast<std::size_t>(start) + static_cast<std::size_t>(count) > syllables.size()) return {};
  std::u16string joined;
  for (std::int32_t i = start; i < start + count; ++i)
    joined += normalize_lookup_key(syllables[static_cast<std::size_t>(i)].text);
  return joined;
}

bool is_numeral_or_measure_reading(TkxCandidateBuildContext& ctx, const std::u16string& syllable,
                                   const std::u16string& character) {
  if (character.empty() || key_reading(ctx).count_text_units(character) != 1) return false;
  for (const TkxReadingRow& row : kx_numeral_readings) {
    if (row.syllable != syllable) continue;
    const std::u16string_view accepted = traditional(ctx) ? row.traditional : row.simplified;
    // A character of two UTF-16 code units counts as one text unit, but front() would see only
    // half of it, so the size is checked too.
    return character.size() == 1 && accepted.find(character.front()) != std::u16string_view::npos;
  }
  return false;
}

// A single character may match through the numeral table or the provider's readings. A longer
// segment has to be a complete exact entry of its joined syllables; readings of its single
// characters do not help it.
bool segment_matches_syllables(TkxCandidateBuildContext& ctx, std::int32_t start, const std::u16string& segment,
                               std::int32_t count) {
  const std::u16string joined = join_normalized_syllables(ctx, start, count);
  if (joined.empty()) return false;
  if (count == 1) return is_numeral_or_measure_reading(ctx, joined, segment) || single_char_reads(ctx, joined, segment);
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, joined, exact);
  for (const TkxCandidate& c : exact)
    if (c.is_complete() && same_text(c.text, segment)) return true;
  return false;
}

// Walks the segments with p as the next uncovered syllable. For nihaoge and the segments 你好 and 个,
// the first is checked against nihao and moves p to 2, the second against ge and moves p to 3,
// which is the syllable count. Stopping short of the count is a failure.
bool path_aligns_with_syllables(TkxCandidateBuildContext& ctx, const std::u16string& path) {
  std::int32_t p = 0;
  for (const std::u16string& raw : split_text(path, kx_path_separator)) {
    const std::u16string segment = trim(raw);
    if (segment.empty()) continue;
    const std::int32_t b = key_reading(ctx).count_text_units(segment);
    if (b <= 0 || p + b > ctx.syllable_count || !segment_matches_syllables(ctx, p, segment, b)) return false;
    p += b;
  }
  return p == ctx.syllable_count;
}

// Runs from cheap tests to costly ones. True also means that the candidate is not judged at all,
// as for user words, partials, or a key whose own syllable count disagrees with the context. Only
// candidates that pass none of the early exits have their segment path examined.
bool is_aligned_full_length_candidate(TkxCandidateBuildContext& ctx, const TkxCandidate& c,
                                      const std::u16string& text) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (fuzzy_on(ctx) && c.fuzzy_cost >= 1) return true;
  if (!provider_of(ctx) || is_user_word(c) || !c.is_complete() || text_length(ctx, text) != n) return true;
  if (reading.count_key_syllables(ctx.lookup_key, false) != n) return true;
  if (c.source == cs_rule && c.has_dict_weight && c.dict_weight >= 1) return true;
  TkxCandidateList exact;
  lookup_exact_full_pinyin_cached(ctx, ctx.lookup_key, exact);
  for (const TkxCandidate& entry : exact)
    if (entry.is_complete() && same_text(entry.text, text) && length_of(ctx, entry) == n) return true;
  if (n == 4) {
    std::u16string path;
    std::int32_t evidence = 0;
    if (ranking.get_four_syllable_particle_pair_evidence(ctx.lookup_key, trim(text), path, evidence)) return true;
  }
  // Rule entries with a weight of 1 or more have returned above, so this is for those whose listed
  // weight is lower but whose score is high.
  if (c.source == cs_rule && c.has_dict_weight && c.score >= 20000) return true;

  // Called only when there is no stored path or the stored one fails, so a good stored path costs
  // no inference.
  const auto infer = [&]() {
    std::int32_t score = 0;
    std::int32_t segments = 0;
    return path_memory.infer_path(ctx.lookup_key, trim(text), score, segments, false);
  };
  const std::u16string stored = path_memory.candidate_path(c, -1);
  if (stored.empty()) {
    const std::u16string inferred = infer();
    if (!inferred.empty() && path_aligns_with_syllables(ctx, inferred)) {
      path_memory.remember(trim(text), u"", inferred, c.score);
      return true;
    }
    // Reading character by character is a last resort for texts without a stored path; a text
    // whose stored path fails does not get it.
    return spells_char_by_char(ctx, trim(text));
  }
  if (path_aligns_with_syllables(ctx, stored)) return true;
  const std::u16string inferred = infer();
  // An inferred path equal to the stored one has just failed, so it is not checked again.
  if (!inferred.empty() && inferred != stored && path_aligns_with_syllables(ctx, inferred)) {
    path_memory.remember(trim(text), u"", inferred, c.score);
    return true;
  }
  return false;
}

void filter_misaligned_full_length_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                              std::int32_t& misaligned) {
  misaligned = 0;
  const std::int32_t n = ctx.syllable_count;
  // Keys of one syllable and keys that are not full pinyin leave the list untouched, with the
  // count already at 0.
  if (list.empty() || n <= 1 || !key_is_full_pinyin(ctx)) return;
  misaligned += static_cast<std::int32_t>(std::erase_if(list, [&](const TkxCandidate& c) {
    const std::u16string text = trim(c.text);
    if (!c.is_complete() || text.empty()) return false;
    // The length is tested first, so neither a high weight, a user word nor a fuzzy match saves a
    // complete text of the wrong length.
    return text_length(ctx, text) != n || !is_aligned_full_length_candidate(ctx, c, text);
  }));
}

}  // namespace kx
