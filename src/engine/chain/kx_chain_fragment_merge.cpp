/*
 * Rebuilds a reading from left to right and puts one exact dictionary word in place of several
 * path segments where that is allowed. The constructor turns the path into segments with character
 * positions; these serve as syllable positions because run rejects a text whose character count
 * differs from the syllable count. At each position run tries a merge first, then keeps the
 * original segment whole, and otherwise emits a single character. The caller's output is written
 * only after at least one merge.
 */
#include "engine/chain/kx_chain_fragment_merge.h"

#include <algorithm>
#include <vector>

#include "common/kx_text.h"
#include "engine/chain/kx_chain_repair_checks.h"
#include "engine/core/kx_engine_pass_reach.h"
#include "engine/core/kx_engine_text_units.h"

namespace kx {
namespace {

struct TkxPathSegment {
  std::u16string text;
  std::int32_t position = 0;
  std::int32_t length = 0;
};

class TkxFragmentMerge {
 public:
  TkxFragmentMerge(TkxChunkChainSearchContext& sc, const std::u16string& text, const std::u16string& path)
      : m_sc(sc), m_n(sc.syllable_count), m_path_blank(trim_view(path).empty()) {
    m_units = sc.reading().split_text_units(text);
    std::int32_t pos = 0;
    for (const std::u16string& part : split_text(path, kx_chain_path_separator)) {
      TkxPathSegment s;
      s.text = trim(part);
      // Positions are a running sum of lengths, so an empty part would share its position with the
      // next one. The scans below give up at such a segment.
      s.position = pos;
      s.length = count_text_units(s.text);
      pos += s.length;
      m_segments.push_back(s);
    }
  }

  bool run(TkxReadingPiece& out) {
    if (static_cast<std::int32_t>(m_units.size()) != m_n) return false;
    TkxReadingPiece reading;
    bool merged = false;
    for (std::int32_t b = 0; b < m_n;) {
      std::u16string word;
      std::int32_t length = 0;
      const TkxPathSegment* segment = nullptr;
      if (find_fragment_merge_at(b, word, length)) {
        append_reading_piece(reading, one_segment_piece(word));
        b += length;
        merged = true;
      } else if ((segment = path_segment_starting_at(b)) && segment->length >= 2 &&
                 !has_fragment_merge_inside(b, segment->length)) {
        append_reading_piece(reading, one_segment_piece(segment->text));
        b += segment->length;
      } else {
        // This also handles a segment with a possible merge inside it: its characters go out
        // singly until that merge's position is reached. With 我们, 喜, 欢 and the word 门喜欢 at weight
        // 260, 我 is emitted alone and 门喜欢 follows.
        append_reading_piece(reading, one_segment_piece(m_units[static_cast<std::size_t>(b)]));
        b += 1;
      }
    }
    if (!merged) return false;
    out = reading;
    return true;
  }

 private:
  std::u16string span_text(std::int32_t b, std::int32_t length) const {
    return join_text_units_range(m_units, b, length);
  }

  bool find_fragment_merge_at(std::int32_t b, std::u16string& word, std::int32_t& length) {
    // Longer spans are tried first, so a long word wins over a heavier short one. Four and five
    // syllables must meet a floor of 700, two and three only 240.
    for (std::int32_t len = std::min(m_n - b, 5); len >= 2; --len) {
      const std::u16string current = span_text(b, len);
      if (path_has_segment_at(b, len, current) || !allows_fragment_merge(b, len, current)) continue;
      std::int32_t score = 0;
      if (best_exact_replacement_word(m_sc, syllable_span_key(m_sc, b, len), len, current, len < 4 ? 240 : 700, word,
                                      score)) {
        length = len;
        return true;
      }
    }
    word.clear();
    length = 0;
    return false;
  }

  bool has_fragment_merge_inside(std::int32_t b, std::int32_t length) {
    std::u16string word;
    std::int32_t len = 0;
    // Starts at b + 1 because run has already failed to merge at b. A merge found here may reach
    // past the end of the segment.
    for (std::int32_t p = b + 1; p <= b + length - 1; ++p)
      if (find_fragment_merge_at(p, word, len)) return true;
    return false;
  }

