/*
 * Thins the ranked display list in three independent passes that judge rows one by one and never
 * rescore them. The first two hand a predicate to drop_display_candidates_if. The third, through
 * TkxPartialPruner, counts first, then fills a keep vector and compacts once, because its tests
 * need each row's index into the segment paths and a total over the whole list. An empty comment
 * means the text answers the whole query, while a non-empty one holds the letters left over, and
 * that split picks the tests. The first two passes do nothing without a provider; the third still
 * runs and then counts suspect partials as unbacked.
 */
#include "engine/ranking/kx_ranking_pruning.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/ranking/kx_ranking_evidence.h"
#include "engine/ranking/kx_ranking_list_edits.h"
#include "platform/kx_clock.h"
#include "engine/kit/kx_kit_char_sets.h"

namespace kx {
namespace {

constexpr std::size_t kSingleCharPartialCap = 256;
// First character of a numeral and measure pair such as 一个. 几 and 半 are here but not in the
// trailing set.
constexpr std::u16string_view kCountNumerals = u"一七三两九二五俩八六几十半四";
constexpr std::u16string_view kMeasureChars = u"个件列副匹双只台字对层幢扇批把本条栋根桶次步段片瓶盘章节行轮部门页项";
// Second character of a two-character text. Holds 零 and the large units from 百 to 兆, which the
// count set leaves out.
constexpr std::u16string_view kTrailingNumerals = u"一七万三两九二五亿俩兆八六十千四百零";

// The apostrophe-separated syllables of the display text and the typed
// text's own lookup, for one run of the apostrophe stage.
struct TkxApostropheRun {
  // One entry for each typed piece: xi'an gives xi and an.
  TkxPinyinParseResult seg;
  // Rows the provider returned for the display text with its apostrophes; empty when that lookup
  // failed.
  TkxCandidateList listed;
};

// The general lookup is tried only when the exact one reports failure; an exact answer that lacks
// the text is final. Rows with a comment are passed over, since they spell only part of the head.
bool is_listed_head_entry(TkxDictionaryProvider& provider, const std::u16string& head, const std::u16string& text) {
  if (head.empty() || text.empty()) return false;
  TkxCandidateList entries;
  if (!provider.lookup_exact_full_pinyin(head, entries) && !provider.lookup(head, entries)) return false;
  return std::any_of(entries.begin(), entries.end(), [&](const TkxCandidate& c) {
    return trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), text);
  });
}

// A listed row passes at once, whatever its characters read. Otherwise each character must read
// the syllable at its own position: for xi'an, 西 is asked against xi and 安 against an. The
// provider is used unchecked, so the caller must have ruled out null.
bool matches_apostrophe_split(const TkxRankingServices& e, const TkxApostropheRun& run, const std::u16string& text) {
  const std::u16string t = trim(text);
  for (const TkxCandidate& c : run.listed)
    if (trim_view(c.comment).empty() && same_text_ascii_ci(trim_view(c.text), t)) return true;
  const TkxStringArray chars = e.split_text_units(t);
  if (chars.size() != run.seg.size()) return false;
  for (std::size_t i = 0; i < chars.size(); ++i)
    if (!e.provider->single_char_matches_pinyin(normalize_lookup_key(run.seg[i].text), chars[i])) return false;
  return true;
}

// The n characters claim the first n syllables, and the comment must be exactly the remaining ones
// joined. For xi'an, 西 with comment an passes (n = 1, rest an), while a comment of n fails.
bool respects_apostrophe_boundary(const TkxRankingServices& e, const TkxApostropheRun& run,
                                  const TkxCandidate& candidate) {
  const std::u16string t = trim(candidate.text);
  const TkxStringArray chars = e.split_text_units(t);
  const std::size_t n = chars.size();
  // A partial has to leave at least one syllable over, so one with as many characters as syllables
  // is refused.
  if (n == 0 || n >= run.seg.size()) return false;
  if (n == 1) {
    if (!e.provider->single_char_matches_pinyin(normalize_lookup_key(run.seg[0].text), chars[0])) return false;
  } else {
    // A longer head must be a listed word; its characters are not read singly. The pieces are
    // joined without apostrophes, so for xi'an'ren a two-character head is looked up under xian.
    std::u16string head;
    for (std::size_t i = 0; i < n; ++i) head += normalize_lookup_key(run.seg[i].text);
    if (!is_listed_head_entry(*e.provider, head, t)) return false;
  }
  std::u16string rest;
  for (std::size_t i = n; i < run.seg.size(); ++i) rest += normalize_lookup_key(run.seg[i].text);
  return !rest.empty() && same_text_ascii_ci(rest, normalize_lookup_key(trim_view(candidate.comment)));
}

// The pruning stage's readings and memo tables.
class TkxPartialPruner {
 public:
  TkxPartialPruner(const TkxRankingServices& e, TkxPageFrame& frame) : e_(e), frame_(frame) {}

