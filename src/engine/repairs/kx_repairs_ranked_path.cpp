/*
 * Reuses the best segmented path of the previous lookup when more letters are typed, and looks for
 * words that speak against a path. extend_last_ranked_path keeps the old segments as a head and
 * resolves the new syllables into exact words, or leaves them open as a partial.
 * validate_ranked_path searches for rivals and returns true at the first one it finds, with a note
 * of the reason. revalidate_ranked_direction_path swaps in one better direction word after a place
 * suffix. They share the cached exact lookups, and they depend on one character matching one
 * syllable, which is why lengths are compared so often.
 */
#include "engine/repairs/kx_repairs_ranked_path.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <vector>

#include "common/kx_text.h"
#include "engine/core/kx_engine_lookup_caches.h"
#include "engine/core/kx_engine_lookup_key.h"
#include "engine/core/kx_engine_segment_paths.h"
#include "engine/core/kx_engine_candidate_shapes.h"
#include "engine/core/kx_engine_text_units.h"
#include "engine/kit/kx_kit_exact_entries.h"
#include "engine/kit/kx_kit_candidate_terms.h"
#include "engine/kit/kx_kit_key_facts.h"
#include "engine/kit/kx_kit_list_utilities.h"
#include "engine/kit/kx_kit_lookup_cache.h"
#include "engine/kit/kx_kit_key_predicates.h"
#include "engine/kit/kx_kit_learned_choice.h"
#include "engine/kit/kx_kit_reuse_support.h"
#include "engine/kit/kx_kit_build_context.h"

namespace kx {

namespace {

// Marks a position from which no cut reaches the end. Totals at or below k_reached_above, which is
// half this value, are treated as unreached too, so the marker is never added to a real score.
constexpr std::int32_t k_unreached = -536870912;
constexpr std::int32_t k_reached_above = -268435456;

// path is the text with its cuts. The scale of score depends on the source: a total with bonuses
// from the chunk search, a plain weight from best_exact_tail_word.
struct TkxTailResolution {
  std::u16string text;
  std::u16string path;
  std::int32_t score = 0;
};

// The best exact word of syllables start .. start + length - 1 with length
// characters: dictionary words gain over single characters and the earlier
// rows of the list a little over the later ones.
bool score_exact_chunk(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables, std::int32_t start,
                       std::int32_t length, std::u16string& text, std::int32_t& score) {
  if (length < 1 || length > 4 || start < 0 || start + length > static_cast<std::int32_t>(syllables.size()))
    return false;
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, start, length), exact)) return false;
  bool found = false;
  const std::int32_t limit = std::min<std::int32_t>(10, static_cast<std::int32_t>(exact.size()));
  for (std::int32_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = exact[static_cast<std::size_t>(i)];
    // Rows made at runtime can't serve as chunks. best_exact_tail_word has no such test and may
    // still take them.
    if (is_partial_candidate(c) || is_runtime_made_candidate(ctx.long_search(), c)) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != length) continue;
    std::int32_t value = c.weight();
    // Two characters gain 720 * 2 + 3200 = 4640 and four gain 6080, while a single one loses 240.
    // The next line adds 240 for the first row down to 24 for the tenth. A pair of weight 500 in
    // the first row thus scores 5380, a single character of the same weight 500.
    value += length == 1 ? -240 : 720 * length + 3200;
    value += 240 - 24 * i;
    // Ties stay with the earlier row. score is read only once a row has been found, so the
    // caller's starting value has no influence.
    if (!found || value > score) {
      found = true;
      score = value;
      text = t;
    }
  }
  return found;
}