  bool path_has_segment_at(std::int32_t b, std::int32_t length, const std::u16string& text) const {
    for (const TkxPathSegment& s : m_segments)
      if (s.position == b && s.length == length && compare_chain_text(s.text, text) == 0) return true;
    return false;
  }

  // The segment that starts at b; null when b falls inside a segment or a
  // segment before it has no characters.
  const TkxPathSegment* path_segment_starting_at(std::int32_t b) const {
    for (const TkxPathSegment& s : m_segments) {
      if (s.length <= 0) return nullptr;
      if (s.position == b) return &s;
      if (s.position > b) return nullptr;
    }
    return nullptr;
  }

  bool is_function_char_at(std::int32_t position, const std::u16string& ch) const {
    return is_function_char_of_syllable(m_sc, syllable_span_key(m_sc, position, 1), ch);
  }

  // current: the characters b .. b + length - 1 (span_text), spelt once by
  // the caller.
  bool allows_fragment_merge(std::int32_t b, std::int32_t length, const std::u16string& current) {
    if (m_path_blank) return false;
    const std::int32_t end = b + length;
    bool strong = false;
    if (length >= 3) {
      std::u16string word;
      std::int32_t score = 0;
      // Only spans of three or more syllables can be strong, and they need 260, slightly more than
      // the 240 that a three-syllable merge needs. Strength lets the span cut through a segment
      // and join pure function characters.
      strong = best_exact_replacement_word(m_sc, syllable_span_key(m_sc, b, length), length, current, 260, word, score);
    }
    std::int32_t overlapping = 0;
    bool multi = false;
    bool all_function = true;
    for (const TkxPathSegment& s : m_segments) {
      if (s.position >= end) break;
      if (s.length <= 0) return false;
      const std::int32_t p = s.position;
      const std::int32_t d = s.length;
      const std::int32_t e = p + d;
      if (!(p < end && e > b)) continue;
      // Strength counts only if the span holds more than this segment: either one was counted
      // before it or it ends before the span does.
      const bool override_holds = strong && (overlapping > 0 || e < end);
      if (d >= 2 && (p < b || e > end)) {
        if (d <= 3) {
          std::u16string word;
          std::int32_t score = 0;
          // A segment that sticks out of the span blocks the merge if it is itself the best exact
          // word for its syllables.
          if (best_exact_span_word(m_sc, syllable_span_key(m_sc, p, d), d, 240, word, score) &&
              compare_chain_text(word, s.text) == 0 && !override_holds)
            return false;
        }
        if (!override_holds) {
          // Without the override, the span may cut off just one leading character, and only a
          // function character: 在学, 效 can become 在, 学校, but 好学, 效 stays.
          if (!(p == b - 1 && e <= end)) return false;
          const TkxStringArray chars = m_sc.reading().split_text_units(s.text);
          if (chars.empty() || !is_function_char_at(p, chars.front())) return false;
        }
      }
      ++overlapping;
      if (d >= 2) {
        multi = true;
        all_function = false;
      } else if (!is_function_char_at(p, s.text)) {
        all_function = false;
      }
    }
    // A single segment is not a run. If all the parts are single function characters, as in 的, 了,
    // the merge needs a strong word of three or more syllables.
    if (overlapping < 2) return false;
    if (multi || !all_function) return true;
    return length >= 3 && strong;
  }

  TkxChunkChainSearchContext& m_sc;
  std::int32_t m_n;
  bool m_path_blank;
  TkxStringArray m_units;
  std::vector<TkxPathSegment> m_segments;
};

}  // namespace

bool merge_fragmented_segments(TkxChunkChainSearchContext& sc, const std::u16string& text, const std::u16string& path,
                               TkxReadingPiece& out) {
  TkxFragmentMerge merge(sc, text, path);
  return merge.run(out);
}

}  // namespace kx