  // Two scans are needed because keeps() takes the total of one-character partials. Row indexes
  // also address the segment paths, so the list must not change before the compaction.
  void run() {
    TkxCandidateList& list = e_.ranked_list();
    tick_ = current_clock().now_ms();
    std::size_t singles = 0;
    for (const TkxCandidate& c : list) {
      // Both scans judge through read(), so the total and the running count agree on what a
      // one-character partial is.
      const Reading r = read(c);
      if (is_single_char_partial(r)) ++singles;
    }
    mark(u"count");
    std::vector<bool> keep(list.size(), true);
    std::size_t seen_singles = 0;
    for (std::size_t i = 0; i < list.size(); ++i) keep[i] = keeps(read(list[i]), i, singles, seen_singles);
    mark(u"loop");
    compact_display_candidates(e_, keep);
  }

 private:
  struct Reading {
    std::u16string text, comment;
  };

  // Only the reading is split, not the row: 钟过ren without a comment is judged as 钟过 with comment
  // ren, and keeps its own text if it stays.
  Reading read(const TkxCandidate& c) const {
    Reading r{trim(c.text), trim(c.comment)};
    std::u16string head, letters;
    if (r.comment.empty() && split_ascii_letter_tail(r.text, head, letters)) {
      r.text = head;
      r.comment = letters;
    }
    return r;
  }

  // Partials with a one-letter comment, and rows of a one-syllable query, fall outside the cap.
  bool is_single_char_partial(const Reading& r) const {
    return frame_.syllable_count >= 2 && r.comment.size() >= 2 && e_.count_text_units(r.text) == 1;
  }

  bool keeps(const Reading& r, std::size_t index, std::size_t singles, std::size_t& seen_singles) {
    const std::int32_t n = e_.count_text_units(r.text);
    // The increment comes before the comparisons, so every one-character partial is counted in
    // list order. Of 300, the first 256 go on to the tests below and the rest are dropped here.
    if (is_single_char_partial(r) && ++seen_singles > kSingleCharPartialCap && singles > kSingleCharPartialCap)
      return false;
    if (!r.comment.empty()) {
      // This drop asks no dictionary: 一个 with comment le goes even when 一个 is a known word.
      if (is_numeral_measure_before_particle(r)) return false;
      // The shape tests are cheap; the backing is asked only of a suspect.
      if ((is_numeral_tail_pair_text(r) || is_char_by_char_path(index, n)) && !is_backed_partial_head(r, n))
        return false;
      return true;
    }
    // Complete rows are questioned only up to three syllables and only when their path splits off
    // 第; they then need a base or user entry under the whole key.
    if (frame_.syllable_count <= 3 && path_starts_with_di(index) && e_.provider)
      return is_base_entry_memo(frame_.query_key, r.text) || is_user_entry_memo(frame_.query_key, r.text);
    return true;
  }

  bool is_numeral_measure_before_particle(const Reading& r) const {
    static const char16_t* const syllables[] = {u"dao", u"da", u"d",  u"le", u"de", u"guo", u"zhe",
                                                u"ma",  u"ba", u"ne", u"a",  u"ya", u"la"};
    // The whole comment must equal one of the keys, so ren after 一个 does not match.
    const std::u16string key = normalize_lookup_key(r.comment);
    if (std::none_of(std::begin(syllables), std::end(syllables), [&](const char16_t* s) { return key == s; }))
      return false;
    const TkxStringArray units = e_.split_text_units(r.text);
    return units.size() == 2 && one_unit_of(units[0], kCountNumerals) && one_unit_of(units[1], kMeasureChars);
  }

  bool is_numeral_tail_pair_text(const Reading& r) const {
    const TkxStringArray units = e_.split_text_units(r.text);
    return units.size() == 2 && one_unit_of(units[1], kTrailingNumerals);
  }

  // The character count doubles as the number of leading syllables: 中国 in zhongguoren gives n = 2
  // and is sought under zhongguo. Any one of the three sources is enough, and later ones are asked
  // only when earlier ones fail.
  bool is_backed_partial_head(const Reading& r, std::int32_t n) {
    if (n < 2 || !e_.provider) return false;
    const std::u16string span = query_span_key(frame_, 0, n);
    if (span.empty()) return false;
    return exact_lookup_has_text(e_, span, r.text) || is_base_entry_memo(span, r.text) ||
           is_user_entry_memo(span, r.text);
  }

  // U+0003 separates the segments. A missing or blank path gives an empty list, which makes both
  // path tests answer false.
  TkxStringArray path_segments(std::size_t index) const {
    const TkxStringArray& paths = e_.segment_paths.working_paths();
    if (index >= paths.size() || trim_view(paths[index]).empty()) return {};
    return split_text(trim_view(paths[index]), u'\u0003');
  }