// Syllables start .. start + length - 1 cut into exact words of 1 to 4
// syllables, the cut with the highest total winning.
bool segment_tail_into_exact_chunks(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                    std::int32_t start, std::int32_t length, TkxTailResolution& out) {
  if (length < 1 || length > 4 || start < 0 || start + length > static_cast<std::int32_t>(syllables.size()))
    return false;
  std::vector<std::int32_t> best(static_cast<std::size_t>(length + 1), k_unreached);
  std::vector<std::u16string> text(static_cast<std::size_t>(length + 1));
  std::vector<std::u16string> path(static_cast<std::size_t>(length + 1));
  // The empty rest after the last syllable costs nothing and is the one position reached at the
  // start.
  best[static_cast<std::size_t>(length)] = 0;
  // Runs from back to front, so best[next] is final when it is used. best[i] is the top total for
  // syllables i to the end.
  for (std::int32_t i = length - 1; i >= 0; --i) {
    // Longer chunks come first and only a higher value replaces an entry, so a tie goes to the
    // longer first word.
    for (std::int32_t d = std::min(length - i, 4); d >= 1; --d) {
      const std::size_t next = static_cast<std::size_t>(i + d);
      if (best[next] <= k_reached_above) continue;
      std::u16string chunk;
      std::int32_t chunk_score = 0;
      if (!score_exact_chunk(ctx, syllables, start + i, d, chunk, chunk_score)) continue;
      // Words of several syllables gain once more here, 640 for two. The pair scored 5380 above
      // reaches 6020, against 1000 for two first-row single characters of weight 500.
      const std::int32_t value = chunk_score + best[next] + (d > 1 ? 320 * d : 0);
      const std::size_t here = static_cast<std::size_t>(i);
      if (value > best[here]) {
        best[here] = value;
        text[here] = chunk + text[next];
        path[here] = join_path(chunk, path[next]);
      }
    }
  }
  if (best[0] <= k_reached_above || text[0].empty() || key_reading(ctx).count_text_units(text[0]) != length)
    return false;
  out.text = text[0];
  out.path = path[0];
  out.score = best[0];
  return true;
}

// The heaviest complete exact word of the pinyin with length characters.
bool best_exact_tail_word(TkxCandidateBuildContext& ctx, const std::u16string& pinyin, std::int32_t length,
                          TkxTailResolution& out) {
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, pinyin, exact)) return false;
  // out is written only for a row that fits, and its old score is ignored until the first one
  // does.
  bool found = false;
  const std::size_t limit = std::min<std::size_t>(10, exact.size());
  for (std::size_t i = 0; i < limit; ++i) {
    const TkxCandidate& c = exact[i];
    if (is_partial_candidate(c)) continue;
    const std::u16string t = trim(c.text);
    if (t.empty() || key_reading(ctx).count_text_units(t) != length) continue;
    const std::int32_t w = c.weight();
    if (!found || w > out.score) {
      found = true;
      out.text = t;
      out.score = w;
    }
  }
  if (found) out.path = out.text;
  return found;
}

// Tries the chunk search first, which includes the tail as one word. Both callers pass the pinyin
// of the same syllables, so the fallback adds only whole words that the chunk search refused as
// made at runtime.
bool resolve_tail(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables, std::int32_t start,
                  std::int32_t length, const std::u16string& pinyin, TkxTailResolution& out) {
  out = {};
  if (segment_tail_into_exact_chunks(ctx, syllables, start, length, out)) return true;
  out = {};
  return best_exact_tail_word(ctx, pinyin, length, out);
}

// The pinyin is full pinyin and one more letter keeps it one syllable.
bool tail_extends_as_single_syllable(TkxCandidateBuildContext& ctx, const std::u16string& pinyin) {
  if (!key_reading(ctx).is_full_pinyin_key(pinyin)) return false;
  // Tries each letter in turn. For xi the letter a gives xia, still one syllable, so xi counts as
  // open.
  for (char16_t letter = u'a'; letter <= u'z'; ++letter) {
    const std::u16string longer = pinyin + letter;
    if (key_reading(ctx).is_full_pinyin_key(longer) && key_reading(ctx).count_key_syllables(longer, false) == 1)
      return true;
  }
  return false;
}

// Tails that are resolved at once even though another letter could extend them, as le could become
// lei.
bool is_ranked_tail_particle_syllable(const std::u16string& pinyin) {
  const std::u16string s = normalize_lookup_key(pinyin);
  for (const char16_t* p : {u"le", u"ba", u"ma", u"a", u"la", u"ne", u"ya", u"wa"})
    if (s == p) return true;
  return false;
}

// The whole key already has a complete exact word of one character per
// syllable among its first 16 exact entries.
bool query_has_exact_full_word(TkxCandidateBuildContext& ctx) {
  const std::u16string key = reuse_query_key(ctx);
  if (!key_reading(ctx).is_full_pinyin_key(key)) return false;
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, key, exact)) return false;
  const std::size_t limit = std::min<std::size_t>(16, exact.size());
  for (std::size_t i = 0; i < limit; ++i) {
    if (is_partial_candidate(exact[i])) continue;
    if (key_reading(ctx).count_text_units(trim(exact[i].text)) == ctx.syllable_count) return true;
  }
  return false;
}

