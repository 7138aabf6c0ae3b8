/*
 * Puts a candidate list in its final order. Candidates become items holding scores and flags, an
 * ordered table of rules compares items in pairs, an insertion sort arranges them, and two guards
 * run on the result before the candidates are written back. The strong full-length phrases are
 * gathered before the first item is built, the list-wide flags are complete only after the last
 * one, and the rank adjustments that need those flags follow in a separate pass. The rules read
 * the items and the shared sort state together, so items are to be compared with the state they
 * were built with.
 */
#include "engine/sorting/kx_sorting_candidate_sort.h"

#include <algorithm>
#include <array>
#include <utility>

#include "common/kx_insertion_sort.h"
#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_rank_score.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_bonuses.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_fixed_top_policy.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/sorting/kx_sorting_sort_evidence.h"
#include "engine/sorting/kx_sorting_sort_guards.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/kit/kx_kit_path_services.h"

namespace kx {
namespace {

// Path scores from here up carry a head shape: 10000 per kind is added to this base, and
// build_item decodes it.
constexpr std::int32_t kx_boundary_anchor_score = 1000000;

bool traditional(const TkxEngineConfig& mode) { return mode.traditional_script(); }

// The sum is formed in 64 bits and clamped, so large bonuses and penalties stop at the 32-bit
// limits instead of wrapping into the opposite sign.
std::int32_t add_saturated(std::int32_t a, std::int64_t b) { return saturate_int32(static_cast<std::int64_t>(a) + b); }

// 了 着 过 吗 嘛 吧 呢 啊 呀 啦 的 地 得, with 著 過 嗎 in the traditional form.
bool is_sentence_particle_char(const TkxEngineConfig& mode, const std::u16string& ch) {
  // Just the last three comparisons depend on the script: in the traditional form 着 is not
  // accepted, and in the simplified form 著 is not.
  const bool t = traditional(mode);
  static const std::array<std::u16string_view, 10> kx_common = {u"\u4e86", u"\u561b", u"\u5427", u"\u5462", u"\u554a",
                                                                u"\u5440", u"\u5566", u"\u7684", u"\u5730", u"\u5f97"};
  for (std::u16string_view c : kx_common)
    if (ch == c) return true;
  if (ch == (t ? u"\u8457" : u"\u7740")) return true;  // 著 / 着
  if (ch == (t ? u"\u904e" : u"\u8fc7")) return true;  // 過 / 过
  if (ch == (t ? u"\u55ce" : u"\u5417")) return true;  // 嗎 / 吗
  return false;
}

// zhe 这 (這); na and nei 那.
std::u16string demonstrative_char_of_syllable(const TkxEngineConfig& mode, const std::u16string& syllable) {
  if (same_text_ascii_ci(syllable, u"zhe")) return traditional(mode) ? u"\u9019" : u"\u8fd9";
  if (same_text_ascii_ci(syllable, u"na") || same_text_ascii_ci(syllable, u"nei")) return u"\u90a3";
  return {};
}

// Compares syllables, not characters, so a measure counts whatever character it would be written
// with.
bool is_demonstrative_measure_syllable(const std::u16string& syllable) {
  static constexpr std::array<std::u16string_view, 20> kx_measures = {
      u"ge",   u"xie",  u"zhong", u"li",   u"yang", u"me",  u"ci",  u"hui",   u"lun",  u"lei",
      u"bian", u"mian", u"yan",   u"tian", u"nian", u"yue", u"xia", u"sheng", u"dian", u"wei"};
  for (std::u16string_view m : kx_measures)
    if (same_text_ascii_ci(syllable, m)) return true;
  return false;
}

// The state of one sort call that the item build shares.
struct TkxSortBuild {
  TkxCandidateBuildContext& ctx;
  // What the item build reads of the engine.
  const TkxRankingServices services;
  TkxSortEvidence evidence;
  // Refers to the caller's state, which syl() reads: the syllable count has to be in it before the
  // first item is built.
  TkxCandidateSortState& state;
  // An empty text switches the fixed-top flag off in build_item.
  std::u16string fixed_top;
  // Characters of the list's strong complete phrases of syl characters.
  std::vector<TkxStringArray> strong_full_phrases;
  // Highest rank scores seen among the partials of the two head shapes; kx_no_score means that the
  // list has none of that shape.
  std::int32_t best_one_plus_two = kx_no_score;
  std::int32_t best_two_plus_one = kx_no_score;
  bool one_plus_two_anchor = false;
  bool two_plus_one_anchor = false;
  // Set by a complete text of two or more characters in layer 1 or lower that has dictionary
  // weight or comes from the user; apply_list_rank_adjustments then lowers candidates made at run
  // time.
  bool strong_front_layer_complete = false;
  bool key_is_full_pinyin = false;

