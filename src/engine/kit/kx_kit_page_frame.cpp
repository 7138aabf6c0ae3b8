/*
 * Works out the query of a candidate page from the engine's state and holds helpers for building
 * that page. prepare_display_query has to run first: it chooses the key, splits it into syllables
 * and fills the frame, and query_span_key and collect_exact_full_candidates then read that parse
 * or its count. Exact lookups go through the engine's lookup map, so a list found once is reused.
 * Other helpers handle typed apostrophes, trailing letters, entry order and stage times.
 */
#include "engine/kit/kx_kit_page_frame.h"

#include <algorithm>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_text_units.h"
#include "input/kx_shuangpin_decoder.h"
#include "platform/kx_clock.h"

namespace kx {
namespace {

bool has_char_above_ascii(const std::u16string& text) {
  for (char16_t c : text)
    if (c > 0x7F) return true;
  return false;
}

std::u16string display_text_of(const TkxCompositionState& composition) { return composition.shown_text(); }

}  // namespace

std::u16string display_query_text(const TkxRankingServices& e) { return display_text_of(e.composition); }

void prepare_display_query(const TkxRankingServices& e, TkxPageFrame& frame) {
  std::u16string key = normalize_lookup_key(e.composition.m_composition_text);
  const std::u16string last = normalize_lookup_key(e.last_lookup.m_last_lookup_key);
  TkxPinyinParseResult parse;
  if (e.shuangpin_active()) {
    const TkxShuangpinDecodeResult decoded =
        decode_shuangpin(e.mode.pinyin_input_scheme, e.composition.m_composition_display_text);
    key = normalize_lookup_key(decoded.compact_pinyin);
    // Display text that decodes to nothing falls back to the last lookup's key, so the page still
    // has a query.
    if (key.empty() && !last.empty()) key = last;
    // Positions run over the decoded pinyin from 1.
    std::int32_t position = 1;
    for (const TkxShuangpinDecodedUnit& unit : decoded.units) {
      TkxPinyinSyllable syllable;
      syllable.text = unit.pinyin;
      syllable.start_index = position;
      syllable.length = static_cast<std::int32_t>(unit.pinyin.size());
      position += syllable.length;
      parse.push_back(std::move(syllable));
    }
  } else {
    if (!last.empty() && e.is_full_pinyin_key(last) && !e.is_full_pinyin_key(key)) key = last;
    const std::u16string display = display_query_text(e);
    if (display.find(u'\'') != std::u16string::npos)
      parse = parse_apostrophe_segmented_query(e, display);
    else if (!key.empty())
      parse = e.split_query_syllables(key, false);
  }
  // The apostrophe parse comes back empty as soon as one piece is empty or cannot be parsed; the
  // syllables are then split from the key alone.
  if (parse.empty() && !key.empty()) parse = e.split_query_syllables(key, false);
  frame.query_key = key;
  frame.last_query_key = last.empty() ? key : last;
  frame.query_parse = std::move(parse);
  // The count is the parse's: the span keys the stages ask for are read from
  // it, and apostrophes the user typed split syllables the lookup's own
  // count may have joined (xi'an is two).
  frame.syllable_count = static_cast<std::int32_t>(frame.query_parse.size());
}

// Cuts at the apostrophes only: a piece with several syllables stays one entry without positions,
// and empty pieces are skipped, where parse_apostrophe_segmented_query gives up on them.
TkxPinyinParseResult typed_apostrophe_pieces(const std::u16string& display) {
  TkxPinyinParseResult pieces;
  for (const std::u16string& raw : split_text(display, u'\'')) {
    const std::u16string piece = normalize_lookup_key(trim_view(raw));
    if (piece.empty()) continue;
    TkxPinyinSyllable s;
    s.text = piece;
    pieces.push_back(std::move(s));
  }
  return pieces;
}

TkxPinyinParseResult parse_apostrophe_segmented_query(const TkxRankingServices& e, const std::u16string& text) {
  if (text.find(u'\'') == std::u16string::npos) {
    const std::u16string key = normalize_lookup_key(text);
    return key.empty() ? TkxPinyinParseResult() : e.split_query_syllables(key, false);
  }
  const TkxPinyinParser parser;
  TkxPinyinParseResult out;
  std::int32_t offset = 0;
  for (const std::u16string& piece : split_text(text, u'\'')) {
    const std::u16string key = normalize_lookup_key(piece);
    if (key.empty()) return {};
    const TkxPinyinParseResult parsed = parser.parse(key);
    if (parsed.empty()) return {};
    for (const TkxPinyinSyllable& s : parsed) {
      TkxPinyinSyllable syllable = s;
      syllable.text = normalize_lookup_key(s.text);
      // Each piece is parsed on its own, so its positions are shifted by the letters before it.
      // Apostrophes do not count: in xi'an the offset for an is 2.
      syllable.start_index = s.start_index + offset;
      out.push_back(std::move(syllable));
    }
    offset += static_cast<std::int32_t>(key.size());
  }
  return out;
}

// Clears the old note first, so a page that does not qualify keeps no earlier candidate. The first
// candidate qualifies with a comment and at least two text units, while the shown text holds an
// apostrophe.
void remember_apostrophe_partial_top(const TkxRankingServices& e, TkxPageFrame& frame) {
  frame.has_apostrophe_partial_top = false;
  frame.apostrophe_partial_top = TkxCandidate();
  const TkxCandidateList& list = e.list;
  if (display_query_text(e).find(u'\'') == std::u16string::npos || list.empty()) return;
  const TkxCandidate& top = list.front();
  if (trim_view(top.comment).empty() || e.count_text_units(trim(top.text)) < 2) return;
  frame.apostrophe_partial_top = top;
  frame.has_apostrophe_partial_top = true;
}

std::u16string query_span_key(TkxPageFrame& frame, std::int32_t start, std::int32_t count) {
  const std::int64_t n = static_cast<std::int64_t>(frame.query_parse.size());
  // The sum is taken in 64 bits, so it cannot wrap. With three syllables, start 2 and count 2
  // reach 4, past the end, and give an empty key.
  if (start < 0 || count <= 0 || static_cast<std::int64_t>(start) + count > n) return {};
  const std::size_t slots = static_cast<std::size_t>(n * n);
  if (frame.span_key_memo.size() != slots) {
    frame.span_key_memo.resize(slots);
    frame.span_syllable_keys.resize(static_cast<std::size_t>(n));
  }
  // With three syllables, start 1 and count 2 use slot 1 * 3 + 2 - 1 = 4 of 9. An empty slot means
  // not built yet; a filled one is returned as it is, so query_parse must stay the same while the
  // memo is in use.
  std::u16string& slot = frame.span_key_memo[static_cast<std::size_t>(start * n + count - 1)];
  if (!slot.empty()) return slot;
  std::u16string key;
  for (std::int32_t i = start; i < start + count; ++i) {
    std::u16string& syllable = frame.span_syllable_keys[static_cast<std::size_t>(i)];
    if (syllable.empty()) syllable = normalize_lookup_key(frame.query_parse[static_cast<std::size_t>(i)].text);
    key += syllable;
  }
  slot = key;
  return key;
}

// The forced candidate holds only on the first page and while composition and lookup key still
// match those stored with it.
bool is_forced_visible_top_current(const TkxRankingServices& e) {
  return e.visible.m_has_forced_visible_top_candidate && e.paging.m_page_index == 0 &&
         !trim_view(e.visible.m_forced_visible_top_candidate.text).empty() &&
         same_text_ascii_ci(e.visible.m_forced_visible_top_composition_text, e.composition.m_composition_text) &&
         same_text_ascii_ci(e.visible.m_forced_visible_top_lookup_key, e.last_lookup.m_last_lookup_key);
}

void mark_display_stage(const TkxRankingServices& e, TkxPageFrame& frame, const char16_t* label) {
  const std::uint64_t now = current_clock().now_ms();
  // A clock that stepped back would wrap the unsigned difference to a huge number, so it counts as
  // 0.
  const std::uint64_t elapsed = now >= frame.stage_stamp ? now - frame.stage_stamp : 0;
  // The stamp moves before the debug test, so the next mark measures from here even when nothing
  // is noted.
  frame.stage_stamp = now;
  if (!e.mode.debug_mode || elapsed == 0) return;
  e.note_lookup_debug_word(u"gc_" + std::u16string(label) + u"=" + int_to_text(static_cast<std::int64_t>(elapsed)));
}

// The tag is the one exact_full_pinyin_cached_entries uses, so both must store the same unfiltered
// list. The reference points into the map, or to the shared empty list, and holds while that entry
// stays.
const TkxCandidateList& exact_display_cached_entries(const TkxRankingServices& e, const std::u16string& key) {
  static const TkxCandidateList none;
  if (key.empty() || !e.provider) return none;
  TkxStringMap<TkxCandidateList>& cache = e.lookup_memos().m_build_lookup_cache;
  const std::u16string tag = u"#exact#" + key;
  if (auto it = cache.find(tag); it != cache.end()) return it->second;
  TkxCandidateList asked;
  if (!e.provider->lookup_exact_full_pinyin(key, asked)) asked.clear();
  return cache.insert_or_assign(tag, std::move(asked)).first->second;
}

bool lookup_exact_display_cached(const TkxRankingServices& e, const std::u16string& key, TkxCandidateList& out) {
  out = exact_display_cached_entries(e, key);
  return !out.empty();
}

// Each text unit must be a reading of the syllable at its place. For xi'an, 西安 is tested as 西 for
// xi and 安 for an, while 先 fails on the count.
bool text_matches_apostrophe_syllables(const TkxRankingServices& e, const std::u16string& text) {
  const std::u16string& typed = e.composition.m_composition_text;
  if (!e.provider || typed.find(u'\'') == std::u16string::npos) return false;
  // A piece between apostrophes may hold several syllables.
  const TkxPinyinParseResult syllables = parse_apostrophe_segmented_query(e, typed);
  const TkxStringArray units = e.split_text_units(trim(text));
  if (syllables.size() < 2 || units.size() != syllables.size()) return false;
  for (std::size_t i = 0; i < units.size(); ++i)
    if (!e.provider->single_char_matches_pinyin(normalize_lookup_key(trim_view(syllables[i].text)), units[i]))
      return false;
  return true;
}

// The entries between the two places shift by one and keep their order: a b c d with from 3 and to
// 1 becomes a d b c. page_sources is moved the same way, so an index means the same entry in both.
void move_page_entry(TkxPageFrame& frame, std::size_t from, std::size_t to) {
  if (from == to || from >= frame.page.size() || to >= frame.page.size()) return;
  auto rotate = [from, to](auto& v) {
    if (from >= v.size() || to >= v.size()) return;
    if (from > to)
      std::rotate(v.begin() + static_cast<std::ptrdiff_t>(to), v.begin() + static_cast<std::ptrdiff_t>(from),
                  v.begin() + static_cast<std::ptrdiff_t>(from) + 1);
    else
      std::rotate(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(from) + 1,
                  v.begin() + static_cast<std::ptrdiff_t>(to) + 1);
  };
  rotate(frame.page);
  rotate(frame.page_sources);
}

// From 你好 ab the results are 你好 and ab. The lead must hold a character above ASCII, so 12ab is
// refused, and a refusal leaves both outputs empty.
bool split_trailing_letters(const std::u16string& text, std::u16string& head, std::u16string& letters) {
  head.clear();
  letters.clear();
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] <= u' ') --end;
  std::size_t start = end;
  while (start > 0 &&
         ((text[start - 1] >= u'a' && text[start - 1] <= u'z') || (text[start - 1] >= u'A' && text[start - 1] <= u'Z')))
    --start;
  if (start == end) return false;
  const std::u16string lead = trim(text.substr(0, start));
  if (lead.empty() || !has_char_above_ascii(lead)) return false;
  head = lead;
  letters = text.substr(start, end - start);
  return true;
}