std::u16string concat_segments(const TkxStringArray& segments, std::size_t count) {
  std::u16string text;
  for (std::size_t i = 0; i < count && i < segments.size(); ++i) text += segments[i];
  return text;
}

// The count is capped so that the end iterator can't pass the last segment.
TkxStringArray first_segments(const TkxStringArray& segments, std::size_t count) {
  return TkxStringArray(segments.begin(),
                        segments.begin() + static_cast<std::ptrdiff_t>(std::min(count, segments.size())));
}

// --- Validation helpers ------------------------------------------------------

// One segment of a checked path: its text, its first syllable and its
// length in characters.
struct TkxPathSegment {
  std::u16string text;
  std::int32_t start = 0;
  std::int32_t length = 0;
};

// The first complete entry among the first 8 exact rows of the pinyin whose
// text is the segment's own.
const TkxCandidate* segment_own_entry(const TkxCandidateList& exact, const std::u16string& text) {
  const std::size_t limit = std::min<std::size_t>(8, exact.size());
  for (std::size_t i = 0; i < limit; ++i) {
    if (is_partial_candidate(exact[i])) continue;
    if (same_text_ascii_ci(trim_view(exact[i].text), text)) return &exact[i];
  }
  return nullptr;
}

// A dictionary weight of zero or less counts as none, and the score stands in for it.
std::int32_t dictionary_rule_weight(const TkxCandidate& c) {
  return c.has_dict_weight && c.dict_weight > 0 ? c.dict_weight : c.score;
}

// Returns 0 when the segment is not among the first 8 exact rows, so such a segment can't reach
// the 700 that marks a strong word.
std::int32_t segment_own_weight(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                                const TkxPathSegment& s) {
  TkxCandidateList exact;
  if (!lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, s.start, s.length), exact)) return 0;
  const TkxCandidate* own = segment_own_entry(exact, s.text);
  return own ? own->weight() : 0;
}

std::u16string replace_path_segment(const std::vector<TkxPathSegment>& segments, std::size_t index,
                                    const std::u16string& text) {
  TkxStringArray parts;
  for (std::size_t i = 0; i < segments.size(); ++i) parts.push_back(i == index ? text : segments[i].text);
  return join_segments(parts);
}

// Segment replaced by the rival and segment refined cut after each
// character whose bit is set in mask.
std::u16string refine_path_segment(const TkxKeyReading& reading, const std::vector<TkxPathSegment>& segments,
                                   std::size_t replaced, const std::u16string& rival, std::size_t refined,
                                   std::uint32_t mask) {
  TkxStringArray parts;
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i == replaced) {
      parts.push_back(rival);
    } else if (i == refined) {
      const TkxStringArray units = reading.split_text_units(segments[i].text);
      std::u16string piece;
      for (std::size_t j = 0; j < units.size(); ++j) {
        piece += units[j];
        // Bit j means a cut after character j: for ABC, mask 1 gives A and BC, mask 2 gives AB and
        // C, mask 3 all three. No cut is made after the last character, since the remainder is
        // pushed after the loop.
        if (j + 1 < units.size() && (mask & (1u << j)) != 0) {
          parts.push_back(piece);
          piece.clear();
        }
      }
      parts.push_back(piece);
    } else {
      parts.push_back(segments[i].text);
    }
  }
  return join_segments(parts);
}

// Only a boundary strictly inside the span counts. With segments starting at 0 and 2, the span
// from 1 of length 2 crosses, the span from 2 doesn't.
bool span_crosses_segment_boundary(const std::vector<TkxPathSegment>& segments, std::int32_t s, std::int32_t l) {
  for (std::size_t i = 1; i < segments.size(); ++i)
    if (segments[i].start > s && segments[i].start < s + l) return true;
  return false;
}

