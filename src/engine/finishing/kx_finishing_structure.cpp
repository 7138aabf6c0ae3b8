// Place, direction and function-word structure promotions.
#include "engine/finishing/kx_finishing_structure.h"

#include <algorithm>
#include <array>

#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/kit/kx_kit_pipeline_frame.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {

using namespace pipeline_terms;
using namespace structure_tables;

namespace {

// Tables with a simplified and a traditional form, position by position.
struct TkxCharTable {
  // in_table searches only the view that fits the dictionary variant, so a character added to one
  // form alone would be recognized in that mode only.
  std::u16string_view simplified;
  std::u16string_view traditional;
};

// Each character counts alone: 街道 stands here as two separate suffixes, not as one word.
constexpr TkxCharTable kx_place_suffix_chars{u"区市省县镇乡路街道下上中内外前后东西南北边面版号店",
                                             u"區市省縣鎮鄉路街道下上中內外前後東西南北邊面版號店"};
// There is no traditional form here, so 东边 passes in either mode while 東邊 never does.
constexpr std::u16string_view kx_compound_first = u"上下东内前北南右后外左西里";
constexpr std::u16string_view kx_compound_second = u"侧头方端边部面";
// First and second characters are checked independently, so every pairing passes. The dictionary
// lookup in direction_context_bonus then narrows them to listed words.
constexpr TkxCharTable kx_direction_first{u"北南东西前后上下里内外左右", u"北南東西前後上下裡內外左右"};
constexpr TkxCharTable kx_direction_second{u"面边侧方部", u"面邊側方部"};

// Each syllable has one row and so one accepted character: shi is judged as 是, and a candidate
// with another character there counts as a miss when a strong word follows.
constexpr std::array<TkxSyllableChar, 20> kx_function_words{{
    {u"bu", u"不", u"不"},   {u"zai", u"在", u"在"}, {u"you", u"有", u"有"},  {u"ye", u"也", u"也"},
    {u"hai", u"还", u"還"},  {u"dou", u"都", u"都"}, {u"jiu", u"就", u"就"},  {u"de", u"的", u"的"},
    {u"dui", u"对", u"對"},  {u"dao", u"到", u"到"}, {u"cong", u"从", u"從"}, {u"he", u"和", u"和"},
    {u"yu", u"与", u"與"},   {u"ba", u"把", u"把"},  {u"bei", u"被", u"被"},  {u"gei", u"给", u"給"},
    {u"rang", u"让", u"讓"}, {u"suo", u"所", u"所"}, {u"shi", u"是", u"是"},  {u"yi", u"一", u"一"},
}};

bool in_table(TkxCandidateBuildContext& ctx, const TkxCharTable& table, const std::u16string& ch) {
  return one_unit_of(ch, traditional(ctx) ? table.traditional : table.simplified);
}

// Both callers check provider_of first. An empty result serves them as missing evidence: no window
// score, no bonus.
TkxCandidateList exact_direct(TkxCandidateBuildContext& ctx, const std::u16string& key) {
  TkxCandidateList entries;
  timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup_exact_full_pinyin(key, entries); });
  return entries;
}

// Character p-1 is a place noun and the key ends after the window or goes
// on with de.
bool place_direction_slot(TkxCandidateBuildContext& ctx, const TkxStringArray& units,
                          const TkxPinyinParseResult& syllables, std::int32_t p, std::int32_t length) {
  // The test of p comes before the character test because units[p - 1] needs a valid index.
  if (length != 2 || p <= 0 || !is_place_noun_char(ctx, units[static_cast<std::size_t>(p - 1)])) return false;
  // This also keeps the read of syllables[p + 2] in range. With four syllables and p = 2 the
  // window ends the key and passes without de.
  if (p + 2 >= ctx.syllable_count) return true;
  return normalize_lookup_key(syllables[static_cast<std::size_t>(p + 2)].text) == u"de";
}

// Callers add up weights and bonuses in 64 bits and narrow the sum only here, so a large total
// saturates instead of wrapping.
std::int32_t clamp32(std::int64_t v) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(v, kx_no_score, 2147483647));
}

}  // namespace

bool is_place_or_direction_suffix_char(TkxCandidateBuildContext& ctx, const TkxStringArray& characters,
                                       std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= characters.size()) return false;
  return in_table(ctx, kx_place_suffix_chars, characters[static_cast<std::size_t>(index)]);
}