bool split_trailing_letters(const std::u16string& text, const std::u16string& query_key, std::u16string& head,
                            std::u16string& tail) {
  head.clear();
  tail.clear();
  std::size_t start = text.size();
  while (start > 0 && is_ascii_letter(text[start - 1])) --start;
  if (start == text.size()) return false;
  head = text.substr(0, start);
  tail = text.substr(start);
  // The length test keeps the subtraction below from wrapping. With the key nihao, 你hao gives the
  // tail hao, the key's last three letters. The outputs are already filled here, so only the
  // answer tells whether the split holds.
  if (head.empty() || tail.size() > query_key.size()) return false;
  return same_text_ascii_ci(tail, std::u16string_view(query_key).substr(query_key.size() - tail.size()));
}

void collect_exact_full_candidates(const TkxRankingServices& e, TkxPageFrame& frame) {
  frame.exact_full_candidates.clear();
  // The count comes from prepare_display_query, which must have run for this frame; a query of one
  // syllable gets no list.
  if (!e.provider || frame.syllable_count < 2) return;
  const std::u16string display = display_query_text(e);
  const std::u16string key = display.find(u'\'') != std::u16string::npos ? display : frame.query_key;
  if (key.empty()) return;
  const TkxCandidateList& entries = exact_display_cached_entries(e, key);
  if (entries.empty()) return;
  TkxDictionaryProvider& provider = *e.provider;
  const bool apostrophes = e.composition.m_composition_text.find(u'\'') != std::u16string::npos;
  for (const TkxCandidate& entry : entries) {
    const std::u16string t = trim(entry.text);
    if (t.empty() || !has_char_above_ascii(t) || !trim_view(entry.comment).empty()) continue;
    if (e.count_text_units(t) != frame.syllable_count) continue;
    if (apostrophes && !text_matches_apostrophe_syllables(e, t)) continue;
    // An entry has to be confirmed by the kind of dictionary it names: user entries by
    // is_user_entry, all others by is_base_entry.
    if (entry.source == cs_user ? !provider.is_user_entry(key, t) : !provider.is_base_entry(key, t)) continue;
    bool seen = false;
    for (const TkxCandidate& c : frame.exact_full_candidates) seen = seen || same_text_ascii_ci(c.text, t);
    if (seen) continue;
    // entry belongs to the lookup map, so the trimmed text goes into a copy.
    TkxCandidate copy = entry;
    copy.text = t;
    copy.comment.clear();
    frame.exact_full_candidates.push_back(std::move(copy));
  }
}

}  // namespace kx
