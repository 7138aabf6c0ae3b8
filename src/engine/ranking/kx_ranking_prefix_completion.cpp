/*
 * Completes a partial candidate with a dictionary word for its remaining pinyin and lifts the best
 * result to the top of the list. One routine serves keys of three to five syllables, the other
 * keys of six or more whose lookup was normalized. Both scan the first eight rows, pair a
 * supported head with the best entry for the rest, rate the pair and keep one winner. The list is
 * changed only after the scan, so row references and found indexes stay valid until then. Both
 * need a provider and a parse with one item per syllable, since spans of the key are looked up by
 * syllable position.
 */
#include "engine/ranking/kx_ranking_prefix_completion.h"

#include <algorithm>
#include <limits>
#include <optional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// Single characters after which numerals and reduplicated words are rated lower as completions.
constexpr std::u16string_view kAdverbLeadChars = u"不再别太很挺无更最未没非高";

bool is_sentence_particle_key(const std::u16string& key) {
  const std::u16string k = normalize_lookup_key(key);
  return k == u"de" || k == u"le" || k == u"la" || k == u"ba" || k == u"ma";
}

// The size check limits the text to one UTF-16 unit, so front() is the whole character.
bool is_adverb_lead_char(std::u16string_view text) {
  return count_text_units(text) == 1 && text.size() == 1 &&
         kAdverbLeadChars.find(text.front()) != std::u16string_view::npos;
}

// Two-character heads that may join a two-character word even if the four-character text has no
// exact entry. The list follows the script mode, so a simplified form does not match in
// traditional mode.
bool is_modal_two_char_head(const TkxEngineConfig& mode, const std::u16string& text) {
  static constexpr std::u16string_view simplified[] = {u"有点", u"一点", u"不是", u"不会", u"不能",
                                                       u"不要", u"没有", u"可以", u"应该", u"需要"};
  static constexpr std::u16string_view traditional[] = {u"有點", u"一點", u"不是", u"不會", u"不能",
                                                        u"不要", u"沒有", u"可以", u"應該", u"需要"};
  const bool trad = mode.traditional_script();
  for (std::u16string_view m : trad ? traditional : simplified)
    if (text == m) return true;
  return false;
}

// The first segment of 2+ characters of the row's path (of 2+ segments, all
// within the head) that is an exact word of its syllables.
bool head_path_has_exact_word_segment(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index,
                                      std::int32_t head_units) {
  const TkxCandidate& row = e.list[static_cast<std::size_t>(index)];
  const TkxStringArray segments = display_path_segments(display_candidate_segment_path(e, frame, row, index));
  if (segments.size() < 2) return false;
  // The offset counts characters and serves as a syllable position as well, since each character
  // stands for one syllable. With segments 我 and 喜欢, the first is too short to test and 喜欢 is
  // looked up at offset 1, length 2.
  std::int32_t o = 0;
  for (const std::u16string& s : segments) {
    const std::int32_t len = e.count_text_units(s);
    // An empty segment or one reaching past the head means the path does not describe this head,
    // so its later segments are not tried.
    if (s.empty() || o + len > head_units) return false;
    if (len >= 2 && exact_lookup_has_text(e, query_span_key(frame, o, len), s)) return true;
    o += len;
  }
  return false;
}

// Dereferences the provider unchecked; both composing routines return early when it is null.
bool is_base_or_user_entry(const TkxRankingServices& e, const std::u16string& key, const std::u16string& text) {
  TkxDictionaryProvider& provider = *e.provider;
  return provider.is_base_entry(key, text) || provider.is_user_entry(key, text);
}

// A single character passes without a lookup. A longer head needs a base or user entry for its
// syllables, or a path that contains an exact word.
bool is_supported_prefix_head(const TkxRankingServices& e, TkxPageFrame& frame, std::int32_t index,
                              const std::u16string& head, std::int32_t hl) {
  if (hl <= 0 || hl > frame.syllable_count) return false;
  if (hl == 1) return true;
  const std::u16string key = query_span_key(frame, 0, hl);
  if (!key.empty() && is_base_or_user_entry(e, key, head)) return true;
  return head_path_has_exact_word_segment(e, frame, index, hl);
}

// A partial completed by an entry: the partial's fields with the composed
// text, the entry's dictionary weight and the larger score + 16000.
TkxCandidate completed_candidate(const TkxCandidate& partial, const std::u16string& text, const TkxCandidate& entry) {
  TkxCandidate c = partial;
  c.text = text;
  // With no pinyin left over, the row now counts as complete.
  c.comment.clear();
  c.source = cs_rule;
  c.has_dict_weight = entry.has_dict_weight;
  c.dict_weight = entry.dict_weight;
  // Added in 64 bits and then saturated, so a score near the maximum does not wrap to a negative
  // one.
  c.score = saturate_int32(static_cast<std::int64_t>(std::max(partial.score, entry.score)) + 16000);
  return c;
}

