/*
 * Supplies the characters and words from which the chain repairs build their text. A syllable is
 * normalized and mapped to a function or particle character, while the key of a span leads to its
 * exact word list, of which the first three entries are examined. One picker ranks those entries
 * by repair_selection_score, another takes the first that passes, and is_strong_exact_segment asks
 * whether a given text is among them with enough weight. Lookups clear their outputs before they
 * search, so a failed one leaves no earlier result behind.
 */
#include "engine/chain/kx_chain_repair_words.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_function_words.h"
#include "engine/chain/kx_chain_probes.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/kit/kx_kit_syllable_char.h"
#include "engine/kit/kx_kit_learned_choice.h"

namespace kx {
namespace {

// Simplified form, then traditional (empty when alike).
constexpr std::array<TkxSyllableChar, 14> kx_repair_function_chars = {{
    {u"qu", u"去", u""},
    {u"dui", u"对", u"對"},
    {u"qie", u"且", u""},
    {u"bei", u"被", u""},
    {u"bing", u"并", u"並"},
    {u"li", u"里", u"裡"},
    {u"geng", u"更", u""},
    {u"zhong", u"中", u""},
    {u"shang", u"上", u""},
    {u"xia", u"下", u""},
    {u"nei", u"内", u"內"},
    {u"wai", u"外", u""},
    {u"qian", u"前", u""},
    {u"hou", u"后", u"後"},
}};

// The syllable column stays blank because these rows are searched by character, not by syllable.
constexpr std::array<TkxSyllableChar, 7> kx_structural_connectors = {{
    {u"", u"的", u""},
    {u"", u"地", u""},
    {u"", u"得", u""},
    {u"", u"对", u"對"},
    {u"", u"和", u""},
    {u"", u"与", u"與"},
    {u"", u"像", u""},
}};

// An empty traditional form means that both variants share the character, so the simplified one is
// used in its place.
std::u16string_view pick(const TkxChunkChainSearchContext& sc, const TkxSyllableChar& c) {
  return chain_traditional(sc) && !c.traditional.empty() ? c.traditional : c.simplified;
}

// The word test the pickers share.
bool passes_word_test(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                      const std::u16string& word, std::int32_t weight, std::int32_t floor) {
  return !word.empty() && is_cjk_text_of_length(word, span) && weight >= floor &&
         !is_weak_particle_tail_word(sc, key, word, weight);
}

// Finds the highest-scored word that passes the tests. A non-null current excludes that text, for
// callers that want a replacement; a null one admits any word.
bool pick_best(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
               const std::u16string* current, std::int32_t floor, bool acceptable_test, std::u16string& word,
               std::int32_t& score) {
  word.clear();
  score = 0;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  bool found = false;
  std::int32_t kept_weight = 0;
  // The limit counts raw entries, so one that is skipped still uses a place.
  for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string w = trim(c.text);
    if (w.empty() || (current && compare_chain_text(w, *current) == 0)) continue;
    const std::int32_t weight = c.stored_weight();
    if (!passes_word_test(sc, key, span, w, weight, floor)) continue;
    if (acceptable_test && !is_acceptable_chunk_word(sc, key, span, w, c)) continue;
    const std::int32_t s = repair_selection_score(sc, key, c);
    // The first word that passes is taken whatever its score. On equal scores the heavier stored
    // weight wins, and if that is equal too the earlier entry stays.
    if (!found || s > score || (s == score && weight > kept_weight)) {
      found = true;
      word = w;
      score = s;
      kept_weight = weight;
    }
  }
  return found;
}

}  // namespace

// Extends text and path together so that they keep describing the same segments. The separator
// goes in only once the path has content, and a piece of several segments keeps its inner
// boundaries.
void append_reading_piece(TkxReadingPiece& reading, const TkxReadingPiece& piece) {
  reading.text += piece.text;
  if (!reading.path.empty()) reading.path += kx_chain_path_separator;
  reading.path += piece.path;
}

TkxReadingPiece one_segment_piece(const std::u16string& text) { return {text, text}; }

// These two characters are the same in both variants, so the context has no influence here.
std::u16string particle_char_for_syllable(const TkxChunkChainSearchContext&, const std::u16string& syllable) {
  const std::u16string key = normalize_lookup_key(syllable);
  if (key == u"de") return u"的";
  if (key == u"le") return u"了";
  return {};
}

// The engine's own function character takes precedence; the table above only fills in syllables
// for which that lookup has none.
std::u16string repair_function_char(const TkxChunkChainSearchContext& sc, const std::u16string& syllable) {
  std::u16string ch = function_char_of_syllable(sc, syllable);
  if (!ch.empty()) return ch;
  return syllable_table_char(kx_repair_function_chars, normalize_lookup_key(syllable), chain_traditional(sc));
}

// Gives an empty string for a position outside the syllables, so callers may probe past either
// end.
std::u16string repair_syllable_at(const TkxChunkChainSearchContext& sc, std::int32_t position) {
  if (position < 0 || position >= static_cast<std::int32_t>(sc.syllables.size())) return {};
  return normalize_lookup_key(sc.syllables[static_cast<std::size_t>(position)].text);
}