  TkxSortBuild(TkxCandidateBuildContext& c, TkxCandidateSortState& s)
      : ctx(c), services(ranking_services(c)), evidence(c), state(s) {}
  std::int32_t syl() const { return state.syllable_count; }
};

// Every character of the text read as syllable i; strong says whether all
// are strong readings. False when the text does not have one character per
// syllable or a character is no reading of its syllable.
bool chars_read_as_syllables(TkxSortBuild& b, const std::u16string& text, bool& all_strong) {
  all_strong = true;
  const std::int32_t n = sort_syllable_count(b.evidence);
  const TkxStringArray chars = b.services.split_text_units(text);
  // all_strong is still true on this exit, so it means something only when the function returns
  // true.
  if (n < 2 || static_cast<std::int32_t>(chars.size()) != n) return false;
  for (std::int32_t i = 0; i < n; ++i) {
    bool found = false;
    const bool strong = single_char_reading_strength(b.evidence, i, chars[static_cast<std::size_t>(i)], found);
    if (!found) return false;
    if (!strong) all_strong = false;
  }
  return true;
}

bool has_multi_char_path_segment(TkxSortBuild& b, const TkxCandidate& c, const std::u16string& path) {
  // A path of one segment is the whole text and says nothing about how it was put together, so it
  // does not count here.
  if (!c.is_complete() || count_path_segments(path) < 2) return false;
  for (const std::u16string& s : split_text(path, kx_path_separator))
    if (b.services.count_text_units(trim(s)) >= 2) return true;
  return false;
}

// The first conditions of both single-character chain flags.
bool chain_candidate_shape(TkxSortBuild& b, const TkxCandidate& c, std::int32_t units, const std::u16string& path) {
  if (!c.is_complete()) return false;
  // A user phrase with dictionary weight or a score above 8 is taken as a real phrase, not as a
  // chain of loose characters; rule 5b draws its line for weak user words at the same 8.
  if (c.source == cs_user && units >= 2 && (c.has_dict_weight || c.score > 8)) return false;
  if (has_multi_char_path_segment(b, c, path)) return false;
  return sort_syllable_count(b.evidence) >= 2;
}

bool is_strong_complete_phrase(const TkxKeyReading& reading, const TkxCandidate& c) {
  return c.is_complete() && reading.count_text_units(c.text) >= 2 && (c.has_dict_weight || c.source == cs_user);
}

bool is_supported_head_phrase(TkxSortBuild& b, const TkxCandidateSortItem& item, const std::u16string& text) {
  const TkxLastLookupState& l = b.services.last_lookup;
  if (b.syl() != 3 || l.m_last_three_syllable_partial_preference_kind != 2 || !item.is_two_plus_one_partial)
    return false;
  if (l.m_last_three_syllable_head_exact_text.empty() || l.m_last_three_syllable_head_exact_text != text) return false;
  const std::int64_t head = l.m_last_three_syllable_head_strength;
  // The head must beat the first single character by at least 180: 600 against 420 passes, 600
  // against 421 does not.
  if (head <= 0 || head < static_cast<std::int64_t>(l.m_last_three_syllable_first_single_strength) + 180) return false;
  // One of three is enough: a path bonus, no positive tail strength, or a head of at least 80
  // percent of the tail. With a tail of 1000, a head of 800 gives 80000 >= 80000 and passes. The
  // products are 64-bit, so they cannot overflow.
  return l.m_last_three_syllable_head_path_bonus > 0 || l.m_last_three_syllable_tail_strength <= 0 ||
         head * 100 >= static_cast<std::int64_t>(l.m_last_three_syllable_tail_strength) * 80;
}

bool is_demonstrative_head_friendly(TkxSortBuild& b, const TkxCandidate& c, const std::u16string& text) {
  if (c.is_complete()) return false;
  const std::int32_t n = sort_syllable_count(b.evidence);
  if (n < 2) return false;
  const auto& syl = b.evidence.syllables;
  const std::u16string demonstrative = demonstrative_char_of_syllable(b.services.mode, syl[0].text);
  if (demonstrative.empty() || text != demonstrative) return false;
  std::u16string measure;
  // Two key shapes are known: zhe ge, where the measure is the second syllable, and zhe yi ge,
  // where yi stands between. Other keys are refused.
  if (n == 2)
    measure = syl[1].text;
  else if (n == 3 && same_text_ascii_ci(syl[1].text, u"yi"))
    measure = syl[2].text;
  else
    return false;
  if (!is_demonstrative_measure_syllable(measure)) return false;
  // The comment must spell what is left after the demonstrative: for zhe yi ge that is yige.
  std::u16string tail = trim(syl[1].text);
  if (n == 3) tail += trim(syl[2].text);
  return normalize_lookup_key(c.comment) == tail;
}

bool is_sentence_particle_tail_split(TkxSortBuild& b, const TkxCandidateSortItem& item, const std::u16string& path) {
  // Reads segment_path_count, which build_item has to set before calling. A path of 知道 and 了
  // passes, since the first part has two characters and the second is a particle.
  if (b.syl() != 3 || !item.candidate.is_complete() || item.segment_path_count != 2) return false;
  const std::vector<std::u16string> parts = split_text(path, kx_path_separator);
  if (parts.size() != 2) return false;
  const std::u16string second = trim(parts[1]);
  return b.services.count_text_units(trim(parts[0])) == 2 && b.services.count_text_units(second) == 1 &&
         is_sentence_particle_char(b.services.mode, second);
}

bool is_base_exact_prefix(TkxSortBuild& b, const TkxCandidateSortItem& item, const std::u16string& text) {
  if (!b.services.provider || item.candidate.is_complete()) return false;
  if (item.text_units < 1 || item.partial_comment_syllables < 1 ||
      item.text_units + item.partial_comment_syllables != b.syl())
    return false;
  // The key is parsed again to cut off the syllables the text covers: with five syllables and a
  // text of two characters, the first two are joined and the provider is asked for the text under
  // that joined key. A parse with fewer syllables than the text has characters ends in false.
  const TkxPinyinParseResult parse =
      TkxPinyinParser().parse(normalize_lookup_key(b.services.last_lookup.m_last_lookup_key));
  if (static_cast<std::int32_t>(parse.size()) < item.text_units) return false;
  std::u16string head;
  for (std::int32_t i = 0; i < item.text_units; ++i)
    head += normalize_lookup_key(parse[static_cast<std::size_t>(i)].text);
  return !head.empty() && b.services.provider->is_base_entry(head, text);
}

bool is_complete_phrase_prefix(TkxSortBuild& b, const TkxCandidateSortItem& item, const std::u16string& text) {
  if (item.candidate.is_complete() || item.text_units < 2 || item.partial_comment_syllables < 1 ||
      item.text_units + item.partial_comment_syllables != b.syl())
    return false;
  const TkxStringArray chars = b.services.split_text_units(text);
  if (static_cast<std::int32_t>(chars.size()) != item.text_units) return false;
  // The phrases hold syl characters and the text holds fewer, because at least one comment
  // syllable was required above; std::equal, which is given no end for the phrase, therefore stays
  // inside it.
  for (const TkxStringArray& phrase : b.strong_full_phrases)
    if (std::equal(chars.begin(), chars.end(), phrase.begin())) return true;
  return false;
}

// Fills one item from its candidate. The lettered steps build on one another: the partial flags in
// d need the comment's syllable count from c, the bonuses in e need the shapes from b and c and
// the flags from d, and the particle test in f needs the segment count set just before it. Moving
// a step up would make it read default values.
TkxCandidateSortItem build_item(TkxSortBuild& b, const TkxCandidate& c, std::size_t index) {
  const TkxRankingServices& e = b.services;
  const std::int32_t syl = b.syl();
  TkxCandidateSortItem item;
  item.candidate = c;
  item.source_index = index;
  const std::u16string text = trim(c.text);
  const bool complete = c.is_complete();
  item.is_complete = complete;
  const std::u16string path = e.get_candidate_segment_path(c, -1);
  const std::int32_t path_segments = count_path_segments(path);
  const bool runtime = is_runtime_made_candidate(b.ctx.long_search(), c);

  // a. The measures of the candidate itself.
  item.rank_score = rank_evidence(b.ctx).rank_score(c);
  // Layers are used from three syllables on; below that the item gets 0 and rule 15 is skipped as
  // well.
  item.layer = b.state.use_intent_layers ? rank_evidence(b.ctx).layer(c) : 0;
  item.confidence_rank = rank_evidence(b.ctx).confidence_rank(c);
  item.path_confidence_score = rank_evidence(b.ctx).path_confidence(c);
  // Rules 16 and 17 treat rank scores this near each other as equal. Runtime chains get the widest
  // margin; among candidates of none of the three runtime kinds, a rule candidate without
  // dictionary weight gets 140 and the others 96.
  if (e.is_runtime_chain_candidate(c))
    item.conservative_margin = 280;
  else if (e.is_runtime_pattern_candidate(c))
    item.conservative_margin = 190;
  else if (e.is_runtime_redup_candidate(c))
    item.conservative_margin = 160;
  else
    item.conservative_margin = (c.source != cs_rule || c.has_dict_weight) ? 96 : 140;
  item.source_rank = candidate_source_rank(c.source);
  // Counts UTF-16 units of the untrimmed text, for rule 20; text_units on the next line is taken
  // from the trimmed text.
  item.text_length = static_cast<std::int32_t>(c.text.size());
  item.text_units = count_text_units(text);
  item.is_latest_context_query_choice = e.context_query_latest_choice_bonus(text) > 0;
  item.is_latest_query_choice = e.is_latest_query_choice(text);
  if (chain_candidate_shape(b, c, item.text_units, path)) {
    bool all_strong = true;
    const bool read = chars_read_as_syllables(b, text, all_strong);
    // Weak means that the characters all read as their syllables but at least one reading is not
    // strong. Problematic includes that, and also a runtime chain with strong readings that is a
    // redup or classifier pair.
    item.is_weak_single_char_chain = read && !all_strong;
    item.is_problematic_single_char_chain =
        item.is_weak_single_char_chain ||
        (read && e.is_runtime_chain_candidate(c) && e.is_redup_or_classifier_pair(text));
  }
  // Long keys get a second way in: from five syllables on, a text without dictionary weight also
  // counts if it was not made at run time and its path has two or more segments.
  item.is_weighted_complete_phrase =
      complete && item.text_units >= 2 && (c.has_dict_weight || (syl >= 5 && !runtime && path_segments >= 2));
  item.is_runtime_constructed_complete_phrase = complete && e.count_text_units(c.text) >= 2 && runtime;
  item.is_prioritized_user_phrase = complete && c.source == cs_user && item.text_units >= 2;

  // b. Boundary-anchored head partials remembered by the segment builder.
  const std::int32_t path_score = candidate_path_score(b.ctx.segment_paths(), c);
  item.is_boundary_anchor_partial = !complete && path_score != kx_no_score && path_score >= kx_boundary_anchor_score;
  if (item.is_boundary_anchor_partial) {
    // Takes the shape out of the path score: 1020000 gives 20000 / 10000 = 2. Integer division
    // drops what is below 10000, so 1015000 gives 1. A kind other than 1 or 2 sets neither flag.
    const std::int32_t kind = (path_score - kx_boundary_anchor_score) / 10000;
    item.is_one_plus_two_partial = kind == 1;
    item.is_two_plus_one_partial = kind == 2;
  }

  // c. The comment's syllables and the three-syllable shapes.
  item.partial_comment_syllables = complete ? 0 : comment_syllable_count(b.evidence, c.comment);
  // Adds to what the anchor gave and clears nothing. With three syllables the split also follows
  // from the counts: one character with two syllables left, or two or more characters with one
  // left.
  if (syl == 3 && !complete) {
    if (item.text_units == 1 && item.partial_comment_syllables == 2) item.is_one_plus_two_partial = true;
    if (item.text_units >= 2 && item.partial_comment_syllables == 1) item.is_two_plus_one_partial = true;
  }

  // d. Partial phrase flags.
  item.is_weighted_partial_phrase =
      !complete && item.text_units >= 2 && (c.has_dict_weight || c.source == cs_rule || c.source == cs_user);
  item.is_complete_phrase_prefix_partial = is_complete_phrase_prefix(b, item, text);
  item.is_base_exact_prefix_partial = is_base_exact_prefix(b, item, text);
  // Needs the line above: a user partial that is also a base entry counts as the base one, so that
  // rule 4b can put it before other user prefixes.
  item.is_user_prefix_partial = !complete && c.source == cs_user && !item.is_base_exact_prefix_partial;

  // e. Rank bonuses.
  if (item.is_complete_phrase_prefix_partial) item.rank_score = add_saturated(item.rank_score, 420);
  item.is_supported_head_phrase_partial = is_supported_head_phrase(b, item, text);
  // The bonuses add up: a partial that is both a phrase prefix and a supported head gains 840.
  if (item.is_supported_head_phrase_partial) item.rank_score = add_saturated(item.rank_score, 420);
  item.is_demonstrative_head_friendly_partial = is_demonstrative_head_friendly(b, c, text);
  if (item.is_demonstrative_head_friendly_partial) item.rank_score = add_saturated(item.rank_score, 220);
  item.rank_score = add_saturated(item.rank_score, sort_bridge_bonus(b.evidence, c));

  // f. Fixed top, path, exact words of the whole key, particle shapes.
  item.is_fixed_top_candidate = !b.fixed_top.empty() && complete && text == b.fixed_top;
  item.segment_path_count = path.empty() ? 0 : path_segments;
  // Asked only for texts of one character per syllable; for other lengths the flag and the weight
  // keep their defaults.
  if (complete && item.text_units == syl) {
    std::int32_t weight = 0;
    item.is_full_query_exact_dict_text = full_query_exact_weight_of(b.evidence, text, weight);
    item.full_query_exact_weight = item.is_full_query_exact_dict_text ? weight : 0;
  }
  item.is_sentence_particle_tail_split = is_sentence_particle_tail_split(b, item, path);
  if (b.key_is_full_pinyin) {
    if (complete && (item.text_units == 3 || item.text_units == 4)) {
      item.short_particle_complete_text = text;
    } else if (!complete && item.partial_comment_syllables == 1 && (item.text_units == 2 || item.text_units == 3)) {
      // Stores the text the partial would become once its last syllable is written as a particle.
      // A partial 知道 with the particle 了 gives 知道了, and rule 2 puts a complete 知道了 before it.
      const std::u16string particle = sentence_particle_char(c.comment, traditional(e.mode));
      if (!particle.empty()) item.short_particle_partial_complete_text = text + particle;
    }
  }

  // g. A complete candidate longer than a full-pinyin key.
  if (syl >= 2 && b.key_is_full_pinyin && complete && item.text_units > syl) {
    // Two characters too many cost 2 * 180 + 5200 = 5560. The choice and user-phrase flags are
    // cleared below as well, because rules 9 and 10 stand before rule 18 and would lift the text
    // whatever its rank score.
    item.rank_score = add_saturated(item.rank_score, -(static_cast<std::int64_t>(item.text_units - syl) * 180 + 5200));
    item.is_latest_context_query_choice = false;
    item.is_latest_query_choice = false;
    item.is_prioritized_user_phrase = false;
  }
  return item;
}

// Settles which of the two head shapes the list favours. A preference remembered from the lookup
// is kept; failing that, a shape that alone has an anchor wins; only then do the best rank scores
// decide.
void derive_preferred_kind(TkxSortBuild& b) {
  std::int32_t& kind = b.state.preferred_three_syllable_partial_kind;
  if (kind != 0 || b.syl() < 3) return;
  if (b.one_plus_two_anchor && !b.two_plus_one_anchor)
    kind = 1;
  else if (b.two_plus_one_anchor && !b.one_plus_two_anchor)
    kind = 2;
  if (kind != 0) return;
  const bool has12 = b.best_one_plus_two != kx_no_score;
  const bool has21 = b.best_two_plus_one != kx_no_score;
  // A tie goes to one-plus-two: 500 against 500 gives 1, while 500 against 501 gives 2. Without
  // partials of either shape the kind stays 0, and rules 12a and 12b are skipped.
  if (has12 && (!has21 || b.best_two_plus_one <= b.best_one_plus_two))
    kind = 1;
  else if (has21 && (!has12 || b.best_two_plus_one > b.best_one_plus_two))
    kind = 2;
}

void apply_list_rank_adjustments(TkxSortBuild& b, TkxCandidateSortItems& items) {
  const TkxCandidateSortState& s = b.state;
  for (TkxCandidateSortItem& item : items) {
    const TkxCandidate& c = item.candidate;
    // When one-plus-two is preferred, a weighted two-plus-one partial loses 6000, far more than
    // the 880 of an unweighted one, while a partial that begins a strong full-length phrase is
    // spared. The opposite case below takes a flat 880 and spares none.
    if (b.syl() >= 3 && s.preferred_three_syllable_partial_kind == 1 && item.is_two_plus_one_partial &&
        !item.is_complete_phrase_prefix_partial)
      item.rank_score = add_saturated(item.rank_score, item.is_weighted_partial_phrase ? -6000 : -880);
    if (b.syl() >= 3 && s.preferred_three_syllable_partial_kind == 2 && item.is_one_plus_two_partial)
      item.rank_score = add_saturated(item.rank_score, -880);
    // With a strong phrase in the front layers, candidates made at run time step back. The first
    // matching kind decides, so the losses do not add up.
    if (s.use_intent_layers && b.strong_front_layer_complete) {
      if (b.services.is_runtime_chain_candidate(c))
        item.rank_score = add_saturated(item.rank_score, -220);
      else if (b.services.is_runtime_pattern_candidate(c))
        item.rank_score = add_saturated(item.rank_score, -140);
      else if (b.services.is_runtime_redup_candidate(c))
        item.rank_score = add_saturated(item.rank_score, -96);
    }
    if (s.has_competing_exact_phrase) {
      // Weak has to be tested before problematic, because a weak chain is problematic too and
      // would otherwise lose 680. A user chain with a score of 1 or less loses the most, 1240.
      if (item.is_weak_single_char_chain) {
        const std::int32_t loss = (c.source == cs_user && c.score <= 1)      ? 1240
                                  : b.services.is_runtime_chain_candidate(c) ? 520
                                                                             : 360;
        item.rank_score = add_saturated(item.rank_score, -loss);
        // Path confidence is wiped as well, so that rule 17 cannot bring the chain forward again
        // on its former confidence.
        item.path_confidence_score = 0;
      } else if (item.is_problematic_single_char_chain) {
        item.rank_score = add_saturated(item.rank_score, -680);
        item.path_confidence_score = 0;
      }
    }
  }
}

// --- The comparer's predicates ------------------------------------------------

bool complete_item(const TkxCandidateSortItem& x) { return x.is_complete; }
// A user text counts at any length, while other texts need the weighted-phrase flag. Rules 4c, 4d,
// 12a and 12b use this to keep partials from passing such texts.
bool strong(const TkxCandidateSortItem& x) {
  return complete_item(x) && (x.candidate.source == cs_user || x.is_weighted_complete_phrase);
}
bool full_strong(const TkxCandidateSortState& s, const TkxCandidateSortItem& x) {
  return s.syllable_count >= 4 && x.text_units == s.syllable_count && strong(x);
}
bool full_dict(const TkxCandidateSortState& s, const TkxCandidateSortItem& x) {
  return complete_item(x) && x.candidate.has_dict_weight && x.text_units == s.syllable_count;
}
bool plain_multi(const TkxCandidateSortItem& x) {
  return complete_item(x) && x.text_units >= 2 && x.candidate.source != cs_user && !x.candidate.has_dict_weight;
}
bool plain_full_path(const TkxCandidateSortState& s, const TkxCandidateSortItem& x) {
  return complete_item(x) && x.text_units == s.syllable_count && x.candidate.source != cs_user &&
         !x.is_full_query_exact_dict_text && x.segment_path_count >= 2;
}
// Subtracted in 64 bits, since two rank scores near opposite limits would overflow 32.
std::int64_t rank_gap(const TkxCandidateSortItem& a, const TkxCandidateSortItem& b) {
  const std::int64_t d = static_cast<std::int64_t>(a.rank_score) - b.rank_score;
  return d < 0 ? -d : d;
}

// --- The comparer's rules -----------------------------------------------------

using Item = TkxCandidateSortItem;
using State = TkxCandidateSortState;

// These conditions look at the list's state alone and not at the pair, so a rule is switched on or
// off for the whole list.
bool three_syllables(const State& s) { return s.syllable_count == 3; }
bool two_syllables_or_more(const State& s) { return s.syllable_count >= 2; }
bool three_syllables_or_more(const State& s) { return s.syllable_count >= 3; }
bool four_syllables_or_more(const State& s) { return s.syllable_count >= 4; }
bool competing_exact_phrase_of_six_or_fewer(const State& s) {
  return s.has_competing_exact_phrase && s.syllable_count <= 6;
}
bool weighted_complete_phrase(const State& s) { return s.has_weighted_complete_phrase; }
bool preferred_one_plus_two(const State& s) {
  return s.syllable_count >= 3 && s.preferred_three_syllable_partial_kind == 1;
}
bool preferred_two_plus_one(const State& s) {
  return s.syllable_count >= 3 && s.preferred_three_syllable_partial_kind == 2;
}
bool intent_layers(const State& s) { return s.use_intent_layers; }

bool two_plus_one_weighted(const Item& a) { return a.is_two_plus_one_partial && a.is_weighted_partial_phrase; }

// A partial of the preferred kind goes before one of another kind that is
// not strong, and before one of its own kind more than 24 behind.
bool prefer_kind(bool a_kind, bool b_kind, const Item& a, const Item& b) {
  if (!a_kind) return false;
  if (!b_kind) return !strong(b);
  // 501 goes before 476, but 500 does not, since it does not exceed 476 + 24; such a pair is left
  // to the later rules.
  return static_cast<std::int64_t>(a.rank_score) > static_cast<std::int64_t>(b.rank_score) + 24;
}

// Two complete items whose rank scores are within the larger of their
// conservative margins.
bool close_complete(const Item& a, const Item& b) {
  // Taking the larger margin keeps the test the same in both directions. A chain with margin 280
  // and a dictionary word with 96 are close at a gap of 200.
  return complete_item(a) && complete_item(b) &&
         rank_gap(a, b) <= std::max(a.conservative_margin, b.conservative_margin);
}

// The rules in their order; the numbers are the rule groups the sort's
// notes speak of.
constexpr TkxCandidateSortRule kSortRules[] = {
    {"1 fixed top", nullptr,
     [](const State&, const Item& a, const Item& b) { return a.is_fixed_top_candidate && !b.is_fixed_top_candidate; }},
    {"2 short complete text before its particle partial", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // Without the test for empty, an item that has no short complete text would match an item
       // that has no particle text, and unrelated pairs would be decided here.
       return !a.short_particle_complete_text.empty() &&
              same_text_ascii_ci(a.short_particle_complete_text, b.short_particle_partial_complete_text);
     }},
    {"3 plain full length: higher score with fewer segments", nullptr,
     [](const State& s, const Item& a, const Item& b) {
       // Works on the candidates' own scores, not on the rank scores. 900 in two segments goes
       // before 836 in three, a difference of exactly 64; with equal segment counts or a smaller
       // difference the pair passes on.
       if (!is_plain_full_length_complete(s, a) || !is_plain_full_length_complete(s, b)) return false;
       if (a.segment_path_count == b.segment_path_count) return false;
       const std::int64_t d = static_cast<std::int64_t>(a.candidate.score) - b.candidate.score;
       return d >= 64 && a.segment_path_count < b.segment_path_count;
     }},
    {"4a supported head phrase before a two-plus-one partial", three_syllables,
     [](const State&, const Item& a, const Item& b) {
       return a.is_supported_head_phrase_partial && b.is_two_plus_one_partial && !b.is_supported_head_phrase_partial;
     }},
    {"4b base exact prefix before a user prefix", three_syllables,
     [](const State&, const Item& a, const Item& b) {
       return a.is_base_exact_prefix_partial && b.is_user_prefix_partial;
     }},
    {"4c supported head phrase before a plain full-length text", three_syllables,
     [](const State& s, const Item& a, const Item& b) {
       // User words and weighted phrases are exempt; only a weaker full-length text yields to the
       // head phrase.
       return a.is_supported_head_phrase_partial && is_plain_full_length_complete(s, b) && !strong(b);
     }},
    {"4d weighted two-plus-one before a plain full-length text", three_syllables,
     [](const State& s, const Item& a, const Item& b) {
       return two_plus_one_weighted(a) && is_plain_full_length_complete(s, b) && !strong(b);
     }},
    {"4e weighted two-plus-one before a plain full path", three_syllables,
     [](const State& s, const Item& a, const Item& b) {
       // A text that ends in a separate particle, such as 知道 and 了, is not pushed behind the
       // partial by this rule.
       return two_plus_one_weighted(a) && plain_full_path(s, b) && !b.is_sentence_particle_tail_split;
     }},
    {"5a exact word of the whole key before a partial", two_syllables_or_more,
     [](const State&, const Item& a, const Item& b) { return a.is_full_query_exact_dict_text && !complete_item(b); }},
    {"5b dictionary word of the whole key before a weak user word", two_syllables_or_more,
     [](const State& s, const Item& a, const Item& b) {
       // Has to come before 5c, which would otherwise put the complete user word first when the
       // dictionary word is not from the user itself.
       return full_dict(s, a) && b.candidate.source == cs_user && !b.candidate.has_dict_weight &&
              b.candidate.score <= 8;
     }},
    {"5c complete user word before a complete other word", two_syllables_or_more,
     [](const State&, const Item& a, const Item& b) {
       return complete_item(a) && complete_item(b) && a.candidate.source == cs_user && b.candidate.source != cs_user &&
              !a.is_problematic_single_char_chain;
     }},
    {"5d exact word of the whole key before another full-length text", two_syllables_or_more,
     [](const State& s, const Item& a, const Item& b) {
       // A particle split gives way only to a heavy word: an exact weight of 1600 goes before it,
       // while 1599 leaves the pair to the rules below.
       return a.is_full_query_exact_dict_text && !b.is_full_query_exact_dict_text && complete_item(b) &&
              b.text_units == s.syllable_count && b.candidate.source != cs_user &&
              (!b.is_sentence_particle_tail_split || a.full_query_exact_weight >= 1600);
     }},
    {"6 dictionary word of the whole key before a plain multi-character text", competing_exact_phrase_of_six_or_fewer,
     [](const State& s, const Item& a, const Item& b) { return full_dict(s, a) && plain_multi(b); }},
    {"7a strong full-length text", four_syllables_or_more,
     [](const State& s, const Item& a, const Item& b) { return full_strong(s, a) && !full_strong(s, b); }},
    {"7b long-headed partial before a one-character head", four_syllables_or_more,
     [](const State& s, const Item& a, const Item& b) {
       const std::int32_t syl = s.syllable_count;
       // Both texts must cover the key together with their comments. For five syllables, two
       // characters with three syllables left go before one character with four left.
       return !complete_item(a) && !complete_item(b) && a.text_units >= 2 && a.partial_comment_syllables >= 1 &&
              a.text_units + a.partial_comment_syllables == syl && b.text_units == 1 &&
              b.partial_comment_syllables == syl - 1;
     }},
    {"8 weighted phrase before a problematic single-character chain", weighted_complete_phrase,
     [](const State&, const Item& a, const Item& b) {
       return complete_item(a) && complete_item(b) && a.is_weighted_complete_phrase &&
              b.is_problematic_single_char_chain;
     }},
    {"9a latest choice in this context", nullptr,
     [](const State&, const Item& a, const Item& b) {
       return complete_item(a) && complete_item(b) && a.is_latest_context_query_choice &&
              !b.is_latest_context_query_choice;
     }},
    {"9b latest choice", nullptr,
     [](const State&, const Item& a, const Item& b) {
       return complete_item(a) && complete_item(b) && a.is_latest_query_choice && !b.is_latest_query_choice;
     }},
    {"10 prioritized user phrase", nullptr,
     [](const State& s, const Item& a, const Item& b) {
       return a.is_prioritized_user_phrase && !b.is_prioritized_user_phrase &&
              (!s.has_competing_exact_phrase || !a.is_problematic_single_char_chain);
     }},
    {"11 demonstrative plus measure partial", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // This rule passes only weighted complete phrases, and only with a lead of 80: 1280 goes
       // before 1200, 1279 does not.
       return a.is_demonstrative_head_friendly_partial && b.is_weighted_complete_phrase &&
              static_cast<std::int64_t>(a.rank_score) >= static_cast<std::int64_t>(b.rank_score) + 80;
     }},
    {"12a preferred one-plus-two partial", preferred_one_plus_two,
     [](const State&, const Item& a, const Item& b) {
       return prefer_kind(a.is_one_plus_two_partial, b.is_one_plus_two_partial, a, b);
     }},
    {"12b preferred two-plus-one partial", preferred_two_plus_one,
     [](const State&, const Item& a, const Item& b) {
       return prefer_kind(a.is_two_plus_one_partial, b.is_two_plus_one_partial, a, b);
     }},
    {"12c boundary anchor partial", three_syllables_or_more,
     [](const State&, const Item& a, const Item& b) {
       return a.is_boundary_anchor_partial && !b.is_boundary_anchor_partial &&
              (!complete_item(b) || (b.candidate.source != cs_user && !b.is_weighted_complete_phrase));
     }},
    {"13 complete user word", nullptr,
     [](const State& s, const Item& a, const Item& b) {
       // Rule 5c covers keys of two or more syllables; this one gives the same preference to
       // one-syllable keys.
       return complete_item(a) && complete_item(b) && a.candidate.source == cs_user && b.candidate.source != cs_user &&
              (!s.has_competing_exact_phrase || !a.is_problematic_single_char_chain);
     }},
    {"14 problematic chain below another multi-character text", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // The item that goes first needs two characters or more, so a complete single character
       // gains nothing here. Chains from the user are not moved back by this rule.
       return complete_item(a) && complete_item(b) && b.is_problematic_single_char_chain &&
              b.candidate.source != cs_user && !a.is_problematic_single_char_chain && a.text_units >= 2;
     }},
    {"15 lower coverage layer", intent_layers,
     [](const State&, const Item& a, const Item& b) { return a.layer < b.layer; }},
    {"16 close rank scores: better confidence", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // Closeness does not carry over from pair to pair: with margins of 96, 300 is close to 210
       // and 210 to 120, but 300 is not close to 120. Confidence may then favour the lower score
       // in both close pairs while rule 18 favours 300 over 120, which makes a circle.
       return close_complete(a, b) && a.confidence_rank < b.confidence_rank;
     }},
    {"17 close rank scores: path confidence 120 higher", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // A lead below 120 decides nothing and leaves the pair to the plain rank scores.
       return close_complete(a, b) &&
              static_cast<std::int64_t>(a.path_confidence_score) - b.path_confidence_score >= 120;
     }},
    {"18 higher rank score", nullptr,
     [](const State&, const Item& a, const Item& b) { return a.rank_score > b.rank_score; }},
    {"19 better source", nullptr,
     [](const State&, const Item& a, const Item& b) { return a.source_rank < b.source_rank; }},
    {"20 shorter text", nullptr,
     [](const State&, const Item& a, const Item& b) { return a.text_length < b.text_length; }},
    {"21 text ignoring ASCII case", nullptr,
     [](const State&, const Item& a, const Item& b) {
       // Two items whose texts differ in nothing but ASCII case and that no earlier rule separates
       // compare as 0.
       return compare_text_ascii_ci(a.candidate.text, b.candidate.text) < 0;
     }},
};

