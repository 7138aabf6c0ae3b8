/*
 * Carries out the separate steps that finish a lookup around a preserved candidate: adding one
 * function character, placing the forms of a dangling initial, returning the sentence to the first
 * slot, and letting a far stronger rival pass it. The first two build new candidates and record
 * each new path under the new text with an empty comment, matching the cleared comment of the
 * candidate. The last two reorder the engine's own list and must move the parallel path array with
 * it. Lengths are compared as one character per syllable throughout.
 */
#include "engine/finishing/kx_finishing_preserved_tail_support.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_ranking_services.h"
#include "engine/core/kx_engine_segment_path_ranking.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_session_memories.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_path_services.h"
#include "engine/partials/kx_partials_prefix_support.h"
#include "engine/kit/kx_kit_page_services.h"
#include "engine/core/kx_engine_user_dictionary.h"  // same_text_and_comment

namespace kx {
namespace {

// The match is on the whole syllable after ASCII lowering, so MA finds ma but man does not. The
// lists passed in must be lower case themselves.
bool in_list(const std::u16string& syllable, std::initializer_list<std::u16string_view> list) {
  const std::u16string lower = ascii_lower(syllable);
  return std::find(list.begin(), list.end(), std::u16string_view(lower)) != list.end();
}

// First index of a candidate with the text and the (normalized) comment.
std::int32_t find_candidate(const TkxCandidateList& list, const std::u16string& text, const std::u16string& comment) {
  // Only the list side is normalized here, so callers pass a comment that is already normalized,
  // or an empty one to find a complete form. The first of several duplicates wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_candidate_text(list[i], text) && normalized_comment(list[i]) == comment)
      return static_cast<std::int32_t>(i);
  return -1;
}

// The sentence holds a multi-character word whose syllables the dictionary
// gives first to another word of that length.
bool has_outranked_word(TkxCandidateBuildContext& ctx, const TkxCandidate& sentence, const TkxCandidate& top,
                        const std::u16string& path) {
  // Cuts the key into the sentence's words by character count and asks the dictionary about each.
  // With nihaoshijiehenmeili and the path 你好 + 世界很美丽, the first word takes two syllables (nihao)
  // and the second the other five. If the dictionary's first two-character word for nihao is 拟好,
  // the result is true. A path that cannot be aligned with the key gives false, which lets the
  // sentence be restored.
  const TkxKeyReading reading = key_reading(ctx);
  const TkxRankingServices ranking = ranking_services(ctx);
  TkxDictionaryProvider* d = ctx.provider();
  const std::u16string text = trim(sentence.text);
  if (same_candidate_text(top, text)) return false;
  if (!d || ctx.lookup_key.empty() || sentence.source == cs_user) return false;
  // Direct evidence for the whole sentence settles the question before any word is looked up.
  if (ranking.is_latest_query_choice(text) || d->is_base_entry(ctx.lookup_key, text)) return false;
  if (d->get_query_choice_bonus(ctx.lookup_key, text) > 0) return false;
  const std::vector<std::u16string> pieces = split_text(path, kx_path_separator);
  if (pieces.size() <= 1) return false;
  const TkxPinyinParseResult syllables = TkxPinyinParser().parse(ctx.lookup_key);
  // The offsets below index this parse, so it must agree with the syllable count the caller worked
  // with.
  if (static_cast<std::int32_t>(syllables.size()) != ctx.syllable_count) return false;
  std::size_t offset = 0;
  for (const std::u16string& piece : pieces) {
    const std::int32_t k = piece.empty() ? 0 : reading.count_text_units(piece);
    if (k <= 0 || offset + static_cast<std::size_t>(k) > syllables.size()) return false;
    // Single characters need no lookup, but they still advance the offset for the words after
    // them.
    if (k > 1) {
      std::u16string key;
      for (std::int32_t s = 0; s < k; ++s) key += normalize_lookup_key(syllables[offset + s].text);
      TkxCandidateList entries;
      timed_provider_call(ctx, [&](TkxDictionaryProvider& p) { return p.lookup(key, entries); });
      const std::size_t look = std::min<std::size_t>(entries.size(), 6);
      for (std::size_t i = 0; i < look; ++i) {
        const TkxCandidate& entry = entries[i];
        // The first complete entry of the word's own length decides. If nihao gives 你 and then 拟好,
        // 你 is skipped and 拟好 is compared. Finding the same text, or no such entry among the first
        // six, leaves the word unopposed.
        if (is_partial_candidate(entry) || candidate_char_count(key_reading(ctx), entry) != k) continue;
        if (!same_candidate_text(entry, piece)) return true;
        break;
      }
    }
    offset += static_cast<std::size_t>(k);
  }
  return false;
}

}  // namespace

bool is_function_syllable(const std::u16string& syllable) {
  return in_list(syllable,
                 {u"wo",  u"he",   u"yi", u"yu",  u"you", u"yao", u"shi", u"zai", u"bu", u"le", u"hai", u"hen",
                  u"hui", u"neng", u"qu", u"lai", u"gei", u"de",  u"ba",  u"ma",  u"ne", u"a",  u"ya",  u"la"});
}

bool is_sentence_particle_syllable(const std::u16string& syllable) {
  return in_list(syllable, {u"de", u"le", u"ba", u"ma", u"la", u"a"});
}

// The result jumps at 80: a base of 79 gives 87 whatever the head length, while 80 with three head
// characters gives 80 + 72 + 160 = 312.
std::int32_t particle_tail_score(std::int32_t base, std::int32_t head_chars) {
  const std::int32_t b = std::max(base, 0);
  return b < 80 ? b + 8 : b + 24 * head_chars + 160;
}

// Succeeds only if the comment is one full function syllable and the text covers every other
// syllable of the key. The output is overwritten with a copy of the preserved candidate before the
// checks, so callers must go by the return value.
bool compose_function_syllable_tail(TkxCandidateBuildContext& ctx, const TkxCandidate& preserved,
                                    TkxCandidate& completed) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  completed = preserved;
  const std::u16string text = trim(preserved.text);
  const std::u16string syllable = normalized_comment(preserved);
  if (text.empty() || syllable.empty()) return false;
  const std::int32_t head_chars = reading.count_text_units(text);
  if (!reading.is_full_pinyin_key(syllable) || reading.count_key_syllables(syllable, false) != 1) return false;
  if (!is_function_syllable(syllable) || ctx.syllable_count != head_chars + 1 || !ctx.provider()) return false;