// Looks up entries whose reading starts with the key, cuts each to the key's syllable count and
// keeps the cut text when the next character is a place or direction suffix. For haidian, 海淀区
// yields 海淀.
void add_place_suffix_head_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxDictionaryProvider* provider = provider_of(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!provider || ctx.lookup_key.empty() || n <= 1 || !key_is_full_pinyin(ctx)) return;
  TkxCandidateList prefix;
  timed_provider_call(ctx,
                      [&](TkxDictionaryProvider& p) { return p.lookup_full_pinyin_prefix(ctx.lookup_key, prefix); });
  TkxCandidateList heads;
  for (const TkxCandidate& entry : prefix) {
    // The limit counts accepted heads, not inspected entries, so rejected entries use up no place.
    if (heads.size() >= 6) break;
    if (is_user_word(entry) || !entry.is_complete() || trim_view(entry.text).empty()) continue;
    const TkxStringArray units = reading.split_text_units(trim(entry.text));
    // At least one character must remain beyond the head, which also makes index n valid for the
    // suffix test below.
    if (static_cast<std::int32_t>(units.size()) <= n) continue;
    const std::u16string head = join_text_units(units, 0, n);
    // A head the dictionary already has as a base entry for this key needs no derived copy.
    if (provider->is_base_entry(ctx.lookup_key, head) || !is_place_or_direction_suffix_char(ctx, units, n)) continue;
    // The other fields carry over from the longer entry; its comment is dropped along with its
    // full text.
    TkxCandidate c = entry;
    c.text = head;
    c.comment.clear();
    const std::int32_t a = std::max(0, entry.weight());
    const std::int64_t beyond = static_cast<std::int64_t>(units.size()) - n;
    // A negative weight counts as 0, and each character beyond the head costs 90. For 海淀区 with
    // weight 1000 and n = 2 this gives 1000 + 520 - 90 + 3080 = 4510.
    c.score = clamp32(static_cast<std::int64_t>(a) + n * 260 - beyond * 90 + 3080);
    c.has_dict_weight = true;
    c.dict_weight = a;
    heads.push_back(std::move(c));
  }
  if (!heads.empty()) list = ranking.merge_candidate_lists(heads, list, 0);
}

bool structure_tables::is_place_noun_char(TkxCandidateBuildContext& ctx, const std::u16string& character) {
  const bool trad = traditional(ctx);
  for (const TkxVariantChar& c : kx_place_noun_chars)
    if (variant_form(c, trad) == character) return true;
  return false;
}

bool structure_tables::is_direction_compound(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxStringArray units = key_reading(ctx).split_text_units(text);
  return units.size() == 2 && one_unit_of(units[0], kx_compound_first) && one_unit_of(units[1], kx_compound_second);
}

// Unlike is_direction_compound, this follows the dictionary variant, so 东边 fails in traditional
// mode and 東邊 passes.
bool structure_tables::is_direction_word(TkxCandidateBuildContext& ctx, const std::u16string& text) {
  const TkxStringArray units = key_reading(ctx).split_text_units(text);
  return units.size() == 2 && in_table(ctx, kx_direction_first, units[0]) &&
         in_table(ctx, kx_direction_second, units[1]);
}

// The output is overwritten even when the result is false, and is then empty. The syllable is
// normalized first, so Hai finds the row hai.
bool structure_tables::function_word_char_of_syllable(TkxCandidateBuildContext& ctx, const std::u16string& syllable,
                                                      std::u16string& character) {
  // Every row has a character, so an empty one means no row.
  character = syllable_table_char(kx_function_words, normalize_lookup_key(syllable), traditional(ctx));
  return !character.empty();
}