// The first rule that puts one item before the other, or nullptr; answer is
// -1 when it puts left first, 1 when right. A rule that holds in both
// directions (an item that is both a weighted complete phrase and a
// problematic chain, against another such item or itself) decides nothing
// and leaves the pair to the later rules; that keeps compare(x, x) = 0 and
// the answers antisymmetric.
const TkxCandidateSortRule* first_deciding_rule(const State& s, const Item& left, const Item& right,
                                                std::int32_t& answer) {
  for (const TkxCandidateSortRule& rule : kSortRules) {
    if (rule.applies != nullptr && !rule.applies(s)) continue;
    const bool left_first = rule.goes_first(s, left, right);
    const bool right_first = rule.goes_first(s, right, left);
    if (left_first == right_first) continue;
    answer = left_first ? -1 : 1;
    return &rule;
  }
  answer = 0;
  return nullptr;
}

}  // namespace

// The span views a table of static lifetime, so callers may keep it.
std::span<const TkxCandidateSortRule> candidate_sort_rules() { return kSortRules; }

// Names the rule behind the answer of compare_sort_items, since both go through
// first_deciding_rule; nullptr means a tie.
const char* deciding_candidate_sort_rule(const TkxCandidateSortState& s, const TkxCandidateSortItem& left,
                                         const TkxCandidateSortItem& right) {
  std::int32_t answer = 0;
  const TkxCandidateSortRule* rule = first_deciding_rule(s, left, right, answer);
  return rule == nullptr ? nullptr : rule->name;
}