  TkxCandidateList entries;
  timed_provider_call(ctx, [&](TkxDictionaryProvider& d) { return d.lookup_exact_full_pinyin(syllable, entries); });
  std::u16string best;
  std::int64_t best_rank = 0;
  const std::size_t look = std::min<std::size_t>(entries.size(), 18);
  for (std::size_t i = 0; i < look; ++i) {
    const std::u16string c = trim(entries[i].text);
    if (reading.count_text_units(c) != 1) continue;
    bool strong = false;
    if (!reading.single_char_matches_key(syllable, c, strong)) continue;
    // A strong reading match is worth 90 points of weight: a strong 250 counts as 340 and beats a
    // plain 300.
    const std::int64_t rank = static_cast<std::int64_t>(entries[i].weight()) + (strong ? 90 : 0);
    // The empty test admits the first usable character even at rank zero or below; on a tie the
    // earlier entry stays.
    if (best.empty() || rank > best_rank) {
      best = c;
      best_rank = rank;
    }
  }
  if (best.empty()) return false;

  // With weight 500 and score 400, 你好 plus 吗 scores 708 from the weight. 你好 plus 我 scores 400 +
  // 880 = 1280 and takes the base only as its dictionary weight.
  const std::int32_t base =
      preserved.has_dict_weight && preserved.dict_weight > 0 ? preserved.dict_weight : preserved.score;
  completed.text = text + best;
  completed.comment.clear();
  completed.score =
      is_sentence_particle_syllable(syllable) ? particle_tail_score(base, head_chars) : preserved.score + 880;
  completed.has_dict_weight = preserved.has_dict_weight;
  completed.dict_weight = base;
  // Without a recorded path the preserved text counts as one segment, and the added character
  // becomes a segment of its own.
  std::u16string path = path_memory.candidate_path(preserved, -1);
  if (path.empty()) path = text;
  path += kx_path_separator;
  path += best;
  path_memory.remember(completed.text, u"", path, completed.score);
  return true;
}