bool span_splits_strong_words(TkxCandidateBuildContext& ctx, const TkxPinyinParseResult& syllables,
                              const std::vector<TkxPathSegment>& segments, std::int32_t s, std::int32_t l) {
  for (std::size_t i = 1; i < segments.size(); ++i) {
    const TkxPathSegment& right = segments[i];
    const TkxPathSegment& left = segments[i - 1];
    if (right.start <= s || right.start >= s + l) continue;
    if (left.length < 2 || right.length < 2) continue;
    if (segment_own_weight(ctx, syllables, left) >= 700 && segment_own_weight(ctx, syllables, right) >= 700)
      return true;
  }
  return false;
}

std::u16string n16(std::int64_t v) { return int_to_text(v); }

}  // namespace

// Results have three forms: head and last single characters read again with the tail (base 66000),
// head with the tail left open in the comment (base 64000), or head joined to a resolved tail. The
// higher base puts a successful re-reading ahead of the plain head, though the tail score also
// counts.
bool extend_last_ranked_path(TkxCandidateBuildContext& ctx, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  const std::int32_t n = ctx.syllable_count;
  const std::u16string k0 = normalize_lookup_key(ctx.last_lookup().m_last_ranked_query_key);
  const std::u16string k1 = reuse_query_key(ctx);
  std::u16string path = trim(ctx.last_lookup().m_last_ranked_top_path);
  // The new key must be the old one with letters added. Deleting or editing letters ends the reuse
  // here.
  if (k0.empty() || k1.empty() || path.empty() || k0.size() >= k1.size() || !starts_with_ci(k1, k0)) return false;
  // A direct word for the whole key makes the old path needless, and a path of one segment has no
  // cuts to carry over.
  if (query_has_exact_full_word(ctx) || count_path_segments(path) < 2) return false;

  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(k1, false);
  if (static_cast<std::int32_t>(syllables.size()) != n) return false;
  TkxStringArray segments = split_path_segments(path);
  std::u16string head = concat_segments(segments, segments.size());
  std::int32_t units = key_reading(ctx).count_text_units(head);
  if (head.empty() || units <= 0) return false;

  // The added letter changed the last syllable: its short word is read again.
  bool dropped = false;
  // The head already has a character for each syllable, so the new letter fell into the last one.
  // With four characters for four syllables and a last segment of one, that segment is dropped,
  // leaving three characters and a tail of one syllable. A path of two segments fails below,
  // because two must remain.
  if (units >= n) {
    const std::int32_t last_units = key_reading(ctx).count_text_units(segments.back());
    if (units != n || units <= 1 || segments.size() < 2 || last_units < 1 || last_units > 2) return false;
    segments.pop_back();
    dropped = true;
    units -= last_units;
    head = concat_segments(segments, segments.size());
    path = join_segments(segments);
    if (head.empty() || segments.size() < 2) return false;
  }
  const std::int32_t last = static_cast<std::int32_t>(segments.size()) - 1;

  const std::u16string head_pinyin = join_syllable_keys(syllables, 0, units);
  if (head_pinyin.empty() || !starts_with_ci(k1, head_pinyin)) return false;
  if (!path_prefix_segments_are_exact(ctx, segments, last, syllables, units)) return false;
  // For keys of up to four syllables the head must itself be a base entry of the dictionary, when
  // there is one; exact segments alone are not enough.
  if (n <= 4 && has_dictionary(ctx) && !ctx.provider()->is_base_entry(head_pinyin, head)) return false;

  const std::int32_t rest = n - units;
  // resolve_tail cuts at most four syllables.
  if (rest < 1 || rest > 4) return false;

  // The last one or two single-character head segments read again with the tail.
  if (key_reading(ctx).is_full_pinyin_key(k1) && last > 0) {
    // Two segments are tried before one. With segments of 2, 1 and 1 characters and a key of five
    // syllables, t = 2 keeps two characters and reads three syllables again, and t = 1 keeps three
    // and reads two.
    for (std::int32_t t = std::min(last + 1, 2); t >= 1; --t) {
      bool singles = true;
      for (std::int32_t i = last - t + 1; i <= last; ++i)
        if (key_reading(ctx).count_text_units(segments[static_cast<std::size_t>(i)]) != 1) singles = false;
      if (!singles) continue;
      const std::int32_t v = units - t;
      if (v <= 0) continue;
      const std::int32_t w = n - v;
      if ((w < 2 && !dropped) || w < 1 || w > 4) continue;
      const std::u16string tail_pinyin = join_syllable_keys(syllables, v, w);
      if (tail_pinyin.empty() || tail_pinyin.size() > 24) continue;
      TkxTailResolution tail;
      if (!resolve_tail(ctx, syllables, v, w, tail_pinyin, tail)) continue;
      const TkxStringArray kept = first_segments(segments, static_cast<std::size_t>(last - t + 1));
      const std::u16string kept_text = concat_segments(kept, kept.size());
      if (key_reading(ctx).count_text_units(kept_text) != v) continue;
      // For v = 2, w = 3 and a tail score of 5000 this gives 5000 + 512 + 1536 + 66000 = 73048. A
      // negative tail score counts as 0, so it can't pull the row below its base.
      out = weighted_rule_candidate(kept_text + tail.text, std::max(tail.score, 0) + 256 * v + 512 * w + 66000);
      out_path = join_path(join_segments(kept), tail.path);
      return true;
    }
  }

  const std::u16string tail_pinyin = join_syllable_keys(syllables, units, rest);
  if (tail_pinyin.empty() || tail_pinyin.size() > 24) return false;
  // The partial is built first because the next two returns hand it out unchanged. Four head
  // characters give 1024 + 64000 = 65024.
  out = weighted_rule_candidate(head, 256 * units + 64000);
  out.comment = tail_pinyin;
  out_path = path;
  // An unfinished last syllable can't be looked up as exact words, so the tail stays in the
  // comment.
  if (!key_reading(ctx).is_full_pinyin_key(tail_pinyin)) return true;
  // The last syllable may still grow: the tail stays open.
  if (tail_extends_as_single_syllable(ctx, tail_pinyin) && !is_ranked_tail_particle_syllable(tail_pinyin)) return true;
  TkxTailResolution tail;
  // On failure the partial candidate stays in the output; callers go by the result.
  if (!resolve_tail(ctx, syllables, units, rest, tail_pinyin, tail)) return false;
  out.text = head + tail.text;
  out.comment.clear();
  out.score += std::max(tail.score, 0) + 512;
  // The weight must follow the raised score, or the two would rank the row differently.
  out.dict_weight = out.score;
  out_path = join_path(path, tail.path);
  return true;
}