bool function_char_at(const TkxChunkChainSearchContext& sc, std::int32_t position, std::u16string& ch) {
  ch.clear();
  if (position < 0 || position >= sc.syllable_count) return false;
  ch = repair_function_char(sc, repair_syllable_at(sc, position));
  return !ch.empty();
}

bool particle_char_at(const TkxChunkChainSearchContext& sc, std::int32_t position, std::u16string& ch) {
  ch.clear();
  if (position < 0 || position >= sc.syllable_count) return false;
  ch = particle_char_for_syllable(sc, repair_syllable_at(sc, position));
  return !ch.empty();
}

// Compares in the configured variant only: with traditional output 對 is a connector and 对 is not.
bool is_structural_connector_char(const TkxChunkChainSearchContext& sc, const std::u16string& text) {
  if (text.empty()) return false;
  for (const TkxSyllableChar& row : kx_structural_connectors)
    if (pick(sc, row) == text) return true;
  return false;
}

// Accepts the character from either source, the repair lookup or the head lookup, since the two
// may differ for one syllable. Text of more than one character is refused at once.
bool is_function_char_of_syllable(const TkxChunkChainSearchContext& sc, const std::u16string& key,
                                  const std::u16string& text) {
  if (count_text_units(text) != 1) return false;
  const std::u16string own = repair_function_char(sc, key);
  if (!own.empty() && own == text) return true;
  std::u16string head;
  return head_function_char_of_syllable(sc, key, head) && !head.empty() && head == text;
}

std::int32_t repair_selection_score(TkxChunkChainSearchContext& sc, const std::u16string& key,
                                    const TkxCandidate& entry) {
  const std::u16string word = trim(entry.text);
  // The first term is widened to 64 bits, so the whole sum is formed without 32-bit overflow and
  // only then clamped.
  return saturate_int32(std::int64_t{damped_candidate_weight(entry)} +
                        learned_query_choice_bonus(*sc.build_context, key, word) + top_exact_text_bonus(sc, key, word) +
                        locality_word_bonus(sc, word));
}

// Looks for a word other than the current one over 2 to 5 syllables. The acceptability test
// applies to floors from 260 to 49999; below and above that range the shared word test alone
// decides.
bool best_exact_replacement_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                                 const std::u16string& current, std::int32_t floor, std::u16string& word,
                                 std::int32_t& score) {
  word.clear();
  score = 0;
  if (span < 2 || span > 5 || key.empty() || current.empty()) return false;
  return pick_best(sc, key, span, &current, floor, floor >= 260 && floor < 50000, word, score);
}

// Has no current word to exclude and skips the acceptability test whatever the floor, so it admits
// more words than the replacement lookup.
bool best_exact_span_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                          std::int32_t floor, std::u16string& word, std::int32_t& score) {
  word.clear();
  score = 0;
  if (span < 2 || span > 3 || key.empty()) return false;
  return pick_best(sc, key, span, nullptr, floor, false, word, score);
}

// Relies on the order of the list: the first entry that passes wins even if a later one would
// score higher. It reports the stored weight, not a selection score.
bool first_acceptable_exact_span_word(TkxChunkChainSearchContext& sc, const std::u16string& key, std::int32_t span,
                                      std::int32_t floor, std::u16string& word, std::int32_t& weight) {
  word.clear();
  weight = 0;
  if (span < 2 || span > 4 || key.empty()) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty()) continue;
    const std::u16string w = trim(c.text);
    const std::int32_t cw = c.stored_weight();
    if (!passes_word_test(sc, key, span, w, cw, floor)) continue;
    if (floor >= 260 && !is_acceptable_chunk_word(sc, key, span, w, c)) continue;
    word = w;
    weight = cw;
    return true;
  }
  return false;
}

// Checks a given text instead of choosing one. Single characters are refused through span < 2.
bool is_strong_exact_segment(TkxChunkChainSearchContext& sc, std::int32_t position, std::int32_t span,
                             const std::u16string& text, std::int32_t floor) {
  if (text.empty() || span < 2 || position < 0 || position + span > sc.syllable_count) return false;
  const std::u16string key = syllable_span_key(sc, position, span);
  if (key.empty()) return false;
  const TkxCandidateList& list = chain_exact_list(sc, key);
  for (std::size_t i = 0; i < list.size() && i < 3; ++i) {
    const TkxCandidate& c = list[i];
    if (!trim_view(c.comment).empty() || compare_chain_text(trim(c.text), text) != 0) continue;
    // Either measure is enough: with a floor of 500, a stored weight of 500 or a score of 1000.
    // The doubling is done in 64 bits so that a large floor cannot overflow. An entry that falls
    // short does not end the search.
    if (c.stored_weight() >= floor || std::int64_t{c.score} >= std::int64_t{floor} * 2) return true;
  }
  return false;
}

}  // namespace kx