// Order matters, since each step works on the positions the one before it left. For 你好 waiting for
// w at score 600 in front of 泥, the complete form enters at slot 1 with 599, the partial form then
// moves from 0 to 1 and so lifts the complete one to the top, and 你好我 enters at slot 2 with 598.
void place_dangling_initial_candidates(TkxCandidateBuildContext& ctx, TkxCandidateList& list,
                                       const TkxCandidate& pinned) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::u16string text = trim(pinned.text);
  const std::u16string letter = normalized_comment(pinned);
  if (list.empty() || text.empty() || !is_single_initial_letter(letter)) return;
  const std::int32_t chars = reading.count_text_units(text);
  if (chars < 1 || chars > ctx.syllable_count) return;

  // The complete form of the pinned text.
  const std::int32_t complete = find_candidate(list, text, u"");
  if (complete < 0) {
    TkxCandidate c = pinned;
    c.comment.clear();
    if (chars < 3) {
      c.score = pinned.score - 1;
      insert_list_entry(list, 1, c);
    } else {
      c.score = pinned.score + 1;
      insert_list_entry(list, 0, c);
    }
  } else if (chars >= 3) {
    move_list_entry(list, complete, 0);
  }

  // The partial form waiting for the letter.
  const std::int32_t partial = find_candidate(list, text, letter);
  // Counted after the step above, which may have added an entry. An insertion may go to the end,
  // but a move needs an existing slot, hence size - 1 below. From six characters on, the partial
  // form goes ahead of the complete one.
  const std::int32_t size = static_cast<std::int32_t>(list.size());
  if (partial < 0)
    insert_list_entry(list, chars < 6 ? std::min(size, 1) : 0, pinned);
  else
    move_list_entry(list, partial, chars < 6 ? std::min(size - 1, 1) : 0);

  // The sentence the letter's completion character finishes.
  const std::u16string completion = initial_letter_completion_char(letter);
  if (completion.empty() || chars + 1 != ctx.syllable_count) return;
  const std::u16string sentence = text + completion;
  // A sentence already in the list keeps its own slot, score and path.
  if (find_candidate(list, sentence, u"") >= 0) return;
  TkxCandidate c = pinned;
  c.text = sentence;
  c.comment.clear();
  c.score = pinned.score - 2;
  c.has_dict_weight = true;
  c.dict_weight = pinned.score - 2;
  std::u16string path = path_memory.candidate_path(pinned, -1);
  if (path.empty()) path = text;
  path += kx_path_separator;
  path += completion;
  path_memory.remember(c.text, u"", path, c.score);
  insert_list_entry(list, std::min(static_cast<std::int32_t>(list.size()), 2), c);
}

void restore_preserved_sentence_top(TkxCandidateBuildContext& ctx, const TkxCandidate& pinned) {
  const TkxKeyReading reading = key_reading(ctx);
  const TkxSegmentPathMemory path_memory = segment_path_memory(ctx);
  const std::u16string text = trim(pinned.text);
  if (text.empty() || is_partial_candidate(pinned) || reading.count_text_units(text) != ctx.syllable_count) return;
  const std::u16string path = path_memory.candidate_path(pinned, -1);
  if (count_path_segments(path) <= 1) return;

  TkxCandidateList& list = ctx.candidate_list();
  TkxStringArray& paths = ctx.segment_paths().m_candidate_segment_paths;
  if (!list.empty()) {
    const TkxCandidate& top = list.front();
    if (same_text_and_comment(top, pinned)) return;
    // The gap is strict: against a pinned strength of 1000, a top of 9000 gives way and one of
    // 9001 stays.
    if (boosted_strength(top) - boosted_strength(pinned) > 8000) return;
    // The word check, with its dictionary lookups, protects only a top that is itself a complete
    // candidate for the whole key.
    if (is_exact_length_complete(ctx, top) && has_outranked_word(ctx, pinned, top, path)) return;
  }
  std::int32_t found = -1;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_and_comment(list[i], pinned)) {
      found = static_cast<std::int32_t>(i);
      break;
    }
  if (found == 0) return;
  if (found < 0) {
    // The path array may be shorter than the list. Padding it first keeps every path beside its
    // candidate when both shift down by one.
    if (paths.size() < list.size()) paths.resize(list.size());
    list.insert(list.begin(), pinned);
    paths.insert(paths.begin(), path);
    return;
  }
  if (paths.size() < list.size()) paths.resize(list.size());
  // A path already stored at this slot is kept; the remembered one only fills a gap.
  if (paths[found].empty()) paths[found] = path;
  move_candidate_with_path(ctx.candidate_list(), ctx.segment_paths(), static_cast<std::size_t>(found), 0);
}

void promote_much_stronger_sentence(TkxCandidateBuildContext& ctx, const TkxCandidate& pinned, bool full) {
  TkxCandidateList& list = ctx.candidate_list();
  if (!full || ctx.syllable_count < 6 || list.size() < 2 || pinned.source == cs_user) return;
  if (!is_exact_length_complete(ctx, list.front())) return;
  const std::int32_t top = boosted_strength(list.front());
  // The size check above guarantees at least one rival, so the subtraction cannot wrap.
  const std::size_t last = std::min<std::size_t>(list.size() - 1, 5);
  std::int32_t best = -1;
  std::int32_t best_strength = top;
  for (std::size_t i = 1; i <= last; ++i) {
    if (!is_exact_length_complete(ctx, list[i])) continue;
    const std::int32_t s = boosted_strength(list[i]);
    if (s > best_strength) {
      best = static_cast<std::int32_t>(i);
      best_strength = s;
    }
  }
  // Testing the strongest rival is enough, because if it misses the margin the weaker ones do too.
  // Over a top of 1000, 13000 moves up and 12999 does not.
  if (best < 0 || best_strength < top + 12000) return;
  move_candidate_with_path(ctx.candidate_list(), ctx.segment_paths(), static_cast<std::size_t>(best), 0);
}

}  // namespace kx