// One possible completion. The total only compares completions within a scan; existing is the row
// that already shows the text, or -1 if it must be inserted, and place is the target index.
struct TkxPrefixComposition {
  TkxCandidate candidate;
  std::u16string path;
  std::int64_t total = 0;
  std::int32_t existing = -1;
  std::int32_t place = 0;
};

void note_prefix_direct(const TkxRankingServices& e) {
  const std::u16string& extra = e.last_lookup.m_last_lookup_debug_extra;
  // Appends the mark once per debug text; trim removes the leading space when the text was empty.
  if (extra.find(u"prefdirect=1") == std::u16string::npos) e.set_lookup_debug(trim(extra + u" prefdirect=1"));
}

}  // namespace

// The shorter routine. A four-syllable key may split as one character plus three syllables or two
// plus two, and each split has its own conditions below.
void compose_direct_prefix_completion(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || n < 3 || n > 5 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  std::optional<TkxPrefixComposition> best;
  const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(e.list.size(), 8));
  for (std::int32_t i = 0; i < rows; ++i) {
    const TkxCandidate& row = e.list[static_cast<std::size_t>(i)];
    const std::u16string rest = normalize_lookup_key(trim_view(row.comment));
    // A complete row has no rest to convert, and an unfinished syllable cannot be looked up as a
    // word.
    if (rest.empty() || !e.is_full_pinyin_key(rest)) continue;
    const std::u16string head = trim(row.text);
    const std::int32_t hl = e.count_text_units(head);
    const std::int32_t rs = e.count_key_syllables(rest, false);
    // Head and rest must cover the key exactly: for four syllables, a two-character head needs a
    // rest of two.
    if (rs < 2 || rs > 4 || rest.size() > 16 || hl + rs != n) continue;
    TkxCandidateList entries;
    if (!lookup_exact_or_plain_cached(e, rest, entries)) continue;
    // A lone character before two syllables is weak evidence, so only the characters this test
    // accepts may lead.
    if (hl == 1 && rs == 2 && !is_pronoun_or_zui_char(head)) continue;
    if (hl >= 2 && !is_supported_prefix_head(e, frame, i, head, hl)) continue;
    const bool adverb = is_adverb_lead_char(head);
    const TkxCandidate* completion = nullptr;
    std::int64_t completion_weight = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(entries.size(), 8); ++k) {
      const TkxCandidate& entry = entries[k];
      const std::u16string w = trim(entry.text);
      if (!entry.is_complete() || w.empty() || e.count_text_units(w) != rs) continue;
      std::int64_t weight = candidate_rank_weight(e, entry);
      // After 不, a numeral weighing 1500 counts as 1300 - 1000 = 300 and loses to a plain word of
      // 400. The lowered weight also enters the total of the pair.
      if (adverb && is_numeral_text(w)) weight -= 1200;
      if (adverb && is_reduplicated_text(w)) weight -= 700;
      // Only a strictly greater weight replaces the choice, so the earlier entry wins a tie.
      if (!completion || weight > completion_weight) {
        completion = &entry;
        completion_weight = weight;
      }
    }
    if (!completion) continue;
    const std::u16string word = trim(completion->text);
    // Checked after the choice is made: if the best entry is not backed for the rest, the row is
    // given up and the second best is not tried.
    if (!is_sentence_particle_key(rest) && !is_base_or_user_entry(e, rest, word)) continue;
    const std::u16string composed = head + word;
    // Two plus two glues unrelated words most easily, so the whole text must be an exact entry
    // unless the head is on the modal list. 可以 may thus take any backed two-character word.
    if (n == 4 && hl == 2 && rs == 2 && !exact_lookup_has_text(e, frame.query_key, composed) &&
        !is_modal_two_char_head(e.mode, head))
      continue;
    const TkxCandidate& top = e.list.front();
    // A complete top row of full length with another text keeps its place, and the completion goes
    // to index 1. Otherwise it goes to 0.
    const bool below_top = top.is_complete() && e.count_text_units(trim(top.text)) == n &&
                           !same_text_ascii_ci(trim_view(top.text), composed);
    TkxPrefixComposition c{completed_candidate(row, composed, *completion), head + u'\u0003' + word, 0,
                           find_display_candidate(e, composed, u""), below_top ? 1 : 0};
    // The completion's weight counts on its own beside the rank weight of the composed candidate,
    // which carries the same dictionary weight.
    c.total = static_cast<std::int64_t>(candidate_rank_weight(e, c.candidate)) + completion_weight;
    // The bonuses exclude each other: 6000 for a single character, 10000 for a longer head whose
    // path has an exact word, and none for a head backed only by its own entry.
    if (hl == 1)
      c.total += 6000;
    else if (head_path_has_exact_word_segment(e, frame, i, hl))
      c.total += 10000;
    c.total +=
        tail_char_composition_score(e, frame, c.candidate) + numeral_measure_composition_score(e, frame, c.candidate);
    // On equal totals the row higher in the list wins.
    if (!best || c.total > best->total) best = std::move(c);
  }
  if (!best) return;
  // A text already listed is moved, not added again, which would show it twice.
  if (best->existing >= 0)
    move_display_candidate_guarded(e, frame, best->existing, best->place);
  else
    insert_display_candidate(e, frame, best->candidate, best->path, best->place);
  note_prefix_direct(e);
}

