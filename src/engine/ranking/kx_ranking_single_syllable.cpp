/*
 * Ranks and thins the list of a key read as one syllable. The ranking step runs the short exact
 * ranking with the frame's count set to 1 and then puts back the old rows it left out. The filter
 * looks the whole key up once and shares that listing with its helpers, which decide whether
 * longer words and partials may stay. A separate step drops rows with blank text, except those
 * whose comment is letters that don't form a full pinyin key.
 */
#include "engine/ranking/kx_ranking_single_syllable.h"

#include <algorithm>
#include <set>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "engine/ranking/kx_ranking_short_exact.h"

namespace kx {
namespace {

// The whole key's listing of a one-syllable list.
struct TkxSingleSyllableListing {
  TkxCandidateList whole;
  // True when whole holds an entry with a blank comment and two or more characters.
  bool multi = false;
};

bool is_listed_multi_char_entry(const TkxRankingServices& e, const TkxSingleSyllableListing& listing,
                                const TkxCandidate& row) {
  const std::u16string t = trim(row.text);
  if (!listing.multi || !trim_view(row.comment).empty() || t.empty() || e.count_text_units(t) < 2) return false;
  return std::any_of(listing.whole.begin(), listing.whole.end(), [&](const TkxCandidate& c) {
    return trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), t);
  });
}

bool is_zero_initial_split_partial(const TkxRankingServices& e, const TkxPageFrame& frame,
                                   const TkxSingleSyllableListing& listing, const TkxCandidate& row) {
  if (!e.provider || frame.query_key.empty() || e.composition.m_composition_text.find(u'\'') != std::u16string::npos)
    return false;
  const std::u16string t = trim(row.text);
  const std::u16string comment = normalize_lookup_key(trim_view(row.comment));
  if (t.empty() || e.count_text_units(t) != 1 || !is_zero_initial_syllable(comment)) return false;
  const TkxPinyinParseResult parse = parse_with_zero_initial_splits(frame.query_key);
  if (parse.size() < 2) return false;
  std::u16string head;
  // All syllables but the last form the head. For xian read as xi + an the head is xi and the tail
  // an, and the row's comment has to equal that tail.
  for (std::size_t i = 0; i + 1 < parse.size(); ++i) head += normalize_lookup_key(trim_view(parse[i].text));
  const std::u16string tail = normalize_lookup_key(trim_view(parse.back().text));
  if (head.empty() || tail != comment) return false;
  if (e.provider->single_char_matches_pinyin(head, t)) return true;
  // Without a matching reading, a listed word can back the character: 西安 backs 西, as its text
  // begins with it.
  return listing.multi && std::any_of(listing.whole.begin(), listing.whole.end(), [&](const TkxCandidate& c) {
           const std::u16string ct = trim(c.text);
           return trim_view(c.comment).empty() && e.count_text_units(ct) >= 2 && ct.compare(0, t.size(), t) == 0;
         });
}

}  // namespace

bool is_droppable_empty_text_candidate(const TkxRankingServices& e, const TkxCandidate& candidate) {
  if (!trim_view(candidate.text).empty()) return false;
  const std::u16string comment = trim(candidate.comment);
  if (comment.empty()) return true;
  bool letters = false;
  std::u16string key;
  // Letters are gathered across spaces, tabs and apostrophes; another character, such as a digit,
  // makes the row droppable at once.
  for (char16_t c : comment) {
    if (is_ascii_letter(c)) {
      letters = true;
      key += c;
    } else if (c != u' ' && c != u'\t' && c != u'\'') {
      return true;
    }
  }
  if (!letters) return true;
  key = normalize_lookup_key(key);
  return key.empty() || e.is_full_pinyin_key(key);
}

void drop_empty_text_candidates(const TkxRankingServices& e, TkxPageFrame&) {
  if (e.list.empty()) return;
  drop_display_candidates_if(e, [&](const TkxCandidate& c) { return is_droppable_empty_text_candidate(e, c); });
}

void apply_single_syllable_exact_ranking(const TkxRankingServices& e, TkxPageFrame& frame) {
  // Copied first because the ranking below may rewrite both lists, and the merge needs rows and
  // paths by their old index.
  const TkxCandidateList old_list = e.list;
  const TkxStringArray old_paths = e.segment_paths.working_paths();
  const std::int32_t syllables = frame.syllable_count;
  frame.syllable_count = 1;
  // The destructor puts the old count back on the early return as well as at the end.
  struct TkxRestore {
    TkxPageFrame& frame;
    std::int32_t syllables;
    ~TkxRestore() { frame.syllable_count = syllables; }
  } restore{frame, syllables};
  frame.short_exact = apply_short_query_exact_display_ranking(e, frame);
  if (!frame.short_exact) return;
  TkxCandidateList& list = e.ranked_list();
  TkxStringArray& paths = e.ranked_paths();
  std::set<std::u16string> present;
  for (const TkxCandidate& c : list) present.insert(segment_path_map_key(c.text, c.comment));
  for (std::size_t i = 0; i < old_list.size(); ++i) {
    const std::u16string key = segment_path_map_key(old_list[i].text, old_list[i].comment);
    // A failed insert means this text and comment are already listed. Inserting while merging also
    // keeps repeats within the old rows from coming back twice.
    if (key.empty() || !present.insert(key).second) continue;
    // Pads a short path list, so that the path pushed below lands at its row's index.
    if (paths.size() < list.size()) paths.resize(list.size());
    list.push_back(old_list[i]);
    paths.push_back(i < old_paths.size() ? old_paths[i] : std::u16string());
  }
}

void filter_single_syllable_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  TkxCandidateList& list = e.ranked_list();
  if (list.empty() || e.last_lookup.m_last_lookup_syllable_count != 1) return;
  // Taken before rows are dropped, so one answer holds for the whole pass.
  const bool single = std::any_of(list.begin(), list.end(), [&](const TkxCandidate& c) {
    return trim_view(c.comment).empty() && e.count_text_units(trim(c.text)) == 1;
  });
  TkxSingleSyllableListing listing;
  if (e.provider && e.provider->lookup(frame.query_key, listing.whole)) {
    listing.multi = std::any_of(listing.whole.begin(), listing.whole.end(), [&](const TkxCandidate& c) {
      return trim_view(c.comment).empty() && e.count_text_units(trim(c.text)) >= 2;
    });
  } else {
    listing.whole.clear();
  }
  // A row with a comment stays just when it is a zero-initial split partial and, if the list has a
  // single character, the listing has a longer word. A row without a comment that isn't one
  // character leaves when a single character is present, unless the listing names it: beside 先, a
  // listed 西安 stays.
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    if (!trim_view(c.comment).empty())
      return (single && !listing.multi) || !is_zero_initial_split_partial(e, frame, listing, c);
    return e.count_text_units(trim(c.text)) != 1 && single && !is_listed_multi_char_entry(e, listing, c);
  });
}

}  // namespace kx