// True means a rival was found, not that the path holds. False covers both no rival and input that
// can't be checked: no dictionary, a key that is not full pinyin, or a number of characters that
// differs from the syllables.
bool validate_ranked_path(TkxCandidateBuildContext& ctx, const std::u16string& text, const std::u16string& path) {
  if (!has_dictionary(ctx)) return false;
  const std::u16string trimmed_text = trim(text);
  const std::u16string trimmed_path = trim(path);
  const std::u16string key = reuse_query_key(ctx);
  if (trimmed_text.empty() || trimmed_path.empty() || !key_reading(ctx).is_full_pinyin_key(key)) return false;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(key, false);
  const TkxStringArray chars = key_reading(ctx).split_text_units(trimmed_text);
  const std::int32_t count = static_cast<std::int32_t>(syllables.size());
  if (count <= 1 || static_cast<std::int32_t>(chars.size()) != count) return false;

  std::vector<TkxPathSegment> segments;
  std::int32_t covered = 0;
  for (const std::u16string& s : split_path_segments(trimmed_path)) {
    if (s.empty()) return false;
    TkxPathSegment seg{s, covered, key_reading(ctx).count_text_units(s)};
    covered += seg.length;
    segments.push_back(seg);
  }
  if (covered != count) return false;
  // The learned score of the path as it stands; replaced or refined paths must beat it strictly.
  const std::int32_t base = path_learned_score(ctx, trimmed_path);

  for (std::size_t p = 0; p < segments.size(); ++p) {
    const TkxPathSegment& seg = segments[p];
    TkxCandidateList exact;
    if (!lookup_exact_candidates_cached(ctx, join_syllable_keys(syllables, seg.start, seg.length), exact)) continue;
    const std::u16string before = seg.start > 0 ? chars[static_cast<std::size_t>(seg.start - 1)] : std::u16string();
    const TkxCandidate* own = segment_own_entry(exact, seg.text);
    // 0 when the segment's own text is not among the first 8 rows, which rules out the closeness
    // test below.
    const std::int32_t own_weight = own ? dictionary_rule_weight(*own) : 0;
    const std::size_t limit = std::min<std::size_t>(8, exact.size());
    for (std::size_t i = 0; i < limit; ++i) {
      const TkxCandidate& c = exact[i];
      if (is_partial_candidate(c)) continue;
      const std::u16string rival = trim(c.text);
      if (rival.empty() || same_text_ascii_ci(rival, seg.text) ||
          key_reading(ctx).count_text_units(rival) != seg.length)
        continue;
      const std::u16string part = n16(static_cast<std::int64_t>(p));
      const std::int32_t rival_weight = dictionary_rule_weight(c);
      // Two strong words this close could go either way: 900 against 820 differ by 80 and stop
      // here, 900 against 790 differ by 110 and go on to the path tests.
      if (seg.length <= 3 && own_weight >= 700 && rival_weight >= 700 && std::abs(own_weight - rival_weight) <= 96) {
        append_reuse_note(ctx, u" rvclose=[part=" + part + u" from=" + seg.text + u" to=" + rival + u" gap=" +
                                   n16(std::abs(own_weight - rival_weight)) + u"]");
        return true;
      }
      const std::int32_t rival_path_score = path_learned_score(ctx, replace_path_segment(segments, p, rival));
      if (rival_path_score > base) {
        append_reuse_note(ctx, u" rvpath=[part=" + part + u" from=" + seg.text + u" to=" + rival + u" delta=" +
                                   n16(rival_path_score - base) + u"]");
        return true;
      }
      for (std::size_t q = 0; q < p; ++q) {
        const std::int32_t len = segments[q].length;
        if (len < 2 || len > 6) continue;
        // Mask 0 would be the uncut segment, which the replacement above has already scored. Three
        // characters give masks 1 to 3, six give 1 to 31, and the limit of 6 bounds the work.
        for (std::uint32_t m = 1; m < (1u << (len - 1)); ++m) {
          const std::int32_t refined =
              path_learned_score(ctx, refine_path_segment(key_reading(ctx), segments, p, rival, q, m));
          if (refined > base) {
            append_reuse_note(ctx, u" rvpathrefine=[part=" + part + u" refine=" + n16(static_cast<std::int64_t>(q)) +
                                       u" mask=" + n16(m) + u" from=" + seg.text + u" to=" + rival + u" delta=" +
                                       n16(refined - base) + u"]");
            return true;
          }
        }
      }
      if (seg.length == 2 && is_place_suffix_char(before) && direction_compound_bonus(ctx, rival) > 0 &&
          direction_compound_bonus(ctx, seg.text) <= 0) {
        append_reuse_note(ctx, u" rvdir=[part=" + part + u" from=" + seg.text + u" to=" + rival + u"]");
        return true;
      }
    }
  }
  // Longer keys skip the scan of spans.
  if (count > 8) return false;

  // A well-supported word that straddles a segment boundary.
  for (std::int32_t s = 0; s <= count - 2; ++s) {
    for (std::int32_t l = 2; l <= std::min(count - s, 4); ++l) {
      // A span must end at least two syllables before the end of the key. With six syllables,
      // start 1 and length 2 ends at 3 and is tried, while start 3 and length 2 ends at 5 and is
      // not.
      if (s + l > count - 2 || !span_crosses_segment_boundary(segments, s, l)) continue;
      const bool strong = span_splits_strong_words(ctx, syllables, segments, s, l);
      // Splitting two strong words is considered only at the start of the key and with three or
      // more syllables, and the rival must then also reach 900 below.
      if (strong && !(s == 0 && l >= 3)) continue;
      const std::u16string pinyin = join_syllable_keys(syllables, s, l);
      std::u16string own;
      for (std::int32_t i = s; i < s + l; ++i) own += chars[static_cast<std::size_t>(i)];
      TkxCandidateList exact;
      if (!lookup_exact_candidates_cached(ctx, pinyin, exact)) continue;
      const std::size_t limit = std::min<std::size_t>(8, exact.size());
      for (std::size_t i = 0; i < limit; ++i) {
        const TkxCandidate& c = exact[i];
        const std::u16string rival = trim(c.text);
        if (same_text_ascii_ci(rival, own) || is_partial_candidate(c) || key_reading(ctx).count_text_units(rival) != l)
          continue;
        // Learned choices can lift a light word over the limit: a weight of 400 with a bonus of
        // 160 just passes.
        if (c.weight() + learned_query_choice_bonus(ctx, pinyin, rival) < 560) continue;
        if (strong && c.score < 900 && !(c.has_dict_weight && c.dict_weight >= 900)) continue;
        append_reuse_note(ctx, u" rvcross=[start=" + n16(s) + u" len=" + n16(l) + u" key=" + pinyin + u" from=" + own +
                                   u" to=" + rival + u"]");
        return true;
      }
    }
  }
  return false;
}