std::int32_t compare_sort_items(const TkxCandidateSortState& s, const TkxCandidateSortItem& left,
                                const TkxCandidateSortItem& right) {
  std::int32_t answer = 0;
  first_deciding_rule(s, left, right, answer);
  return answer;
}

TkxCandidateSortItems build_candidate_sort_items(TkxCandidateBuildContext& ctx, const TkxCandidateList& list,
                                                 TkxCandidateSortState& state) {
  const TkxKeyReading reading = key_reading(ctx);
  // Old contents are dropped, so a state can be used again. The fields set below must stand before
  // the items are built, because build_item reads the syllable count and the layer switch.
  state = {};
  state.syllable_count = ctx.last_lookup().m_last_lookup_syllable_count;
  state.use_intent_layers = state.syllable_count >= 3;
  // 0 means that no preference was remembered, and derive_preferred_kind then chooses.
  state.preferred_three_syllable_partial_kind = ctx.last_lookup().m_last_three_syllable_partial_preference_kind;

  TkxSortBuild b(ctx, state);
  b.fixed_top = fixed_top_text(normalize_lookup_key(ctx.last_lookup().m_last_lookup_key), state.syllable_count,
                               ctx.mode().dictionary_variant);
  b.key_is_full_pinyin = reading.is_full_pinyin_key(ctx.last_lookup().m_last_lookup_key);
  // A pass of its own, because a partial may stand in the list before the full phrase it begins,
  // and build_item must already know that phrase.
  for (const TkxCandidate& c : list) {
    if (!is_strong_complete_phrase(reading, c)) continue;
    const std::u16string text = trim(c.text);
    TkxStringArray chars = reading.split_text_units(text);
    // is_complete_phrase_prefix relies on the stored phrases having exactly syllable_count
    // characters; a shorter one would be read past its end.
    if (reading.count_text_units(text) == state.syllable_count &&
        static_cast<std::int32_t>(chars.size()) == state.syllable_count)
      b.strong_full_phrases.push_back(std::move(chars));
  }

  TkxCandidateSortItems items;
  items.reserve(list.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    TkxCandidateSortItem item = build_item(b, list[i], i);
    const TkxCandidate& c = item.candidate;
    const bool complete = c.is_complete();
    if (is_strong_complete_phrase(reading, c)) state.has_competing_exact_phrase = true;
    if (item.is_weighted_complete_phrase) state.has_weighted_complete_phrase = true;
    if (state.use_intent_layers && complete && item.layer <= 1 && item.text_units >= 2 &&
        (c.has_dict_weight || c.source == cs_user))
      b.strong_front_layer_complete = true;
    // Taken after the item's own bonuses and before the list-wide losses, because those losses
    // depend on the kind chosen from these scores.
    if (item.is_one_plus_two_partial && item.rank_score > b.best_one_plus_two) b.best_one_plus_two = item.rank_score;
    if (item.is_two_plus_one_partial && item.rank_score > b.best_two_plus_one) b.best_two_plus_one = item.rank_score;
    if (item.is_boundary_anchor_partial && item.is_one_plus_two_partial) b.one_plus_two_anchor = true;
    if (item.is_boundary_anchor_partial && item.is_two_plus_one_partial) b.two_plus_one_anchor = true;
    items.push_back(std::move(item));
  }
  derive_preferred_kind(b);
  apply_list_rank_adjustments(b, items);
  return items;
}