// Starts from the general rank score, then adds or subtracts evidence from the segment path, the
// place plus direction pattern, the dictionary words of each window and the words after function
// syllables. Only differences between candidates of the same key matter, as
// promote_structure_leader compares them.
std::int32_t structure_score(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  // Both tables are indexed by window length, so slots 0 and 1 are fillers. A miss costs more than
  // a match earns: 3600 against 3200 for two syllables.
  static constexpr std::array<std::int32_t, 5> window_match{0, 0, 3200, 7200, 12000};
  static constexpr std::array<std::int32_t, 5> window_miss{0, 0, 3600, 8800, 14000};
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::int32_t n = ctx.syllable_count;
  const std::u16string text = trim(c.text);
  if (!c.is_complete() || text.empty() || length_of(ctx, c) != n || path_memory.is_char_composed(ctx.lookup_key, c))
    return kx_no_score;
  std::int64_t s = rank_evidence(ctx).rank_score(c);
  std::int32_t path_score = 0;
  std::int32_t segments = 0;
  const std::u16string path = path_memory.infer_path(ctx.lookup_key, text, path_score, segments, false);
  if (!path.empty()) {
    s += static_cast<std::int64_t>(path_score) * 12;
    // Fewer segments are worth more: two give 8192 - 768 = 7424, four give 6656.
    if (segments > 0) s += 8192 - segments * 384;
  } else {
    s -= 4096;
  }
  const TkxStringArray units = reading.split_text_units(text);
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  // The window steps below pair character p with syllable p, so both counts must equal n.
  // Otherwise the score stops at rank and path evidence.
  if (!provider_of(ctx) || static_cast<std::int32_t>(units.size()) != n ||
      static_cast<std::int32_t>(syllables.size()) != n)
    return clamp32(s);

  // p ends at n - 3, so a syllable always follows the window and the slot test demands de here.
  // The break grants the 18000 once, however many places match.
  for (std::int32_t p = 1; p <= n - 3; ++p)
    if (place_direction_slot(ctx, units, syllables, p, 2) && is_direction_compound(ctx, join_text_units(units, p, 2))) {
      s += 18000;
      break;
    }

  // Windows overlap and each is scored separately, so one long word can gain from its own window
  // and from shorter words inside it.
  for (std::int32_t p = 0; p < n; ++p)
    for (std::int32_t len = 2; len <= std::min(4, n - p); ++len) {
      const TkxCandidateList entries = exact_direct(ctx, join_syllable_keys(syllables, p, len));
      const std::u16string window = join_text_units(units, p, len);
      const bool slot = place_direction_slot(ctx, units, syllables, p, len);
      const TkxCandidate* best = nullptr;
      std::int64_t best_m = 0;
      bool has_own = false;
      std::int64_t own = 0;
      // Only the first six entries of a lookup are weighed. best is the strongest of them, and own
      // is the weight of the entry that equals the candidate's text in this window.
      for (std::size_t k = 0; k < entries.size() && k < 6; ++k) {
        const TkxCandidate& entry = entries[k];
        if (!entry.is_complete() || length_of(ctx, entry) != len) continue;
        std::int64_t m = entry.stored_weight();
        // After a place noun a direction compound outranks more frequent homophones: at weight 900
        // it counts as 12900.
        if (slot && is_direction_compound(ctx, trim(entry.text))) m += 12000;
        // The comparison is strict, so the earlier entry wins a tie.
        if (!best || m > best_m) {
          best = &entry;
          best_m = m;
        }
        if (same_text(entry.text, window) && (!has_own || m > own)) {
          has_own = true;
          own = m;
        }
      }
      if (!best) continue;
      // A differing window is punished only when the strongest word reaches 1200; weaker
      // dictionary evidence leaves the score unchanged.
      if (same_text(best->text, window))
        s += window_match[static_cast<std::size_t>(len)];
      else if (best_m >= 1200)
        s -= window_miss[static_cast<std::size_t>(len)];
      // own already includes the 12000 boost from above, so a compound of weight 900 gives
      // min(6450, 2400) + 9600 = 12000, on top of any window match.
      if (len == 2 && has_own && slot && is_direction_compound(ctx, window))
        s += std::min<std::int64_t>(own / 2, 2400) + 9600;
    }

  // A function syllable needs a word of at least two syllables after it, hence the bound n - 3.
  for (std::int32_t p = 0; p <= n - 3; ++p) {
    std::u16string function_char;
    if (!function_word_char_of_syllable(ctx, syllables[static_cast<std::size_t>(p)].text, function_char)) continue;
    for (std::int32_t len = 2; len <= std::min(4, n - p - 1); ++len) {
      const TkxCandidateList entries = exact_direct(ctx, join_syllable_keys(syllables, p + 1, len));
      const TkxCandidate* best = nullptr;
      for (std::size_t k = 0; k < entries.size() && k < 6; ++k) {
        const TkxCandidate& entry = entries[k];
        if (entry.is_complete() && length_of(ctx, entry) == len &&
            (!best || entry.stored_weight() > best->stored_weight()))
          best = &entry;
      }
      if (!best || best->stored_weight() < 500) continue;
      // The candidate must have both the function character and the strongest following word. A
      // two-syllable word moves the score by 12600 up or down, a four-syllable one by 16200.
      const bool match = same_text(join_text_units(units, p, len + 1), function_char + trim(best->text));
      s += (match ? 1 : -1) * static_cast<std::int64_t>(len * 1800 + 9000);
    }
  }
  return clamp32(s);
}