// Replaces at most one segment, the one whose direction rival weighs most over the whole path. out
// and out_path are cleared before the inputs are read, so they must not be the same objects as
// candidate and path.
bool revalidate_ranked_direction_path(TkxCandidateBuildContext& ctx, const TkxCandidate& candidate,
                                      const std::u16string& path, TkxCandidate& out, std::u16string& out_path) {
  out = {};
  out_path.clear();
  if (!has_dictionary(ctx) || is_partial_candidate(candidate)) return false;
  const std::u16string text = trim(candidate.text);
  const std::u16string trimmed_path = trim(path);
  const std::u16string key = reuse_query_key(ctx);
  if (text.empty() || trimmed_path.empty() || !key_reading(ctx).is_full_pinyin_key(key)) return false;
  const TkxPinyinParseResult syllables = key_reading(ctx).split_syllables(key, false);
  TkxStringArray chars = key_reading(ctx).split_text_units(text);
  if (syllables.size() != chars.size()) return false;

  std::vector<TkxPathSegment> segments;
  std::int32_t covered = 0;
  for (const std::u16string& s : split_path_segments(trimmed_path)) {
    const std::int32_t length = key_reading(ctx).count_text_units(s);
    if (s.empty() || length <= 0) return false;
    segments.push_back({s, covered, length});
    covered += length;
  }
  if (covered != static_cast<std::int32_t>(syllables.size())) return false;

  // With this start the first fitting rival wins whatever its weight, and best_segment equal to
  // the segment count means that none was found.
  std::int32_t best = INT_MIN;
  std::size_t best_segment = segments.size();
  std::u16string best_rival;
  for (std::size_t p = 0; p < segments.size(); ++p) {
    const TkxPathSegment& seg = segments[p];
    // A first segment has no character before it, so the test also protects the index start - 1
    // below.
    if (seg.length != 2 || seg.start <= 0) continue;
    if (!is_place_suffix_char(chars[static_cast<std::size_t>(seg.start - 1)])) continue;
    if (direction_compound_bonus(ctx, seg.text) > 0) continue;
    TkxCandidateList exact;
    if (!lookup_exact_full_pinyin_cached(ctx, join_syllable_keys(syllables, seg.start, 2), exact)) continue;
    const std::size_t limit = std::min<std::size_t>(8, exact.size());
    for (std::size_t i = 0; i < limit; ++i) {
      const TkxCandidate& c = exact[i];
      const std::u16string rival = trim(c.text);
      if (is_partial_candidate(c) || key_reading(ctx).count_text_units(rival) != 2 ||
          direction_compound_bonus(ctx, rival) <= 0)
        continue;
      // On equal weight the earlier segment, and within it the earlier row, is kept.
      if (c.weight() > best) {
        best = c.weight();
        best_segment = p;
        best_rival = rival;
      }
    }
  }
  if (best_segment == segments.size()) return false;

  const TkxStringArray rival_chars = key_reading(ctx).split_text_units(best_rival);
  const std::size_t at = static_cast<std::size_t>(segments[best_segment].start);
  // Both indexes exist: the rival was checked to have two characters, and the segment covers two
  // positions of a text as long as the syllables.
  chars[at] = rival_chars[0];
  chars[at + 1] = rival_chars[1];
  out = candidate;
  out.text = join_text(chars, u"");
  // A row of score 5000 with a rival of weight 800 rises to 17800. The copy made above keeps the
  // candidate's other fields, and the weight is set to the same sum.
  out.score += std::max(best, 0) + 12000;
  out.has_dict_weight = true;
  out.dict_weight = out.score;
  // The path gets the same replacement as the text, so the two still spell the same characters.
  out_path = replace_path_segment(segments, best_segment, best_rival);
  return true;
}

}  // namespace kx
