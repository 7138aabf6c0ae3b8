/*
 * Builds new rows out of listed heads and dictionary words: a partial is lengthened by a word from
 * its open syllables, a head lacking only the last syllable gets a longer word in its place, and a
 * complete row sheds a final tail character. Each step needs the query parse to have exactly one
 * entry per syllable, and stops after at most one row. The stripped partial has one character less
 * than the query and the last syllable as its comment, which is the shape the second step accepts
 * as a head.
 */
#include "engine/ranking/kx_ranking_head_words.h"

#include <algorithm>
#include <optional>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_score_math.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_composition_scores.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"

namespace kx {
namespace {

// The heaviest exact piece weight of the head among all complete exact
// entries of its syllables (the first match replaces the default).
std::int64_t best_head_span_weight(const TkxRankingServices& e, const std::u16string& key, const std::u16string& head,
                                   std::int32_t length, std::int64_t fallback) {
  TkxCandidateList entries;
  if (!e.provider || key.empty() || head.empty() || !e.provider->lookup_exact_full_pinyin(key, entries))
    return fallback;
  bool found = false;
  std::int64_t weight = fallback;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    // The entry must be the same text and have the expected length; other words with the same
    // reading say nothing about this head.
    if (t.empty() || !same_text_ascii_ci(t, head) || !entry.is_complete() || e.count_text_units(t) != length) continue;
    const std::int64_t w = exact_piece_weight(entry);
    if (!found || w > weight) weight = w;
    found = true;
  }
  return weight;
}

}  // namespace

// A user entry gets 1000 on top of its weight; the sum is made in 64 bits and then clamped.
std::int32_t exact_piece_weight(const TkxCandidate& candidate) {
  return saturate_int32(static_cast<std::int64_t>(entry_weight(candidate)) + (candidate.source == cs_user ? 1000 : 0));
}

// Tries the first 8 rows as heads and up to 8 exact words for each leading part of their open
// syllables, and keeps the best combination. The list is left alone until the search is over, so
// the row references and the stored index stay valid.
void extend_partial_head_with_exact_word(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || n < 3 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  struct TkxBest {
    TkxCandidate candidate;
    std::u16string path;
    std::int64_t rank = 0;
    std::int32_t existing = -1;
  };
  std::optional<TkxBest> best;
  const std::size_t rows = std::min<std::size_t>(e.list.size(), 8);
  for (std::size_t i = 0; i < rows; ++i) {
    const TkxCandidate& row = e.list[i];
    const std::u16string head = trim(row.text);
    const std::u16string key = normalize_lookup_key(trim_view(row.comment));
    if (head.empty() || key.empty() || key.size() > 16) continue;
    const TkxPinyinParseResult rest = e.split_query_syllables(key, false);
    const auto r = static_cast<std::int32_t>(rest.size());
    const std::int32_t hl = e.count_text_units(head);
    // Head and open syllables must cover the query exactly. A single-character head with just two
    // open syllables is accepted only for the characters the helper names, as it is weak evidence
    // by itself.
    if (r < 2 || hl + r != n || (hl == 1 && r == 2 && !is_pronoun_or_zui_char(head))) continue;
    const std::int64_t head_weight =
        best_head_span_weight(e, query_span_key(frame, 0, hl), head, hl, exact_piece_weight(row));
    auto join = [&](std::int32_t start, std::int32_t count) {
      std::u16string out;
      for (std::int32_t k = start; k < start + count; ++k)
        out += normalize_lookup_key(rest[static_cast<std::size_t>(k)].text);
      return out;
    };
    // The word never takes all open syllables, so the new row is still a partial: with three open,
    // it covers two and then one.
    for (std::int32_t k = r - 1; k >= 1; --k) {
      const std::u16string first = join(0, k), second = join(k, r - k);
      if (first.empty() || second.empty() || !e.is_full_pinyin_key(first)) continue;
      TkxCandidateList entries;
      if (!e.provider->lookup_exact_full_pinyin(first, entries)) continue;
      for (std::size_t x = 0; x < std::min<std::size_t>(entries.size(), 8); ++x) {
        const TkxCandidate& entry = entries[x];
        const std::u16string t = trim(entry.text);
        if (!entry.is_complete() || e.count_text_units(t) != k) continue;
        // Longer coverage is rewarded: weights of 300 and 500 with a two-character head and a
        // two-syllable word give 800 + 512 + 1024 = 2336. On a tie the earlier find stays.
        const std::int64_t rank = exact_piece_weight(entry) + head_weight + 256 * hl + 512 * k;
        if (best && rank <= best->rank) continue;
        TkxCandidate c = row;
        c.text = head + t;
        c.comment = second;
        c.source = cs_rule;
        c.has_dict_weight = entry.has_dict_weight;
        c.dict_weight = entry.dict_weight;
        // The better of both scores plus 8000, so 1000 and 3000 give 11000.
        c.score = saturate_int32(static_cast<std::int64_t>(std::max(row.score, entry.score)) + 8000);
        best = TkxBest{c, head + u'\u0003' + t, rank, find_display_candidate(e, c.text, second)};
      }
    }
  }
  if (!best) return;
  // A row that is already listed is moved as it stands; the new score and path are used only for
  // an insertion.
  if (best->existing < 0)
    insert_display_candidate(e, frame, best->candidate, best->path, 0);
  else
    move_display_candidate_guarded(e, frame, best->existing, 0);
}