// The variant for long keys. It runs only if the last lookup recorded a normalized source key, and
// its winner goes straight to index 0 with no regard to the present top row.
void compose_direct_prefix_completion_long(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || e.last_lookup.m_last_lookup_normalized_from.empty() || n < 6 ||
      static_cast<std::int32_t>(frame.query_parse.size()) != n)
    return;
  std::optional<TkxPrefixComposition> best;
  const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(e.list.size(), 8));
  for (std::int32_t i = 0; i < rows; ++i) {
    const TkxCandidate& row = e.list[static_cast<std::size_t>(i)];
    const std::u16string key = normalize_lookup_key(trim_view(row.comment));
    if (key.empty() || !e.is_full_pinyin_key(key)) continue;
    const std::u16string head = trim(row.text);
    const std::int32_t hl = e.count_text_units(head);
    const std::int32_t remainder = e.count_key_syllables(key, false);
    // With a rest of two or three syllables, a seven-syllable key needs a head of five or four
    // characters.
    if (head.empty() || remainder < 2 || remainder > 3 || key.size() > 16 || hl + remainder != n) continue;
    // A trusted head: long enough, and a multi-segment path, a dictionary
    // weight of 1000 or an exact entry of its syllables.
    if (hl < n - 3 || hl < 3) continue;
    const std::u16string head_path = display_candidate_segment_path(e, frame, row, i);
    const bool multi_segment = count_path_segments(head_path) >= 2;
    const std::u16string head_key = query_span_key(frame, 0, hl);
    // A single-segment head without a weight of 1000 is still accepted if it is an exact entry of
    // its syllables. An empty span key counts as no entry.
    if (!multi_segment && !(row.has_dict_weight && row.dict_weight >= 1000) &&
        !(!head_key.empty() && exact_lookup_has_text(e, head_key, head)))
      continue;
    TkxCandidateList entries;
    if (!lookup_exact_or_plain_cached(e, key, entries)) continue;
    const TkxCandidate* tail = nullptr;
    std::int64_t tail_rating = 0;
    for (std::size_t k = 0; k < std::min<std::size_t>(entries.size(), 8); ++k) {
      const TkxCandidate& entry = entries[k];
      const std::u16string t = trim(entry.text);
      if (t.empty() || !entry.is_complete() || e.count_text_units(t) != remainder) continue;
      // The lookup may also return entries that are not exact for this key. The extra 4096 lets an
      // exact word of weight 100 (4196) beat another of 4000.
      const std::int64_t rating =
          static_cast<std::int64_t>(candidate_rank_weight(e, entry)) + (exact_lookup_has_text(e, key, t) ? 4096 : 0);
      if (!tail || rating > tail_rating) {
        tail = &entry;
        tail_rating = rating;
      }
    }
    // As in the shorter routine, an unbacked best tail ends the attempt for this row.
    if (!tail || !is_base_or_user_entry(e, key, trim(tail->text))) continue;
    const std::u16string word = trim(tail->text);
    TkxPrefixComposition c{completed_candidate(row, head + word, *tail), head + u'\u0003' + word, 0, -1, 0};
    // A head made of several segments gets 12000, which outweighs moderate differences in weight
    // between single-segment heads.
    c.total = static_cast<std::int64_t>(candidate_rank_weight(e, c.candidate)) + tail_rating +
              (multi_segment ? 12000 : 0) + tail_char_composition_score(e, frame, c.candidate);
    if (best && c.total <= best->total) continue;
    // Searched only for a new leader; the index holds because the list does not change during the
    // scan.
    c.existing = find_display_candidate(e, c.candidate.text, u"");
    best = std::move(c);
  }
  if (!best) return;
  if (best->existing >= 0)
    move_display_candidate(e, best->existing, 0);
  else
    insert_display_candidate(e, frame, best->candidate, best->path, 0);
  note_prefix_direct(e);
}

}  // namespace kx