  bool is_char_by_char_path(std::size_t index, std::int32_t n) const {
    // Also keeps an empty path from passing, since all_of is true for an empty list.
    if (n < 2) return false;
    const TkxStringArray segments = path_segments(index);
    if (static_cast<std::int32_t>(segments.size()) != n) return false;
    return std::all_of(segments.begin(), segments.end(),
                       [&](const std::u16string& s) { return e_.count_text_units(s) == 1; });
  }

  bool path_starts_with_di(std::size_t index) const {
    const TkxStringArray segments = path_segments(index);
    return segments.size() >= 2 && trim(segments[0]) == u"第";
  }

  // Negative answers are stored too. U+0001 keeps the pairs apart, so ab + c and a + bc get
  // different slots. The provider must be non-null here; both callers test it first.
  bool memo(TkxStringMap<bool>& table, bool user, const std::u16string& key, const std::u16string& text) {
    const std::u16string k = key + u'\u0001' + text;
    if (auto it = table.find(k); it != table.end()) return it->second;
    TkxDictionaryProvider& provider = *e_.provider;
    const bool answer = user ? provider.is_user_entry(key, text) : provider.is_base_entry(key, text);
    table.emplace(k, answer);
    return answer;
  }
  bool is_base_entry_memo(const std::u16string& key, const std::u16string& text) {
    return memo(base_, false, key, text);
  }
  bool is_user_entry_memo(const std::u16string& key, const std::u16string& text) {
    return memo(user_, true, key, text);
  }

  // Notes the milliseconds since the previous mark. tick_ moves on before the early return, so
  // each step is timed alone; a clock that ran backwards counts as 0 instead of wrapping the
  // unsigned difference.
  void mark(const char16_t* label) {
    const std::uint64_t now = current_clock().now_ms();
    const std::uint64_t elapsed = now >= tick_ ? now - tick_ : 0;
    tick_ = now;
    if (!e_.mode.debug_mode || elapsed == 0) return;
    e_.note_lookup_debug_word(u"gcf_" + std::u16string(label) + u"=" + int_to_text(static_cast<std::int64_t>(elapsed)));
  }

  const TkxRankingServices& e_;
  TkxPageFrame& frame_;
  // Two tables, since one key and text can have different answers as base and as user entry.
  TkxStringMap<bool> base_, user_;
  std::uint64_t tick_ = 0;
};

}  // namespace

// Scans back from the end: 中国ren stops at start = 2. Both outputs are cleared first, so neither
// may be the same string as text, and after a false return they can still hold something, as for a
// blank followed by ren.
bool split_ascii_letter_tail(const std::u16string& text, std::u16string& head, std::u16string& letters) {
  head.clear();
  letters.clear();
  std::size_t start = text.size();
  while (start > 0 && is_ascii_letter(text[start - 1])) --start;
  if (start == 0 || start == text.size()) return false;
  head = trim(text.substr(0, start));
  letters = trim(text.substr(start));
  return !head.empty() && !letters.empty();
}

void drop_penalized_non_base_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (!e.provider || frame.query_key.empty() || e.list.empty()) return;
  TkxDictionaryProvider& provider = *e.provider;
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    const std::u16string t = trim(c.text);
    // Any positive penalty counts, whatever its size, and the base entry is asked for only when
    // there is one.
    return !t.empty() && trim_view(c.comment).empty() && provider.get_candidate_penalty(frame.query_key, t) > 0 &&
           !provider.is_base_entry(frame.query_key, t);
  });
}

void drop_apostrophe_boundary_violations(const TkxRankingServices& e, TkxPageFrame&) {
  if (!e.provider) return;
  const std::u16string display = display_query_text(e);
  if (display.find(u'\'') == std::u16string::npos) return;
  TkxApostropheRun run;
  run.seg = parse_apostrophe_segmented_query(e, display);
  // A single piece has no inner boundary to respect.
  if (run.seg.size() <= 1) return;
  // A failed lookup must not leave rows behind that could vouch for a candidate.
  if (!e.provider->lookup(display, run.listed)) run.listed.clear();
  drop_display_candidates_if(e, [&](const TkxCandidate& c) {
    const std::u16string t = trim(c.text);
    if (trim_view(c.comment).empty())
      return e.count_text_units(t) == static_cast<std::int32_t>(run.seg.size()) && !matches_apostrophe_split(e, run, t);
    // Partials written wholly in ASCII skip the boundary test.
    return has_non_ascii_char(t) && !respects_apostrophe_boundary(e, run, c);
  });
}

void prune_unbacked_partial_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  if (e.list.empty()) return;
  // The pruner lives for this one call, so remembered answers never reach a later query.
  TkxPartialPruner(e, frame).run();
}

}  // namespace kx