// Joins a head of n - 1 characters with a word whose reading starts with the last syllable, so the
// result runs past the typed text: for five syllables, four characters plus a word of two or three
// make six or seven.
void compose_head_with_last_syllable_word(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (!e.provider || n < 5 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  TkxDictionaryProvider& provider = *e.provider;
  const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
  TkxCandidateList words;
  const bool asked = !last.empty() && last.size() <= 4 && provider.lookup_full_pinyin_prefix(last, words);
  // If the last syllable is longer than four letters or finds nothing, its first letter alone is
  // tried; a one-letter syllable has no such second try.
  if (!asked && (last.size() < 2 || !provider.lookup_full_pinyin_prefix(last.substr(0, 1), words))) return;
  const TkxCandidateList& list = e.list;
  std::u16string head;
  for (std::size_t i = 0; i < std::min<std::size_t>(list.size(), 8) && head.empty(); ++i)
    if (normalize_lookup_key(trim_view(list[i].comment)) == last && e.count_text_units(trim(list[i].text)) == n - 1)
      head = trim(list[i].text);
  if (head.empty()) return;
  TkxStringArray top_units;
  if (!list.empty() && list.front().is_complete()) top_units = e.split_text_units(trim(list.front().text));
  for (std::size_t i = 0; i < std::min<std::size_t>(words.size(), 6); ++i) {
    const TkxCandidate& entry = words[i];
    const std::u16string t = trim(entry.text);
    const TkxStringArray units = e.split_text_units(t);
    if (!entry.is_complete() || units.size() < 2 || units.size() > 3) continue;
    // When the top row is complete and has full length, the word must start with the character the
    // top ends in, so the new row continues the top's reading of that syllable.
    if (static_cast<std::int32_t>(top_units.size()) == n && units.front() != top_units.back()) continue;
    const std::u16string composed = head + t;
    // The first word that passes settles it, whether its row is promoted or inserted.
    if (const std::int32_t row = find_display_candidate(e, composed, u""); row >= 0) {
      promote_display_candidate(e, frame, row);
      return;
    }
    TkxCandidate c = entry;
    c.text = composed;
    c.comment.clear();
    c.source = cs_rule;
    c.score = saturate_int32(static_cast<std::int64_t>(entry.score) + 20000);
    insert_display_candidate(e, frame, c, head + u'\u0003' + t, 0);
    return;
  }
}

// Offers a complete row without its last character when that is the tail character of the last
// syllable, which stays open as the comment. Only the first such row among six is used, even if
// its partial is already listed.
void add_tail_char_stripped_partial(const TkxRankingServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 4 || static_cast<std::int32_t>(frame.query_parse.size()) != n) return;
  const std::u16string last = normalize_lookup_key(frame.query_parse.back().text);
  const std::u16string tail = tail_syllable_char(e.mode, last);
  if (tail.empty()) return;
  const std::int32_t rows = static_cast<std::int32_t>(std::min<std::size_t>(e.list.size(), 6));
  for (std::int32_t i = 0; i < rows; ++i) {
    const TkxCandidate row = e.list[static_cast<std::size_t>(i)];
    if (!row.is_complete()) continue;
    const TkxStringArray units = e.split_text_units(trim(row.text));
    if (static_cast<std::int32_t>(units.size()) != n || !same_text_ascii_ci(trim_view(units.back()), tail)) continue;
    const std::u16string stripped = join_text(TkxStringArray(units.begin(), units.end() - 1), u"");
    if (find_display_candidate(e, stripped, last) < 0) {
      TkxCandidate partial = row;
      partial.text = stripped;
      partial.comment = last;
      partial.score = saturate_int32(static_cast<std::int64_t>(row.score) - 64);
      // Placed right below its source row but no lower than index 2: row 0 gives 1, row 4 gives 2.
      insert_display_candidate(e, frame, partial, u"", std::min(i + 1, 2));
    }
    return;
  }
}

}  // namespace kx