// Closeness in rules 16 and 17 is not transitive, so the comparer is no strict weak ordering,
// which std::sort requires. An item passes an earlier one only on an answer above 0, so ties keep
// their list order.
void order_sort_items(const TkxCandidateSortState& state, TkxCandidateSortItems& items) {
  // Each item moves left past the items that must follow it; every pass
  // stops at the list's start, so the sort ends whatever the comparer answers.
  insertion_sort(items, [&state](const TkxCandidateSortItem& item, const TkxCandidateSortItem& earlier) {
    return compare_sort_items(state, earlier, item) > 0;
  });
}

void sort_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list) {
  if (list.size() < 2) return;
  TkxCandidateSortState state;
  TkxCandidateSortItems items = build_candidate_sort_items(ctx, list, state);
  order_sort_items(state, items);
  // Both guards take the sorted items, so they belong after the ordering and before anything is
  // written back.
  apply_front_row_conservative_guard(state, items);
  promote_short_exact_complete_score_leader(state, items);

  // The engine's list carries its segment paths by position: they move with
  // their rows (a path array shorter than the list is first padded, as the
  // list's other moves do).
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  // Compared by address: sorting some other list, even one with the same contents, leaves the
  // engine's paths alone.
  const bool carries_paths = &list == &ctx.candidate_list() && !paths.empty();
  if (carries_paths) {
    if (paths.size() < list.size()) paths.resize(list.size());
    TkxStringArray moved(paths.begin(), paths.begin() + static_cast<std::ptrdiff_t>(list.size()));
    // source_index is the row the candidate came from: if the sorted items came from rows 2, 0, 1,
    // the new paths are the old ones of rows 2, 0, 1. A separate array is needed because writing
    // into paths directly would overwrite entries still to be read. Paths beyond the list's length
    // stay as they are.
    for (std::size_t i = 0; i < items.size(); ++i) moved[i] = paths[items[i].source_index];
    std::move(moved.begin(), moved.end(), paths.begin());
  }
  for (std::size_t i = 0; i < items.size(); ++i) list[i] = std::move(items[i].candidate);
}

// Not interchangeable with subquery_function_char of the sub-query solver: ta and qing have
// characters here but none there, and in the traditional script yu gives 與 here but 於 there.
// Syllables outside the table give an empty text.
std::u16string function_word_char_of_syllable(TkxCandidateBuildContext& ctx, const std::u16string& syllable) {
  const std::u16string s = normalize_lookup_key(syllable);
  const bool t = traditional(ctx.mode());
  if (s == u"wo") return u"\u6211";
  if (s == u"ni") return u"\u4f60";
  if (s == u"ta") return u"\u4ed6";
  if (s == u"he") return u"\u548c";
  if (s == u"qu") return u"\u53bb";
  if (s == u"shi") return u"\u662f";
  if (s == u"ye") return u"\u4e5f";
  if (s == u"yu") return t ? u"\u8207" : u"\u4e0e";
  if (s == u"hui") return t ? u"\u6703" : u"\u4f1a";
  if (s == u"de") return u"\u7684";
  if (s == u"zhe") return t ? u"\u9019" : u"\u8fd9";
  if (s == u"qing") return t ? u"\u8acb" : u"\u8bf7";
  return {};
}

}  // namespace kx