// Scores the top and up to seven rivals, then moves the best rival to the front if its lead is
// large enough. Equal scores favour the earlier slot.
void promote_structure_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() <= 1 || ctx.syllable_count <= 3 || !key_is_full_pinyin(ctx)) return;
  const std::int64_t top = structure_score(ctx, list.front());
  std::int64_t best_score = top;
  std::int32_t best = -1;
  const std::size_t last = std::min<std::size_t>(7, list.size() - 1);
  for (std::size_t i = 1; i <= last; ++i) {
    const std::int64_t s = structure_score(ctx, list[i]);
    if (s > best_score) {
      best_score = s;
      best = static_cast<std::int32_t>(i);
    }
  }
  // Sums are 64-bit, so a top at kx_no_score can still take the margin without overflow, and it
  // yields to a rival with an ordinary score.
  if (best < 0 || best_score <= top + 1024) return;
  // The text is copied before the move because the index then points at another candidate.
  const std::u16string moved = trim(list[static_cast<std::size_t>(best)].text);
  move_to_top(list, static_cast<std::size_t>(best));
  if (debug_on(ctx))
    ctx.last_lookup().m_last_full_path_debug_info +=
        u" ffinal=[promote text=" + moved + u" score=" + int_to_text(best_score) + u" top=" + int_to_text(top) + u"]";
}

// For louxiamiande and 楼下面的 the match is at i = 1: 楼 before it, 下面 as the span and de at index 3.
// The first match ends the search, so the bonus never adds up.
std::int32_t direction_context_bonus(TkxCandidateBuildContext& ctx, const TkxCandidate& c) {
  const TkxKeyReading reading = key_reading(ctx);
  const std::int32_t n = ctx.syllable_count;
  if (!provider_of(ctx) || !c.is_complete()) return 0;
  const std::u16string text = trim(c.text);
  const TkxStringArray units = reading.split_text_units(text);
  const TkxPinyinParseResult syllables = reading.split_syllables(ctx.lookup_key, false);
  if (static_cast<std::int32_t>(units.size()) != n || static_cast<std::int32_t>(syllables.size()) != n) return 0;
  for (std::int32_t i = 1; i <= n - 3; ++i) {
    if (!is_place_noun_char(ctx, units[static_cast<std::size_t>(i - 1)])) continue;
    if (normalize_lookup_key(syllables[static_cast<std::size_t>(i + 2)].text) != u"de") continue;
    const std::u16string span = join_text_units(units, i, 2);
    if (!is_direction_word(ctx, span)) continue;
    bool listed = false;
    // The span must be a complete entry under exactly its two syllables; matching the character
    // tables is not enough.
    for (const TkxCandidate& entry : exact_direct(ctx, join_syllable_keys(syllables, i, 2)))
      if (entry.is_complete() && same_text(entry.text, span)) listed = true;
    if (!listed) continue;
    if (debug_on(ctx))
      ctx.last_lookup().m_last_full_path_debug_info +=
          u" dirctxpromote=[text=" + text + u" span=" + span + u" idx=" + int_to_text(i) + u"]";
    return 12000;
  }
  return 0;
}

// Compares stored scores plus the direction bonus, without the structure score. Slot 0 takes part
// in the search, so a rival must beat it as well as the others.
void promote_raw_score_leader(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  if (list.size() <= 1 || ctx.syllable_count <= 3) return;
  std::int32_t best = -1;
  std::int64_t best_g = 0;
  const std::size_t last = std::min<std::size_t>(7, list.size() - 1);
  for (std::size_t i = 0; i <= last; ++i) {
    const TkxCandidate& c = list[i];
    if (!is_full_length(ctx, c)) continue;
    // A text composed character by character competes only if it has a segment path.
    if (path_memory.is_char_composed(ctx.lookup_key, c) && path_memory.candidate_path(c, -1).empty()) continue;
    const std::int64_t g = static_cast<std::int64_t>(direction_context_bonus(ctx, c)) + c.score;
    if (best < 0 || g > best_g) {
      best = static_cast<std::int32_t>(i);
      best_g = g;
    }
  }
  // -1 means no slot was eligible, 0 that the top already leads.
  if (best <= 0) return;
  // The top's value is computed anew because the loop may have skipped it as ineligible; the rival
  // must still beat it by more than 512.
  const std::int64_t top = static_cast<std::int64_t>(direction_context_bonus(ctx, list.front())) + list.front().score;
  if (top + 512 >= best_g) return;
  const std::u16string moved = trim(list[static_cast<std::size_t>(best)].text);
  move_to_top(list, static_cast<std::size_t>(best));
  if (debug_on(ctx))
    ctx.last_lookup().m_last_full_path_debug_info +=
        u" rawscorepromote=[text=" + moved + u" score=" + int_to_text(best_g) + u" top=" + int_to_text(top) + u"]";
}

}  // namespace kx
