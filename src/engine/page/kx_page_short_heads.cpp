/*
 * Rearranges and fills the page of a short key in place, so that words followed by open pinyin
 * stand next to the readings they belong with. The passes share one measure, split_head_units,
 * which accepts a partial when its characters and its open syllables add up to the query. Exact
 * words of a head span come from ordered_exact_entries and reach the page through offer_at, which
 * looks for the entry first and so avoids duplicates. page and page_sources are parallel arrays,
 * with -1 for an entry that has no row in the engine's list, so an edit to one has to be made to
 * the other.
 */
#include "engine/page/kx_page_short_heads.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_page_services.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_lightweight_sort.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/page/kx_page_backing.h"

namespace kx {
namespace {

// Read together with kMeasureWordChars: the first character of a two-character head is looked up
// here, the second one there.
constexpr std::u16string_view kNumeralChars = u"一七三两九二五俩八六几十半四";
constexpr std::u16string_view kMeasureWordChars =
    u"个件列副匹双只台字对层幢扇批把本条栋根桶次步段片瓶盘章节行轮部门页项";
// Compared whole, not as prefixes: the unfinished d counts because it is listed, while g or zh
// does not match although guo and zhe do.
constexpr const char16_t* kParticleLikeTails[] = {u"dao", u"da", u"d",  u"le", u"de", u"guo", u"zhe",
                                                  u"ma",  u"ba", u"ne", u"a",  u"ya", u"la"};

// A partial carries its open pinyin in the comment; it is trimmed and normalised here so that it
// can be compared with spans of the query.
std::u16string tail_key(const TkxCandidate& c) { return normalize_lookup_key(trim_view(c.comment)); }

// The head characters of a partial that splits the query (head + tail
// syllables = the syllable count), else 0.
std::int32_t split_head_units(const TkxPageServices& e, const TkxPageFrame& frame, const TkxCandidate& c) {
  if (c.is_complete()) return 0;
  const std::int32_t a = count_text_units(trim_view(c.text));
  const std::int32_t tail = e.count_key_syllables(tail_key(c), false);
  // In a five-syllable query 我们 with the tail qushangxue gives 2 + 3 = 5 and returns 2. With
  // another sum the entry leaves a gap or an overlap, and it counts as no split.
  return tail > 0 && a > 0 && a + tail == frame.syllable_count ? a : 0;
}

bool ends_with_unit_ci(const std::u16string& text, const std::u16string& unit) {
  return !text.empty() && !unit.empty() && ascii_lower_char(text.back()) == ascii_lower_char(unit.back());
}

// Places (text, comment) at p: a new entry is inserted (counted), one at p or
// later moves to p, one before p stays. True when p advanced.
bool offer_at(TkxPageFrame& frame, std::int32_t& p, const TkxCandidate& c, std::int32_t source,
              std::int32_t& inserted) {
  const std::int32_t q = find_page_candidate(frame, c.text, c.comment);
  if (q < 0) {
    // p is a reference and steps past the placed entry, so a run of calls lays its entries down in
    // call order. inserted counts new entries alone: callers stop at four of them, while moves
    // cost nothing.
    insert_page_candidate(frame, p, c, source);
    ++p;
    ++inserted;
    return true;
  }
  if (q >= p) {
    if (q != p) move_page_entry(frame, static_cast<std::size_t>(q), static_cast<std::size_t>(p));
    ++p;
    return true;
  }
  return false;
}

// The exact entries of the key in their learned order.
bool ordered_exact_entries(const TkxPageServices& e, const std::u16string& key, TkxCandidateList& out) {
  out.clear();
  if (key.empty() || !lookup_exact_display_cached(e, key, out) || out.empty()) return false;
  // Runs before the callers walk the list, because they take entries from the front and stop after
  // the first eight.
  e.normalize_learned_prefix_exact_scores(key, out);
  return true;
}

// The row of m_candidates with the text whose tail key is tail, or -1.
std::int32_t find_list_candidate_with_tail(const TkxPageServices& e, const std::u16string& text,
                                           const std::u16string& tail) {
  const TkxCandidateList& list = e.list;
  // Text and tail must both agree, since the same word may stand in the list with a different rest
  // of the key. The first match wins.
  for (std::size_t i = 0; i < list.size(); ++i)
    if (same_text_ascii_ci(trim_view(list[i].text), text) && same_text_ascii_ci(tail_key(list[i]), tail))
      return static_cast<std::int32_t>(i);
  return -1;
}

bool entries_hold_word(const TkxPageServices& e, const TkxCandidateList& entries, const std::u16string& text,
                       std::int32_t a) {
  for (const TkxCandidate& entry : entries)
    if (entry.is_complete() && same_text_ascii_ci(trim_view(entry.text), text) &&
        e.count_text_units(trim(entry.text)) == a)
      return true;
  return false;
}

// Tries head lengths from n - 1 downwards and stops at the first length that has a usable exact
// word, so the longest head wins. Lengths below the longest split already on the page are not
// tried, and two characters is the minimum.
void insert_longest_exact_head_partials(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  std::int32_t a0 = 2;
  for (const TkxCandidate& c : frame.page) a0 = std::max(a0, split_head_units(e, frame, c));
  std::int32_t p = static_cast<std::int32_t>(frame.page.size());
  // New heads start at the first partial, which keeps the leading complete entries in front; a
  // page without partials takes them at its end.
  for (std::size_t i = 0; i < frame.page.size(); ++i)
    if (!frame.page[i].is_complete()) {
      p = static_cast<std::int32_t>(i);
      break;
    }
  // With a page size of 9 this gives position 5, which leaves four slots for the at most four
  // inserts. The lower bound of 1 keeps the first entry on top.
  if (p >= frame.page_size) p = std::max(1, frame.page_size - 4);
  std::int32_t inserted = 0;
  for (std::int32_t h = n - 1; h >= a0 && inserted < 4; --h) {
    const std::u16string head = query_span_key(frame, 0, h);
    const std::u16string tail = query_span_key(frame, h, n - h);
    TkxCandidateList entries;
    if (head.empty() || tail.empty() || !ordered_exact_entries(e, head, entries)) continue;
    bool produced = false;
    for (std::size_t k = 0; k < entries.size() && k < 8 && inserted < 4; ++k) {
      const std::u16string t = trim(entries[k].text);
      if (!entries[k].is_complete() || t.empty() || e.count_text_units(t) != h ||
          is_numeral_measure_before_particle(t, tail))
        continue;
      const std::int32_t row = find_list_candidate_with_tail(e, t, tail);
      // A word that is already in the list keeps its own row and fields. An exact entry reads the
      // head span alone, so the rest of the key has to be put into its comment.
      TkxCandidate c = row >= 0 ? e.list[static_cast<std::size_t>(row)] : entries[k];
      if (row < 0) c.comment = tail;
      if (is_overlong_partial_candidate(e, frame, c)) continue;
      // Set before the offer, so a length whose words are already on the page also ends the search
      // for shorter heads.
      produced = true;
      offer_at(frame, p, c, row, inserted);
    }
    if (produced) break;
  }
}

// The head is an exact entry of its span, or the entry's row (or the
// inferred path over the span) has two or more segments.
bool is_backed_partial_head(const TkxPageServices& e, TkxPageFrame& frame, std::size_t j, const std::u16string& key,
                            const std::u16string& t) {
  // Three sources are asked in turn, the first positive one decides: the exact lookup, the path of
  // the entry's own row, and the path inferred for the span.
  if (exact_lookup_has_text(e, key, t)) return true;
  const TkxCandidateList& list = e.list;
  const std::int32_t s = j < frame.page_sources.size() ? frame.page_sources[j] : -1;
  // The source may be -1 or out of step with the list, so it is checked at both ends before it is
  // used as an index.
  if (s >= 0 && static_cast<std::size_t>(s) < list.size() &&
      count_path_segments(e.get_candidate_segment_path(list[static_cast<std::size_t>(s)], s)) >= 2)
    return true;
  std::int32_t score = 0, segments = 0;
  const std::u16string path = e.infer_segment_path_for_query_text_with_score(key, t, score, segments, false);
  return !path.empty() && count_path_segments(path) > 1;
}

}  // namespace

std::u16string particle_char_of_syllable(const TkxPageServices& e, const std::u16string& key) {
  // hao is settled here without regard to the script; promote_particle_tail_composition accepts it
  // only after a head that ends in 得.
  if (key == u"hao") return u"好";
  return sentence_particle_char(key, e.mode.traditional_script());
}

bool is_numeral_measure_before_particle(const std::u16string& text, const std::u16string& tail) {
  const std::u16string k = normalize_lookup_key(tail);
  if (std::none_of(std::begin(kParticleLikeTails), std::end(kParticleLikeTails),
                   [&](const char16_t* t) { return k == t; }))
    return false;
  const std::u16string t = trim(text);
  // Both tables hold characters of a single UTF-16 unit, so a size of 2 means two characters. 一个
  // before de passes both lookups; 一下 fails the second.
  return t.size() == 2 && kNumeralChars.find(t[0]) != std::u16string_view::npos &&
         kMeasureWordChars.find(t[1]) != std::u16string_view::npos;
}

void insert_page_candidate(TkxPageFrame& frame, std::int32_t position, const TkxCandidate& c, std::int32_t source) {
  TkxCandidateList& page = frame.page;
  TkxIntArray& sources = frame.page_sources;
  // Brings the sources to the page's length first, so that one index is valid in both arrays
  // during the shift.
  sources.resize(page.size(), -1);
  if (frame.page_size <= 0) return;
  const bool grow = static_cast<std::int32_t>(page.size()) < frame.page_size;
  // A short page gets an empty slot for the shift to fill. A full page gets none, so the shift
  // overwrites its last entry: 甲乙丙 with 丁 at 1 becomes 甲丁乙.
  if (grow) {
    page.emplace_back();
    sources.push_back(-1);
  }
  if (page.empty()) return;
  // Clamped after the growth, so position 9 on a page that has just grown to three entries means
  // index 2, the new end.
  const std::size_t at =
      static_cast<std::size_t>(std::clamp<std::int32_t>(position, 0, static_cast<std::int32_t>(page.size()) - 1));
  // Goes from the back so that an entry is moved on before its slot is written.
  for (std::size_t i = page.size() - 1; i > at; --i) {
    page[i] = std::move(page[i - 1]);
    sources[i] = sources[i - 1];
  }
  // c is read after the slots have moved, so it must not refer to an entry of this page; offer_at
  // is given separate copies.
  page[at] = c;
  sources[at] = source;
}

void remove_page_candidate(TkxPageFrame& frame, std::int32_t index) {
  if (index < 0 || static_cast<std::size_t>(index) >= frame.page.size()) return;
  frame.page.erase(frame.page.begin() + index);
  // The sources may be shorter than the page, in which case there is nothing to erase for this
  // index.
  if (static_cast<std::size_t>(index) < frame.page_sources.size())
    frame.page_sources.erase(frame.page_sources.begin() + index);
}

std::int32_t find_page_candidate(const TkxPageFrame& frame, const std::u16string& text, const std::u16string& comment) {
  const std::u16string t = trim(text), c = trim(comment);
  for (std::size_t i = 0; i < frame.page.size(); ++i)
    if (same_text_ascii_ci(trim_view(frame.page[i].text), t) && same_text_ascii_ci(trim_view(frame.page[i].comment), c))
      return static_cast<std::int32_t>(i);
  return -1;
}

void promote_particle_tail_composition(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::size_t n = frame.page.size();
  for (std::size_t i = 0; i < n && i < frame.page.size(); ++i) {
    const TkxCandidate& entry = frame.page[i];
    if (entry.is_complete()) continue;
    const std::u16string k = tail_key(entry);
    const std::u16string c = particle_char_of_syllable(e, k);
    if (k.empty() || c.empty()) continue;
    const std::u16string t = trim(entry.text);
    const std::int32_t units = e.count_text_units(t);
    // A head that already ends in the particle is skipped, as 得的 before de would ask for 得的的.
    // One-character heads and heads above three characters are left alone too.
    if ((units != 2 && units != 3) || ends_with_unit_ci(t, c)) continue;
    if (same_text_ascii_ci(k, u"hao") && !ends_with_unit_ci(t, u"得")) continue;
    const std::u16string want = t + c;
    // Searches below the partial only, so a reading that already stands above it is not pulled
    // down.
    for (std::size_t j = i + 1; j < frame.page.size(); ++j) {
      if (!frame.page[j].is_complete() || !same_text_ascii_ci(trim_view(frame.page[j].text), want)) continue;
      // The move shifts the entries from i on, so entry now refers to a different one; the loop
      // ends here and uses it no more.
      move_page_entry(frame, j, i);
      break;
    }
  }
}

void insert_exact_head_alternatives(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (e.paging.m_page_index != 0 || !e.provider || n < 3 || n > 5 || !e.is_full_pinyin_key(frame.query_key) ||
      e.last_lookup.m_last_lookup_key.find(u'\'') != std::u16string::npos || frame.page.empty())
    return;
  frame.page_sources.resize(frame.page.size(), -1);
  // Comes first, because the loop below takes the first matching partial and must see the longest
  // heads already in place.
  insert_longest_exact_head_partials(e, frame);
  for (std::size_t i = 0; i < frame.page.size(); ++i) {
    const TkxCandidate entry = frame.page[i];
    const std::int32_t a = split_head_units(e, frame, entry);
    if (a < 2) continue;
    const std::u16string tail = query_span_key(frame, a, n - a);
    // The entry's own open pinyin must equal the query's span after the head, not merely have the
    // same number of syllables.
    if (tail.empty() || !same_text_ascii_ci(tail_key(entry), tail)) continue;
    TkxCandidateList entries;
    if (!ordered_exact_entries(e, query_span_key(frame, 0, a), entries)) continue;
    const std::u16string own = trim(entry.text);
    std::size_t b = entries.size();
    for (std::size_t k = 0; k < entries.size(); ++k)
      if (entries[k].is_complete() && same_text_ascii_ci(trim_view(entries[k].text), own) &&
          count_text_units(trim_view(entries[k].text)) == a) {
        b = k;
        break;
      }
    // The partial's own word has to be among the exact entries, since its place there decides
    // where the alternatives start; otherwise the next partial is tried.
    if (b == entries.size()) continue;
    std::int32_t p = static_cast<std::int32_t>(i) + 1;
    // Steps over the neighbours that are exact words of the same head length with the same tail,
    // so that the alternatives follow that whole run.
    while (static_cast<std::size_t>(p) < frame.page.size()) {
      const TkxCandidate& next = frame.page[static_cast<std::size_t>(p)];
      const std::u16string t = trim(next.text);
      if (!same_text_ascii_ci(tail_key(next), tail_key(entry)) || t.empty() || e.count_text_units(t) != a ||
          !entries_hold_word(e, entries, t, a))
        break;
      ++p;
    }
    const std::u16string comment = trim(entry.comment);
    std::int32_t inserted = 0;
    // Starts at the partial's own word, so words ranked ahead of it are not offered. That word
    // stands before p and offer_at leaves it there. k counts from the start of the list, so a word
    // at index 8 or later brings no alternatives.
    for (std::size_t k = b; k < entries.size() && k < 8 && inserted < 4; ++k) {
      const std::u16string t = trim(entries[k].text);
      if (!entries[k].is_complete() || t.empty() || e.count_text_units(t) != a) continue;
      TkxCandidate c = entries[k];
      c.comment = comment;
      if (is_numeral_measure_before_particle(t, comment) || is_overlong_partial_candidate(e, frame, c)) continue;
      offer_at(frame, p, c, -1, inserted);
    }
    // One partial gets alternatives per call; the scan does not go on to the next.
    return;
  }
}

void promote_longest_backed_partial(const TkxPageServices& e, TkxPageFrame& frame) {
  const std::int32_t n = frame.syllable_count;
  if (n < 3 || n > 5 || frame.page.size() < 2 || !e.is_full_pinyin_key(frame.query_key)) return;
  std::size_t r = 0;
  // r ends up behind the leading complete entries of full length; this is the slot the chosen
  // partial moves to.
  while (r < frame.page.size() && frame.page[r].is_complete() && count_text_units(trim_view(frame.page[r].text)) == n)
    ++r;
  if (r == frame.page.size()) return;
  std::int32_t best = -1, best_units = 1;
  for (std::size_t j = r; j < frame.page.size(); ++j) {
    const std::int32_t a = split_head_units(e, frame, frame.page[j]);
    // Starting from 1 asks for heads of two or more characters, and the strict comparison lets the
    // first of equally long heads win. It stands before the backing check, so shorter heads cost
    // no lookup.
    if (a <= best_units) continue;
    const std::u16string key = query_span_key(frame, 0, a);
    if (key.empty() || !is_backed_partial_head(e, frame, j, key, trim(frame.page[j].text))) continue;
    best = static_cast<std::int32_t>(j);
    best_units = a;
  }
  // With r = 1, a best entry at index 3 moves up to 1 and those between slide down one; a best
  // entry already at r stays.
  if (best > static_cast<std::int32_t>(r)) move_page_entry(frame, static_cast<std::size_t>(best), r);
}

}  // namespace kx
